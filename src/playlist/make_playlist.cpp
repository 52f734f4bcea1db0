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
#include <set>
#include <utility>

#include "core/addin.h"
#include "core/addin_state.h"
#include "core/dialogs.h"
#include "core/settings.h"
#include "core/shell.h"
#include "listsheet/list_sheet.h"
#include "playlist/m3u_writer.h"
#include "playlist/playlist_formats.h"
#include "playlist/wpl_writer.h"
#include "support/files.h"
#include "support/path_bytes.h"
#include "support/paths.h"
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

// The tracks a WPL playlist can hold: a name that is not UTF-8 (a path with
// "\xHH" bytes) cannot stand in its UTF-8 document, so it is left out, with its
// duration, and named in `leftOut` (one line each).
struct WplTracks {
  std::vector<std::u16string> paths;
  int32_t totalDuration = 0;
  std::u16string leftOut;
};

WplTracks TracksForWpl(const PlaylistItems& items) {
  WplTracks tracks;
  tracks.totalDuration = items.totalDuration;
  for (size_t i = 0; i < items.paths.size() && !items.paths[i].empty(); ++i) {
    if (!HoldsRawBytes(items.paths[i])) {
      tracks.paths.push_back(items.paths[i]);
      continue;
    }
    tracks.leftOut += u"\r\n" + items.paths[i];
    if (i < items.durations.size() && items.durations[i] > 0) tracks.totalDuration -= items.durations[i];
  }
  return tracks;
}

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

}  // namespace

std::u16string& LastPlaylistFolder() {
  static std::u16string folder;
  return folder;
}

PlaylistItems CollectPlaylistRows() {
  PlaylistItems items;
  HostApplication* app = SpreadsheetApplication();
  if (app == nullptr) return items;
  Window* window = app->ActiveWindow();
  if (window == nullptr) return items;
  std::unique_ptr<Range> range = window->RangeSelection();
  if (range == nullptr) return items;
  // Rows hidden by a filter or a collapsed outline drop out of a selection of
  // several cells; a single cell is taken as it is.
  if (range->Count() >= 2) {
    range = range->VisibleCells();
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

  // Blocks of the same rows selected in several columns count once, also when
  // hidden rows have split each column's block into pieces (the pieces of one
  // column then come between the same pieces of the next).
  struct Block {
    int32_t firstRow;
    int32_t rowCount;
  };
  std::vector<Block> blocks;
  std::set<std::pair<int32_t, int32_t>> taken;
  size_t rowTotal = 0;
  for (int32_t i = 1; i <= range->AreaCount(); ++i) {
    const std::unique_ptr<Range> area = range->Area(i);
    if (area == nullptr) continue;
    const Block block{area->Row(), area->RowCount()};
    if (!taken.insert({block.firstRow, block.rowCount}).second) continue;
    blocks.push_back(block);
    rowTotal += static_cast<size_t>(block.rowCount);
  }
  if (blocks.empty()) return items;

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
  if (playlistPath.empty()) return std::u16string(trackPath);
  const std::vector<std::u16string_view> list = SplitAtSlash(playlistPath);
  const std::vector<std::u16string_view> track = SplitAtSlash(trackPath);
  // Paths on Linux are compared exactly: two names that differ in letter case
  // are two folders.
  if (list.front() != track.front()) return std::u16string(trackPath);
  // The playlist's folders are its parts between the first and the file name;
  // matching stops before the track's file name so that a result always names it.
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

void MakePlaylist() {
  AddInState& s = State();
  if (s.hostKind != kHostSpreadsheet) {
    ShowNotImplemented();
    return;
  }
  const PlaylistItems items = CollectPlaylistRows();
  HostApplication* app = SpreadsheetApplication();
  if (items.paths.empty() || items.paths.front().empty() || app == nullptr) {
    SetLastCommandFailed(true);  // nothing usable selected: no playlist, no message
    return;
  }

  const std::u16string currentFolder = CurrentFolderGet();
  std::u16string& lastFolder = LastPlaylistFolder();
  if (lastFolder.empty() || PathClassify(lastFolder) != 2) lastFolder = WithTrailingSlash(currentFolder);

  int32_t defaultFormat = s.settings.Int(PLAYLIST_DefaultFormat);
  if (defaultFormat < kPlaylistM3uAnsi || defaultFormat > kPlaylistWpl) defaultFormat = kPlaylistWpl;
  SaveFileRequest request;
  request.title = std::u16string(kProductName) + u": Save selected tracks as new playlist (" +
                  (s.shiftPressed ? u"using absolute path)" : u"using relative path if possible)");
  request.initialFolder = lastFolder;
  request.initialName = u"New playlist";
  for (int i = 0; i < 4; ++i) {
    const std::u16string& name = s.playlistFormats[static_cast<size_t>(i)];
    const std::u16string_view pattern = kPatterns[i];
    request.filters.emplace_back(name + u" (" + std::u16string(pattern) + u")", std::u16string(pattern));
  }
  request.filterIndex = defaultFormat + 1;
  const std::optional<SaveFileChoice> choice = app->GetSaveAsFilename(request);
  if (!choice || choice->path.empty()) {
    SetLastCommandFailed(true);
    return;
  }

  if (!currentFolder.empty()) CurrentFolderSet(currentFolder);
  lastFolder = PathFolder(choice->path);
  int32_t format = choice->filterIndex - 1;
  if (format < kPlaylistM3uAnsi || format > kPlaylistWpl) format = defaultFormat;

  // The format decides the writer whatever extension the chosen name has.
  StatusCode written;
  if (format == kPlaylistWpl) {
    const WplTracks tracks = TracksForWpl(items);
    written = WriteWpl(tracks.paths, tracks.totalDuration, choice->path);
    if (!tracks.leftOut.empty()) {
      ShowMessage(u"Not in the playlist: a WPL playlist is UTF-8 text and cannot hold these names, which are "
                  u"not (make an M3U playlist, or rename the files):" + tracks.leftOut,
                  std::u16string(kProductName) + std::u16string(kWarningTitleSuffix), MessageIcon::Warning);
    }
  } else {
    written = WriteM3u(items.paths, items.durations, items.titles, choice->path, static_cast<PlaylistFormat>(format));
  }
  if (written != status::kOk) {
    ShowMessage(s.messages.Text(written), std::u16string(kProductName) + std::u16string(kWarningTitleSuffix),
                MessageIcon::Warning);
    SetLastCommandFailed(true);
  }

  if (format != s.settings.Int(PLAYLIST_DefaultFormat)) {
    s.settings[PLAYLIST_DefaultFormat] = format;
    s.settingsSaved = false;
  }
  if (written == status::kOk && s.settings.Flag(PLAYLIST_OpenPlayListFolderAfterCreation)) ShellRun(lastFolder);
}

// ---- PlaylistFile ----

PlaylistFile::PlaylistFile(std::u16string_view path) : path_(path) {}

PlaylistFile::~PlaylistFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

StatusCode PlaylistFile::Fail(int error) {
  std::u16string text = State().messages.Text(status::kCreateFailed);
  if (text.empty()) text = u"Failed attempt to create new file for writing";
  text += u"\r\n" + path_;
  const std::u16string reason = SystemErrorText(error);
  if (!reason.empty()) text += u"\r\n" + reason;
  State().messages.SetText(status::kSystemError, std::move(text));
  return status::kSystemError;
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
  TagBuffer& buffer = State().tagBuffer;
  if (!buffer.Start()) buffer.Release();  // without memory every piece is written directly
  used_ = 0;
  return true;
}

bool PlaylistFile::Flush() {
  if (used_ == 0 || error_ != 0) {
    used_ = 0;
    return error_ == 0;
  }
  if (!WriteFully(fd_, State().tagBuffer.data(), used_)) error_ = errno != 0 ? errno : EIO;
  used_ = 0;
  return error_ == 0;
}

void PlaylistFile::Append(std::string_view bytes) {
  if (fd_ < 0 || error_ != 0 || bytes.empty()) return;
  TagBuffer& buffer = State().tagBuffer;
  if (used_ + bytes.size() > buffer.size() && !Flush()) return;
  if (bytes.size() > buffer.size()) {
    // A piece larger than the whole buffer goes straight to the file.
    if (!WriteFully(fd_, bytes.data(), bytes.size())) error_ = errno != 0 ? errno : EIO;
    return;
  }
  std::copy(bytes.begin(), bytes.end(), buffer.data() + used_);
  used_ += bytes.size();
}

StatusCode PlaylistFile::Finish() {
  if (fd_ < 0) return Fail(error_ != 0 ? error_ : EBADF);
  Flush();
  if (error_ == 0 && ::fsync(fd_) != 0) error_ = errno;
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ == 0 && ::rename(tempPath_.c_str(), ToNativePath(path_).c_str()) != 0) error_ = errno;
  if (error_ != 0) return Fail(error_);
  tempPath_.clear();
  return status::kOk;
}

}  // namespace tagwell
