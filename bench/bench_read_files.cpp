// Reading a corpus of about 2000 realistic mp3 files into per-file records, side
// by side with a bare program that makes only the same system calls and (when
// TagLib is found at build time) a TagLib FileRef reader with audio properties.
// The corpus is made once in /tmp (nested artist/album folders; tags of 1-40 KB,
// a fifth with a cover picture, a seventh with lyrics, padded to their size;
// audio of 3-8 MB, sparse in the middle, with real MPEG frames at both ends and
// an ID3v1 trailer) and reused. Files per second are in items_per_second (CPU
// time of the reading thread, system calls included); bench/read_files.sh runs
// it and prints the ratios.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/addin_state.h"
#include "listsheet/file_scan.h"
#include "read_bench_common.h"
#include "support/text.h"
#include "tags/frame_catalogue.h"
#include "tags/genres.h"

#ifdef TAGWELL_HAVE_TAGLIB
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kArtists = 20, kAlbums = 10, kTracks = 10;  // 2000 files
constexpr const char* kCorpusVersion = "corpus v2";

using Bytes = std::vector<uint8_t>;

void Put(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
void PutSize(Bytes& out, uint32_t v, bool syncsafe) {
  if (syncsafe) v = ((v & 0xFE00000) << 3) | ((v & 0x1FC000) << 2) | ((v & 0x3F80) << 1) | (v & 0x7F);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void PutFrame(Bytes& out, std::string_view id, const Bytes& content, bool v24) {
  Put(out, id);
  PutSize(out, static_cast<uint32_t>(content.size()), v24);
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), content.begin(), content.end());
}
Bytes Text(std::string_view s) {
  Bytes b{3};  // UTF-8 (v2.4) / read as 8-bit in v2.3 for plain ASCII
  Put(b, s);
  return b;
}

// An ID3v2 tag of roughly `target` bytes, as taggers write them: common text
// frames, a comment, a user text frame, lyrics in some files, a cover picture
// in others, and padding for the rest.
Bytes MakeTag(std::mt19937& rng, int artist, int album, int track, size_t target, bool cover, bool lyrics) {
  const bool v24 = rng() % 2 == 0;
  Bytes body;
  auto text = [&](std::string_view id, const std::string& value) {
    Bytes c{0};
    Put(c, value);
    PutFrame(body, id, v24 ? Text(value) : c, v24);
  };
  text("TIT2", "Track " + std::to_string(track) + " of album " + std::to_string(album));
  text("TPE1", "Artist number " + std::to_string(artist));
  text("TALB", "Album " + std::to_string(album) + " (Remastered)");
  text("TRCK", std::to_string(track) + "/" + std::to_string(kTracks));
  text("TCON", "Rock");
  text(v24 ? "TDRC" : "TYER", std::to_string(1970 + artist + album));
  text("TPE2", "Various");
  text("TCOM", "Composer " + std::to_string(artist));
  Bytes comm{0};
  Put(comm, "eng");
  comm.push_back(0);
  Put(comm, "A comment for this track, written by a tagger.");
  PutFrame(body, "COMM", comm, v24);
  Bytes txxx{0};
  Put(txxx, "REPLAYGAIN_TRACK_GAIN");
  txxx.push_back(0);
  Put(txxx, "-6.50 dB");
  PutFrame(body, "TXXX", txxx, v24);
  if (cover) {
    Bytes apic{0};
    Put(apic, "image/jpeg");
    apic.push_back(0);
    apic.push_back(3);  // front cover
    apic.push_back(0);  // empty description
    const size_t pictureSize = 10000 + rng() % 25000;
    for (size_t k = 0; k < pictureSize; ++k) apic.push_back(uint8_t(rng()));
    PutFrame(body, "APIC", apic, v24);
  }
  if (lyrics) {
    Bytes uslt{0};
    Put(uslt, "eng");
    uslt.push_back(0);
    const size_t words = (2000 + rng() % 4000) / 6;
    for (size_t k = 0; k < words; ++k) Put(uslt, k % 9 == 8 ? "line\r\n" : "words ");
    PutFrame(body, "USLT", uslt, v24);
  }
  body.resize(std::max(body.size() + 256, target), 0);  // padding
  Bytes tag;
  Put(tag, "ID3");
  tag.push_back(v24 ? 4 : 3);
  tag.push_back(0);
  tag.push_back(0);
  PutSize(tag, static_cast<uint32_t>(body.size()), true);
  tag.insert(tag.end(), body.begin(), body.end());
  return tag;
}

// 128 kbit/s MPEG 1 Layer III frames at 44100 Hz, joint stereo.
Bytes Frames(size_t bytes) {
  Bytes out;
  while (out.size() < bytes) {
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};
    out.insert(out.end(), header, header + 4);
    for (int k = 0; k < 413; ++k) out.push_back(uint8_t(k * 7));
  }
  return out;
}

Bytes Trailer(int artist, int track) {
  Bytes t(128, 0);
  const std::string title = "Track " + std::to_string(track), who = "Artist " + std::to_string(artist);
  t[0] = 'T', t[1] = 'A', t[2] = 'G';
  std::copy(title.begin(), title.end(), t.begin() + 3);
  std::copy(who.begin(), who.end(), t.begin() + 33);
  t[126] = uint8_t(track);
  t[127] = 17;
  return t;
}

struct Corpus {
  std::vector<std::string> paths;
};

const Corpus& TheCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    const fs::path root = fs::temp_directory_path() / ("tagwell-bench-corpus-" + std::to_string(getuid()));
    const fs::path marker = root / "complete";
    std::string version;
    if (std::ifstream in(marker); in) std::getline(in, version);
    const bool reuse = version == kCorpusVersion;
    if (!reuse) {
      std::error_code ignored;
      fs::remove_all(root, ignored);
    }
    std::mt19937 rng(20240501);
    const Bytes head = Frames(16 * 1024), tail = Frames(16 * 1024);
    for (int a = 0; a < kArtists; ++a) {
      for (int b = 0; b < kAlbums; ++b) {
        const fs::path folder = root / ("Artist " + std::to_string(a)) / ("Album " + std::to_string(b));
        if (!reuse) fs::create_directories(folder);
        for (int t = 1; t <= kTracks; ++t) {
          const fs::path file = folder / (std::to_string(t) + " - Track.mp3");
          c.paths.push_back(file.string());
          if (reuse) continue;
          const size_t tagTarget = 1024 + rng() % (39 * 1024);
          const bool cover = rng() % 5 == 0, lyrics = rng() % 7 == 0;
          const Bytes tag = MakeTag(rng, a, b, t, tagTarget, cover, lyrics);
          const uint64_t audioSize = 3'000'000 + rng() % 5'000'000;
          std::FILE* f = std::fopen(file.c_str(), "wb");
          if (f == nullptr) continue;
          std::fwrite(tag.data(), 1, tag.size(), f);
          std::fwrite(head.data(), 1, head.size(), f);
          // The middle of the audio is a hole: it reads as zeros and costs no disk.
          const long tailAt = static_cast<long>(tag.size() + audioSize - tail.size());
          std::fseek(f, tailAt, SEEK_SET);
          std::fwrite(tail.data(), 1, tail.size(), f);
          const Bytes trailer = Trailer(a, t);
          std::fwrite(trailer.data(), 1, trailer.size(), f);
          std::fclose(f);
        }
      }
    }
    if (!reuse) std::ofstream(marker) << kCorpusVersion << "\n";
    return c;
  }();
  return corpus;
}

// The whole per-file step of a Read: directory facts, then ID3v2 with every
// catalogue frame wanted, audio and ID3v1 into the record.
void BM_TagwellRecords(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  tagwell::GenreTable genres;
  genres.Load();
  const tagwell::TagReadOptions options{.codePage = tagwell::kCodePageAnsi, .genres = &genres};
  tagwell::TagBuffer buffer;
  const std::u16string wanted = tagwell::bench::AllFrames();
  std::vector<std::pair<std::u16string, std::u16string>> split;
  for (const std::string& p : corpus.paths) {
    const size_t slash = p.rfind('/');
    split.emplace_back(tagwell::FromUtf8(p.substr(0, slash + 1)), tagwell::FromUtf8(p.substr(slash + 1)));
  }
  tagwell::FileHandle file;
  tagwell::FileScanRecord record;
  int64_t frames = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < corpus.paths.size(); ++k) {
      tagwell::FileEntryFacts facts;
      if (!tagwell::ReadFileEntryFacts(corpus.paths[k], facts)) state.SkipWithError("statx failed");
      tagwell::ScanFile(split[k].first, split[k].second, facts, wanted, file, record, buffer, options);
      frames += static_cast<int64_t>(record.id3v2.frames.size()) + record.audio.bitRate;
    }
  }
  benchmark::DoNotOptimize(frames);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus.paths.size()));
}
BENCHMARK(BM_TagwellRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Only the system calls the reader makes per file, with no decoding.
void BM_BareSystemCalls(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  std::vector<uint8_t> buffer(4 << 20);
  int64_t sum = 0;
  for (auto _ : state) {
    for (const std::string& path : corpus.paths) {
      struct statx sx;
      statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx);
      tagwell::bench::BareFileCalls(path.c_str(), buffer, sum);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus.paths.size()));
}
BENCHMARK(BM_BareSystemCalls)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#ifdef TAGWELL_HAVE_TAGLIB
// TagLib: FileRef with audio properties, then the tag fields and properties.
void BM_TagLibFileRef(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  int64_t sum = 0;
  for (auto _ : state) {
    for (const std::string& path : corpus.paths) {
      TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Average);
      if (ref.isNull()) continue;
      sum += static_cast<int64_t>(ref.tag()->title().size() + ref.tag()->artist().size()) + ref.tag()->year();
      sum += ref.audioProperties()->bitrate() + ref.audioProperties()->lengthInMilliseconds();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus.paths.size()));
}
BENCHMARK(BM_TagLibFileRef)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

}  // namespace
