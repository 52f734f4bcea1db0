// The application of the .xlsx workbook model: the open workbooks, the active
// window and the settings a host application reports (user, locale, status).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/xlsx/xlsx_book.h"
#include "platform/xlsx/xlsx_host.h"
#include "platform/xlsx/xlsx_window.h"
#include "support/workbook.h"

namespace tagwell::xlsx {

// XlsxApp owns every open workbook through books_. active_ points to a window of one of them, and
// CloseBook moves or clears it when that book goes.
class XlsxApp final : public HostApplication {
 public:
  explicit XlsxApp(const XlsxHostOptions& options);
  std::u16string Version() const override { return u"16.0"; }
  int64_t MainWindow() const override { return 0; }
  std::u16string UserName() const override { return System().userName; }
  std::u16string StandardFont() const override { return options_.standardFont; }
  HostValue International(int32_t index) const override;
  bool ScreenUpdating() const override { return screenUpdating_; }
  void SetScreenUpdating(bool on) override { screenUpdating_ = on; }
  bool EnableEvents() const override { return events_; }
  void SetEnableEvents(bool on) override { events_ = on; }
  int32_t Cursor() const override { return cursor_; }
  void SetCursor(int32_t cursor) override { cursor_ = cursor; }
  std::optional<std::u16string> StatusBar() const override { return statusBar_; }
  void SetStatusBar(std::u16string_view text) override { statusBar_ = std::u16string(text); }
  void ResetStatusBar() override { statusBar_.reset(); }
  // Each of these asks the active window, and returns null when no window is active, for instance
  // once every book is closed.
  Workbook* ActiveWorkbook() override { return active_ ? &static_cast<XlsxBook&>(active_->Parent()) : nullptr; }
  Worksheet* ActiveSheet() override { return active_ ? active_->ActiveSheet() : nullptr; }
  Window* ActiveWindow() override { return active_; }
  std::unique_ptr<Range> ActiveCell() override { return active_ ? active_->ActiveCell() : nullptr; }
  std::unique_ptr<Range> Selection() override { return active_ ? active_->RangeSelection() : nullptr; }
  int32_t WorkbookCount() const override { return static_cast<int32_t>(books_.size()); }
  // Workbooks are numbered from 1 in the order they were kept. Out-of-range indexes give nullptr.
  Workbook* WorkbookAt(int32_t index) override {
    return index >= 1 && index <= WorkbookCount() ? books_[index - 1].get() : nullptr;
  }
  Workbook* AddWorkbook() override;
  Workbook* AddWorkbookFromTemplate(std::u16string_view path, HostResult* failure) override;
  Workbook* OpenWorkbook(std::u16string_view path, HostResult* failure) override;
  int32_t WindowCount() const override;
  Window* WindowAt(int32_t index) override;
  // There is no user interface, so the file and folder pickers always report that nothing was
  // chosen.
  std::optional<std::u16string> GetOpenFilename(std::u16string_view, int32_t, std::u16string_view) override {
    return std::nullopt;
  }
  std::optional<std::u16string> PickFolder(std::u16string_view) override { return std::nullopt; }
  std::optional<SaveFileChoice> GetSaveAsFilename(const SaveFileRequest&) override { return std::nullopt; }
  // The handler is only stored here.
  void SetSheetDoubleClickHandler(SheetDoubleClickHandler handler) override { doubleClick_ = std::move(handler); }

  // The window is not owned. Nothing here checks that it belongs to a book in books_.
  void Activate(XlsxWindow* window) { active_ = window; }
  void CloseBook(XlsxBook* book);
  const XlsxHostOptions& Options() const { return options_; }

 private:
  // The user's name and the international settings, from the account and the
  // locale: read on first use, as a start that opens no workbook needs neither.
  struct SystemSettings {
    std::u16string userName;
    InternationalSettings intl;
  };
  const SystemSettings& System() const;
  static void ReadUserName(SystemSettings& settings);
  static void ReadLocale(SystemSettings& settings);

  std::u16string NextBookName(std::u16string_view stem);
  // Adds a workbook that was created or opened and activates its window.
  XlsxBook* Keep(std::unique_ptr<XlsxBook> book);

  XlsxHostOptions options_;
  // These are mutable so that the const System() can fill system_ once under this flag.
  mutable std::once_flag systemRead_;
  mutable SystemSettings system_;
  std::vector<std::unique_ptr<XlsxBook>> books_;
  // This does not own the window; it points to a window of a book in books_.
  XlsxWindow* active_ = nullptr;
  bool screenUpdating_ = true;
  bool events_ = true;
  int32_t cursor_ = host::kCursorDefault;
  std::optional<std::u16string> statusBar_;
  SheetDoubleClickHandler doubleClick_;
  // Only NextBookName changes this counter, and it is never reset, even when books are closed.
  int32_t bookCounter_ = 0;
};

}  // namespace tagwell::xlsx
