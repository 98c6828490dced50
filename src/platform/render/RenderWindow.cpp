/*
 * Opens an SDL window with an OpenGL 3.3 core context and Dear ImGui, gathers each frame's input,
 * and draws frames either straight to the window's buffer or into an offscreen framebuffer that
 * can be read back. Poll clears the one-frame input and drains SDL's queue into input_; BeginFrame
 * hands that state to ImGui and clears the target; EndFrame draws the UI over the picture and
 * shows it. They are meant to run in that order each frame. MakeFrame sets direct_ at opening and
 * at each change of size, and direct_ decides which way a frame goes and whether ReadPixels and
 * SavePng have a picture to give.
 */
#include "platform/render/RenderWindow.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pr {

namespace {

int sdlUsers = 0;  // windows open in this process; SDL is shut down after the last
// Indexed by UiFontSize and filled by LoadFonts; the fonts themselves belong to the atlas of the
// ImGui context.
ImFont* fonts[4] = {};

// A bold sans from the system's fonts, at the UI's four sizes.
void LoadFonts(ImGuiIO& io) {
  static const char* const kPaths[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                       "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf"};
  // In the order of UiFontSize's values, which index the fonts: value 2 gives the 40 pixel one.
  const float sizes[4] = {18, 26, 40, 72};
  for (const char* path : kPaths) {
    // Opened only to see that the file is there, since ImGui may assert on a font file it cannot
    // load.
    if (std::FILE* f = std::fopen(path, "rb")) {
      std::fclose(f);
      for (int i = 0; i < 4; ++i) fonts[i] = io.Fonts->AddFontFromFileTTF(path, sizes[i]);
      io.FontDefault = fonts[0];
      return;
    }
  }
  // With neither file found the UI still has text, but all four sizes come out as ImGui's one
  // small built-in font.
  for (auto& f : fonts) f = io.Fonts->AddFontDefault();
}

// A stick's raw value as -1 to 1, with small deflections taken as rest. The clamp is for -32768,
// which would land just below -1. Beyond the dead zone nothing is rescaled: 6000 gives 0.18 and so
// 0, while 8000 gives 0.24 as it is.
float PadAxis(Sint16 v) {
  constexpr float kDeadZone = 0.2f;
  const float f = std::clamp(v / 32767.0f, -1.0f, 1.0f);
  return std::fabs(f) < kDeadZone ? 0.0f : f;
}

}  // namespace

// Null until a window has been opened as far as loading its fonts.
ImFont* UiFont(UiFontSize size) { return fonts[static_cast<int>(size)]; }

// True only in the frame in which the key went down: StartInputFrame empties the list, and OnKey
// leaves key repeats out of it. A key being held is found in keyDown.
bool InputState::Pressed(SDL_Scancode k) const { return std::find(pressed.begin(), pressed.end(), k) != pressed.end(); }

std::unique_ptr<RenderWindow> RenderWindow::Open(const WindowOptions& options, std::string& error) {
  // A hidden window on a machine without a display (a screenshot on a server) is drawn by
  // SDL's offscreen driver, unless the caller chose a driver.
  if (options.hidden && sdlUsers == 0 && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
      !std::getenv("SDL_VIDEODRIVER"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  // Only the first window starts SDL. If that fails the count is still 0, so a later Open tries
  // again.
  if (sdlUsers == 0 && SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    error = std::string("cannot start SDL's video: ") + SDL_GetError();
    return nullptr;
  }
  // Counted before the window object exists because its destructor counts down. Every failure from
  // here on returns through that destructor, which frees whatever was made so far.
  ++sdlUsers;
  std::unique_ptr<RenderWindow> w(new RenderWindow());
  // SDL reads these attributes when it creates the window and the context, so they have to be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE;
  w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                options.height, flags);
  if (!w->window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  w->gl_ = SDL_GL_CreateContext(w->window_);
  if (!w->gl_) {
    error = std::string("cannot make an OpenGL 3.3 core context: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->window_, w->gl_);
  // The swap interval belongs to the current context, so this follows SDL_GL_MakeCurrent.
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  if (const auto* r = glGetString(GL_RENDERER)) w->renderer_ = reinterpret_cast<const char*>(r);
  w->hidden_ = options.hidden;
  // A hidden window is never swapped, so its frames are of use only if kept. This and the size
  // must be set before MakeFrame, which reads them.
  w->keepFrames_ = options.hidden || options.keepFrames;
  w->width_ = options.width;
  w->height_ = options.height;
  w->MakeFrame();

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini beside wherever the game was started
  io.BackendPlatformName = "partyrace";
  LoadFonts(io);
  ImGui::StyleColorsDark();
  ImGui::GetStyle().WindowRounding = 6.0f;
  ImGui::GetStyle().FrameRounding = 4.0f;
  // FeedImGui fills KeysDown by SDL scancode, so the map has to give scancodes as well.
  io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
  io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
  io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
  io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
  io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
  io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
  io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
  io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
  io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
  io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
  io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
  io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
  io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
  io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
  io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
  if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
    error = "cannot set up Dear ImGui's OpenGL 3 renderer";
    // imgui_ is still false here, so the destructor will leave ImGui alone and the context has to
    // go now.
    ImGui::DestroyContext();
    return nullptr;
  }
  w->imgui_ = true;
  SDL_StartTextInput();
  return w;
}

// Also runs on a window that Open gave up halfway, hence the check on each part. ImGui's renderer
// and the offscreen frame hold OpenGL objects, so they go before the context, and the context
// before its window.
RenderWindow::~RenderWindow() {
  if (imgui_) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
  }
  if (gl_) {
    FreeFrame();
    SDL_GL_DeleteContext(gl_);
  }
  if (pad_) SDL_GameControllerClose(pad_);
  if (window_) SDL_DestroyWindow(window_);
  if (--sdlUsers == 0) SDL_Quit();
}

void RenderWindow::FreeFrame() {
  // A zero fbo_ means that there is no offscreen frame, as when drawing direct.
  if (!fbo_) return;
  glDeleteFramebuffers(1, &fbo_);
  glDeleteRenderbuffers(1, &colour_);
  glDeleteRenderbuffers(1, &depth_);
  fbo_ = colour_ = depth_ = 0;
}

void RenderWindow::MakeFrame() {
  FreeFrame();
  // Straight to the screen only where its buffer matches the window point for point (a
  // high-density display's does not, and the pointer is in points).
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  // An 800x600 window with a 1600x1200 drawable gets an 800x600 offscreen frame, which EndFrame
  // stretches to fit. Asking to keep frames rules out drawing direct whatever the sizes.
  direct_ = !keepFrames_ && dw == width_ && dh == height_;
  if (direct_) return;
  glGenFramebuffers(1, &fbo_);
  glGenRenderbuffers(1, &colour_);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, colour_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width_, height_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderWindow::Poll() {
  // Has to come before the events are read, or it would wipe what they bring.
  StartInputFrame();
  std::array<bool, 3> wentDown{};  // buttons that went down in this poll
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) OnEvent(ev, wentDown);
}

// What held for one frame only is forgotten; a button released within the last frame goes up.
void RenderWindow::StartInputFrame() {
  InputState& in = input_;
  // Pointer position, held keys and stick values are left as they are, since SDL reports them only
  // when they change.
  in.pressed.clear();
  in.text.clear();
  in.wheel = in.dragX = in.dragY = 0;
  in.padConfirm = false;
  for (std::size_t b = 0; b < releaseNext_.size(); ++b)
    if (releaseNext_[b]) in.mouseDown[b] = releaseNext_[b] = false;
}

void RenderWindow::OnEvent(const SDL_Event& ev, std::array<bool, 3>& wentDown) {
  switch (ev.type) {
    case SDL_QUIT: input_.quit = true; break;
    case SDL_WINDOWEVENT: OnWindowEvent(ev.window); break;
    case SDL_FINGERDOWN: OnFinger(ev.tfinger, FingerDown, wentDown); break;
    case SDL_FINGERUP: OnFinger(ev.tfinger, FingerUp, wentDown); break;
    case SDL_FINGERMOTION: OnFinger(ev.tfinger, FingerMove, wentDown); break;
    case SDL_MOUSEMOTION: OnMouseMotion(ev.motion); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: OnMouseButton(ev.button, ev.type == SDL_MOUSEBUTTONDOWN, wentDown); break;
    case SDL_MOUSEWHEEL: input_.wheel += static_cast<float>(ev.wheel.y); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: OnKey(ev.key, ev.type == SDL_KEYDOWN); break;
    case SDL_TEXTINPUT: input_.text += ev.text.text; break;
    case SDL_CONTROLLERDEVICEADDED:
      // The first controller is kept and others are ignored while it is open. `which` is a device
      // index in this event, but an instance id in the one for removal.
      if (!pad_) pad_ = SDL_GameControllerOpen(ev.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED: OnControllerRemoved(ev.cdevice); break;
    case SDL_CONTROLLERAXISMOTION: OnControllerAxis(ev.caxis); break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (ev.cbutton.button == SDL_CONTROLLER_BUTTON_A) input_.padConfirm = true;
      break;
    default: break;
  }
}

void RenderWindow::OnWindowEvent(const SDL_WindowEvent& e) {
  if (e.event == SDL_WINDOWEVENT_CLOSE) input_.quit = true;
  // An empty size is passed over, so the last usable frame stays. Any other needs a new frame, as
  // the offscreen buffers have a fixed size and direct_ may change.
  if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED && e.data1 > 0 && e.data2 > 0) {
    width_ = e.data1;
    height_ = e.data2;
    MakeFrame();
  }
}

// A finger is the pointer: where it touches, the left button is down. It drags as it moves
// (and up to where it lifts); where it goes down is a jump from the last pointer, no drag.
void RenderWindow::OnFinger(const SDL_TouchFingerEvent& f, FingerAct act, std::array<bool, 3>& wentDown) {
  InputState& in = input_;
  // SDL gives touches as fractions of the window: 0.5 across an 800 wide window is 400.
  const float x = f.x * static_cast<float>(width_), y = f.y * static_cast<float>(height_);
  if (act != FingerDown) {
    in.dragX += x - in.mouseX;
    in.dragY += y - in.mouseY;
  }
  in.mouseX = x;
  in.mouseY = y;
  if (act == FingerDown) in.mouseDown[0] = wentDown[0] = true;
  // When touch and lift arrive in the same Poll, the button stays down for this frame and
  // StartInputFrame lets it go in the next. Cleared at once, the tap would never be seen.
  if (act == FingerUp) {
    if (wentDown[0]) releaseNext_[0] = true;
    else in.mouseDown[0] = false;
  }
}

void RenderWindow::OnMouseMotion(const SDL_MouseMotionEvent& m) {
  if (m.which == SDL_TOUCH_MOUSEID) return;  // SDL's copy of a finger, already seen
  InputState& in = input_;
  // Measured from the last known position, whichever handler set it, and added up because several
  // motions can arrive in one frame.
  in.dragX += static_cast<float>(m.x) - in.mouseX;
  in.dragY += static_cast<float>(m.y) - in.mouseY;
  in.mouseX = static_cast<float>(m.x);
  in.mouseY = static_cast<float>(m.y);
}

void RenderWindow::OnMouseButton(const SDL_MouseButtonEvent& e, bool down, std::array<bool, 3>& wentDown) {
  if (e.which == SDL_TOUCH_MOUSEID) return;
  InputState& in = input_;
  // The position is taken over without counting as a drag.
  in.mouseX = static_cast<float>(e.x);
  in.mouseY = static_cast<float>(e.y);
  // ImGui's order: left, right, middle. Any further button counts as the middle one.
  const std::size_t b = e.button == SDL_BUTTON_LEFT ? 0 : e.button == SDL_BUTTON_RIGHT ? 1 : 2;
  if (down) {
    in.mouseDown[b] = wentDown[b] = true;
  } else if (wentDown[b]) {
    releaseNext_[b] = true;  // ImGui sees the press this frame and the release the next
  } else {
    in.mouseDown[b] = false;
  }
}

void RenderWindow::OnKey(const SDL_KeyboardEvent& e, bool down) {
  // The scancode is used as an index into keyDown.
  if (e.keysym.scancode >= SDL_NUM_SCANCODES) return;
  if (down && !e.repeat) input_.pressed.push_back(e.keysym.scancode);
  input_.keyDown[e.keysym.scancode] = down;
}

void RenderWindow::OnControllerRemoved(const SDL_ControllerDeviceEvent& e) {
  // Another controller's removal changes nothing.
  if (!pad_ || SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) != e.which) return;
  SDL_GameControllerClose(pad_);
  pad_ = nullptr;
  // No more axis events will come from it to bring the stick back to rest, so a held direction
  // would stay.
  input_.padX = input_.padY = 0;
}

void RenderWindow::OnControllerAxis(const SDL_ControllerAxisEvent& e) {
  if (e.axis == SDL_CONTROLLER_AXIS_LEFTX) input_.padX = PadAxis(e.value);
  if (e.axis == SDL_CONTROLLER_AXIS_LEFTY) input_.padY = -PadAxis(e.value);  // up is forward
}

void RenderWindow::FeedImGui(float seconds) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
  // Both ways of drawing use one pixel per window point; any scaling for a dense display happens
  // in EndFrame's blit.
  io.DisplayFramebufferScale = ImVec2(1, 1);
  // ImGui needs a positive time step, so a zero or negative one becomes a sixtieth of a second.
  io.DeltaTime = seconds > 0 ? seconds : 1.0f / 60.0f;
  io.MousePos = ImVec2(input_.mouseX, input_.mouseY);
  for (int i = 0; i < 3; ++i) io.MouseDown[i] = input_.mouseDown[static_cast<std::size_t>(i)];
  io.MouseWheel = input_.wheel;
  for (int k = 0; k < SDL_NUM_SCANCODES && k < 512; ++k) io.KeysDown[k] = input_.keyDown[static_cast<std::size_t>(k)];
  io.KeyShift = input_.keyDown[SDL_SCANCODE_LSHIFT] || input_.keyDown[SDL_SCANCODE_RSHIFT];
  io.KeyCtrl = input_.keyDown[SDL_SCANCODE_LCTRL] || input_.keyDown[SDL_SCANCODE_RCTRL];
  io.KeyAlt = input_.keyDown[SDL_SCANCODE_LALT] || input_.keyDown[SDL_SCANCODE_RALT];
  if (!input_.text.empty()) io.AddInputCharactersUTF8(input_.text.c_str());
}

// Leaves the target bound and an ImGui frame open, so the scene and the UI calls go between this
// and EndFrame.
void RenderWindow::BeginFrame(float seconds) {
  glBindFramebuffer(GL_FRAMEBUFFER, Target());
  glViewport(0, 0, width_, height_);
  glClearColor(0.52f, 0.72f, 0.92f, 1.0f);  // sky
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  FeedImGui(seconds);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
}

void RenderWindow::EndFrame() {
  ImGui::Render();
  // Bound again in case the drawing since BeginFrame left another framebuffer or viewport set.
  glBindFramebuffer(GL_FRAMEBUFFER, Target());
  glViewport(0, 0, width_, height_);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  if (direct_) {
    SDL_GL_SwapWindow(window_);
    return;
  }
  if (hidden_) {  // nobody sees the window: the frame stays offscreen, to be read back
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  int dw = width_, dh = height_;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  // Stretched from window points to the drawable's pixels, with linear filtering for when the two
  // differ. The offscreen frame keeps its picture, so it can still be read after the swap.
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  SDL_GL_SwapWindow(window_);
}

// The last frame drawn as RGBA, four bytes a pixel, top row first; empty when drawing direct.
std::vector<std::uint8_t> RenderWindow::ReadPixels() const {
  if (direct_) return {};  // what was shown is gone once swapped
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // OpenGL's rows run bottom-up.
  const std::size_t row = static_cast<std::size_t>(width_) * 4;
  // Each row of the lower half changes places with its mirror: of 5 rows, 0 swaps with 4 and 1
  // with 3, while 2 stays.
  for (int y = 0; y < height_ / 2; ++y)
    std::swap_ranges(px.begin() + static_cast<std::ptrdiff_t>(y * row), px.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                     px.begin() + static_cast<std::ptrdiff_t>((height_ - 1 - y) * row));
  return px;
}

bool RenderWindow::SavePng(const std::string& path, std::string& error) const {
  if (direct_) {
    error = "cannot save the picture '" + path + "': the window was opened without keeping its frames";
    return false;
  }
  // A copy, so making it opaque leaves the frame itself as it was.
  std::vector<std::uint8_t> px = ReadPixels();
  // Opaque: the alpha the UI leaves behind is no part of the picture.
  for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  if (!stbi_write_png(path.c_str(), width_, height_, 4, px.data(), width_ * 4)) {
    error = "cannot write the picture '" + path + "'";
    return false;
  }
  return true;
}

}  // namespace pr
