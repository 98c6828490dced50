/*
 * Turns an Engine's state into a picture once per call of Frame and hands the person's input back
 * to it through PlayerHands. Input is polled first, then the camera moves, then the stick is
 * steered, because steering is relative to the camera's yaw. The world, labels, marks, widgets,
 * showcases and countdown follow, between the window's BeginFrame and EndFrame. UpdateCamera fills
 * camera_, which the later steps use for drawing and for projecting points to pixels. LocalPlayer
 * decides between chasing a character and showing a menu, and several steps ask it anew.
 */
#include "app/window/GameWindow.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

#include <GL/gl.h>

#include <glm/gtc/matrix_transform.hpp>

#include "app/report/Palette.h"
#include "lobby/MenuManager.h"
#include "race/ManagerPosicionGanador.h"
#include "race/RaceClock.h"
#include "platform/character/Locomotion.h"
#include "platform/character/VirtualJoystick.h"
#include "platform/core/Component.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Widgets.h"

namespace pr {

namespace {

// Radians. The upper limit stays short of pi/2 (about 1.571), so the view direction keeps a
// horizontal part. The negative lower limit lets the eye sink a little under its target: at
// distance 9 by 9 * sin(0.15), about 1.3.
constexpr float kMinPitch = -0.15f, kMaxPitch = 1.45f;
constexpr float kMinDistance = 3, kMaxDistance = 80;

glm::vec4 Vec(const Rgba& c) { return {c.r, c.g, c.b, c.a}; }

// Falls back to ImGui's current font when that size has none, so callers can use the result
// without a check.
ImFont* Font(UiFontSize s) { return UiFont(s) ? UiFont(s) : ImGui::GetFont(); }

// Text centred on a point, with a drop shadow as deep as the letters are big (a small word's
// shadow as deep as a big one's reads as a second word beside it).
void Shout(ImDrawList* dl, ImFont* font, const std::string& text, ImVec2 centre, ImU32 colour) {
  const ImVec2 size = font->CalcTextSizeA(font->FontSize, 1e6f, 0, text.c_str());
  const ImVec2 at(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f);
  // Rounded to whole pixels and at least 1: a font of size 50 drops its shadow by 3, one of size
  // 12 by 1 (0.72 rounded).
  const float drop = std::max(1.0f, std::round(font->FontSize * 0.06f));
  // The shadow goes first, so the letters cover it where the two overlap.
  dl->AddText(font, font->FontSize, ImVec2(at.x + drop, at.y + drop), IM_COL32(40, 10, 60, 200), text.c_str());
  dl->AddText(font, font->FontSize, at, colour, text.c_str());
}

// A banner's colour: a loss in red, a win in green, anything else in the game's violet.
glm::vec4 BannerColour(const std::string& label) {
  // The label must match exactly, exclamation mark included; any other spelling gets the violet.
  if (label == "ELIMINATED") return {0.85f, 0.16f, 0.3f, 0.92f};
  if (label == "QUALIFIED!") return {0.18f, 0.68f, 0.36f, 0.92f};
  return {0.32f, 0.2f, 0.62f, 0.92f};
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
  // hence the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The colour of the character a showcase shows: its first active child.
std::optional<glm::vec4> ShowcaseColour(const SceneObject& showcase) {
  for (const auto& c : showcase.children()) {
    if (!c->activeSelf()) continue;
    // The child's own sprite decides the colour if it has one. Otherwise the key is made from its
    // name, so an object "Foo" is looked up as "characters/foo".
    if (const Image* img = c->GetComponent<Image>(); img && !img->sprite.empty()) return Vec(SpriteColour(img->sprite));
    return Vec(SpriteColour("characters/" + Lower(c->name())));
  }
  return std::nullopt;
}

// Takes a snapshot of the podium's places when constructed; Frame builds a new one for each
// picture, so moved places are picked up. Without a podium places_ stays empty and colliders get
// their ordinary look.
class Style : public SceneStyle {
 public:
  // On the podium, the blocks under the three places are gold, silver and bronze.
  explicit Style(Engine& engine) {
    if (const ManagerPosicionGanador* podium = engine.FindObjectOfType<ManagerPosicionGanador>())
      for (const Ref<Transform>* spot : {&podium->spawnPosicion1, &podium->spawnPosicion2, &podium->spawnPosicion3})
        places_.push_back(*spot ? std::optional<Vec3>((*spot)->position()) : std::nullopt);
  }
  glm::vec4 ColliderColour(const Collider& c) const override {
    static const glm::vec4 kMedals[] = {{1.0f, 0.8f, 0.2f, 1}, {0.8f, 0.82f, 0.88f, 1}, {0.85f, 0.55f, 0.3f, 1}};
    if (!c.isTrigger && !places_.empty()) {
      const WorldShape s = c.worldShape();
      for (std::size_t i = 0; i < places_.size(); ++i) {
        if (!places_[i] || s.kind != ShapeKind::Box) continue;
        // A box is a medal block when the place lies within its width and depth and within 0.3 of
        // its top face. With centre y 1 and half height 1 the top is at 2; a place at y 2.2 gives
        // |1.2 - 1| = 0.2 and matches.
        const Vec3 d = *places_[i] - s.center;
        if (std::fabs(d.x) < s.halfExtents.x && std::fabs(d.z) < s.halfExtents.z && std::fabs(d.y - s.halfExtents.y) < 0.3f)
          return kMedals[i];
      }
    }
    return Vec(ColliderLook(c).colour);
  }
  glm::vec4 CharacterColour(const SceneObject& character) const override { return Vec(SkinColour(character)); }

 private:
  // Index 0 is the first place, matching kMedals. An unset place is kept as nullopt so that the
  // later ones don't shift to another medal.
  std::vector<std::optional<Vec3>> places_;
};

// Whether a control belongs to the online menu (it or a panel above it runs the menu).
bool OnTheOnlineMenu(const SceneObject& o) {
  for (const SceneObject* p = &o; p; p = p->parentObject())
    if (p->GetComponent<MenuManager>()) return true;
  return false;
}

// Passes what the widgets do on to the PlayerHands in use, which may be a recorder. It holds
// references, so it must not outlive the frame it is made for.
class Hands : public WidgetHands {
 public:
  Hands(PlayerHands& h, Engine& e, const std::function<void(Engine&)>& online) : h_(h), e_(e), online_(online) {}
  void Press(Button& b) override {
    // The hook runs before the press because it may replace the engine's network, and the press
    // must already act on the new one. The test of online_ matters: calling an empty std::function
    // throws.
    if (online_ && OnTheOnlineMenu(b.gameObject())) online_(e_);
    h_.Press(b);
  }
  void Press(Toggle& t) override { h_.Press(t); }
  void Type(InputField& f, const std::string& text) override { h_.Type(f, text); }

 private:
  PlayerHands& h_;
  Engine& e_;
  const std::function<void(Engine&)>& online_;
};

// A steady clock doesn't jump when the system time is changed; just the difference between two
// readings means something.
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The window comes first, since the renderer's OpenGL objects need its context. On failure error
// is filled and nullptr returned, and the half-built object is cleaned up by its destructor.
std::unique_ptr<GameWindow> GameWindow::Open(const WindowOptions& options, std::string& error) {
  std::unique_ptr<GameWindow> g(new GameWindow());
  g->window_ = RenderWindow::Open(options, error);
  if (!g->window_) return nullptr;
  try {
    g->shapes_ = std::make_unique<ShapeRenderer>();
  } catch (const std::exception& e) {
    error = std::string("cannot set up the renderer: ") + e.what();
    return nullptr;
  }
  g->showFps_ = !options.hidden;
  g->widgets_.imageColour = [](const Image& img) { return Vec(SpriteColour(img.sprite)); };
  g->widgets_.bannerColour = BannerColour;
  return g;
}

GameWindow::~GameWindow() {
  shapes_.reset();  // its OpenGL objects go while the context lives
  window_.reset();
}

// Keeps the character found earlier while the scene is the same and it is still active, else
// searches again. A character whose network view is ours wins; failing that, the first tagged one
// with a Locomotion is taken, which covers characters without a view.
SceneObject* GameWindow::LocalPlayer(Engine& engine) {
  if (player_ && playerScene_ == engine.sceneName() && player_->activeInHierarchy()) return player_.Get();
  player_.Reset();
  SceneObject* fallback = nullptr;
  for (SceneObject* o : engine.FindObjectsWithTag("Player")) {
    if (!o->GetComponent<Locomotion>()) continue;
    const NetworkView* view = o->GetComponent<NetworkView>();
    if (view && view->IsMine()) {
      player_ = Ref<SceneObject>(o);
      break;
    }
    if (!fallback) fallback = o;
  }
  if (!player_ && fallback) player_ = Ref<SceneObject>(fallback);
  // In a new scene the camera must jump to the character instead of gliding over from the old
  // scene's position. A change of character within one scene keeps the target, so the camera eases
  // across.
  if (player_ && playerScene_ != engine.sceneName()) haveTarget_ = false;
  playerScene_ = engine.sceneName();
  return player_.Get();
}

// Yaw, pitch and distance come from the person's input; the easing towards the character uses the
// seconds passed in, which Frame takes from simulated time.
void GameWindow::UpdateCamera(Engine& engine, float seconds) {
  const InputState& in = window_->input();
  const bool onUi = widgets_.pointerOnUi() || widgets_.stickHeld();
  // The right button orbits even over the UI; the left one does so just off it, so pressing a
  // control or holding the stick doesn't swing the view.
  const bool orbit = in.mouseDown[1] || (in.mouseDown[0] && !onUi);
  if (orbit) {
    yaw_ -= in.dragX * 0.006f;
    pitch_ = std::clamp(pitch_ + in.dragY * 0.006f, kMinPitch, kMaxPitch);
  }
  // Zoom multiplies, so a step feels alike near and far: one notch takes 9 to 7.92, the opposite
  // notch takes it back.
  if (!onUi && in.wheel != 0)
    distance_ = std::clamp(distance_ * std::pow(0.88f, in.wheel), kMinDistance, kMaxDistance);

  if (SceneObject* p = LocalPlayer(engine)) {
    const Vec3 goal = p->transform().position() + Vec3(0, 1.4f, 0);
    if (!haveTarget_) {
      target_ = goal;
      haveTarget_ = true;
    } else if (follow_) {
      // Covers a share of the remaining way, about 13% at 1/60 s. The cap lands it on the goal
      // from 0.125 s upward; without it a 0.25 s step would overshoot by the whole gap.
      target_ += (goal - target_) * std::min(1.0f, seconds * 8.0f);
    }
    // Unit vector from eye to target; positive pitch looks down. With yaw 0, pitch 0.35 and
    // distance 9 the eye sits about 3.1 above the target and 8.5 behind it along z.
    const Vec3 dir(std::sin(yaw_) * std::cos(pitch_), -std::sin(pitch_), std::cos(yaw_) * std::cos(pitch_));
    camera_.target = target_;
    camera_.eye = target_ - dir * distance_;
    return;
  }
  // No character of ours: look from the scene's camera, orbiting around what it looks at.
  Vec3 eye(0, 8, -12), forward = glm::normalize(Vec3(0, -0.4f, 1));
  if (Camera* main = Camera::Main(engine)) {
    eye = main->gameObject().transform().position();
    forward = main->gameObject().transform().forward();
  }
  const Vec3 look = eye + forward * 12.0f;
  const float baseYaw = std::atan2(forward.x, forward.z);
  // Together with baseYaw this undoes the angle formula of dir. The clamp keeps asin from
  // returning NaN when rounding pushes forward.y just past 1.
  const float basePitch = -std::asin(std::clamp(forward.y, -1.0f, 1.0f));
  // 0.35 is pitch_'s starting value, so an untouched view adds nothing to the scene camera's own
  // angles, apart from the pitch limits.
  const float yaw = baseYaw + yaw_, pitch = std::clamp(basePitch + (pitch_ - 0.35f), kMinPitch, kMaxPitch);
  const Vec3 dir(std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch));
  camera_.target = look;
  // 9 is distance_'s starting value, which gives 12 and so the scene camera's own distance from
  // the look point; zoomed in to 4.5 the eye is 6 away.
  camera_.eye = look - dir * (12.0f * distance_ / 9.0f);
  // A character that appears later is then framed at once, not approached from an old target.
  haveTarget_ = false;
}

void GameWindow::Steer(Engine& engine, PlayerHands& hands) {
  // Every stick on screen takes the person's hand: the running stick, and online the
  // glider's while it is shown.
  std::vector<VirtualJoystick*> sticks;
  for (VirtualJoystick* j : engine.FindObjectsOfType<VirtualJoystick>())
    if (j->gameObject().activeInHierarchy()) sticks.push_back(j);
  if (sticks.empty()) return;
  const InputState& in = window_->input();
  float x = 0, y = 0;
  // While a text field has the keyboard, typed letters such as W or A must not run the character.
  // The controller and the on-screen stick still count.
  if (!ImGui::GetIO().WantTextInput) {
    auto key = [&](SDL_Scancode a, SDL_Scancode b) { return in.keyDown[a] || in.keyDown[b] ? 1.0f : 0.0f; };
    x = key(SDL_SCANCODE_D, SDL_SCANCODE_RIGHT) - key(SDL_SCANCODE_A, SDL_SCANCODE_LEFT);
    y = key(SDL_SCANCODE_W, SDL_SCANCODE_UP) - key(SDL_SCANCODE_S, SDL_SCANCODE_DOWN);
  }
  x += in.padX;
  y += in.padY;
  // A finger (or the mouse) on an on-screen stick steers as the keys do.
  if (const auto held = widgets_.stickHeld()) {
    // A held stick replaces the keys and the controller instead of adding to them.
    x = held->value.x;
    y = held->value.y;
  }
  const float len = std::sqrt(x * x + y * y);
  // W and D together give (1, 1), length 1.41, cut to about 0.71 each, so diagonals are no faster.
  // Shorter pushes keep their size.
  if (len > 1) x /= len, y /= len;
  // Up on the stick is away from the camera; the stick's axes are world x and z.
  const Vec3 forward(std::sin(yaw_), 0, std::cos(yaw_));
  // Built from yaw alone: were pitch included, looking down would shorten the push. At yaw pi/2, W
  // becomes world +x.
  const Vec3 right(std::cos(yaw_), 0, -std::sin(yaw_));
  const Vec3 world = forward * y + right * x;
  // Kept relative to the camera, unlike world, because the stick shown on screen must point the
  // way the person pushes.
  keys_ = glm::vec2(x, y);
  // Sent when it differs from what the stick holds, so a steady push isn't repeated every frame,
  // while letting go still sends the zero.
  for (VirtualJoystick* joystick : sticks)
    if (world.x != joystick->horizontal() || world.z != joystick->vertical()) hands.Stick(*joystick, world.x, world.z);
}

void GameWindow::DrawStatus(Engine& engine) {
  const ImGuiIO& io = ImGui::GetIO();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  ImFont* font = Font(UiFontSize::Small);
  // The controls, at the bottom, on a race; the frame rate where someone watches.
  std::string line;
  if (LocalPlayer(engine)) line = "WASD / arrows or the stick: run    drag: look    wheel: zoom    Esc: quit";
  else line = "Click or Tab + Enter: choose    Esc: quit";
  const ImVec2 size = font->CalcTextSizeA(font->FontSize, 1e6f, 0, line.c_str());
  const ImVec2 at((io.DisplaySize.x - size.x) * 0.5f, io.DisplaySize.y - size.y - 10);
  // Drawn before the text, which it backs with a margin of 10 pixels at the sides and 4 above and
  // below.
  dl->AddRectFilled(ImVec2(at.x - 10, at.y - 4), ImVec2(at.x + size.x + 10, at.y + size.y + 4), IM_COL32(20, 10, 50, 120), 8);
  dl->AddText(font, font->FontSize, at, IM_COL32(255, 255, 255, 210), line.c_str());
  if (showFps_) {
    char fps[32];
    snprintf(fps, sizeof fps, "%.0f fps", static_cast<double>(fps_));
    dl->AddText(font, font->FontSize, ImVec2(8, io.DisplaySize.y - size.y - 10), IM_COL32(255, 255, 255, 140), fps);
  }
}

void GameWindow::DrawMarks(Engine& engine) {
  SceneObject* me = LocalPlayer(engine);
  if (!me) return;
  const Locomotion* loc = me->GetComponent<Locomotion>();
  const float top = loc ? loc->height : 1.8f;
  // Over the name tag (which hangs half a metre over the head).
  const auto at = camera_.Project(me->transform().position() + Vec3(0, top + 0.5f, 0), window_->width(), window_->height());
  if (!at) return;
  // An arrow over the player's own character.
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  // The floor keeps the marker legible in a small window; Frame uses the same floor for the space
  // it keeps clear around it.
  const float s = std::max(widgets_.scale(), 0.5f);
  // Screen y grows downwards, so subtracting moves up: at scale 1 the tip is 30 pixels over the
  // projected point and the word's centre 62.
  const ImVec2 tip(at->x, at->y - 30 * s);
  dl->AddTriangleFilled(ImVec2(tip.x - 13 * s, tip.y - 18 * s), ImVec2(tip.x + 13 * s, tip.y - 18 * s), tip,
                        IM_COL32(255, 214, 30, 255));
  dl->AddTriangle(ImVec2(tip.x - 13 * s, tip.y - 18 * s), ImVec2(tip.x + 13 * s, tip.y - 18 * s), tip,
                  IM_COL32(60, 20, 80, 255), 2.5f);
  Shout(dl, Font(UiFontSize::Small), "YOU", ImVec2(tip.x, tip.y - 32 * s), IM_COL32(255, 214, 30, 255));
}

// Draws with OpenGL straight into the rects that widgets_.Draw collects, so it has to run after
// it. A showcase without an active child is skipped.
void GameWindow::DrawShowcases(Engine& engine) {
  // Each showcase: its character as a bean turning slowly, drawn into its rect.
  const int h = window_->height();
  for (const auto& [object, rect] : widgets_.showcases()) {
    const std::optional<glm::vec4> colour = ShowcaseColour(*object);
    if (!colour) continue;
    const int x = static_cast<int>(rect.min.x), y = static_cast<int>(rect.min.y);
    // At least one pixel each way, as the aspect ratio below divides by rh.
    const int w = std::max(static_cast<int>(rect.size().x), 1), rh = std::max(static_cast<int>(rect.size().y), 1);
    // OpenGL counts from the bottom edge, the rects from the top: in a window 720 high, a rect at
    // y 100 and 200 high starts at 420.
    glViewport(x, h - y - rh, w, rh);
    // glClear ignores the viewport but obeys the scissor box. Clearing depth inside the rect keeps
    // the world's depth from hiding the bean; colour is left, so what lies behind still shows.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, h - y - rh, w, rh);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    std::vector<DrawItem> items;
    // A full cycle takes about 7 s of simulated time. The remainder is taken in double, before
    // narrowing to float, so long runs don't make the motion coarse. The sine then swings the bean
    // up to 0.9 radians to either side.
    const float turn = static_cast<float>(std::fmod(engine.time() * 0.9, 2 * 3.14159265358979));
    // It faces the camera (on the lit side), turning to and fro.
    const Quat facing = glm::angleAxis(3.14159265f + std::sin(turn) * 0.9f, Vec3(0, 1, 0));
    // A round stage under it.
    items.push_back({Mesh::Sphere, glm::scale(glm::translate(glm::mat4(1), Vec3(0, -0.04f, 0)), Vec3(1.3f, 0.1f, 1.3f)),
                     glm::vec4(1.0f, 0.85f, 0.35f, 1)});
    AddBean(Vec3(0), facing, 0.5f, 1.8f, *colour, items);
    ViewCamera cam;
    cam.eye = Vec3(0, 1.6f, -5.2f);
    cam.target = Vec3(0, 0.9f, 0);
    cam.fovY = 40;
    shapes_->Draw(items, cam.View(), cam.Projection(static_cast<float>(w) / static_cast<float>(rh)), cam.eye);
  }
  // Back to the whole window, or later drawing would land in the last showcase's rect.
  glViewport(0, 0, window_->width(), window_->height());
}

// Follows the lobby from frame to frame through lobbyOver_. "GO!" appears when a running lobby is
// seen to end; without an active clock the flag is set, so a race whose lobby was already over
// shows none.
void GameWindow::DrawCountdown(Engine& engine) {
  RaceClock* clock = engine.FindObjectOfType<RaceClock>();
  if (!clock || !clock->gameObject().activeInHierarchy()) {
    lobbyOver_ = true;
    return;
  }
  const ImGuiIO& io = ImGui::GetIO();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  // High in the picture, under the HUD: the characters and the marker over ours stand lower.
  const ImVec2 centre(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.2f);
  if (!clock->GetFinLoby()) {
    lobbyOver_ = false;
    // Minutes count in, so 1:03 is 63 and stays hidden, while 0:03 shows "3".
    const int left = clock->GetM() * 60 + clock->GetS();
    if (left > 0 && left <= 5) Shout(dl, Font(UiFontSize::Huge), std::to_string(left), centre, IM_COL32(255, 214, 30, 255));
    return;
  }
  // Tested before the flag is set below, so the one second starts once, on the first frame after
  // the lobby, and isn't renewed by later frames.
  if (!lobbyOver_) goUntil_ = engine.time() + 1.0;
  lobbyOver_ = true;
  if (engine.time() < goUntil_) Shout(dl, Font(UiFontSize::Huge), "GO!", centre, IM_COL32(120, 255, 120, 255));
}

void GameWindow::DrawPodium(Engine& engine) {
  const ManagerPosicionGanador* podium = engine.FindObjectOfType<ManagerPosicionGanador>();
  if (!podium) return;
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  const char* names[3] = {"1st", "2nd", "3rd"};
  const Ref<Transform>* spots[3] = {&podium->spawnPosicion1, &podium->spawnPosicion2, &podium->spawnPosicion3};
  // 0 means no place; otherwise one more than the index into names, so 2 reads "You are 2nd!".
  int mine = 0;
  for (int i = 0; i < 3; ++i) {
    if (!*spots[i]) continue;
    const Vec3 p = (*spots[i])->position();
    if (auto at = camera_.Project(p - Vec3(0, 0.45f, 0), window_->width(), window_->height()))
      Shout(dl, Font(UiFontSize::Large), names[i], ImVec2(at->x, at->y), IM_COL32(255, 255, 255, 255));
    // Standing within 1 unit of a place counts as holding it.
    if (podium->jugador && podium->jugador->activeInHierarchy() &&
        glm::length(podium->jugador->transform().position() - p) < 1.0f)
      mine = i + 1;
  }
  const ImGuiIO& io = ImGui::GetIO();
  const std::string line = mine ? std::string("You are ") + names[mine - 1] + "!" : std::string("You are not on the podium");
  Shout(ImGui::GetForegroundDrawList(), Font(UiFontSize::Large), line,
        ImVec2(io.DisplaySize.x * 0.5f, 130 * std::max(widgets_.scale(), 0.5f)),
        mine ? IM_COL32(255, 214, 30, 255) : IM_COL32(255, 255, 255, 255));
}

// Both exits come before BeginFrame, so no frame is left half open. Wall time feeds the frame rate
// alone; the camera runs on simulated time.
bool GameWindow::Frame(Engine& engine, PlayerHands& hands, bool steer) {
  window_->Poll();
  const InputState& in = window_->input();
  if (in.quit) return false;
  const double now = WallSeconds();
  // The first frame has no predecessor and counts as 1/60 s; a long stall counts as at most 0.25
  // s.
  const float seconds = lastWall_ > 0 ? static_cast<float>(std::min(now - lastWall_, 0.25)) : 1.0f / 60.0f;
  lastWall_ = now;
  // Moves a tenth of the way to the current rate each frame, to steady the number. It starts from
  // 0, so at 60 fps it reads 6, then 11.4, and climbs from there.
  if (seconds > 0) fps_ += (1.0f / seconds - fps_) * 0.1f;

  // While text is being typed, Esc doesn't close the window.
  if (in.Pressed(SDL_SCANCODE_ESCAPE) && !ImGui::GetIO().WantTextInput) return false;
  // Everything that moves on screen follows simulated time, so a moment of a seeded match
  // is one picture.
  const float simSeconds =
      lastSim_ >= 0 ? static_cast<float>(std::clamp(engine.time() - lastSim_, 0.0, 0.25)) : 1.0f / 60.0f;
  lastSim_ = engine.time();
  // When simulated time stood still, the window's frame still gets a positive step of 1/60, while
  // UpdateCamera below gets the zero and doesn't drift.
  window_->BeginFrame(simSeconds > 0 ? simSeconds : 1.0f / 60.0f);
  UpdateCamera(engine, simSeconds);
  if (steer) Steer(engine, hands);
  widgets_.SetStickShown(keys_);

  const int w = window_->width(), h = window_->height();
  // Clearing keeps the vector's memory, so it isn't allocated again for each frame.
  items_.clear();
  CollectScene(engine, Style(engine), items_);
  shapes_->Draw(items_, camera_.View(), camera_.Projection(static_cast<float>(w) / static_cast<float>(std::max(h, 1))),
                camera_.eye);
  // The marker over ours: an arrow and "YOU" (see DrawMarks), kept clear of the others' tags.
  const float markScale = std::max(widgets_.scale(), 0.5f);
  DrawLabels(engine, camera_, w, h, LocalPlayer(engine), glm::vec2(60, 50) * markScale);
  DrawMarks(engine);
  DrawPodium(engine);
  Hands widgetHands(hands, engine, beforeOnlinePress);
  // The last argument is true when there is no character of ours, as on a menu.
  widgets_.Draw(engine, in, widgetHands, LocalPlayer(engine) == nullptr);
  DrawShowcases(engine);
  DrawCountdown(engine);
  DrawStatus(engine);
  window_->EndFrame();
  return true;
}

}  // namespace pr
