#pragma once
// What a content check's table of cases asserts: no fault for a sound case, else exactly one
// that names the expected reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pr::test {

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// `fault` empty: `faults` must be empty; else one fault that contains `fault`.
inline void ExpectFaultOrNone(const std::vector<std::string>& faults, const std::string& fault) {
  if (fault.empty()) {
    EXPECT_TRUE(faults.empty()) << Joined(faults);
    return;
  }
  ASSERT_EQ(faults.size(), 1u) << Joined(faults);
  EXPECT_NE(faults[0].find(fault), std::string::npos) << faults[0];
}

}  // namespace pr::test
