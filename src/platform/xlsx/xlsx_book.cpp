// Workbooks of the .xlsx workbook model: sheets, defined names, properties,
// windows and saving the document back to a file.
#include "platform/xlsx/xlsx_book.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/xlsx/cell_reference.h"
#include "platform/xlsx/xlsx_app.h"
#include "platform/xlsx/xlsx_range.h"
#include "support/text.h"

namespace tagwell::xlsx {

// Attach needs the document opened or created with at least one workbook view, because current_
// becomes the first window.
void XlsxBook::Attach() {
  // Sheets are built in document order, so sheets_[i] matches doc_.workbook.sheets[i], which
  // FindSheet relies on.
  for (auto& slot : doc_.sheets) sheets_.push_back(std::make_unique<XlsxSheet>(*this, *slot));
  auto& names = doc_.workbook.names;
  for (auto& n : names) {
    // localSheetId is the 0-based position of the scope sheet; a negative value means the name
    // belongs to the whole workbook.
    XlsxSheet* scope = n.localSheetId >= 0 ? SheetAt0(static_cast<size_t>(n.localSheetId)) : nullptr;
    if (n.localSheetId >= 0 && scope == nullptr) continue;  // a scope that does not exist: dropped
    names_.push_back(std::make_unique<XlsxName>(*this, scope, n.name, n.formula, n.extra));
  }
  // There is one window per workbook view, and each window's view id is its index.
  for (size_t i = 0; i < doc_.workbook.views.size(); ++i) {
    windows_.push_back(std::make_unique<XlsxWindow>(*this, static_cast<int32_t>(i)));
  }
  current_ = windows_.front().get();
}

// Returns the 1-based position, or 0 when the sheet is not in this book.
int32_t XlsxBook::IndexOf(const XlsxSheet* sheet) const {
  for (size_t i = 0; i < sheets_.size(); ++i) {
    if (sheets_[i].get() == sheet) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

// Names are compared ignoring case, read from the document's sheet list, which runs in step with
// sheets_.
XlsxSheet* XlsxBook::FindSheet(std::string_view name) {
  for (size_t i = 0; i < sheets_.size(); ++i) {
    if (EqualsNoCase(FromUtf8(doc_.workbook.sheets[i].name), FromUtf8(name))) return sheets_[i].get();
  }
  return nullptr;
}

Worksheet* XlsxBook::ActiveSheet() { return current_ ? current_->Shown() : nullptr; }

// The new sheet takes the first unused "SheetN", counting from the sheet count plus 1. With Sheet1
// to Sheet3 it is Sheet4, or Sheet5 if Sheet4 exists. The 1-based position of `after` is also the
// 0-based slot just after it, so it is used unchanged for the insert.
Worksheet* XlsxBook::AddSheetAfter(Worksheet& after) {
  const int32_t index = IndexOf(dynamic_cast<XlsxSheet*>(&after));
  if (index == 0) return nullptr;
  std::string name;
  for (int n = static_cast<int>(sheets_.size()) + 1;; ++n) {
    name = "Sheet" + std::to_string(n);
    if (FindSheet(name) == nullptr) break;
  }
  SheetSlot& slot = doc_.InsertWorksheet(static_cast<size_t>(index), name);
  // The new sheet gets one view per window, and at least one.
  slot.part->views.resize(std::max<size_t>(1, windows_.size()));
  auto sheet = std::make_unique<XlsxSheet>(*this, slot);
  XlsxSheet* result = sheet.get();
  sheets_.insert(sheets_.begin() + index, std::move(sheet));
  // Sheet-level names are numbered by position: they are written again.
  MarkNamesChanged();
  // Views that showed a later sheet keep showing it.
  for (auto& view : doc_.workbook.views) {
    // activeTab is 0-based and index is the new sheet's 0-based position. With 3 sheets and an
    // insert after the 2nd (index 2), a view on the 3rd (tab 2) moves to tab 3.
    if (view.activeTab >= index) ++view.activeTab;
  }
  if (current_) current_->Show(result);
  MarkChanged();
  return result;
}

// When scopedOnly is false, every name is taken and onlyScope is ignored. When it is true, only
// names whose scope is onlyScope are kept, and a null onlyScope means workbook-level names. The
// stable sort keeps names that differ only in case in the order they were created.
std::vector<XlsxName*> XlsxBook::SortedNames(const XlsxSheet* onlyScope, bool scopedOnly) const {
  // Each full name is made once, not at every comparison of the sort.
  std::vector<std::pair<std::u16string, XlsxName*>> keyed;
  for (const auto& n : names_) {
    if (!scopedOnly || n->scope_ == onlyScope) keyed.emplace_back(n->Name(), n.get());
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return CompareNoCase(a.first, b.first) < 0; });
  std::vector<XlsxName*> out;
  out.reserve(keyed.size());
  for (const auto& [name, n] : keyed) out.push_back(n);
  return out;
}

// The list is sorted again at each call, so an index stays meaningful only while the names are
// unchanged.
WorkbookName* XlsxBook::NameAt(int32_t index) {
  const auto names = SortedNames(nullptr, false);
  return index >= 1 && index <= static_cast<int32_t>(names.size()) ? names[index - 1] : nullptr;
}

// "Sheet!Name" looks only among that sheet's names, and an unknown sheet gives nullptr. A bare
// name is looked up first among the shown sheet's own names, then among workbook-level names.
WorkbookName* XlsxBook::FindName(std::u16string_view name) {
  XlsxSheet* scope = nullptr;
  std::u16string bare(name);
  if (const size_t bang = name.rfind(u'!'); bang != std::u16string_view::npos) {
    std::u16string sheetName(name.substr(0, bang));
    if (sheetName.size() >= 2 && sheetName.front() == u'\'' && sheetName.back() == u'\'') {
      std::u16string unquoted;
      // The outer quotes are dropped and each doubled quote becomes one, so 'It''s' gives It's.
      for (size_t i = 1; i + 1 < sheetName.size(); ++i) {
        unquoted += sheetName[i];
        if (sheetName[i] == u'\'' && i + 2 < sheetName.size() && sheetName[i + 1] == u'\'') ++i;
      }
      sheetName = unquoted;
    }
    scope = FindSheet(ToUtf8(sheetName));
    if (scope == nullptr) return nullptr;
    bare = std::u16string(name.substr(bang + 1));
    for (const auto& n : names_) {
      if (n->scope_ == scope && EqualsNoCase(FromUtf8(n->name_), bare)) return n.get();
    }
    return nullptr;
  }
  XlsxSheet* active = current_ ? current_->Shown() : nullptr;
  for (const auto& n : names_) {
    if (n->scope_ == active && active != nullptr && EqualsNoCase(FromUtf8(n->name_), bare)) return n.get();
  }
  for (const auto& n : names_) {
    if (n->scope_ == nullptr && EqualsNoCase(FromUtf8(n->name_), bare)) return n.get();
  }
  return nullptr;
}

// Ranges from another book, ranges of another kind, and names that IsValidDefinedName rejects all
// give nullptr. The formula has one reference per area, each prefixed with the quoted sheet name,
// joined by commas.
WorkbookName* XlsxBook::DefineName(XlsxSheet* scope, std::u16string_view name, const Range& refersTo) {
  const auto* range = dynamic_cast<const XlsxRange*>(&refersTo);
  if (range == nullptr || &range->SheetImpl()->Book() != this || !IsValidDefinedName(name)) return nullptr;
  std::string formula;
  const std::string sheet = xlsx::QuotedSheet(range->SheetImpl()->NameUtf8());
  for (const CellArea& area : range->Areas()) {
    if (!formula.empty()) formula += ',';
    formula += sheet + "!" + xlsx::AreaName(area, true);
  }
  // A name of the same text in the same scope (ignoring case) is redefined in place rather than
  // duplicated. The same text in another scope is a separate name.
  for (const auto& n : names_) {
    if (n->scope_ == scope && EqualsNoCase(FromUtf8(n->name_), name)) {
      n->formula_ = formula;
      MarkNamesChanged();
      return n.get();
    }
  }
  names_.push_back(std::make_unique<XlsxName>(*this, scope, ToUtf8(name), formula, ""));
  MarkNamesChanged();
  return names_.back().get();
}

// The names are marked changed even when the name was not found.
void XlsxBook::RemoveName(const XlsxName* name) {
  const auto it = std::find_if(names_.begin(), names_.end(), [&](const auto& n) { return n.get() == name; });
  if (it != names_.end()) names_.erase(it);
  MarkNamesChanged();
}

// Every reference prefix naming the old sheet is rewritten in every formula. The search resumes
// after the inserted text, so a new name that contains the old one is not matched again.
void XlsxBook::RenameSheetInNames(const std::string& oldName, const std::string& newName) {
  const std::string from = xlsx::QuotedSheet(oldName) + "!", to = xlsx::QuotedSheet(newName) + "!";
  for (auto& n : names_) {
    std::string& f = n->formula_;
    for (size_t at = f.find(from); at != std::string::npos; at = f.find(from, at + to.size())) {
      // Only at the start of a reference, not inside a longer sheet name.
      if (at > 0 && f[at - 1] != ',' && f[at - 1] != '(' && f[at - 1] != ' ' && f[at - 1] != '=') continue;
      f.replace(at, from.size(), to);
    }
  }
  MarkNamesChanged();
}

// Table names and defined names of every scope form one namespace, compared ignoring case.
bool XlsxBook::TableNameTaken(std::string_view name) const {
  const std::u16string wanted = FromUtf8(name);
  for (const auto& slot : doc_.sheets) {
    for (const auto& t : slot->tables) {
      if (EqualsNoCase(FromUtf8(t.name), wanted)) return true;
    }
  }
  for (const auto& n : names_) {
    if (EqualsNoCase(FromUtf8(n->name_), wanted)) return true;
  }
  return false;
}

// The result is empty when the document has no core properties.
std::u16string XlsxBook::DocumentProperty(std::u16string_view name) const {
  return doc_.hasCore ? FromUtf8(doc_.core.Get(ToUtf8(name))) : u"";
}

HostResult XlsxBook::SetDocumentProperty(std::u16string_view name, std::u16string_view value) {
  // Core properties are created on demand, with the current user name.
  doc_.EnsureCoreProperties(ToUtf8(app_.UserName()));
  if (!doc_.core.Set(ToUtf8(name), ToUtf8(value))) {
    return Fail(u"unknown document property \"" + std::u16string(name) + u"\"");
  }
  MarkChanged();
  return {};
}

HostResult XlsxBook::SetNormalStyleFont(const HostFont& font) {
  // A size, when given, must be above 0 and at most 409. A font with no size is not checked.
  if (font.size && !(*font.size > 0 && *font.size <= 409)) return Fail(u"font size must be 1 to 409");
  doc_.styles.SetNormalFont(font);
  MarkChanged();
  return {};
}

// The new window starts as a copy of the current window (or of view 0 when none is current): its
// workbook view and every worksheet's view. Its id equals the index of the view appended to
// doc_.workbook.views.
Window* XlsxBook::NewWindow() {
  const int32_t from = current_ ? current_->ViewId() : 0;
  const auto id = static_cast<int32_t>(windows_.size());
  auto& views = doc_.workbook.views;
  // The view is copied by value before push_back, because the push may reallocate views.
  xlsx::BookViewData copy = views[static_cast<size_t>(from)];
  views.push_back(copy);
  for (auto& sheet : sheets_) {
    // Slots with no worksheet have no sheet views to copy.
    if (!sheet->Slot().worksheet) continue;
    const SheetViewData view = sheet->View(from);
    sheet->View(id) = view;
    sheet->TouchViews();
  }
  doc_.workbook.viewsDirty = true;
  windows_.push_back(std::make_unique<XlsxWindow>(*this, id));
  windows_.back()->Activate();
  return windows_.back().get();
}

// "/home/u/a.xlsx" splits into path "/home/u" and name "a.xlsx", and "/a.xlsx" gives path "/". A
// bare "a.xlsx" gets the current directory as its path, or none if getcwd fails.
void XlsxBook::SetFile(const std::string& path) {
  const size_t slash = path.rfind('/');
  path_ = slash == std::string::npos ? u"" : FromUtf8(path.substr(0, slash));
  if (slash == 0) path_ = u"/";
  name_ = FromUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
  if (path_.empty() && slash == std::string::npos) {
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr) path_ = FromUtf8(buf);
  }
}

HostResult XlsxBook::WriteTo(const std::string& path, bool asTemplate) {
  // Comments are pushed into the document before anything is written.
  for (auto& sheet : sheets_) sheet->SyncComments();
  // Names are written back in the order the file had them, new ones last.
  auto& names = doc_.workbook.names;
  if (doc_.workbook.namesDirty) {
    names.clear();
    for (const auto& n : names_) {
      // IndexOf is 1-based, so subtracting 1 gives the 0-based localSheetId. Scopes therefore
      // follow the current sheet order after inserts, and -1 marks workbook-level names.
      names.push_back({n->name_, n->scope_ ? IndexOf(n->scope_) - 1 : -1, n->formula_, n->extra_});
    }
  }
  std::string error;
  if (!doc_.Save(path, asTemplate, error)) {
    return Fail(u"Cannot save " + FromUtf8(path) + u": " + FromUtf8(error));
  }
  // saved_ becomes true only after a successful write.
  saved_ = true;
  return {};
}

// A book without a path, whether new or made from a template, cannot be saved this way.
HostResult XlsxBook::Save() {
  if (path_.empty()) return Fail(u"the workbook has never been saved: use SaveAs");
  return WriteTo(ToUtf8(FullName()), asTemplate_);
}

// Any format other than the template value saves as a workbook. The file name and template flag
// change only after a successful write, so a failed SaveAs leaves Save aimed at the previous file.
HostResult XlsxBook::SaveAs(std::u16string_view path, int32_t fileFormat) {
  if (path.empty()) return Fail(u"no file name");
  const bool asTemplate = fileFormat == host::kFileFormatTemplate;
  const std::string file = ToUtf8(path);
  HostResult result = WriteTo(file, asTemplate);
  if (!result.ok()) return result;
  asTemplate_ = asTemplate;
  SetFile(file);
  return result;
}

// The app erases this book, which destroys it, so nothing of it may be used after this call.
void XlsxBook::Close() { app_.CloseBook(this); }

}  // namespace tagwell::xlsx
