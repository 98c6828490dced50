#pragma once
// A picture of the courses for the people who tune them: each course seen from above (its
// colliders coloured as in the window), every character's path across it and a mark where
// a character fell off, where they started and the finish, and a scale. Sampled after every
// frame, written as one picture with a panel per course; the legend lists the characters
// that ran.
#include <map>
#include <string>
#include <vector>

#include "app/report/Palette.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace pr {

class Engine;
class SceneObject;

class CourseTrace {
 public:
  // Call after every frame.
  void Sample(Engine& engine);
  // An SVG, or a PNG when the name ends in ".png" (both drawn by cairo). False with `error`
  // set when the file cannot be written.
  bool Write(const std::string& path, std::string& error) const;

  struct Footprint {
    std::vector<glm::vec2> outline;  // x, z; a circle when `radius` > 0 (outline holds its centre)
    float radius = 0;
    float top = 0;
    bool trigger = false;
    Look look;
  };
  struct Runner {
    std::string name;
    Rgba colour;
    bool player = false;
    std::vector<std::vector<glm::vec2>> strokes;  // a new stroke after each fall
    std::vector<glm::vec2> falls;
    // Following it.
    Vec3 last{0.0f};
    Vec3 lastGround{0.0f};
    bool seen = false;
    bool down = false;  // fallen and not yet back on the ground
  };
  struct Course {
    std::string scene;
    std::vector<Footprint> shapes;
    float lowest = 0;  // the bottom of the lowest solid collider
    std::vector<Runner> runners;
    std::map<const SceneObject*, std::size_t> index;
    std::vector<Ref<SceneObject>> refs;
  };
  const std::vector<Course>& courses() const { return courses_; }

 private:
  void Begin(Engine& engine);
  std::vector<Course> courses_;
  std::string scene_;
  std::uint64_t frames_ = 0;
  bool tracing_ = false;
  bool begun_ = false;
};

}  // namespace pr
