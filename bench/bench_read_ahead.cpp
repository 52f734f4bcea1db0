// Reading ahead on a slow mount and a cold disk: the file half of a Read (the
// walk listed ahead, the files read through ReadAhead, each decoded into its
// record on the calling thread) over the benchmark corpus, with a few files in
// flight or one at a time; under an injected per-call latency that stands for a
// network mount, warm, and with the page cache dropped before each run (root
// only), beside a bare walk that makes only the system calls. The corpus is the
// one bench_read_files makes; bench/read_ahead.sh runs both and prints ratios.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "listsheet/folder_walk.h"
#include "listsheet/read_ahead.h"
#include "support/files.h"
#include "support/text.h"
#include "read_bench_common.h"
#include "tags/genres.h"

namespace fs = std::filesystem;

namespace {

std::string CorpusRoot() { return "/tmp/tagwell-bench-corpus-" + std::to_string(getuid()) + "/"; }

bool HaveCorpus(benchmark::State& state) {
  if (fs::exists(CorpusRoot() + "complete")) return true;
  state.SkipWithError("no corpus: run bench_read_files first");
  return false;
}

// Empties the page cache (and the dentry and inode caches) outside the timed
// part of an iteration; false, with the benchmark skipped, when the process may not.
bool DropCaches(benchmark::State& state) {
  state.PauseTiming();
  sync();
  std::FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
  bool ok = f != nullptr && std::fputs("3\n", f) >= 0;
  if (f != nullptr) ok = std::fclose(f) == 0 && ok;
  state.ResumeTiming();
  if (!ok) state.SkipWithError("cannot drop the page cache (not root?)");
  return ok;
}

// The corpus (its first `artists` artist folders; all for 0), walked and read
// as a Read does with `inFlight` files in flight, from the start with `atOnce`
// (else once reading proves slow, as a Read does).
int64_t ReadPipeline(size_t inFlight, bool atOnce, int artists) {
  static const std::u16string wanted = tagwell::bench::AllFrames();
  static tagwell::GenreTable genres = [] {
    tagwell::GenreTable table;
    table.Load();
    return table;
  }();
  const tagwell::TagReadOptions options{.codePage = tagwell::kCodePageAnsi, .genres = &genres};
  int64_t sum = 0;
  const auto walkOne = [&](const std::u16string& root) {
    tagwell::FolderWalk walk(root);
    const std::vector<tagwell::ListedFolder> tree = tagwell::ListTree(walk, root, true);
    tagwell::ReadAhead ahead(tree, true, inFlight, atOnce);
    tagwell::FileScanRecord record;
    size_t index = 0;
    for (const tagwell::ListedFolder& folder : tree) {
      for (const tagwell::WalkFile& file : folder.files) {
        tagwell::SetRecordFacts(folder.path, file.name, file.facts, record);
        tagwell::ReadAhead::Slot& read = ahead.Take(index++);
        tagwell::DecodeFileBytes(read.bytes, wanted, read.buffer, record, options);
        sum += static_cast<int64_t>(record.id3v2.frames.size()) + record.audio.bitRate;
      }
    }
  };
  if (artists == 0) {
    walkOne(tagwell::FromUtf8(CorpusRoot()));
  } else {
    for (int a = 0; a < artists; ++a) walkOne(tagwell::FromUtf8(CorpusRoot() + "Artist " + std::to_string(a) + "/"));
  }
  return sum;
}

// Each open and read waits `latency` first, as on a network mount.
class SlowMount {
 public:
  explicit SlowMount(std::chrono::microseconds latency) {
    tagwell::SetFileEventHook([latency](tagwell::FileEvent event, std::string_view) {
      if (event != tagwell::FileEvent::Close) std::this_thread::sleep_for(latency);
    });
  }
  ~SlowMount() { tagwell::SetFileEventHook(nullptr); }
};

// 3 ms per call, two artists' folders (200 files); args: files in flight, and
// 1 to read ahead from the start (0: once slow, the default).
void BM_SlowMount(benchmark::State& state) {
  if (!HaveCorpus(state)) return;
  const SlowMount slow(std::chrono::milliseconds(3));
  int64_t sum = 0;
  for (auto _ : state) sum += ReadPipeline(static_cast<size_t>(state.range(0)), state.range(1) != 0, 2);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_SlowMount)->Args({1, 0})->Args({16, 0})->Args({16, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The whole corpus warm; args as BM_SlowMount's (1: each file read in turn).
void BM_Warm(benchmark::State& state) {
  if (!HaveCorpus(state)) return;
  ReadPipeline(1, false, 0);  // warm
  int64_t sum = 0;
  for (auto _ : state) sum += ReadPipeline(static_cast<size_t>(state.range(0)), state.range(1) != 0, 0);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_Warm)->Args({1, 0})->Args({16, 0})->Args({2, 1})->Args({4, 1})->Args({16, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// The whole corpus from a dropped page cache; args as BM_SlowMount's.
void BM_Cold(benchmark::State& state) {
  if (!HaveCorpus(state)) return;
  int64_t sum = 0;
  for (auto _ : state) {
    if (!DropCaches(state)) break;
    sum += ReadPipeline(static_cast<size_t>(state.range(0)), state.range(1) != 0, 0);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_Cold)->Args({1, 0})->Args({16, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The bare calls a Read needs, one file after another: the folders listed and
// each entry examined (statx), then per file open, the 10-byte header, the
// tag, 2048 bytes, the last 128 bytes, close.
void BareWalk(const std::string& folder, std::vector<uint8_t>& buffer, int64_t& sum) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  std::vector<std::string> subfolders;
  for (const std::string& name : names) {
    const std::string path = folder + name;
    struct statx sx;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) continue;
    if (S_ISDIR(sx.stx_mode)) {
      subfolders.push_back(path + "/");
      continue;
    }
    if (!name.ends_with(".mp3")) continue;
    tagwell::bench::BareFileCalls(path.c_str(), buffer, sum);
  }
  for (const std::string& sub : subfolders) BareWalk(sub, buffer, sum);
}

void BM_BareWalkCold(benchmark::State& state) {
  if (!HaveCorpus(state)) return;
  std::vector<uint8_t> buffer(4 << 20);
  int64_t sum = 0;
  for (auto _ : state) {
    if (!DropCaches(state)) break;
    BareWalk(CorpusRoot(), buffer, sum);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_BareWalkCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
