/*
 * Walks the scene's UI objects every frame, submits a matching ImGui item for each widget and
 * passes what the user does to WidgetHands instead of changing the widgets itself. Draw first
 * settles focus and the press key from the controls listed in the previous frame, then opens one
 * window per UI root, where DrawObject recurses through the children and lists the controls anew.
 * Rects, focus and half-typed text live in the panel between frames, keyed by or referring to
 * scene objects.
 */
#include "platform/render/WidgetPanel.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "platform/character/Locomotion.h"
#include "platform/core/Component.h"
#include "platform/physics/Collider.h"
#include "platform/render/RenderWindow.h"
#include "platform/ui/Widgets.h"

namespace pr {

namespace {

constexpr int kUiLayer = 5;

// Only presence counts here, not whether the component is enabled; DrawObject checks that for each
// widget.
bool HasWidget(const SceneObject& o) {
  return o.GetComponent<Text>() || o.GetComponent<Button>() || o.GetComponent<Toggle>() || o.GetComponent<Image>() ||
         o.GetComponent<InputField>();
}

// An inactive object or a character cuts off its whole subtree, whatever lies below it.
bool HoldsWidgets(const SceneObject& o) {
  if (!o.activeInHierarchy() || o.GetComponent<Locomotion>()) return false;  // a character's skins are no UI
  if (HasWidget(o)) return true;
  for (const auto& c : o.children())
    if (HoldsWidgets(*c)) return true;
  return false;
}

// A button's caption: a Text on it or on its first child that has one, else its name.
std::string Caption(const SceneObject& o) {
  if (const Text* t = o.GetComponent<Text>(); t && !t->text.empty()) return t->text;
  for (const auto& c : o.children())
    if (const Text* t = c->GetComponent<Text>(); t && !t->text.empty()) return t->text;
  return o.name();
}

}  // namespace

std::optional<WidgetRect> WidgetPanel::RectOf(const SceneObject& o) const {
  auto it = rects_.find(&o);
  if (it == rects_.end()) return std::nullopt;
  return it->second;
}

const SceneObject* WidgetPanel::focused() const { return focus_ ? &focus_->gameObject() : nullptr; }

// Reads the rect of the last ImGui item, so it must run before another item is submitted. When one
// object has several widgets, the last one drawn keeps the entry.
void WidgetPanel::Note(const SceneObject& o) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  rects_[&o] = {glm::vec2(a.x, a.y), glm::vec2(b.x, b.y)};
}

void WidgetPanel::Draw(Engine& engine, const InputState& input, WidgetHands& hands) {
  rects_.clear();
  // Focus keys act on the control focused in the frame before; typing into a field keeps them.
  const bool typing = ImGui::GetIO().WantTextInput;
  std::vector<Ref<Component>> before;
  // Leaves focusable_ empty for DrawObject to refill, while the old list serves for this frame's
  // Tab.
  before.swap(focusable_);
  std::erase_if(before, [](const Ref<Component>& c) { return !c; });
  if (!typing && !before.empty()) {
    auto at = std::find_if(before.begin(), before.end(), [&](const Ref<Component>& c) { return c.Get() == focus_.Get(); });
    // Covers the first focus as well as a focused control that is no longer drawn.
    if (at == before.end()) focus_ = before.front();
    if (input.Pressed(SDL_SCANCODE_TAB)) {
      const bool back = input.keyDown[SDL_SCANCODE_LSHIFT] || input.keyDown[SDL_SCANCODE_RSHIFT];
      std::size_t i = at == before.end() ? 0 : static_cast<std::size_t>(at - before.begin());
      // Adding the size before subtracting keeps the unsigned index from wrapping: with 3
      // controls, going back from 0 gives (0 + 3 - 1) % 3 = 2.
      i = back ? (i + before.size() - 1) % before.size() : (i + 1) % before.size();
      focus_ = before[i];
    }
  }
  // Must be set before the drawing below, where the focused control reads it, and is cleared
  // afterwards so it lasts one frame.
  pressFocused_ = !typing && (input.Pressed(SDL_SCANCODE_SPACE) || input.Pressed(SDL_SCANCODE_RETURN) ||
                              input.Pressed(SDL_SCANCODE_KP_ENTER) || input.padConfirm);

  std::vector<SceneObject*> roots;
  for (const auto& r : engine.roots()) {
    // The UI layer, and pictures that are no part of the physical world (a carousel's models).
    const bool ui = r->layer() == kUiLayer || r->name() == "Canvas";
    // A UI root may contain colliders; another root qualifies only without them.
    if ((ui || !r->GetComponentInChildren<Collider>(true)) && HoldsWidgets(*r)) roots.push_back(r.get());
  }
  float y = 10;
  for (SceneObject* r : roots) {
    ImGui::SetNextWindowPos(ImVec2(10, y), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.8f);
    // ImGui hides what follows ## but includes it in the window's identity, so roots sharing a
    // name still get separate windows.
    const std::string title = r->name() + "##" + std::to_string(reinterpret_cast<std::uintptr_t>(r));
    ImGui::Begin(title.c_str(), nullptr,
                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoFocusOnAppearing);
    DrawObject(*r, hands, 0);
    // Stacks the windows downwards with a gap of 8 pixels. The size has to be read before End,
    // while this window is current.
    y += ImGui::GetWindowSize().y + 8;
    ImGui::End();
  }
  pressFocused_ = false;
  // Fields no longer shown are forgotten (their objects may be gone).
  for (auto it = editing_.begin(); it != editing_.end();) {
    // DrawObject marks the fields it shows; the mark is taken back here so that each frame has to
    // earn it again. The keys are only compared, not followed.
    if (!it->second.seen) {
      it = editing_.erase(it);
    } else {
      it->second.seen = false;
      ++it;
    }
  }
}

void WidgetPanel::DrawObject(SceneObject& o, WidgetHands& hands, int depth) {
  if (!HoldsWidgets(o)) return;
  // Makes ImGui's ids differ between objects with the same caption. The early return above comes
  // before it, so pushes and pops stay paired.
  ImGui::PushID(&o);
  // Call it right after the control's item: it lists the control for the next frame's Tab,
  // outlines the item's rect if focused, and returns whether a key presses it now.
  auto focusable = [&](Component& c) {
    focusable_.emplace_back(&c);
    const bool focused = focus_.Get() == &c;
    if (focused) {
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), IM_COL32(255, 220, 0, 255), 4, 0, 2);
    }
    return focused && pressFocused_;
  };
  Button* button = o.GetComponent<Button>();
  if (button && button->enabled()) {
    ImGui::BeginDisabled(!button->interactable);
    const bool clicked = ImGui::Button(Caption(o).c_str());
    ImGui::EndDisabled();
    Note(o);
    const bool keyed = focusable(*button);
    // BeginDisabled stops only the mouse click; a key press comes from focusable, so interactable
    // has to be tested again.
    if ((clicked || keyed) && button->interactable) hands.Press(*button);
  }
  if (Toggle* toggle = o.GetComponent<Toggle>(); toggle && toggle->enabled()) {
    // Checkbox flips this copy, not the toggle. The tick changes for good only if the press
    // changes isOn, which is read afresh next frame.
    bool on = toggle->isOn;
    ImGui::BeginDisabled(!toggle->interactable);
    const bool clicked = ImGui::Checkbox(Caption(o).c_str(), &on);
    ImGui::EndDisabled();
    Note(o);
    const bool keyed = focusable(*toggle);
    if ((clicked || keyed) && toggle->interactable) hands.Press(*toggle);
  }
  if (InputField* field = o.GetComponent<InputField>(); field && field->enabled()) {
    Edit& edit = editing_[field];
    edit.seen = true;
    if (!edit.active) edit.text = field->text;  // shows what the game holds unless being typed into
    ImGui::BeginDisabled(!field->interactable);
    ImGui::SetNextItemWidth(220);
    // Input fields are not passed to focusable, so Tab in this panel skips them.
    const bool entered = ImGui::InputText(o.name().c_str(), &edit.text, ImGuiInputTextFlags_EnterReturnsTrue);
    const bool leftField = ImGui::IsItemDeactivatedAfterEdit();
    edit.active = ImGui::IsItemActive();
    ImGui::EndDisabled();
    Note(o);
    // Enter and leaving after an edit both commit, and if both happen in one frame the text is
    // still sent once.
    if ((entered || leftField) && field->interactable) hands.Type(*field, edit.text);
  }
  if (Image* image = o.GetComponent<Image>(); image && image->enabled() && !button) {
    glm::vec4 c = imageColour ? imageColour(*image) : glm::vec4(0);
    // Also the case when no imageColour is set, since the fallback above has alpha 0.
    if (c.a <= 0) c = glm::vec4(0.5f, 0.5f, 0.5f, 1);
    // Taken before Dummy, which reserves the space and moves the cursor on; the fill and name are
    // then painted over that space without affecting layout.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Name width plus 16, but at least 96: a 60 pixel name gives 96, a 100 pixel one 116.
    const ImVec2 size(std::max(ImGui::CalcTextSize(o.name().c_str()).x + 16, 96.0f), 40);
    ImGui::Dummy(size);
    Note(o);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)), 4);
    dl->AddText(ImVec2(at.x + 6, at.y + 12), IM_COL32(20, 20, 20, 255), o.name().c_str());
    if (ImGui::IsItemHovered() && !image->sprite.empty()) ImGui::SetTooltip("%s", image->sprite.c_str());
  }
  if (const Text* text = o.GetComponent<Text>(); text && text->enabled() && !button && !text->text.empty()) {
    ImGui::TextUnformatted(text->text.c_str());
    Note(o);
  }
  // A panel of several widgets reads as a group.
  std::size_t holding = 0;
  for (const auto& c : o.children()) holding += HoldsWidgets(*c) ? 1 : 0;
  // Depth 0 is left out because the window title already names the root. A nested panel with two
  // children holding widgets gets a heading; with one it does not.
  const bool group = depth > 0 && holding > 1 && !button;
  if (group) {
    ImGui::TextDisabled("%s", o.name().c_str());
    ImGui::Indent(8);
  }
  for (const auto& c : o.children()) {
    // A text child that has children of its own does not count as a caption and is still drawn, so
    // widgets below it stay reachable.
    const bool captionOnly = c->GetComponent<Text>() && !c->GetComponent<Button>() && !c->GetComponent<Toggle>() &&
                             !c->GetComponent<InputField>() && !c->GetComponent<Image>() && c->children().empty();
    if (button && captionOnly) continue;  // the button's own caption
    DrawObject(*c, hands, depth + 1);
  }
  if (group) ImGui::Unindent(8);
  ImGui::PopID();
}

}  // namespace pr
