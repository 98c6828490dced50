#pragma once
// The scene's UI widgets drawn with Dear ImGui and operated with the mouse and keyboard:
// texts, buttons (greyed out while not interactable), toggles, input fields, and images as
// coloured panels. Each UI root (a root object on the UI layer 5 or named "Canvas", and a
// root of pictures that is no part of the physical world, such as a carousel's models) gets
// a window of its own in which its active objects are laid out in their scene order. The
// rect each widget got is kept, so tools and tests can aim at it.
//
// One control has the keyboard focus (Tab moves it, Space or Enter presses it, as does a
// controller's A button); a click presses the control under the mouse.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace pr {

class Button;
class Component;
class Engine;
class Image;
class InputField;
class SceneObject;
class Toggle;
struct InputState;

// Who carries out a press, a tap or typing (the game's front end records or replays them).
class WidgetHands {
 public:
  virtual ~WidgetHands() = default;
  virtual void Press(Button& b) = 0;
  virtual void Press(Toggle& t) = 0;
  virtual void Type(InputField& f, const std::string& text) = 0;
};

struct WidgetRect {
  glm::vec2 min{0}, max{0};
  glm::vec2 centre() const { return (min + max) * 0.5f; }
};

class WidgetPanel {
 public:
  // An image's panel colour (the game knows its sprites); alpha 0: a neutral grey.
  std::function<glm::vec4(const Image&)> imageColour;

  // Between ImGui's NewFrame and Render. `input` carries this frame's focus keys.
  void Draw(Engine& engine, const InputState& input, WidgetHands& hands);
  // The rect an object's widget got in the last frame drawn.
  std::optional<WidgetRect> RectOf(const SceneObject& o) const;
  const SceneObject* focused() const;

 private:
  void DrawObject(SceneObject& o, WidgetHands& hands, int depth);
  void Note(const SceneObject& o);

  std::map<const SceneObject*, WidgetRect> rects_;
  std::vector<Ref<Component>> focusable_;  // this frame, in drawing order
  Ref<Component> focus_;
  struct Edit {
    std::string text;
    bool active = false;  // being typed into
    bool seen = false;
  };
  std::map<const InputField*, Edit> editing_;
  bool pressFocused_ = false;
};

}  // namespace pr
