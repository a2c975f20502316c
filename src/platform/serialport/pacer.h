// Internal: lets bytes go no faster than one per character time, with at
// most a few characters' burst after a pause.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

class Pacer {
 public:
  // How many of `want` bytes may go at `now` (charMicros 0: all of them).
  size_t Allowed(uint64_t now, uint64_t charMicros, size_t want) const {
    if (charMicros == 0) return want;
    if (now < next_) return 0;
    uint64_t n = std::min<uint64_t>(kBurst, 1 + (now - next_) / charMicros);
    return static_cast<size_t>(std::min<uint64_t>(n, want));
  }
  void Spend(uint64_t now, uint64_t charMicros, size_t count) {
    if (charMicros == 0 || count == 0) return;
    uint64_t earliest = now > (kBurst - 1) * charMicros ? now - (kBurst - 1) * charMicros : 0;
    next_ = std::max(next_, earliest) + count * charMicros;
  }
  // When the next byte may go (meaningful with a character time).
  uint64_t Next() const { return next_; }

 private:
  static constexpr uint64_t kBurst = 4;
  uint64_t next_ = 0;
};
