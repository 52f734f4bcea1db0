// The Write command driver: selects the rows, binds the columns, runs the
// per-file step for each distinct row, writes results back into the rows, keeps
// the progress display and the host's screen updating in step, and logs.
// Rewrites hand the copy of their audio, their flush and their exchange to worker
// threads; a row whose exchange is still running gets its result written back
// when the exchange finishes.
// Before any row is compared with its file, what an interrupted earlier write
// left in the rows' folders is put right.

#include "write/write_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "listsheet/file_scan_record.h"
#include "listsheet/list_sheet.h"
#include "listsheet/row_baseline.h"
#include "support/format.h"
#include "support/host_date.h"
#include "support/host_values.h"
#include "support/path_bytes.h"
#include "support/message_table.h"
#include "support/problems.h"
#include "support/progress.h"
#include "support/paths.h"
#include "support/row_selection.h"
#include "support/text.h"
#include "support/workbook.h"
#include "tags/deferred_exchange.h"
#include "tags/id3v1_writer.h"
#include "tags/id3v2_writer.h"
#include "write/crash_recovery.h"
#include "write/file_moves.h"
#include "write/operation_log.h"
#include "write/row_values.h"

namespace tagwell {
namespace {


uint64_t NowMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// What a row's file came to: the status and the writers' outputs, with the
// path and new name that the write-back and the log need.
struct RowOutcome {
  int32_t row = 0;
  StatusCode status = status::kOk;
  double dateOut = 0;    // minus the new modification time when the file changed
  int64_t sizeOut = 0;   // minus the new size when it changed
  std::u16string fullPath;
  std::u16string newName;
  bool moved = false;    // the file now lives at fullPath under a new name or folder
  std::u16string detail; // what went wrong in particular (the system's reason), or empty
  int32_t v1Version = kTagUnknown;  // the ID3v1 and ID3v2 versions the row asked to write (kTagNone: removal)
  int32_t v2Version = kTagUnknown;
  bool asksChange = false;  // the row asked for a change (new name, a tag to write or remove)
};

// The drop of ".mp3" (any letter case) that the name cell shows.
std::u16string NameCellText(std::u16string name) {
  const size_t slash = name.rfind(u'/');
  if (slash != std::u16string::npos) name = name.substr(slash + 1);
  if (name.size() > 4 && EqualsNoCase(std::u16string_view(name).substr(name.size() - 4), u".mp3")) {
    name.resize(name.size() - 4);
  }
  return name;
}

void SetCell(int32_t row, ColumnIndex column, const HostValue& value) {
  const int32_t sheetColumn = WriteColumn(column);
  if (sheetColumn == 0 || !ListSheet().Bound()) return;
  ListSheet().rows->PutCell(row, sheetColumn, value);
}

// Puts a row's result code, and what changed of its file, into the row.
void WriteBack(const TagVersionLabels& labels, const RowOutcome& out) {
  if (!ListSheet().Bound()) return;
  SetCell(out.row, kColFileResCode, HostValue::Number(StatusNumber(out.status)));
  if (out.sizeOut < 0) SetCell(out.row, kColFileSize, HostValue::Number(static_cast<double>(-out.sizeOut)));
  if (out.dateOut < 0) SetCell(out.row, kColFileTimeModified, HostValue::Number(-out.dateOut));
  // The version cells show the tags the file has now, as a Read would: a file
  // that got its first tag is known to have one at its row's next edit.
  if (!IsError(out.status)) {
    if (out.v2Version == kTagNone || out.v2Version == kTagV2_3 || out.v2Version == kTagV2_4) {
      SetCell(out.row, kColV2, HostValue::Text(labels[out.v2Version]));
    }
    if (out.v1Version == kTagNone || out.v1Version == kTagV1_0 || out.v1Version == kTagV1_1) {
      SetCell(out.row, kColV1, HostValue::Text(labels[out.v1Version]));
    }
  }
  // A file that was renamed, moved or copied is named by its row whatever went
  // wrong afterwards, so that the list never loses track of it.
  if (out.moved) {
    SetCell(out.row, kColFileNameFull, HostValue::Text(out.fullPath));
    SetCell(out.row, kColFileNameOnly, HostValue::Text(NameCellText(out.newName)));
  }
}

struct WriteRun {
  explicit WriteRun(const ListContext& list) : list(list) {}
  const ListContext& list;
  int64_t filesDone = 0;
  int64_t warnings = 0;
  int64_t errors = 0;
  int64_t total = 0;
  int64_t withoutFile = 0;
  int64_t written = 0;
  int64_t unchanged = 0;
  std::map<uint64_t, RowOutcome> pending;  // rows whose exchange has not finished, by row
};

// Counts, logs, reports and writes back one row's final outcome.
void FinishRow(WriteRun& run, const RowOutcome& out) {
  if (!IsError(out.status)) ++(out.asksChange ? run.written : run.unchanged);
  if (out.status != status::kOk) {
    if (IsError(out.status)) {
      ++run.errors;
    } else {
      ++run.warnings;
    }
    std::u16string line = IsError(out.status) ? u"processing ERROR" : u"processing WARNING";
    line += u" at XL row # " + Decimal(out.row) + u", full file name <" + out.fullPath + u">";
    if (!out.newName.empty()) line += u", new file name <" + out.newName + u">";
    if (!out.detail.empty()) line += u", " + out.detail;
    const MessageTable& messages = *run.list.command.messages;
    LogLine(messages, out.status, line);
    run.list.command.problems->Report(out.fullPath, out.status, messages.Text(out.status), out.detail);
  }
  WriteBack(run.list.tagVersionLabels, out);
}

// Rows whose exchange finished: their exchange's status and size complete them.
void FinishExchanged(WriteRun& run, const std::vector<ExchangeResult>& results) {
  for (const ExchangeResult& result : results) {
    auto it = run.pending.find(result.ticket);
    if (it == run.pending.end()) continue;
    RowOutcome out = std::move(it->second);
    run.pending.erase(it);
    if (result.status != status::kOk) out.status = result.status;
    // A copy or flush that failed left the file as it was, as a synchronous write reports it.
    if (result.status == status::kWriteFailed) out.dateOut = 0;
    if (result.error != 0 && out.detail.empty()) out.detail = SystemErrorText(result.error);
    if (result.size != 0) out.sizeOut = -result.size;
    FinishRow(run, out);
  }
}

// Rename/move/copy, then the ID3v2 tag and the ID3v1 trailer of one row's file,
// as one change where the ID3v2 tag is rewritten through a new file.
void WriteOneFile(const ListContext& list, const TagWriteOptions& options, FileScanRecord& record,
                  StatusDetail& result, double& dateOut, int64_t& sizeOut, bool& moved) {
  StatusCode& status = result.status;
  NewFileName(record, result);
  if (IsError(status)) return;
  // A move may take a name that a pending exchange is about to give back.
  if (!record.newName.empty() && options.exchanges != nullptr) options.exchanges->WaitAll();
  const std::u16string before = record.fullPath;
  MoveOrCopyFile(record, result);
  moved = record.fullPath != before;
  if (IsError(status) || list.command.shiftPressed) return;
  if (record.id3v2.version == kTagV2_3 || record.id3v2.version == kTagV2_4) {
    PrepareFrames(*list.command.messages, record, status);
    if (IsError(status)) return;
  }
  const WriteOutcome outcome = WriteTags(record.fullPath, record.id3v1, record.id3v2, options, list.tagBuffer);
  if (outcome.status != status::kOk) status = outcome.status;
  if (outcome.modified) dateOut = -HostDateNow();
  if (outcome.size != 0) sizeOut = -outcome.size;
  if (!outcome.detail.empty()) result.detail = outcome.detail;
}

// The folder and the name of a row's file; through a symbolic link, those of the
// file it names too, as a rewrite's side files lie beside that file.
void AddRowFile(const std::string& path, std::map<std::string, std::vector<std::string>>& folders) {
  const size_t slash = path.rfind('/');
  folders[path.substr(0, slash + 1)].push_back(path.substr(slash + 1));
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
  std::string target;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  } else {  // the name it points at is gone: the link's own text says where it was
    target.assign(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return;
    target.resize(static_cast<size_t>(n));
    if (target[0] != '/') target = path.substr(0, slash + 1) + target;
  }
  const size_t targetSlash = target.rfind('/');
  folders[target.substr(0, targetSlash + 1)].push_back(target.substr(targetSlash + 1));
}

// Recovers the folders of the selected rows' files (crash_recovery.h) before any
// row is compared with its file, so that a song whose name an interrupted write
// took is found under it again.
void RecoverRowFolders(const MessageTable& messages, const std::vector<std::pair<int32_t, int32_t>>& ranges) {
  const int32_t column = WriteColumn(kColFileNameFull);
  if (column == 0 || !ListSheet().Bound()) return;
  std::map<std::string, std::vector<std::string>> folders;
  for (size_t r = 1; r < ranges.size(); ++r) {
    for (int32_t j = ranges[r].first; j <= ranges[r].second; ++j) {
      const HostValue value = ListSheet().rows->CellValue(j, column);
      if (!value.IsText()) continue;
      const std::u16string path = TrimBlanks(value.AsText());
      if (path.empty() || path[0] != u'/' || !IsMp3Name(path)) continue;
      AddRowFile(ToNativePath(path), folders);
    }
  }
  for (const auto& [folder, names] : folders) RecoverInterruptedWrites(messages, folder, names);
}

// The visible rows of the first window: [first, last].
std::pair<int32_t, int32_t> VisibleRows(HostApplication& app) {
  Window* window = app.WindowAt(1);
  if (window == nullptr) return {0, -1};
  const int32_t first = window->ScrollRow();
  const auto visible = window->VisibleRange();
  return {first, first + (visible ? visible->RowCount() : 0) - 1};
}

StatusCode WriteRows(const ListContext& list, bool& cancelled, WriteTally& tally) {
  const CommandContext& command = list.command;
  ProgressDisplay& progress = *command.progress;
  std::vector<std::pair<int32_t, int32_t>> ranges;
  if (const StatusCode selected = SelectRows(command, ranges); IsError(selected)) return selected;
  HostApplication& app = *SpreadsheetApplication(command);  // SelectRows found it
  if (const StatusCode bound = BindWriteColumns(list.columnNames); IsError(bound)) return bound;
  const ListSheetLayout& layout = ListSheet();
  ListRows& rows = *layout.rows;  // BindWriteColumns kept the sheet bound

  // One bit per sheet row from the smallest first row to the largest last row.
  const int32_t base = ranges[0].first;
  std::vector<bool> rowSet(static_cast<size_t>(ranges[0].second - base) + 1, false);
  auto testAndSet = [&](int32_t row) {
    const bool seen = rowSet[static_cast<size_t>(row - base)];
    rowSet[static_cast<size_t>(row - base)] = true;
    return seen;
  };
  WriteRun run(list);
  for (size_t r = 1; r < ranges.size(); ++r) {
    for (int32_t j = ranges[r].first; j <= ranges[r].second; ++j) run.total += testAndSet(j) ? 0 : 1;
  }
  std::fill(rowSet.begin(), rowSet.end(), false);
  progress.Step(OpenProgress, {}, {}, {}, static_cast<int32_t>(std::min<int64_t>(run.total, INT32_MAX)));
  progress.SetLogPath(FromUtf8(OperationLogPath()));

  const auto [firstVisible, lastVisible] = VisibleRows(app);
  const bool noPadding = command.settings.Int(WRITE_PaddSize) == 1;
  // The moment before any file is examined: the recovery below may rename some.
  RowBaselines baselineTable(RenderingFingerprint(list, command.settings.Text(VIEW_MultiField_Separator1),
                                                  command.settings.Text(VIEW_MultiField_Separator2)));
  BaselineUse baselines{baselineTable, WallClockNs()};
  baselineTable.Load(layout.sheet->Parent());
  RecoverRowFolders(*command.messages, ranges);
  FileScanRecord record;
  uint64_t lastUpdate = 0;
  {
    DeferredExchanges exchanges;
    TagWriteOptions options = WriteOptions(list);
    options.exchanges = &exchanges;
    for (size_t r = 1; r < ranges.size() && !cancelled; ++r) {
      for (int32_t j = ranges[r].first; j <= ranges[r].second && !cancelled; ++j) {
        if (testAndSet(j)) continue;
        FinishExchanged(run, exchanges.TakeFinished());
        exchanges.Label(static_cast<uint64_t>(j));
        StatusDetail result;
        ReadListRow(list, rows, layout.writeColumns, j, record, result, &exchanges, &baselines);
        if (record.fullPath.empty()) {
          ++run.withoutFile;
          continue;
        }
        // Read before the per-file step, which changes the record.
        const bool asksChange = !record.newName.empty() || record.id3v1.version != kTagUnknown ||
                                record.id3v2.version != kTagUnknown;
        // A file about to change, or a row that went wrong, loses its entry:
        // its next Write reads the file again.
        if (asksChange || result.status != status::kOk) baselineTable.Drop(record.fullPath);
        double dateOut = 0;
        int64_t sizeOut = 0;
        bool moved = false;
        if (!IsError(result.status)) WriteOneFile(list, options, record, result, dateOut, sizeOut, moved);
        if (moved) baselineTable.Drop(record.fullPath);
        RowOutcome out{j, result.status, dateOut, sizeOut, record.fullPath, record.newName, moved, result.detail};
        out.asksChange = asksChange;
        if (!command.shiftPressed) {
          out.v1Version = record.id3v1.version;
          out.v2Version = record.id3v2.version;
        }
        if (exchanges.Has(static_cast<uint64_t>(j))) {
          run.pending[static_cast<uint64_t>(j)] = std::move(out);
        } else {
          FinishRow(run, out);
        }

        const uint64_t now = NowMilliseconds();
        if (lastUpdate == 0 || now - lastUpdate >= 500 || run.filesDone == 1 || progress.InterruptPending()) {
          lastUpdate = now;
          const bool inView = j >= firstVisible && j <= lastVisible;
          if (inView && !app.ScreenUpdating()) app.SetScreenUpdating(true);
          // The file just processed is number filesDone + 1 (counted from 1).
          const int64_t number = run.filesDone + 1;
          const std::u16string counts = u"Processing file " + Decimal(number) + u" from " + Decimal(run.total);
          app.SetStatusBar(counts + u" (" + record.fullPath + u")");
          const std::u16string line3 =
              run.warnings != 0 || run.errors != 0
                  ? u"with " + Decimal(run.warnings) + u" warnings and " + Decimal(run.errors) + u" errors"
                  : u"";
          if (progress.Step(ShowProgressNow, noPadding ? counts + u" with no v2.x padding" : counts, record.fullPath,
                           line3, static_cast<int32_t>(std::min<int64_t>(number, INT32_MAX)))) {
            cancelled = true;
          }
          if (!inView && app.ScreenUpdating()) app.SetScreenUpdating(false);
        }
        ++run.filesDone;
      }
    }
    // Exchanges already handed over complete even after a cancel: their files changed.
    FinishExchanged(run, exchanges.Finish());
  }
  if (baselineTable.Changed() && ListSheet().Bound()) baselineTable.Save(layout.sheet->Parent(), *layout.sheet);
  FinaliseList(command);
  tally.rows = run.total;
  tally.withoutFile = run.withoutFile;
  tally.written = run.written;
  tally.unchanged = run.unchanged;
  tally.failed = run.errors;
  tally.warnings = run.warnings;
  tally.cancelled = cancelled;
  if (cancelled) return status::kWriteCanceled;

  StatusCode result = status::kOk;
  if (run.warnings != 0 || run.errors != 0) {
    progress.Step(OfferViewLog);
    result = status::kWarning;
  } else {
    progress.Step(DisablePause);
  }
  std::u16string line1 = FormatThousands(run.filesDone) + u" files";
  if (command.shiftPressed) {
    line1 = u"Move/copy operations without tags altering complete for " + line1;
  } else {
    line1 = u"Processed " + line1;
    if (noPadding) line1 += u" with no v2.x padding";
  }
  progress.Step(ShowProgressNow, line1, NowText(),
               u"with " + Decimal(run.warnings) + u" warnings and " + Decimal(run.errors) + u" errors",
               static_cast<int32_t>(std::min<int64_t>(run.total, INT32_MAX)));
  return result;
}

}  // namespace

StatusCode SelectRows(const CommandContext& command, std::vector<std::pair<int32_t, int32_t>>& ranges) {
  ranges.clear();
  HostApplication* app = SpreadsheetApplication(command);
  if (app == nullptr) return status::kUnsupportedHost;  // not the spreadsheet, or no workbooks
  ListSheetLayout& list = ListSheet();
  Worksheet* sheet = app->ActiveSheet();
  if (sheet == nullptr || sheet->Type() != host::kWorksheetType) {
    ResetListSheet();
    return status::kSheetNotWorksheet;
  }
  list.Bind(sheet);
  StatusCode result = status::kRowsNotFound;
  Window* window = app->ActiveWindow();
  std::unique_ptr<Range> selection = window != nullptr ? window->RangeSelection() : nullptr;
  if (selection) selection = TakeSelectedRows(*selection, command.rowsNamed);
  std::unique_ptr<Range> used = sheet->UsedRange();
  std::unique_ptr<Range> common = selection && used ? selection->Intersect(*used) : nullptr;
  if (common) {
    int32_t lastFirst = -1;
    int32_t lastCount = -1;
    ranges.emplace_back(INT32_MAX, 0);
    for (int32_t i = 1; i <= common->AreaCount(); ++i) {
      std::unique_ptr<Range> area = common->Area(i);
      if (!area) continue;
      const int32_t first = area->Row();
      const int32_t count = area->RowCount();
      // Several column blocks of the same rows count once.
      if (first == lastFirst && count == lastCount) continue;
      lastFirst = first;
      lastCount = count;
      ranges.emplace_back(first, first + count - 1);
      ranges[0].first = std::min(ranges[0].first, first);
      ranges[0].second = std::max(ranges[0].second, first + count - 1);
    }
    if (ranges.size() > 1) {
      result = status::kOk;
    } else {
      ranges.clear();
    }
  }
  if (result != status::kOk) ResetListSheet();
  return result;
}

WriteTally WriteCommand(ListContext& list) {
  CommandContext& s = list.command;
  StatusCode result = status::kOk;
  bool cancelled = false;
  WriteTally tally;
  if (s.hostKind != kHostSpreadsheet) {
    tally.notImplemented = true;
  } else {
    result = WriteRows(list, cancelled, tally);
    s.progress->Step(CloseProgress);
    // A list that could not be written at all: the workbook is the subject.
    if (IsError(result)) {
      HostApplication* app = SpreadsheetApplication(s);
      Workbook* book = app != nullptr ? app->ActiveWorkbook() : nullptr;
      Worksheet* sheet = app != nullptr ? app->ActiveSheet() : nullptr;
      std::u16string detail;
      if (result == status::kColumnNamesNotFound && sheet != nullptr) {
        detail = u"sheet " + sheet->Name() + u" is not a list made by Read (no column named kzr_FileNameFull)";
      }
      s.problems->Report(book != nullptr ? book->FullName() : std::u16string(), result, s.messages->Text(result),
                         detail);
    }
  }
  tally.result = result;

  std::u16string summary = s.shiftPressed
                               ? u"SHIFT key pressed. FAST file operations (rename, move, copy) without tags altering complete"
                               : u"Write operations complete";
  if (result == status::kOk) summary += u" without errors or warnings,";
  summary += u" with code page ";
  switch (s.codePage) {
    case 0: summary += u"(default ANSI) "; break;
    case 1: summary += u"(default OEM) "; break;
    case 2: summary += u"(default MAC) "; break;
    default: break;
  }
  summary += u"\"" + s.codePageName + u"\". " + NowText() + u"\r\n";
  LogSummaryLine(*s.messages, result, summary);

  return tally;
}

}  // namespace tagwell
