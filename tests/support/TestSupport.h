#pragma once
// Small helpers for tests that build scenes in code.
#include <string>

#include "platform/core/Component.h"

namespace pr::test {

// An Engine with a throwaway profile and a fixed seed.
inline EngineConfig TestConfig(std::uint64_t seed = 1) {
  EngineConfig c;
  c.seed = seed;
  return c;
}

// Makes an object at a world position, optionally under a parent.
SceneObject& MakeObject(Engine& e, const std::string& name, Vec3 position = Vec3(0), Transform* parent = nullptr,
                        const std::string& tag = "Untagged");

// Ticks until at least `seconds` of simulated time have passed.
inline void Run(Engine& e, double seconds) { e.RunFor(seconds); }

// Whether the log holds a line equal to `text`.
inline bool Logged(Engine& e, const std::string& text) { return e.log().Has(text); }

}  // namespace pr::test
