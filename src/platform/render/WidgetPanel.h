#pragma once
// The scene's UI widgets drawn with Dear ImGui as a game's screen and operated with the
// mouse, touch and keyboard: texts, buttons (greyed out while not interactable), toggles,
// input fields, pictures, panels and on-screen sticks. Each widget sits where its UiRect
// puts it (anchors in its parent's rect, UI units of a 1280 x 720 screen scaled to the
// window); a widget without one follows the one before it in its parent's rect. Only active
// objects are drawn, and a control shows its text or its UiRect's label, never its name.
// The rect each widget got is kept, so tools and tests can aim at it.
//
// Keys: while a menu has the focus (a screen without a character to steer, or after Tab),
// Tab moves the focus among the controls and Space or Enter (or a controller's A) presses
// the focused one; otherwise a key presses the shown control whose UiRect names it.
// A click presses the control under the pointer; a finger does the same (SDL's touch).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"

struct ImDrawList;
struct ImFont;

namespace pr {

class Button;
class Component;
class Engine;
class Image;
class InputField;
class SceneObject;
class Toggle;
class UiRect;
class VirtualJoystick;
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
  glm::vec2 size() const { return max - min; }
  bool Contains(glm::vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
};

// How the screen looks: the game's colours. Colours are RGBA 0..1.
struct WidgetTheme {
  glm::vec4 panel{0.10f, 0.08f, 0.22f, 0.78f};
  glm::vec4 panelEdge{1, 1, 1, 0.25f};
  glm::vec4 button{0.98f, 0.97f, 1.0f, 1};
  glm::vec4 buttonText{0.16f, 0.12f, 0.32f, 1};
  glm::vec4 primary{1.0f, 0.78f, 0.10f, 1};
  glm::vec4 primaryText{0.25f, 0.12f, 0.02f, 1};
  glm::vec4 disabled{0.55f, 0.55f, 0.6f, 0.9f};
  glm::vec4 text{1, 1, 1, 1};
  glm::vec4 muted{0.85f, 0.82f, 1.0f, 0.8f};
  glm::vec4 focus{1.0f, 0.92f, 0.2f, 1};
  glm::vec4 title{1.0f, 0.85f, 0.2f, 1};
};

class WidgetPanel {
 public:
  // An image's panel colour (the game knows its sprites); alpha 0: a neutral grey.
  std::function<glm::vec4(const Image&)> imageColour;
  // A banner panel's colour, from its label (a win reads otherwise than a loss).
  std::function<glm::vec4(const std::string& label)> bannerColour;
  WidgetTheme theme;

  // Between ImGui's NewFrame and Render. `input` carries this frame's pointer and keys;
  // `menu`: the screen is a menu (no character to steer), so the keys go to its focus.
  void Draw(Engine& engine, const InputState& input, WidgetHands& hands, bool menu = true);
  // The rect an object's widget got in the last frame drawn.
  std::optional<WidgetRect> RectOf(const SceneObject& o) const;
  const SceneObject* focused() const;
  // Whether the pointer was over a control or a panel in the last frame (the camera then
  // leaves the mouse alone).
  bool pointerOnUi() const { return pointerOnUi_; }
  // Where a finger or the mouse holds an on-screen stick: x right, y up, each -1..1, and
  // the joystick it steers; empty when none is held.
  struct StickHold {
    VirtualJoystick* joystick = nullptr;
    glm::vec2 value{0};
  };
  std::optional<StickHold> stickHeld() const { return stick_; }
  // Where the sticks' knobs are drawn when no finger holds them (the keyboard's direction).
  void SetStickShown(glm::vec2 v) { stickShown_ = v; }
  // The rects of the "showcase" pictures shown this frame, with the object whose active
  // child is the character to show.
  const std::vector<std::pair<const SceneObject*, WidgetRect>>& showcases() const { return showcases_; }
  // Every text the last frame showed, in drawing order (captions, labels, values).
  const std::vector<std::string>& shown() const { return shown_; }
  // The UI scale of the last frame (window pixels per UI unit).
  float scale() const { return scale_; }

 private:
  struct Flow {
    WidgetRect rect;
    float y = 0;     // where the next widget without a rect goes
    float rows = 0;  // the height of the stacked rows so far
  };
  struct ObjectWidgets;
  static ObjectWidgets EnabledWidgets(SceneObject& o);
  static glm::vec2 NaturalSize(const ObjectWidgets& w);
  void DrawObject(SceneObject& o, WidgetHands& hands, Flow& parent);
  void DrawPanel(const ObjectWidgets& w, const WidgetRect& at, Flow& mine);
  void DrawPanelLabel(const std::string& label, bool banner, const WidgetRect& at);
  void BlockPointer(const WidgetRect& at);
  void DrawButton(const SceneObject& o, const ObjectWidgets& w, const WidgetRect& at, WidgetHands& hands);
  void DrawToggle(const SceneObject& o, const ObjectWidgets& w, const WidgetRect& at, WidgetHands& hands);
  void DrawField(InputField& field, const UiRect* rect, const WidgetRect& at, WidgetHands& hands);
  void PushFieldStyle(const WidgetRect& at);
  void PopFieldStyle();
  void DrawImage(const Image& image, const ObjectWidgets& w, const WidgetRect& at);
  void DrawChildren(SceneObject& o, const ObjectWidgets& w, WidgetHands& hands, Flow& mine);
  WidgetRect Place(const SceneObject& o, const UiRect* r, Flow& parent, glm::vec2 natural);
  bool Control(Component& c, const WidgetRect& at, const UiRect* r, bool interactable);
  void DrawButtonFace(const WidgetRect& at, const std::string& caption, const std::string& style, bool enabled,
                      bool hovered, bool held);
  void DrawStick(SceneObject& o, const WidgetRect& at, const UiRect* r);
  void Write(::ImDrawList* dl, ::ImFont* font, const std::string& text, const WidgetRect& at,
             unsigned colour, float alignX, bool shadow = false);
  void DrawText(const SceneObject& o, const std::string& text, const WidgetRect& at, const UiRect* r);

  std::map<const SceneObject*, WidgetRect> rects_;
  std::vector<Ref<Component>> focusable_;  // this frame, in drawing order
  Ref<Component> focus_;
  bool keysToMenu_ = true;
  bool tabbed_ = false;  // Tab gave a screen with a character the focus
  struct Edit {
    std::string text;
    bool active = false;  // being typed into
    bool seen = false;
  };
  std::map<const InputField*, Edit> editing_;
  bool pressFocused_ = false;
  std::vector<std::string> keysPressed_;  // this frame's keys by name ("Space")
  const InputState* input_ = nullptr;
  float scale_ = 1;
  bool pointerOnUi_ = false;
  std::optional<StickHold> stick_;
  Ref<Component> stickGrab_;  // the stick a finger or the mouse went down on
  glm::vec2 stickShown_{0};
  std::vector<std::pair<const SceneObject*, WidgetRect>> showcases_;
  std::vector<std::string> shown_;
  // A refused press's message and until when (frames counted by draws) it shows.
  std::string refusedText_;
  WidgetRect refusedAt_;
  int refusedFrames_ = 0;
};

}  // namespace pr
