// QelArray append: total time for 10^5 and 10^6 entries should grow linearly.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "QelArray.h"

namespace {

// With the usual alignments, two padding bytes follow the 18-byte key, so value sits at offset 20,
// extra at 24 and an entry takes 32 bytes.
struct Entry {
  char key[18];
  uint32_t value;
  uint64_t extra;
};

void BM_QelArrayAppend(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    // A fresh array in each iteration makes the timing cover all growth from its starting state,
    // plus set-up and destruction.
    QelArray array;
    if (!QelArray_Init(array, sizeof(Entry), 0, 100, 0, sizeof Entry::key)) {
      state.SkipWithError("QelArray_Init failed");
      return;
    }
    Entry entry{};
    for (uint32_t i = 0; i < n; ++i) {
      entry.value = i;
      if (!array.Append(&entry)) {
        state.SkipWithError("Append failed");
        return;
      }
    }
    benchmark::DoNotOptimize(array.storage.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  // Gives the linear fit requested at registration its n.
  state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_QelArrayAppend)
    ->RangeMultiplier(10)
    ->Range(100000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_MAIN();
