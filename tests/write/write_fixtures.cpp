// Fixtures of the tag writer tests: temporary folders, audio frames, tag bytes,
// a fresh writer state and the runners of outside programs.

#include "write/write_fixtures.h"

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/scratch_folder.h"
#include "core/addin_state.h"
#include "core/tag_options_from_state.h"
#include "tags/frame_catalogue.h"
#include "tags/write_io.h"
#include "write/operation_log.h"

namespace tagwell::testing {

// The folder is made by MakeScratchFolder with a "tagwell-write" prefix.
TempFolder::TempFolder() : path_(test::MakeScratchFolder("tagwell-write")) {}

TempFolder::~TempFolder() {
  // Errors are taken into an error_code so that a failed removal in the destructor never throws.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string ReadBytes(const fs::path& path) {
  // A file that cannot be opened yields an empty string, because the stream iterator then equals
  // the end iterator.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
  // Truncates any existing file, so the bytes replace the earlier content.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string MpegAudio(int count, uint32_t seed) {
  std::string audio;
  // The same seed always gives the same bytes, which lets tests compare the audio against
  // MpegAudio(count, seed).
  uint32_t state = seed * 2654435761u + 1;
  for (int i = 0; i < count; ++i) {
    // Each frame is 417 bytes, the length of an unpadded MPEG-1 Layer III frame at 128 kbit/s and
    // 44.1 kHz (144 × 128000 / 44100, rounded down).
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';  // MPEG-1, Layer III, no CRC
    frame[2] = '\x90';  // 128 kbit/s, 44.1 kHz, no padding
    frame[3] = '\x00';  // stereo
    // Side information (32 bytes) all zero: no main data, silence. What follows is
    // ancillary data, which decoders skip.
    for (size_t k = 4 + 32; k < frame.size(); ++k) {
      state = state * 1103515245u + 12345u;
      // Each byte takes the top byte of a linear congruential step.
      frame[k] = static_cast<char>(state >> 24);
    }
    audio += frame;
  }
  return audio;
}

namespace {
// Writes the value big-endian in four bytes, 7 bits per byte when syncsafe, so 300 becomes 00 00
// 02 2C.
std::string Number32(uint32_t value, bool syncsafe) {
  std::string out(4, '\0');
  for (int i = 3; i >= 0; --i) {
    out[static_cast<size_t>(i)] = static_cast<char>(syncsafe ? value & 0x7F : value & 0xFF);
    value >>= syncsafe ? 7 : 8;
  }
  return out;
}
}  // namespace

std::string Frame(int major, std::string_view id, std::string_view body, uint8_t statusFlags, uint8_t formatFlags) {
  std::string frame(id);
  // Frame sizes are syncsafe only for major version 4; version 3 writes a plain 32-bit size.
  frame += Number32(static_cast<uint32_t>(body.size()), major == 4);
  frame.push_back(static_cast<char>(statusFlags));
  frame.push_back(static_cast<char>(formatFlags));
  frame += body;
  return frame;
}

// The header's syncsafe size counts the frames plus the padding, but not the 10-byte header
// itself.
std::string Tag(int major, const std::vector<std::string>& frames, size_t padding, uint8_t flags) {
  std::string body;
  for (const std::string& f : frames) body += f;
  body.append(padding, '\0');
  std::string tag = "ID3";
  tag.push_back(static_cast<char>(major));
  tag.push_back('\0');
  tag.push_back(static_cast<char>(flags));
  tag += Number32(static_cast<uint32_t>(body.size()), true);
  return tag + body;
}

std::string V1Tag(std::string_view title, std::string_view artist, std::string_view album, std::string_view year,
                  std::string_view comment, uint8_t track, uint8_t genre) {
  std::string tag(128, '\0');
  // Writes at most `size` characters of the text at `at` without changing the length, so the tag
  // stays 128 bytes and unused bytes stay zero.
  auto put = [&](size_t at, std::string_view text, size_t size) { tag.replace(at, std::min(size, text.size()), text.substr(0, size)); };
  tag.replace(0, 3, "TAG");
  put(3, title, 30);
  put(33, artist, 30);
  put(63, album, 30);
  put(93, year, 4);
  // A nonzero track shortens the comment to 28 bytes and stores the track in byte 126.
  put(97, comment, track ? 28 : 30);
  if (track) tag[126] = static_cast<char>(track);
  tag[127] = static_cast<char>(genre);
  return tag;
}

::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at offset " << at;
}

// Returns the tag's size from header bytes 6..9 (7 bits each) plus the 10-byte header, or 0 when
// the file does not start with "ID3".
int64_t TagExtent(std::string_view file) {
  if (file.size() < 10 || file.substr(0, 3) != "ID3") return 0;
  int64_t size = 0;
  for (size_t i = 6; i < 10; ++i) size = size * 128 + static_cast<uint8_t>(file[i]);
  return size + 10;
}

std::string AudioSlice(std::string_view file) {
  // The start is clamped to the file size, so a header that declares more than the file holds
  // gives an empty slice.
  const size_t start = std::min<size_t>(static_cast<size_t>(TagExtent(file)), file.size());
  size_t end = file.size();
  // A trailer is dropped only when the last 128 bytes start with "TAG" and lie past the tag.
  if (end >= start + 128 && file.substr(end - 128, 3) == "TAG") end -= 128;
  return std::string(file.substr(start, end - start));
}

void ResetWriterState() {
  ResetState();
  State().tables.messages.Load();
  State().settings.SetDefaults();
  State().codePage = 1252;
  State().codePageMaxCharSize = 1;
  // Clears the fault hook so that no injected failure outlives a test.
  SetWriteFaultHook({});
}

TagWriteOptions WriterOptions() { return TagWriteOptionsFromState(); }

TagBuffer& WriterBuffer() {
  // One static buffer is shared by every caller.
  static TagBuffer buffer;
  return buffer;
}

int32_t ColumnOf(std::u16string_view id) {
  // Looks the id up with the second argument 5 and falls back to 6 when that gives column 0.
  const FrameDef def = Catalogue().ById(id, 5).column != 0 ? Catalogue().ById(id, 5) : Catalogue().ById(id, 6);
  return def.column;
}

TagFrame Value(std::u16string_view id, std::vector<std::u16string> values, int32_t encoding) {
  TagFrame frame;
  frame.column = ColumnOf(id);
  frame.frameId = std::u16string(id);
  frame.values = std::move(values);
  frame.textEncoding = encoding;
  return frame;
}

// Builds a frame with a Remove edit and no values, for the column its id maps to.
TagFrame Dropped(std::u16string_view id) {
  TagFrame frame;
  frame.column = ColumnOf(id);
  frame.edit = FrameEdit::Remove;
  frame.frameId = std::u16string(id);
  return frame;
}

CommandResult RunShell(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
  const int status = ::pclose(pipe);
  // Collects all of the command's standard output, and gives status -1 unless the shell exited
  // normally.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool HaveProgram(const std::string& name) {
  // `command -v` succeeds only for a name the shell can find, and its output is discarded.
  return RunShell("command -v '" + name + "' >/dev/null 2>&1").status == 0;
}

std::string MutagenPython() {
  const std::string python = "/usr/bin/python3";
  // Returns the interpreter path only when it is executable and can import mutagen, and an empty
  // string otherwise.
  if (::access(python.c_str(), X_OK) != 0) return {};
  if (RunShell(python + " -c 'import mutagen' >/dev/null 2>&1").status != 0) return {};
  return python;
}

}  // namespace tagwell::testing
