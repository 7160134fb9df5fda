// Report writer throughput: text and CSV rows against snprintf of the same record line plus
// fwrite of it, paired (the "ratio" counter, target 1.5x); PDF pages per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Paired.h"
#include "QelReport.h"

namespace {

constexpr int kRows = 20000;

void Columns(QelReport& report) {
  report.AddColumn(10, "Volume", 0);
  report.AddColumn(12, "Bytes", QELCOLUMN_NUMERIC | QELCOLUMN_RIGHT);
  report.AddColumn(8, "Slot", 0);
  report.AddColumn(24, "Location", 0);
  report.AddColumn(10, "Flags", 0);
}

void Row(QelReport& report, int i) {
  report.Print("VOL%06d|%d|%d|%s|%s", i, i * 1024, i % 500, "Vault-East Rack 12", "[FULL]");
}

struct Nowhere {
  FILE* file = std::fopen("/dev/null", "w");
  ~Nowhere() { std::fclose(file); }
};

constexpr int kPairs = 15;

// Report rows of the format against the fair floor: snprintf of the same record line plus
// fwrite of it, the formatting every row needs. Paired; target 1.5x.
void RowsVsSnprintfFwrite(benchmark::State& state, const char* format) {
  setenv("KRVOREPORTFORMAT", format, 1);
  Nowhere out, floorOut;
  QelReport report;
  QelReport_Init(&report, nullptr);
  report.output = out.file;
  Columns(report);
  bench::ReportPaired(
      state, kPairs, 1.5,
      [&] {
        for (int i = 0; i < kRows; ++i) {
          Row(report, i);
        }
      },
      [&] {
        char line[QELREPORT_RECORD_SIZE];
        for (int i = 0; i < kRows; ++i) {
          int length = std::snprintf(line, sizeof line, "VOL%06d|%d|%d|%s|%s\n", i, i * 1024,
                                     i % 500, "Vault-East Rack 12", "[FULL]");
          std::fwrite(line, 1, static_cast<size_t>(length), floorOut.file);
        }
      });
}

void BM_ReportTextRowsVsSnprintfFwrite(benchmark::State& state) {
  RowsVsSnprintfFwrite(state, "text");
}
void BM_ReportCsvRowsVsSnprintfFwrite(benchmark::State& state) {
  RowsVsSnprintfFwrite(state, "csv");
}

void BM_ReportPdfPages(benchmark::State& state) {
  setenv("KRVOREPORTFORMAT", "pdf", 1);
  setenv("KRVOPDFOUTPUTPATH", "/dev/null", 1);
  const int pages = 20;
  for (auto _ : state) {
    QelReport report;
    QelReport_Init(&report, nullptr);
    Columns(report);
    report.PrintHeading(nullptr, "Volumes", nullptr);
    for (int i = 0; i < pages * 54; ++i) {
      Row(report, i);
    }
    report.Term();
  }
  unsetenv("KRVOPDFOUTPUTPATH");
  state.counters["pages_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * pages), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ReportTextRowsVsSnprintfFwrite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportCsvRowsVsSnprintfFwrite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPdfPages)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
