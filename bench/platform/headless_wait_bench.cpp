// Prints how long a 45-second polling wait takes in real time on the
// headless platform (target: well under 100 ms).
#include <chrono>
#include <cstdio>

#include "platform/headless.h"
#include "platform/timer.h"

int main() {
  HeadlessStart();
  auto start = std::chrono::steady_clock::now();
  double begin = TimeOfDay();
  while (TimeOfDay() - begin < 45.0) {
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
  std::printf("45 s virtual wait on the headless platform: %.2f ms real time (target < 100 ms)\n",
              ms);
  HeadlessStop();
  return 0;
}
