// Fixtures of the tag writer tests: a private temporary folder, MPEG audio frames
// that decoders accept, ID3v2 and ID3v1 byte builders, the audio slice of a file,
// a fresh add-in state for writing, and runners for the independent readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tags/id3v1_reader.h"
#include "tags/id3v2_reader.h"
#include "tags/tag_buffer.h"
#include "tags/tag_options.h"

namespace tagwell::testing {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / name; }

 private:
  fs::path path_;
};

std::string ReadBytes(const fs::path& path);
void WriteBytes(const fs::path& path, std::string_view bytes);

// `count` MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz, 417 bytes each) of
// silence whose ancillary bytes vary with `seed`, so that a moved or lost byte
// shows in a comparison while every decoder still accepts the stream.
std::string MpegAudio(int count, uint32_t seed = 1);

// One ID3v2 frame: ID, size (syncsafe for major 4), the two flag bytes, body.
std::string Frame(int major, std::string_view id, std::string_view body, uint8_t statusFlags = 0,
                  uint8_t formatFlags = 0);
// A whole ID3v2 tag of major version 3 or 4: header, the frames, `padding` zero bytes.
std::string Tag(int major, const std::vector<std::string>& frames, size_t padding = 0, uint8_t flags = 0);
// A 128-byte ID3v1 tag with the given fields (texts cut at their field size).
std::string V1Tag(std::string_view title, std::string_view artist = "", std::string_view album = "",
                  std::string_view year = "", std::string_view comment = "", uint8_t track = 0,
                  uint8_t genre = 255);

// Compares two byte strings and, when they differ, names the sizes and the first
// differing offset instead of printing megabytes of bytes.
::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected);

// The bytes between the ID3v2 tag (by its declared size) and the ID3v1 trailer
// (a "TAG" 128 bytes before the end): what no tag write may change.
std::string AudioSlice(std::string_view file);
// 10 + the syncsafe size of the ID3v2 header at the start; 0 without "ID3".
int64_t TagExtent(std::string_view file);

// A fresh add-in state for writing: messages, default settings, code page 1252,
// a fresh operation log place; clears the writer fault hook.
void ResetWriterState();

// The writers' options as the settings and code page in State() give them (the
// tests change those), and the one scratch buffer the writers use in the tests.
TagWriteOptions WriterOptions();
TagBuffer& WriterBuffer();

// The list column of a frame ID (the catalogue's), for building values.
int32_t ColumnOf(std::u16string_view id);
// A value entry for the writer.
TagFrame Value(std::u16string_view id, std::vector<std::u16string> values, int32_t encoding = 0);
// An entry that names a shown but empty column (asks to drop the frame).
TagFrame Dropped(std::u16string_view id);

// Runs a shell command; its exit status and standard output.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult RunShell(const std::string& command);
// True when an executable is found on PATH (or at an absolute path).
bool HaveProgram(const std::string& name);
// Debian's Python, which has mutagen; "" when it or mutagen is missing.
std::string MutagenPython();

}  // namespace tagwell::testing
