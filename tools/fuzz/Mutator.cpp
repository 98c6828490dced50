#include "Mutator.h"

#include <algorithm>
#include <cstring>

namespace pr::fuzz {
namespace {

// Values that sit on the edges decoders test against.
constexpr std::uint64_t kInteresting[] = {0,          1,          0x7f,       0x80,
                                          0xff,       0x100,      0x7fff,     0x8000,
                                          0xffff,     0x10000,    0x7fffffff, 0x80000000,
                                          0xffffffff, ~0ull,      0x10000001, 64 * 1024 + 1};

}  // namespace

Bytes Mutator::Mutate(const Bytes& seed, const Bytes& other) {
  Bytes b = seed;
  // Now and then pure noise, so the driver does not only ever see well-formed prefixes.
  if (Below(64) == 0) {
    b.resize(Below(std::min<std::size_t>(maxSize_, 512) + 1));
    for (auto& x : b) x = std::uint8_t(rng_());
    return b;
  }
  const std::size_t edits = 1 + Below(Below(8) + 1);
  for (std::size_t i = 0; i < edits; ++i) MutateOnce(b, other);
  if (b.size() > maxSize_) b.resize(maxSize_);
  return b;
}

void Mutator::MutateOnce(Bytes& b, const Bytes& other) {
  switch (Below(10)) {
    case 0:  // flip a bit
      if (!b.empty()) b[Below(b.size())] ^= std::uint8_t(1u << Below(8));
      break;
    case 1:  // a random byte
      if (!b.empty()) b[Below(b.size())] = std::uint8_t(rng_());
      break;
    case 2: {  // an edge value of 1, 2, 4 or 8 bytes, either byte order
      if (b.empty()) break;
      const std::size_t width = std::size_t(1) << Below(4);
      std::uint64_t v = kInteresting[Below(std::size(kInteresting))];
      if (Below(2)) v = __builtin_bswap64(v) >> (64 - 8 * width);
      const std::size_t at = Below(b.size());
      const std::size_t n = std::min(width, b.size() - at);
      std::memcpy(b.data() + at, &v, n);
      break;
    }
    case 3: {  // add or subtract a little
      if (b.empty()) break;
      const std::size_t at = Below(b.size());
      b[at] = std::uint8_t(b[at] + int(Below(33)) - 16);
      break;
    }
    case 4: {  // insert random bytes
      const std::size_t at = Below(b.size() + 1), n = 1 + Below(16);
      Bytes ins(n);
      for (auto& x : ins) x = std::uint8_t(rng_());
      b.insert(b.begin() + std::ptrdiff_t(at), ins.begin(), ins.end());
      break;
    }
    case 5: {  // erase a range
      if (b.empty()) break;
      const std::size_t at = Below(b.size()), n = 1 + Below(std::min<std::size_t>(b.size() - at, 32));
      b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
      break;
    }
    case 6: {  // duplicate a range in place
      if (b.empty()) break;
      const std::size_t at = Below(b.size()), n = 1 + Below(std::min<std::size_t>(b.size() - at, 64));
      Bytes copy(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
      b.insert(b.begin() + std::ptrdiff_t(Below(b.size() + 1)), copy.begin(), copy.end());
      break;
    }
    case 7:  // truncate
      b.resize(Below(b.size() + 1));
      break;
    case 8: {  // splice with another seed
      if (other.empty()) break;
      const std::size_t cut = Below(b.size() + 1), from = Below(other.size());
      b.resize(cut);
      b.insert(b.end(), other.begin() + std::ptrdiff_t(from), other.end());
      break;
    }
    case 9: {  // copy bytes from another seed over ours
      if (other.empty() || b.empty()) break;
      const std::size_t from = Below(other.size()), at = Below(b.size());
      const std::size_t n = std::min({other.size() - from, b.size() - at, 1 + Below(16)});
      std::memcpy(b.data() + at, other.data() + from, n);
      break;
    }
  }
}

}  // namespace pr::fuzz
