#pragma once
// The game in a window: another front end of an Engine, beside the headless driver. Each
// frame it reads the person's input, draws the world (the course's solids coloured by what
// they are, characters as beans in their skin's colour with eyes, a shadow and their name
// tags, a marker over the player's own), the scene's screen laid out from its UiRects, the
// lobby's last seconds as a big countdown, the podium's places, and the controls; nothing of
// the game changes for it. The camera moves by simulated time, so a moment of a seeded
// match is the same picture on every run.
//
// Input: WASD or the arrows, a controller's left stick, or a finger or the mouse on the
// on-screen stick move the scene's virtual joystick, relative to the camera; the mouse or a
// finger presses the screen's controls; on a menu Tab moves the focus among them and Space,
// Enter or the controller's A press the focused one, on a race Space presses the control
// that names it (jump from the plane, open the glider); dragging with the right button (or
// the left, off the UI) orbits the camera, the wheel zooms; Esc closes.
// The camera chases the local player's character; where there is none, it looks from the
// scene's main camera.
//
// Use it from any command that runs an Engine:
//   std::string error;
//   std::unique_ptr<GameWindow> w = GameWindow::Open({}, error);  // nullptr: no display or OpenGL
//   PlayerHands hands;                     // or a ReplayRecorder, to record what the person does
//   FramePacer pacer(true);                // paced to the wall clock
//   while (w->Frame(engine, hands, true))  // false once the window is closed
//     pacer.Tick(engine);
// or show the frames of a loop that someone else drives (the match driver, a replay,
// an online client), with steering left to that driver:
//   pacer.afterTick = [&](Engine& e) { if (!w->Frame(e, hands, false)) throw StopRequested{}; };
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/offline/PlayerHands.h"
#include "platform/core/Ref.h"
#include "platform/render/RenderWindow.h"
#include "platform/render/SceneDraw.h"
#include "platform/render/ShapeRenderer.h"
#include "platform/render/WidgetPanel.h"

namespace pr {

class Engine;
class SceneObject;

class GameWindow {
 public:
  static std::unique_ptr<GameWindow> Open(const WindowOptions& options, std::string& error);
  ~GameWindow();

  // Reads input, steers (when `steer`: the person plays), draws. False once closed.
  bool Frame(Engine& engine, PlayerHands& hands, bool steer);
  bool SavePng(const std::string& path, std::string& error) const { return window_->SavePng(path, error); }
  std::vector<std::uint8_t> Pixels() const { return window_->ReadPixels(); }

  RenderWindow& window() { return *window_; }
  const WidgetPanel& widgets() const { return widgets_; }
  const ViewCamera& camera() const { return camera_; }
  // Off: the camera stays where it is instead of chasing the player (orbit still works).
  void SetFollow(bool follow) { follow_ = follow; }
  // Run before a press on a control of the online menu (the command points the device at
  // the room server there).
  std::function<void(Engine&)> beforeOnlinePress;
  // The character the camera chases and the stick moves, or nullptr.
  SceneObject* LocalPlayer(Engine& engine);

 private:
  GameWindow() = default;
  void UpdateCamera(Engine& engine, float seconds);
  void Steer(Engine& engine, PlayerHands& hands);
  void DrawStatus(Engine& engine);
  void DrawMarks(Engine& engine);
  void DrawShowcases(Engine& engine);
  void DrawCountdown(Engine& engine);
  void DrawPodium(Engine& engine);

  std::unique_ptr<RenderWindow> window_;
  std::unique_ptr<ShapeRenderer> shapes_;
  WidgetPanel widgets_;
  std::vector<DrawItem> items_;
  ViewCamera camera_;
  Ref<SceneObject> player_;
  std::string playerScene_;
  bool follow_ = true;
  bool showFps_ = true;  // not in pictures of a hidden window, where it means nothing
  bool haveTarget_ = false;
  Vec3 target_{0};
  float yaw_ = 0, pitch_ = 0.35f, distance_ = 9;  // radians; yaw 0 looks along +z
  double lastWall_ = 0;
  double lastSim_ = -1;
  float fps_ = 0;
  double goUntil_ = -1;  // simulated time until which "GO!" shows
  bool lobbyOver_ = true;
  glm::vec2 keys_{0};  // the keyboard's direction this frame (x right, y forward)
};

// The home scene's online menu reaches the room server (HOST[:PORT]; empty: $PR_SERVER, else
// 127.0.0.1:7777): the first press of one of its controls puts the device on the server's
// client in place of the offline room.
void GoOnlineFromTheMenu(GameWindow& window, const std::string& server);

}  // namespace pr
