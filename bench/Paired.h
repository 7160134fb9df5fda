// Paired timing for the micro-benchmarks: a piece of code and its floor run in turn, batch
// by batch, and the median of the batch ratios is the figure, so a change of the shared
// machine's speed hits both sides of each pair.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

template <typename Fn>
double SecondsOf(Fn fn) {
  const auto begin = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Runs pairs of (own, floor) and reports the median ratio own/floor, its spread and the
// target as counters, and a label that says whether the target is met.
template <typename Own, typename Floor>
void ReportPaired(benchmark::State& state, int pairs, double target, Own own, Floor floor) {
  std::vector<double> ratios;
  for (auto _ : state) {
    for (int i = 0; i < pairs; ++i) {
      const double a = SecondsOf(own);
      const double b = SecondsOf(floor);
      ratios.push_back(a / b);
    }
  }
  std::sort(ratios.begin(), ratios.end());
  const size_t n = ratios.size();
  const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  state.counters["ratio"] = median;
  state.counters["ratio_min"] = ratios.front();
  state.counters["ratio_max"] = ratios.back();
  state.counters["target"] = target;
  state.SetLabel(std::string(median <= target ? "meets" : "MISSES") + " target " +
                 std::to_string(target).substr(0, 3) + "x");
}

}  // namespace bench
