#pragma once
// The Engine's one seeded generator. Its own arithmetic (no std distributions) so a seed
// gives the same draws with every standard library.
#include <cstdint>

namespace pr {

class Random {
 public:
  explicit Random(std::uint64_t seed = 1) { Seed(seed); }
  void Seed(std::uint64_t seed);

  // Uniform integer in [min, max); returns min when max <= min.
  int Range(int min, int max);
  // Uniform float in [min, max], both ends included.
  float Range(float min, float max);
  // Uniform in [0, 1].
  float Value01();
  std::uint64_t Next();

 private:
  std::uint64_t s_[4];
};

}  // namespace pr
