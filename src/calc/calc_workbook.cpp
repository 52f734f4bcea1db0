// A workbook on a live spreadsheet document: its sheets, defined names,
// document properties, default cell style, views, number formats and saving.
// The office has no colour palette: the workbook keeps the 56 colours itself
// and maps colour indexes to RGB through them.
#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertyContainer.hpp>
#include <com/sun/star/beans/PropertyAttribute.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/document/XDocumentProperties.hpp>
#include <com/sun/star/document/XDocumentPropertiesSupplier.hpp>
#include <com/sun/star/frame/XModel2.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/AddressConvention.hpp>
#include <com/sun/star/sheet/FormulaLanguage.hpp>
#include <com/sun/star/sheet/FormulaMapGroup.hpp>
#include <com/sun/star/sheet/FormulaOpCodeMapEntry.hpp>
#include <com/sun/star/sheet/XFormulaOpCodeMapper.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <osl/file.hxx>

#include <algorithm>
#include <cmath>

#include "calc/calc_model.h"
#include "platform/xlsx/styles.h"
#include "support/text.h"

namespace tagwell::calc {

using css::uno::Any;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

// Calc's filters for the two file formats the host saves.
OUString FilterFor(int32_t fileFormat) {
  // Any format other than the template format saves with the plain workbook filter.
  return fileFormat == host::kFileFormatTemplate ? OUString("Calc MS Excel 2007 XML Template")
                                                 : OUString("Calc MS Excel 2007 XML");
}


// The office's colours are 0xRRGGBB; the host's are red + 256 green + 65536 blue.
int32_t RgbFromOffice(int32_t color) {
  // Takes the red, green and blue bytes out of 0xRRGGBB. For 0x336699, it passes 0x33, 0x66 and
  // 0x99 to RgbColor in that order.
  return RgbColor(static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color));
}
// Swaps the low and high bytes. Red 0x33, green 0x66 and blue 0x99, held as 0x996633, become the
// office's 0x336699.
int32_t OfficeFromRgb(int32_t rgb) { return ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff); }

}  // namespace

// The palette starts as the default palette. The sheet, name and window wrappers, the format
// caches and the parser all start empty and fill on demand.
CalcBook::CalcBook(CalcApp& app, Reference<css::sheet::XSpreadsheetDocument> document, bool owned)
    : app_(app), document_(std::move(document)), owned_(owned), palette_(xlsx::DefaultPalette()) {}

CalcBook::~CalcBook() = default;

// Any exception while reading the sheets counts as not alive.
bool CalcBook::Alive() const {
  return GuardedRead(false, [&] {
    // A closed document answers with an exception or no sheets at all.
    return document_->getSheets().is();
  });
}

// A saved document gives the system path converted from its URL; a URL that cannot be converted
// falls through to the title. The title comes from the current controller's frame when there is
// one, otherwise from the model, and is "Untitled" when neither offers a title.
std::u16string CalcBook::FullName() const {
  return GuardedRead<std::u16string>(u"", [&]() -> std::u16string {
    Reference<css::frame::XModel> model(document_, UNO_QUERY_THROW);
    OUString path;
    if (!model->getURL().isEmpty() &&
        osl::FileBase::getSystemPathFromFileURL(model->getURL(), path) == osl::FileBase::E_None) {
      return ToU16(path);
    }
    // Before the first save: the office's own title of the new document.
    Reference<css::frame::XTitle> title(model->getCurrentController().is()
                                            ? Reference<css::uno::XInterface>(model->getCurrentController()->getFrame())
                                            : Reference<css::uno::XInterface>(model),
                                        UNO_QUERY);
    if (!title.is()) title.set(model, UNO_QUERY);
    return title.is() ? ToU16(title->getTitle()) : u"Untitled";
  });
}

std::u16string CalcBook::Name() const {
  const std::u16string full = FullName();
  const size_t slash = full.rfind(u'/');
  // For a saved document, this is the part after the last '/', so "/data/book.xlsx" gives
  // "book.xlsx". An unsaved document gives the whole title.
  return Path().empty() || slash == std::u16string::npos ? full : full.substr(slash + 1);
}

// Everything before the last '/' of the full name, so "/data/book.xlsx" gives "/data". It is empty
// for a document that has no URL.
std::u16string CalcBook::Path() const {
  return GuardedRead<std::u16string>(u"", [&]() -> std::u16string {
    Reference<css::frame::XModel> model(document_, UNO_QUERY_THROW);
    if (model->getURL().isEmpty()) return u"";
    const std::u16string full = FullName();
    return full.substr(0, full.rfind(u'/'));
  });
}

// Saved means not modified; a document whose state cannot be read counts as saved.
bool CalcBook::Saved() const {
  return GuardedRead(true, [&] { return !Reference<css::util::XModifiable>(document_, UNO_QUERY_THROW)->isModified(); });
}

// Saved is stored as the opposite of the office's modified flag, and failures are dropped.
void CalcBook::SetSaved(bool saved) {
  Guarded([&] {
    Reference<css::util::XModifiable>(document_, UNO_QUERY_THROW)->setModified(!saved);
    return HostResult::Success();
  });
}

// Returns 0 when the sheets cannot be read.
int32_t CalcBook::SheetCount() const {
  return GuardedRead(0, [&] {
    return Reference<css::container::XIndexAccess>(document_->getSheets(), UNO_QUERY_THROW)->getCount();
  });
}

// Takes a zero-based office index; an index out of range gives nullptr. The wrapper is found or
// made by the sheet's current name.
CalcSheet* CalcBook::SheetAtOfficeIndex(int32_t index) {
  return GuardedRead<CalcSheet*>(nullptr, [&]() -> CalcSheet* {
    Reference<css::container::XIndexAccess> sheets(document_->getSheets(), UNO_QUERY_THROW);
    if (index < 0 || index >= sheets->getCount()) return nullptr;
    Reference<css::container::XNamed> named(sheets->getByIndex(index), UNO_QUERY_THROW);
    return SheetNamed(ToU16(named->getName()));
  });
}

// Gives the same wrapper object for a sheet on every call, so pointers kept by callers keep
// meaning that sheet. A name the document lacks gives nullptr, and the document's lookup is by
// exact name.
CalcSheet* CalcBook::SheetNamed(std::u16string_view name) {
  return GuardedRead<CalcSheet*>(nullptr, [&]() -> CalcSheet* {
    const OUString wanted = ToOUString(name);
    if (!document_->getSheets()->hasByName(wanted)) return nullptr;
    // Each wrapper follows its sheet through renames and moves: the one whose
    // sheet now has the name is the sheet's wrapper.
    for (auto& sheet : sheets_) {
      bool same = false;
      try {
        same = Reference<css::container::XNamed>(sheet->Uno(), UNO_QUERY_THROW)->getName() == wanted;
      } catch (const css::uno::Exception&) {
        // A deleted sheet.
      }
      // A wrapper whose sheet was deleted never matches and stays in sheets_.
      if (same) return sheet.get();
    }
    // This is the first lookup of this sheet, so a wrapper is made and kept for later calls.
    Reference<css::sheet::XSpreadsheet> uno(document_->getSheets()->getByName(wanted), UNO_QUERY_THROW);
    sheets_.push_back(std::make_unique<CalcSheet>(*this, uno));
    return sheets_.back().get();
  });
}

// Host indexes are one-based, so Sheet(1) is the office's sheet 0, and 0 or a negative index gives
// nullptr.
Worksheet* CalcBook::Sheet(int32_t index) { return index >= 1 ? SheetAtOfficeIndex(index - 1) : nullptr; }

// With no current window, the first sheet is returned.
Worksheet* CalcBook::ActiveSheet() {
  CalcWindow* window = CurrentWindow();
  return window != nullptr ? window->ActiveSheet() : Sheet(1);
}

// Only a sheet of this same workbook is accepted. The new sheet is inserted right after it,
// activated and returned, or nullptr on failure.
Worksheet* CalcBook::AddSheetAfter(Worksheet& after) {
  auto* previous = dynamic_cast<CalcSheet*>(&after);
  if (previous == nullptr || &previous->Book() != this) return nullptr;
  return GuardedRead<Worksheet*>(nullptr, [&]() -> Worksheet* {
    Reference<css::sheet::XSpreadsheets> sheets = document_->getSheets();
    // The first free "SheetN" from the count up, as the host names new sheets.
    std::u16string name;
    // Names compare case-insensitively in ASCII. With three sheets Sheet1, Sheet4 and sheet5, the
    // search tries Sheet4 (taken), then Sheet5 (taken by sheet5), and picks Sheet6.
    for (int32_t n = SheetCount() + 1;; ++n) {
      name = u"Sheet" + FromUtf8(std::to_string(n));
      bool used = false;
      for (int32_t i = 1; i <= SheetCount() && !used; ++i) used = LowerAscii(Sheet(i)->Name()) == LowerAscii(name);
      if (!used) break;
    }
    // The office's insert position is zero-based, so one past the previous sheet's office index
    // places the new sheet right after it.
    sheets->insertNewByName(ToOUString(name), static_cast<int16_t>(previous->OfficeIndex() + 1));
    CalcSheet* added = SheetNamed(name);
    if (added != nullptr) added->Activate();
    return added;
  });
}

// A nullptr scope reads the workbook-level names, and a sheet scope reads that sheet's own names.
// Both come from the owner's NamedRanges property, and a failure throws to the caller.
Reference<css::sheet::XNamedRanges> CalcBook::NamesOf(CalcSheet* scope) const {
  Reference<css::beans::XPropertySet> owner =
      scope != nullptr ? Reference<css::beans::XPropertySet>(scope->Uno(), UNO_QUERY_THROW)
                       : Reference<css::beans::XPropertySet>(document_, UNO_QUERY_THROW);
  return Reference<css::sheet::XNamedRanges>(owner->getPropertyValue("NamedRanges"), UNO_QUERY_THROW);
}

// Workbook names come first, then each sheet's names, and all are sorted together. The sort is
// case-insensitive on the displayed form: quoted sheet name, "!", then the name.
std::vector<std::pair<CalcSheet*, std::u16string>> CalcBook::AllNames() {
  std::vector<std::pair<CalcSheet*, std::u16string>> all;
  try {
    for (const OUString& name : NamesOf(nullptr)->getElementNames()) all.emplace_back(nullptr, ToU16(name));
    for (int32_t i = 1; i <= SheetCount(); ++i) {
      auto* sheet = static_cast<CalcSheet*>(Sheet(i));
      for (const OUString& name : NamesOf(sheet)->getElementNames()) all.emplace_back(sheet, ToU16(name));
    }
  } catch (const css::uno::Exception&) {
    // The names read so far.
  }
  auto key = [](const std::pair<CalcSheet*, std::u16string>& n) {
    return LowerAscii(n.first != nullptr ? QuoteSheetName(n.first->Name()) + u"!" + n.second : n.second);
  };
  // NameAt indexes into this order, so NameCount and NameAt agree while the set of names stays the
  // same between calls.
  std::sort(all.begin(), all.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return all;
}

// Looks up the name in the scope in any letter case and takes the office's exact spelling; if
// several match, the last one listed wins. Each pair of scope and exact name gets one wrapper in
// names_, so repeated lookups return the same object. No match or an office failure gives nullptr.
CalcName* CalcBook::NameFor(CalcSheet* scope, std::u16string_view name) {
  bool exists = false;
  OUString exact;
  try {
    Reference<css::sheet::XNamedRanges> names = NamesOf(scope);
    // Names match in any letter case.
    for (const OUString& candidate : names->getElementNames()) {
      if (LowerAscii(ToU16(candidate)) == LowerAscii(name)) {
        exists = true;
        exact = candidate;
      }
    }
  } catch (const css::uno::Exception&) {
    return nullptr;
  }
  if (!exists) return nullptr;
  for (auto& known : names_) {
    if (known->ScopeSheet() == scope && known->Bare() == ToU16(exact)) return known.get();
  }
  names_.push_back(std::make_unique<CalcName>(*this, scope, ToU16(exact)));
  return names_.back().get();
}

// Erasing destroys the wrapper, so the pointer is no longer valid afterwards.
void CalcBook::ForgetName(CalcName* name) {
  std::erase_if(names_, [&](const auto& n) { return n.get() == name; });
}

// Builds the full sorted list on each call; AllNames is non-const, hence the const_cast.
int32_t CalcBook::NameCount() const {
  return static_cast<int32_t>(const_cast<CalcBook*>(this)->AllNames().size());
}

// A one-based position in the sorted order of AllNames.
WorkbookName* CalcBook::NameAt(int32_t index) {
  const auto all = AllNames();
  if (index < 1 || index > static_cast<int32_t>(all.size())) return nullptr;
  return NameFor(all[index - 1].first, all[index - 1].second);
}

// With '!', the part before the last '!' is a sheet name. Surrounding quotes are removed and
// doubled quotes are undone, so "'Q1''s'!Total" looks up Total on sheet Q1's. An unknown sheet
// gives nullptr. Without '!', a name local to the active sheet wins over a workbook name of the
// same spelling.
WorkbookName* CalcBook::FindName(std::u16string_view name) {
  const size_t bang = name.rfind(u'!');
  if (bang != std::u16string_view::npos) {
    std::u16string sheetName(name.substr(0, bang));
    if (sheetName.size() >= 2 && sheetName.front() == u'\'' && sheetName.back() == u'\'') {
      std::u16string unquoted;
      for (size_t i = 1; i + 1 < sheetName.size(); ++i) {
        unquoted += sheetName[i];
        if (sheetName[i] == u'\'' && sheetName[i + 1] == u'\'') ++i;
      }
      sheetName = unquoted;
    }
    for (int32_t i = 1; i <= SheetCount(); ++i) {
      auto* sheet = static_cast<CalcSheet*>(Sheet(i));
      if (LowerAscii(sheet->Name()) == LowerAscii(sheetName)) return NameFor(sheet, name.substr(bang + 1));
    }
    return nullptr;
  }
  if (auto* active = dynamic_cast<CalcSheet*>(ActiveSheet())) {
    if (CalcName* local = NameFor(active, name)) return local;
  }
  return NameFor(nullptr, name);
}

// Only a range from this workbook and a valid name are accepted. A missing workbook-level name is
// first created with the content "0" at A1 of the range's sheet, and Define then sets it from the
// range. An existing name in any letter case is reused and defined again.
WorkbookName* CalcBook::AddName(std::u16string_view name, const Range& refersTo) {
  const auto* range = dynamic_cast<const CalcRange*>(&refersTo);
  if (range == nullptr || &range->OwnSheet().Book() != this || !IsValidDefinedName(name)) return nullptr;
  try {
    Reference<css::sheet::XNamedRanges> names = NamesOf(nullptr);
    if (NameFor(nullptr, name) == nullptr) {
      names->addNewByName(ToOUString(name), "0", css::table::CellAddress(range->OwnSheet().OfficeIndex(), 0, 0), 0);
    }
  } catch (const css::uno::Exception&) {
    return nullptr;
  }
  CalcName* added = NameFor(nullptr, name);
  if (added == nullptr || !added->Define(*range).ok()) return nullptr;
  return added;
}

// Names match in exact case. Comments maps to the description, Last Author to the modified-by
// field, and keywords are joined with ", ". Any other name is a user-defined property; an absent
// one, or a value that is not text, reads as empty.
std::u16string CalcBook::DocumentProperty(std::u16string_view name) const {
  return GuardedRead<std::u16string>(u"", [&]() -> std::u16string {
    Reference<css::document::XDocumentProperties> properties =
        Reference<css::document::XDocumentPropertiesSupplier>(document_, UNO_QUERY_THROW)->getDocumentProperties();
    if (name == u"Title") return ToU16(properties->getTitle());
    if (name == u"Subject") return ToU16(properties->getSubject());
    if (name == u"Author") return ToU16(properties->getAuthor());
    if (name == u"Comments") return ToU16(properties->getDescription());
    if (name == u"Last Author") return ToU16(properties->getModifiedBy());
    if (name == u"Keywords") {
      std::u16string joined;
      for (const OUString& word : properties->getKeywords()) joined += (joined.empty() ? u"" : u", ") + ToU16(word);
      return joined;
    }
    // The others (Category, Company, Manager, ...) are the document's own
    // properties of that name.
    Reference<css::beans::XPropertySet> custom(properties->getUserDefinedProperties(), UNO_QUERY_THROW);
    if (!custom->getPropertySetInfo()->hasPropertyByName(ToOUString(name))) return u"";
    OUString value;
    custom->getPropertyValue(ToOUString(name)) >>= value;
    return ToU16(value);
  });
}

// Keywords are split at commas, leading spaces are dropped and empty words are skipped, so "a, b,,
// c " stores "a", "b" and "c ". A user-defined property is set when present and otherwise added.
HostResult CalcBook::SetDocumentProperty(std::u16string_view name, std::u16string_view value) {
  return Guarded([&] {
    Reference<css::document::XDocumentProperties> properties =
        Reference<css::document::XDocumentPropertiesSupplier>(document_, UNO_QUERY_THROW)->getDocumentProperties();
    const OUString text = ToOUString(value);
    if (name == u"Title") {
      properties->setTitle(text);
    } else if (name == u"Subject") {
      properties->setSubject(text);
    } else if (name == u"Author") {
      properties->setAuthor(text);
    } else if (name == u"Comments") {
      properties->setDescription(text);
    } else if (name == u"Last Author") {
      properties->setModifiedBy(text);
    } else if (name == u"Keywords") {
      std::vector<OUString> words;
      std::u16string rest(value);
      while (!rest.empty()) {
        const size_t comma = rest.find(u',');
        std::u16string word = rest.substr(0, comma);
        while (!word.empty() && word.front() == u' ') word.erase(0, 1);
        if (!word.empty()) words.push_back(ToOUString(word));
        rest = comma == std::u16string::npos ? u"" : rest.substr(comma + 1);
      }
      properties->setKeywords(Sequence<OUString>(words.data(), static_cast<sal_Int32>(words.size())));
    } else {
      Reference<css::beans::XPropertyContainer> container = properties->getUserDefinedProperties();
      Reference<css::beans::XPropertySet> custom(container, UNO_QUERY_THROW);
      if (custom->getPropertySetInfo()->hasPropertyByName(ToOUString(name))) {
        custom->setPropertyValue(ToOUString(name), Any(text));
      } else {
        // An unknown name becomes a new text property that can be removed.
        container->addProperty(ToOUString(name), css::beans::PropertyAttribute::REMOVABLE, Any(text));
      }
    }
    return HostResult::Success();
  });
}

// Only the fields the font sets are written; unset fields keep the office's values. A colour index
// from 1 to 56 takes that palette colour, and any other index writes -1, the office's automatic
// colour. An index takes priority over an RGB colour.
void CalcBook::ApplyFont(const Reference<css::beans::XPropertySet>& properties, const HostFont& font) const {
  if (font.name) properties->setPropertyValue("CharFontName", Any(ToOUString(*font.name)));
  if (font.size) properties->setPropertyValue("CharHeight", Any(static_cast<float>(*font.size)));
  if (font.bold) {
    properties->setPropertyValue("CharWeight", Any(*font.bold ? css::awt::FontWeight::BOLD : css::awt::FontWeight::NORMAL));
  }
  if (font.italic) {
    properties->setPropertyValue("CharPosture", Any(*font.italic ? css::awt::FontSlant_ITALIC : css::awt::FontSlant_NONE));
  }
  if (font.colorIndex) {
    const int32_t index = *font.colorIndex;
    const int32_t color = index >= 1 && index <= 56 ? OfficeFromRgb(palette_[static_cast<size_t>(index - 1)]) : -1;
    properties->setPropertyValue("CharColor", Any(color));
  } else if (font.color) {
    properties->setPropertyValue("CharColor", Any(OfficeFromRgb(*font.color)));
  }
}

// The size is rounded to two decimals, so 10.999 reads as 11. Weights from semibold up count as
// bold, any slant other than none counts as italic, and the colour index is the nearest palette
// entry.
HostFont CalcBook::ReadFont(const Reference<css::beans::XPropertySet>& properties) const {
  HostFont font;
  font.name = ToU16(properties->getPropertyValue("CharFontName").get<OUString>());
  font.size = std::round(properties->getPropertyValue("CharHeight").get<float>() * 100) / 100;
  font.bold = properties->getPropertyValue("CharWeight").get<float>() >= css::awt::FontWeight::SEMIBOLD;
  font.italic = properties->getPropertyValue("CharPosture").get<css::awt::FontSlant>() != css::awt::FontSlant_NONE;
  const int32_t color = properties->getPropertyValue("CharColor").get<int32_t>();
  // The office's automatic colour (-1) is black on a light background.
  font.color = color < 0 ? 0 : RgbFromOffice(color);
  font.colorIndex = color < 0 ? host::kColorIndexAutomatic : PaletteIndexOf(*font.color);
  return font;
}

// Finds the nearest palette colour by squared distance over the three bytes; 0x000000 and 0x010203
// are 1+4+9 = 14 apart. Ties go to the lower index, and an empty palette gives 1.
int32_t CalcBook::PaletteIndexOf(int32_t rgb) const {
  int32_t best = 1;
  int64_t bestDistance = -1;
  for (size_t i = 0; i < palette_.size(); ++i) {
    int64_t distance = 0;
    for (int shift : {0, 8, 16}) {
      const int64_t d = ((rgb >> shift) & 0xff) - ((palette_[i] >> shift) & 0xff);
      distance += d * d;
    }
    if (bestDistance < 0 || distance < bestDistance) {
      best = static_cast<int32_t>(i) + 1;
      bestDistance = distance;
    }
  }
  return best;
}

// Reads the font of the "Default" cell style. When that fails, the result is an empty name, size
// 10, neither bold nor italic, with the automatic colour.
HostFont CalcBook::NormalStyleFont() const {
  return GuardedRead<HostFont>(HostFont{.name = u"", .size = 10, .bold = false, .italic = false,
                                        .colorIndex = host::kColorIndexAutomatic, .color = 0},
                               [&] {
                                 Reference<css::style::XStyleFamiliesSupplier> families(document_, UNO_QUERY_THROW);
                                 Reference<css::container::XNameAccess> styles(
                                     families->getStyleFamilies()->getByName("CellStyles"), UNO_QUERY_THROW);
                                 Reference<css::beans::XPropertySet> normal(styles->getByName("Default"),
                                                                            UNO_QUERY_THROW);
                                 return ReadFont(normal);
                               });
}

// Writes to the same "Default" cell style that NormalStyleFont reads.
HostResult CalcBook::SetNormalStyleFont(const HostFont& font) {
  return Guarded([&] {
    Reference<css::style::XStyleFamiliesSupplier> families(document_, UNO_QUERY_THROW);
    Reference<css::container::XNameAccess> styles(families->getStyleFamilies()->getByName("CellStyles"),
                                                  UNO_QUERY_THROW);
    ApplyFont(Reference<css::beans::XPropertySet>(styles->getByName("Default"), UNO_QUERY_THROW), font);
    return HostResult::Success();
  });
}

// "General" maps to the standard number format of the application's format locale. Other codes are
// looked up in English (US) syntax and added when missing. Each key's code is cached as given, so
// FormatCode returns it word for word. An office failure gives nullopt.
std::optional<int32_t> CalcBook::FormatKey(std::u16string_view code) {
  if (code == u"General") return StandardFormat(css::util::NumberFormat::NUMBER);
  try {
    Reference<css::util::XNumberFormats> formats =
        Reference<css::util::XNumberFormatsSupplier>(document_, UNO_QUERY_THROW)->getNumberFormats();
    // Codes are written as the host writes them, in the English (US) syntax.
    const css::lang::Locale english("en", "US", "");
    int32_t key = formats->queryKey(ToOUString(code), english, false);
    if (key < 0) key = formats->addNew(ToOUString(code), english);
    codes_[key] = std::u16string(code);
    return key;
  } catch (const css::uno::Exception&) {
    return std::nullopt;
  }
}

// Returns 0 when the formats cannot be read.
int32_t CalcBook::StandardFormat(int16_t type) {
  return GuardedRead(0, [&] {
    Reference<css::util::XNumberFormatTypes> types(
        Reference<css::util::XNumberFormatsSupplier>(document_, UNO_QUERY_THROW)->getNumberFormats(), UNO_QUERY_THROW);
    return types->getStandardFormat(type, app_.FormatLocale());
  });
}

// Cached codes come back as they were given. Otherwise a user-defined format gives its format
// string, while key 0 or its locale's standard number format reads as "General". A key that cannot
// be read also reads as "General".
std::u16string CalcBook::FormatCode(int32_t key) {
  if (const auto it = codes_.find(key); it != codes_.end()) return it->second;
  return GuardedRead<std::u16string>(u"General", [&]() -> std::u16string {
    Reference<css::util::XNumberFormats> formats =
        Reference<css::util::XNumberFormatsSupplier>(document_, UNO_QUERY_THROW)->getNumberFormats();
    Reference<css::beans::XPropertySet> format = formats->getByKey(key);
    // The office's standard format of a locale is the host's "General".
    if (format->getPropertyValue("Type").get<int16_t>() & css::util::NumberFormat::DEFINED) {
      return ToU16(format->getPropertyValue("FormatString").get<OUString>());
    }
    Reference<css::util::XNumberFormatTypes> types(formats, UNO_QUERY_THROW);
    css::lang::Locale locale;
    format->getPropertyValue("Locale") >>= locale;
    if (types->getStandardFormat(css::util::NumberFormat::NUMBER, locale) == key || key == 0) return u"General";
    return ToU16(format->getPropertyValue("FormatString").get<OUString>());
  });
}

// Types are cached per key, including the 0 returned when a key cannot be read.
int16_t CalcBook::FormatType(int32_t key) {
  if (const auto it = types_.find(key); it != types_.end()) return it->second;
  const int16_t type = GuardedRead<int16_t>(0, [&] {
    Reference<css::util::XNumberFormats> formats =
        Reference<css::util::XNumberFormatsSupplier>(document_, UNO_QUERY_THROW)->getNumberFormats();
    return formats->getByKey(key)->getPropertyValue("Type").get<int16_t>();
  });
  types_[key] = type;
  return type;
}

// The parser is made once and kept: R1C1 addresses, English function names and the English opcode
// map. Relative references are resolved against at, and office exceptions reach the caller.
css::uno::Sequence<css::sheet::FormulaToken> CalcBook::ParseR1C1(std::u16string_view formula,
                                                                 const css::table::CellAddress& at) {
  if (!parser_.is()) {
    Reference<css::lang::XMultiServiceFactory> factory(document_, UNO_QUERY_THROW);
    parser_.set(factory->createInstance("com.sun.star.sheet.FormulaParser"), UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> settings(parser_, UNO_QUERY_THROW);
    settings->setPropertyValue("FormulaConvention", Any(css::sheet::AddressConvention::XL_R1C1));
    settings->setPropertyValue("CompileEnglish", Any(true));
    Reference<css::sheet::XFormulaOpCodeMapper> mapper(
        factory->createInstance("com.sun.star.sheet.FormulaOpCodeMapper"), UNO_QUERY_THROW);
    settings->setPropertyValue("OpCodeMap", Any(mapper->getAvailableMappings(
                                                css::sheet::FormulaLanguage::ENGLISH,
                                                css::sheet::FormulaMapGroup::ALL_EXCEPT_SPECIAL)));
  }
  return parser_->parseFormula(ToOUString(formula), at);
}

std::u16string CalcBook::PrintR1C1(const css::uno::Sequence<css::sheet::FormulaToken>& tokens,
                                   const css::table::CellAddress& at) {
  // Parsing a trivial formula makes sure parser_ exists before printing; its result is thrown
  // away.
  ParseR1C1(u"0", at);  // makes the parser
  return ToU16(parser_->printFormula(tokens, at));
}

// One window wrapper per controller, found by comparing controller references and made on first
// sight. A null controller gives nullptr.
CalcWindow* CalcBook::WindowFor(const Reference<css::frame::XController>& controller) {
  if (!controller.is()) return nullptr;
  for (auto& window : windows_) {
    if (window->Controller() == controller) return window.get();
  }
  windows_.push_back(std::make_unique<CalcWindow>(*this, controller));
  return windows_.back().get();
}

// The wrapper of the document's current controller, or nullptr when there is none or it cannot be
// read.
CalcWindow* CalcBook::CurrentWindow() {
  return GuardedRead<CalcWindow*>(nullptr, [&] {
    return WindowFor(Reference<css::frame::XModel>(document_, UNO_QUERY_THROW)->getCurrentController());
  });
}

// Counts by walking a fresh enumeration of the document's controllers.
int32_t CalcBook::WindowCount() const {
  return GuardedRead(0, [&] {
    Reference<css::frame::XModel2> model(document_, UNO_QUERY_THROW);
    Reference<css::container::XEnumeration> all = model->getControllers();
    int32_t n = 0;
    for (; all->hasMoreElements(); all->nextElement()) ++n;
    return n;
  });
}

// A one-based index over the controllers in enumeration order; an index past the end gives
// nullptr.
Window* CalcBook::WindowAt(int32_t index) {
  return GuardedRead<Window*>(nullptr, [&]() -> Window* {
    Reference<css::frame::XModel2> model(document_, UNO_QUERY_THROW);
    Reference<css::container::XEnumeration> all = model->getControllers();
    for (int32_t i = 1; all->hasMoreElements(); ++i) {
      Reference<css::frame::XController> controller(all->nextElement(), UNO_QUERY);
      if (i == index) return WindowFor(controller);
    }
    return nullptr;
  });
}

// The new view follows the application's hidden option. After loading, the document's current
// controller is taken as the new window and activated.
Window* CalcBook::NewWindow() {
  return GuardedRead<Window*>(nullptr, [&]() -> Window* {
    // Loading the document's own model again opens another view on it.
    css::beans::PropertyValue model, hidden;
    model.Name = "Model";
    model.Value <<= Reference<css::frame::XModel>(document_, UNO_QUERY_THROW);
    hidden.Name = "Hidden";
    hidden.Value <<= app_.Options().hidden;
    app_.Desktop()->loadComponentFromURL("private:object", "_blank", 0, SequenceOf({model, hidden}));
    CalcWindow* window = CurrentWindow();
    if (window != nullptr) window->Activate();
    return window;
  });
}

// A document without a location gets an error instead of a store.
HostResult CalcBook::Save() {
  return Guarded([&] {
    Reference<css::frame::XStorable> storable(document_, UNO_QUERY_THROW);
    if (!storable->hasLocation()) return Fail(u"the workbook has never been saved: save it under a name first");
    storable->store();
    return HostResult::Success();
  });
}

// The path is converted to a file URL; the file is stored with the format's filter, and an
// existing file is overwritten.
HostResult CalcBook::SaveAs(std::u16string_view path, int32_t fileFormat) {
  return Guarded([&] {
    OUString url;
    if (osl::FileBase::getFileURLFromSystemPath(ToOUString(path), url) != osl::FileBase::E_None) {
      return Fail(u"not a file path: " + std::u16string(path));
    }
    css::beans::PropertyValue filter, overwrite;
    filter.Name = "FilterName";
    filter.Value <<= FilterFor(fileFormat);
    overwrite.Name = "Overwrite";
    overwrite.Value <<= true;
    Reference<css::frame::XStorable>(document_, UNO_QUERY_THROW)->storeAsURL(url, SequenceOf({filter, overwrite}));
    return HostResult::Success();
  });
}

// Closing with true hands ownership to any party that vetoes the close. The application then
// forgets the book whether or not the close went through.
void CalcBook::Close() {
  try {
    Reference<css::util::XCloseable>(document_, UNO_QUERY_THROW)->close(true);
  } catch (const css::uno::Exception&) {
    // Closed already, or vetoed: the host lets go of it either way.
  }
  app_.Forget(this);
}

}  // namespace tagwell::calc
