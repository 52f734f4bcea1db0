// Opening a saved list workbook for a command, choosing its selection from the
// command line, and saving it back (replaced atomically) when the command changed
// it; never while a spreadsheet program holds the workbook open, unless forced.

#include "host/workbook_cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "core/addin.h"
#include "host/answering_application.h"
#include "host/host_commands.h"
#include "support/files.h"
#include "support/format.h"
#include "support/host_values.h"
#include "support/paths.h"
#include "support/row_selection.h"
#include "support/text.h"
#include "write/operation_log.h"

namespace tagwell {
namespace {

// --force of the command that runs: a save goes ahead whatever lock files say.
bool g_forceSave = false;

// The first `size` bytes of a file ("" when it cannot be read).
std::string FileStart(const std::u16string& path, size_t size) {
  std::string bytes(size, '\0');
  const int fd = ::open(ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  const int64_t n = ReadFully(fd, bytes.data(), size);
  ::close(fd);
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

// An OpenDocument spreadsheet by its extension, or by its content: a zip package
// whose first entry is the uncompressed "mimetype" naming the spreadsheet type.
bool IsOpenDocumentSpreadsheet(const std::u16string& path) {
  if (EndsWithNoCase(path, u".ods") || EndsWithNoCase(path, u".fods") || EndsWithNoCase(path, u".ots")) return true;
  constexpr std::string_view kType = "application/vnd.oasis.opendocument.spreadsheet";
  const std::string head = FileStart(path, 30 + 8 + 64 + kType.size());
  if (head.size() < 30 + 8 || head.compare(0, 4, "PK\x03\x04") != 0) return false;
  auto number16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(head[at])) | static_cast<size_t>(static_cast<uint8_t>(head[at + 1])) << 8;
  };
  if (number16(8) != 0 || number16(26) != 8 || head.compare(30, 8, "mimetype") != 0) return false;
  const size_t data = 30 + 8 + number16(28);
  return head.size() >= data + kType.size() && head.compare(data, kType.size(), kType) == 0;
}

// Who holds a LibreOffice lock: its file is one line of fields separated by
// commas, the second the user's login name and the third the host's name.
std::string LockHolder(const std::u16string& lockFile) {
  const std::string text = FileStart(lockFile, 1024);
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == ',') {
      fields.emplace_back();
    } else if (c == ';' || c == '\n') {
      break;
    } else {
      fields.back().push_back(c);
    }
  }
  if (fields.size() < 3 || fields[1].empty()) return {};
  return ", by " + fields[1] + (fields[2].empty() ? "" : " on " + fields[2]);
}

// The kzr_FileNameFull column of a list made by Read when it lies on `sheet`,
// else nullptr (the sheet is no list).
std::unique_ptr<Range> ListPathColumn(Worksheet& sheet) {
  WorkbookName* name = sheet.Parent().FindName(u"kzr_FileNameFull");
  std::unique_ptr<Range> column = name != nullptr ? name->RefersToRange() : nullptr;
  if (column == nullptr || &column->Sheet() != &sheet) return nullptr;
  return column;
}

// "open in PROGRAM (lock file PATH, by USER on HOST)" when a spreadsheet
// program's lock file lies beside the workbook, else "".
std::string OpenElsewhereNote(const std::u16string& workbook) {
  const std::u16string folder = PathFolder(workbook);
  const std::u16string name = PathFileName(workbook);
  const std::u16string office = folder + u".~lock." + name + u"#";
  if (PathExists(office)) return "open in LibreOffice (lock file " + ToUtf8(office) + LockHolder(office) + ")";
  const std::u16string excel = folder + u"~$" + name;
  if (PathExists(excel)) return "open in Excel (lock file " + ToUtf8(excel) + ")";
  return {};
}

}  // namespace

int RefuseWorkbookOpenElsewhere(const std::u16string& workbook) {
  const std::string note = OpenElsewhereNote(workbook);
  if (note.empty()) return kExitOk;
  std::fprintf(stderr,
               "tagwell: %s is %s: nothing was done. Close it there first (saving your edits) and run the command "
               "again, or give --force to write into it anyway (the program's next save would undo this run's "
               "changes to it). A lock file left behind by a program that ended abnormally may be deleted.\n",
               ToUtf8(workbook).c_str(), note.c_str());
  return kExitCommandFailed;
}

int CheckWorkbookArgument(const std::u16string& path) {
  const int32_t kind = PathClassify(path);  // 0 a writable file, 3 a read-only one
  const std::string shown = ToUtf8(path);
  if (kind == 1) {
    std::fprintf(stderr, "tagwell: %s does not exist\n", shown.c_str());
    return kExitUsage;
  }
  if (kind != 0 && kind != 3) {
    std::fprintf(stderr, "tagwell: %s is %s, not a workbook file\n", shown.c_str(),
                 kind == 2 ? "a folder" : "not a regular file");
    return kExitUsage;
  }
  if (IsOpenDocumentSpreadsheet(path)) {
    std::fprintf(stderr,
                 "tagwell: %s is an OpenDocument spreadsheet; tagwell works on .xlsx workbooks. Save it as "
                 "\"Excel 2007-365 (.xlsx)\" in LibreOffice Calc (File > Save As), or convert it with: "
                 "libreoffice --headless --convert-to xlsx '%s'\n",
                 shown.c_str(), shown.c_str());
    return kExitUsage;
  }
  return kExitOk;
}

void DefineForceOption(CLI::App& sub, WorkbookCommandOptions& options) {
  sub.add_flag("--force", options.force,
               "Write into the workbook even while a spreadsheet program has it open (its lock file is there)");
}

void DefineWorkbookOptions(CLI::App& sub, WorkbookCommandOptions& options) {
  sub.add_option("workbook", options.workbook, "The list workbook (.xlsx)")->required();
  sub.add_option("--sheet", options.sheet, "The sheet to work on (default: the active sheet saved in the file)");
  auto* rows = sub.add_option("--rows", options.rows, "Rows to select, e.g. 4:20,31 (default: the saved selection)");
  sub.add_flag("--all", options.all, "Select every used row of the sheet")->excludes(rows);
}

bool ParseRowList(const std::string& text, std::vector<std::pair<int32_t, int32_t>>& rows) {
  rows.clear();
  size_t at = 0;
  auto number = [&](int32_t& out) {
    const size_t start = at;
    int64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value <= host::kMaxRows) {
      value = value * 10 + (text[at++] - '0');
    }
    if (at == start || value < 1 || value > host::kMaxRows) return false;
    out = static_cast<int32_t>(value);
    return true;
  };
  while (at < text.size()) {
    int32_t first = 0;
    if (!number(first)) return false;
    int32_t last = first;
    if (at < text.size() && text[at] == ':') {
      ++at;
      if (!number(last) || last < first) return false;
    }
    rows.emplace_back(first, last);
    if (at == text.size()) break;
    if (text[at++] != ',' || at == text.size()) return false;
  }
  return !rows.empty();
}

int CheckOutputFile(const std::u16string& path, bool replace) {
  const char* problem = nullptr;
  if (PathClassify(path) == 2) {
    problem = "is a folder";
  } else if (PathExists(path) && !replace) {
    problem = "exists; give --force to replace it";
  } else if (!ParentFolderExists(path)) {
    problem = "is in a folder that does not exist";
  }
  if (problem == nullptr) return kExitOk;
  std::fprintf(stderr, "tagwell: %s %s\n", ToUtf8(path).c_str(), problem);
  return kExitUsage;
}

int OpenWorkbookForCommand(const WorkbookCommandOptions& options) {
  std::u16string path = FromUtf8(options.workbook);
  PathFull(path);
  if (const int checked = CheckWorkbookArgument(path); checked != kExitOk) return checked;
  std::vector<std::pair<int32_t, int32_t>> rows;
  if (!options.rows.empty() && !ParseRowList(options.rows, rows)) {
    std::fprintf(stderr, "tagwell: --rows %s is not a list of rows such as 4:20,31\n", options.rows.c_str());
    return kExitUsage;
  }
  HostResult failure;
  Workbook* book = Spreadsheet().OpenWorkbook(path, &failure);
  if (book == nullptr) {
    std::fprintf(stderr, "tagwell: cannot open %s: %s\n", ToUtf8(path).c_str(), ToUtf8(failure.message).c_str());
    return kExitCommandFailed;
  }
  if (!options.sheet.empty()) {
    Worksheet* chosen = nullptr;
    for (int32_t i = 1; i <= book->SheetCount() && chosen == nullptr; ++i) {
      Worksheet* sheet = book->Sheet(i);
      if (sheet != nullptr && sheet->Name() == FromUtf8(options.sheet)) chosen = sheet;
    }
    if (chosen == nullptr || !chosen->Activate().ok()) {
      std::fprintf(stderr, "tagwell: %s has no sheet %s\n", ToUtf8(path).c_str(), options.sheet.c_str());
      return kExitUsage;
    }
  }
  Worksheet* sheet = book->ActiveSheet();
  if (sheet == nullptr) return kExitOk;  // the command reports a missing sheet itself
  std::unique_ptr<Range> selection;
  if (options.all) {
    selection = sheet->UsedRange();
  } else {
    for (const auto& [first, last] : rows) {
      std::unique_ptr<Range> part = sheet->Rows(first, last);
      selection = selection ? selection->Union(*part) : std::move(part);
    }
  }
  // Rows named on the command line are meant, also where an outline folds them away.
  SetRowsNamed(options.all || !options.rows.empty());
  const bool unchanged = book->Saved();
  if (selection && !selection->Select().ok()) {
    std::fprintf(stderr, "tagwell: cannot select the rows in %s\n", ToUtf8(path).c_str());
    return kExitCommandFailed;
  }
  // A selection made for this run alone is no reason to rewrite the file: only
  // what the command itself changes is.
  if (unchanged) book->SetSaved(true);
  return kExitOk;
}

namespace {

std::string Count(int64_t n, const char* one, const char* many) {
  return ToUtf8(FormatThousands(n)) + " " + (n == 1 ? one : many);
}

// "4" or "4:19": a block of rows.
std::string RowSpan(int32_t first, int32_t last) {
  return first == last ? std::to_string(first) : std::to_string(first) + ":" + std::to_string(last);
}

// The rows of `rows` whose kzr_FileNameFull cell names an mp3 file.
int64_t FileRowCount(Worksheet& sheet, const Range& rows) {
  const std::unique_ptr<Range> column = ListPathColumn(sheet);
  if (column == nullptr) return 0;
  int64_t files = 0;
  for (int32_t i = 1; i <= rows.AreaCount(); ++i) {
    const std::unique_ptr<Range> area = rows.Area(i);
    if (area == nullptr) continue;
    const std::unique_ptr<Range> cells =
        sheet.CellRange(area->Row(), column->Column(), area->Row() + area->RowCount() - 1, column->Column());
    if (cells == nullptr) continue;
    const HostValue values = cells->Value();
    for (int32_t r = 0; r < area->RowCount(); ++r) {
      // A reference, not a copy: a copy of a whole column's array per row costs
      // the square of the rows.
      const HostValue& cell = values.IsArray() ? values.AsArray().At(values.AsArray().RowLower() + r,
                                                                     values.AsArray().ColumnLower())
                                               : values;
      if (cell.IsText() && IsMp3Name(TrimBlanks(cell.AsText()))) ++files;
    }
  }
  return files;
}

}  // namespace

std::string SelectionLine(const WorkbookCommandOptions& options, int32_t commandId) {
  HostApplication& app = Spreadsheet();
  Worksheet* sheet = app.ActiveSheet();
  Window* window = app.ActiveWindow();
  if (sheet == nullptr || sheet->Type() != host::kWorksheetType || window == nullptr) return {};
  const std::unique_ptr<Range> selection = window->RangeSelection();
  if (selection == nullptr) return "no cells are selected";
  const std::string source = options.all            ? "every row (--all)"
                             : !options.rows.empty() ? "rows " + options.rows + " from --rows"
                                                     : "the saved selection";
  // Play and Open Folder take the active cell's row; Grid and New Window the cells.
  if (commandId == kCmdPlay || commandId == kCmdOpenFolder) {
    const std::unique_ptr<Range> active = window->ActiveCell();
    if (active == nullptr) return {};
    return "row " + std::to_string(active->Row()) + ", the active cell of " + source;
  }
  const bool oneCell = selection->Count() == 1;
  if (oneCell && !RowsNamed() && commandId != kCmdGrid && commandId != kCmdNewWindow) {
    const std::string row = std::to_string(selection->Row());
    if (commandId == kCmdWebInfo) {
      return "the saved selection is one cell: row " + row + " only, and an album needs a row per track " +
             "(select them, or give --rows)";
    }
    return "the saved selection is one cell: row " + row + " only \u2014 use --all for every row";
  }
  if (commandId == kCmdWebInfo) {
    // The album's tracks are the rows of the first block, hidden or not.
    const std::unique_ptr<Range> block = selection->Area(1);
    if (block == nullptr) return {};
    std::string line = source + ": rows " + RowSpan(block->Row(), block->Row() + block->RowCount() - 1) + ", " +
                       Count(block->RowCount(), "track", "tracks");
    if (selection->AreaCount() > 1) line += " (the first block of the selection; the others are not the album)";
    return line;
  }
  const std::unique_ptr<Range> used = sheet->UsedRange();
  const std::unique_ptr<Range> inList = used ? selection->Intersect(*used) : nullptr;
  const bool saved = !options.all && options.rows.empty();
  // "3 rows from the saved selection", "rows 4:19 from --rows: 16 rows".
  auto head = [&](const std::string& what) { return saved ? what + " from " + source : source + ": " + what; };
  std::string line;
  if (inList == nullptr) {
    line = head("no used row of the sheet");
  } else if (commandId == kCmdGrid || commandId == kCmdNewWindow) {
    line = head(oneCell ? std::string("one cell") : Count(DistinctRowCount(*inList), "row", "rows"));
  } else {
    const int64_t rows = DistinctRowCount(*inList);
    line = head(Count(rows, "row", "rows"));
    const std::unique_ptr<Range> taken = TakeSelectedRows(*inList, RowsNamed());
    const int64_t kept = taken ? DistinctRowCount(*taken) : 0;
    if (kept < rows) {
      line += ", " + Count(rows - kept, "hidden row", "hidden rows") + " skipped";
      if (RowsNamed()) {
        line += " (hidden by hand or by a filter, not by the outline)";
      } else {
        // Rows a collapsed outline folds away are hidden too in a saved selection.
        const std::unique_ptr<Range> named = TakeSelectedRows(*inList, true);
        const int64_t folded = (named ? DistinctRowCount(*named) : 0) - kept;
        if (folded > 0) line += " (" + ToUtf8(FormatThousands(folded)) + " folded in the outline: --all or --rows takes them)";
      }
    }
    if (taken != nullptr) {
      const int64_t files = FileRowCount(*sheet, *taken);
      if (files < kept) {
        line += "; " + ToUtf8(FormatThousands(files)) + " name an mp3 file, " +
                Count(kept - files, "row does not", "rows do not") + " (heading and subtotal rows) and " +
                (kept - files == 1 ? "is" : "are") + " skipped";
      }
    }
  }
  return line;
}

std::string WriteResultLine(const WriteTally& tally) {
  std::string line = Count(tally.written, "file", "files") + " written, " + ToUtf8(FormatThousands(tally.unchanged)) +
                     " unchanged, " + ToUtf8(FormatThousands(tally.failed)) + " failed";
  if (tally.warnings > 0) line += " (" + ToUtf8(FormatThousands(tally.warnings)) + " with a warning)";
  if (tally.cancelled) line += "; cancelled: the rows after these were not written";
  return line;
}

int SaveWorkbookIfChanged() {
  Workbook* book = Spreadsheet().ActiveWorkbook();
  if (book == nullptr || book->Saved()) return kExitOk;
  const std::u16string path = book->FullName();
  // A spreadsheet program that opened the workbook while the command ran would
  // put its own copy back at its next save: the results go beside it instead.
  const std::string openElsewhere = g_forceSave ? std::string() : OpenElsewhereNote(path);
  const HostResult saved = openElsewhere.empty() ? book->Save() : HostResult{};
  if (!openElsewhere.empty() || !saved.ok()) {
    if (openElsewhere.empty()) {
      std::fprintf(stderr, "tagwell: could not save %s: %s\n", ToUtf8(path).c_str(), ToUtf8(saved.message).c_str());
    } else {
      std::fprintf(stderr, "tagwell: %s is now %s: not saved over it\n", ToUtf8(path).c_str(), openElsewhere.c_str());
    }
    // The rows name renamed and moved files and carry the results: they must not
    // be lost with the workbook, so they go into a file beside it.
    // First beside it, else in the folder of the operation log.
    std::u16string name = path.substr(path.rfind(u'/') + 1);
    if (name.size() > 5 && EndsWithNoCase(name, u".xlsx")) {
      name.resize(name.size() - 5);
    }
    name += u".results.xlsx";
    const std::string logPath = OperationLogPath();
    const std::u16string places[] = {path.substr(0, path.rfind(u'/') + 1) + name,
                                     FromUtf8(logPath.substr(0, logPath.rfind('/') + 1)) + name};
    for (const std::u16string& place : places) {
      const HostResult rescued = book->SaveAs(place, host::kFileFormatWorkbook);
      if (rescued.ok()) {
        std::fprintf(stderr, "tagwell: the list with this run's results is saved as %s\n", ToUtf8(place).c_str());
        return kExitCommandFailed;
      }
      std::fprintf(stderr, "tagwell: could not save the results as %s either: %s\n", ToUtf8(place).c_str(),
                   ToUtf8(rescued.message).c_str());
    }
    return kExitCommandFailed;
  }
  std::fprintf(stderr, "tagwell: saved %s\n", ToUtf8(book->FullName()).c_str());
  return kExitOk;
}

int RunCommandOnWorkbook(const WorkbookCommandOptions& options, int32_t commandId, CommandReport* report) {
  g_forceSave = options.force;
  // Checked before anything is done: a file renamed by a row that then could not
  // be saved would be lost from the list.
  if (!options.force && (commandId == kCmdWrite || commandId == kCmdGrid || commandId == kCmdNewWindow)) {
    std::u16string path = FromUtf8(options.workbook);
    PathFull(path);
    if (const int checked = CheckWorkbookArgument(path); checked != kExitOk) return checked;
    if (const int refused = RefuseWorkbookOpenElsewhere(path); refused != kExitOk) return refused;
  }
  if (const int opened = OpenWorkbookForCommand(options); opened != kExitOk) return opened;
  // Make Playlist and Web Info find no rows on a sheet that is no list, and say
  // nothing of it themselves.
  Workbook* book = Spreadsheet().ActiveWorkbook();
  if ((commandId == kCmdMakePlaylist || commandId == kCmdWebInfo) && ConnectedHostKind() == kHostSpreadsheet &&
      book != nullptr && (book->ActiveSheet() == nullptr || ListPathColumn(*book->ActiveSheet()) == nullptr)) {
    Worksheet* sheet = book->ActiveSheet();
    std::fprintf(stderr,
                 "tagwell: %s: sheet %s is not a list made by Read (no column named kzr_FileNameFull): nothing was "
                 "done; choose the list's sheet with --sheet NAME\n",
                 ToUtf8(book->FullName()).c_str(), sheet != nullptr ? ToUtf8(sheet->Name()).c_str() : "(none)");
    return kExitCommandFailed;
  }
  if (const std::string line = SelectionLine(options, commandId); !line.empty()) {
    std::fprintf(stderr, "tagwell: %s\n", line.c_str());
  }
  CommandReport done;
  RunCommand(commandId, &done);
  if (report != nullptr) *report = done;
  if (commandId == kCmdWrite && ConnectedHostKind() == kHostSpreadsheet) {
    std::fprintf(stderr, "tagwell: %s\n", WriteResultLine(done.write).c_str());
  }
  const int saved = SaveWorkbookIfChanged();
  if (saved != kExitOk) return saved;
  return LastCommandFailed() ? kExitCommandFailed : kExitOk;
}

}  // namespace tagwell
