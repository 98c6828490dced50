// The window as a person meets it: what is on screen, a click on a control, the stick moving
// the character, the screenshot command. Runs on SDL's offscreen driver when there is no
// display (Mesa's software renderer), or on whatever display is set (Xvfb in CI).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/Commands.h"
#include "app/offline/MatchDriver.h"
#include "app/report/Palette.h"
#include "app/record/Replay.h"
#include "app/window/GameWindow.h"
#include "platform/character/Locomotion.h"
#include "platform/core/Component.h"
#include "race/ManagerWinnerOffline.h"
#include "race/TimePlayOfline.h"

namespace pr {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 640, kH = 480;

using Pixels = std::vector<std::uint8_t>;

glm::vec3 At(const Pixels& px, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 4;
  return glm::vec3(px[i], px[i + 1], px[i + 2]) / 255.0f;
}

// Whether a pixel near (x, y) shows this colour, lit or shaded: the same hue, not too dark.
bool ShowsColour(const Pixels& px, glm::vec2 p, const Rgba& c) {
  const glm::vec3 want = glm::normalize(glm::vec3(c.r, c.g, c.b));
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      const int x = static_cast<int>(p.x) + dx, y = static_cast<int>(p.y) + dy;
      if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
      const glm::vec3 got = At(px, x, y);
      if (glm::length(got) > 0.2f && glm::dot(glm::normalize(got), want) > 0.99f) return true;
    }
  return false;
}

// Not blank: many colours, and much of it not the clear colour.
void ExpectNotBlank(const Pixels& px) {
  std::set<std::uint32_t> colours;
  std::size_t notClear = 0;
  const glm::vec3 clear = At(px, 0, kH - 1);
  for (int y = 0; y < kH; y += 2)
    for (int x = 0; x < kW; x += 2) {
      const glm::vec3 c = At(px, x, y);
      colours.insert(static_cast<std::uint32_t>(c.r * 255) << 16 | static_cast<std::uint32_t>(c.g * 255) << 8 |
                     static_cast<std::uint32_t>(c.b * 255));
      notClear += glm::length(c - clear) > 0.05f ? 1 : 0;
    }
  EXPECT_GT(colours.size(), 20u);
  EXPECT_GT(notClear, static_cast<std::size_t>(kW * kH / 4 / 20)) << "less than 5% of the frame is drawn";
}

void Push(SDL_Event ev) { ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError(); }

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    // No display: SDL's offscreen driver (EGL on Mesa's software renderer).
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    tmp = fs::temp_directory_path() /
          ("pr_window_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    const char* content = std::getenv("PR_CONTENT_DIR");
    opt.contentDir = content && *content ? content : "content";
    opt.profilePath = (tmp / "profile.db").string();
    opt.seed = 4;
  }
  void TearDown() override {
    window.reset();
    device.reset();
    fs::remove_all(tmp);
  }
  void Open() {
    std::string error;
    device = MakeDevice(opt, error);
    ASSERT_TRUE(device) << error;
    WindowOptions w;
    w.width = kW;
    w.height = kH;
    w.hidden = true;
    window = GameWindow::Open(w, error);
    ASSERT_TRUE(window) << error;
    ASSERT_TRUE(engine().LoadSceneNow("InicioPedestal2"));
  }
  Engine& engine() { return *device->engine; }
  // One frame as the window's own loop runs it.
  void Frame(bool steer = false) {
    ASSERT_TRUE(window->Frame(engine(), hands, steer));
    engine().Tick();
  }
  void Click(glm::vec2 at) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = static_cast<int>(at.x);
    ev.motion.y = static_cast<int>(at.y);
    Push(ev);
    Frame();
    ev = SDL_Event{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = SDL_PRESSED;
    ev.button.x = static_cast<int>(at.x);
    ev.button.y = static_cast<int>(at.y);
    Push(ev);
    Frame();
    ev.type = SDL_MOUSEBUTTONUP;
    ev.button.state = SDL_RELEASED;
    Push(ev);
    Frame();
  }
  void Key(SDL_Scancode k, bool down) {
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.scancode = k;
    Push(ev);
  }

  fs::path tmp;
  AppOptions opt;
  std::unique_ptr<Device> device;
  std::unique_ptr<GameWindow> window;
  PlayerHands hands;
};

TEST_F(Window, TheHomeSceneIsDrawnAndAClickOnTheStartControlsRectStartsTheMatch) {
  Open();
  for (int i = 0; i < 3; ++i) Frame();  // the UI's windows find their size
  ExpectNotBlank(window->Pixels());
  Button* start = FindControlCalling(engine(), "CambiarScena");
  ASSERT_TRUE(start);
  const auto rect = window->widgets().RectOf(start->gameObject());
  ASSERT_TRUE(rect) << "the start control was not drawn";
  EXPECT_GT(rect->max.x - rect->min.x, 10.0f);
  // A click beside it does nothing.
  Click(rect->max + glm::vec2(300, 200));
  EXPECT_EQ(engine().sceneName(), "InicioPedestal2");
  Click(rect->centre());
  EXPECT_NE(engine().sceneName(), "InicioPedestal2");
  EXPECT_TRUE(engine().FindObject("ManagerObjects")) << "not a course: " << engine().sceneName();
  Frame();
  ExpectNotBlank(window->Pixels());
}

TEST_F(Window, TheLocalCharactersPixelsMoveWithTheStick) {
  Open();
  Button* start = FindControlCalling(engine(), "CambiarScena");
  ASSERT_TRUE(start && start->Press());
  engine().Tick();
  auto* manager = engine().FindObject("ManagerObjects")->GetComponent<ManagerWinnerOffline>();
  ASSERT_TRUE(manager && manager->time);
  ASSERT_TRUE(engine().RunUntil([&] { return manager->time->GetFinLoby(); }, 60));
  SceneObject* player = window->LocalPlayer(engine());
  ASSERT_TRUE(player);
  const Rgba skin = SkinColour(*player);
  const float body = player->GetComponent<Locomotion>()->height * 0.5f;
  for (int i = 0; i < 3; ++i) Frame();
  window->SetFollow(false);  // a still camera: the character moves across the picture
  Frame();
  const Pixels before = window->Pixels();
  const Vec3 from = player->transform().position();
  const auto p0 = window->camera().Project(from + Vec3(0, body, 0), kW, kH);
  ASSERT_TRUE(p0);
  ASSERT_TRUE(ShowsColour(before, *p0, skin)) << "the character is not where it stands";

  Key(SDL_SCANCODE_W, true);  // up on the stick: away from the camera, up the picture
  for (int i = 0; i < 40; ++i) Frame(true);
  Key(SDL_SCANCODE_W, false);
  Frame(true);
  engine().RunFor(0.5);  // let it come to a stop
  Frame(true);
  const Pixels after = window->Pixels();
  const Vec3 to = player->transform().position();
  EXPECT_GT(to.z - from.z, 1.0f) << "the stick did not move the character forward";
  const auto p1 = window->camera().Project(to + Vec3(0, body, 0), kW, kH);
  ASSERT_TRUE(p1);
  EXPECT_LT(p1->y, p0->y - 10) << "the character did not go up the picture";
  EXPECT_TRUE(ShowsColour(after, *p1, skin)) << "the character is not drawn where it went";
  EXPECT_FALSE(ShowsColour(after, *p0, skin)) << "the character is still drawn where it was";
}

TEST_F(Window, WhatAPersonDoesInTheWindowIsRecordedAndReplays) {
  Open();
  const fs::path record = tmp / "person.replay";
  ReplayRecorder recorder;
  std::string error;
  std::string hash = ContentHash(opt.contentDir, error);
  ASSERT_TRUE(recorder.Open(record.string(), engine(), hash, kDriverPlayer, error)) << error;
  auto frame = [&](bool steer) {
    ASSERT_TRUE(window->Frame(engine(), recorder, steer));
    recorder.BeforeTick(engine());
    engine().Tick();
  };
  for (int i = 0; i < 3; ++i) frame(true);
  Button* start = FindControlCalling(engine(), "CambiarScena");
  ASSERT_TRUE(start);
  const glm::vec2 at = window->widgets().RectOf(start->gameObject())->centre();
  SDL_Event ev{};
  ev.type = SDL_MOUSEBUTTONDOWN;
  ev.button.button = SDL_BUTTON_LEFT;
  ev.button.x = static_cast<int>(at.x);
  ev.button.y = static_cast<int>(at.y);
  Push(ev);
  frame(true);
  ev.type = SDL_MOUSEBUTTONUP;
  Push(ev);
  frame(true);
  const std::string course = engine().sceneName();
  ASSERT_NE(course, "InicioPedestal2");
  Key(SDL_SCANCODE_W, true);
  for (int i = 0; i < 30; ++i) frame(true);
  ASSERT_TRUE(recorder.Finish(engine(), error)) << error;
  const std::uint64_t frames = engine().frameCount();

  std::ostringstream out, err;
  EXPECT_EQ(RunReplay(opt, record.string(), out, err), 0) << err.str();
  EXPECT_EQ(out.str(), "replayed " + std::to_string(frames) + " frames, to scene '" + course + "'\n");
  std::ifstream in(record);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("\"press\":[\"Canvas\",\"Menu\",\"PlayOffline\"]"), std::string::npos) << text;
  EXPECT_NE(text.find("\"stick\""), std::string::npos);
}

TEST_F(Window, TheScreenshotCommandSavesThatMomentsPicture) {
  opt.screenshotPath = (tmp / "shot.png").string();
  opt.screenshotAt = 4;
  std::ostringstream out, err;
  ASSERT_EQ(RunPlay(opt, out, err), 0) << err.str();
  int w = 0, h = 0, n = 0;
  stbi_uc* data = stbi_load(opt.screenshotPath.c_str(), &w, &h, &n, 4);
  ASSERT_TRUE(data) << "not a PNG";
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  std::set<std::uint32_t> colours;
  for (int i = 0; i < w * h; i += 97) colours.insert(reinterpret_cast<std::uint32_t*>(data)[i]);
  stbi_image_free(data);
  EXPECT_GT(colours.size(), 20u);
  // A moment after the match has ended: said, and no picture pretends otherwise.
  opt.screenshotPath = (tmp / "late.png").string();
  opt.screenshotAt = 100000;
  std::ostringstream out2, err2;
  EXPECT_EQ(RunPlay(opt, out2, err2), 1);
  EXPECT_NE(err2.str().find("before the screenshot's moment"), std::string::npos) << err2.str();
  EXPECT_FALSE(fs::exists(opt.screenshotPath));
}

TEST_F(Window, AProfileLockedByAnotherProcessIsSaidAtExit) {
  {  // a profile made by an earlier run
    std::string error;
    std::unique_ptr<Device> d = MakeDevice(opt, error);
    ASSERT_TRUE(d) << error;
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(opt.profilePath.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  opt.screenshotPath = (tmp / "shot.png").string();
  opt.screenshotAt = 4;
  std::ostringstream out, err;
  EXPECT_EQ(RunPlay(opt, out, err), 1);
  EXPECT_NE(err.str().find("partyrace play: profile '" + opt.profilePath + "': could not save"), std::string::npos)
      << err.str();
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

}  // namespace
}  // namespace pr
