#include "app/window/GameWindow.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/report/Palette.h"
#include "platform/character/Locomotion.h"
#include "platform/character/VirtualJoystick.h"
#include "platform/core/Component.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Widgets.h"

namespace pr {

namespace {

constexpr float kMinPitch = -0.15f, kMaxPitch = 1.45f;
constexpr float kMinDistance = 3, kMaxDistance = 80;

glm::vec4 Vec(const Rgba& c) { return {c.r, c.g, c.b, c.a}; }

class Style : public SceneStyle {
 public:
  glm::vec4 ColliderColour(const Collider& c) const override { return Vec(ColliderLook(c).colour); }
  glm::vec4 CharacterColour(const SceneObject& character) const override { return Vec(SkinColour(character)); }
};

class Hands : public WidgetHands {
 public:
  explicit Hands(PlayerHands& h) : h_(h) {}
  void Press(Button& b) override { h_.Press(b); }
  void Press(Toggle& t) override { h_.Press(t); }
  void Type(InputField& f, const std::string& text) override { h_.Type(f, text); }

 private:
  PlayerHands& h_;
};

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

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
  return g;
}

GameWindow::~GameWindow() {
  shapes_.reset();  // its OpenGL objects go while the context lives
  window_.reset();
}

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
  if (player_ && playerScene_ != engine.sceneName()) haveTarget_ = false;
  playerScene_ = engine.sceneName();
  return player_.Get();
}

void GameWindow::UpdateCamera(Engine& engine, float seconds) {
  const InputState& in = window_->input();
  const ImGuiIO& io = ImGui::GetIO();
  const bool orbit = in.mouseDown[1] || (in.mouseDown[0] && !io.WantCaptureMouse);
  if (orbit) {
    yaw_ -= in.dragX * 0.006f;
    pitch_ = std::clamp(pitch_ + in.dragY * 0.006f, kMinPitch, kMaxPitch);
  }
  if (!io.WantCaptureMouse && in.wheel != 0)
    distance_ = std::clamp(distance_ * std::pow(0.88f, in.wheel), kMinDistance, kMaxDistance);

  if (SceneObject* p = LocalPlayer(engine)) {
    const Vec3 goal = p->transform().position() + Vec3(0, 1.4f, 0);
    if (!haveTarget_) {
      target_ = goal;
      haveTarget_ = true;
    } else if (follow_) {
      target_ += (goal - target_) * std::min(1.0f, seconds * 8.0f);
    }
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
  const float basePitch = -std::asin(std::clamp(forward.y, -1.0f, 1.0f));
  const float yaw = baseYaw + yaw_, pitch = std::clamp(basePitch + (pitch_ - 0.35f), kMinPitch, kMaxPitch);
  const Vec3 dir(std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch));
  camera_.target = look;
  camera_.eye = look - dir * (12.0f * distance_ / 9.0f);
  haveTarget_ = false;
}

void GameWindow::Steer(Engine& engine, PlayerHands& hands) {
  VirtualJoystick* joystick = engine.FindObjectOfType<VirtualJoystick>();
  if (!joystick) return;
  const InputState& in = window_->input();
  float x = 0, y = 0;
  if (!ImGui::GetIO().WantTextInput) {
    auto key = [&](SDL_Scancode a, SDL_Scancode b) { return in.keyDown[a] || in.keyDown[b] ? 1.0f : 0.0f; };
    x = key(SDL_SCANCODE_D, SDL_SCANCODE_RIGHT) - key(SDL_SCANCODE_A, SDL_SCANCODE_LEFT);
    y = key(SDL_SCANCODE_W, SDL_SCANCODE_UP) - key(SDL_SCANCODE_S, SDL_SCANCODE_DOWN);
  }
  x += in.padX;
  y += in.padY;
  const float len = std::sqrt(x * x + y * y);
  if (len > 1) x /= len, y /= len;
  // Up on the stick is away from the camera; the stick's axes are world x and z.
  const Vec3 forward(std::sin(yaw_), 0, std::cos(yaw_));
  const Vec3 right(std::cos(yaw_), 0, -std::sin(yaw_));
  const Vec3 world = forward * y + right * x;
  if (world.x != joystick->horizontal() || world.z != joystick->vertical()) hands.Stick(*joystick, world.x, world.z);
}

void GameWindow::DrawStatus(Engine& engine) {
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - 10, 10), ImGuiCond_Always, ImVec2(1, 0));
  ImGui::SetNextWindowBgAlpha(0.55f);
  ImGui::Begin("##status", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs);
  const int t = static_cast<int>(engine.time());
  if (showFps_)
    ImGui::Text("%s   %d:%02d   %.0f fps", engine.sceneName().c_str(), t / 60, t % 60, fps_);
  else
    ImGui::Text("%s   %d:%02d", engine.sceneName().c_str(), t / 60, t % 60);
  ImGui::TextDisabled("WASD move, drag orbit, wheel zoom, Tab/Space UI, Esc quit");
  ImGui::End();
}

bool GameWindow::Frame(Engine& engine, PlayerHands& hands, bool steer) {
  window_->Poll();
  const InputState& in = window_->input();
  if (in.quit) return false;
  const double now = WallSeconds();
  const float seconds = lastWall_ > 0 ? static_cast<float>(std::min(now - lastWall_, 0.25)) : 1.0f / 60.0f;
  lastWall_ = now;
  if (seconds > 0) fps_ += (1.0f / seconds - fps_) * 0.1f;

  if (in.Pressed(SDL_SCANCODE_ESCAPE) && !ImGui::GetIO().WantTextInput) return false;
  window_->BeginFrame(seconds);
  UpdateCamera(engine, seconds);
  if (steer) Steer(engine, hands);

  const int w = window_->width(), h = window_->height();
  items_.clear();
  CollectScene(engine, Style(), items_);
  shapes_->Draw(items_, camera_.View(), camera_.Projection(static_cast<float>(w) / static_cast<float>(std::max(h, 1))),
                camera_.eye);
  DrawLabels(engine, camera_, w, h);
  Hands widgetHands(hands);
  widgets_.Draw(engine, in, widgetHands);
  DrawStatus(engine);
  window_->EndFrame();
  return true;
}

}  // namespace pr
