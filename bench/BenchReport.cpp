// Report writer throughput: text and CSV rows against fwrite of the same finished lines (the
// floor; "x_floor" is the report's time per row over the floor's) and against snprintf of the
// same record line plus fwrite of it ("x_snprintf": the formatting every row needs); PDF pages.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "QelReport.h"

namespace {

constexpr int kRows = 1000;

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

// The lines a report of the format writes for kRows rows, heading excluded.
std::vector<std::string> FinishedLines(const char* format) {
  setenv("KRVOREPORTFORMAT", format, 1);
  char* data = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&data, &size);
  {
    QelReport report;
    QelReport_Init(&report);
    report.output = memory;
    Columns(report);
    for (int i = 0; i < kRows; ++i) {
      Row(report, i);
    }
    report.Term();
  }
  std::fclose(memory);
  std::vector<std::string> lines;
  for (size_t begin = 0, end; begin < size; begin = end + 1) {
    end = std::string_view(data, size).find('\n', begin);
    lines.emplace_back(data + begin, end - begin + 1);
  }
  std::free(data);
  return lines;
}

double floorNsPerRow[2] = {0, 0};     // text, CSV: measured by the floor runs
double snprintfNsPerRow[2] = {0, 0};  // text, CSV: measured by the snprintf runs

double NsPerRow(std::chrono::steady_clock::time_point begin, benchmark::State& state) {
  std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - begin;
  return spent.count() / static_cast<double>(state.iterations() * kRows);
}

void Floor(benchmark::State& state, const char* format, int slot) {
  std::vector<std::string> lines = FinishedLines(format);
  Nowhere out;
  auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const std::string& line : lines) {
      std::fwrite(line.data(), 1, line.size(), out.file);
    }
  }
  floorNsPerRow[slot] = NsPerRow(begin, state);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The record line formatted as the report's callers do, then written as it is.
void Formatted(benchmark::State& state, int slot) {
  Nowhere out;
  char line[QELREPORT_RECORD_SIZE];
  auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kRows; ++i) {
      int length = std::snprintf(line, sizeof line, "VOL%06d|%d|%d|%s|%s\n", i, i * 1024, i % 500,
                                 "Vault-East Rack 12", "[FULL]");
      std::fwrite(line, 1, static_cast<size_t>(length), out.file);
    }
  }
  snprintfNsPerRow[slot] = NsPerRow(begin, state);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void Rows(benchmark::State& state, const char* format, int slot) {
  setenv("KRVOREPORTFORMAT", format, 1);
  Nowhere out;
  QelReport report;
  QelReport_Init(&report);
  report.output = out.file;
  Columns(report);
  auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kRows; ++i) {
      Row(report, i);
    }
  }
  double own = NsPerRow(begin, state);
  state.SetItemsProcessed(state.iterations() * kRows);
  if (floorNsPerRow[slot] > 0) {
    state.counters["x_floor"] = own / floorNsPerRow[slot];
  }
  if (snprintfNsPerRow[slot] > 0) {
    state.counters["x_snprintf"] = own / snprintfNsPerRow[slot];
  }
}

void BM_FwriteTextLines(benchmark::State& state) { Floor(state, "text", 0); }
void BM_SnprintfTextLines(benchmark::State& state) { Formatted(state, 0); }
void BM_ReportTextRows(benchmark::State& state) { Rows(state, "text", 0); }
void BM_FwriteCsvLines(benchmark::State& state) { Floor(state, "csv", 1); }
void BM_SnprintfCsvLines(benchmark::State& state) { Formatted(state, 1); }
void BM_ReportCsvRows(benchmark::State& state) { Rows(state, "csv", 1); }

void BM_ReportPdfPages(benchmark::State& state) {
  setenv("KRVOREPORTFORMAT", "pdf", 1);
  setenv("KRVOPDFOUTPUTPATH", "/dev/null", 1);
  const int pages = 20;
  for (auto _ : state) {
    QelReport report;
    QelReport_Init(&report);
    Columns(report);
    report.PrintHeading(nullptr, "Volumes", nullptr);
    for (int i = 0; i < pages * 54; ++i) {
      Row(report, i);
    }
    report.Term();
  }
  unsetenv("KRVOPDFOUTPUTPATH");
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * pages), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_FwriteTextLines);
BENCHMARK(BM_SnprintfTextLines);
BENCHMARK(BM_ReportTextRows);
BENCHMARK(BM_FwriteCsvLines);
BENCHMARK(BM_SnprintfCsvLines);
BENCHMARK(BM_ReportCsvRows);
BENCHMARK(BM_ReportPdfPages)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
