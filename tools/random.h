// splitmix64: a small, fast generator that gives the same numbers on every
// platform, for generated archives and test data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dunmarsh {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  // A value in [0, bound).
  uint64_t below(uint64_t bound) { return bound == 0 ? 0 : next() % bound; }

  std::string bytes(size_t length) {
    std::string out(length, '\0');
    for (size_t i = 0; i < length; i += 8) {
      uint64_t word = next();
      for (size_t j = i; j < length && j < i + 8; ++j, word >>= 8) out[j] = static_cast<char>(word);
    }
    return out;
  }

 private:
  uint64_t state_;
};

}  // namespace dunmarsh
