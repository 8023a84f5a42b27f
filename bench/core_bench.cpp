// The conversion core in memory: scan, line report and PCB writer, with the
// files and the console held in memory. The console output of one
// conversion is dropped before the next (ConvertInMemory clears it and keeps
// its storage), which is what a console sent to /dev/null costs the core.

#include <benchmark/benchmark.h>

#include <string>

#include "art_samples.h"
#include "run/memory_conversion.h"

namespace kromatix_bench {
namespace {

// `rows`: the number of rows the art must give, so that a benchmark that
// converts the wrong thing says so instead of timing it.
void Convert(benchmark::State& state, const std::string& art, const char* columns, int rows,
             int16_t screenRows = kromatix::kDialogueRows) {
  kromatix::MemoryConversion result;
  for (auto _ : state) {
    kromatix::ConvertInMemory(art, columns, result, screenRows);
    benchmark::DoNotOptimize(result.pcb.data());
    benchmark::ClobberMemory();
  }
  if (result.rowCount != rows) {
    state.SkipWithError(
        ("converted " + std::to_string(result.rowCount) + " rows, not " + std::to_string(rows)).c_str());
    return;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(art.size()));
  state.counters["ansi_bytes"] = static_cast<double>(art.size());
  state.counters["pcb_bytes"] = static_cast<double>(result.pcb.size());
}

void BM_TypicalScreen(benchmark::State& state) { Convert(state, TypicalScreen(1), "", 25); }
BENCHMARK(BM_TypicalScreen)->Unit(benchmark::kMicrosecond);

// The same screen erased in bright white on blue first: every erased cell
// is a blank that shows no art, so it still gives 25 rows, on the command
// line's screen of 10,000 rows as on the dialogue's.
void BM_ScreenErasedInColour(benchmark::State& state) {
  Convert(state, TypicalScreen(1, true), "", 25, static_cast<int16_t>(state.range(0)));
}
BENCHMARK(BM_ScreenErasedInColour)
    ->Arg(kromatix::kDialogueRows)
    ->Arg(kromatix::kMostRows)
    ->Unit(benchmark::kMicrosecond);

// Art of 10,000 rows on the command line's screen.
void BM_TallArt(benchmark::State& state) { Convert(state, TypicalScreen(1, true, 10000), "80", 10000, 10000); }
BENCHMARK(BM_TallArt)->Unit(benchmark::kMillisecond);

void BM_WorstCaseScreen(benchmark::State& state) { Convert(state, WorstCaseScreen(), "80", 350); }
BENCHMARK(BM_WorstCaseScreen)->Unit(benchmark::kMicrosecond);

void BM_PlainScreen(benchmark::State& state) { Convert(state, PlainScreen(), "", 350); }
BENCHMARK(BM_PlainScreen)->Unit(benchmark::kMicrosecond);

// One line of 1 to 16 MiB: the time should grow in proportion.
void BM_LongLine(benchmark::State& state) {
  Convert(state, LongLine(static_cast<size_t>(state.range(0))), "", 350);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LongLine)
    ->RangeMultiplier(2)
    ->Range(1 << 20, 16 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace kromatix_bench

BENCHMARK_MAIN();
