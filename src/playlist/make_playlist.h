// The Make Playlist command: collects path, duration and title of the selected
// list rows, asks for the playlist file and its format, and hands the rows to the
// M3U or WPL writer. Also the pieces both writers share (relative paths, output).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/status.h"

namespace tagwell {

// The rows collected for one playlist, as parallel lists in row order. Without
// a duration column `durations` is the single entry -1; without a title column
// `titles` is the single entry "". Unused entries at the end stay empty; the
// writers stop at the first empty path.
struct PlaylistItems {
  std::vector<std::u16string> paths{u""};
  std::vector<int32_t> durations{-1};
  std::vector<std::u16string> titles{u""};
  int32_t totalDuration = 0;  // whole seconds; 0 without a duration column
};

// The command body (CommandId 1).
void MakePlaylist();

// The rows of the active window's selection whose full-path cell names an
// ".mp3" file; hidden rows drop out of a selection of several cells.
PlaylistItems CollectPlaylistRows();

// The track's path relative to the folder of the playlist ("../Album/01.mp3"),
// or the track's path unchanged when the two do not share their first component.
std::u16string RelativePath(std::u16string_view playlistPath, std::u16string_view trackPath);

// The folder of the last playlist written (with trailing "/"), kept while the
// add-in is loaded; "" at first.
std::u16string& LastPlaylistFolder();

// Output of a playlist writer. The bytes are gathered in the shared TagBuffer
// and written in large pieces to a new file beside the playlist, which takes
// the playlist's name only when everything was written: a failed write never
// leaves a shortened playlist or destroys the one that was there.
class PlaylistFile {
 public:
  explicit PlaylistFile(std::u16string_view path);
  ~PlaylistFile();
  PlaylistFile(const PlaylistFile&) = delete;
  PlaylistFile& operator=(const PlaylistFile&) = delete;

  // Creates the new file; false (with the reason in the message slot) on failure.
  bool Create();
  void Append(std::string_view bytes);
  // Writes what is left, closes the file and puts it in place of the playlist.
  // kOk, or kSystemError with the reason in the message table's slot 5.
  StatusCode Finish();

 private:
  bool Flush();
  StatusCode Fail(int error);

  std::u16string path_;
  std::string tempPath_;
  int fd_ = -1;
  size_t used_ = 0;
  int error_ = 0;  // the first failed write's errno
};

}  // namespace tagwell
