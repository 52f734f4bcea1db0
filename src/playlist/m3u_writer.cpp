// The M3U writer: a byte-order mark for the UTF-8 form, "#EXTM3U" and one
// "#EXTINF:" line per track with a duration when the list has durations, and
// one path line per track (the file name's bytes), each line ended by CR LF.

#include "playlist/m3u_writer.h"

#include "playlist/make_playlist.h"
#include "support/codepages.h"
#include "support/path_bytes.h"
#include "support/paths.h"
#include "support/text.h"

namespace tagwell {
namespace {

// A line break inside a title would start a line of its own in the playlist;
// it becomes a blank.
std::u16string OneLine(std::u16string text) {
  for (char16_t& c : text) {
    if (c == u'\r' || c == u'\n') c = u' ';
  }
  return text;
}

}  // namespace

PlaylistWrite WriteM3u(const CommandContext& command, const std::vector<std::u16string>& paths, const std::vector<int32_t>& durations,
                    const std::vector<std::u16string>& titles, std::u16string_view playlistPath,
                    PlaylistFormat format, std::vector<std::u16string>* replacedTitles) {
  PlaylistFile file(command, playlistPath);
  if (!file.Create()) return file.Failed();

  const bool utf8 = format == kPlaylistM3u8;
  // Text lines in the playlist's encoding; true when every character had its place.
  auto addLine = [&](std::u16string_view line) {
    if (utf8) {
      file.Append(ToUtf8(line) + "\r\n");
      return true;
    }
    const EncodedText encoded = SystemCodePages().ToBytes(line, command.codePage);
    file.Append(encoded.bytes + "\r\n");
    return !encoded.usedDefaultChar;
  };

  const bool extended = !(durations.empty() || (durations.size() == 1 && durations.front() == -1));
  if (utf8) file.Append("\xEF\xBB\xBF");
  if (extended) addLine(u"#EXTM3U");

  TrackLines lines(playlistPath, command.shiftPressed);
  for (size_t i = 0; i < paths.size() && !paths[i].empty(); ++i) {
    const std::u16string& path = paths[i];
    // A path with a line break cannot be written as one line of a playlist
    // (MakePlaylist leaves such tracks out and says so).
    if (path.find_first_of(u"\r\n") != std::u16string::npos) continue;
    if (extended && i < durations.size() && durations[i] > 0) {
      std::u16string title = i < titles.size() ? titles[i] : std::u16string();
      if (title.empty()) {
        title = PathFileName(path);
        title.resize(title.size() >= 4 ? title.size() - 4 : 0);  // without ".mp3"
      }
      title = OneLine(std::move(title));
      if (!addLine(u"#EXTINF:" + FromUtf8(std::to_string(durations[i])) + u"," + title) && replacedTitles) {
        replacedTitles->push_back(title + u": " + path);
      }
    }

    // Format 1 asks for short (8.3) names; Linux has none (PathShort is always
    // empty), so it writes the names themselves, as format 0 does.
    std::u16string line = lines.For(path);
    // A relative path starting with "#" would read as a comment line.
    if (!line.empty() && line.front() == u'#') line.insert(0, u"./");
    // A Linux file name is its bytes: the path line is written as those bytes
    // (UTF-8, and each "\xHH" as its byte) whatever the playlist's code page,
    // so that a player opens the very file.
    file.Append(ToNativePath(line) + "\r\n");
  }
  return file.Finish();
}

}  // namespace tagwell
