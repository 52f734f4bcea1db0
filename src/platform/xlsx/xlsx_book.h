// A workbook of the .xlsx workbook model: the document with its sheets, names
// and windows, opened from and saved to one file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx/xlsx_document.h"
#include "platform/xlsx/xlsx_name.h"
#include "platform/xlsx/xlsx_sheet.h"
#include "platform/xlsx/xlsx_window.h"
#include "support/workbook.h"

namespace tagwell::xlsx {
class XlsxApp;

// XlsxBook owns the document and the sheet, name and window objects that Attach builds over it.
class XlsxBook final : public Workbook {
 public:
  // The book is built empty. The app then creates or opens doc_ and calls Attach before the book
  // is used.
  XlsxBook(XlsxApp& app, std::u16string name) : app_(app), name_(std::move(name)) {}
  // Builds the model objects over a document that was opened or created.
  void Attach();

  std::u16string Name() const override { return name_; }
  std::u16string Path() const override { return path_; }
  // A book without a path reports just its name, such as "Book1".
  std::u16string FullName() const override { return path_.empty() ? name_ : path_ + u"/" + name_; }
  bool Saved() const override { return saved_; }
  void SetSaved(bool saved) override { saved_ = saved; }
  int32_t SheetCount() const override { return static_cast<int32_t>(sheets_.size()); }
  // Sheets are numbered from 1, and out-of-range indexes give nullptr.
  Worksheet* Sheet(int32_t index) override {
    return index >= 1 && index <= SheetCount() ? sheets_[index - 1].get() : nullptr;
  }
  Worksheet* ActiveSheet() override;
  Worksheet* AddSheetAfter(Worksheet& after) override;
  // The count covers names of every scope, the same range NameAt numbers.
  int32_t NameCount() const override { return static_cast<int32_t>(names_.size()); }
  WorkbookName* NameAt(int32_t index) override;
  WorkbookName* FindName(std::u16string_view name) override;
  // The name gets workbook scope.
  WorkbookName* AddName(std::u16string_view name, const Range& refersTo) override {
    return DefineName(nullptr, name, refersTo);
  }
  std::u16string DocumentProperty(std::u16string_view name) const override;
  HostResult SetDocumentProperty(std::u16string_view name, std::u16string_view value) override;
  HostPalette Colors() const override { return doc_.styles.Palette(); }
  void SetColors(const HostPalette& colors) override {
    doc_.styles.SetPalette(colors);
    MarkChanged();
  }
  HostFont NormalStyleFont() const override { return doc_.styles.NormalFont(); }
  HostResult SetNormalStyleFont(const HostFont& font) override;
  int32_t WindowCount() const override { return static_cast<int32_t>(windows_.size()); }
  Window* WindowAt(int32_t index) override {
    return index >= 1 && index <= WindowCount() ? windows_[index - 1].get() : nullptr;
  }
  Window* NewWindow() override;
  HostResult Save() override;
  HostResult SaveAs(std::u16string_view path, int32_t fileFormat) override;
  void Close() override;

  xlsx::XlsxDocument& Doc() { return doc_; }
  XlsxApp& App() { return app_; }
  void MarkChanged() { saved_ = false; }
  // namesDirty makes WriteTo rebuild the document's name list from names_.
  void MarkNamesChanged() {
    doc_.workbook.namesDirty = true;
    saved_ = false;
  }
  int32_t IndexOf(const XlsxSheet* sheet) const;
  // This lookup is 0-based, unlike Sheet, and matches localSheetId.
  XlsxSheet* SheetAt0(size_t index) { return index < sheets_.size() ? sheets_[index].get() : nullptr; }
  XlsxSheet* FindSheet(std::string_view name);
  XlsxWindow* CurrentWindow() { return current_; }
  void SetCurrentWindow(XlsxWindow* window) { current_ = window; }
  std::vector<XlsxName*> SortedNames(const XlsxSheet* onlyScope, bool scopedOnly) const;
  WorkbookName* DefineName(XlsxSheet* scope, std::u16string_view name, const Range& refersTo);
  void RemoveName(const XlsxName* name);
  void RenameSheetInNames(const std::string& oldName, const std::string& newName);
  void SetFile(const std::string& path);
  bool TableNameTaken(std::string_view name) const;
  std::vector<std::unique_ptr<XlsxWindow>>& Windows() { return windows_; }

 private:
  HostResult WriteTo(const std::string& path, bool asTemplate);

  XlsxApp& app_;
  std::u16string name_;
  std::u16string path_;
  // A new book starts as saved. The app clears the flag for new and template books, and
  // MarkChanged clears it on edits.
  bool saved_ = true;
  // When set, Save writes a template. It is set from the extension on open and from the format
  // given to SaveAs.
  bool asTemplate_ = false;
  xlsx::XlsxDocument doc_;
  std::vector<std::unique_ptr<XlsxSheet>> sheets_;
  std::vector<std::unique_ptr<XlsxName>> names_;
  std::vector<std::unique_ptr<XlsxWindow>> windows_;
  // Attach sets this to the first window. The book owns it through windows_.
  XlsxWindow* current_ = nullptr;

  // XlsxApp fills doc_, saved_ and asTemplate_ while creating and opening books.
  friend class XlsxApp;
};

}  // namespace tagwell::xlsx
