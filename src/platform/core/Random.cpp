/*
 * Expands one 64-bit seed into four state words and draws from them with integer steps. Both Range
 * overloads and Value01 take their bits from Next, so they share a single sequence and the order
 * of calls decides what each one gets.
 */
#include "platform/core/Random.h"

namespace pr {

namespace {
std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::Seed(std::uint64_t seed) {
  std::uint64_t x = seed;
  for (auto& s : s_) s = SplitMix(x);
}

// xoshiro256**
std::uint64_t Random::Next() {
  const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

int Random::Range(int min, int max) {
  if (max <= min) return min;
  // Widened before subtracting, since INT_MIN to INT_MAX spans 4294967295, which overflows int.
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
  // Rejection keeps the draw exactly uniform.
  const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
  // With span 10 the limit is a multiple of 10, so each remainder is equally likely.
  std::uint64_t r;
  do r = Next();
  while (r >= limit);
  return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(r % span));
}

float Random::Value01() {
  // 24 random bits over 2^24 - 1 steps: both 0 and 1 can come up.
  const std::uint32_t bits = static_cast<std::uint32_t>(Next() >> 40);
  return static_cast<float>(bits) / 16777215.0f;
}

float Random::Range(float min, float max) {
  if (max <= min) return min;
  const float v = min + (max - min) * Value01();
  // Rounding in the line above can land just past max.
  return v > max ? max : v;
}

}  // namespace pr
