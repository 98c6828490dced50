/*
 * Picks colours and short legend names for things in a scene. A collider runs through an ordered
 * chain of tests on the tags and components of its object and that object's ancestors, then
 * through a pass that thins out triggers. Characters and sprites are looked up in one constant
 * table of skins, with a fallback where no entry fits. Nothing is kept between calls, so a colour
 * follows the state of the scene and the profile at that moment.
 */
#include "app/report/Palette.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "match/ProfileKeys.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Widgets.h"

namespace pr {

namespace {

bool HasComponent(const SceneObject& o, std::string_view type) {
  for (const auto& c : o.components())
    if (c->type().name == type) return true;
  return false;
}

// The nearest object at or above `o` (up to its root) that satisfies `test`.
bool Above(const SceneObject& o, const std::function<bool(const SceneObject&)>& test) {
  for (const SceneObject* p = &o; p; p = p->parentObject())
    if (test(*p)) return true;
  return false;
}

// Looking upwards lets a collider on an untagged child count by its parent's tag: a plain box
// under an object tagged "friccion" is ice.
bool Tagged(const SceneObject& o, std::string_view tag) {
  return Above(o, [&](const SceneObject& p) { return p.CompareTag(tag); });
}

bool Carries(const SceneObject& o, std::string_view type) {
  return Above(o, [&](const SceneObject& p) { return HasComponent(p, type); });
}

struct SkinColourEntry {
  std::string_view sprite;
  Rgba colour;
};
// The carousel's characters, then the bots' skins by number.
constexpr SkinColourEntry kSkins[] = {
    {"skins/runner", {1.0f, 0.42f, 0.55f, 1}},    {"skins/ninja", {0.15f, 0.15f, 0.2f, 1}},
    {"skins/robot", {0.62f, 0.66f, 0.76f, 1}},    {"skins/chef", {0.97f, 0.97f, 0.95f, 1}},
    {"skins/astronaut", {0.88f, 0.62f, 1.0f, 1}}, {"skins/pirate", {0.1f, 0.28f, 0.55f, 1}},
    {"skins/knight", {0.36f, 0.44f, 0.36f, 1}},   {"skins/wizard", {0.5f, 0.25f, 0.75f, 1}},
    {"skins/0", {0.9f, 0.2f, 0.6f, 1}},           {"skins/1", {0.2f, 0.7f, 0.3f, 1}},
    {"skins/2", {0.25f, 0.45f, 0.95f, 1}},        {"skins/3", {0.62f, 0.86f, 0.2f, 1}},
    {"skins/4", {0.1f, 0.7f, 0.65f, 1}},          {"skins/5", {0.55f, 0.2f, 0.45f, 1}},
    {"skins/6", {1.0f, 0.76f, 0.88f, 1}},         {"skins/7", {0.25f, 0.8f, 1.0f, 1}},
    {"skins/8", {0.32f, 0.16f, 0.5f, 1}},         {"skins/9", {0.3f, 0.3f, 0.3f, 1}},
};
// The characters of the carousel and the shop, by their index (the profile's choice).
constexpr std::string_view kCharacterSkins[] = {"skins/runner", "skins/ninja",  "skins/robot",  "skins/chef",
                                                "skins/astronaut", "skins/pirate", "skins/knight", "skins/wizard"};

}  // namespace

namespace {
// The first test that holds wins, so the order is part of the result: an object that is tagged
// "Obstaculo" and also carries an Oscillator is a hammer, not a barrel. Named kinds come first,
// then plain triggers, then moving bodies, and only what is left is judged by its shape.
Look SolidLook(const Collider& c) {
  const SceneObject& o = c.gameObject();
  if (Tagged(o, "winner")) return {{1.0f, 0.85f, 0.1f, 0.35f}, "finish"};
  if (Tagged(o, "CheckPoint")) return {{0.2f, 0.55f, 1.0f, 0.25f}, "checkpoint"};
  if (Tagged(o, "ZonaLanzamiento")) return {{0.3f, 1.0f, 0.4f, 0.2f}, "launch zone"};
  if (Carries(o, "ObtenerMonedas")) return {{1.0f, 0.8f, 0.0f, 0.9f}, "coin"};
  if (Carries(o, "AvionScript")) return {{0.92f, 0.93f, 0.97f, 1}, "plane"};
  if (Carries(o, "MoverDispositivo")) return {{0.55f, 0.3f, 0.95f, 0.8f}, "fall device"};
  if (Tagged(o, "MazoGolpe") || Carries(o, "Oscillator")) return {{0.85f, 0.15f, 0.15f, 0.9f}, "hammer"};
  if (Tagged(o, "Obstaculo")) return {{0.55f, 0.33f, 0.15f, 1}, "barrel"};
  if (Carries(o, "FloordFalse")) return {{0.95f, 0.6f, 0.2f, c.isTrigger ? 0.0f : 1.0f}, "fake tile"};
  if (Tagged(o, "friccion")) return {{0.65f, 0.9f, 1.0f, 1}, "ice"};
  if (c.isTrigger) return {{1, 1, 1, 0.0f}, "trigger"};  // a volume that only watches: not shown
  if (Tagged(o, "ZonaRoja")) return {{1.0f, 0.2f, 0.2f, 0.0f}, "red zone"};
  if (c.attachedRigidbody()) return {{0.6f, 0.5f, 0.7f, 1}, "moving"};
  // A rail or wall stands higher than it is thick.
  const WorldShape s = c.worldShape();
  // Half extents (0.1, 1, 3) give a wall, since 1 > 0.1. (3, 0.5, 3) is a floor, and so is (0.05,
  // 0.1, 2), because it is below the 0.25 minimum though higher than thick.
  if (s.kind == ShapeKind::Box && s.halfExtents.y >= 0.25f &&
      s.halfExtents.y > std::min(s.halfExtents.x, s.halfExtents.z))
    return {{0.46f, 0.42f, 0.74f, 1}, "wall"};
  return {{0.80f, 0.78f, 0.95f, 1}, "floor"};
}
}  // namespace

Look ColliderLook(const Collider& c) {
  Look l = SolidLook(c);
  // Trigger volumes are seen through, save the hazards and pickups that are only triggers.
  const std::string_view what = l.what;
  // These names are compared with the text SolidLook() returns, so a legend name changed there
  // must be changed here too, or that trigger is faded like the others.
  const bool thing = what == "hammer" || what == "coin" || what == "fall device";
  // The cap only lowers opacity: a finish trigger goes from 0.35 to 0.3, while a launch zone stays
  // at 0.2.
  if (c.isTrigger && !thing) l.colour.a = std::min(l.colour.a, 0.3f);
  return l;
}

Rgba SkinColour(const SceneObject& character) {
  // The skins hang under "Skins", or (a podium's figures) straight under the character.
  const SceneObject* skins = character.FindChild("Skins");
  bool hasSkins = false;
  for (const auto& s : (skins ? skins : &character)->children()) {
    const Image* img = s->GetComponent<Image>();
    if (!img) continue;
    // Set before the active check, because a hidden skin still shows that the figure has skins of
    // its own and must not borrow the profile's character.
    hasSkins = true;
    if (!s->activeSelf()) continue;
    for (const auto& e : kSkins)
      if (e.sprite == img->sprite) return e.colour;
  }
  // A figure without skins of its own (the podium's player) wears the profile's character.
  if (!hasSkins) {
    const int chosen = character.engine().prefs().GetInt(kKeyCharacterSelected);
    // The stored choice is checked against the table before it is used as an index; a value
    // outside it ends in the neutral grey below. Choice 1 gives "skins/ninja" and so that entry's
    // colour.
    if (chosen >= 0 && chosen < static_cast<int>(std::size(kCharacterSkins)))
      for (const auto& e : kSkins)
        if (e.sprite == kCharacterSkins[chosen]) return e.colour;
  }
  return {0.9f, 0.9f, 0.9f, 1};
}

// These repeat the red, green and blue values in SolidLook(), made fully opaque; a colour changed
// there has to be changed here as well.
std::vector<Rgba> ObstacleColours() {
  return {{0.85f, 0.15f, 0.15f, 1}, {0.55f, 0.33f, 0.15f, 1}, {1.0f, 0.8f, 0.0f, 1},
          {0.95f, 0.6f, 0.2f, 1},   {0.65f, 0.9f, 1.0f, 1}};
}

std::vector<Rgba> SkinColours() {
  std::vector<Rgba> out;
  for (const auto& e : kSkins) out.push_back(e.colour);
  return out;
}

Rgba SpriteColour(const std::string& sprite) {
  // "characters/ninja", "skins/ninja", "icons/Ninja": the name after the folder, any case.
  std::string name = sprite.substr(sprite.find_last_of('/') == std::string::npos ? 0 : sprite.find_last_of('/') + 1);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char may hold for non-ASCII bytes.
  for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The folder plays no part in the match, so "icons/7" gets the colour of "skins/7".
  for (const auto& e : kSkins)
    if (e.sprite.substr(std::string_view("skins/").size()) == name) return e.colour;
  // A 32-bit FNV-1a hash of the whole sprite text, folder and case included. It depends on the
  // text alone, so a sprite keeps its colour from run to run; the unsigned multiplication wraps by
  // design.
  std::uint32_t h = 2166136261u;
  for (char c : sprite) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  // One byte of the hash feeds each channel, scaled to 0.55 for byte 0 up to 0.95 for byte 255,
  // which keeps the result light.
  return {0.55f + 0.4f * static_cast<float>(h & 0xff) / 255.0f, 0.55f + 0.4f * static_cast<float>((h >> 8) & 0xff) / 255.0f,
          0.55f + 0.4f * static_cast<float>((h >> 16) & 0xff) / 255.0f, 1};
}

std::string HexColour(const Rgba& c) {
  // Values outside 0 to 1 are clamped so that each channel fits two hex digits; 0.5 becomes 127.5
  // + 0.5 = 128, written "80". Alpha is dropped.
  auto byte = [](float v) { return static_cast<int>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.0f + 0.5f); };
  char buf[8];
  snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
  return buf;
}

}  // namespace pr
