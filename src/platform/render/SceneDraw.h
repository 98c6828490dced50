#pragma once
// An Engine's scene as shapes and labels: every enabled collider of the active objects as a
// lit box, sphere or capsule (a see-through trigger volume only as its mark on the ground),
// each character (an object with Locomotion) as a bean with eyes and a shadow in place of
// its capsule colliders, and every 3D text label (TextMesh) as a name tag that faces the
// camera and keeps clear of the others. What colour each is, the game says through a SceneStyle.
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

// A character as a bean with its feet at `feet`: a round body and two eyes on the side it
// faces; `grow` steps of 0.3% larger, so that of two on one spot the larger shows whole.
void AddBean(Vec3 feet, const Quat& facing, float radius, float height, glm::vec4 colour, std::vector<DrawItem>& out,
             int grow = 0);
void CollectScene(const Engine& engine, const SceneStyle& style, std::vector<DrawItem>& out);
// Name tags in a picture: each wishes to sit centred just above its point. Placed in the
// order given (nearest first), a tag that would cover one placed before moves up over it, a
// few steps at most; one that finds no free place stays where it wished and is faint.
struct TagWish {
  glm::vec2 at{0};    // pixels, top left origin
  glm::vec2 size{0};
};
struct TagBox {
  glm::vec2 min{0}, max{0};
  bool faint = false;
};
std::vector<TagBox> PlaceTags(const std::vector<TagWish>& wishes);
// Draws the labels with ImGui (between its NewFrame and Render), nearest last.
// `own`: the player's character, whose tag keeps its place and stands out; `ownMark`: the
// size of what is drawn right over its tag (a marker), which the other tags keep clear of.
void DrawLabels(const Engine& engine, const ViewCamera& camera, int w, int h, const SceneObject* own = nullptr,
                glm::vec2 ownMark = glm::vec2(0), float maxDistance = 80.0f);

}  // namespace pr
