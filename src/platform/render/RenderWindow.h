#pragma once
// A window with an OpenGL 3.3 core context and Dear ImGui. A window that keeps its frames
// (every hidden one, and a shown one that asks) draws into an offscreen frame that is then
// shown, so a frame can be read back (screenshots, tests) whether the window is on a
// desktop, under Xvfb or on SDL's offscreen driver (SDL_VIDEODRIVER=offscreen). Any other
// shown window draws straight into the screen's buffer: on a software renderer the copy
// from the offscreen frame costs as much as a fifth of the frame.
//
// Input is read from SDL's events only (never from polled device state), so events pushed
// with SDL_PushEvent act exactly like a person's.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ImFont;

namespace pr {

// The UI's fonts (a bold sans at four sizes, where the system has one; else ImGui's own).
enum class UiFontSize { Small, Normal, Large, Huge };
ImFont* UiFont(UiFontSize size);

struct WindowOptions {
  std::string title = "partyrace";
  int width = 1280;
  int height = 720;
  bool hidden = false;  // no window on the desktop (screenshots); without a display, SDL's offscreen driver
  bool vsync = false;
  bool keepFrames = false;  // a shown window's frames can be read back (a hidden one's always can)
};

// What the player's hands do to keyboard, mouse and controller, as events told it.
struct InputState {
  // The pointer: the mouse, or a finger on a touch screen (which acts as the left button).
  float mouseX = 0, mouseY = 0;
  std::array<bool, 3> mouseDown{};  // left, right, middle; a press and release within one
                                    // frame reads as down for that frame, up the next
  float wheel = 0;                  // this frame
  float dragX = 0, dragY = 0;       // mouse movement this frame
  std::array<bool, SDL_NUM_SCANCODES> keyDown{};
  std::vector<SDL_Scancode> pressed;  // keys that went down this frame
  std::string text;                   // typed this frame (UTF-8)
  float padX = 0, padY = 0;           // the controller's left stick, -1..1
  bool padConfirm = false;            // the controller's A button went down this frame
  bool quit = false;

  bool Pressed(SDL_Scancode k) const;
};

class RenderWindow {
 public:
  // nullptr with `error` set when no window or no OpenGL 3.3 context can be made.
  static std::unique_ptr<RenderWindow> Open(const WindowOptions& options, std::string& error);
  ~RenderWindow();
  RenderWindow(const RenderWindow&) = delete;
  RenderWindow& operator=(const RenderWindow&) = delete;

  // Reads the events that came since the last call.
  void Poll();
  const InputState& input() const { return input_; }

  // Starts a frame: binds and clears the offscreen frame, starts an ImGui frame.
  void BeginFrame(float seconds);
  // Draws ImGui over the frame and shows it in the window.
  void EndFrame();

  int width() const { return width_; }
  int height() const { return height_; }
  // The last frame's pixels, top row first, RGBA; empty for a window that does not keep its frames.
  std::vector<std::uint8_t> ReadPixels() const;
  bool SavePng(const std::string& path, std::string& error) const;
  const std::string& renderer() const { return renderer_; }

 private:
  RenderWindow() = default;
  void MakeFrame();
  void FreeFrame();
  unsigned Target() const { return direct_ ? 0 : fbo_; }
  void FeedImGui(float seconds);
  enum FingerAct { FingerUp, FingerDown, FingerMove };
  void StartInputFrame();
  void OnEvent(const SDL_Event& ev, std::array<bool, 3>& wentDown);
  void OnWindowEvent(const SDL_WindowEvent& e);
  void OnFinger(const SDL_TouchFingerEvent& f, FingerAct act, std::array<bool, 3>& wentDown);
  void OnMouseMotion(const SDL_MouseMotionEvent& m);
  void OnMouseButton(const SDL_MouseButtonEvent& e, bool down, std::array<bool, 3>& wentDown);
  void OnKey(const SDL_KeyboardEvent& e, bool down);
  void OnControllerRemoved(const SDL_ControllerDeviceEvent& e);
  void OnControllerAxis(const SDL_ControllerAxisEvent& e);

  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  SDL_GameController* pad_ = nullptr;
  bool imgui_ = false;
  bool hidden_ = false;
  bool keepFrames_ = false;
  bool direct_ = false;  // drawing straight into the window's buffer
  unsigned fbo_ = 0, colour_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
  InputState input_;
  std::string renderer_;
  std::array<bool, 3> releaseNext_{};  // released within the frame it went down
};

}  // namespace pr
