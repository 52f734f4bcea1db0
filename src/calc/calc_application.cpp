// The application of the host on the running office: its documents (made,
// opened or taken on from the office's desktop), the active view, the user and
// locale settings, the status bar and the switches the commands turn.
#include <com/sun/star/awt/SystemPointer.hpp>
#include <com/sun/star/awt/XPointer.hpp>
#include <com/sun/star/awt/XWindowPeer.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/i18n/LocaleData2.hpp>
#include <com/sun/star/i18n/LocaleDataItem2.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/task/XStatusIndicatorFactory.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/NumberFormatsSupplier.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <osl/file.hxx>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "calc/calc_model.h"
#include "support/text.h"

namespace tagwell::calc {

using css::uno::Any;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

// Turns an office exception into a failed HostResult that carries the exception's message, or a
// fixed text when the message is empty.
HostResult FailWith(const css::uno::Exception& error) {
  return Fail(error.Message.isEmpty() ? u"the office refused the change" : ToU16(error.Message));
}

// Converts the host's 1-based CellArea into the office's 0-based address, so a first column and
// row of 1 become 0 and 0; the office constructor takes the sheet, then the start column, start
// row, end column and end row.
css::table::CellRangeAddress ToAddress(int16_t sheet, const CellArea& area) {
  return css::table::CellRangeAddress(sheet, area.firstColumn - 1, area.firstRow - 1, area.lastColumn - 1,
                                      area.lastRow - 1);
}

// Reverses ToAddress by adding 1 to each index: StartColumn 1 with StartRow 2 (cell B3) gives
// column 2, row 3 in the host's numbering.
CellArea FromAddress(const css::table::CellRangeAddress& address) {
  return {address.StartRow + 1, address.StartColumn + 1, address.EndRow + 1, address.EndColumn + 1};
}

namespace {

// Builds the named argument that the configuration access and loadComponentFromURL both take.
css::beans::PropertyValue Property(const char* name, const Any& value) {
  css::beans::PropertyValue property;
  property.Name = OUString::createFromAscii(name);
  property.Value = value;
  return property;
}

// A configuration value of the office as text; "" when it has none.
std::u16string ConfigText(const Reference<css::uno::XComponentContext>& context, const char* node, const char* item) {
  // Opens a configuration access at `node` and reads `item` as text; a value that does not hold a
  // string leaves `value` empty, so the result is "".
  return GuardedRead<std::u16string>(u"", [&] {
    auto provider = css::configuration::theDefaultProvider::get(context);
    const Sequence<Any> arguments = SequenceOf({Any(Property("nodepath", Any(OUString::createFromAscii(node))))});
    Reference<css::container::XNameAccess> access(
        provider->createInstanceWithArguments("com.sun.star.configuration.ConfigurationAccess", arguments),
        UNO_QUERY_THROW);
    OUString value;
    access->getByName(OUString::createFromAscii(item)) >>= value;
    return ToU16(value);
  });
}

// "de-DE", "de_DE.UTF-8": the language and country of a locale name.
css::lang::Locale LocaleFromName(std::string name) {
  // Cuts off the encoding and modifier, so "de_DE.UTF-8" becomes "de_DE" and "sr_RS@latin" becomes
  // "sr_RS".
  name = name.substr(0, name.find_first_of(".@"));
  // An empty name and the C and POSIX locales fall back to en-US.
  if (name.empty() || name == "C" || name == "POSIX") return css::lang::Locale("en", "US", "");
  // Splits at the first '-' or '_': "de_DE" gives language "de" and country "DE", and a bare "de"
  // gives an empty country.
  const size_t cut = name.find_first_of("-_");
  const std::string language = name.substr(0, cut);
  const std::string country = cut == std::string::npos ? "" : name.substr(cut + 1);
  return css::lang::Locale(OUString::createFromAscii(language.c_str()), OUString::createFromAscii(country.c_str()),
                           "");
}

}  // namespace

// Creates the desktop once, and every later lookup of documents and frames goes through it.
CalcApp::CalcApp(const Reference<css::uno::XComponentContext>& context, CalcHostOptions options)
    : context_(context), desktop_(css::frame::Desktop::create(context)), options_(std::move(options)) {}

// Undoes the lasting effects of the commands: it unlocks the views, ends the status indicator and
// stops double-click watching on every window. Only an isolated host closes its books as well.
CalcApp::~CalcApp() {
  if (!screenUpdating_) SetScreenUpdating(true);
  ResetStatusBar();
  for (auto& book : books_) {
    for (int32_t i = 1; i <= book->WindowCount(); ++i) static_cast<CalcWindow*>(book->WindowAt(i))->WatchDoubleClicks(false);
  }
  if (!options_.isolated) return;
  // Closing destroys the book; the list shrinks from its end.
  while (!books_.empty()) books_.back()->Close();
}

// Joins the given name and family name from the office's user profile, with a space only when both
// are present. When both are empty it uses $USER, or "user" when that is unset.
std::u16string CalcApp::UserName() const {
  const std::u16string given = ConfigText(context_, "/org.openoffice.UserProfile/Data", "givenname");
  const std::u16string family = ConfigText(context_, "/org.openoffice.UserProfile/Data", "sn");
  std::u16string name = given + (given.empty() || family.empty() ? u"" : u" ") + family;
  if (name.empty()) {
    const char* user = std::getenv("USER");
    name = FromUtf8(user != nullptr ? user : "user");
  }
  return name;
}

std::u16string CalcApp::StandardFont() const {
  // The font of the default cell style of the first document; the office's
  // own default without one.
  if (!books_.empty()) {
    const std::u16string name = *books_.front()->NormalStyleFont().name;
    if (!name.empty()) return name;
  }
  return u"Liberation Sans";
}

// The office's setup locale comes first. Without one, the first non-empty value of LC_ALL, LC_TIME
// and LANG is used, in that order. With none of them set, the result is en-US.
css::lang::Locale CalcApp::FormatLocale() const {
  std::u16string name = ConfigText(context_, "/org.openoffice.Setup/L10N", "ooSetupSystemLocale");
  if (name.empty()) {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
      const char* value = std::getenv(variable);
      if (value != nullptr && *value != '\0') return LocaleFromName(value);
    }
    return LocaleFromName("");
  }
  return LocaleFromName(ToUtf8(name));
}

// Runs at most once per application, and the flag is set before the work so that a failure is not
// retried. Each setting that cannot be read keeps its default.
void CalcApp::ReadLocaleSettings() const {
  if (localeRead_) return;
  localeRead_ = true;
  try {
    const css::lang::Locale locale = FormatLocale();
    auto data = css::i18n::LocaleData2::create(context_);
    const css::i18n::LocaleDataItem2 item = data->getLocaleItem2(locale);
    if (!item.dateSeparator.isEmpty()) intl_.dateSeparator = ToU16(item.dateSeparator);
    if (!item.timeSeparator.isEmpty()) intl_.timeSeparator = ToU16(item.timeSeparator);
    // The locale's short date and time formats tell the order, the leading
    // zeros and the clock.
    auto supplier = css::util::NumberFormatsSupplier::createWithLocale(context_, locale);
    Reference<css::util::XNumberFormatTypes> types(supplier->getNumberFormats(), UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> date =
        supplier->getNumberFormats()->getByKey(types->getStandardFormat(css::util::NumberFormat::DATE, locale));
    Reference<css::beans::XPropertySet> time =
        supplier->getNumberFormats()->getByKey(types->getStandardFormat(css::util::NumberFormat::TIME, locale));
    std::u16string code = ToU16(date->getPropertyValue("FormatString").get<OUString>());
    // Upper-cases ASCII letters so that codes such as "dd.mm.yyyy" and "DD.MM.YYYY" are searched
    // alike.
    for (char16_t& c : code) c = static_cast<char16_t>(c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c);
    const size_t d = code.find(u'D'), m = code.find(u'M'), y = code.find(u'Y');
    if (d != std::u16string::npos && m != std::u16string::npos && y != std::u16string::npos) {
      // Sets 2 when the year comes first, 1 when the day precedes the month, and 0 otherwise. For
      // example, "DD.MM.YYYY" gives d=0, m=3, y=6 and so 1, "MM/DD/YY" gives 0, and "YYYY-MM-DD"
      // gives 2.
      intl_.dateOrder = y < m && y < d ? 2 : d < m ? 1 : 0;
    }
    // A doubled letter in the standard format means a leading zero: "DD" marks the day and "MM"
    // marks the month.
    intl_.dayLeadingZero = code.find(u"DD") != std::u16string::npos;
    intl_.monthLeadingZero = code.find(u"MM") != std::u16string::npos;
    intl_.fourDigitYears = code.find(u"YYYY") != std::u16string::npos;
    const std::u16string timeCode = ToU16(time->getPropertyValue("FormatString").get<OUString>());
    // The clock counts as 24-hour unless the standard time format contains "AM", so "HH:MM:SS
    // AM/PM" gives false.
    intl_.clock24 = timeCode.find(u"AM") == std::u16string::npos;
  } catch (const css::uno::Exception&) {
    // The defaults stand.
  }
}

// The locale settings are read lazily on the first query, and InternationalSetting then picks the
// value for `index`.
HostValue CalcApp::International(int32_t index) const {
  ReadLocaleSettings();
  return InternationalSetting(intl_, index);
}

// Sync runs first so that documents adopted from the desktop are locked too. Turning updating back
// on unlocks in a loop, because controller locks nest and each lock needs its own unlock.
void CalcApp::SetScreenUpdating(bool on) {
  if (on == screenUpdating_) return;
  screenUpdating_ = on;
  // While off, every open document's views stop repainting.
  Sync();
  for (auto& book : books_) {
    try {
      Reference<css::frame::XModel> model(book->Document(), UNO_QUERY_THROW);
      if (on) {
        while (model->hasControllersLocked()) model->unlockControllers();
      } else {
        model->lockControllers();
      }
    } catch (const css::uno::Exception&) {
      // A document closing meanwhile has no views to lock.
    }
  }
}

// The cursor code is recorded even without a window. The wait cursor maps to the system WAIT
// pointer, and every other code maps to ARROW.
void CalcApp::SetCursor(int32_t cursor) {
  cursor_ = cursor;
  CalcWindow* window = static_cast<CalcWindow*>(ActiveWindow());
  if (window == nullptr) return;
  try {
    Reference<css::awt::XWindowPeer> peer(window->Controller()->getFrame()->getContainerWindow(), UNO_QUERY);
    if (!peer.is()) return;
    Reference<css::lang::XMultiServiceFactory> factory(context_->getServiceManager(), UNO_QUERY_THROW);
    Reference<css::awt::XPointer> pointer(factory->createInstance("com.sun.star.awt.Pointer"), UNO_QUERY_THROW);
    pointer->setType(cursor == host::kCursorWait ? css::awt::SystemPointer::WAIT : css::awt::SystemPointer::ARROW);
    peer->setPointer(pointer);
  } catch (const css::uno::Exception&) {
    // The pointer is only a hint.
  }
}

// The status indicator is created lazily from the active window's frame and reused for later
// texts. On any failure it is dropped, so the next call tries to create it again.
void CalcApp::SetStatusBar(std::u16string_view text) {
  statusText_ = std::u16string(text);
  try {
    if (!status_.is()) {
      CalcWindow* window = static_cast<CalcWindow*>(ActiveWindow());
      if (window == nullptr) return;
      Reference<css::task::XStatusIndicatorFactory> factory(window->Controller()->getFrame(), UNO_QUERY);
      if (!factory.is()) return;
      status_ = factory->createStatusIndicator();
      status_->start(ToOUString(text), 0);
    }
    status_->setText(ToOUString(text));
  } catch (const css::uno::Exception&) {
    status_.clear();
  }
}

// Clears the recorded text and ends the indicator. The next SetStatusBar then starts a fresh one.
void CalcApp::ResetStatusBar() {
  statusText_.reset();
  if (!status_.is()) return;
  try {
    status_->end();
  } catch (const css::uno::Exception&) {
    // The view went away with its status bar.
  }
  status_.clear();
}

// Although const, Sync updates the book list and active_. It first drops books whose documents are
// no longer alive and clears active_ when it pointed into one of them. An isolated host stops
// there; otherwise every spreadsheet on the desktop that is not yet known is adopted as not owned.
void CalcApp::Sync() const {
  auto& books = books_;
  std::erase_if(books, [&](const std::unique_ptr<CalcBook>& book) {
    if (book->Alive()) return false;
    if (active_ != nullptr && &active_->Parent() == book.get()) const_cast<CalcApp*>(this)->active_ = nullptr;
    return true;
  });
  if (options_.isolated) return;
  try {
    Reference<css::container::XEnumeration> all = desktop_->getComponents()->createEnumeration();
    while (all->hasMoreElements()) {
      Reference<css::sheet::XSpreadsheetDocument> document(all->nextElement(), UNO_QUERY);
      if (!document.is()) continue;
      const bool known = std::any_of(books.begin(), books.end(), [&](const auto& b) { return b->Document() == document; });
      if (!known) const_cast<CalcApp*>(this)->Adopt(document, false);
    }
  } catch (const css::uno::Exception&) {
    // The office is shutting down: the known documents stand.
  }
}

// Appends the book and returns a pointer that stays valid until Sync or Forget erases it from the
// list.
CalcBook* CalcApp::Adopt(const Reference<css::sheet::XSpreadsheetDocument>& document, bool owned) {
  books_.push_back(std::make_unique<CalcBook>(*this, document, owned));
  return books_.back().get();
}

// Removes the book. When it held the active window, the last remaining book's current window
// becomes active.
void CalcApp::Forget(CalcBook* book) {
  if (active_ != nullptr && &active_->Parent() == book) active_ = nullptr;
  std::erase_if(books_, [&](const auto& b) { return b.get() == book; });
  if (active_ == nullptr && !books_.empty()) active_ = books_.back()->CurrentWindow();
}

// Prefers the window of the office's current frame when that frame shows one of the known books.
// Otherwise it keeps the previous active_, or falls back to the last book's current window.
Window* CalcApp::ActiveWindow() {
  Sync();
  // The view the user works in, when it shows one of the workbooks.
  try {
    Reference<css::frame::XFrame> frame = desktop_->getCurrentFrame();
    if (frame.is() && frame->getController().is()) {
      Reference<css::frame::XModel> model = frame->getController()->getModel();
      for (auto& book : books_) {
        if (Reference<css::frame::XModel>(book->Document(), UNO_QUERY) == model) {
          if (CalcWindow* window = book->WindowFor(frame->getController())) active_ = window;
        }
      }
    }
  } catch (const css::uno::Exception&) {
    // The host's own record stands.
  }
  if (active_ == nullptr && !books_.empty()) active_ = books_.back()->CurrentWindow();
  return active_;
}

Workbook* CalcApp::ActiveWorkbook() {
  Window* window = ActiveWindow();
  return window != nullptr ? &window->Parent() : nullptr;
}

Worksheet* CalcApp::ActiveSheet() {
  Window* window = ActiveWindow();
  return window != nullptr ? window->ActiveSheet() : nullptr;
}

std::unique_ptr<Range> CalcApp::ActiveCell() {
  Window* window = ActiveWindow();
  return window != nullptr ? window->ActiveCell() : nullptr;
}

std::unique_ptr<Range> CalcApp::Selection() {
  Window* window = ActiveWindow();
  return window != nullptr ? window->RangeSelection() : nullptr;
}

int32_t CalcApp::WorkbookCount() const {
  Sync();
  return static_cast<int32_t>(books_.size());
}

// The index is 1-based, and an index outside 1..count gives null.
Workbook* CalcApp::WorkbookAt(int32_t index) {
  Sync();
  return index >= 1 && index <= static_cast<int32_t>(books_.size()) ? books_[index - 1].get() : nullptr;
}

// An empty path opens a new blank spreadsheet through the factory URL, and any other path must
// convert to a file URL. A plain open of a document that is already known activates that book
// instead of loading the file a second time.
Workbook* CalcApp::Load(std::u16string_view path, bool asTemplate, HostResult* failure) {
  OUString url;
  if (path.empty()) {
    url = "private:factory/scalc";
  } else if (osl::FileBase::getFileURLFromSystemPath(ToOUString(path), url) != osl::FileBase::E_None) {
    if (failure) *failure = Fail(u"Cannot open " + std::u16string(path) + u": not a file path");
    return nullptr;
  }
  if (!path.empty() && !asTemplate) {
    Sync();
    for (auto& book : books_) {
      if (Reference<css::frame::XModel>(book->Document(), UNO_QUERY)->getURL() == url) {
        book->CurrentWindow()->Activate();
        return book.get();
      }
    }
  }
  try {
    const Sequence<css::beans::PropertyValue> arguments =
        SequenceOf({Property("Hidden", Any(options_.hidden)), Property("AsTemplate", Any(asTemplate))});
    // The "Hidden" argument follows the host options, so documents opened from a hidden window get
    // no window either.
    Reference<css::lang::XComponent> component = desktop_->loadComponentFromURL(url, "_blank", 0, arguments);
    Reference<css::sheet::XSpreadsheetDocument> document(component, UNO_QUERY);
    if (!document.is()) {
      // A loaded component that is not a spreadsheet is closed again, and the call then reports
      // failure.
      if (component.is()) Reference<css::util::XCloseable>(component, UNO_QUERY_THROW)->close(true);
      if (failure) *failure = Fail(u"Cannot open " + std::u16string(path) + u": not a spreadsheet");
      return nullptr;
    }
    // Documents loaded here are adopted as owned, unlike the desktop documents that Sync adopts.
    CalcBook* book = Adopt(document, true);
    if (CalcWindow* window = book->CurrentWindow()) window->Activate();
    return book;
  } catch (const css::uno::Exception& error) {
    if (failure) *failure = Fail(u"Cannot open " + std::u16string(path) + u": " + ToU16(error.Message));
    return nullptr;
  }
}

Workbook* CalcApp::AddWorkbook() { return Load(u"", false, nullptr); }

Workbook* CalcApp::AddWorkbookFromTemplate(std::u16string_view path, HostResult* failure) {
  return Load(path, true, failure);
}

Workbook* CalcApp::OpenWorkbook(std::u16string_view path, HostResult* failure) { return Load(path, false, failure); }

// Sums the windows of all books, in the same order that WindowAt walks.
int32_t CalcApp::WindowCount() const {
  Sync();
  int32_t n = 0;
  for (const auto& book : books_) n += book->WindowCount();
  return n;
}

// Walks the books in order, subtracting each book's window count. With books of 2 and 3 windows,
// index 4 gives the second book's window 2.
Window* CalcApp::WindowAt(int32_t index) {
  Sync();
  for (auto& book : books_) {
    if (index >= 1 && index <= book->WindowCount()) return book->WindowAt(index);
    index -= book->WindowCount();
  }
  return nullptr;
}

// Without an open-file picker in the options, the result is nullopt. The same holds for the save
// and folder pickers below.
std::optional<std::u16string> CalcApp::GetOpenFilename(std::u16string_view filter, int32_t filterIndex,
                                                       std::u16string_view title) {
  if (!options_.dialogs.openFile) return std::nullopt;
  return options_.dialogs.openFile(filter, filterIndex, title);
}

std::optional<SaveFileChoice> CalcApp::GetSaveAsFilename(const SaveFileRequest& request) {
  if (!options_.dialogs.saveFile) return std::nullopt;
  return options_.dialogs.saveFile(request);
}

std::optional<std::u16string> CalcApp::PickFolder(std::u16string_view title) {
  if (!options_.dialogs.pickFolder) return std::nullopt;
  return options_.dialogs.pickFolder(title);
}

// Stores the handler and switches double-click watching on every window to match: an empty handler
// turns watching off everywhere.
void CalcApp::SetSheetDoubleClickHandler(SheetDoubleClickHandler handler) {
  doubleClick_ = std::move(handler);
  Sync();
  for (auto& book : books_) {
    for (int32_t i = 1; i <= book->WindowCount(); ++i) {
      static_cast<CalcWindow*>(book->WindowAt(i))->WatchDoubleClicks(static_cast<bool>(doubleClick_));
    }
  }
}

// Reports whether the double click was handled. It returns false when there is no handler, when
// events_ is off, or when the cell cannot be obtained.
bool CalcApp::DoubleClicked(CalcSheet& sheet, int32_t row, int32_t column) {
  if (!doubleClick_ || !events_) return false;
  std::unique_ptr<Range> target = sheet.Cell(row, column);
  if (target == nullptr) return false;
  doubleClick_(sheet, *target);
  return true;
}

}  // namespace tagwell::calc

namespace tagwell::calc {

// Creates the CalcApp that the add-in connection installs as the model behind its application
// object.
std::unique_ptr<HostApplication> MakeCalcApplication(const Reference<css::uno::XComponentContext>& context,
                                                     CalcHostOptions options) {
  return std::make_unique<CalcApp>(context, std::move(options));
}

}  // namespace tagwell::calc
