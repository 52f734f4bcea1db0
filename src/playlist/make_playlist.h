// The Make Playlist command: collects path, duration and title of the selected
// list rows, asks for the playlist file and its format, and hands the rows to the
// M3U or WPL writer. Also the pieces both writers share (relative paths, output).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/status.h"
#include "tags/tag_buffer.h"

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
  int32_t rowsLookedAt = 0;   // rows of the selection read, with an .mp3 path or not
};

// What the last Make Playlist did, for the front-end's result line.
struct PlaylistOutcome {
  bool ran = false;            // the command collected rows (it runs on a spreadsheet)
  bool written = false;
  int32_t collected = 0;       // rows with an .mp3 path
  int32_t tracks = 0;          // tracks in the playlist
  int32_t rowsWithoutMp3 = 0;  // rows whose path cell names no .mp3 file
  int32_t pathsLeftOut = 0;    // tracks the format cannot hold (each reported)
  int32_t titlesReplaced = 0;  // #EXTINF titles with characters the code page lacks
};
const PlaylistOutcome& LastPlaylistOutcome();

// The command body (CommandId 1).
void MakePlaylist();

// The rows of the active window's selection whose full-path cell names an
// ".mp3" file; hidden rows drop out of a selection of several cells.
PlaylistItems CollectPlaylistRows();

// The track's path relative to the folder of the playlist ("../Album/01.mp3"),
// or the track's path unchanged when the two lie on different volumes (file
// systems, told apart by their mount points) or the track's path is not absolute.
std::u16string RelativePath(std::u16string_view playlistPath, std::u16string_view trackPath);

// The path lines of one playlist: each track's path when SHIFT was held, else
// RelativePath. The volume of a folder is looked up once for a run of tracks
// in that folder, so a long playlist costs few file system calls.
class TrackLines {
 public:
  // `absolute`: every line is the track's own path (SHIFT held).
  TrackLines(std::u16string_view playlistPath, bool absolute);
  // Absolute when SHIFT is held in this run.
  explicit TrackLines(std::u16string_view playlistPath);
  std::u16string For(std::u16string_view trackPath);

 private:
  std::u16string playlistPath_;
  std::u16string playlistVolume_;
  std::u16string trackFolder_;
  std::u16string trackVolume_;
  bool absolute_;
};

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
  TagBuffer buffer_;  // the pieces gathered for the next write
  size_t used_ = 0;
  int error_ = 0;  // the first failed write's errno
};

}  // namespace tagwell
