#pragma once
// UI widgets hold state only; the headless driver (and later a window) reads and presses
// the same widgets, so what a report prints is what a player would see.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/ui/UiAction.h"

namespace pr {

class Text : public Component {
 public:
  static constexpr std::string_view kTypeName = "Text";
  static void Reflect(TypeBuilder<Text>& t) {
    t.Field("text", &Text::text)
        .Field("font", &Text::font)
        .Field("alignment", &Text::alignment)
        .Field("bestFit", &Text::bestFit)
        .Field("sizeDelta", &Text::sizeDelta);
  }
  std::string text;
  // How a window lays the text out; headless they are only kept.
  std::string font;                       // font asset name; empty: the default
  std::string alignment = "UpperLeft";    // UpperLeft ... MiddleCenter ... LowerRight
  bool bestFit = false;                   // shrink the text to fit its box
  glm::vec2 sizeDelta{160.0f, 30.0f};     // the box, in UI units
};

// A 3D text label (the name over a character's head).
class TextMesh : public Component {
 public:
  static constexpr std::string_view kTypeName = "TextMesh";
  static void Reflect(TypeBuilder<TextMesh>& t) { t.Field("text", &TextMesh::text); }
  std::string text;
};

class Button : public Component {
 public:
  static constexpr std::string_view kTypeName = "Button";
  static void Reflect(TypeBuilder<Button>& t) {
    t.Field("interactable", &Button::interactable).Field("onClick", &Button::onClick).Method("Press", &Button::PressVoid);
  }
  bool interactable = true;
  std::vector<UiAction> onClick;  // set in content

  // Click actions added by code (a shop entry's preview, say), run after `onClick`.
  void AddListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
  void RemoveAllListeners() { listeners_.clear(); }
  std::size_t listenerCount() const { return listeners_.size(); }

  // A player's press: runs the actions only when the button is interactable and its object
  // active in the hierarchy. True when they ran.
  bool Press();

 private:
  void PressVoid() { Press(); }
  std::vector<std::function<void()>> listeners_;
};

class Toggle : public Component {
 public:
  static constexpr std::string_view kTypeName = "Toggle";
  static void Reflect(TypeBuilder<Toggle>& t) {
    t.Field("isOn", &Toggle::isOn).Field("interactable", &Toggle::interactable).Field("onValueChanged", &Toggle::onValueChanged);
  }
  bool isOn = false;
  bool interactable = true;
  std::vector<UiAction> onValueChanged;
  // A player's tap: flips the toggle and runs its actions (when interactable and active).
  bool Press();
};

class Image : public Component {
 public:
  static constexpr std::string_view kTypeName = "Image";
  static void Reflect(TypeBuilder<Image>& t) {
    t.Field("sprite", &Image::sprite).Field("preserveAspect", &Image::preserveAspect);
  }
  std::string sprite;
  bool preserveAspect = false;
};

class InputField : public Component {
 public:
  static constexpr std::string_view kTypeName = "InputField";
  static void Reflect(TypeBuilder<InputField>& t) {
    t.Field("text", &InputField::text).Field("interactable", &InputField::interactable).Field("onEndEdit", &InputField::onEndEdit);
  }
  std::string text;
  bool interactable = true;
  std::vector<UiAction> onEndEdit;
  // A player typing `value` and confirming it (when interactable and active).
  bool Type(const std::string& value);
};

// Where a widget sits on screen and how it reads, for a window (headless it is only kept).
// The rect is in UI units of a 1280 x 720 screen, scaled to the window: the point `anchor`
// of the parent's rect (0,0 top left, 1,1 bottom right; the screen when no parent has a
// UiRect), moved by `offset`, is where the widget's own point `pivot` lies.
// `label` is the text a player reads on a control or picture that has no Text of its own
// (or the heading over a Text); `style` picks a look: "title", "primary", "hud", "banner",
// "ordinal" (a place shown as 1st, 2nd, ...), "panel", "list", "row" (stacked under the
// rows before it among its siblings), "stick" (the on-screen stick of the nearest
// VirtualJoystick at or above it), "showcase" (a picture of the active character among its
// children), "hidden"; empty: by the widget. `key` names a keyboard key that presses the
// control while no menu has the focus ("Space"); `refused` is said when a player presses
// the control while it cannot be pressed ("Not enough coins").
class UiRect : public Component {
 public:
  static constexpr std::string_view kTypeName = "UiRect";
  static void Reflect(TypeBuilder<UiRect>& t) {
    t.Field("anchor", &UiRect::anchor)
        .Field("pivot", &UiRect::pivot)
        .Field("offset", &UiRect::offset)
        .Field("size", &UiRect::size)
        .Field("label", &UiRect::label)
        .Field("style", &UiRect::style)
        .Field("key", &UiRect::key)
        .Field("refused", &UiRect::refused);
  }
  glm::vec2 anchor{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 offset{0.0f};
  glm::vec2 size{200.0f, 48.0f};
  std::string label;
  std::string style;
  std::string key;
  std::string refused;
};

class Camera : public Component {
 public:
  static constexpr std::string_view kTypeName = "Camera";
  static void Reflect(TypeBuilder<Camera>& t) { t.Field("isMain", &Camera::isMain); }
  bool isMain = false;
  // The enabled camera marked main, else the first enabled one.
  static Camera* Main(Engine& engine);
};

class AudioListener : public Component {
 public:
  static constexpr std::string_view kTypeName = "AudioListener";
};

}  // namespace pr
