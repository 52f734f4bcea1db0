// Benchmarks of the per-frame and per-column lookups: frame IDs in the catalogue,
// genre names in the genre table, and list column names.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "listsheet/column_model.h"
#include "tags/frame_catalogue.h"
#include "tags/genres.h"
#include "tags/tag_version.h"

namespace tagwell {
namespace {

// Builds the ID list once, outside the timing: one ID per catalogue column, kFirstColumn through
// kLastColumn inclusive. Each timed pass then looks every ID up twice, once under version 2.3 and
// once under 2.4.
void BM_FrameById(benchmark::State& state) {
  const FrameCatalogue& catalogue = Catalogue();
  std::vector<std::u16string> ids;
  for (int32_t column = FrameCatalogue::kFirstColumn; column <= FrameCatalogue::kLastColumn; ++column) {
    ids.push_back(catalogue.ByColumn(column).id);
  }
  // The check comes after the list is built. When it skips, Google Benchmark runs no iterations of
  // the loop below.
  if (!catalogue.Loaded()) state.SkipWithError("frame catalogue not loaded");
  for (auto _ : state) {
    for (const auto& id : ids) {
      benchmark::DoNotOptimize(catalogue.ById(id, kTagV2_3));
      benchmark::DoNotOptimize(catalogue.ById(id, kTagV2_4));
    }
  }
  // Two lookups per ID per pass, so a 100-column catalogue counts 200 items per iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(2 * ids.size()));
}
BENCHMARK(BM_FrameById);

// The allocation-free form the tag reader uses per frame.
void BM_FindFrameById(benchmark::State& state) {
  const FrameCatalogue& catalogue = Catalogue();
  std::vector<std::u16string> ids;
  for (int32_t column = FrameCatalogue::kFirstColumn; column <= FrameCatalogue::kLastColumn; ++column) {
    ids.push_back(catalogue.ByColumn(column).id);
  }
  if (!catalogue.Loaded()) state.SkipWithError("frame catalogue not loaded");
  for (auto _ : state) {
    for (const auto& id : ids) {
      // Same ID list and version pair as BM_FrameById, so the two results compare the lookup forms
      // directly.
      benchmark::DoNotOptimize(catalogue.FindById(id, kTagV2_3));
      benchmark::DoNotOptimize(catalogue.FindById(id, kTagV2_4));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(2 * ids.size()));
}
BENCHMARK(BM_FindFrameById);

// Round-trips every genre code from 0 to kGenreCount - 1: NameOf fills the list before timing, and
// each timed pass maps every name back with CodeOf.
void BM_GenreCodeOf(benchmark::State& state) {
  GenreTable genres;
  // The names are still collected after a skip, but the timed loop does not run.
  if (genres.Load() != tagwell::status::kOk) state.SkipWithError("genre table not loaded");
  std::vector<std::u16string> names;
  for (int code = 0; code < GenreTable::kGenreCount; ++code) names.push_back(genres.NameOf(static_cast<uint8_t>(code)));
  for (auto _ : state) {
    for (const auto& name : names) benchmark::DoNotOptimize(genres.CodeOf(name));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_GenreCodeOf);

// Collects the names of every column from kColFileBitRate through kColLastFrame inclusive. Each
// timed pass then times the reverse lookup, IndexOf, on all of them.
void BM_ColumnIndexOf(benchmark::State& state) {
  ColumnNames columns;
  columns.Build();
  // The skip depends on the frame catalogue having loaded, not on Build.
  if (!Catalogue().Loaded()) state.SkipWithError("frame catalogue not loaded");
  std::vector<std::u16string> names;
  for (ColumnIndex i = kColFileBitRate; i <= kColLastFrame; ++i) names.push_back(columns.NameOf(i));
  for (auto _ : state) {
    for (const auto& name : names) benchmark::DoNotOptimize(columns.IndexOf(name));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_ColumnIndexOf);

}  // namespace
}  // namespace tagwell
