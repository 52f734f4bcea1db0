// Writing tags across a corpus of 2000 mp3 files: replace TIT2 and add a COMM
// frame in every file, keeping every other frame, with tagwell's writer beside
// mutagen and TagLib doing the same in the same run. Each run works on a fresh
// copy of the corpus (copied while the clock is stopped). The corpus is made once
// in /tmp: ID3v2.3 and ID3v2.4 tags of 1-40 KB (a fifth with a cover picture),
// seven in ten with padding that takes the new frames in place, the rest with
// none, so the file must be rewritten; 100-400 KB of MPEG audio and an ID3v1
// trailer. Files per second are in items_per_second; bench/write_corpus.sh runs
// it and prints the ratios. A rewrite flushes its temporary file to the disk
// before the exchange (the peers flush nothing); worker threads run those flushes
// and renames while the next files are prepared, and the clock stops only when
// every exchange has finished. rewrites_per_run counts the rewrites.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/addin_state.h"
#include "core/settings.h"
#include "core/tag_options_from_state.h"
#include "support/text.h"
#include "tags/frame_catalogue.h"
#include "tags/deferred_exchange.h"
#include "tags/id3v2_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;
constexpr const char* kCorpusVersion = "write corpus v1";

using Bytes = std::string;

void PutSize(Bytes& out, uint32_t v, bool syncsafe) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(syncsafe ? (v >> (7 * i)) & 0x7F : (v >> (8 * i)) & 0xFF));
}

void PutFrame(Bytes& out, std::string_view id, std::string_view body, bool v24) {
  out += id;
  PutSize(out, static_cast<uint32_t>(body.size()), v24);
  out.append(2, '\0');
  out += body;
}

Bytes MakeTag(std::mt19937& rng, int index, bool v24, bool padded) {
  Bytes body;
  auto text = [&](std::string_view id, const std::string& value) { PutFrame(body, id, std::string(1, '\0') + value, v24); };
  text("TIT2", "Track " + std::to_string(index % 12 + 1) + " of album " + std::to_string(index / 12));
  text("TPE1", "Artist number " + std::to_string(index / 120));
  text("TALB", "Album " + std::to_string(index / 12) + " (Remastered)");
  text("TRCK", std::to_string(index % 12 + 1) + "/12");
  text("TCON", "Rock");
  text(v24 ? "TDRC" : "TYER", std::to_string(1970 + index % 50));
  PutFrame(body, "COMM", std::string("\0eng\0A comment written by a tagger.", 35), v24);
  PutFrame(body, "TXXX", std::string("\0REPLAYGAIN_TRACK_GAIN\0-6.50 dB", 31), v24);
  if (rng() % 5 == 0) {
    Bytes apic("\0image/jpeg\0\x03\0", 14);
    const size_t size = 10000 + rng() % 25000;
    for (size_t k = 0; k < size; ++k) apic.push_back(static_cast<char>(rng()));
    PutFrame(body, "APIC", apic, v24);
  }
  if (padded) body.append(1024 + rng() % 3072, '\0');
  Bytes tag = "ID3";
  tag.push_back(v24 ? 4 : 3);
  tag.append(2, '\0');
  PutSize(tag, static_cast<uint32_t>(body.size()), true);
  return tag + body;
}

// 128 kbit/s MPEG-1 Layer III frames at 44.1 kHz.
Bytes Audio(std::mt19937& rng, size_t bytes) {
  Bytes out;
  out.reserve(bytes + 417);
  while (out.size() < bytes) {
    out += "\xFF\xFB\x90\x64";
    for (int k = 0; k < 413; ++k) out.push_back(static_cast<char>(rng()));
  }
  return out;
}

struct CorpusFile {
  std::string name;
  int32_t version;
};

struct Corpus {
  fs::path master;
  std::vector<CorpusFile> files;
};

const Corpus& TheCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    c.master = fs::temp_directory_path() / ("tagwell-bench-write-master-" + std::to_string(getuid()));
    std::mt19937 rng(20090107);
    std::vector<std::pair<int, Bytes>> files;
    for (int i = 0; i < kFiles; ++i) {
      const bool v24 = i % 2 == 1;
      c.files.push_back({"f" + std::to_string(i) + ".mp3", v24 ? tagwell::kTagV2_4 : tagwell::kTagV2_3});
    }
    const fs::path marker = c.master / "corpus.version";
    std::ifstream in(marker);
    std::string version;
    std::getline(in, version);
    if (version == kCorpusVersion) return c;
    fs::remove_all(c.master);
    fs::create_directories(c.master);
    for (int i = 0; i < kFiles; ++i) {
      const bool padded = rng() % 10 < 7;
      Bytes file = MakeTag(rng, i, c.files[i].version == tagwell::kTagV2_4, padded);
      file += Audio(rng, 100000 + rng() % 300000);
      Bytes v1(128, '\0');
      v1.replace(0, 3, "TAG");
      file += v1;
      std::ofstream(c.master / c.files[i].name, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
    }
    std::ofstream(marker) << kCorpusVersion << "\n";
    return c;
  }();
  return corpus;
}

// The folder of this process's working copy of the corpus.
fs::path RunFolder() { return fs::temp_directory_path() / ("tagwell-bench-write-run-" + std::to_string(getpid())); }

// Removes the working copy (half a gigabyte) when a benchmark ends, however it ends.
struct RunFolderRemover {
  ~RunFolderRemover() { fs::remove_all(RunFolder()); }
};

// A fresh copy of the corpus (kernel-side copies, flushed) and the list of its paths.
fs::path FreshCopy() {
  const Corpus& c = TheCorpus();
  const fs::path run = RunFolder();
  fs::remove_all(run);
  fs::create_directories(run);
  std::ofstream list(run / "paths.txt");
  for (const CorpusFile& f : c.files) {
    const int from = ::open((c.master / f.name).c_str(), O_RDONLY | O_CLOEXEC);
    const int to = ::open((run / f.name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    struct stat st {};
    ::fstat(from, &st);
    off_t left = st.st_size;
    while (left > 0) {
      const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, static_cast<size_t>(left), 0);
      if (n <= 0) break;
      left -= n;
    }
    ::close(from);
    ::close(to);
    list << (run / f.name).string() << "\n";
  }
  // The copy's own writeback happens now, not while a writer is being timed.
  ::sync();
  return run;
}

void SetUpWriter() {
  tagwell::ResetState();
  tagwell::State().tables.messages.Load();
  tagwell::State().settings.SetDefaults();
  tagwell::State().codePage = 1252;
  tagwell::Catalogue();
}

void BM_TagwellWrite(benchmark::State& state) {
  const RunFolderRemover remover;
  SetUpWriter();
  const int32_t titleColumn = tagwell::Catalogue().ById(u"TIT2", 5).column;
  const int32_t commentColumn = tagwell::Catalogue().ById(u"COMM", 5).column;
  int64_t rewrites = 0;
  tagwell::TagBuffer buffer;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path run = FreshCopy();
    std::vector<std::u16string> paths;
    for (const CorpusFile& f : TheCorpus().files) paths.push_back(tagwell::FromUtf8((run / f.name).string()));
    state.ResumeTiming();
    // Rewrites hand their flush and renames to worker threads, as a Write run does.
    tagwell::DeferredExchanges exchanges;
    tagwell::TagWriteOptions options = tagwell::TagWriteOptionsFromState();
    options.exchanges = &exchanges;
    for (size_t i = 0; i < paths.size(); ++i) {
      tagwell::Id3v2TagInfo info;
      info.version = TheCorpus().files[i].version;
      tagwell::TagFrame title;
      title.column = titleColumn;
      title.values = {u"A new title"};
      tagwell::TagFrame comment;
      comment.column = commentColumn;
      // The list shows all comments of the file: the old one stays, the new one is added.
      comment.values = {u"eng", u"", u"A comment written by a tagger.", u"eng", u"bench", u"Written by the benchmark"};
      info.frames = {std::move(title), std::move(comment)};
      exchanges.Label(i);
      const tagwell::StatusCode status = tagwell::WriteId3v2(paths[i], info, options, buffer).status;
      if (status != tagwell::status::kOk) {
        state.SkipWithError(("status " + std::to_string(tagwell::StatusNumber(status))).c_str());
        return;
      }
      rewrites += exchanges.Has(i);
    }
    for (const tagwell::ExchangeResult& result : exchanges.Finish()) {
      if (result.status != tagwell::status::kOk) {
        state.SkipWithError(("exchange status " + std::to_string(tagwell::StatusNumber(result.status))).c_str());
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  state.counters["rewrites_per_run"] = static_cast<double>(rewrites) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TagwellWrite)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs a peer program on a fresh copy per iteration; the peer reports its own loop time.
void RunPeer(benchmark::State& state, const std::string& command) {
  const RunFolderRemover remover;
  for (auto _ : state) {
    const fs::path run = FreshCopy();
    FILE* pipe = ::popen((command + " '" + (run / "paths.txt").string() + "' 2>&1").c_str(), "r");
    char text[256] = {};
    const size_t n = pipe ? std::fread(text, 1, sizeof text - 1, pipe) : 0;
    const int status = pipe ? ::pclose(pipe) : -1;
    double seconds = 0;
    if (status != 0 || n == 0 || std::sscanf(text, "%lf", &seconds) != 1) {
      state.SkipWithError(("peer failed: " + std::string(text, n)).c_str());
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

// The peers lie beside this source file.
std::string PeerSource(const char* name) { return (fs::path(__FILE__).parent_path() / "peers" / name).string(); }

void BM_MutagenWrite(benchmark::State& state) {
  if (std::system("/usr/bin/python3 -c 'import mutagen' >/dev/null 2>&1") != 0) {
    state.SkipWithError("python3-mutagen is not installed");
    return;
  }
  RunPeer(state, "/usr/bin/python3 '" + PeerSource("mutagen_write.py") + "'");
}

void BM_TagLibWrite(benchmark::State& state) {
  const std::string program = (fs::temp_directory_path() / ("tagwell-bench-taglib-write-" + std::to_string(getuid()))).string();
  const std::string build = "c++ -std=c++17 -O2 -w '" + PeerSource("taglib_write.cc") + "' -o '" + program +
                            "' $(pkg-config --cflags --libs taglib) >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) {
    state.SkipWithError("TagLib development files or a C++ compiler are missing");
    return;
  }
  RunPeer(state, "'" + program + "'");
}
BENCHMARK(BM_MutagenWrite)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_TagLibWrite)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
