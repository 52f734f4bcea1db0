// Build-time packer: turns the readable sources in resources/ into the four
// unpacked data blocks, packs each as a 4-byte little-endian length plus a zlib
// stream, and writes them as byte arrays into one generated C++ source. It also
// writes a generated header with the frame count and each frame's list column,
// so the code names frame columns instead of repeating the catalogue's numbers.
//
// Usage: resgen messages.txt genres.txt catalogue.txt ribbon.xml out.cpp out.h
// Any malformed source or unexpected block length fails with a message and a
// non-zero exit, so a bad edit cannot produce a bad block.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tags/genre_order.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Unpacked lengths the loaders rely on.
constexpr size_t kMessagesLength = 1455;  // 37 texts with their zero bytes
constexpr size_t kGenresLength = 1358;
constexpr size_t kCatalogueLength = 3951;

constexpr size_t kMessageCount = 38;
constexpr size_t kGenreCount = 126;
constexpr size_t kCodePageCount = 138;
constexpr size_t kFirstFrameColumn = 22;
constexpr size_t kCatalogueReservedAfterKinds = 98;
constexpr size_t kCatalogueTrailingReserved1 = 580;
constexpr size_t kCatalogueTrailingReserved2 = 96;

constexpr std::string_view kXlOpenMarker = "kzr XLonly data BEGIN";
constexpr std::string_view kXlCloseMarker = "kzr XLonly data END";

// The first failure ends the program; the message names the file and line.
struct Failure {
  std::string message;
};

[[noreturn]] void Fail(const std::string& message) { throw Failure{message}; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot open " + path);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) Fail("cannot read " + path);
  return text.str();
}

// Splits at LF, drops a CR before each LF and the empty piece after a final LF.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string Where(const std::string& path, size_t lineIndex) {
  return path + ":" + std::to_string(lineIndex + 1) + ": ";
}

// Printable ASCII only: the blocks are 8-bit text read with the ANSI code page,
// which agrees with ASCII everywhere.
void CheckPrintableAscii(const std::string& text, const std::string& where) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) Fail(where + "character outside printable ASCII");
  }
}

void AppendLe32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void AppendText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void CheckLength(const Bytes& block, size_t expected, const std::string& what) {
  if (block.size() != expected) {
    Fail(what + " block is " + std::to_string(block.size()) + " bytes, expected " +
         std::to_string(expected));
  }
}

// Block 10001: messages 0..36, each followed by one zero byte; splitting at the
// zero bytes then yields 38 entries whose last (37) is empty.
Bytes BuildMessages(const std::string& path) {
  const std::vector<std::string> lines = SplitLines(ReadFile(path));
  if (lines.size() != kMessageCount) {
    Fail(path + ": " + std::to_string(kMessageCount) + " lines expected (messages 0.." +
         std::to_string(kMessageCount - 1) + "), found " + std::to_string(lines.size()));
  }
  if (!lines.back().empty()) Fail(Where(path, lines.size() - 1) + "the last message must be empty");
  Bytes block;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    CheckPrintableAscii(lines[i], Where(path, i));
    AppendText(block, lines[i]);
    block.push_back(0);
  }
  CheckLength(block, kMessagesLength, "message");
  return block;
}

// Block 10002: the names in alphabetical order separated by zero bytes, then
// pair k = (alphabetical position of code k, code at alphabetical position k).
Bytes BuildGenres(const std::string& path) {
  const std::vector<std::string> names = SplitLines(ReadFile(path));
  if (names.size() != kGenreCount) {
    Fail(path + ": " + std::to_string(kGenreCount) + " genre names expected, found " +
         std::to_string(names.size()));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) Fail(Where(path, i) + "empty genre name");
    CheckPrintableAscii(names[i], Where(path, i));
  }
  std::vector<size_t> codeAt(names.size());  // alphabetical position -> code
  for (size_t i = 0; i < codeAt.size(); ++i) codeAt[i] = i;
  std::stable_sort(codeAt.begin(), codeAt.end(), [&](size_t a, size_t b) {
    return tagwell::CompareGenreNames(names[a], names[b]) < 0;
  });
  for (size_t i = 1; i < codeAt.size(); ++i) {
    if (tagwell::CompareGenreNames(names[codeAt[i - 1]], names[codeAt[i]]) == 0) {
      Fail(path + ": genre names \"" + names[codeAt[i - 1]] + "\" and \"" + names[codeAt[i]] +
           "\" are equal in alphabetical order");
    }
  }
  std::vector<size_t> positionOf(names.size());  // code -> alphabetical position
  for (size_t pos = 0; pos < codeAt.size(); ++pos) positionOf[codeAt[pos]] = pos;

  Bytes block;
  for (size_t pos = 0; pos < codeAt.size(); ++pos) {
    if (pos > 0) block.push_back(0);
    AppendText(block, names[codeAt[pos]]);
  }
  for (size_t k = 0; k < names.size(); ++k) {
    block.push_back(static_cast<uint8_t>(positionOf[k]));
    block.push_back(static_cast<uint8_t>(codeAt[k]));
  }
  CheckLength(block, kGenresLength, "genre");
  return block;
}

struct Frame {
  std::string id;
  uint8_t kind = 0;
  bool inV23 = true;
  bool inV24 = true;
  std::string description;
};

std::optional<uint8_t> ParseKind(std::string_view name) {
  static const std::map<std::string_view, uint8_t> kinds = {
      {"Other", 0}, {"Text", 1}, {"LangDescText", 2}, {"DescText", 3},
      {"DescUrl", 4}, {"Url", 5}, {"MultiUrl", 6}};
  const auto it = kinds.find(name);
  if (it == kinds.end()) return std::nullopt;
  return it->second;
}

bool IsFrameId(std::string_view id) {
  return id.size() == 4 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

// Takes the next blank-separated word off the front of `rest`.
std::string NextWord(std::string_view& rest) {
  const size_t begin = rest.find_first_not_of(' ');
  if (begin == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(begin);
  const size_t end = std::min(rest.find(' '), rest.size());
  std::string word(rest.substr(0, end));
  rest.remove_prefix(end);
  return word;
}

struct Catalogue {
  std::vector<Frame> frames;  // in frame-index order
  std::vector<uint32_t> codePages;
};

Catalogue ParseCatalogue(const std::string& path) {
  const std::vector<std::string> lines = SplitLines(ReadFile(path));
  std::vector<Frame> frames;
  std::vector<uint32_t> codePages;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == '#') continue;
    CheckPrintableAscii(line, Where(path, i));
    std::string_view rest = line;
    const std::string keyword = NextWord(rest);
    if (keyword == "frame") {
      Frame frame;
      frame.id = NextWord(rest);
      const std::string kind = NextWord(rest);
      const std::string versions = NextWord(rest);
      const size_t descBegin = rest.find_first_not_of(' ');
      if (descBegin != std::string_view::npos) frame.description = std::string(rest.substr(descBegin));
      if (!IsFrameId(frame.id)) Fail(Where(path, i) + "bad frame ID \"" + frame.id + "\"");
      const auto kindValue = ParseKind(kind);
      if (!kindValue) Fail(Where(path, i) + "unknown frame kind \"" + kind + "\"");
      frame.kind = *kindValue;
      if (versions == "v2.3") {
        frame.inV24 = false;
      } else if (versions == "v2.4") {
        frame.inV23 = false;
      } else if (versions != "both") {
        Fail(Where(path, i) + "versions must be both, v2.3 or v2.4, not \"" + versions + "\"");
      }
      if (frame.description.empty()) Fail(Where(path, i) + "missing description");
      if (!frames.empty() && frames.back().id >= frame.id) {
        Fail(Where(path, i) + "frame IDs must be unique and in ascending order");
      }
      frames.push_back(std::move(frame));
    } else if (keyword == "codepages") {
      for (std::string word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
        if (word.size() > 5 || !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
          Fail(Where(path, i) + "bad code page number \"" + word + "\"");
        }
        codePages.push_back(static_cast<uint32_t>(std::stoul(word)));
      }
    } else {
      Fail(Where(path, i) + "line must start with frame, codepages or #");
    }
  }
  if (frames.empty()) Fail(path + ": no frames");
  if (codePages.size() != kCodePageCount) {
    Fail(path + ": " + std::to_string(kCodePageCount) + " code pages expected, found " +
         std::to_string(codePages.size()));
  }
  return {std::move(frames), std::move(codePages)};
}

// Block 10003: code page list and frame catalogue (header, version lists, kind
// bytes, reserved bytes, IDs, descriptions, trailing reserved bytes).
Bytes BuildCatalogue(const Catalogue& catalogue) {
  const std::vector<Frame>& frames = catalogue.frames;
  const std::vector<uint32_t>& codePages = catalogue.codePages;

  std::vector<uint32_t> notInV23, notInV24;
  for (size_t k = 0; k < frames.size(); ++k) {
    const auto column = static_cast<uint32_t>(kFirstFrameColumn + k);
    if (!frames[k].inV23) notInV23.push_back(column);
    if (!frames[k].inV24) notInV24.push_back(column);
  }

  Bytes ids, descriptions;
  for (size_t k = 0; k < frames.size(); ++k) {
    if (k > 0) {
      ids.push_back(0);
      descriptions.push_back(0);
    }
    AppendText(ids, frames[k].id);
    AppendText(descriptions, frames[k].description);
  }

  Bytes block;
  AppendLe32(block, static_cast<uint32_t>(codePages.size() - 1));
  for (uint32_t page : codePages) AppendLe32(block, page);
  AppendLe32(block, static_cast<uint32_t>(ids.size()));
  AppendLe32(block, static_cast<uint32_t>(descriptions.size()));
  AppendLe32(block, kCatalogueTrailingReserved1);
  AppendLe32(block, kCatalogueTrailingReserved2);
  for (uint32_t column : notInV23) AppendLe32(block, column);
  for (uint32_t column : notInV24) AppendLe32(block, column);
  for (const Frame& frame : frames) block.push_back(frame.kind);
  block.insert(block.end(), kCatalogueReservedAfterKinds, 0);
  block.insert(block.end(), ids.begin(), ids.end());
  block.insert(block.end(), descriptions.begin(), descriptions.end());
  block.insert(block.end(), kCatalogueTrailingReserved1 + kCatalogueTrailingReserved2, 0);
  CheckLength(block, kCatalogueLength, "catalogue");
  return block;
}

size_t FindNoCase(std::string_view text, std::string_view what, size_t from) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                              what.begin(), what.end(), [&](char a, char b) { return lower(a) == lower(b); });
  return it == text.end() ? std::string_view::npos : static_cast<size_t>(it - text.begin());
}

// Block 10004: the ribbon XML, ASCII, lines ending in CR LF, no byte-order mark.
Bytes BuildRibbon(const std::string& path) {
  const std::string text = ReadFile(path);
  if (text.empty()) Fail(path + ": empty file");
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) Fail(path + ": remove the byte-order mark");
  std::string crlf;
  size_t line = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF in the source
      Fail(Where(path, line) + "lone carriage return");
    }
    if (c == '\n') {
      crlf += "\r\n";
      ++line;
      continue;
    }
    if ((c < 0x20 && c != '\t') || c > 0x7E) Fail(Where(path, line) + "character outside ASCII");
    crlf += static_cast<char>(c);
  }
  // The Excel-only blocks are cut at run time from each opening marker to the
  // next closing marker, so they must come in non-nested pairs.
  size_t pos = 0, pairs = 0;
  for (;;) {
    const size_t open = FindNoCase(crlf, kXlOpenMarker, pos);
    const size_t close = FindNoCase(crlf, kXlCloseMarker, pos);
    if (open == std::string::npos) {
      if (close != std::string::npos) Fail(path + ": closing Excel-only marker without an opening one");
      break;
    }
    if (close == std::string::npos || close < open) Fail(path + ": Excel-only markers are not paired");
    const size_t nextOpen = FindNoCase(crlf, kXlOpenMarker, open + 1);
    if (nextOpen != std::string::npos && nextOpen < close) Fail(path + ": nested Excel-only markers");
    pos = close + kXlCloseMarker.size();
    ++pairs;
  }
  if (pairs == 0) Fail(path + ": no Excel-only block");
  return Bytes(crlf.begin(), crlf.end());
}

// 4-byte little-endian unpacked length, then a zlib stream at level 9.
Bytes Pack(const Bytes& block, const std::string& what) {
  uLongf packedLength = compressBound(static_cast<uLong>(block.size()));
  Bytes packed(4 + packedLength);
  const int result = compress2(packed.data() + 4, &packedLength, block.data(), static_cast<uLong>(block.size()), 9);
  if (result != Z_OK) Fail("zlib cannot pack the " + what + " block (" + std::to_string(result) + ")");
  packed.resize(4 + packedLength);
  for (int i = 0; i < 4; ++i) packed[i] = static_cast<uint8_t>(block.size() >> (8 * i));
  return packed;
}

void WriteArray(std::ostream& out, const char* name, const Bytes& bytes) {
  out << "const uint8_t " << name << "[" << bytes.size() << "] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(bytes[i]) << ',';
  }
  out << "\n};\n\n";
}

// Written beside the target and renamed, so a failed run leaves no half file.
void WriteFile(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file) Fail("cannot create " + temp);
    file << text;
    file.close();
    if (!file) Fail("cannot write " + temp);
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  if (error) Fail("cannot rename " + temp + " to " + path + ": " + error.message());
}

// The frame count, the counts of frames one version lacks and one constant per
// frame column (kColTALB = 50 ...). Left untouched when the text is unchanged,
// so an edit to another resource does not recompile every includer.
void WriteFrameHeader(const std::string& path, const Catalogue& catalogue) {
  const std::vector<Frame>& frames = catalogue.frames;
  const auto onlyIn = [&](bool Frame::*other) {
    return std::count_if(frames.begin(), frames.end(), [&](const Frame& frame) { return !(frame.*other); });
  };
  std::ostringstream out;
  out << "// Frame count and list columns of the frame catalogue, generated at build time\n"
         "// by resgen from resources/catalogue.txt; a frame's column is "
      << kFirstFrameColumn << " + its frame index.\n"
         "#pragma once\n\n#include <cstdint>\n\nnamespace tagwell {\n\n"
         "inline constexpr int32_t kFrameCount = "
      << frames.size() << ";\n"
      << "inline constexpr int32_t kFramesOnlyInV24 = " << onlyIn(&Frame::inV23) << ";  // not valid in ID3v2.3\n"
      << "inline constexpr int32_t kFramesOnlyInV23 = " << onlyIn(&Frame::inV24) << ";  // not valid in ID3v2.4\n\n"
      << "inline constexpr int32_t kColFirstFrame = " << kFirstFrameColumn << ";\n"
      << "inline constexpr int32_t kColLastFrame = " << kFirstFrameColumn + frames.size() - 1 << ";\n\n";
  for (size_t k = 0; k < frames.size(); ++k) {
    out << "inline constexpr int32_t kCol" << frames[k].id << " = " << kFirstFrameColumn + k << ";\n";
  }
  out << "\n}  // namespace tagwell\n";

  std::error_code ignored;
  if (std::filesystem::exists(path, ignored) && ReadFile(path) == out.str()) return;
  WriteFile(path, out.str());
}

void WriteSource(const std::string& path, const std::array<Bytes, 4>& packed) {
  std::ostringstream out;
  out << "// Packed data blocks generated at build time by resgen from resources/.\n"
         "// Each block: 4-byte little-endian unpacked length, then a zlib stream.\n\n"
         "#include <cstdint>\n#include <span>\n\n#include \"support/packed_resource.h\"\n\n"
         "namespace tagwell {\nnamespace {\n\n";
  WriteArray(out, "kMessages", packed[0]);
  WriteArray(out, "kGenres", packed[1]);
  WriteArray(out, "kCatalogue", packed[2]);
  WriteArray(out, "kRibbon", packed[3]);
  out << "}  // namespace\n\n"
         "std::span<const uint8_t> EmbeddedPackedResource(ResourceId id) {\n"
         "  switch (id) {\n"
         "    case ResourceId::Messages: return kMessages;\n"
         "    case ResourceId::Genres: return kGenres;\n"
         "    case ResourceId::Catalogue: return kCatalogue;\n"
         "    case ResourceId::Ribbon: return kRibbon;\n"
         "  }\n"
         "  return {};\n"
         "}\n\n"
         "}  // namespace tagwell\n";

  WriteFile(path, out.str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: resgen messages.txt genres.txt catalogue.txt ribbon.xml out.cpp out.h\n");
    return 2;
  }
  try {
    const Catalogue catalogue = ParseCatalogue(argv[3]);
    const std::array<Bytes, 4> packed = {
        Pack(BuildMessages(argv[1]), "message"),
        Pack(BuildGenres(argv[2]), "genre"),
        Pack(BuildCatalogue(catalogue), "catalogue"),
        Pack(BuildRibbon(argv[4]), "ribbon"),
    };
    WriteSource(argv[5], packed);
    WriteFrameHeader(argv[6], catalogue);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "resgen: error: %s\n", failure.message.c_str());
    std::error_code ignored;
    std::filesystem::remove(argv[5], ignored);
    return 1;
  }
  return 0;
}
