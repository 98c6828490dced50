// A fuzz target: bytes as they would come off the network, fed to one decoder (or to the
// server core through its decoder). The same targets run under libFuzzer (clang builds)
// and under the plain random-mutation driver of the normal build.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pr::fuzz {

using Bytes = std::vector<std::uint8_t>;

struct FuzzTarget {
  const char* name;
  // Must return normally for any input: a decode error is an answer, not a failure.
  void (*run)(std::span<const std::uint8_t> data);
  // Valid inputs of every kind the target knows, to mutate from.
  std::vector<Bytes> (*seeds)();
};

const std::vector<FuzzTarget>& Targets();
const FuzzTarget* FindTarget(const std::string& name);

}  // namespace pr::fuzz
