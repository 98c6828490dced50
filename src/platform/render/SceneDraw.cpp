#include "platform/render/SceneDraw.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/character/Locomotion.h"
#include "platform/core/Component.h"
#include "platform/physics/Collider.h"
#include "platform/render/RenderWindow.h"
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

namespace {

struct Ground {
  Vec3 centre;
  Quat rotation;
  Vec3 half;
};

// The top of the highest solid box under `feet` (not above its knees), or none.
std::optional<float> GroundUnder(Vec3 feet, const std::vector<Ground>& ground) {
  std::optional<float> best;
  for (const Ground& g : ground) {
    const Vec3 local = glm::inverse(g.rotation) * (feet - g.centre);
    if (std::fabs(local.x) > g.half.x || std::fabs(local.z) > g.half.z) continue;
    const float top = g.centre.y + std::fabs((g.rotation * Vec3(0, g.half.y, 0)).y);
    if (top <= feet.y + 0.5f && (!best || top > *best)) best = top;
  }
  return best;
}

}  // namespace

void AddBean(Vec3 feet, const Quat& facing, float radius, float height, glm::vec4 colour, std::vector<DrawItem>& out,
             int grow) {
  const float r = radius * 1.08f;
  const std::size_t first = out.size();
  Capsule(feet + Vec3(0, height * 0.5f, 0), QuatIdentity(), r, height, colour, out);
  const glm::vec4 white(0.98f, 0.98f, 1.0f, 1), dark(0.08f, 0.06f, 0.12f, 1);
  for (float side : {-1.0f, 1.0f}) {
    const Vec3 eye = feet + Vec3(0, height * 0.74f, 0) + facing * Vec3(side * r * 0.36f, 0, r * 0.82f);
    out.push_back({Mesh::SmallSphere, Pose(eye, facing, Vec3(r * 0.24f, r * 0.3f, r * 0.2f)), white});
    const Vec3 pupil = eye + facing * Vec3(0, 0, r * 0.14f);
    out.push_back({Mesh::SmallSphere, Pose(pupil, facing, Vec3(r * 0.12f, r * 0.16f, r * 0.1f)), dark});
  }
  // Grown about its middle: the bean is one shape as seen from there, so a grown copy holds
  // the plain one whole.
  const Vec3 middle = feet + Vec3(0, height * 0.5f, 0);
  const glm::mat4 grown = glm::translate(glm::mat4(1.0f), middle) * glm::scale(glm::mat4(1.0f), Vec3(1.0f + 0.003f * static_cast<float>(grow))) *
                          glm::translate(glm::mat4(1.0f), -middle);
  for (std::size_t i = first; i < out.size(); ++i) out[i].model = grown * out[i].model;
}

void CollectScene(const Engine& engine, const SceneStyle& style, std::vector<DrawItem>& out) {
  std::vector<Ground> ground;
  for (Collider* c : engine.FindObjectsOfType<Collider>()) {
    if (!c->enabled()) continue;
    // A character is drawn as its own bean; what else it carries (a fall device) as itself.
    if (c->kind() == ShapeKind::Capsule)
      if (SceneObject* body = c->bodyRoot(); body && body->GetComponent<Locomotion>()) continue;
    glm::vec4 colour = style.ColliderColour(*c);
    if (colour.a <= 0.0f) continue;
    const WorldShape s = c->worldShape();
    if (c->isTrigger && colour.a < 1.0f && s.kind == ShapeKind::Box) {
      // A volume that only watches is marked where it meets the ground, as paint on the
      // course: a wall of colour would hang over the view whenever the camera is in it.
      const Vec3 bottom = s.center - s.rotation * Vec3(0, s.halfExtents.y, 0);
      colour.a = std::max(colour.a, 0.55f);
      // Sunk into the ground below it, so only its top face shows (seen through, its
      // underside would darken it).
      out.push_back({Mesh::Box, Pose(bottom - Vec3(0, 0.03f, 0), s.rotation,
                                     Vec3(s.halfExtents.x * 2, 0.14f, s.halfExtents.z * 2)), colour});
      continue;
    }
    switch (s.kind) {
      case ShapeKind::Box:
        out.push_back({Mesh::Box, Pose(s.center, s.rotation, s.halfExtents * 2.0f), colour});
        if (!c->isTrigger) ground.push_back({s.center, s.rotation, s.halfExtents});
        break;
      case ShapeKind::Sphere: out.push_back({Mesh::Sphere, Pose(s.center, s.rotation, Vec3(s.radius)), colour}); break;
      case ShapeKind::Capsule: Capsule(s.center, s.rotation, s.radius, s.height, colour, out); break;
    }
  }
  // Each character a hair larger than the one before (a millimetre and a half): beans
  // standing in one another show the larger whole, not both in speckles where their
  // surfaces meet within the depth buffer's precision. The steps repeat every eight
  // characters, so a crowd's last bean is not drawn visibly larger than its first.
  constexpr int kGrowSteps = 8;
  int grow = 0;
  for (Locomotion* loc : engine.FindObjectsOfType<Locomotion>()) {
    const SceneObject& o = loc->gameObject();
    if (!o.activeInHierarchy()) continue;
    const Vec3 feet = o.transform().position();
    AddBean(feet, o.transform().rotation(), loc->radius, loc->height, style.CharacterColour(o), out, grow++ % kGrowSteps);
    // A soft round shadow on the ground under it, smaller the higher it is.
    if (const std::optional<float> top = GroundUnder(feet, ground)) {
      const float above = std::max(feet.y - *top, 0.0f);
      const float size = loc->radius * 1.3f * std::clamp(1.0f - above * 0.04f, 0.4f, 1.0f);
      const float alpha = 0.38f * std::clamp(1.0f - above * 0.03f, 0.25f, 1.0f);
      // Two discs: a darker core inside a fainter rim.
      out.push_back({Mesh::Disc, Pose(Vec3(feet.x, *top + 0.02f, feet.z), QuatIdentity(), Vec3(size, 1, size)),
                     glm::vec4(0.05f, 0.03f, 0.12f, alpha * 0.6f)});
      out.push_back({Mesh::Disc, Pose(Vec3(feet.x, *top + 0.03f, feet.z), QuatIdentity(), Vec3(size * 0.7f, 1, size * 0.7f)),
                     glm::vec4(0.05f, 0.03f, 0.12f, alpha * 0.7f)});
    }
  }
}

std::vector<TagBox> PlaceTags(const std::vector<TagWish>& wishes) {
  std::vector<TagBox> placed;
  for (const TagWish& w : wishes) {
    const glm::vec2 home(w.at.x - w.size.x * 0.5f, w.at.y - w.size.y);
    glm::vec2 min = home;
    bool faint = true;
    for (int step = 0; step < 4; ++step) {
      const auto in = std::find_if(placed.begin(), placed.end(), [&](const TagBox& p) {
        return !p.faint && min.x < p.max.x && min.x + w.size.x > p.min.x && min.y < p.max.y && min.y + w.size.y > p.min.y;
      });
      if (in == placed.end()) {
        faint = false;
        break;
      }
      min.y = in->min.y - w.size.y - 2;  // over the one in its way
    }
    if (faint) min = home;
    placed.push_back({min, min + w.size, faint});
  }
  return placed;
}

void DrawLabels(const Engine& engine, const ViewCamera& camera, int w, int h, const SceneObject* own, glm::vec2 ownMark,
                float maxDistance) {
  struct Label {
    float distance;
    glm::vec2 at;
    const std::string* text;
    bool own;
  };
  std::vector<Label> labels;
  for (TextMesh* t : engine.FindObjectsOfType<TextMesh>()) {
    if (!t->enabled() || t->text.empty() || !t->gameObject().activeInHierarchy()) continue;
    const Vec3 p = t->gameObject().transform().position();
    const float d = glm::length(p - camera.eye);
    if (d > maxDistance) continue;
    const bool mine = own && t->gameObject().parentObject() == own;
    if (auto at = camera.Project(p, w, h)) labels.push_back({d, *at, &t->text, mine});
  }
  // The player's own tag first (it keeps its place under the marker), then nearest first.
  std::sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) {
    return a.own != b.own ? a.own : a.distance < b.distance;
  });
  ImFont* font = UiFont(UiFontSize::Small) ? UiFont(UiFontSize::Small) : ImGui::GetFont();
  std::vector<TagWish> wishes;
  for (const Label& l : labels) {
    const ImVec2 size = font->CalcTextSizeA(font->FontSize, 1e6f, 0, l.text->c_str());
    wishes.push_back({l.at, glm::vec2(size.x + 14, size.y + 6)});
  }
  // What stands over the player's own tag is kept clear too: the others' tags stack above it.
  const bool keepOver = !labels.empty() && labels[0].own && ownMark.x > 0 && ownMark.y > 0;
  if (keepOver) wishes.insert(wishes.begin() + 1, TagWish{labels[0].at - glm::vec2(0, wishes[0].size.y), ownMark});
  std::vector<TagBox> boxes = PlaceTags(wishes);
  if (keepOver) boxes.erase(boxes.begin() + 1);
  struct Placed {
    ImVec2 min, max;
    const std::string* text;
    ImVec2 textAt;
    bool faint;
    bool own;
  };
  std::vector<Placed> placed;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const TagBox& b = boxes[i];
    placed.push_back({ImVec2(b.min.x, b.min.y), ImVec2(b.max.x, b.max.y), labels[i].text,
                      ImVec2(b.min.x + 7, b.min.y + 3), b.faint, labels[i].own});
  }
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    const int a = it->faint ? 70 : 255;
    dl->AddRectFilled(it->min, it->max, it->own ? IM_COL32(255, 214, 30, 235) : IM_COL32(25, 15, 55, a * 170 / 255), 8);
    dl->AddText(font, font->FontSize, it->textAt, it->own ? IM_COL32(40, 20, 60, 255) : IM_COL32(255, 255, 255, a),
                it->text->c_str());
  }
}

}  // namespace pr
