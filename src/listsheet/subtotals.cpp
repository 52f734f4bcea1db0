// Subtotals and outline of a Read: the folder stack, the levels a folder change
// closes (merged where groups began on the same row), and the subtotal rows
// with their SUBTOTAL formulas, collapsed outline groups, bold type and colours.

#include "listsheet/subtotals.h"

#include <memory>
#include <string>

#include "support/message_table.h"
#include "listsheet/list_sheet.h"
#include "support/text.h"
#include "support/workbook.h"

namespace tagwell {
namespace {

// Joins and splits folder levels; MergeEqualStarts also joins merged labels with it, so a merged
// label reads like a path such as "a/b".
constexpr char16_t kSeparator = u'/';

// The one stack shared by InsertSubtotals, its helpers and SubtotalFolders. The first file of a
// Read rebuilds it, and the close resets it to defaults, which sets labelColumn back to -1.
FolderStack folders;

// Splits at each separator and keeps empty parts: "a/b" gives {"a", "b"}, "." gives {"."} and ""
// gives {""}. The result is therefore never empty, and its size minus one is always a valid depth.
std::vector<std::u16string> SplitLevels(std::u16string_view relative) {
  std::vector<std::u16string> levels(1);
  for (const char16_t c : relative) {
    if (c == kSeparator) {
      levels.emplace_back();
    } else {
      levels.back() += c;
    }
  }
  return levels;
}

// The name part of a defined name ("Sheet1!x" gives "x").
std::u16string_view PlainName(std::u16string_view name) {
  const size_t bang = name.rfind(u'!');
  return bang == std::u16string_view::npos ? name : name.substr(bang + 1);
}

// The sheet column that a column name of the sheet refers to: the sheet's
// own name first, else a workbook-level name on this sheet; -1 when neither.
int32_t NamedColumn(Worksheet& sheet, std::u16string_view columnName) {
  // Sheet names are numbered from 1. A name matches case-insensitively on its part after "!", and
  // the first match whose target is a range decides; a matching name without a range is passed
  // over.
  for (int32_t i = 1; i <= sheet.NameCount(); ++i) {
    WorkbookName* name = sheet.NameAt(i);
    if (name == nullptr || !EqualsNoCase(PlainName(name->Name()), columnName)) continue;
    const std::unique_ptr<Range> range = name->RefersToRange();
    if (range != nullptr) return range->Column();
  }
  Workbook& book = sheet.Parent();
  for (int32_t i = 1; i <= book.NameCount(); ++i) {
    WorkbookName* name = book.NameAt(i);
    // Only names without a sheet scope are tried here, compared in full. One counts only when its
    // range lies on this same sheet object.
    if (name == nullptr || name->Scope() != nullptr || !EqualsNoCase(name->Name(), columnName)) continue;
    const std::unique_ptr<Range> range = name->RefersToRange();
    if (range != nullptr && &range->Sheet() == &sheet) return range->Column();
  }
  return -1;
}

// A failed host call: the host's reason goes back with the status.
StatusDetail HostFailure(const HostResult& result) { return {status::kSystemError, result.message}; }

// Writes one subtotal row per entry, innermost first, each at the current row.
StatusDetail WriteSubtotalRows(const ListContext& list, const std::vector<ClosedLevel>& closed) {
  ListSheetLayout& layout = ListSheet();
  Worksheet& sheet = *layout.sheet;
  const bool colours = list.command.settings.Flag(READ_UseColorsToFormat);
  if (colours) layout.bandFlag = false;
  int32_t colour = 0;
  // Walks from the back because the entries run outermost first. The innermost level's row is
  // written first, and each later one lands a row lower, below the rows it sums.
  for (size_t k = closed.size(); k-- > 0;) {
    const ClosedLevel& level = closed[k];
    // MergeEqualStarts packs every emptied entry at the front, so the first start row of 0 met
    // from the back means no entries are left to write.
    if (level.startRow == 0) break;
    const int32_t row = layout.headerRow + layout.rowCounter;

    std::unique_ptr<Range> label = sheet.Cell(row, folders.labelColumn);
    if (label == nullptr) return HostFailure(HostResult::Failure(u"subtotal row outside the sheet"));
    HostResult done = label->SetValue(HostValue::Text(level.label == u"." ? list.readFolder : level.label));
    if (!done.ok()) return HostFailure(done);
    for (const int32_t offset : {folders.sizeOffset, folders.durationOffset}) {
      // An offset of 0 marks a column the sheet does not name, so that sum is skipped.
      if (offset == 0) continue;
      std::unique_ptr<Range> sum = label->Offset(0, offset);
      if (sum == nullptr) return HostFailure(HostResult::Failure(u"subtotal column outside the sheet"));
      done = sum->SetFormulaR1C1(SubtotalFormula(level.startRow, row));
      if (!done.ok()) return HostFailure(done);
    }

    // The group runs from the level's start row to the row above, inner subtotal rows included: a
    // level that began on row 5 and closes at row 10 groups rows 5 to 9.
    std::unique_ptr<Range> group = sheet.Rows(level.startRow, row - 1);
    std::unique_ptr<Range> line =
        sheet.CellRange(row, layout.firstColumn, row, layout.firstColumn + layout.columnCount - 1);
    std::unique_ptr<Range> summary = sheet.Rows(row, row);
    if (group == nullptr || line == nullptr || summary == nullptr) {
      return HostFailure(HostResult::Failure(u"subtotal rows outside the sheet"));
    }
    done = group->Group();
    if (!done.ok()) return HostFailure(done);

    if (colours) {
      // Cycles through palette entries 1 to 15 within one call: 0 gives 1, 1 gives 2, and 15 gives
      // 1 again.
      colour = colour % 15 + 1;
      done = line->SetInteriorColorIndex(layout.palette[static_cast<size_t>(colour)]);
      if (!done.ok()) return HostFailure(done);
    }
    done = line->SetFont({.bold = true});
    if (!done.ok()) return HostFailure(done);

    done = summary->SetShowDetail(false);
    if (!done.ok()) return HostFailure(done);
    ++layout.rowCounter;
  }
  return {};
}

}  // namespace

FolderStack& SubtotalFolders() { return folders; }

// Cuts the Read's folder off by length and drops the last character, the trailing separator. With
// readFolder "/m/", the folder "/m/a/b/" gives "a/b", and "/m/" itself gives ".".
std::u16string RelativeFolder(std::u16string_view folder, std::u16string_view readFolder) {
  std::u16string_view rest = folder.size() > readFolder.size() ? folder.substr(readFolder.size()) : u"";
  if (!rest.empty()) rest.remove_suffix(1);
  return rest.empty() ? std::u16string(u".") : std::u16string(rest);
}

// Walks pairs from the back with a write index w. An entry that starts on the same row as the one
// after it is prefixed to the entry at w; otherwise w moves down and takes it. For example, {A 2,
// B 2, C 5} becomes {empty, "A/B" 2, C 5} and returns 2.
int32_t MergeEqualStarts(std::vector<ClosedLevel>& closed) {
  auto count = static_cast<int32_t>(closed.size());
  if (closed.size() < 2) return count;
  size_t w = closed.size() - 1;
  for (size_t k = closed.size() - 1; k-- > 0;) {
    if (closed[k + 1].startRow == closed[k].startRow) {
      closed[w].label = closed[k].label + kSeparator + closed[w].label;
      --count;
    } else {
      --w;
      closed[w].label = closed[k].label;
    }
    closed[w].startRow = closed[k].startRow;
  }
  // Every slot below w has been consumed, so it is cleared to start row 0, the mark where
  // WriteSubtotalRows stops.
  for (size_t k = 0; k < w; ++k) closed[k] = ClosedLevel{};
  return count;
}

// n is the first shared level whose name differs, and levels n through the old depth close. With
// levels {a, b, c} starting on rows {2, 2, 7}, the folder "a/d" at row 12 closes b and c, which
// stay separate. Level d then starts on row 14, after their two subtotal rows.
std::vector<ClosedLevel> CloseLevels(FolderStack& stack, std::u16string_view relative, int32_t currentRow) {
  const std::vector<std::u16string> fresh = SplitLevels(relative);
  const auto newDepth = static_cast<int32_t>(fresh.size()) - 1;
  int32_t n = stack.depth + 1;
  for (int32_t i = 0; i <= stack.depth && i <= newDepth; ++i) {
    if (stack.levels[static_cast<size_t>(i)] != fresh[static_cast<size_t>(i)]) {
      n = i;
      break;
    }
  }
  std::vector<ClosedLevel> closed;
  if (n <= stack.depth) {
    for (int32_t i = n; i <= stack.depth; ++i) {
      closed.push_back({stack.levels[static_cast<size_t>(i)], stack.startRows[static_cast<size_t>(i)]});
    }
  }
  const int32_t written = MergeEqualStarts(closed);

  // The new folder's groups begin after the subtotal rows about to be written.
  stack.levels.resize(fresh.size());
  stack.startRows.resize(fresh.size(), 0);
  for (int32_t i = n; i <= newDepth; ++i) {
    stack.levels[static_cast<size_t>(i)] = fresh[static_cast<size_t>(i)];
    stack.startRows[static_cast<size_t>(i)] = currentRow + written;
  }
  // A kept level whose group would begin on currentRow is also moved past the subtotal rows, so
  // those rows do not fall inside it.
  for (int32_t i = 0; i < n && i <= newDepth; ++i) {
    if (stack.startRows[static_cast<size_t>(i)] == currentRow) {
      stack.startRows[static_cast<size_t>(i)] = currentRow + written;
    }
  }
  stack.depth = newDepth;
  return closed;
}

// SUBTOTAL function 9 sums its range and skips other SUBTOTAL results in it, so outer rows do not
// count inner subtotal rows twice. Start row 5 at row 10 gives "=subtotal(9,r[-5]c:r[-1]c)".
std::u16string SubtotalFormula(int32_t startRow, int32_t row) {
  return u"=subtotal(9,r[" + Decimal(startRow - row) + u"]c:r[-1]c)";
}

StatusDetail InsertSubtotals(const ListContext& list, int32_t callCode, std::u16string_view folder) {
  ListSheetLayout& layout = ListSheet();
  if (!layout.Bound()) return {};
  if (callCode != kSubtotalsFirstFile && folders.labelColumn == -1) return {};

  if (callCode == kSubtotalsFirstFile) {
    folders = FolderStack{};
    folders.labelColumn = NamedColumn(*layout.sheet, u"kzr_FileNameOnly");
    if (folders.labelColumn == -1) return {};
    const int32_t size = NamedColumn(*layout.sheet, u"kzr_FileSize");
    const int32_t duration = NamedColumn(*layout.sheet, u"kzr_FileDuration");
    folders.sizeOffset = size == -1 ? 0 : size - folders.labelColumn;
    folders.durationOffset = duration == -1 ? 0 : duration - folders.labelColumn;
    folders.levels = SplitLevels(RelativeFolder(folder, list.readFolder));
    folders.depth = static_cast<int32_t>(folders.levels.size()) - 1;
    folders.startRows.assign(folders.levels.size(), layout.headerRow + 1);
    folders.lastFolder = std::u16string(folder);
    return {};
  }

  std::vector<ClosedLevel> closed;
  // The close treats every open level as ended and then resets the stack. The count returned by
  // MergeEqualStarts is not needed here, because WriteSubtotalRows stops at the emptied entries.
  if (callCode == kSubtotalsClose) {
    for (int32_t i = 0; i <= folders.depth; ++i) {
      closed.push_back({folders.levels[static_cast<size_t>(i)], folders.startRows[static_cast<size_t>(i)]});
    }
    MergeEqualStarts(closed);
    StatusDetail result = WriteSubtotalRows(list, closed);
    folders = FolderStack{};
    return result;
  }

  if (folder == folders.lastFolder) return {};
  // The current row is where this file's row would go, so the subtotal rows take that place and
  // push the file's row down.
  closed = CloseLevels(folders, RelativeFolder(folder, list.readFolder), layout.headerRow + layout.rowCounter);
  folders.lastFolder = std::u16string(folder);
  return WriteSubtotalRows(list, closed);
}

}  // namespace tagwell
