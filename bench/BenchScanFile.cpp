// Scan-file load (no-parse mode) and lookups. As a Google Benchmark it loads and looks up a
// generated file of 100,000 lines; with "--scanfile FILE --lookup FILE" it is the program that
// bench/BenchScanFile.sh times against an awk hash join of the same two lists.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KRVO10ScanFile_Helper.h"

namespace {

// Loads the scan file, looks up every line of the lookup file; the number found.
long LoadAndLookUp(const char* scanPath, const char* lookupPath, size_t* loaded) {
  KRVO10ScanFile scanFile;
  KRVO10ScanFile_Init(&scanFile);
  scanFile.flags |= KRVO10SCANFILE_NOPARSE;
  if (!scanFile.Load(nullptr, scanPath, nullptr)) return -1;
  *loaded = scanFile.keySet.size();
  FILE* keys = std::fopen(lookupPath, "r");
  if (keys == nullptr) return -1;
  long found = 0;
  char line[1024];
  while (std::fgets(line, sizeof line, keys) != nullptr) {
    size_t length = std::strcspn(line, "\r\n");
    found += scanFile.Lookup({}, {}, std::string_view(line, length), 1);
  }
  std::fclose(keys);
  scanFile.Term();
  return found;
}

std::string WriteLines(const char* name, int count) {
  const std::string path = std::string(P_tmpdir) + "/" + name + std::to_string(getpid());
  FILE* out = std::fopen(path.c_str(), "w");
  for (int i = 0; i < count; ++i) std::fprintf(out, "V%08d\n", (i * 7919) % count);
  std::fclose(out);
  return path;
}

void BM_LoadAndLookUp(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string path = WriteLines("benchscan", lines);
  size_t loaded = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LoadAndLookUp(path.c_str(), path.c_str(), &loaded));
  }
  state.SetItemsProcessed(state.iterations() * lines);
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadAndLookUp)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Lookup(benchmark::State& state) {
  KRVO10ScanFile scanFile;
  KRVO10ScanFile_Init(&scanFile);
  char volume[16];
  for (int i = 0; i < 100000; ++i) {
    std::snprintf(volume, sizeof volume, "V%08d", i);
    scanFile.Add("C1", "M1", volume, 0);
  }
  int i = 0;
  for (auto _ : state) {
    std::snprintf(volume, sizeof volume, "V%08d", i++ % 100000);
    benchmark::DoNotOptimize(scanFile.Lookup("C1", "M1", volume, 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Lookup);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--scanfile") == 0 &&
      std::strcmp(argv[3], "--lookup") == 0) {
    const auto start = std::chrono::steady_clock::now();
    size_t loaded = 0;
    const long found = LoadAndLookUp(argv[2], argv[4], &loaded);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("keys %zu found %ld seconds %.3f peak-kb %ld\n", loaded, found, seconds,
                usage.ru_maxrss);
    return found < 0 ? 1 : 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
