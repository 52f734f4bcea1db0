// The Make Playlist command: the selected rows are read through the list's
// column names, the save dialog chooses file and format, a writer makes the file,
// the format becomes the new default and the playlist's folder may be opened.

#include "playlist/make_playlist.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>

#include "listsheet/list_sheet.h"
#include "playlist/m3u_writer.h"
#include "playlist/playlist_formats.h"
#include "playlist/wpl_writer.h"
#include "support/atomic_file.h"
#include "support/codepages.h"
#include "support/dialogs.h"
#include "support/files.h"
#include "support/message_table.h"
#include "support/path_bytes.h"
#include "support/paths.h"
#include "support/row_selection.h"
#include "support/settings_table.h"
#include "support/text.h"
#include "support/workbook.h"

namespace tagwell {
namespace {

// Message "Failed attempt to create new file for writing".

constexpr std::u16string_view kPatterns[] = {u"*.m3u", u"*.m3u", u"*.m3u8", u"*.wpl"};

// A cell's value as text: texts as they are, numbers in their shortest form,
// Booleans as TRUE/FALSE; empty cells and errors give "".
std::u16string CellText(const HostValue& value) {
  if (value.IsText()) return value.AsText();
  if (value.IsNumber() || value.IsDate()) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value.AsNumber());
    return FromUtf8(buffer);
  }
  if (value.IsBoolean()) return value.AsBoolean() ? u"TRUE" : u"FALSE";
  return {};
}

// Element i (0-based) of a one-column block value: an array for several
// cells, a scalar for one.
HostValue BlockElement(const HostValue& block, int32_t i) {
  if (!block.IsArray()) return i == 0 ? block : HostValue();
  const HostArray& a = block.AsArray();
  return a.At(a.RowLower() + i, a.ColumnLower());
}

// The sheet column a list column name refers to on `sheet`; 0 when the name
// does not exist or refers to cells elsewhere.
int32_t NamedColumn(Worksheet& sheet, std::u16string_view columnName) {
  WorkbookName* name = sheet.Parent().FindName(columnName);
  if (name == nullptr) return 0;
  const std::unique_ptr<Range> range = name->RefersToRange();
  if (range == nullptr || &range->Sheet() != &sheet) return 0;
  return range->Column();
}

// A number of seconds as a 32-bit integer, rounded by `round`; out-of-range
// and undefined values are held at the limits (0 for not-a-number).
template <typename Round>
int32_t WholeSeconds(double seconds, Round round) {
  if (std::isnan(seconds)) return 0;
  const double r = round(seconds);
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

std::u16string WithTrailingSlash(std::u16string folder) {
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  return folder;
}

// The number of the code page a setting stands for (0, 1 and 2 resolved).
std::u16string CodePageNumberText(uint32_t codePage) {
  const std::optional<CodePageInfo> info = SystemCodePages().Info(codePage);
  return Decimal(info ? info->number : codePage);
}

// Whether the text has bytes as a file name: a NUL or an unpaired surrogate
// (typed into a cell, never read from a folder) has none.
bool HasFileNameBytes(std::u16string_view path) {
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    if (c == u'\0' || (c >= 0xDC00 && c <= 0xDFFF)) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == path.size() || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

// Why a playlist of the format cannot name a track; "" when it can.
std::u16string_view WhyNotHoldable(std::u16string_view path, int32_t format) {
  if (path.find_first_of(u"\r\n") != std::u16string_view::npos) {
    return u"a path with a line break cannot be one line of a playlist";
  }
  if (!HasFileNameBytes(path)) return u"the path holds a character that no file name has";
  if (format == kPlaylistWpl && HoldsRawBytes(path)) {
    return u"a WPL playlist is UTF-8 text and cannot hold a name that is not UTF-8 "
           u"(make an M3U playlist, or rename the file)";
  }
  return {};
}

// The tracks a playlist of the format can hold, with their durations and
// titles; the others are named in `leftOut` under their reasons, and their
// durations leave the total.
struct HoldableTracks {
  PlaylistItems items;
  std::vector<std::pair<std::u16string_view, std::u16string>> leftOut;  // reason, path
};

HoldableTracks TracksTheFormatHolds(const PlaylistItems& all, int32_t format) {
  HoldableTracks out;
  PlaylistItems& kept = out.items;
  const bool durations = !(all.durations.size() == 1 && all.durations.front() == -1);
  const bool titles = !(all.titles.size() == 1 && all.titles.front().empty());
  kept.paths.clear();
  if (durations) kept.durations.clear();
  if (titles) kept.titles.clear();
  kept.totalDuration = all.totalDuration;
  kept.rowsLookedAt = all.rowsLookedAt;
  for (size_t i = 0; i < all.paths.size() && !all.paths[i].empty(); ++i) {
    const int32_t seconds = durations && i < all.durations.size() ? all.durations[i] : 0;
    const std::u16string_view reason = WhyNotHoldable(all.paths[i], format);
    if (!reason.empty()) {
      out.leftOut.emplace_back(reason, all.paths[i]);
      if (seconds > 0) kept.totalDuration = std::max(0, kept.totalDuration - seconds);
      continue;
    }
    kept.paths.push_back(all.paths[i]);
    if (durations) kept.durations.push_back(seconds);
    if (titles) kept.titles.push_back(i < all.titles.size() ? all.titles[i] : std::u16string());
  }
  if (kept.paths.empty()) kept.paths.emplace_back();
  return out;
}

// A warning of the command.
void Warn(MessageBoxes& dialogs, std::u16string_view text) {
  dialogs.Show(text, std::u16string(kProductName) + std::u16string(kWarningTitleSuffix), MessageIcon::Warning);
}

// One warning per reason, naming the tracks left out for it.
void ReportLeftOut(MessageBoxes& dialogs, const std::vector<std::pair<std::u16string_view, std::u16string>>& leftOut) {
  std::vector<std::u16string_view> reasons;
  for (const auto& [reason, path] : leftOut) {
    if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) reasons.push_back(reason);
  }
  for (const std::u16string_view reason : reasons) {
    std::u16string text = u"Not in the playlist: " + std::u16string(reason) + u":";
    for (const auto& [why, path] : leftOut) {
      if (why == reason) text += u"\r\n" + path;
    }
    Warn(dialogs, text);
  }
}

// The selection without a block whose rows are those of the block just before
// it: the same rows selected in several columns count once, while a block
// chosen again after another one is taken again. Compared on the blocks as
// selected, before hidden rows split them into pieces.
std::unique_ptr<Range> WithoutRepeatedBlocks(const Range& selection) {
  std::unique_ptr<Range> kept;
  int32_t lastFirst = -1;
  int32_t lastCount = -1;
  for (int32_t i = 1; i <= selection.AreaCount(); ++i) {
    std::unique_ptr<Range> area = selection.Area(i);
    if (area == nullptr) continue;
    const int32_t first = area->Row();
    const int32_t count = area->RowCount();
    if (first == lastFirst && count == lastCount) continue;
    lastFirst = first;
    lastCount = count;
    kept = kept == nullptr ? std::move(area) : kept->Union(*area);
    if (kept == nullptr) return nullptr;
  }
  return kept;
}

bool IsAbsolutePath(std::u16string_view path) { return !path.empty() && path.front() == u'/'; }

std::vector<std::u16string_view> SplitAtSlash(std::u16string_view text) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(u'/', start);
    parts.push_back(text.substr(start, at == std::u16string_view::npos ? std::u16string_view::npos : at - start));
    if (at == std::u16string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// The track's path relative to the playlist's folder, both absolute paths on
// one volume.
std::u16string RelativeOnOneVolume(std::u16string_view playlistPath, std::u16string_view trackPath) {
  const std::vector<std::u16string_view> list = SplitAtSlash(playlistPath);
  const std::vector<std::u16string_view> track = SplitAtSlash(trackPath);
  // Paths on Linux are compared exactly: two names that differ in letter case
  // are two folders. The playlist's folders are its parts between the first
  // and the file name; matching stops before the track's file name so that a
  // result always names it.
  size_t matched = 0;
  const size_t folders = list.size() - 1;
  while (1 + matched < folders && 1 + matched < track.size() - 1 && list[1 + matched] == track[1 + matched]) {
    ++matched;
  }
  std::u16string result;
  for (size_t i = 1 + matched; i < folders; ++i) result += u"../";
  for (size_t i = 1 + matched; i < track.size(); ++i) {
    result += track[i];
    if (i + 1 < track.size()) result += u'/';
  }
  return result;
}

}  // namespace

PlaylistItems CollectPlaylistRows(const CommandContext& command) {
  PlaylistItems items;
  HostApplication* app = command.workbooks;
  if (app == nullptr) return items;
  Window* window = app->ActiveWindow();
  if (window == nullptr) return items;
  std::unique_ptr<Range> range = window->RangeSelection();
  if (range == nullptr) return items;
  const bool severalCells = range->Count() >= 2;
  range = WithoutRepeatedBlocks(*range);
  if (range == nullptr) return items;
  // Hidden rows drop out of a selection of several cells (rows named on the
  // command line only when hidden by hand); a single cell is taken as it is.
  if (severalCells) {
    range = TakeSelectedRows(*range, command.rowsNamed);
    if (range == nullptr) return items;
  }
  Worksheet& sheet = range->Sheet();
  const std::unique_ptr<Range> used = sheet.UsedRange();
  if (used == nullptr) return items;
  range = range->Intersect(*used);
  if (range == nullptr) return items;

  const int32_t pathColumn = NamedColumn(sheet, u"kzr_FileNameFull");
  if (pathColumn == 0) return items;
  const int32_t durationColumn = NamedColumn(sheet, u"kzr_FileDuration");
  const int32_t playlistTitleColumn = NamedColumn(sheet, u"kzr_plTitle");
  const int32_t titleColumn = NamedColumn(sheet, u"v2_TIT2");

  struct Block {
    int32_t firstRow;
    int32_t rowCount;
  };
  std::vector<Block> blocks;
  size_t rowTotal = 0;
  for (int32_t i = 1; i <= range->AreaCount(); ++i) {
    const std::unique_ptr<Range> area = range->Area(i);
    if (area == nullptr) continue;
    blocks.push_back({area->Row(), area->RowCount()});
    rowTotal += static_cast<size_t>(blocks.back().rowCount);
  }
  if (blocks.empty()) return items;

  items.rowsLookedAt = static_cast<int32_t>(std::min<size_t>(rowTotal, INT32_MAX));
  items.paths.assign(rowTotal, {});
  if (durationColumn != 0) items.durations.assign(rowTotal, 0);
  if (playlistTitleColumn != 0 || titleColumn != 0) items.titles.assign(rowTotal, {});

  // One value per column and block: a cell-by-cell read of a long list costs
  // a host call per cell.
  auto blockValue = [&](int32_t column, const Block& block, bool asNumbers) {
    if (column == 0) return HostValue();
    const std::unique_ptr<Range> cells = sheet.CellRange(block.firstRow, column, block.firstRow + block.rowCount - 1, column);
    if (cells == nullptr) return HostValue();
    return asNumbers ? cells->Value2() : cells->Value();
  };

  size_t next = 0;
  double secondsSum = 0;
  for (const Block& block : blocks) {
    const HostValue pathCells = blockValue(pathColumn, block, false);
    const HostValue durationCells = blockValue(durationColumn, block, true);
    const HostValue playlistTitleCells = blockValue(playlistTitleColumn, block, false);
    const HostValue titleCells = blockValue(titleColumn, block, false);
    for (int32_t r = 0; r < block.rowCount; ++r) {
      std::u16string path = TrimBlanks(CellText(BlockElement(pathCells, r)));
      if (!IsMp3Name(path)) continue;
      if (durationColumn != 0) {
        const HostValue cell = BlockElement(durationCells, r);
        const double seconds = cell.IsNumber() ? cell.AsNumber() * 86400 : 0;
        if (std::isfinite(seconds)) {
          // Halves go to the even neighbour (the default rounding mode).
          items.durations[next] = WholeSeconds(seconds, [](double v) { return std::nearbyint(v); });
          secondsSum += seconds;
        }
      }
      std::u16string title;
      if (playlistTitleColumn != 0) title = TrimBlanks(CellText(BlockElement(playlistTitleCells, r)));
      if (title.empty() && titleColumn != 0) title = TrimBlanks(CellText(BlockElement(titleCells, r)));
      if (!title.empty()) items.titles[next] = std::move(title);
      items.paths[next++] = std::move(path);
    }
  }
  // Halves of the total are rounded up.
  if (secondsSum > 0) items.totalDuration = WholeSeconds(secondsSum, [](double v) { return std::floor(v + 0.5); });
  return items;
}

std::u16string RelativePath(std::u16string_view playlistPath, std::u16string_view trackPath) {
  return TrackLines(playlistPath, false).For(trackPath);
}

// The volume is the file system: a playlist on one keeps absolute paths to
// tracks on another, which stay valid when either is mounted elsewhere.
TrackLines::TrackLines(std::u16string_view playlistPath, bool absolute)
    : playlistPath_(playlistPath), absolute_(absolute) {
  if (!absolute_ && IsAbsolutePath(playlistPath_)) playlistVolume_ = VolumeRoot(PathFolder(playlistPath_));
}

std::u16string TrackLines::For(std::u16string_view trackPath) {
  if (absolute_ || !IsAbsolutePath(playlistPath_) || !IsAbsolutePath(trackPath)) return std::u16string(trackPath);
  const std::u16string folder = PathFolder(trackPath);
  if (folder != trackFolder_ || trackVolume_.empty()) {
    trackFolder_ = folder;
    trackVolume_ = VolumeRoot(folder);
  }
  if (trackVolume_ != playlistVolume_) return std::u16string(trackPath);
  return RelativeOnOneVolume(playlistPath_, trackPath);
}

PlaylistOutcome MakePlaylist(PlaylistContext& context) {
  const CommandContext& command = context.command;
  PlaylistOutcome outcome;
  if (command.hostKind != kHostSpreadsheet) {
    outcome.notImplemented = true;
    return outcome;
  }
  outcome.ran = true;
  const PlaylistItems items = CollectPlaylistRows(command);
  const auto kept = std::find(items.paths.begin(), items.paths.end(), std::u16string()) - items.paths.begin();
  outcome.collected = static_cast<int32_t>(kept);
  outcome.rowsWithoutMp3 = std::max<int32_t>(0, items.rowsLookedAt - outcome.collected);
  HostApplication* app = command.workbooks;
  // Nothing usable selected: no playlist, no message.
  if (items.paths.empty() || items.paths.front().empty() || app == nullptr) return outcome;

  const std::u16string currentFolder = CurrentFolderGet();
  std::u16string& lastFolder = context.lastFolder;
  if (lastFolder.empty() || PathClassify(lastFolder) != 2) lastFolder = WithTrailingSlash(currentFolder);

  int32_t defaultFormat = command.settings.Int(PLAYLIST_DefaultFormat);
  if (defaultFormat < kPlaylistM3uAnsi || defaultFormat > kPlaylistWpl) defaultFormat = kPlaylistWpl;
  SaveFileRequest request;
  request.title = std::u16string(kProductName) + u": Save selected tracks as new playlist (" +
                  (command.shiftPressed ? u"using absolute path)" : u"using relative path if possible)");
  request.initialFolder = lastFolder;
  request.initialName = u"New playlist";
  for (int i = 0; i < 4; ++i) {
    const std::u16string& name = context.formatNames[static_cast<size_t>(i)];
    const std::u16string_view pattern = kPatterns[i];
    request.filters.emplace_back(name + u" (" + std::u16string(pattern) + u")", std::u16string(pattern));
  }
  request.filterIndex = defaultFormat + 1;
  const std::optional<SaveFileChoice> choice = app->GetSaveAsFilename(request);
  if (!choice || choice->path.empty()) return outcome;

  if (!currentFolder.empty()) CurrentFolderSet(currentFolder);
  lastFolder = PathFolder(choice->path);
  int32_t format = choice->filterIndex - 1;
  if (format < kPlaylistM3uAnsi || format > kPlaylistWpl) format = defaultFormat;
  outcome.format = format;

  // The format decides the writer whatever extension the chosen name has.
  const HoldableTracks holdable = TracksTheFormatHolds(items, format);
  MessageBoxes& dialogs = *command.dialogs;
  ReportLeftOut(dialogs, holdable.leftOut);
  const PlaylistItems& tracks = holdable.items;
  outcome.pathsLeftOut = static_cast<int32_t>(holdable.leftOut.size());
  // Every track left out: no playlist, the reasons said above.
  if (tracks.paths.front().empty()) return outcome;
  PlaylistWrite written;
  if (format == kPlaylistWpl) {
    written = WriteWpl(command, tracks.paths, tracks.totalDuration, choice->path);
  } else {
    std::vector<std::u16string> replacedTitles;
    written = WriteM3u(command, tracks.paths, tracks.durations, tracks.titles, choice->path,
                       static_cast<PlaylistFormat>(format), &replacedTitles);
    if (written.status == status::kOk && !replacedTitles.empty()) {
      outcome.titlesReplaced = static_cast<int32_t>(replacedTitles.size());
      std::u16string text = u"These titles have characters that code page " +
                            CodePageNumberText(command.codePage) +
                            u" cannot hold; the playlist has the code page's default character in their place "
                            u"(an m3u8 playlist keeps every character):";
      for (const std::u16string& line : replacedTitles) text += u"\r\n" + line;
      Warn(dialogs, text);
    }
  }
  if (written.status != status::kOk) {
    outcome.failure = std::move(written.failure);
    Warn(dialogs, outcome.failure);
    return outcome;
  }
  outcome.written = true;
  outcome.tracks = static_cast<int32_t>(
      std::find(tracks.paths.begin(), tracks.paths.end(), std::u16string()) - tracks.paths.begin());
  if (command.settings.Flag(PLAYLIST_OpenPlayListFolderAfterCreation)) context.desktop.Open(lastFolder);
  return outcome;
}

// ---- PlaylistFile ----

PlaylistFile::PlaylistFile(const CommandContext& command, std::u16string_view path)
    : messages_(command.messages), path_(path) {}

PlaylistFile::~PlaylistFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

PlaylistWrite PlaylistFile::Fail(int error) {
  std::u16string text = messages_ != nullptr ? messages_->Text(status::kCreateFailed) : std::u16string();
  if (text.empty()) text = u"Failed attempt to create new file for writing";
  text += u"\r\n" + path_;
  const std::u16string reason = SystemErrorText(error);
  if (!reason.empty()) text += u"\r\n" + reason;
  failure_ = std::move(text);
  return Failed();
}

bool PlaylistFile::Create() {
  // A new name in the playlist's folder (short, whatever the playlist's name);
  // the umask decides its permissions as for any file the user makes.
  const std::string folder = path_.find(u'/') == std::u16string::npos ? std::string() : ToNativePath(PathFolder(path_));
  int error = 0;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    tempPath_ = folder + ".tagwell-playlist-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = fd_ < 0 ? errno : 0;
    if (error != 0 && error != EEXIST) break;
  }
  if (fd_ < 0) {
    error_ = error;
    tempPath_.clear();
    Fail(error_);
    return false;
  }
  if (!buffer_.Start()) buffer_.Release();  // without memory every piece is written directly
  used_ = 0;
  return true;
}

bool PlaylistFile::Flush() {
  if (used_ == 0 || error_ != 0) {
    used_ = 0;
    return error_ == 0;
  }
  if (!WriteFully(fd_, buffer_.data(), used_)) error_ = errno != 0 ? errno : EIO;
  used_ = 0;
  return error_ == 0;
}

void PlaylistFile::Append(std::string_view bytes) {
  if (fd_ < 0 || error_ != 0 || bytes.empty()) return;
  if (used_ + bytes.size() > buffer_.size() && !Flush()) return;
  if (bytes.size() > buffer_.size()) {
    // A piece larger than the whole buffer goes straight to the file.
    if (!WriteFully(fd_, bytes.data(), bytes.size())) error_ = errno != 0 ? errno : EIO;
    return;
  }
  std::copy(bytes.begin(), bytes.end(), buffer_.data() + used_);
  used_ += bytes.size();
}

PlaylistWrite PlaylistFile::Finish() {
  if (fd_ < 0) return Fail(error_ != 0 ? error_ : EBADF);
  Flush();
  const int fd = std::exchange(fd_, -1);
  if (error_ != 0) {
    ::close(fd);  // the destructor removes the unfinished file
    return Fail(error_);
  }
  // A failed replacement has removed the new file already.
  const bool replaced = AtomicReplace(fd, tempPath_, ToNativePath(path_), Durability::Flush) == ReplaceOutcome::Done;
  tempPath_.clear();
  return replaced ? PlaylistWrite{} : Fail(errno);
}

}  // namespace tagwell
