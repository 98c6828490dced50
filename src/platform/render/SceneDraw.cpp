/*
 * Turns the engine's colliders and characters into a flat list of coloured meshes, and draws text
 * labels over the picture through ImGui. CollectScene only fills the list; ViewCamera supplies the
 * matrices, and its Project places each label on the screen. DrawLabels needs an ImGui frame in
 * progress.
 */
#include "platform/render/SceneDraw.h"

#include <imgui.h>

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/character/Locomotion.h"
#include "platform/core/Component.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Widgets.h"

namespace pr {

namespace {

// Scales first, then rotates, then translates, so the scale runs along the shape's own axes.
glm::mat4 Pose(Vec3 at, const Quat& rotation, Vec3 scale) {
  return glm::scale(glm::translate(glm::mat4(1.0f), at) * glm::mat4_cast(rotation), scale);
}

// A cylinder with a sphere at each end; `height` includes the caps. Height 2 and radius 0.5 give a
// body of 1 with spheres 0.5 above and below the centre, so the tips lie at 1. When height is
// below twice the radius, the body is 0 and both spheres coincide.
void Capsule(Vec3 centre, const Quat& rotation, float radius, float height, glm::vec4 colour, std::vector<DrawItem>& out) {
  const float body = std::max(height - 2 * radius, 0.0f);
  out.push_back({Mesh::Cylinder, Pose(centre, rotation, Vec3(radius, body, radius)), colour});
  const Vec3 up = rotation * Vec3(0, body * 0.5f, 0);
  out.push_back({Mesh::Sphere, Pose(centre + up, rotation, Vec3(radius)), colour});
  out.push_back({Mesh::Sphere, Pose(centre - up, rotation, Vec3(radius)), colour});
}

}  // namespace

glm::mat4 ViewCamera::View() const { return glm::lookAt(eye, target, Vec3(0, 1, 0)); }

// The mirroring is applied to view space, before the perspective. It also reverses the winding of
// triangles on screen, which matters to face culling.
glm::mat4 ViewCamera::Projection(float aspect) const {
  // Scenes are authored with +x to the right of a viewer looking along +z (a left-handed
  // picture); OpenGL's right-handed view would show them mirrored.
  return glm::scale(glm::perspective(glm::radians(fovY), aspect, 0.1f, 1500.0f), Vec3(-1, 1, 1));
}

std::optional<glm::vec2> ViewCamera::Project(Vec3 world, int w, int h) const {
  const glm::vec4 clip = Projection(static_cast<float>(w) / static_cast<float>(std::max(h, 1))) * View() * glm::vec4(world, 1);
  // clip.w is the depth in front of the eye; at or behind it the division would blow up or flip
  // the point. Points beyond the screen's edges still get coordinates.
  if (clip.w <= 0.01f) return std::nullopt;
  const glm::vec3 ndc = glm::vec3(clip) / clip.w;
  // Screen y runs down while ndc y runs up: ndc (0.5, 0.5) on 1280x720 becomes (960, 180).
  return glm::vec2((ndc.x * 0.5f + 0.5f) * static_cast<float>(w), (0.5f - ndc.y * 0.5f) * static_cast<float>(h));
}

// Appends to `out` without clearing it.
void CollectScene(const Engine& engine, const SceneStyle& style, std::vector<DrawItem>& out) {
  for (Collider* c : engine.FindObjectsOfType<Collider>()) {
    if (!c->enabled()) continue;
    // A character is drawn as its own capsule; what else it carries (a fall device) as itself.
    if (c->kind() == ShapeKind::Capsule)
      if (SceneObject* body = c->bodyRoot(); body && body->GetComponent<Locomotion>()) continue;
    const glm::vec4 colour = style.ColliderColour(*c);
    // A style hides a collider by giving it zero alpha.
    if (colour.a <= 0.0f) continue;
    const WorldShape s = c->worldShape();
    switch (s.kind) {
      case ShapeKind::Box: out.push_back({Mesh::Box, Pose(s.center, s.rotation, s.halfExtents * 2.0f), colour}); break;
      case ShapeKind::Sphere: out.push_back({Mesh::Sphere, Pose(s.center, s.rotation, Vec3(s.radius)), colour}); break;
      case ShapeKind::Capsule: Capsule(s.center, s.rotation, s.radius, s.height, colour, out); break;
    }
  }
  for (Locomotion* loc : engine.FindObjectsOfType<Locomotion>()) {
    const SceneObject& o = loc->gameObject();
    const glm::vec4 colour = style.CharacterColour(o);
    const Vec3 feet = o.transform().position();
    const Quat facing = o.transform().rotation();
    // The object's position is at the feet, so the centre lies half the height above it. The
    // capsule stays upright whatever the rotation; only the nose turns.
    Capsule(feet + Vec3(0, loc->height * 0.5f, 0), QuatIdentity(), loc->radius, loc->height, colour, out);
    // A nose shows which way it faces.
    const Vec3 nose = feet + Vec3(0, loc->height * 0.78f, 0) + facing * Vec3(0, 0, loc->radius);
    out.push_back({Mesh::Box, Pose(nose, facing, Vec3(loc->radius * 0.5f, loc->radius * 0.3f, loc->radius * 0.5f)),
                   glm::vec4(0.1f, 0.1f, 0.1f, 1.0f)});
  }
}

void DrawLabels(const Engine& engine, const ViewCamera& camera, int w, int h, float maxDistance) {
  struct Label {
    float distance;
    glm::vec2 at;
    const std::string* text;
  };
  std::vector<Label> labels;
  for (TextMesh* t : engine.FindObjectsOfType<TextMesh>()) {
    if (!t->enabled() || t->text.empty()) continue;
    const Vec3 p = t->gameObject().transform().position();
    const float d = glm::length(p - camera.eye);
    if (d > maxDistance) continue;
    if (auto at = camera.Project(p, w, h)) labels.push_back({d, *at, &t->text});
  }
  // Farthest first, so nearer labels are painted over farther ones.
  std::sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) { return a.distance > b.distance; });
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  for (const Label& l : labels) {
    const ImVec2 size = ImGui::CalcTextSize(l.text->c_str());
    // Centres the text above the point. A 100x13 text at (640, 360) starts at (590, 347).
    const ImVec2 at(l.at.x - size.x * 0.5f, l.at.y - size.y);
    dl->AddRectFilled(ImVec2(at.x - 4, at.y - 2), ImVec2(at.x + size.x + 4, at.y + size.y + 2), IM_COL32(0, 0, 0, 140), 4);
    dl->AddText(at, IM_COL32(255, 255, 255, 255), l.text->c_str());
  }
}

}  // namespace pr
