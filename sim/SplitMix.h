// The one pseudo-random generator of the simulated unit: small, fast and the
// same on every platform, so a seed gives the same faults and the same
// factory firmware everywhere.
#pragma once

#include <cstdint>

namespace qen::sim {

inline uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace qen::sim
