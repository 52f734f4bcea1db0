// The Read command: the counting pass and the walk over the chosen folder
// (each folder's entries sorted by name; a folder's own files
// before its subfolders; see FolderWalk for links), the per-file step,
// progress and the summary.

#include "listsheet/read_command.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <cmath>
#include <vector>

#include "listsheet/file_scan.h"
#include "listsheet/folder_walk.h"
#include "listsheet/read_ahead.h"
#include "listsheet/list_sheet.h"
#include "listsheet/row_baseline.h"
#include "listsheet/row_output.h"
#include "listsheet/subtotals.h"
#include "support/format.h"
#include "support/host_date.h"
#include "support/host_values.h"
#include "support/path_bytes.h"
#include "support/paths.h"
#include "support/message_table.h"
#include "support/problems.h"
#include "support/progress.h"
#include "support/text.h"
#include "support/workbook.h"

namespace tagwell {
namespace {

constexpr int32_t kCancelledCount = -3;

struct ReadRun {
  ReadRun(ListContext& list, const std::u16string& root) : list(list), walk(root) {}
  ListContext& list;
  FolderWalk walk;
  bool subfolders = true;
  uint64_t totalSize = 0;
  double totalDuration = 0;
  FileScanRecord record;
  std::vector<ListedFolder> tree;    // the folders the counting pass listed, in walk order
  std::unique_ptr<ReadAhead> ahead;  // reads them, from the first file on
  size_t taken = 0;                  // files taken from `ahead`
  // What each listed row looked like, for a later Write; the moment before
  // any file was examined tells which files' times can vouch for them.
  std::optional<RowBaselines> baselines;
  int64_t startNs = WallClockNs();
};

std::u16string FoundText(const ReadRun& run) {
  return std::u16string(run.subfolders ? u"with subfolders found " : u"without subfolders found ") +
         FormatThousands(run.list.processedCount) + u" mp3 files";
}

std::function<void(const std::string&)>& FolderPreparation() {
  static std::function<void(const std::string&)> prepare;
  return prepare;
}

bool IsSpreadsheetHost(const ListContext& list) { return list.command.hostKind == kHostSpreadsheet; }

int32_t CountMp3(const std::u16string& folder, ReadRun& run) {
  ListContext& s = run.list;
  ProgressDisplay& progress = *s.command.progress;
  // The host repairs what an interrupted write left here, so that a song left
  // without its name is found again.
  if (FolderPreparation()) FolderPreparation()(ToNativePath(folder));
  std::vector<std::u16string> folders;
  const size_t files = ListFolderInto(run.walk, folder, run.subfolders, run.tree, folders).files.size();
  int32_t count = 0;
  for (size_t i = 0; i < files; ++i) {
    ++count;
    ++s.processedCount;
    if (s.processedCount % 20 == 1) {
      if (progress.Step(UpdateProgress, u"in " + folder, FoundText(run), u"")) return kCancelledCount;
    }
  }
  if (!run.subfolders) return count;
  for (size_t i = 0; i < folders.size(); ++i) {
    const int32_t sub = CountMp3(folder + folders[i] + u"/", run);
    if (sub == kCancelledCount) return kCancelledCount;
    count += sub;
    if (i == 9 && sub == 0 && s.processedCount == 0) {
      if (progress.Step(UpdateProgress, u"mp3 files not found", u"in " + folder, u"")) return kCancelledCount;
    }
  }
  return count;
}

struct ReadAheadChoice {
  size_t inFlight = kDefaultFilesInFlight;
  bool atOnce = false;
};

ReadAheadChoice& FilesInFlight() {
  static ReadAheadChoice choice;
  return choice;
}

// Keeps the baseline of the row just written (of a file that was read): a file
// whose times are too recent to vouch for it gets none.
void RememberRow(ReadRun& run, const FileEntryFacts& facts, const RowDigester& digest) {
  const SettingsTable& settings = run.list.command.settings;
  if (!run.baselines) {
    run.baselines.emplace(RenderingFingerprint(run.list, settings.Text(VIEW_MultiField_Separator1),
                                               settings.Text(VIEW_MultiField_Separator2)));
  }
  const FileStamp stamp = StampOf(facts);
  const std::optional<RowDigest> cells = digest.Finish();
  if (!cells || !StampSettled(stamp, run.startNs)) return;
  run.baselines->Put(run.record.fullPath, {*cells, stamp, RenderingDay(run.record, HostDateNow())});
}

StatusCode PerFile(const std::u16string& folder, const WalkFile& file, ReadRun& run, ReadTally& tally) {
  ListContext& s = run.list;
  std::u16string wanted;
  if (IsSpreadsheetHost(s)) {
    if (!ListSheet().Bound()) {
      const StatusCode created = CreateListSheet(s);
      if (IsError(created)) {
        FinaliseList(s.command);
        return created;
      }
    }
    wanted = ListSheet().wantedFrames;
  }
  // The reading starts with the first file, once the list says which frames it wants.
  if (!run.ahead) {
    run.ahead = std::make_unique<ReadAhead>(run.tree, !wanted.empty(), FilesInFlight().inFlight,
                                            FilesInFlight().atOnce);
  }
  SetRecordFacts(folder, file.name, file.facts, run.record);
  ReadAhead::Slot& read = run.ahead->Take(run.taken++);
  const int readError = DecodeFileBytes(read.bytes, wanted, read.buffer, run.record, ReadOptions(s));
  if (const int error = readError; error != 0) {
    ++tally.failures;
    s.command.problems->Report(run.record.fullPath, status::kOpenReadFailed,
                               s.command.messages->Text(status::kOpenReadFailed),
                      EntryFactsProblem(error));
  }

  if (s.processedCount == 1) {
    run.totalSize = 0;
    run.totalDuration = 0;
  }
  run.totalSize += run.record.size;
  run.totalDuration += run.record.audio.duration;

  bool cancelled = false;
  if (s.processedCount % 20 == 0) {
    cancelled = s.command.progress->Step(UpdateProgress, u"in " + s.readFolder, FoundText(run),
                             u"total size: " + FormatThousands(static_cast<int64_t>(run.totalSize)) +
                                 u" bytes, total duration: " + FormatHms(run.totalDuration),
                             s.processedCount);
  }
  const StatusCode cancelCode = cancelled ? status::kReadCanceled : status::kOk;
  if (!IsSpreadsheetHost(s)) return cancelCode;
  RowDigester digest;
  const StatusCode code = WriteListRow(s, folder, run.record, &digest);
  if (!IsError(code) && readError == 0) RememberRow(run, file.facts, digest);
  return (cancelled && !IsError(code)) ? status::kReadCanceled : code;
}

// The walk over the folders the counting pass listed (and so over the files
// it counted), which lets the files be read ahead across folders; the notes of
// folders a stopped walk did not reach are dropped. The reading threads end
// before this returns.
StatusCode Walk(ReadRun& run, ReadTally& tally) {
  StatusCode result = status::kOk;
  for (const ListedFolder& folder : run.tree) {
    for (const WalkFile& file : folder.files) {
      ++run.list.processedCount;
      result = PerFile(folder.path, file, run, tally);
      if (result == status::kReadCanceled || IsError(result)) {
        tally.notes.resize(folder.notesEnd);
        run.ahead.reset();
        return result;
      }
    }
  }
  run.ahead.reset();
  return result;
}

std::u16string AskFolder(const CommandContext& context, std::u16string_view title) {
  HostApplication* app = SpreadsheetApplication(context);
  if (app == nullptr) return {};
  // The current folder is kept across the dialog, as the host's picker may change it.
  const std::u16string current = CurrentFolderGet();
  const auto answer = app->PickFolder(u"tagwell: " + std::u16string(title));
  if (!current.empty()) CurrentFolderSet(current);
  return answer.value_or(u"");
}

}  // namespace

std::u16string FormatHms(double days) {
  const int64_t seconds = static_cast<int64_t>(std::llround(std::fabs(days) * 86400.0));
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>((seconds / 60) % 60), static_cast<long long>(seconds % 60));
  return FromUtf8(buffer);
}

ReadTally ReadCommand(ListContext& s) {
  ProgressDisplay& progress = *s.command.progress;
  ReadTally tally;
  const bool subfolders = !s.command.shiftPressed;
  const std::u16string subText = subfolders ? u"(with subfolders)" : u"(without subfolders)";

  std::u16string folder = TrimBlanks(AskFolder(s.command, u"Select folder to read mp3 tags " + subText));
  if (folder.size() < 2) {
    tally.result = status::kReadCanceled;
    tally.cancelled = true;
    return tally;
  }
  if (folder.back() != u'/') folder += u'/';
  s.readFolder = folder;
  s.processedCount = 0;
  progress.Step(OpenProgress, {}, {}, {}, -1);

  // The counting pass lists the folders once; the walk then reads what it listed.
  ReadRun run(s, folder);
  run.subfolders = subfolders;
  const int32_t total = CountMp3(folder, run);
  tally.notes = run.walk.Notes();
  if (total > 0) {
    // The count's updates come every 20 files and are throttled: the last one
    // drawn is seldom the total, so the total is shown before the walk starts.
    progress.Step(ShowProgressNow, u"in " + folder, FoundText(run), u"");
    progress.Step(CloseProgress);
    progress.Step(OpenProgress, {}, {}, {}, total);
    s.readFolder = folder;
    s.processedCount = 0;
    const StatusCode result = Walk(run, tally);
    tally.result = result;
    tally.found = total;
    tally.listed = s.processedCount;
    tally.cancelled = result == status::kReadCanceled;
    if (result == status::kOk) {
      progress.Step(DisablePause);
      progress.Step(ShowProgressNow, u"in " + s.readFolder, subText,
                   FormatThousands(s.processedCount) + u" mp3 files successfully processed " + NowText(),
                   s.processedCount);  // the bar full: its updates came only every 20 files
      if (IsSpreadsheetHost(s) && s.command.settings.Flag(READ_Outline)) {
        const StatusCode closing = InsertSubtotals(s, kSubtotalsClose, u"").status;
        if (IsError(closing)) tally.result = closing;
      }
    }
    if (IsSpreadsheetHost(s) && run.baselines && ListSheet().Bound()) {
      run.baselines->Save(ListSheet().sheet->Parent(), *ListSheet().sheet);
    }
    if (IsSpreadsheetHost(s)) FinaliseList(s.command);
    s.tagBuffer.Release();
  } else if (total < 0) {
    progress.Step(CloseProgress);
    tally.result = status::kReadCanceled;
    tally.cancelled = true;
  } else {
    progress.Step(DisablePause);
    progress.Step(ShowProgressNow, u"in " + s.readFolder, subText, u"mp3 files not found " + NowText());
  }
  progress.Step(CloseProgress);
  return tally;
}

void SetFilesReadAhead(size_t inFlight, bool atOnce) { FilesInFlight() = {inFlight, atOnce}; }

void SetFolderPreparation(std::function<void(const std::string&)> prepare) {
  FolderPreparation() = std::move(prepare);
}

}  // namespace tagwell
