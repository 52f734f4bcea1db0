// The list sheet a Read fills: its layout (header row, columns, palette, wanted
// frames), its creation from the user's template or as the built-in 33-column
// sheet, and the helpers shared with row output and the Write command.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listsheet/column_model.h"
#include "listsheet/list_context.h"
#include "listsheet/list_rows.h"
#include "support/status.h"

namespace tagwell {

class HostApplication;
class Workbook;
class Worksheet;

// Host colour-index numbers: entry 0 colours banded rows, entries 1..15 are
// cycled through by subtotal rows.
using RowPalette = std::array<uint8_t, 16>;

// The palette every creation sets.
inline constexpr RowPalette kDefaultRowPalette{15, 48, 40, 37, 34, 35, 36, 39, 38, 54, 33, 8, 4, 6, 44, 7};

// Where the list sits on the bound sheet and what each column shows.
struct ListSheetLayout {
  Worksheet* sheet = nullptr;  // the bound list sheet; nullptr when none is bound
  // The bound sheet's rows, through which Read puts its rows and Write reads
  // them and answers them; nullptr when no sheet is bound.
  std::unique_ptr<ListRows> rows;
  int32_t firstColumn = 0;     // sheet column of the first list column (1-based)
  int32_t headerRow = 0;       // sheet row of the header (1-based); data starts one row below
  int32_t columnCount = 0;     // number of list columns
  int32_t rowCounter = 0;      // offset from the header row of the next row to write; 1 after creation
  std::vector<ColumnIndex> columns;  // one per list column in sheet order; 0 = not filled
  // Write command: (ColumnIndex, sheet column) of each column it uses, sorted by ColumnIndex.
  std::vector<std::pair<ColumnIndex, int32_t>> writeColumns;
  std::u16string wantedFrames;       // "_" + frame ID for each shown frame (and its equivalents)
  RowPalette palette{};
  bool bandFlag = false;  // alternates per written row when banding is on

  bool Bound() const { return sheet != nullptr; }
  // Binds `listSheet` (nullptr: none) with the rows over it.
  void Bind(Worksheet* listSheet);
};

// Two frame columns that carry the same information in ID3v2.3 (first) and
// ID3v2.4 (second).
struct FramePair {
  ColumnIndex first;
  ColumnIndex second;
};

// The fixed order matters: EquivalentFrames answers in this order.
inline constexpr std::array<FramePair, 9> FrameEquivalents{{
    {kColEQUA, kColEQU2},
    {kColIPLS, kColTIPL},
    {kColIPLS, kColTMCL},
    {kColRVAD, kColRVA2},
    {kColTDAT, kColTDRC},
    {kColTIME, kColTDRC},
    {kColTRDA, kColTDRC},
    {kColTYER, kColTDRC},
    {kColTORY, kColTDOR},
}};

// The prefixes by which a sheet's references and names are recognised, in the
// plain and the apostrophe-enclosed form (apostrophes in the sheet name doubled).
struct SheetPrefixes {
  std::u16string reference;        // "=" S "!"
  std::u16string quotedReference;  // "='" S "'!"
  std::u16string name;             // S "!"
  std::u16string quotedName;       // "'" S "'!"

  explicit SheetPrefixes(std::u16string_view sheetName);
  // The part of a reference after its sheet prefix; nothing when the
  // reference is not to this sheet.
  std::optional<std::u16string_view> ReferenceRest(std::u16string_view ref) const;
  // A name without its sheet prefix; a leading apostrophe selects the
  // enclosed form. Names without the prefix come back whole.
  std::u16string_view NameRest(std::u16string_view fullName) const;
};

// The process-wide list-sheet binding. It lives from the creation of a list
// sheet to the end of the Read that made it.
ListSheetLayout& ListSheet();
// Forgets the bound sheet and zeroes the layout (the next Read makes a new sheet).
void ResetListSheet();

// The list's finishing touches after a Read or a Write: host restored, the
// written rows named "kzr_List" (and made a table on newer hosts), the list
// sheet unbound.
void FinaliseList(const CommandContext& context);

// The columns paired with `column` in FrameEquivalents, in table order
// (empty for a column without equivalents).
std::vector<ColumnIndex> EquivalentFrames(ColumnIndex column);

// The wanted-frames string of a list of columns: for each frame column in
// order "_" + its frame ID, followed by "_" + the ID of each equivalent.
std::u16string BuildWantedFrames(std::span<const ColumnIndex> columns);

// Adapts a number format to the host's international settings (date order,
// separators, year digits, leading zeros, 12/24-hour clock).
std::u16string LocaliseNumberFormat(std::u16string_view format, const HostApplication& app);

// Deletes, last to first, every name of the workbook whose reference ends in
// "#REF!" (any letter case).
void DeleteBrokenNames(Workbook& book);

// Binds a list sheet when none is bound: from the custom template when one is
// set and usable, else the built-in sheet. 0 with a sheet bound, 11 when the
// host is not the spreadsheet, or the code of BuildBuiltinListSheet.
StatusCode CreateListSheet(const ListContext& list);
// Binds the active sheet of the active workbook as a list sheet from its names
// (kzr_Header and column names). 0 bound; 5 unusable (its workbook closed);
// 11 wrong host; 26 the active sheet is not a worksheet.
StatusCode ApplyTemplateSheet(const ListContext& list);
// What a custom template offers a Read.
enum class TemplateFit {
  kListSheet,    // its first sheet is a list sheet: Read uses it
  kNoListSheet,  // a workbook, but its first sheet lacks the list's names
  kNotWorkbook,  // it does not open as a workbook (or template)
  kUnreadable,   // it cannot be copied for use
};
// Opens a copy of the template as a Read does, binds its first sheet as the
// list sheet would be bound, and closes it again without a trace.
TemplateFit CheckListTemplate(const ListContext& list, std::u16string_view templatePath);
// Makes the built-in 33-column sheet in a new workbook and binds it:
// 0, 11, 34 (a column without name or header) or 35 (no columns).
StatusCode BuildBuiltinListSheet(const ListContext& list);

// The spreadsheet host's workbook model when the add-in runs in a spreadsheet
// host; nullptr otherwise.
HostApplication* SpreadsheetApplication(const CommandContext& context);

}  // namespace tagwell
