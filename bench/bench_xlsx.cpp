// Benchmarks of the .xlsx host on a list-sized sheet: building and saving
// rows x 33 columns of mostly distinct texts, opening that file and reading
// every cell, and opening it, changing one cell and saving it under another
// name (as a Write does), at 10,000, 30,000 and 100,000 rows. Peak memory is
// reported as a counter (peak_rss_mb).
// bench/xlsx_peers.sh runs the peers (libxlsxwriter, openpyxl) side by side.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/xlsx/xlsx_host.h"
#include "support/text.h"

namespace tagwell {
namespace {

constexpr int32_t kColumns = 33;

// The list of `rows` rows that BM_XlsxBuildAndSave writes and BM_XlsxOpenAndRead reads.
std::string BenchFile(int32_t rows) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/tagwell-bench-list-" + std::to_string(rows) + ".xlsx";
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One list row: a path, titles and other texts, a few numbers.
HostArray ListRow(int32_t row) {
  HostArray values(1, 1, 1, kColumns);
  char buf[160];
  std::snprintf(buf, sizeof buf, "/home/user/Music/Artist %d/Album %d/%02d - Track title %d.mp3", row % 997,
                row % 5003, row % 20 + 1, row);
  values.Set(1, 1, HostValue::Text(FromUtf8(buf)));
  for (int32_t c = 2; c <= kColumns; ++c) {
    if (c % 8 == 0) {
      values.Set(1, c, HostValue::Number(row * 31.0 + c));
    } else {
      std::snprintf(buf, sizeof buf, "Field %d of row %d", c, row);
      values.Set(1, c, HostValue::Text(FromUtf8(buf)));
    }
  }
  return values;
}

void BM_XlsxBuildAndSave(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    auto app = MakeXlsxApplication();
    Workbook* book = app->AddWorkbook();
    Worksheet* sheet = book->ActiveSheet();
    for (int32_t r = 1; r <= rows; ++r) {
      sheet->CellRange(r, 1, r, kColumns)->SetValue(HostValue::Array(ListRow(r)));
    }
    const HostResult saved = book->SaveAs(FromUtf8(BenchFile(rows)), host::kFileFormatWorkbook);
    if (!saved.ok()) state.SkipWithError("save failed");
  }
  state.counters["peak_rss_mb"] = PeakRssMb();
  state.SetItemsProcessed(state.iterations() * rows * kColumns);
}
// Peak memory is the process's: run one size per process to read it (bench/xlsx_peers.sh does).
BENCHMARK(BM_XlsxBuildAndSave)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The list BM_XlsxBuildAndSave wrote, opened; nullptr (the benchmark skipped) when there is none.
Workbook* OpenList(HostApplication& app, int32_t rows, benchmark::State& state) {
  HostResult failure;
  Workbook* book = app.OpenWorkbook(FromUtf8(BenchFile(rows)), &failure);
  if (book == nullptr) state.SkipWithError("run BM_XlsxBuildAndSave first");
  return book;
}

void BM_XlsxOpenAndRead(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  int64_t cells = 0;
  for (auto _ : state) {
    auto app = MakeXlsxApplication();
    Workbook* book = OpenList(*app, rows, state);
    if (book == nullptr) break;
    Worksheet* sheet = book->ActiveSheet();
    // Block by block, as a Write reads its rows.
    for (int32_t r = 1; r <= rows; r += 1000) {
      const HostValue block = sheet->CellRange(r, 1, std::min(rows, r + 999), kColumns)->Value();
      const HostArray& array = block.AsArray();
      for (int32_t i = array.RowLower(); i <= array.RowUpper(); ++i) {
        for (int32_t c = array.ColumnLower(); c <= array.ColumnUpper(); ++c) {
          cells += array.At(i, c).IsEmpty() ? 0 : 1;
        }
      }
    }
  }
  if (cells != int64_t{rows} * kColumns * state.iterations()) state.SkipWithError("cells missing");
  state.counters["peak_rss_mb"] = PeakRssMb();
  state.SetItemsProcessed(cells);
}
BENCHMARK(BM_XlsxOpenAndRead)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_XlsxOpenChangeAndSave(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  const std::string copy = BenchFile(rows) + ".changed.xlsx";
  for (auto _ : state) {
    auto app = MakeXlsxApplication();
    Workbook* book = OpenList(*app, rows, state);
    if (book == nullptr) break;
    if (!book->ActiveSheet()->Cell(rows, 2)->SetValue(HostValue::Text(u"changed")).ok() ||
        !book->SaveAs(FromUtf8(copy), host::kFileFormatWorkbook).ok()) {
      state.SkipWithError("change or save failed");
    }
  }
  std::remove(copy.c_str());
  state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_XlsxOpenChangeAndSave)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tagwell
