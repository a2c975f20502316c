// The best of a few runs of a benchmark: the machine's other work only ever
// slows a run.
#pragma once
#include <algorithm>

template <typename Run>
double BestOfThree(Run run) {
  double best = 0;
  for (int i = 0; i < 3; ++i) best = std::max(best, run());
  return best;
}
