// The Make Playlist command: collects path, duration and title of the selected
// list rows, asks for the playlist file and its format, and hands the rows to the
// M3U or WPL writer. Also the pieces both writers share (relative paths, output).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/playlist_context.h"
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

// What a Make Playlist did, for the dispatcher and the front-end's result line.
struct PlaylistOutcome {
  bool notImplemented = false; // another host than a spreadsheet: nothing was done
  bool ran = false;            // the command collected rows (it runs on a spreadsheet)
  bool written = false;
  int32_t collected = 0;       // rows with an .mp3 path
  int32_t tracks = 0;          // tracks in the playlist
  int32_t rowsWithoutMp3 = 0;  // rows whose path cell names no .mp3 file
  int32_t pathsLeftOut = 0;    // tracks the format cannot hold (each reported)
  int32_t titlesReplaced = 0;  // #EXTINF titles with characters the code page lacks
  int32_t format = -1;         // the format chosen in the save dialog; -1 when none was
  std::u16string failure;      // why the playlist file could not be written; "" when it was not tried or was
};

// The command body (CommandId 1). The new default format is the outcome's
// `format`; the playlist's folder is kept in the context's `lastFolder`.
PlaylistOutcome MakePlaylist(PlaylistContext& context);

// The rows of the active window's selection whose full-path cell names an
// ".mp3" file; hidden rows drop out of a selection of several cells.
PlaylistItems CollectPlaylistRows(const CommandContext& command);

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
  std::u16string For(std::u16string_view trackPath);

 private:
  std::u16string playlistPath_;
  std::u16string playlistVolume_;
  std::u16string trackFolder_;
  std::u16string trackVolume_;
  bool absolute_;
};

// What a playlist writer did: kOk, or kSystemError with the reason (the
// failed attempt, the playlist's path and the system's error text).
struct PlaylistWrite {
  StatusCode status = status::kOk;
  std::u16string failure;
};

// Output of a playlist writer. The bytes are gathered in the shared TagBuffer
// and written in large pieces to a new file beside the playlist, which takes
// the playlist's name only when everything was written: a failed write never
// leaves a shortened playlist or destroys the one that was there.
class PlaylistFile {
 public:
  // The command's message table gives the text of a failed attempt.
  PlaylistFile(const CommandContext& command, std::u16string_view path);
  ~PlaylistFile();
  PlaylistFile(const PlaylistFile&) = delete;
  PlaylistFile& operator=(const PlaylistFile&) = delete;

  // Creates the new file; false on failure, with the reason in Failed().
  bool Create();
  void Append(std::string_view bytes);
  // Writes what is left, closes the file and puts it in place of the playlist.
  PlaylistWrite Finish();
  // Why Create failed.
  PlaylistWrite Failed() const { return {status::kSystemError, failure_}; }

 private:
  bool Flush();
  PlaylistWrite Fail(int error);

  const MessageTable* messages_;
  std::u16string path_;
  std::u16string failure_;
  std::string tempPath_;
  int fd_ = -1;
  TagBuffer buffer_;  // the pieces gathered for the next write
  size_t used_ = 0;
  int error_ = 0;  // the first failed write's errno
};

}  // namespace tagwell
