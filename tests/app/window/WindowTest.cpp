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
#include "platform/render/RenderWindow.h"
#include "platform/render/SceneDraw.h"
#include "platform/render/ShapeRenderer.h"
#include "platform/character/Locomotion.h"
#include "platform/core/Component.h"
#include "race/ManagerWinnerOffline.h"
#include "race/TimePlayOfline.h"

namespace pr {
namespace {

namespace fs = std::filesystem;

// Open() gives the window this size, and At() and the projections count on it. A window of another
// size would make them read the wrong pixels.
constexpr int kW = 640, kH = 480;

using Pixels = std::vector<std::uint8_t>;

// Four bytes a pixel, row by row from the top, with alpha left out: (2, 1) starts at byte (640 +
// 2) * 4 = 2568. There is no range check, so callers must keep x and y inside the picture.
glm::vec3 At(const Pixels& px, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 4;
  return glm::vec3(px[i], px[i + 1], px[i + 2]) / 255.0f;
}

// Whether a pixel near (x, y) shows this colour, lit or shaded: the same hue, not too dark.
bool ShowsColour(const Pixels& px, glm::vec2 p, const Rgba& c) {
  // Normalising takes the brightness out: (1, 0.5, 0) and its shaded form (0.5, 0.25, 0) become
  // the same direction. `c` must not be black, which has no direction.
  const glm::vec3 want = glm::normalize(glm::vec3(c.r, c.g, c.b));
  // A square of 7 by 7 pixels, which forgives small errors of projection. Pixels outside the
  // picture are skipped, so a point well off screen gives false.
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      const int x = static_cast<int>(p.x) + dx, y = static_cast<int>(p.y) + dy;
      if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
      const glm::vec3 got = At(px, x, y);
      // The length test comes first so that a black pixel is never normalised. A dot product of
      // 0.99 allows about 8 degrees between the two colours.
      if (glm::length(got) > 0.2f && glm::dot(glm::normalize(got), want) > 0.99f) return true;
    }
  return false;
}

// Not blank: many colours, and much of it not the clear colour.
void ExpectNotBlank(const Pixels& px) {
  std::set<std::uint32_t> colours;
  std::size_t notClear = 0;
  // The bottom left corner is taken as the clear colour, so the scenes tested must leave it
  // undrawn.
  const glm::vec3 clear = At(px, 0, kH - 1);
  // Every second pixel both ways makes 320 * 240 = 76800 samples. The 5% asked for below is 3840
  // of them.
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

// A failed ASSERT here leaves only this helper: the test is marked as failed but goes on.
void Push(SDL_Event ev) { ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError(); }

class Window : public ::testing::Test {
 protected:
  // The last argument of setenv, 0, keeps a driver that the caller has already chosen.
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
    // The window goes before the device whose engine it draws, and the directory last, once the
    // device made on its profile is gone. Both pointers may be null here, as some tests never call
    // Open().
    window.reset();
    device.reset();
    fs::remove_all(tmp);
  }
  // Not part of SetUp, because the tests that call RunPlay do without this window and device.
  // engine() and Frame() may be used only after it.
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
    // Input is read and the picture drawn before the tick, so the pixels show the state from
    // before that tick.
    ASSERT_TRUE(window->Frame(engine(), hands, steer));
    engine().Tick();
  }
  // Motion, press and release each get a frame of their own, so one click also moves the game on
  // by three ticks.
  void Click(glm::vec2 at) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = static_cast<int>(at.x);
    ev.motion.y = static_cast<int>(at.y);
    Push(ev);
    Frame();
    // SDL_Event is a union: without the reset, bytes of the motion event would show through in the
    // button event.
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
  // Only queues the event; it takes effect at the next frame. Just the scancode is filled in, so
  // the key is known by its place and not by its symbol.
  void Key(SDL_Scancode k, bool down) {
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.scancode = k;
    Push(ev);
  }

  // From the home scene's start control to the first course, past its lobby.
  void StartTheRace() {
    Open();
    Button* start = FindControlCalling(engine(), "CambiarScena");
    ASSERT_TRUE(start && start->Press());
    engine().Tick();
    auto* manager = engine().FindObject("ManagerObjects")->GetComponent<ManagerWinnerOffline>();
    ASSERT_TRUE(engine().RunUntil([&] { return manager->time->GetFinLoby(); }, 60));
    for (int i = 0; i < 3; ++i) Frame(true);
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
  // The course isn't named: any other scene that holds a ManagerObjects passes.
  EXPECT_NE(engine().sceneName(), "InicioPedestal2");
  EXPECT_TRUE(engine().FindObject("ManagerObjects")) << "not a course: " << engine().sceneName();
  // Click() ends with a tick, so one more frame is drawn to show what that tick left.
  Frame();
  ExpectNotBlank(window->Pixels());
}

TEST_F(Window, TheLocalCharactersPixelsMoveWithTheStick) {
  Open();
  Button* start = FindControlCalling(engine(), "CambiarScena");
  // Pressed directly, since this test is about the stick and needs no drawn control. The tick
  // after it lets the change of scene go through.
  ASSERT_TRUE(start && start->Press());
  engine().Tick();
  auto* manager = engine().FindObject("ManagerObjects")->GetComponent<ManagerWinnerOffline>();
  ASSERT_TRUE(manager && manager->time);
  // The walk is measured only once the lobby is over; a lobby that doesn't end within the limit
  // fails the test here.
  ASSERT_TRUE(engine().RunUntil([&] { return manager->time->GetFinLoby(); }, 60));
  SceneObject* player = window->LocalPlayer(engine());
  ASSERT_TRUE(player);
  const Rgba skin = SkinColour(*player);
  // Half the height above the character's position, so that the pixels looked at lie on the body
  // and not at its base.
  const float body = player->GetComponent<Locomotion>()->height * 0.5f;
  // The camera still follows during these frames, so it is on the player when it is stopped.
  for (int i = 0; i < 3; ++i) Frame();
  window->SetFollow(false);  // a still camera: the character moves across the picture
  Frame();
  const Pixels before = window->Pixels();
  // Read one tick after the picture was drawn. The two agree only because the character is
  // standing still.
  const Vec3 from = player->transform().position();
  const auto p0 = window->camera().Project(from + Vec3(0, body, 0), kW, kH);
  ASSERT_TRUE(p0);
  ASSERT_TRUE(ShowsColour(before, *p0, skin)) << "the character is not where it stands";

  Key(SDL_SCANCODE_W, true);  // up on the stick: away from the camera, up the picture
  for (int i = 0; i < 40; ++i) Frame(true);
  Key(SDL_SCANCODE_W, false);
  // The release is still in the queue; without this frame the window would not have seen it before
  // RunFor moves the game on.
  Frame(true);
  engine().RunFor(0.5);  // let it come to a stop
  Frame(true);
  const Pixels after = window->Pixels();
  const Vec3 to = player->transform().position();
  EXPECT_GT(to.z - from.z, 1.0f) << "the stick did not move the character forward";
  const auto p1 = window->camera().Project(to + Vec3(0, body, 0), kW, kH);
  ASSERT_TRUE(p1);
  // y grows downwards in the picture, so going up means a smaller y, here by more than 10 pixels.
  EXPECT_LT(p1->y, p0->y - 10) << "the character did not go up the picture";
  EXPECT_TRUE(ShowsColour(after, *p1, skin)) << "the character is not drawn where it went";
  EXPECT_FALSE(ShowsColour(after, *p0, skin)) << "the character is still drawn where it was";
}

TEST_F(Window, WhatAPersonDoesInTheWindowIsRecordedAndReplays) {
  Open();
  const fs::path record = tmp / "person.replay";
  // The recorder takes the place of `hands` in window->Frame, so what the person does reaches the
  // game through it. It is opened before the first frame, so that the record covers the match from
  // the start scene.
  ReplayRecorder recorder;
  std::string error;
  std::string hash = ContentHash(opt.contentDir, error);
  ASSERT_TRUE(recorder.Open(record.string(), engine(), hash, kDriverPlayer, error)) << error;
  // BeforeTick must stand between the window's frame and the tick: by then this frame's input is
  // in, and the engine has not yet moved on.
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
  // No motion event is sent first, so the press has to be placed by the position it carries
  // itself.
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
  // Nothing ticks after Finish, so this is the number of frames the replay must report.
  const std::uint64_t frames = engine().frameCount();

  std::ostringstream out, err;
  // `opt.json` isn't set in this fixture, so the output is the one plain line compared below.
  EXPECT_EQ(RunReplay(opt, record.string(), out, err), 0) << err.str();
  EXPECT_EQ(out.str(), "replayed " + std::to_string(frames) + " frames, to scene '" + course + "'\n");
  std::ifstream in(record);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The press is kept as the control's path in the scene, not as a point on the screen, so the
  // replay doesn't depend on the window's size or layout.
  EXPECT_NE(text.find("\"press\":[\"Canvas\",\"Menu\",\"PlayOffline\"]"), std::string::npos) << text;
  EXPECT_NE(text.find("\"stick\""), std::string::npos);
}

TEST_F(Window, TheScreenshotCommandSavesThatMomentsPicture) {
  opt.screenshotPath = (tmp / "shot.png").string();
  opt.screenshotAt = 4;
  std::ostringstream out, err;
  ASSERT_EQ(RunPlay(opt, out, err), 0) << err.str();
  int w = 0, h = 0, n = 0;
  // The 4 asks for RGBA whatever the file holds, which lets the loop below read each pixel as one
  // 32-bit number. `n` gets the file's own channel count.
  stbi_uc* data = stbi_load(opt.screenshotPath.c_str(), &w, &h, &n, 4);
  ASSERT_TRUE(data) << "not a PNG";
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  std::set<std::uint32_t> colours;
  // 1280 is not a multiple of 97, so the samples, about 9500, spread over the columns instead of
  // falling on the same few.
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

// A picture of one scene after controls of it are pressed: the carousel turned to another
// skin; a press of nothing, or without the scene, is refused before any picture.
TEST_F(Window, AScenesPictureShowsItAfterThePressesAskedFor) {
  opt.scene = "InicioPedestal2";
  opt.screenshotAt = 1.5;
  const auto centreColour = [&](const std::vector<std::string>& presses, int& code, std::string& said) {
    opt.presses = presses;
    opt.screenshotPath = (tmp / ("carousel" + std::to_string(presses.size()) + ".png")).string();
    fs::remove(opt.screenshotPath);
    std::ostringstream out, err;
    code = RunPlay(opt, out, err);
    said = err.str();
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load(opt.screenshotPath.c_str(), &w, &h, &n, 4);
    if (!px) return glm::vec3(-1);
    // The turning character stands at the middle of the carousel's rect.
    const std::size_t i = (static_cast<std::size_t>(h) * 52 / 100 * static_cast<std::size_t>(w) + static_cast<std::size_t>(w) * 45 / 100) * 4;
    const glm::vec3 c(px[i], px[i + 1], px[i + 2]);
    stbi_image_free(px);
    return c;
  };
  int code = 0;
  std::string said;
  const glm::vec3 plain = centreColour({}, code, said);
  ASSERT_EQ(code, 0) << said;
  const glm::vec3 turned = centreColour({"Canvas/Carousel/Right"}, code, said);
  ASSERT_EQ(code, 0) << said;
  EXPECT_GT(glm::length(plain - turned), 30.0f) << "the carousel shows the same skin after a press of its arrow";

  const struct {
    const char* scene;
    const char* press;
    const char* says;
  } refused[] = {
      {"InicioPedestal2", "Canvas/Carousel/Nowhere", "no active object at that path"},
      {"InicioPedestal2", "Canvas/Carousel", "has no Button or Toggle"},
      {"", "Canvas/Carousel/Right", "give --scene"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.press);
    opt.scene = r.scene;
    EXPECT_EQ(centreColour({r.press}, code, said), glm::vec3(-1)) << "a picture was made";
    EXPECT_EQ(code, 2);
    EXPECT_NE(said.find(r.says), std::string::npos) << said;
  }
}

TEST_F(Window, AProfileLockedByAnotherProcessIsSaidAtExit) {
  {  // a profile made by an earlier run
    std::string error;
    std::unique_ptr<Device> d = MakeDevice(opt, error);
    ASSERT_TRUE(d) << error;
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(opt.profilePath.c_str(), &other), SQLITE_OK);
  // SQLite locks one connection against another even within a process, so this second connection
  // can play the other process. The lock is held through the whole of RunPlay, until the COMMIT
  // below.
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

// The pointer's events at a point: a mouse button or a finger (SDL's touch, in 0..1 of the window).
void Pointer(Uint32 type, glm::vec2 at) {
  SDL_Event ev{};
  ev.type = type;
  if (type == SDL_FINGERDOWN || type == SDL_FINGERUP || type == SDL_FINGERMOTION) {
    ev.tfinger.x = at.x / kW;
    ev.tfinger.y = at.y / kH;
    ev.tfinger.touchId = 1;
    ev.tfinger.fingerId = 1;
  } else {
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.button.x = static_cast<int>(at.x);
    ev.button.y = static_cast<int>(at.y);
  }
  Push(ev);
}

SceneObject* Path(Engine& e, std::initializer_list<const char*> names) {
  SceneObject* o = nullptr;
  for (const char* n : names) o = o ? o->FindChild(n) : e.FindObject(n);
  return o;
}

// What a player reads on each screen: the controls' words, never the objects' names.
TEST_F(Window, EveryScreenShowsItsWordsAndNoObjectNames) {
  Open();
  const std::vector<std::string> internal = {"Canvas", "NameEntry", "PlayOffline", "OnlineOnly", "FixedRoom", "OptionsClose",
                                             "BuyButton", "Lanzar", "ArrivalTable", "Desplegar", "RoomColumn"};
  const struct {
    const char* scene;
    std::vector<std::string> reads;
  } screens[] = {
      {"InicioPedestal2", {"PARTY RACE", "PLAY", "QUICK PLAY", "COINS", "Shop"}},
      {"Shop", {"SHOP", "BUY", "COINS", "Astronaut", "300 coins"}},
      {"CarreraGrande", {"TIME", "COINS", "Options"}},
      {"DemoRoom", {"TIME", "ALIVE", "COINS"}},
      {"PedestalWinner", {"Continue"}},
  };
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen.scene);
    ASSERT_TRUE(engine().LoadSceneNow(screen.scene));
    for (int i = 0; i < 3; ++i) Frame();
    const std::vector<std::string>& shown = window->widgets().shown();
    for (const std::string& want : screen.reads)
      EXPECT_NE(std::find(shown.begin(), shown.end(), want), shown.end()) << "'" << want << "' is not on screen";
    for (const std::string& name : internal)
      EXPECT_EQ(std::find(shown.begin(), shown.end(), name), shown.end()) << "the object name '" << name << "' is on screen";
  }
}

// Widgets sit where the content's rects put them, scaled to the window, and stay there
// while a list beside them grows.
TEST_F(Window, ControlsSitWhereTheContentPlacesThemAndDoNotMove) {
  Open();
  for (int i = 0; i < 3; ++i) Frame();
  SceneObject* play = Path(engine(), {"Canvas", "Menu", "PlayOffline"});
  SceneObject* create = Path(engine(), {"Canvas", "OnlineMenu", "Create"});
  ASSERT_TRUE(play && create);
  const auto r = window->widgets().RectOf(*play);
  ASSERT_TRUE(r);
  // 640 x 480 shows the 1280 x 720 screen at half its size; the menu sits 12 px from the
  // bottom right corner, the play control at its bottom, 340 x 80 units.
  EXPECT_NEAR(r->max.x, kW - 12, 1.0f);
  EXPECT_NEAR(r->max.y, kH - 12, 1.0f);
  EXPECT_NEAR(r->size().x, 170, 1.0f);
  EXPECT_NEAR(r->size().y, 40, 1.0f);
  const auto before = window->widgets().RectOf(*create);
  SceneObject* column = Path(engine(), {"Canvas", "OnlineMenu", "RoomList", "RoomColumn"});
  ASSERT_TRUE(column);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(engine().Instantiate("RoomEntry", Vec3(0), QuatIdentity(), &column->transform()));
  for (int i = 0; i < 2; ++i) Frame();
  const auto after = window->widgets().RectOf(*create);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before->min, after->min);
  // The entries stack one under another.
  std::vector<float> tops;
  for (const auto& c : column->children())
    if (auto e = window->widgets().RectOf(*c)) tops.push_back(e->min.y);
  ASSERT_EQ(tops.size(), 5u);
  for (std::size_t i = 1; i < tops.size(); ++i) EXPECT_GT(tops[i], tops[i - 1] + 10);
}

// A purchase the coins do not cover is refused with a word, and the online menu's first
// press reaches for the room server (the command points the device at it there).
TEST_F(Window, ARefusedPurchaseSaysWhyAndTheOnlineMenuGoesOnline) {
  Open();
  ASSERT_TRUE(engine().LoadSceneNow("Shop"));
  for (int i = 0; i < 3; ++i) Frame();
  SceneObject* buy = nullptr;
  for (Button* b : engine().FindObjectsOfType<Button>())
    if (b->gameObject().name() == "Buy" && !b->interactable) buy = &b->gameObject();
  ASSERT_TRUE(buy) << "no item the empty purse cannot buy";
  Click(window->widgets().RectOf(*buy)->centre());
  const auto& shown = window->widgets().shown();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Not enough coins"), shown.end());

  ASSERT_TRUE(engine().LoadSceneNow("InicioPedestal2"));
  int reached = 0;
  window->beforeOnlinePress = [&](Engine&) { ++reached; };
  for (int i = 0; i < 3; ++i) Frame();
  Click(window->widgets().RectOf(*Path(engine(), {"Canvas", "Menu", "Shop"}))->centre());
  EXPECT_EQ(reached, 0) << "an offline control went online";
  ASSERT_TRUE(engine().LoadSceneNow("InicioPedestal2"));
  for (int i = 0; i < 3; ++i) Frame();
  Click(window->widgets().RectOf(*Path(engine(), {"Canvas", "OnlineMenu", "Connect"}))->centre());
  EXPECT_EQ(reached, 1);
}

// A press and release inside one frame still presses, and a finger presses as the mouse does.
TEST_F(Window, AQuickClickAndATouchPressTheControl) {
  Open();
  for (int i = 0; i < 3; ++i) Frame();
  SceneObject* shop = Path(engine(), {"Canvas", "Menu", "Shop"});
  ASSERT_TRUE(shop);
  const glm::vec2 at = window->widgets().RectOf(*shop)->centre();
  Pointer(SDL_FINGERDOWN, at);
  Frame();
  Pointer(SDL_FINGERUP, at);
  Frame();
  Frame();
  EXPECT_EQ(engine().sceneName(), "Shop");

  ASSERT_TRUE(engine().LoadSceneNow("InicioPedestal2"));
  for (int i = 0; i < 3; ++i) Frame();
  SceneObject* play = Path(engine(), {"Canvas", "Menu", "PlayOffline"});
  const glm::vec2 p = window->widgets().RectOf(*play)->centre();
  Pointer(SDL_MOUSEBUTTONDOWN, p);
  Pointer(SDL_MOUSEBUTTONUP, p);  // both in one frame
  Frame();
  Frame();
  EXPECT_TRUE(engine().FindObject("ManagerObjects")) << "the quick click was lost: " << engine().sceneName();
}

// On a race the keys steer and a finger on the on-screen stick does too; the UI's focus
// waits for Tab there, and Space goes to the control that names it.
TEST_F(Window, OnARaceAFingerOnTheStickSteersAndSpaceIsNoMenuKey) {
  ASSERT_NO_FATAL_FAILURE(StartTheRace());
  EXPECT_EQ(window->widgets().focused(), nullptr) << "a race's controls took the keys";
  SceneObject* stick = Path(engine(), {"Canvas", "VirtualControls"});
  ASSERT_TRUE(stick);
  const auto r = window->widgets().RectOf(*stick);
  ASSERT_TRUE(r);
  SceneObject* player = window->LocalPlayer(engine());
  const Vec3 from = player->transform().position();
  Pointer(SDL_FINGERDOWN, r->centre());
  Frame(true);
  Pointer(SDL_FINGERMOTION, r->centre() - glm::vec2(0, r->size().y * 0.4f));  // up: forward
  for (int i = 0; i < 40; ++i) Frame(true);
  EXPECT_GT(player->transform().position().z - from.z, 1.0f) << "the finger on the stick did not move the character";
  Pointer(SDL_FINGERUP, r->centre());
  Frame(true);
  Key(SDL_SCANCODE_TAB, true);
  Frame(true);
  Key(SDL_SCANCODE_TAB, false);
  Frame(true);
  EXPECT_NE(window->widgets().focused(), nullptr) << "Tab gives the race's controls the keys";
}

// A finger that moves without lifting: on the stick the character follows its new
// direction; off the controls it turns the camera while it moves, and going down or up
// where the last one lifted elsewhere turns nothing.
TEST_F(Window, AMovingFingerSteersAndTurnsTheCameraAsItMoves) {
  ASSERT_NO_FATAL_FAILURE(StartTheRace());
  SceneObject* stick = Path(engine(), {"Canvas", "VirtualControls"});
  ASSERT_TRUE(stick);
  const auto r = window->widgets().RectOf(*stick);
  ASSERT_TRUE(r);
  SceneObject* player = window->LocalPlayer(engine());
  const float reach = r->size().y * 0.4f;
  // Up, then right, with one finger that never lifts.
  Pointer(SDL_FINGERDOWN, r->centre());
  Frame(true);
  Vec3 moved[2];
  const glm::vec2 towards[2] = {{0, -reach}, {reach, 0}};
  for (int leg = 0; leg < 2; ++leg) {
    Pointer(SDL_FINGERMOTION, r->centre() + towards[leg]);
    Frame(true);
    const Vec3 from = player->transform().position();
    for (int i = 0; i < 30; ++i) Frame(true);
    moved[leg] = player->transform().position() - from;
    moved[leg].y = 0;
    ASSERT_GT(glm::length(moved[leg]), 0.5f) << "leg " << leg << ": the character stood still";
  }
  EXPECT_LT(glm::dot(glm::normalize(moved[0]), glm::normalize(moved[1])), 0.5f)
      << "the character kept its first direction when the finger moved on";
  Pointer(SDL_FINGERUP, r->centre() + towards[1]);
  Frame(true);

  const auto looking = [&] { return glm::normalize(window->camera().target - window->camera().eye); };
  const glm::vec2 world(kW * 0.5f, kH * 0.45f);  // the course, no control
  Pointer(SDL_FINGERDOWN, world);
  Frame(true);
  const Vec3 before = looking();
  EXPECT_GT(glm::dot(before, looking()), 0.9999f);
  Pointer(SDL_FINGERMOTION, world + glm::vec2(60, 0));
  Frame(true);
  const Vec3 turned = looking();
  EXPECT_LT(glm::dot(before, turned), 0.99f) << "the camera waited for the finger to lift";
  Pointer(SDL_FINGERUP, world + glm::vec2(60, 0));
  Frame(true);
  Pointer(SDL_FINGERDOWN, world - glm::vec2(200, 0));  // far from where it lifted: a jump
  Frame(true);
  EXPECT_GT(glm::dot(turned, looking()), 0.9999f) << "a finger going down turned the camera";
  Pointer(SDL_FINGERUP, world - glm::vec2(200, 0));
  Frame(true);
}

// The picture of a moment of a seeded match is the same on every run.
TEST_F(Window, AScreenshotOfOneSeedAndMomentIsTheSameEveryRun) {
  std::string bytes[2];
  for (int i = 0; i < 2; ++i) {
    fs::remove(opt.profilePath);
    opt.screenshotPath = (tmp / ("same" + std::to_string(i) + ".png")).string();
    opt.screenshotAt = 7.5;
    std::ostringstream out, err;
    ASSERT_EQ(RunPlay(opt, out, err), 0) << err.str();
    std::ifstream in(opt.screenshotPath, std::ios::binary);
    bytes[i].assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_GT(bytes[0].size(), 1000u);
  EXPECT_TRUE(bytes[0] == bytes[1]) << "two runs gave two pictures";
}

TEST(NameTags, TagsThatWouldCoverOneAnotherStackAndTheNearestKeepsItsPlace) {
  const glm::vec2 size(60, 20);
  const std::vector<TagBox> boxes = PlaceTags({{{100, 100}, size}, {{105, 102}, size}, {{300, 100}, size}});
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].min, glm::vec2(70, 80));
  EXPECT_FALSE(boxes[1].faint);
  EXPECT_LE(boxes[1].max.y, boxes[0].min.y) << "the second tag sits above the first";
  EXPECT_EQ(boxes[2].min, glm::vec2(270, 80)) << "a tag clear of the others stays put";
  // Over one taller than itself (what stands over the player's own tag) in one step.
  const std::vector<TagBox> over = PlaceTags({{{100, 100}, size}, {{100, 80}, {60, 50}}, {{100, 100}, size}});
  EXPECT_FALSE(over[2].faint);
  EXPECT_EQ(over[2].max.y, over[1].min.y - 2);
  // Many at one point: those with no room left are faint.
  const std::vector<TagBox> crowd = PlaceTags(std::vector<TagWish>(8, TagWish{{100, 100}, size}));
  EXPECT_EQ(std::count_if(crowd.begin(), crowd.end(), [](const TagBox& b) { return b.faint; }), 4);
}

// Two beans a hair apart, one spot: the one grown a step shows whole, with not one pixel of
// the other poking through it.
TEST(Beans, TwoOnOneSpotShowTheNearerWholeNotSpeckles) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  WindowOptions w;
  w.width = kW;
  w.height = kH;
  w.hidden = true;
  std::string error;
  std::unique_ptr<RenderWindow> window = RenderWindow::Open(w, error);
  ASSERT_TRUE(window) << error;
  ShapeRenderer shapes;
  const glm::vec4 red(0.9f, 0.1f, 0.1f, 1), blue(0.1f, 0.2f, 0.9f, 1);
  std::vector<DrawItem> items;
  const Quat facing = glm::angleAxis(3.1f, Vec3(0, 1, 0));
  AddBean(Vec3(0), facing, 0.5f, 1.8f, red, items, 1);
  AddBean(Vec3(1e-5f, 0, 1e-5f), facing * glm::angleAxis(1e-4f, Vec3(0, 1, 0)), 0.5f, 1.8f, blue, items, 2);
  ViewCamera cam;
  cam.eye = Vec3(0.3f, 1.6f, -3.5f);
  cam.target = Vec3(0, 0.9f, 0);
  window->BeginFrame(1.0f / 60);
  shapes.Draw(items, cam.View(), cam.Projection(static_cast<float>(kW) / kH), cam.eye);
  window->EndFrame();
  const Pixels px = window->ReadPixels();
  std::size_t reds = 0, blues = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const glm::vec3 c = At(px, x, y);
      reds += c.r > 0.3f && c.r > 2 * c.b ? 1 : 0;
      blues += c.b > 0.3f && c.b > 2 * c.r && c.g < 0.6f ? 1 : 0;
    }
  EXPECT_GT(blues, 5000u);
  EXPECT_EQ(reds, 0u) << "the bean behind speckles through the one in front";
}

}  // namespace
}  // namespace pr
