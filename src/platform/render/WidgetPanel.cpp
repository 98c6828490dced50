/*
 * Draws the scene's UI objects with ImGui once a frame and turns clicks and keys into calls on
 * WidgetHands. Draw first settles where the keys go and which control has the focus, from the
 * controls listed in the frame before, then walks the roots. DrawObject places an object through
 * its parent's Flow, paints it and goes on to its children. On the way Place records rectangles
 * for RectOf, Control lists what can take the focus next frame, and Write keeps the texts it
 * paints. Draw must run between ImGui's NewFrame and Render.
 */
#include "platform/render/WidgetPanel.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "platform/character/Locomotion.h"
#include "platform/character/VirtualJoystick.h"
#include "platform/core/Component.h"
#include "platform/physics/Collider.h"
#include "platform/render/RenderWindow.h"
#include "platform/ui/Widgets.h"

namespace pr {

namespace {

constexpr int kUiLayer = 5;
// Sizes and offsets in a UiRect are in units of a 1280 x 720 screen; Draw derives scale_ from
// these. At 1920 x 1080 it is 1.5, and on a screen of another shape the smaller ratio wins, so
// nothing grows past the tighter side.
constexpr float kUiWidth = 1280, kUiHeight = 720;
// Counted in calls of Draw, not in time: at 60 frames a second it is two seconds.
constexpr int kRefusedFrames = 120;

ImU32 Col(const glm::vec4& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }
ImVec2 V(glm::vec2 p) { return ImVec2(p.x, p.y); }

bool HasWidget(const SceneObject& o) {
  return o.GetComponent<Text>() || o.GetComponent<Button>() || o.GetComponent<Toggle>() || o.GetComponent<Image>() ||
         o.GetComponent<InputField>() || o.GetComponent<UiRect>();
}

// An inactive object or a character cuts off its whole subtree. DrawObject asks this again for
// each object it reaches, so a branch without widgets is neither placed nor drawn.
bool HoldsWidgets(const SceneObject& o) {
  if (!o.activeInHierarchy() || o.GetComponent<Locomotion>()) return false;  // a character's skins are no UI
  if (HasWidget(o)) return true;
  for (const auto& c : o.children())
    if (HoldsWidgets(*c)) return true;
  return false;
}

// Returns a reference that ObjectWidgets keeps, so the empty case must be a static string and not
// a temporary.
const std::string& Style(const UiRect* r) {
  static const std::string none;
  return r ? r->style : none;
}

// A control's caption: a Text on it or on its first child that has one, else its label.
std::string Caption(const SceneObject& o, const UiRect* r) {
  if (const Text* t = o.GetComponent<Text>(); t && !t->text.empty()) return t->text;
  for (const auto& c : o.children())
    if (const Text* t = c->GetComponent<Text>(); t && !t->text.empty() && c->activeInHierarchy()) return t->text;
  return r ? r->label : std::string();
}

// "1" -> "1st", "22" -> "22nd"; anything else as it is.
std::string Ordinal(const std::string& s) {
  // The checks for digits and length come before stoi, so it can neither throw nor overflow; an
  // empty string comes back empty.
  if (s.empty() || s.size() > 4 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return s;
  const int n = std::stoi(s);
  const char* suffix = "th";
  // 11, 12 and 13 keep "th" in each hundred: 112 % 100 is 12, so it becomes "112th", while 121
  // gives 21 and then 1, so "121st".
  if (n % 100 < 11 || n % 100 > 13) {
    if (n % 10 == 1) suffix = "st";
    if (n % 10 == 2) suffix = "nd";
    if (n % 10 == 3) suffix = "rd";
  }
  return s + suffix;
}

// The largest of the UI fonts whose line fits `height` pixels.
ImFont* FontFor(float height) {
  // Sizes are tried in rising order and the last that fits wins. Small is the floor and is used
  // even when it is taller than `height`; ImGui's own font steps in where there are no UI fonts.
  ImFont* best = UiFont(UiFontSize::Small);
  for (UiFontSize s : {UiFontSize::Normal, UiFontSize::Large, UiFontSize::Huge})
    if (ImFont* f = UiFont(s); f && f->FontSize <= height) best = f;
  return best ? best : ImGui::GetFont();
}

void TextAt(ImDrawList* dl, ImFont* font, const std::string& text, const WidgetRect& at, ImU32 colour, float alignX,
            bool shadow) {
  // The measured width is capped at the box's width, so a text too long for it starts near the
  // left edge and runs out on the right. With a box 200 wide and a text of 80, alignX 0.5 starts
  // it 60 in and 1 starts it 120 in.
  const ImVec2 size = font->CalcTextSizeA(font->FontSize, at.size().x, 0, text.c_str());
  const ImVec2 p(at.min.x + (at.size().x - size.x) * alignX, at.min.y + (at.size().y - size.y) * 0.5f);
  if (shadow) dl->AddText(font, font->FontSize, ImVec2(p.x + 3, p.y + 3), IM_COL32(40, 10, 60, 160), text.c_str());
  dl->AddText(font, font->FontSize, p, colour, text.c_str());
}

glm::vec4 Lighter(glm::vec4 c, float by) { return glm::vec4(glm::mix(glm::vec3(c), glm::vec3(1), by), c.a); }

}  // namespace

// Text painted through here is also noted in shown_, which Draw empties at its start. Calling
// TextAt directly would leave a text out of that list.
void WidgetPanel::Write(ImDrawList* dl, ImFont* font, const std::string& text, const WidgetRect& at, unsigned colour,
                        float alignX, bool shadow) {
  if (text.empty()) return;
  shown_.push_back(text);
  TextAt(dl, font, text, at, colour, alignX, shadow);
}

// Answers from the last Draw. Objects that were not placed then, such as inactive or "hidden" ones
// and the children of a "showcase", have no rectangle.
std::optional<WidgetRect> WidgetPanel::RectOf(const SceneObject& o) const {
  auto it = rects_.find(&o);
  if (it == rects_.end()) return std::nullopt;
  return it->second;
}

const SceneObject* WidgetPanel::focused() const { return focus_ ? &focus_->gameObject() : nullptr; }

// With a UiRect, the anchor picks a point in the parent and the pivot the point of the object put
// there: a 200 x 50 object with both at 0.5, no offset and scale 1 has its corner at (540, 335) on
// a 1280 x 720 screen. Without one, a widget is stacked under its earlier siblings at its natural
// size. parent.rows and parent.y change here, so the order of the calls decides the layout.
WidgetRect WidgetPanel::Place(const SceneObject& o, const UiRect* r, Flow& parent, glm::vec2 natural) {
  WidgetRect at;
  if (r) {
    const glm::vec2 size = r->size * scale_;
    const glm::vec2 p = parent.rect.min + r->anchor * parent.rect.size() + r->offset * scale_ - r->pivot * size;
    at = {p, p + size};
    if (r->style == "row") {  // below the rows before it
      // Rows with the same anchor and offset end up one below the other: at scale 1, a second row
      // after one 40 high sits 46 lower.
      at.min.y += parent.rows;
      at.max.y += parent.rows;
      parent.rows += size.y + 6 * scale_;
    }
  } else if (!HasWidget(o)) {
    at = parent.rect;  // a plain holder of widgets lays nothing out itself
  } else {
    const glm::vec2 size = natural * scale_;
    at = {glm::vec2(parent.rect.min.x, parent.rect.min.y + parent.y), glm::vec2(0)};
    at.max = at.min + glm::vec2(std::min(size.x, std::max(parent.rect.size().x, size.x)), size.y);
    parent.y += size.y + 4 * scale_;
  }
  rects_[&o] = at;
  return at;
}

void WidgetPanel::Draw(Engine& engine, const InputState& input, WidgetHands& hands, bool menu) {
  rects_.clear();
  showcases_.clear();
  shown_.clear();
  input_ = &input;
  const ImGuiIO& io = ImGui::GetIO();
  const WidgetRect screen{glm::vec2(0), glm::vec2(io.DisplaySize.x, io.DisplaySize.y)};
  scale_ = std::min(screen.max.x / kUiWidth, screen.max.y / kUiHeight);

  // Keys go to the menu's focus on a menu screen, or once Tab was pressed on a race's.
  if (menu) tabbed_ = false;
  const bool typing = io.WantTextInput;
  if (!menu && !typing && input.Pressed(SDL_SCANCODE_TAB)) tabbed_ = true;
  keysToMenu_ = menu || tabbed_;
  std::vector<Ref<Component>> before;
  // This frame's controls are known only once they are drawn, so the focus moves through last
  // frame's list while Control fills a new one. References that no longer lead to a component are
  // dropped before use.
  before.swap(focusable_);
  std::erase_if(before, [](const Ref<Component>& c) { return !c; });
  if (!keysToMenu_) focus_.Reset();
  if (keysToMenu_ && !typing && !before.empty()) {
    auto at = std::find_if(before.begin(), before.end(), [&](const Ref<Component>& c) { return c.Get() == focus_.Get(); });
    // A focus that is missing or no longer listed falls to the first control. Tab does not also
    // move it in that frame, so the Tab that takes the keys in a race lands on the first control
    // and not the second.
    if (at == before.end()) focus_ = before.front();
    if (input.Pressed(SDL_SCANCODE_TAB) && at != before.end()) {
      const bool back = input.keyDown[SDL_SCANCODE_LSHIFT] || input.keyDown[SDL_SCANCODE_RSHIFT];
      std::size_t i = static_cast<std::size_t>(at - before.begin());
      // Adding the size before subtracting keeps the unsigned index from wrapping: from 0 among 3
      // controls, back gives (0 + 3 - 1) % 3 = 2.
      i = back ? (i + before.size() - 1) % before.size() : (i + 1) % before.size();
      focus_ = before[i];
    }
  }
  pressFocused_ = keysToMenu_ && !typing &&
                  (input.Pressed(SDL_SCANCODE_SPACE) || input.Pressed(SDL_SCANCODE_RETURN) ||
                   input.Pressed(SDL_SCANCODE_KP_ENTER) || input.padConfirm);
  // Names of the keys pressed this frame, for Control to compare with a UiRect's key. The list
  // stays empty while the keys belong to the menu or a text field, so these shortcuts do not fire
  // there.
  keysPressed_.clear();
  if (!keysToMenu_ && !typing)
    for (SDL_Scancode k : input.pressed) keysPressed_.emplace_back(SDL_GetScancodeName(k));
  // Letting go of the button ends the stick's grab, wherever the pointer is. stick_ is built anew
  // each frame, so it stays empty unless DrawStick finds the stick held.
  if (!input.mouseDown[0]) stickGrab_.Reset();
  stick_.reset();

  // The UI layer, and pictures that are no part of the physical world (a carousel's models).
  std::vector<SceneObject*> roots;
  for (const auto& r : engine.roots()) {
    // A root on the UI layer or named "Canvas" is taken even if it holds a collider; any other
    // root only if it has none.
    const bool ui = r->layer() == kUiLayer || r->name() == "Canvas";
    if ((ui || !r->GetComponentInChildren<Collider>(true)) && HoldsWidgets(*r)) roots.push_back(r.get());
  }
  // One borderless window without padding covers the display, so widget rectangles can be used as
  // screen positions unchanged. ImGui's own keyboard navigation is off because the focus is
  // handled above.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("##screen", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing |
                   ImGuiWindowFlags_NoScrollWithMouse);
  pointerOnUi_ = false;
  for (SceneObject* r : roots) {
    // Each root starts with a fresh Flow over the whole screen, so widgets stacked in one root do
    // not push down those of another.
    Flow screenFlow{screen, 0, 0};
    DrawObject(*r, hands, screenFlow);
  }
  // Runs after the widgets, so a refusal noted by Control this frame shows at once. The box ends 8
  // pixels above the refused control, and the foreground list puts it over everything in the
  // window.
  if (refusedFrames_ > 0) {
    --refusedFrames_;
    ImFont* font = UiFont(UiFontSize::Normal) ? UiFont(UiFontSize::Normal) : ImGui::GetFont();
    const ImVec2 size = font->CalcTextSizeA(font->FontSize, 1e6f, 0, refusedText_.c_str());
    const glm::vec2 c(refusedAt_.centre().x, refusedAt_.min.y - size.y - 16);
    const WidgetRect box{c - glm::vec2(size.x / 2 + 14, 8), c + glm::vec2(size.x / 2 + 14, size.y + 8)};
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddRectFilled(V(box.min), V(box.max), IM_COL32(200, 30, 60, 235), 10);
    Write(dl, font, refusedText_, box, IM_COL32(255, 255, 255, 255), 0.5f);
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
  pressFocused_ = false;
  // Fields no longer shown are forgotten (their objects may be gone).
  for (auto it = editing_.begin(); it != editing_.end();) {
    // DrawField marks the fields it draws; an unmarked entry is dropped and the marks are cleared
    // for the next frame. The map is keyed by address, so a stale entry could otherwise lend its
    // text to a new field at the same address.
    if (!it->second.seen) {
      it = editing_.erase(it);
    } else {
      it->second.seen = false;
      ++it;
    }
  }
}

// Lists the control for the focus, places an invisible ImGui button over it and returns whether it
// was pressed by click, focus key or shortcut. The order of calls is the Tab order, and controls
// that are not interactable are listed too. Callers ask ImGui about hovering and holding right
// afterwards, so the button must stay the last item made here.
bool WidgetPanel::Control(Component& c, const WidgetRect& at, const UiRect* r, bool interactable) {
  focusable_.emplace_back(&c);
  const bool focused = keysToMenu_ && focus_.Get() == &c;
  if (focused) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRect(V(at.min - glm::vec2(4)), V(at.max + glm::vec2(4)), Col(theme.focus), 12, 0, 3);
  }
  bool keyed = focused && pressFocused_;
  if (r && !r->key.empty())
    keyed = keyed || std::find(keysPressed_.begin(), keysPressed_.end(), r->key) != keysPressed_.end();
  ImGui::SetCursorScreenPos(V(at.min));
  // ImGui does not accept an invisible button of zero size, hence the minimum of 1. The fixed name
  // works because DrawObject has pushed the object's address as an ID.
  const bool clicked = ImGui::InvisibleButton("##c", V(glm::max(at.size(), glm::vec2(1))));
  if (ImGui::IsItemHovered()) pointerOnUi_ = true;
  // A press on a control that is not interactable returns false, but starts the message if its
  // UiRect has one.
  if ((clicked || keyed) && !interactable && r && !r->refused.empty()) {
    refusedText_ = r->refused;
    refusedAt_ = at;
    refusedFrames_ = kRefusedFrames;
  }
  return (clicked || keyed) && interactable;
}

void WidgetPanel::DrawButtonFace(const WidgetRect& at, const std::string& caption, const std::string& style,
                                 bool enabled, bool hovered, bool held) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool primary = style == "primary", small = style == "small";
  glm::vec4 face = primary ? theme.primary : small ? theme.panel : theme.button;
  glm::vec4 ink = primary ? theme.primaryText : small ? theme.text : theme.buttonText;
  if (!enabled) face = theme.disabled, ink = glm::vec4(0.3f, 0.3f, 0.35f, 1);
  if (enabled && hovered) face = Lighter(face, 0.25f);
  const float round = std::min(at.size().y * 0.5f, 18 * scale_);
  // The held face moves down 3 of the 5 units by which the dark edge shows, so it looks pushed in.
  const glm::vec2 press(0, held ? 3 * scale_ : 0);
  // A raised face over its darker edge, as a party game's buttons are.
  dl->AddRectFilled(V(at.min + glm::vec2(0, 5 * scale_)), V(at.max + glm::vec2(0, 5 * scale_)),
                    Col(glm::vec4(glm::vec3(face) * 0.55f, face.a)), round);
  dl->AddRectFilled(V(at.min + press), V(at.max + press), Col(face), round);
  if (!caption.empty()) {
    ImFont* font = FontFor(at.size().y * (primary ? 0.62f : 0.55f));
    WidgetRect inner{at.min + press, at.max + press};
    Write(dl, font, caption, inner, Col(ink), 0.5f);
  }
}

void WidgetPanel::DrawText(const SceneObject& o, const std::string& value, const WidgetRect& at, const UiRect* r) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const std::string& style = Style(r);
  const Text* t = o.GetComponent<Text>();
  const float alignX = t && t->alignment.find("Center") != std::string::npos ? 0.5f
                       : t && t->alignment.find("Right") != std::string::npos ? 1.0f
                                                                              : 0.0f;
  // A plate more than four times as wide as high sets label and value side by side. Otherwise the
  // label takes the top 36%: of a plate 100 high, 36 go to the label and 64 to the value, whose
  // font may be up to 60.8 high.
  if (style == "hud") {
    // A label over a big value, on a rounded plate.
    const bool wide = at.size().x > at.size().y * 4;
    dl->AddRectFilled(V(at.min), V(at.max), Col(theme.panel), 14 * scale_);
    if (wide) {  // label and value side by side
      WidgetRect left{at.min + glm::vec2(12 * scale_, 0), at.max};
      Write(dl, FontFor(at.size().y * 0.4f), r->label, left, Col(theme.muted), 0);
      WidgetRect right{at.min, at.max - glm::vec2(12 * scale_, 0)};
      Write(dl, FontFor(at.size().y * 0.62f), value, right, Col(theme.text), 1);
      return;
    }
    const float split = at.size().y * 0.36f;
    Write(dl, FontFor(split * 0.85f), r->label, {at.min, {at.max.x, at.min.y + split}}, Col(theme.muted), 0.5f);
    Write(dl, FontFor((at.size().y - split) * 0.95f), value, {{at.min.x, at.min.y + split}, at.max}, Col(theme.text),
           0.5f, true);
    return;
  }
  if (style == "ordinal") {
    Write(dl, FontFor(at.size().y), Ordinal(value), at, Col(theme.title), 0.5f, true);
    return;
  }
  if (style == "title") {
    Write(dl, FontFor(at.size().y), value, at, Col(theme.title), 0.5f, true);
    return;
  }
  if (style == "small") {
    // Left alignment counts as unset in this style and becomes centred.
    Write(dl, FontFor(std::min(at.size().y, 22 * scale_)), value, at, Col(theme.muted), alignX == 0 ? 0.5f : alignX);
    return;
  }
  if (style == "price") {
    Write(dl, FontFor(at.size().y), value + " coins", at, Col(theme.title), alignX);
    return;
  }
  Write(dl, FontFor(std::min(at.size().y * 0.8f, 30 * scale_)), value, at, Col(theme.text), alignX);
}

void WidgetPanel::DrawStick(SceneObject& o, const WidgetRect& at, const UiRect* r) {
  VirtualJoystick* joystick = nullptr;
  // The joystick may sit on the object itself or on an ancestor; the nearest one wins. Without one
  // the stick is still drawn but cannot be grabbed.
  for (SceneObject* p = &o; p && !joystick; p = p->parentObject()) joystick = p->GetComponent<VirtualJoystick>();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const glm::vec2 c = at.centre();
  const float radius = std::min(at.size().x, at.size().y) * 0.5f;
  ImGui::SetCursorScreenPos(V(at.min));
  ImGui::InvisibleButton("##stick", V(glm::max(at.size(), glm::vec2(1))));
  if (ImGui::IsItemHovered()) pointerOnUi_ = true;
  Component* self = joystick;
  if (ImGui::IsItemActivated() && self) stickGrab_ = Ref<Component>(self);
  // The knob shows stickShown_ unless the pointer holds the stick.
  glm::vec2 knob = stickShown_;
  if (self && stickGrab_.Get() == self && input_ && input_->mouseDown[0]) {
    // Full push is reached at 70% of the radius: with a radius of 100, a pointer 35 to the right
    // gives 0.5, and from 70 on the length is held at 1. The position comes from the input and not
    // from hovering, so a drag may leave the circle. Screen y grows downwards, so it is turned to
    // make up positive, and turned back for drawing.
    glm::vec2 d = (glm::vec2(input_->mouseX, input_->mouseY) - c) / std::max(radius * 0.7f, 1.0f);
    d.y = -d.y;
    if (glm::length(d) > 1) d = glm::normalize(d);
    stick_ = StickHold{joystick, d};
    knob = d;
  }
  dl->AddCircleFilled(V(c), radius, IM_COL32(20, 10, 50, 110), 48);
  dl->AddCircle(V(c), radius, IM_COL32(255, 255, 255, 150), 48, 3 * scale_);
  const glm::vec2 k = c + glm::vec2(knob.x, -knob.y) * radius * 0.6f;
  dl->AddCircleFilled(V(k), radius * 0.38f, IM_COL32(255, 255, 255, 220), 32);
  if (r && !r->label.empty())
    Write(dl, FontFor(18 * scale_), r->label, {{at.min.x, at.max.y}, {at.max.x, at.max.y + 24 * scale_}},
           IM_COL32(255, 255, 255, 200), 0.5f, true);
}

// The widgets of an object that are switched on (nullptr where it has none, or it is off).
struct WidgetPanel::ObjectWidgets {
  const UiRect* rect;
  // Refers to the UiRect's own string or to the static empty one, so this struct must not outlive
  // the component. A UiRect that is switched off gives no style either.
  const std::string& style;
  Button* button;
  Toggle* toggle;
  InputField* field;
  Image* image;
  const Text* text;
};

namespace {

template <typename T>
T* Enabled(T* c) {
  return c && c->enabled() ? c : nullptr;
}

bool IsPanelStyle(const std::string& style) {
  return style == "panel" || style == "list" || style == "banner" || style == "row";
}

// A child that is no more than a Text: the caption of the control it sits under.
bool IsCaptionOnly(const SceneObject& c) {
  return c.GetComponent<Text>() && !c.GetComponent<Button>() && !c.GetComponent<Toggle>() &&
         !c.GetComponent<InputField>() && !c.GetComponent<Image>() && !c.GetComponent<UiRect>() &&
         c.children().empty();
}

}  // namespace

WidgetPanel::ObjectWidgets WidgetPanel::EnabledWidgets(SceneObject& o) {
  const UiRect* rect = Enabled(o.GetComponent<UiRect>());
  return ObjectWidgets{rect,
                       Style(rect),
                       Enabled(o.GetComponent<Button>()),
                       Enabled(o.GetComponent<Toggle>()),
                       Enabled(o.GetComponent<InputField>()),
                       Enabled(o.GetComponent<Image>()),
                       Enabled(o.GetComponent<Text>())};
}

// The size for a widget without a UiRect, before Place applies scale_. A text 100 wide asks for
// 160, one 50 wide would ask for 80 and gets the minimum of 120.
glm::vec2 WidgetPanel::NaturalSize(const ObjectWidgets& w) {
  if (!w.text || w.button) return glm::vec2(260, 36);
  const ImVec2 s = ImGui::CalcTextSize(w.text->text.c_str());
  return glm::vec2(std::max(s.x * 1.6f, 120.0f), 30);
}

// Paints an object before its children, so they lie on top of it. The early returns must keep
// PushID and PopID paired: "hidden" leaves before the push, "showcase" pops first. A "hidden" or
// "showcase" object's children are not drawn either.
void WidgetPanel::DrawObject(SceneObject& o, WidgetHands& hands, Flow& parent) {
  if (!HoldsWidgets(o)) return;
  const ObjectWidgets w = EnabledWidgets(o);
  if (w.style == "hidden") return;
  ImGui::PushID(&o);
  const WidgetRect at = Place(o, w.rect, parent, NaturalSize(w));
  if (w.style == "showcase") {
    showcases_.emplace_back(&o, at);
    ImGui::PopID();
    return;  // the game draws the character itself
  }
  Flow mine{at, 0, 0};
  if (w.style == "stick") DrawStick(o, at, w.rect);
  else if (IsPanelStyle(w.style)) DrawPanel(w, at, mine);
  if (w.button) DrawButton(o, w, at, hands);
  if (w.toggle) DrawToggle(o, w, at, hands);
  if (w.field) DrawField(*w.field, w.rect, at, hands);
  if (w.image && !w.button) DrawImage(*w.image, w, at);
  // A button's or toggle's text is painted as its caption instead. An empty text is skipped,
  // except in the "hud" style, which still has its plate and label to show.
  if (w.text && !w.button && !w.toggle && (!w.text->text.empty() || w.style == "hud"))
    DrawText(o, w.text->text, at, w.rect);
  DrawChildren(o, w, hands, mine);
  ImGui::PopID();
}

// Called only for a panel style, and a style that is not empty comes from a UiRect, so w.rect is
// not null here.
void WidgetPanel::DrawPanel(const ObjectWidgets& w, const WidgetRect& at, Flow& mine) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  glm::vec4 fill = theme.panel;
  if (w.style == "banner" && bannerColour) fill = bannerColour(w.rect->label);
  if (w.style == "row") fill = glm::vec4(1, 1, 1, 0.12f);
  dl->AddRectFilled(V(at.min), V(at.max), Col(fill), 18 * scale_);
  dl->AddRect(V(at.min), V(at.max), Col(theme.panelEdge), 18 * scale_, 0, 2 * scale_);
  if (!w.rect->label.empty()) DrawPanelLabel(w.rect->label, w.style == "banner", at);
  if (!w.button) BlockPointer(at);  // a panel under the pointer is no hole to the world
  // Children start below a heading, 36 units down, for both stacked widgets and rows. A banner or
  // a panel without a label reserves nothing.
  mine.y = w.rect->label.empty() || w.style == "banner" ? 0 : 36 * scale_;
  mine.rows = mine.y;
}

void WidgetPanel::DrawPanelLabel(const std::string& label, bool banner, const WidgetRect& at) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (banner) {
    Write(dl, FontFor(64 * scale_), label, {at.min + glm::vec2(0, 8 * scale_), {at.max.x, at.min.y + 84 * scale_}},
          Col(theme.text), 0.5f, true);
  } else {
    // The heading's band ends at 34, inside the 36 units DrawPanel keeps free for it.
    Write(dl, FontFor(20 * scale_), label,
          {at.min + glm::vec2(16 * scale_, 6 * scale_), {at.max.x, at.min.y + 34 * scale_}}, Col(theme.muted), 0);
  }
}

void WidgetPanel::BlockPointer(const WidgetRect& at) {
  ImGui::SetCursorScreenPos(V(at.min));
  // A Dummy reports hovering but takes no clicks, so the controls drawn over the panel afterwards
  // still get theirs.
  ImGui::Dummy(V(glm::max(at.size(), glm::vec2(1))));
  if (ImGui::IsItemHovered()) pointerOnUi_ = true;
}

void WidgetPanel::DrawButton(const SceneObject& o, const ObjectWidgets& w, const WidgetRect& at, WidgetHands& hands) {
  Button& button = *w.button;
  // Control must come before the face, which takes its hovered and held state from the ImGui item
  // Control has just made.
  const bool pressed = Control(button, at, w.rect, button.interactable);
  DrawButtonFace(at, Caption(o, w.rect), w.style, button.interactable, ImGui::IsItemHovered(), ImGui::IsItemActive());
  if (w.rect && !w.rect->key.empty())  // the key that presses it, under the caption
    Write(ImGui::GetWindowDrawList(), FontFor(16 * scale_), "[" + w.rect->key + "]",
          {{at.min.x, at.max.y - 26 * scale_}, at.max}, Col(theme.primaryText), 0.5f);
  if (pressed) hands.Press(button);
}

void WidgetPanel::DrawToggle(const SceneObject& o, const ObjectWidgets& w, const WidgetRect& at, WidgetHands& hands) {
  Toggle& toggle = *w.toggle;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool pressed = Control(toggle, at, w.rect, toggle.interactable);
  const float box = at.size().y * 0.7f;
  const glm::vec2 b0(at.min.x + 4 * scale_, at.centre().y - box / 2);
  dl->AddRectFilled(V(b0), V(b0 + glm::vec2(box)), Col(theme.button), 8 * scale_);
  // The mark shows what the game holds; a press is only passed to WidgetHands, and isOn is not
  // changed here. With a box of 28 the mark spans 6.2 to 21.8.
  if (toggle.isOn)
    dl->AddRectFilled(V(b0 + glm::vec2(box * 0.22f)), V(b0 + glm::vec2(box * 0.78f)), Col(theme.primary), 5 * scale_);
  Write(dl, FontFor(at.size().y * 0.5f), Caption(o, w.rect), {{b0.x + box + 10 * scale_, at.min.y}, at.max},
        Col(toggle.interactable ? theme.text : theme.disabled), 0);
  if (pressed) hands.Press(toggle);
}

void WidgetPanel::DrawField(InputField& field, const UiRect* rect, const WidgetRect& at, WidgetHands& hands) {
  Edit& edit = editing_[&field];
  edit.seen = true;
  // Once the field is left, the next frame loads the game's value again, so a text the game did
  // not take over disappears from the field.
  if (!edit.active) edit.text = field.text;  // shows what the game holds unless being typed into
  PushFieldStyle(at);
  ImGui::BeginDisabled(!field.interactable);
  ImGui::SetCursorScreenPos(V(at.min));
  ImGui::SetNextItemWidth(at.size().x);
  const std::string hint = rect ? rect->label : std::string();
  const bool entered =
      ImGui::InputTextWithHint("##field", hint.c_str(), &edit.text, ImGuiInputTextFlags_EnterReturnsTrue);
  const bool leftField = ImGui::IsItemDeactivatedAfterEdit();
  edit.active = ImGui::IsItemActive();
  if (ImGui::IsItemHovered()) pointerOnUi_ = true;
  ImGui::EndDisabled();
  PopFieldStyle();
  // Enter and leaving after a change both hand the text over; joined in one condition, they do so
  // once even when they fall in the same frame.
  if ((entered || leftField) && field.interactable) hands.Type(field, edit.text);
}

void WidgetPanel::PushFieldStyle(const WidgetRect& at) {
  ImFont* font = FontFor(at.size().y * 0.55f);
  ImGui::PushFont(font);
  // ImGui makes a field as high as its font plus twice this padding: for a rectangle 40 high and a
  // font of 22 it is 9, and 22 + 18 fills the 40 exactly.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12 * scale_, (at.size().y - font->FontSize) * 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 12 * scale_);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(1, 1, 1, 0.95f));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(1, 1, 0.9f, 1));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(1, 1, 0.85f, 1));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.16f, 0.12f, 0.32f, 1));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, ImVec4(0.45f, 0.42f, 0.6f, 1));
}

void WidgetPanel::PopFieldStyle() {
  // The counts must match the pushes in PushFieldStyle: five colours, two style variables and one
  // font.
  ImGui::PopStyleColor(5);
  ImGui::PopStyleVar(2);
  ImGui::PopFont();
}

void WidgetPanel::DrawImage(const Image& image, const ObjectWidgets& w, const WidgetRect& at) {
  if (w.style.empty()) {
    // Without a callback, or when it gives a colour with no alpha, the tile is plain grey.
    glm::vec4 c = imageColour ? imageColour(image) : glm::vec4(0);
    if (c.a <= 0) c = glm::vec4(0.5f, 0.5f, 0.5f, 1);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(V(at.min), V(at.max), Col(c), 10 * scale_);
    if (w.rect && !w.rect->label.empty())
      Write(dl, FontFor(at.size().y * 0.45f), w.rect->label, at, IM_COL32(20, 20, 40, 255), 0.5f);
  } else if (w.style == "small" && w.rect) {
    // Looks like a small button but takes no presses, so it is painted as enabled and never as
    // hovered or held.
    DrawButtonFace(at, w.rect->label, w.style, true, false, false);
  }
}

void WidgetPanel::DrawChildren(SceneObject& o, const ObjectWidgets& w, WidgetHands& hands, Flow& mine) {
  const bool control = w.button || w.toggle;
  for (const auto& c : o.children()) {
    // Caption has already looked at these, so drawing them here would show the text twice.
    if (control && IsCaptionOnly(*c)) continue;  // the control's own caption
    DrawObject(*c, hands, mine);
  }
}

}  // namespace pr
