#pragma once
// An Engine's scene as shapes and labels: every enabled collider of the active objects as a
// lit box, sphere or capsule, each character (an object with Locomotion) as one capsule in
// place of its capsule colliders, and every 3D text label (TextMesh) as text that faces the
// camera. What colour each is, the game says through a SceneStyle.
#include <optional>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/ShapeRenderer.h"

namespace pr {

class Collider;
class Engine;
class SceneObject;

class SceneStyle {
 public:
  virtual ~SceneStyle() = default;
  // Alpha below 1: translucent; 0: not drawn.
  virtual glm::vec4 ColliderColour(const Collider& c) const = 0;
  virtual glm::vec4 CharacterColour(const SceneObject& character) const = 0;
};

struct ViewCamera {
  Vec3 eye{0, 10, -10};
  Vec3 target{0};
  float fovY = 60.0f;  // degrees
  glm::mat4 View() const;
  glm::mat4 Projection(float aspect) const;
  // Where a world point lands in a w x h picture (pixels, top left origin); empty behind the camera.
  std::optional<glm::vec2> Project(Vec3 world, int w, int h) const;
};

void CollectScene(const Engine& engine, const SceneStyle& style, std::vector<DrawItem>& out);
// Draws the labels with ImGui (between its NewFrame and Render), nearest last.
void DrawLabels(const Engine& engine, const ViewCamera& camera, int w, int h, float maxDistance = 80.0f);

}  // namespace pr
