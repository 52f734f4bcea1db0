// Creation of the list sheet: the user's template bound through its defined
// names, or the built-in 33-column sheet in a new workbook; plus the number
// format localisation, the frame equivalents and the broken-name sweep.

#include "listsheet/list_sheet.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <utility>

#include "listsheet/sheet_rows.h"
#include "support/host_values.h"
#include "support/paths.h"
#include "support/text.h"
#include "support/workbook.h"
#include "tags/frame_catalogue.h"

namespace tagwell {
namespace {


// Set as a document property on each workbook that becomes a list sheet: by ApplyTemplateSheet
// once a template fits, and by BuildBuiltinListSheet right after it names its sheet.
constexpr std::u16string_view kCategoryProperty = u"Category";
constexpr std::u16string_view kCategoryText = u"mp3 list from tagwell COM Add-In";
// Put into the first data cell, one row below the header, when a sheet is made; ShowWaitState then
// lets the host paint it once before screen updating goes off again.
constexpr std::u16string_view kPleaseWait = u"Please wait ...";
// The name ApplyTemplateSheet looks up (ignoring letter case) to find the header, and the name
// BuildBuiltinListSheet defines over its own header row.
constexpr std::u16string_view kHeaderName = u"kzr_Header";
constexpr std::u16string_view kBuiltinSheetName = u"tagwell list1";

// One column of the built-in sheet.
struct BuiltinColumn {
  ColumnIndex column;
  std::u16string_view header;
  // Passed unchanged to SetColumnWidth.
  float width;
  std::u16string_view format;  // "" for none
  bool localised;              // the format goes through LocaliseNumberFormat
};

// Sheet order: entry j gives layout.columns[j], formats[j] and the header text of column first +
// j, so the three must stay aligned. Entries given as bare numbers are frame columns' ColumnIndex
// values, with the frame named in the trailing comment; BuildWantedFrames turns them into frame
// IDs through the catalogue.
constexpr BuiltinColumn kBuiltinColumns[] = {
    {kColFileNameFull, u"Full file name", 13.0f, u"", false},
    {kColFileNameOnly, u"File name", 22.0f, u"", false},
    {kColFileSize, u"File size", 13.0f, u"#,##0", false},
    {kColFileResCode, u"Res", 3.0f, u"[Blue]#,##0;[Red]-#,##0;0", false},
    {kColFileTimeModified, u"Modified", 12.0f, u"d/mm/yy h:mm", true},
    {kColFileDuration, u"Duration", 7.0f, u"[h]:mm:ss", true},
    {kColFileBitRate, u"BitRate", 7.0f, u"", false},
    {kColFileSRate, u"SRate", 6.0f, u"#,##0", false},
    {kColFileMode, u"Mode", 5.5f, u"", false},
    {kColV2, u"v2", 3.0f, u"", false},
    {89, u"#v2", 4.0f, u"", false},              // TRCK
    {68, u"Title v2", 25.0f, u"", false},        // TIT2
    {50, u"Album v2", 8.5f, u"", false},         // TALB
    {83, u"Album Artist", 11.83f, u"", false},   // TPE2
    {82, u"Artist v2", 10.0f, u"", false},       // TPE1
    {79, u"Orig.Artist", 12.0f, u"", false},     // TOPE
    {59, u"Recording time", 15.0f, u"YYYY-MM-DD hh:mm:ss", true},  // TDRC, in the timestamp's own order
    {52, u"Composer", 12.0f, u"", false},        // TCOM
    {53, u"Genre v2", 8.5f, u"", false},         // TCON
    {25, u"Comment v2", 12.33f, u"", false},     // COMM
    {54, u"Copyright", 12.0f, u"", false},       // TCOP
    {113, u"URL", 4.5f, u"", false},             // WXXX
    {62, u"Encoded", 8.67f, u"", false},         // TENC
    {86, u"Disc#", 5.0f, u"", false},            // TPOS
    {kColV1, u"v1", 3.0f, u"", false},
    {kColV1Track, u"#v1", 4.0f, u"", false},
    {kColV1Title, u"Title v1", 25.0f, u"", false},
    {kColV1Artist, u"Artist v1", 10.0f, u"", false},
    {kColV1Album, u"Album v1", 10.0f, u"", false},
    {kColV1Year, u"Year v1", 7.0f, u"", false},
    {kColV1Comment, u"Comment v1", 12.0f, u"", false},
    {kColV1Genre, u"ID", 3.0f, u"", false},
    {kColV1GenreText, u"Genre", 7.0f, u"", false},
};

// A function-local static, so the whole process shares one layout built on first use; ListSheet()
// hands it out and ResetListSheet overwrites it with a default layout, which also releases its
// rows.
ListSheetLayout& Layout() {
  static ListSheetLayout layout;
  return layout;
}

// As ReplaceAll, ignoring the case of ASCII letters.
void ReplaceAllNoCase(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  // After a replacement the scan resumes past the inserted text, so a `to` that contains `from` is
  // not rescanned. The loop ends once fewer than from.size() characters remain.
  size_t at = 0;
  while (at + from.size() <= text.size()) {
    if (EqualsNoCase(std::u16string_view(text).substr(at, from.size()), from)) {
      text.replace(at, from.size(), to);
      at += to.size();
    } else {
      ++at;
    }
  }
}

// An international flag: Booleans as they are, numbers non-zero.
bool IntlFlag(const HostApplication& app, int32_t index) {
  // The host may answer with a Boolean or a number; a number such as -1 or 1 counts as true, and 0
  // as false.
  const HostValue value = app.International(index);
  return value.IsBoolean() ? value.AsBoolean() : value.AsNumber() != 0;
}

// Reads an unsigned decimal number at `at`, advancing past it; false when no
// digit is there or the number does not fit a column or row number.
bool ReadNumber(std::u16string_view text, size_t& at, int32_t& number) {
  // Accumulates in 64 bits and stops as soon as the value passes 2^31-1, so "2147483648" fails
  // while "2147483647" fits. With no digit at all, number becomes 0 and the result is false.
  int64_t value = 0;
  const size_t start = at;
  while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
    value = value * 10 + (text[at] - u'0');
    if (value > 0x7FFFFFFF) return false;
    ++at;
  }
  number = static_cast<int32_t>(value);
  return at > start;
}


// The corners of a header reference "R<r1>C<c1>:R<r2>C<c2>" given without its
// leading "R". A single cell gives equal corners.
struct HeaderArea {
  int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
};

// Example: for the reference R3C1:R3C33, `rest` is "3C1:R3C33", which gives r1=3, c1=1, r2=3,
// c2=33; "3C2" alone gives r1=r2=3 and c1=c2=2. Trailing text after the second corner rejects the
// whole reference.
std::optional<HeaderArea> ParseHeaderArea(std::u16string_view rest) {
  HeaderArea area;
  size_t at = 0;
  if (!ReadNumber(rest, at, area.r1)) return std::nullopt;
  if (at >= rest.size() || rest[at] != u'C') return std::nullopt;
  ++at;
  if (!ReadNumber(rest, at, area.c1)) return std::nullopt;
  if (at == rest.size()) {
    area.r2 = area.r1;
    area.c2 = area.c1;
    return area;
  }
  // ":" and the "R" after it.
  if (rest[at] != u':' || at + 1 >= rest.size()) return std::nullopt;
  // Skips the colon and the character after it, which the check above guarantees exists.
  at += 2;
  if (!ReadNumber(rest, at, area.r2)) return std::nullopt;
  if (at >= rest.size() || rest[at] != u'C') return std::nullopt;
  ++at;
  if (!ReadNumber(rest, at, area.c2) || at != rest.size()) return std::nullopt;
  return area;
}

// A pale colour for a comment box: each component 223..255.
int32_t RandomPaleColour() {
  // Seeded once per process. 223 + 32·u with u in [0,1) rounds to 223..255, so each component fits
  // in uint8_t.
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto component = [&] { return static_cast<uint8_t>(std::lround(223.0 + 32.0 * unit(generator))); };
  const uint8_t red = component();
  const uint8_t green = component();
  const uint8_t blue = component();
  return RgbColor(red, green, blue);
}

// Gives the header cell of a frame column a hidden comment with the frame's
// caption and description on a pale gradient.
void CommentFrameHeader(Worksheet& sheet, int32_t row, int32_t column, ColumnIndex frameColumn, int32_t hostVersion) {
  // An existing comment is reused rather than stacked. Character positions are 1-based: with a
  // 4-character caption and a 10-character description, the text is 16 long and the italic run
  // starts at 16 - 10 + 1 = 7, just after the caption and the two line breaks.
  std::unique_ptr<Range> cell = sheet.Cell(row, column);
  if (!cell) return;
  Comment* comment = cell->GetComment();
  if (comment == nullptr) comment = cell->AddComment(u"");
  if (comment == nullptr) return;
  comment->SetVisible(false);
  if (hostVersion > 11) comment->SetSize(108, 60);
  comment->SetGradientFill(1, 1, RandomPaleColour(), RgbColor(255, 255, 255));

  const FrameCatalogue::Caption caption = Catalogue().ColumnCaption(frameColumn);
  const std::u16string text = caption.caption + u"\n\n" + caption.description;
  comment->SetText(text);
  if (hostVersion != 12) {
    const auto length = static_cast<int32_t>(text.size());
    const auto descriptionLength = static_cast<int32_t>(caption.description.size());
    comment->SetCharactersFont(1, length, {.name = u"Arial", .size = 9, .color = RgbColor(128, 0, 0)});
    comment->SetCharactersFont(1, 4, {.bold = true});
    if (descriptionLength > 0) {
      comment->SetCharactersFont(length - descriptionLength + 1, descriptionLength,
                                 {.name = u"Times New Roman", .italic = true});
    }
  }
}

// Lets the host paint once ("Please wait ..." shows) and puts up the wait cursor.
void ShowWaitState(HostApplication& app) {
  // Turning screen updating on and straight off again lets the host repaint once; updating then
  // stays off until FinaliseList turns it back on.
  app.SetScreenUpdating(true);
  app.SetCursor(host::kCursorWait);
  app.SetScreenUpdating(false);
}

// Matches by pointer identity across the host's 1-based workbook list. This prevents closing a
// workbook twice, since ApplyTemplateSheet closes its workbook itself when it fails.
bool WorkbookOpen(HostApplication& app, const Workbook* book) {
  for (int32_t i = 1; i <= app.WorkbookCount(); ++i) {
    if (app.WorkbookAt(i) == book) return true;
  }
  return false;
}

// Gives a file owner write permission (the "normal" attributes of a copy).
void MakeWritable(std::u16string_view path) {
  // Keeps the existing permission bits and adds owner write; when stat fails the file is left as
  // it is.
  const std::string utf8 = ToUtf8(path);
  struct stat info{};
  if (::stat(utf8.c_str(), &info) == 0) ::chmod(utf8.c_str(), (info.st_mode & 07777) | S_IWUSR);
}

// Name of the temporary copy of the template. It keeps the template's own
// extension, so that the workbook layer sees the file type it expects.
std::u16string TemplateCopyName(std::u16string_view templatePath) {
  // Example: "/a/My List.xltm" gives "tagwell list .xltm"; a file name without a dot gets ".xltx".
  const std::u16string file = PathFileName(templatePath);
  const size_t dot = file.rfind(u'.');
  return u"tagwell list " + (dot != std::u16string::npos ? file.substr(dot) : std::u16string(u".xltx"));
}

// Opens a temporary copy of the template as a new workbook and binds its first
// sheet as the list sheet. Anything but kListSheet leaves no workbook open and
// no sheet bound.
TemplateFit OpenTemplate(const ListContext& list, HostApplication& app, std::u16string_view templatePath) {
  // The copy is deleted as soon as the host has created the workbook from it. ApplyTemplateSheet
  // binds the host's active sheet afresh, so the bind to Sheet(1) here only decides whether that
  // step is tried at all.
  std::u16string folder = TempFolderGet();
  if (folder.empty()) return TemplateFit::kUnreadable;
  // Makes sure a separator sits between the folder and the copy's name.
  if (folder.back() != u'/') folder += u'/';
  const std::u16string copy = folder + TemplateCopyName(templatePath);
  if (!FileCopy(templatePath, copy, false)) return TemplateFit::kUnreadable;
  MakeWritable(copy);
  Workbook* book = app.AddWorkbookFromTemplate(copy);
  ListSheetLayout& layout = Layout();
  layout.Bind(book != nullptr ? book->Sheet(1) : nullptr);
  FileDelete(copy);
  if (layout.sheet != nullptr && ApplyTemplateSheet(list) == status::kOk) return TemplateFit::kListSheet;
  // A non-null book that did not fit gives kNoListSheet; a null book gives kNotWorkbook.
  if (book != nullptr && WorkbookOpen(app, book)) book->Close();
  layout.Bind(nullptr);
  return book != nullptr ? TemplateFit::kNoListSheet : TemplateFit::kNotWorkbook;
}

}  // namespace

// Example: for the sheet name List's, the apostrophe is doubled, giving reference "=List''s!" and
// quotedReference "='List''s'!".
SheetPrefixes::SheetPrefixes(std::u16string_view sheetName) {
  std::u16string s(sheetName);
  ReplaceAll(s, u"'", u"''");
  reference = u"=" + s + u"!";
  quotedReference = u"='" + s + u"'!";
  name = s + u"!";
  quotedName = u"'" + s + u"'!";
}

// The quoted form is tried first. Example: "='List''s'!R3C1:R3C9" gives "R3C1:R3C9"; a reference
// to another sheet gives nullopt.
std::optional<std::u16string_view> SheetPrefixes::ReferenceRest(std::u16string_view ref) const {
  if (StartsWith(ref, quotedReference)) return ref.substr(quotedReference.size());
  if (StartsWith(ref, reference)) return ref.substr(reference.size());
  return std::nullopt;
}

std::u16string_view SheetPrefixes::NameRest(std::u16string_view fullName) const {
  // A leading apostrophe selects the quoted prefix. When the prefix is absent the name comes back
  // whole, so it is then compared unstripped.
  const std::u16string& prefix = (!fullName.empty() && fullName[0] == u'\'') ? quotedName : name;
  return StartsWith(fullName, prefix) ? fullName.substr(prefix.size()) : fullName;
}

// Replacing rows destroys the previous SheetRows, so rows never outlives the sheet it was made
// over.
void ListSheetLayout::Bind(Worksheet* listSheet) {
  sheet = listSheet;
  rows = listSheet != nullptr ? std::make_unique<SheetRows>(*listSheet) : nullptr;
}

ListSheetLayout& ListSheet() { return Layout(); }

// Also zeroes the palette, which is why CreateListSheet sets it again on each creation.
void ResetListSheet() { Layout() = ListSheetLayout{}; }

// context.workbooks is handed out only for the spreadsheet host kind; callers treat nullptr as
// "wrong host".
HostApplication* SpreadsheetApplication(const CommandContext& context) {
  return context.hostKind == kHostSpreadsheet ? context.workbooks : nullptr;
}

// The host is restored even when no sheet is bound. rowCounter counts the header plus the written
// rows: with header 3 and rowCounter 5, kzr_List covers rows 3..6.
void FinaliseList(const CommandContext& context) {
  HostApplication* app = SpreadsheetApplication(context);
  if (app != nullptr) {
    app->SetScreenUpdating(true);
    app->ResetStatusBar();
    app->SetCursor(host::kCursorDefault);
  }
  ListSheetLayout& list = ListSheet();
  if (list.Bound() && list.headerRow != 0 && list.firstColumn != 0 && list.rowCounter != 0 &&
      list.columnCount != 0) {
    Worksheet& sheet = *list.sheet;
    auto range = sheet.CellRange(list.headerRow, list.firstColumn, list.headerRow + list.rowCounter - 1,
                                 list.firstColumn + list.columnCount - 1);
    if (range) {
      range->SetWrapText(false);
      // Runs last to first so deleting a name does not shift the indices still to be visited; only
      // the part after the last '!' is compared.
      for (int32_t i = sheet.NameCount(); i >= 1; --i) {
        WorkbookName* name = sheet.NameAt(i);
        if (name == nullptr) continue;
        const std::u16string n = name->Name();
        const size_t bang = n.rfind(u'!');
        if (EqualsNoCase(bang == std::u16string::npos ? n : n.substr(bang + 1), u"kzr_List")) name->Delete();
      }
      sheet.AddName(u"kzr_List", *range);
      if (context.hostVersion > 10) {
        const std::u16string table = sheet.AddTable(*range);
        // The new table's name gets a "kzr_" prefix; an empty answer means no table was made, and
        // nothing is renamed.
        if (!table.empty()) sheet.RenameTable(table, u"kzr_" + table);
      }
    }
    list.rowCounter = 0;
  }
  // Runs in every case, so the next Read always starts with a new sheet.
  ResetListSheet();
}

// Example: kColTDRC gives TDAT, TIME, TRDA, TYER in table order; kColIPLS gives TIPL and TMCL.
std::vector<ColumnIndex> EquivalentFrames(ColumnIndex column) {
  std::vector<ColumnIndex> result;
  for (const FramePair& pair : FrameEquivalents) {
    if (pair.first == column) {
      result.push_back(pair.second);
    } else if (pair.second == column) {
      result.push_back(pair.first);
    }
  }
  return result;
}

// Columns outside the frame range, and frame columns the catalogue does not know, add nothing. A
// frame shown in its own column that is also another column's equivalent appears twice in the
// string.
std::u16string BuildWantedFrames(std::span<const ColumnIndex> columns) {
  std::u16string wanted;
  auto append = [&wanted](ColumnIndex column) {
    if (const FrameDef* frame = Catalogue().FindByColumn(column)) {
      wanted += u'_';
      wanted += frame->id;
    }
  };
  for (const ColumnIndex column : columns) {
    if (column < kColFirstFrame || column > kColLastFrame) continue;
    append(column);
    for (const ColumnIndex other : EquivalentFrames(column)) append(other);
  }
  return wanted;
}

// The date part is handled only when a lowercase "yy" occurs, so "YYYY-MM-DD hh:mm:ss" gets only
// its time part localised. Example: "dd/mm/yy" with date order 2, separator "-" and 4-digit years
// becomes "yy/mm/dd", then "yy-mm-dd", then "yyyy-mm-dd".
std::u16string LocaliseNumberFormat(std::u16string_view format, const HostApplication& app) {
  std::u16string result(format);
  if (result.find(u"yy") != std::u16string::npos) {
    const auto order = static_cast<int32_t>(app.International(host::kIntlDateOrder).AsNumber());
    if (order == 0) {
      ReplaceAllNoCase(result, u"dd/mm/yy", u"mm/dd/yy");
    } else if (order == 2) {
      ReplaceAllNoCase(result, u"dd/mm/yy", u"yy/mm/dd");
    }
    const HostValue dateSeparator = app.International(host::kIntlDateSeparator);
    // Reordering runs before this replacement, because the reorder patterns are written with "/".
    if (dateSeparator.IsText() && dateSeparator.AsText() != u"/") ReplaceAll(result, u"/", dateSeparator.AsText());
    if (IntlFlag(app, host::kIntl4DigitYears)) ReplaceAll(result, u"yy", u"yyyy");
    if (!IntlFlag(app, host::kIntlDayLeadingZero)) ReplaceAll(result, u"dd", u"d");
    if (!IntlFlag(app, host::kIntlMonthLeadingZero)) ReplaceAll(result, u"mm", u"m");
  }
  if (result.find(u':') != std::u16string::npos) {
    // Appended before the separator replacement; the suffix has no ':' to replace. Example:
    // "[h]:mm:ss" becomes "[h]:mm:ss AM/PM" on a 12-hour host.
    if (!IntlFlag(app, host::kIntl24HourClock)) result += u" AM/PM";
    const HostValue timeSeparator = app.International(host::kIntlTimeSeparator);
    if (timeSeparator.IsText() && timeSeparator.AsText() != u":") ReplaceAll(result, u":", timeSeparator.AsText());
  }
  return result;
}

void DeleteBrokenNames(Workbook& book) {
  // Last to first, so a deletion does not shift the names still to be checked.
  for (int32_t i = book.NameCount(); i >= 1; --i) {
    WorkbookName* name = book.NameAt(i);
    if (name != nullptr && EndsWithNoCase(name->RefersToR1C1(), u"#REF!")) name->Delete();
  }
}

StatusCode ApplyTemplateSheet(const ListContext& list) {
  HostApplication* app = SpreadsheetApplication(list.command);
  if (app == nullptr) return status::kUnsupportedHost;
  ListSheetLayout& layout = Layout();
  Worksheet* sheet = app->ActiveSheet();
  // Bound before the type check, so a non-worksheet active sheet leaves nothing bound.
  layout.Bind(sheet);
  if (sheet == nullptr || sheet->Type() != host::kWorksheetType) {
    layout.Bind(nullptr);
    return status::kSheetNotWorksheet;
  }
  Workbook& book = sheet->Parent();
  DeleteBrokenNames(book);

  const SheetPrefixes prefixes(sheet->Name());
  // For a sheet named S, "=S!" is 3 characters, so a reference needs at least 12: "=S!R3C1:R3C9"
  // passes and "=S!R3C1" is skipped.
  const size_t minimumReference = prefixes.reference.size() + 1 + 8;  // "=S!R" and 8 more

  // The header: the first sheet-level kzr_Header that refers to cells of this sheet.
  std::optional<HeaderArea> header;
  for (int32_t i = 1; i <= sheet->NameCount() && !header; ++i) {
    const WorkbookName* name = sheet->NameAt(i);
    if (name == nullptr) continue;
    const std::u16string ref = name->RefersToR1C1();
    const auto rest = prefixes.ReferenceRest(ref);
    if (!rest || rest->empty() || (*rest)[0] != u'R' || ref.size() < minimumReference) continue;
    const std::u16string fullName = name->Name();
    if (!EqualsNoCase(prefixes.NameRest(fullName), kHeaderName)) continue;
    // A reference of another shape counts as a one-cell header.
    header = ParseHeaderArea(rest->substr(1)).value_or(HeaderArea{});
  }

  StatusCode result = status::kSystemError;
  // A single-cell header, or a header name with an unparsable reference (all zero), fails here
  // with kSystemError. minmax accepts corners in either order: R4C5:R3C2 gives firstColumn 2,
  // headerRow 3 and columnCount 4.
  if (header && header->c1 != header->c2) {
    auto [c1, c2] = std::minmax(header->c1, header->c2);
    layout.firstColumn = c1;
    layout.headerRow = std::min(header->r1, header->r2);
    layout.columnCount = c2 - c1 + 1;
    layout.rowCounter = 1;
    layout.columns.assign(static_cast<size_t>(layout.columnCount), kColNone);
    layout.wantedFrames.clear();

    // The columns: sheet-level names that refer to a whole column inside the header.
    int32_t mapped = 0;
    for (int32_t i = 1; i <= sheet->NameCount(); ++i) {
      const WorkbookName* name = sheet->NameAt(i);
      if (name == nullptr) continue;
      const std::u16string ref = name->RefersToR1C1();
      const auto rest = prefixes.ReferenceRest(ref);
      if (!rest || rest->empty() || (*rest)[0] != u'C') continue;
      size_t at = 1;
      int32_t n = 0;
      // Only whole-column references such as "C7" whose column lies within the header's span are
      // taken; names the column table does not know are skipped.
      if (!ReadNumber(*rest, at, n) || at != rest->size() || n < c1 || n > c2) continue;
      const std::u16string fullName = name->Name();
      const ColumnIndex column = list.columnNames.IndexOf(prefixes.NameRest(fullName));
      if (column == kColNone) continue;
      layout.columns[static_cast<size_t>(n - c1)] = column;
      // Counts names, not distinct columns: two names on the same column count twice, and the
      // later one wins.
      ++mapped;
      if (column >= kColFirstFrame && column <= kColLastFrame) {
        CommentFrameHeader(*sheet, layout.headerRow, n, column, list.command.hostVersion);
      }
    }
    bool hasFullName = false;
    for (const ColumnIndex column : layout.columns) hasFullName = hasFullName || column == kColFileNameFull;
    // The list needs a full-file-name column and at least two mapped names.
    if (hasFullName && mapped >= 2) result = status::kOk;
  }

  if (result == status::kOk) {
    book.SetDocumentProperty(kCategoryProperty, kCategoryText);
    return result;
  }
  // On failure the layout is zeroed, the sheet unbound and its workbook closed, which is why
  // callers must check that the workbook is still open before closing it.
  layout.firstColumn = 0;
  layout.headerRow = 0;
  layout.columnCount = 0;
  layout.rowCounter = 0;
  layout.Bind(nullptr);
  book.Close();
  return result;
}

StatusCode BuildBuiltinListSheet(const ListContext& list) {
  HostApplication* app = SpreadsheetApplication(list.command);
  if (app == nullptr) return status::kUnsupportedHost;

  // The localised formats are worked out once per sheet.
  std::vector<std::u16string> formats;
  for (const BuiltinColumn& entry : kBuiltinColumns) {
    // Worked out before the workbook exists; non-localised formats are only trimmed.
    formats.push_back(entry.localised ? LocaliseNumberFormat(entry.format, *app) : TrimBlanks(entry.format));
  }

  Workbook* book = app->AddWorkbook();
  Worksheet* sheet = book != nullptr ? book->Sheet(1) : nullptr;
  if (sheet == nullptr) return status::kSystemError;
  ListSheetLayout& layout = Layout();
  layout.Bind(sheet);
  sheet->SetName(kBuiltinSheetName);
  book->SetDocumentProperty(kCategoryProperty, kCategoryText);
  sheet->Activate();
  Window* window = book->WindowAt(1);
  if (window != nullptr) {
    window->SetZoom(125);
    if (window->WindowState() == host::kWindowStateNormal) {
      // Halved in whole units: a height of 601.4 rounds to 601, and integer division gives 300.
      window->SetHeight(static_cast<double>(std::lround(window->Height()) / 2));
    }
  }
  book->SetNormalStyleFont({.name = app->StandardFont(), .size = 8});

  layout.columns.clear();
  for (const BuiltinColumn& entry : kBuiltinColumns) layout.columns.push_back(entry.column);
  layout.firstColumn = 1;
  // With the header on row 3, the category title goes to row 1 and "Please wait ..." to row 4.
  layout.headerRow = 3;
  layout.rowCounter = 1;
  layout.columnCount = static_cast<int32_t>(layout.columns.size());
  layout.wantedFrames.clear();

  // An empty column table gives kColumnNamesNotFound; a column without a ColumnIndex or with a
  // blank header gives kEmptyColumnName, and the check stops at the first such column.
  StatusCode result = layout.columns.empty() ? status::kColumnNamesNotFound : status::kOk;
  for (const BuiltinColumn& entry : kBuiltinColumns) {
    if (entry.column == kColNone || TrimBlanks(entry.header).empty()) {
      result = status::kEmptyColumnName;
      break;
    }
  }
  if (result != status::kOk) {
    layout.Bind(nullptr);  // the new workbook stays open
    return result;
  }

  layout.wantedFrames = BuildWantedFrames(layout.columns);

  const int32_t headerRow = layout.headerRow;
  const int32_t first = layout.firstColumn;
  const int32_t last = first + layout.columnCount - 1;
  if (auto start = sheet->Cell(headerRow + 1, first)) {
    start->Select();
    start->SetValue(HostValue::Text(std::u16string(kPleaseWait)));
  }
  if (headerRow > 2) {
    if (auto title = sheet->Cell(headerRow - 2, first)) title->SetValue(HostValue::Text(std::u16string(kCategoryText)));
  }
  if (window != nullptr) {
    window->SetDisplayGridlines(false);
    window->SetFreezePanes(true);
  }

  std::unique_ptr<Range> headerRange = sheet->CellRange(headerRow, first, headerRow, last);
  if (headerRange) {
    headerRange->SetAllBordersWeight(host::kBorderWeightHairline);
    headerRange->SetFont({.bold = true});
    if (list.command.settings.Flag(READ_UseColorsToFormat)) {
      headerRange->SetFont({.colorIndex = 2});
      headerRange->SetInteriorColorIndex(11);
    }
    // A one-row array with 1-based bounds, so a single SetValue writes the whole header row.
    HostArray texts(1, 1, 1, layout.columnCount);
    for (int32_t j = 0; j < layout.columnCount; ++j) {
      texts.Set(1, j + 1, HostValue::Text(TrimBlanks(kBuiltinColumns[j].header)));
    }
    headerRange->SetValue(HostValue::Array(std::move(texts)));
  }

  for (int32_t j = 0; j < layout.columnCount; ++j) {
    std::unique_ptr<Range> column = sheet->Columns(first + j, first + j);
    if (!column) continue;
    // Each whole column is named with its column-table name, mirroring the whole-column names that
    // ApplyTemplateSheet reads from a template.
    sheet->AddName(list.columnNames.NameOf(layout.columns[j]), *column);
    column->SetColumnWidth(static_cast<double>(kBuiltinColumns[j].width));
    if (!formats[j].empty()) column->SetNumberFormat(formats[j]);
  }
  if (headerRange) sheet->AddName(kHeaderName, *headerRange);

  // Screen updating stays off from here until FinaliseList.
  ShowWaitState(*app);
  return status::kOk;
}

StatusCode CreateListSheet(const ListContext& list) {
  HostApplication* app = SpreadsheetApplication(list.command);
  if (app == nullptr) return status::kUnsupportedHost;
  ListSheetLayout& layout = Layout();
  // Band state and palette are reset on every creation, including the template path.
  layout.bandFlag = false;
  layout.palette = kDefaultRowPalette;
  app->SetScreenUpdating(false);

  const std::u16string templatePath = list.command.settings.Text(READ_CustomTemplate);
  if (!templatePath.empty() && OpenTemplate(list, *app, templatePath) == TemplateFit::kListSheet) {
    // Needed here because ApplyTemplateSheet clears wantedFrames; a template that does not fit
    // falls through to the built-in sheet.
    layout.wantedFrames = BuildWantedFrames(layout.columns);
    if (auto start = layout.sheet->Cell(layout.headerRow + 1, layout.firstColumn)) {
      start->Select();
      start->SetValue(HostValue::Text(std::u16string(kPleaseWait)));
    }
    ShowWaitState(*app);
    return status::kOk;
  }
  return BuildBuiltinListSheet(list);
}

TemplateFit CheckListTemplate(const ListContext& list, std::u16string_view templatePath) {
  HostApplication* app = SpreadsheetApplication(list.command);
  if (app == nullptr) return TemplateFit::kNotWorkbook;
  const TemplateFit fit = OpenTemplate(list, *app, templatePath);
  if (fit == TemplateFit::kListSheet) {
    // The workbook is taken from the bound sheet's parent, that is, the sheet ApplyTemplateSheet
    // bound.
    Workbook* book = &ListSheet().sheet->Parent();
    if (WorkbookOpen(*app, book)) book->Close();
  }
  // Runs for every outcome, so a list sheet bound before the check is forgotten as well.
  ResetListSheet();
  return fit;
}

}  // namespace tagwell
