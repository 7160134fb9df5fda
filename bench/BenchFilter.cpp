// QelFilter against fnmatch called directly on the same volume-key texts (the floor).
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QelUtilities.h"

namespace {

std::vector<std::string> VolumeKeys() {
  std::vector<std::string> keys;
  const char* customers[] = {"ACME", "BANK", "CORP", "TEST"};
  const char* media[] = {"LTO4", "LTO6", "3592", "DLT"};
  char text[32];
  for (int i = 0; i < 1024; ++i) {
    // The two indexes step through all 16 customer and media pairs every 16 keys. For i = 5 the
    // text is BANK.LTO6.F00185: 5 % 4 = 1, 5 / 4 = 1, the sixth letter, and 5 * 37 = 185.
    snprintf(text, sizeof text, "%s.%s.%c%05d", customers[i % 4], media[(i / 4) % 4], 'A' + i % 26,
             i * 37 % 100000);
    keys.emplace_back(text);
  }
  return keys;
}

const char* const kPatterns[] = {"*.*.*", "ACME.LTO?.*", "!(TEST*)", "*.@(LTO4|3592).[A-M]*"};

void BM_FnmatchDirect(benchmark::State& state) {
  const auto keys = VolumeKeys();
  const char* pattern = kPatterns[state.range(0)];
  size_t i = 0;
  int64_t matches = 0;
  for (auto _ : state) {
    // The mask wraps the index over the 1024 keys, so it must change together with the count in
    // VolumeKeys, which has to stay a power of two. FNM_EXTMATCH is the GNU flag that enables the
    // !(...) and @(...) groups.
    matches += fnmatch(pattern, keys[i++ & 1023].c_str(), FNM_EXTMATCH) == 0;
  }
  benchmark::DoNotOptimize(matches);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(pattern);
}

void BM_QelFilter(benchmark::State& state) {
  const auto keys = VolumeKeys();
  const char* pattern = kPatterns[state.range(0)];
  // Measured once, outside the loop, so that the timed call does not pay for it.
  const size_t patternLength = strlen(pattern);
  size_t i = 0;
  int64_t matches = 0;
  for (auto _ : state) {
    const std::string& key = keys[i++ & 1023];
    matches += QelFilter(pattern, key.c_str(), patternLength, key.size());
  }
  benchmark::DoNotOptimize(matches);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(pattern);
}

// Group matching of the single-spacing tool: every position of one report line, as the
// tool walks it. The time per line should grow about linearly with its length.
void BM_QelFilterPrefix(benchmark::State& state) {
  static const char* const kGroups[] = {"Total*", "*Total", "*Total*", "?otal"};
  const char* pattern = kGroups[state.range(0)];
  const auto length = static_cast<size_t>(state.range(1));
  std::string line;
  // Chunks 3, 10, 17 and so on are the 9-character "Totals" text and the others are 15 characters
  // long, so the first "Totals" starts at offset 45.
  for (size_t i = 0; line.size() < length; ++i)
    line += (i % 7 == 3) ? "Totals   " : "VOL0042  LTO8  ";
  line.resize(length);
  QelFilterPrefix group(pattern);
  size_t found = 0;
  for (auto _ : state) {
    group.SetText(line.data(), line.size());
    for (size_t at = 0; at < line.size();) {
      // A match is skipped as a whole, so matches never overlap; a result of 0 moves on by one
      // character, which keeps the walk from standing still.
      const size_t n = group.Longest(at);
      found += n;
      at += n > 0 ? n : 1;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetComplexityN(state.range(1));
  state.SetLabel(pattern);
}

}  // namespace

BENCHMARK(BM_FnmatchDirect)->DenseRange(0, 3);
BENCHMARK(BM_QelFilter)->DenseRange(0, 3);
BENCHMARK(BM_QelFilterPrefix)
    ->ArgsProduct({{0, 1, 2, 3}, {1000, 4000, 10239}})
    ->Complexity(benchmark::oN);
BENCHMARK_MAIN();
