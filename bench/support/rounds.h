// Pairs measured in turns for the comparisons the benchmarks print: who goes first alternates from
// round to round, so that a change in the machine's load falls on both; medians and ranges of the
// rounds and of the per-round ratios, and the machine's load beside them.
#pragma once
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

struct Spread {
  double median, min, max;
};

inline Spread SpreadOf(std::vector<double> v) {
  if (v.empty()) return {0, 0, 0};
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return {n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

struct PairRounds {
  Spread ours, theirs, ratio;
};

// `ours` and `theirs` each give one measurement (a time); the ratio is ours over theirs per round.
template <class Ours, class Theirs>
PairRounds MeasureInTurns(int rounds, Ours ours, Theirs theirs) {
  std::vector<double> a, b, q;
  for (int r = 0; r < rounds; ++r) {
    double x = 0, y = 0;
    if (r % 2 == 0) {
      x = ours();
      y = theirs();
    } else {
      y = theirs();
      x = ours();
    }
    a.push_back(x);
    b.push_back(y);
    q.push_back(y != 0 ? x / y : 0);
  }
  return {SpreadOf(a), SpreadOf(b), SpreadOf(q)};
}

inline void PrintPairHeader(const char* unit, const char* ours, const char* theirs) {
  std::printf("\n%-30s %26s %26s %20s\n", unit, ours, theirs, "ratio");
}

inline void PrintPair(const char* name, const PairRounds& p) {
  std::printf("%-30s %9.3f [%7.3f-%7.3f] %9.3f [%7.3f-%7.3f] %6.2f [%4.2f-%4.2f]\n", name, p.ours.median,
              p.ours.min, p.ours.max, p.theirs.median, p.theirs.min, p.theirs.max, p.ratio.median, p.ratio.min,
              p.ratio.max);
}

// The calling thread's processor time in nanoseconds: on a busy machine the waits for a core count
// for neither side of a pair.
inline double ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The one-minute load average, for the line beside the figures.
inline double LoadAverage() {
  double load[3] = {};
  return getloadavg(load, 3) > 0 ? load[0] : -1;
}
