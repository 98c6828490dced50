// Random mutations of byte strings for the plain fuzz driver: no coverage feedback, so it
// leans on valid seeds and on the edits that break decoders (lengths, counts, truncation).
#pragma once

#include <random>

#include "FuzzTarget.h"

namespace pr::fuzz {

class Mutator {
 public:
  Mutator(std::uint64_t seed, std::size_t maxSize) : rng_(seed), maxSize_(maxSize) {}

  // A mutant of `seed`, possibly spliced with `other`.
  Bytes Mutate(const Bytes& seed, const Bytes& other);

 private:
  std::size_t Below(std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_) : 0; }
  void MutateOnce(Bytes& b, const Bytes& other);

  std::mt19937_64 rng_;
  std::size_t maxSize_;
};

}  // namespace pr::fuzz
