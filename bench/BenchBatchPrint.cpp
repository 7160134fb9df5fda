// Messages per second through Print into a file with two message filters configured, against
// fwrite of the same lines already formatted (the floor).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QelBatch.h"
#include "QelFormat.h"

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

File OpenSink() { return File(std::tmpfile(), &std::fclose); }

void BM_BatchPrint(benchmark::State& state) {
  File sink = OpenSink();
  QelBatchControl ctl;
  ctl.messageStream = sink.get();
  std::strcpy(ctl.messagePrefix, "QVM");
  ctl.messageFilters = {"Heartbeat*", "*trace only*"};
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ctl.Print(QEL_INFO, 100, "Volume %s moved from %s to %s slot %d",
                                       "ABC.LTO.000123", "LIBRARY-A", "VAULT-EAST", i++));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BatchPrint);

void BM_FwriteFloor(benchmark::State& state) {
  File sink = OpenSink();
  std::vector<std::string> lines;
  for (int i = 0; i < 4096; ++i) {
    lines.push_back(QelFormat("QVM100I-12:34:56 Volume %s moved from %s to %s slot %d\n",
                              "ABC.LTO.000123", "LIBRARY-A", "VAULT-EAST", i));
  }
  size_t i = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ & 4095];
    benchmark::DoNotOptimize(std::fwrite(line.data(), 1, line.size(), sink.get()));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FwriteFloor);

}  // namespace

BENCHMARK_MAIN();
