// Reads typed values off a fuzz input; past the end every read gives zeros, so a target
// never has to check how much is left.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace pr::fuzz {

class FuzzInput {
 public:
  explicit FuzzInput(std::span<const std::uint8_t> data) : data_(data) {}

  bool empty() const { return pos_ >= data_.size(); }
  std::uint8_t Byte() { return pos_ < data_.size() ? data_[pos_++] : 0; }
  template <typename T>
  T Int() {
    T v{};
    const std::size_t n = std::min(sizeof v, data_.size() - std::min(pos_, data_.size()));
    if (n) std::memcpy(&v, data_.data() + pos_, n);
    pos_ += n;
    return v;
  }
  bool Bool() { return Byte() & 1; }
  // A string of up to `max` bytes, its length taken from the input.
  std::string String(std::size_t max) {
    const std::size_t want = Int<std::uint16_t>() % (max + 1);
    const std::size_t n = std::min(want, data_.size() - std::min(pos_, data_.size()));
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    return s;
  }
  // One of a few names, or now and then an arbitrary one, so that requests meet each other.
  std::string Name(std::initializer_list<const char*> names, std::size_t max) {
    const std::uint8_t b = Byte();
    if (b < 224) return *(names.begin() + b % names.size());
    return String(max);
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace pr::fuzz
