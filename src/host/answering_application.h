// The spreadsheet application of the terminal host: the .xlsx workbook model,
// with the dialogs (folder picker, open-file dialog) answered by the command line.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "support/workbook.h"

namespace tagwell {

// Wraps another HostApplication. Every member forwards to inner_ except the three pickers, which
// give back the answers stored in the public fields below and ignore whatever the caller passes.
class AnsweringApplication final : public HostApplication {
 public:
  // Takes ownership of `inner`. It must not be null, because every forwarding member dereferences
  // it without a check.
  explicit AnsweringApplication(std::unique_ptr<HostApplication> inner) : inner_(std::move(inner)) {}

  // What the pickers answer; nothing means the user cancelled.
  std::optional<std::u16string> folderAnswer;
  // GetOpenFilename returns this, whatever filter, index or title it is called with. The same
  // answer is given again on each later call until the field is changed.
  std::optional<std::u16string> openFileAnswer;
  // GetSaveAsFilename returns this for any SaveFileRequest. An empty optional reads to the caller
  // as a cancelled dialog.
  std::optional<SaveFileChoice> saveFileAnswer;

  std::u16string Version() const override { return inner_->Version(); }
  int64_t MainWindow() const override { return inner_->MainWindow(); }
  std::u16string UserName() const override { return inner_->UserName(); }
  std::u16string StandardFont() const override { return inner_->StandardFont(); }
  HostValue International(int32_t index) const override { return inner_->International(index); }
  bool ScreenUpdating() const override { return inner_->ScreenUpdating(); }
  void SetScreenUpdating(bool on) override { inner_->SetScreenUpdating(on); }
  bool EnableEvents() const override { return inner_->EnableEvents(); }
  void SetEnableEvents(bool on) override { inner_->SetEnableEvents(on); }
  int32_t Cursor() const override { return inner_->Cursor(); }
  void SetCursor(int32_t cursor) override { inner_->SetCursor(cursor); }
  std::optional<std::u16string> StatusBar() const override { return inner_->StatusBar(); }
  void SetStatusBar(std::u16string_view text) override { inner_->SetStatusBar(text); }
  void ResetStatusBar() override { inner_->ResetStatusBar(); }
  Workbook* ActiveWorkbook() override { return inner_->ActiveWorkbook(); }
  Worksheet* ActiveSheet() override { return inner_->ActiveSheet(); }
  Window* ActiveWindow() override { return inner_->ActiveWindow(); }
  std::unique_ptr<Range> ActiveCell() override { return inner_->ActiveCell(); }
  std::unique_ptr<Range> Selection() override { return inner_->Selection(); }
  int32_t WorkbookCount() const override { return inner_->WorkbookCount(); }
  Workbook* WorkbookAt(int32_t index) override { return inner_->WorkbookAt(index); }
  Workbook* AddWorkbook() override { return inner_->AddWorkbook(); }
  // The optional failure pointer goes to the inner application unchanged, so that application
  // alone decides whether it is written.
  Workbook* AddWorkbookFromTemplate(std::u16string_view path, HostResult* failure = nullptr) override {
    return inner_->AddWorkbookFromTemplate(path, failure);
  }
  Workbook* OpenWorkbook(std::u16string_view path, HostResult* failure = nullptr) override {
    return inner_->OpenWorkbook(path, failure);
  }
  int32_t WindowCount() const override { return inner_->WindowCount(); }
  Window* WindowAt(int32_t index) override { return inner_->WindowAt(index); }
  // The parameters are unnamed because the answer is fixed beforehand by the command line, not by
  // the dialog's arguments.
  std::optional<std::u16string> GetOpenFilename(std::u16string_view, int32_t, std::u16string_view) override {
    return openFileAnswer;
  }
  // The prompt is ignored; folderAnswer is returned as it was set.
  std::optional<std::u16string> PickFolder(std::u16string_view) override { return folderAnswer; }
  std::optional<SaveFileChoice> GetSaveAsFilename(const SaveFileRequest&) override { return saveFileAnswer; }
  // The handler is moved into the inner application, so this wrapper keeps no copy of it.
  void SetSheetDoubleClickHandler(SheetDoubleClickHandler handler) override {
    inner_->SetSheetDoubleClickHandler(std::move(handler));
  }

 private:
  // Owned for the wrapper's whole life and never reset, so the forwarding members can always reach
  // it.
  std::unique_ptr<HostApplication> inner_;
};

// The spreadsheet of this run, made at first use; and SHIFT for this run.
AnsweringApplication& Spreadsheet();
void SetShiftForRun(bool shift);

}  // namespace tagwell
