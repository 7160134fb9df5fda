// Print into a file with two message filters configured, against the fair floor: snprintf of
// the same line (prefix, number, level, time, text) plus fwrite of it. Paired; target 2x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "Paired.h"
#include "QelBatch.h"

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

File OpenSink() { return File(std::tmpfile(), &std::fclose); }

constexpr int kBatch = 20000;
constexpr int kPairs = 15;

void BM_PrintVsSnprintfFwrite(benchmark::State& state) {
  File sink = OpenSink();
  File floorSink = OpenSink();
  QelBatchControl ctl;
  ctl.messageStream = sink.get();
  std::strcpy(ctl.messagePrefix, "QVM");
  ctl.messageFilters = {"Heartbeat*", "*trace only*"};
  int i = 0;
  bench::ReportPaired(
      state, kPairs, 2.0,
      [&] {
        for (int k = 0; k < kBatch; ++k) {
          benchmark::DoNotOptimize(ctl.Print(QEL_INFO, 100, "Volume %s moved from %s to %s slot %d",
                                             "ABC.LTO.000123", "LIBRARY-A", "VAULT-EAST", i++));
        }
      },
      [&] {
        char line[1024];
        for (int k = 0; k < kBatch; ++k) {
          const int n = std::snprintf(
              line, sizeof line, "%s%03d%c-%s Volume %s moved from %s to %s slot %d\n", "QVM", 100,
              'I', "12:34:56", "ABC.LTO.000123", "LIBRARY-A", "VAULT-EAST", i++);
          benchmark::DoNotOptimize(std::fwrite(line, 1, static_cast<size_t>(n), floorSink.get()));
        }
      });
}
BENCHMARK(BM_PrintVsSnprintfFwrite)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
