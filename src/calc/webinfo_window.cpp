// The Web Info dialog in the office: the query button, the status, the list of
// matches and of encodings, Get album info, Help and Cancel. Each press or
// choice raises the dialog's own event; the controls then show its state.
// The office runs it modally: the command waits for it, as the front-end
// contract asks.

#include "calc/webinfo_window.h"

#include <com/sun/star/awt/XActionListener.hpp>
#include <com/sun/star/awt/XButton.hpp>
#include <com/sun/star/awt/XControl.hpp>
#include <com/sun/star/awt/XDialog.hpp>
#include <com/sun/star/awt/XItemListener.hpp>
#include <com/sun/star/awt/XListBox.hpp>
#include <cppuhelper/implbase2.hxx>
#include <rtl/ref.hxx>

#include "calc/dialog_builder.h"
#include "calc/uno_values.h"

namespace tagwell::calc {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using rtl::OUString;

// Listens for the office dialog's button presses and list selection changes, and holds a pointer
// to the WebInfoDialog whose events it raises and whose state it mirrors. Run clears that pointer
// when the modal run ends, so any later callback returns at once.
class WebInfoWindow::Shown final
    : public cppu::WeakImplHelper2<css::awt::XActionListener, css::awt::XItemListener> {
 public:
  Shown(Reference<css::uno::XComponentContext> context, WebInfoDialog& dialog)
      : context_(std::move(context)), dialog_(&dialog) {}

  // Builds the controls on a 300 by 150 dialog, wires the listeners, shows the current state, then
  // blocks in execute until endExecute or the close box ends the run.
  void Run() {
    DialogBuilder builder(context_, 300, 150, dialog_->caption);
    const auto Label = [&builder](std::u16string_view name, int32_t x, int32_t y, int32_t w, int32_t h,
                                  std::u16string_view text) {
      auto label = builder.Add("FixedText", name, x, y, w, h);
      label->setPropertyValue("Label", Any(ToOUString(text)));
      label->setPropertyValue("MultiLine", Any(true));
    };
    const auto Button = [&builder](std::u16string_view name, int32_t x, int32_t y, int32_t w,
                                   std::u16string_view text) {
      builder.Add("Button", name, x, y, w, 14)->setPropertyValue("Label", Any(ToOUString(text)));
    };
    Button(u"Button_QueryFreeDB", 7, 6, 286, u"query the FreeDB server with files selected");
    Label(u"Label_Status", 7, 24, 286, 30, u"");
    Label(u"Label_SelectAlbum", 7, 58, 50, 10, u"Album:");
    builder.Add("ListBox", u"ComboBox_Albums", 60, 56, 233, 12)->setPropertyValue("Dropdown", Any(true));
    Label(u"Label_SelectEncoding", 7, 76, 50, 10, u"Encoding:");
    builder.Add("ListBox", u"ComboBox_Encoding", 60, 74, 233, 12)->setPropertyValue("Dropdown", Any(true));
    Button(u"Button_GetAlbumInfo", 7, 128, 90, u"Get album info");
    Button(u"Button_Help", 183, 128, 52, u"Help");
    Button(u"Button_Cancel", 241, 128, 52, u"Cancel");
    control_ = builder.Create();
    // Each button's action command is its own control name, which actionPerformed then compares to
    // choose the event to raise.
    for (const char16_t* name : {u"Button_QueryFreeDB", u"Button_GetAlbumInfo", u"Button_Help", u"Button_Cancel"}) {
      Reference<css::awt::XButton> button(ControlOf(control_, name), UNO_QUERY);
      button->setActionCommand(ToOUString(name));
      button->addActionListener(this);
    }
    for (const char16_t* name : {u"ComboBox_Albums", u"ComboBox_Encoding"}) {
      Reference<css::awt::XListBox>(ControlOf(control_, name), UNO_QUERY)->addItemListener(this);
    }
    // Refreshing before execute makes the first view already show the dialog's status, lists and
    // enabled states.
    Refresh();
    Reference<css::awt::XDialog>(control_, UNO_QUERY)->execute();
    // Closed by the window's close box: as Cancel.
    if (dialog_ && dialog_->open) dialog_->Raise(kWebInfoCancel);
    // Cleared before dispose, so a listener callback that arrives during or after disposal returns
    // early, and ShowStatus does nothing.
    dialog_ = nullptr;
    control_->dispose();
  }

  // The wait text, shown before the command blocks for the server.
  void ShowStatus() {
    // Returns unless a dialog is running and its controls exist.
    if (!dialog_ || !control_.is()) return;
    Refresh();
    // Handling the pending events here lets the new status be drawn before the caller blocks.
    ProcessPendingEvents(context_);
  }

  // The handler of the raised event may close the dialog. For Cancel: Raise(kWebInfoCancel) leaves
  // open false, endExecute returns execute in Run, and Run then skips its own Cancel because open
  // is already false.
  void SAL_CALL actionPerformed(const css::awt::ActionEvent& event) override {
    if (!dialog_) return;
    const OUString command = event.ActionCommand;
    if (command == "Button_QueryFreeDB") dialog_->Raise(kWebInfoQuery);
    else if (command == "Button_GetAlbumInfo") dialog_->Raise(kWebInfoGetAlbumInfo);
    else if (command == "Button_Help") dialog_->Raise(kWebInfoHelp);
    else if (command == "Button_Cancel") dialog_->Raise(kWebInfoCancel);
    // Checked after every command, not just Cancel, because the Query or Get album info handler
    // may also close the dialog.
    if (!dialog_->open) {
      Reference<css::awt::XDialog>(control_, UNO_QUERY)->endExecute();
      return;
    }
    Refresh();
  }
  void SAL_CALL itemStateChanged(const css::awt::ItemEvent& event) override {
    // refreshing_ drops selection events that arrive while Refresh writes SelectedItems. This
    // keeps a programmatic selection from overwriting an index or raising kWebInfoEncodingChanged.
    if (!dialog_ || refreshing_) return;
    // getSelectedItemPos gives -1 when nothing is selected, and that value is stored as it is.
    const sal_Int16 row = Reference<css::awt::XListBox>(event.Source, UNO_QUERY)->getSelectedItemPos();
    // Any list other than the album list is the encoding list. Only an encoding change raises an
    // event; an album choice just records the index.
    if (ControlName(event.Source) == u"ComboBox_Albums") {
      dialog_->albumIndex = row;
    } else {
      dialog_->encodingIndex = row;
      dialog_->Raise(kWebInfoEncodingChanged);
    }
    Refresh();
  }
  void SAL_CALL disposing(const css::lang::EventObject&) override {}

 private:
  // Replaces the list's items with the second member of each row, selects at most one entry, and
  // copies the enabled state. For example, selected -1 gives an empty SelectedItems, so nothing is
  // selected; selected 2 gives {2}.
  void Fill(std::u16string_view name, const DialogList& rows, int32_t selected, const DialogControl& state) {
    auto model = ControlModelOf(control_, name);
    Sequence<OUString> items(static_cast<sal_Int32>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) items[static_cast<sal_Int32>(i)] = ToOUString(rows[i].second);
    model->setPropertyValue("StringItemList", Any(items));
    Sequence<sal_Int16> chosen(selected >= 0 ? 1 : 0);
    if (selected >= 0) chosen[0] = static_cast<sal_Int16>(selected);
    model->setPropertyValue("SelectedItems", Any(chosen));
    model->setPropertyValue("Enabled", Any(state.enabled));
  }

  // Copies the dialog's status, enabled states, lists and selections into the control models.
  // Every handler ends with it, so the controls follow whatever state the raised event left.
  void Refresh() {
    refreshing_ = true;
    ControlModelOf(control_, u"Label_Status")->setPropertyValue("Label", Any(ToOUString(dialog_->status)));
    ControlModelOf(control_, u"Label_SelectAlbum")->setPropertyValue("Enabled", Any(dialog_->labelSelectAlbum.enabled));
    ControlModelOf(control_, u"Label_SelectEncoding")
        ->setPropertyValue("Enabled", Any(dialog_->labelSelectEncoding.enabled));
    Fill(u"ComboBox_Albums", dialog_->albums, dialog_->albumIndex, dialog_->comboAlbums);
    Fill(u"ComboBox_Encoding", dialog_->encodings, dialog_->encodingIndex, dialog_->comboEncoding);
    ControlModelOf(control_, u"Button_GetAlbumInfo")
        ->setPropertyValue("Enabled", Any(dialog_->buttonGetAlbumInfo.enabled));
    refreshing_ = false;
  }

  Reference<css::uno::XComponentContext> context_;
  WebInfoDialog* dialog_;
  Reference<css::awt::XControl> control_;
  bool refreshing_ = false;
};

// Answers are used once and reset, so the next call shows the window. The steps are Query, stop if
// there are no matches, optional encoding change, range check, Get album info, then Cancel. With
// two albums, match 2 fails the check and the result is false.
bool WebInfoWindow::Run(WebInfoDialog& dialog) {
  if (answers_) {
    const WebInfoAnswers answers = *answers_;
    answers_.reset();
    dialog.Raise(kWebInfoQuery);
    if (!dialog.matchesPresent) return false;
    // Encoding 0 raises no change event; the encoding index stays as Query left it.
    if (answers.encoding != 0) {
      dialog.encodingIndex = answers.encoding;
      dialog.Raise(kWebInfoEncodingChanged);
    }
    if (answers.match < 0 || answers.match >= static_cast<int32_t>(dialog.albums.size())) return false;
    dialog.albumIndex = answers.match;
    dialog.Raise(kWebInfoGetAlbumInfo);
    dialog.Raise(kWebInfoCancel);
    return dialog.lastAlbumSheet != nullptr;
  }
  try {
    // The reference keeps the listener alive while the office holds it. shown_ lets Waiting reach
    // the listener only during the run.
    rtl::Reference<Shown> shown = new Shown(context_, dialog);
    shown_ = shown.get();
    shown->Run();
    shown_ = nullptr;
  } catch (const css::uno::Exception&) {
    shown_ = nullptr;
    if (dialog.open) dialog.Raise(kWebInfoCancel);
  }
  return dialog.lastAlbumSheet != nullptr;
}

// Request and address are not used. Without a shown dialog, as in an answered run, nothing
// happens.
void WebInfoWindow::Waiting(const WebInfoDialog&, WebInfoRequest, std::u16string_view) {
  if (shown_) shown_->ShowStatus();
}

}  // namespace tagwell::calc
