// Benchmarks of the ID3v2 reader: a ~20 KB tag with the usual frames (texts,
// comments, user texts and URLs, lyrics, a cover picture, padding) read from
// memory and from a file, and each frame kind's content reader on its own.

#include <benchmark/benchmark.h>

#include <string>

#include "../tests/common/id3_builder.h"
#include "support/text.h"
#include "tags/id3v2_reader.h"

namespace tagwell {
namespace {

using namespace test;

// Joins every catalogue column's frame ID with a '_' after each, so two IDs "A" and "B" give
// "A_B_". The readers below take this string as the set of wanted frames, so every catalogued
// frame is decoded.
std::u16string AllFrames() {
  std::u16string wanted;
  for (int32_t column = FrameCatalogue::kFirstColumn; column <= FrameCatalogue::kLastColumn; ++column) {
    wanted += Catalogue().ByColumn(column).id;
    wanted += u'_';
  }
  return wanted;
}

// Text frame content as ID3v2 encoding 1: the encoding byte, a little-endian BOM, then UTF-16LE
// text.
Bytes Utf16Text(std::u16string_view text) { return Cat({{1}, kBomLE, Utf16LE(text)}); }

// `major` is 3 or 4. It picks the header version and the year frame: TDRC for 4, TYER otherwise.
// Most of the tag's size comes from three parts: the 12000-byte picture, 60 lyric lines of 45
// bytes (2700 bytes) and 2048 bytes of padding.
Bytes TypicalTag(uint8_t major) {
  std::string lyrics;
  for (int line = 0; line < 60; ++line) lyrics += "A line of the song's lyrics, sung once more\r\n";
  Id3Builder tag(major);
  // The text frames mix Latin-1, UTF-16 and, in the TXXX frames, UTF-8 (encoding byte 3). In APIC,
  // the bytes {0, 3, 0} are the MIME terminator, picture type 3 (front cover) and an empty
  // description.
  tag.Frame("TIT2", Utf16Text(u"A Title With Some Length (Remastered)"))
      .Frame("TPE1", Utf16Text(u"The Performing Artist"))
      .Frame("TPE2", Latin1Text("Album Artist"))
      .Frame("TALB", Utf16Text(u"An Album Name \u00E9\u00E8"))
      .Frame("TRCK", Latin1Text("7/12"))
      .Frame("TPOS", Latin1Text("1/2"))
      .Frame(major == 4 ? "TDRC" : "TYER", Latin1Text("1999"))
      .Frame("TCON", Latin1Text("(17)Rock"))
      .Frame("TCOM", Utf16Text(u"Composer Name"))
      .Frame("TENC", Latin1Text("Encoder"))
      .Frame("TSSE", Latin1Text("LAME 3.100"))
      .Frame("COMM", Comment16("eng", u"", u"A comment about this track"))
      .Frame("COMM", Comment8("eng", "iTunNORM", " 00000A2B 00000B3C 00004E20 00005DC0 0001F2C4"))
      .Frame("TXXX", Cat({{3}, Str("REPLAYGAIN_TRACK_GAIN"), {0}, Str("-6.20 dB")}))
      .Frame("TXXX", Cat({{3}, Str("MusicBrainz Album Id"), {0}, Str("0b1d2c3e-4f50-6172-8394-a5b6c7d8e9f0")}))
      .Frame("WXXX", Cat({{0}, Str("home"), {0}, Str("http://example.org/artist")}))
      .Frame("WOAR", Str("http://example.org/"))
      .Frame("USLT", Cat({{0}, Str("eng"), {0}, Str(lyrics)}))
      .Frame("APIC", Cat({{0}, Str("image/jpeg"), {0, 3, 0}, Bytes(12000, 0x5A)}))
      .Padding(2048);
  return tag.Build();
}

// The options of every reader here: 8-bit text in code page 1252.
const TagReadOptions kOptions{.codePage = 1252};

// Makes the first Catalogue() call here, so its first-use work falls outside every timed loop.
void Prepare() { Catalogue(); }

void BM_ReadTagFromMemory(benchmark::State& state) {
  Prepare();
  const Bytes tag = TypicalTag(static_cast<uint8_t>(state.range(0)));
  const std::u16string wanted = AllFrames();
  // The buffer and info are reused by every iteration, as a reader of many files would.
  TagBuffer buffer;
  Id3v2TagInfo info;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadId3v2TagFromBytes(tag, wanted, buffer, info, kOptions));
  }
  // Runs after timing, on the info left by the last iteration. It fails the benchmark when fewer
  // than 15 frames came back.
  if (info.frames.size() < 15) state.SkipWithError("frames missing");
  // Counts the whole tag, padding included.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(tag.size()));
}
BENCHMARK(BM_ReadTagFromMemory)->Arg(3)->Arg(4);

void BM_ReadTagFromFile(benchmark::State& state) {
  Prepare();
  TempFolder folder;
  const Bytes tag = TypicalTag(static_cast<uint8_t>(state.range(0)));
  // 4096 bytes of 0xFF follow the tag, so the file continues past the tag's end.
  const std::u16string path = FromUtf8(folder.Write("bench.mp3", Cat({tag, Bytes(4096, 0xFF)})).string());
  const std::u16string wanted = AllFrames();
  FileHandle file;
  TagBuffer buffer;
  Id3v2TagInfo info;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadId3v2Tag(path, wanted, file, info, buffer, kOptions));
  }
  // One FileHandle serves every iteration and is closed only once they are done.
  file.Close();
  if (info.frames.size() < 15) state.SkipWithError("frames missing");
}
BENCHMARK(BM_ReadTagFromFile)->Arg(3)->Arg(4);

// Times a single frame's content decoding alone, with no tag or frame header, using code page 1252
// from kOptions.
void BM_ContentReader(benchmark::State& state, FrameKind kind, Bytes content) {
  Prepare();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadFrameContent(kind, content, kOptions.codePage));
  }
}
// Two bytes above 0x7F, so this text must go through the code page, while TextAscii below stays
// within ASCII.
BENCHMARK_CAPTURE(BM_ContentReader, Text8Bit, FrameKind::Text, Latin1Text("An Album Name \xE9\xE8"));
BENCHMARK_CAPTURE(BM_ContentReader, TextAscii, FrameKind::Text, Latin1Text("The Performing Artist"));
BENCHMARK_CAPTURE(BM_ContentReader, TextUtf16, FrameKind::Text, Utf16Text(u"A Title With Some Length"));
BENCHMARK_CAPTURE(BM_ContentReader, TextUtf8, FrameKind::Text, Cat({{3}, Str("A Title With Some Length")}));
BENCHMARK_CAPTURE(BM_ContentReader, Comment, FrameKind::LangDescText,
                  Comment16("eng", u"", u"A comment about this track\r\n"));
BENCHMARK_CAPTURE(BM_ContentReader, UserText, FrameKind::DescText,
                  Cat({{3}, Str("REPLAYGAIN_TRACK_GAIN"), {0}, Str("-6.20 dB")}));
BENCHMARK_CAPTURE(BM_ContentReader, UserUrl, FrameKind::DescUrl,
                  Cat({{0}, Str("home"), {0}, Str("http://example.org/artist")}));
BENCHMARK_CAPTURE(BM_ContentReader, Url, FrameKind::Url, Str("http://example.org/"));

}  // namespace
}  // namespace tagwell
