#pragma once
// Moves its object between world points at a steady speed, waiting at each; back and
// forth (pingPong) or round in a loop. Runs in the physics step; give the object a
// kinematic Rigidbody so characters standing on it are carried.
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"

namespace pr {

class PlatformMover : public Component {
 public:
  static constexpr std::string_view kTypeName = "PlatformMover";
  static void Reflect(TypeBuilder<PlatformMover>& t) {
    t.Field("points", &PlatformMover::points)
        .Field("speed", &PlatformMover::speed)
        .Field("waitTime", &PlatformMover::waitTime)
        .Field("pingPong", &PlatformMover::pingPong);
  }
  static void Validate(const PlatformMover& m, Validation& v);

  std::vector<Vec3> points;  // world positions, at least two
  float speed = 2.0f;        // units per second
  float waitTime = 0.0f;     // seconds at each point
  bool pingPong = true;

  std::size_t target() const { return target_; }

  void Start() override;
  void FixedUpdate() override;

 private:
  std::size_t target_ = 1;
  int direction_ = 1;
  float wait_ = 0.0f;
  bool valid_ = true;
};

}  // namespace pr
