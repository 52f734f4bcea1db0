// Benchmarks of the ICU code page layer: code page information for the whole
// offered list at start-up (cold and warm) and conversion of one tag field.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/codepages_icu.h"
#include "support/codepages.h"

namespace {

using tagwell::CodePages;

// The 138 numbers of the offered code page list, as start-up queries them.
constexpr uint32_t kCodePageList[] = {
    1200,  0,     2,     1250,  1251,  1252,  1253,  1254,  1255,  1256,  1257,  1258,
    874,   932,   936,   949,   950,   10000, 10001, 10002, 10003, 10004, 10005, 10006,
    10007, 10008, 10010, 10017, 10029, 10079, 10081, 10082, 28591, 28592, 28593, 28594,
    28595, 28596, 28597, 28598, 28599, 28605, 1361,  20866, 21866, 1026,  20000, 20001,
    20002, 20003, 20004, 20005, 20105, 20106, 20107, 20108, 20127, 20261, 20269, 20273,
    20277, 20278, 20280, 20284, 20285, 20290, 20297, 20420, 20423, 20424, 20833, 20838,
    20871, 20880, 20905, 21025, 21027, 37,    437,   500,   65000, 65001, 708,   720,
    737,   775,   850,   852,   855,   857,   860,   861,   862,   863,   864,   865,
    866,   869,   870,   875,   1200,  1201,  29001, 50001, 50220, 50221, 50222, 50225,
    50227, 50229, 50930, 50931, 50932, 50933, 50935, 50936, 50937, 50939, 50949, 50950,
    51251, 51253, 51256, 51932, 51936, 51949, 51950, 52936, 57002, 57003, 57004, 57005,
    57006, 57007, 57008, 57009, 57010, 57011};

int InfoForAll(CodePages& pages) {
  int installed = 0;
  for (uint32_t number : kCodePageList) {
    if (pages.IsValid(number) && pages.Info(number)) ++installed;
  }
  return installed;
}

// The first queries of the process: ICU loads its data and opens every
// converter. Registered first so it runs before anything else warms ICU.
void BM_InfoAll_ColdProcess(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(InfoForAll(tagwell::SystemCodePages()));
}
BENCHMARK(BM_InfoAll_ColdProcess)->Iterations(1)->Unit(benchmark::kMicrosecond);

// A new instance each time: our cache is empty, ICU's shared tables are loaded.
void BM_InfoAll_FreshInstance(benchmark::State& state) {
  for (auto _ : state) {
    auto pages = tagwell::MakeIcuCodePages(tagwell::SystemCodePagesForLocale("en_US.UTF-8"));
    benchmark::DoNotOptimize(InfoForAll(*pages));
  }
}
BENCHMARK(BM_InfoAll_FreshInstance)->Unit(benchmark::kMicrosecond);

// Every later start-up query: answered from the cache.
void BM_InfoAll_Warm(benchmark::State& state) {
  CodePages& pages = tagwell::SystemCodePages();
  InfoForAll(pages);
  for (auto _ : state) benchmark::DoNotOptimize(InfoForAll(pages));
}
BENCHMARK(BM_InfoAll_Warm)->Unit(benchmark::kMicrosecond);

// One 30-byte tag field in each direction.
const struct {
  uint32_t codePage;
  const char16_t* text;
} kFields[] = {
    {1252, u"Grüße aus Köln - Live 1999 (R)"},  // 30 bytes in 1252
    {932, u"東京ラブストーリー (1991 Edit)"},     // 30 bytes in Shift-JIS
    {65001, u"Café Ñandú – Ü-Boot Éd."},           // 30 bytes in UTF-8
};

void BM_ToText30(benchmark::State& state) {
  const auto& field = kFields[state.range(0)];
  CodePages& pages = tagwell::SystemCodePages();
  const std::string bytes = pages.ToBytes(field.text, field.codePage).bytes;
  const std::vector<uint8_t> data(bytes.begin(), bytes.end());
  state.SetLabel(std::to_string(field.codePage) + ", " + std::to_string(data.size()) + " bytes");
  for (auto _ : state) benchmark::DoNotOptimize(pages.ToText(data, field.codePage));
}
BENCHMARK(BM_ToText30)->DenseRange(0, 2);

void BM_ToBytes30(benchmark::State& state) {
  const auto& field = kFields[state.range(0)];
  CodePages& pages = tagwell::SystemCodePages();
  state.SetLabel(std::to_string(field.codePage));
  for (auto _ : state) benchmark::DoNotOptimize(pages.ToBytes(field.text, field.codePage));
}
BENCHMARK(BM_ToBytes30)->DenseRange(0, 2);

// A field longer than its limit: the cut to whole characters costs extra conversions.
void BM_ToBytes30_Capacity(benchmark::State& state) {
  const auto& field = kFields[state.range(0)];
  CodePages& pages = tagwell::SystemCodePages();
  state.SetLabel(std::to_string(field.codePage) + ", capacity 20");
  for (auto _ : state) benchmark::DoNotOptimize(pages.ToBytes(field.text, field.codePage, 20));
}
BENCHMARK(BM_ToBytes30_Capacity)->DenseRange(0, 2);

}  // namespace
