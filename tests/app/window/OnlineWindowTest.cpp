// A person's seat in an online room: a window client (here driven by its autopilot) and
// three headless clients, each a process of its own, race one room of a room server on
// 127.0.0.1 to its result; the window's picture of the course shows the others by name.
#include <gtest/gtest.h>
#include <signal.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>

#include "app/Commands.h"
#include "app/online/RoomCommand.h"
#include "app/window/GameWindow.h"
#include "lobby/ListinRooms.h"
#include "platform/core/Component.h"
#include "platform/net/Network.h"
#include "platform/ui/Widgets.h"
#include "support/TempDir.h"

namespace pr {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TEST(OnlineWindow, AWindowClientAndThreeHeadlessOnesFinishOneRoom) {
  // No display: the window draws on SDL's offscreen driver (the child inherits the choice).
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the GL driver keeps allocations to the end
  const fs::path work = test::FreshTestDir("pr_online_window");
  const char* dir = std::getenv("PR_CONTENT_DIR");
  const std::string content = dir && *dir ? dir : "content";
  std::string error;
  std::unique_ptr<ServerChild> server = StartServer(PR_PARTYRACE_BIN, work.string(), {}, error);
  ASSERT_TRUE(server) << error;
  const fs::path shot = work / "online.png";
  std::vector<std::unique_ptr<ClientChild>> owned;
  std::vector<ClientChild*> clients;
  auto start = [&](int seat, std::vector<std::string> extra) {
    extra.insert(extra.end(), {"--speed", "6"});
    auto c = StartClient(PR_PARTYRACE_BIN, content, server->port, PeerArgs(work.string(), seat, 11, extra),
                         work.string(), error);
    ASSERT_TRUE(c) << error;
    clients.push_back(c.get());
    owned.push_back(std::move(c));
  };
  // Three headless players make the room and wait in it; the window's player comes last,
  // and its picture is taken on the course, among the others.
  start(0, {});
  ASSERT_TRUE(WaitClients(clients, [&] { return clients[0]->First("joined") || !clients[0]->process.running(); },
                          Clock::now() + std::chrono::seconds(60), server.get()))
      << clients[0]->StderrText();
  ASSERT_TRUE(clients[0]->First("joined")) << clients[0]->StderrText();
  start(1, {});
  start(2, {});
  ASSERT_TRUE(WaitClients(clients, [&] { return clients[1]->First("joined") && clients[2]->First("joined"); },
                          Clock::now() + std::chrono::seconds(60), server.get()));
  start(3, {"--window", "--autopilot", "--screenshot", shot.string(), "--at", "12"});
  const bool ended = WaitClients(clients, [&] {
    return std::none_of(clients.begin(), clients.end(), [](ClientChild* c) { return c->process.running(); });
  }, Clock::now() + std::chrono::seconds(180), server.get());
  for (ClientChild* c : clients) c->process.Signal(SIGKILL);
  server->process.Signal(SIGTERM);
  if (!server->process.WaitExit(Clock::now() + std::chrono::seconds(5))) server->process.Signal(SIGKILL);
  ASSERT_TRUE(ended) << "the room did not end in time";
  for (ClientChild* c : clients) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(c->process.exitCode(), 0) << c->StderrText();
    const nlohmann::json* result = c->First("result");
    ASSERT_TRUE(result) << c->StderrText();
    EXPECT_EQ((*result)["labels_ok"], true);
  }
  // The window client's own view: every character with its owner's name.
  const std::string rigs = (*clients[3]->First("result"))["rigs"];
  for (int seat = 0; seat < 4; ++seat)
    EXPECT_NE(rigs.find(":" + PeerNames()[static_cast<std::size_t>(seat)] + ":"), std::string::npos) << rigs;
  int w = 0, h = 0, n = 0;
  stbi_uc* px = stbi_load(shot.c_str(), &w, &h, &n, 4);
  ASSERT_TRUE(px) << "no picture of the online course";
  stbi_image_free(px);
  EXPECT_EQ(w, 1280);
  if (const char* keep = std::getenv("PR_KEEP_SHOTS"))  // where a person can look at it
    fs::copy_file(shot, fs::path(keep) / "online_course.png", fs::copy_options::overwrite_existing);
  fs::remove_all(work);
}

// A person at the home scene's online menu of `play --window`, by clicks and typing as SDL
// delivers them, against a room server on 127.0.0.1 and headless players of their own
// processes: quick play, the room list, and a room created by its name.
class OnlineMenuByHand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    work = test::FreshTestDir("pr_online_menu");
    const char* dir = std::getenv("PR_CONTENT_DIR");
    content = dir && *dir ? dir : "content";
    std::string error;
    server = StartServer(PR_PARTYRACE_BIN, work.string(), {}, error);
    ASSERT_TRUE(server) << error;
    opt.contentDir = content;
    opt.profilePath = (work / "me.db").string();
    opt.seed = 5;
    opt.window = true;
    opt.server = "127.0.0.1:" + std::to_string(server->port);
    device = MakeDevice(opt, error);
    ASSERT_TRUE(device) << error;
    WindowOptions w;
    w.hidden = true;
    window = GameWindow::Open(w, error);
    ASSERT_TRUE(window) << error;
    ASSERT_TRUE(engine().LoadSceneNow("InicioPedestal2"));
    GoOnlineFromTheMenu(*window, opt.server);
    Frames([] { return false; }, 0.1);
  }
  void TearDown() override {
    if (device && Net(engine()).IsConnected()) Net(engine()).Disconnect();
    window.reset();
    device.reset();
    for (auto& c : clients) c->process.Signal(SIGKILL);
    if (server) {
      server->process.Signal(SIGTERM);
      if (!server->process.WaitExit(Clock::now() + std::chrono::seconds(5))) server->process.Signal(SIGKILL);
    }
    fs::remove_all(work);
  }
  Engine& engine() { return *device->engine; }
  // Frames at the wall clock's pace until `done` holds or `seconds` pass.
  bool Frames(const std::function<bool()>& done, double seconds) {
    FramePacer pacer(true);
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
      if (!window->Frame(engine(), hands, true)) return false;
      pacer.Tick(engine());
      if (done()) return true;
    }
    return false;
  }
  // A headless player of its own process (seat: its name), with `extra` options.
  ClientChild* Headless(int seat, std::vector<std::string> extra) {
    std::string error;
    auto c = StartClient(PR_PARTYRACE_BIN, content, server->port, PeerArgs(work.string(), seat, 21, extra),
                         work.string(), error);
    EXPECT_TRUE(c) << error;
    if (!c) return nullptr;
    clients.push_back(std::move(c));
    return clients.back().get();
  }
  bool Joined(ClientChild* c) {
    std::vector<ClientChild*> all = {c};
    return WaitClients(all, [&] { return c->First("joined") || !c->process.running(); },
                       Clock::now() + std::chrono::seconds(60), server.get()) &&
           c->First("joined");
  }
  // The control showing `text` on screen, found by its words as a person finds it.
  std::optional<glm::vec2> Control(const std::string& text) {
    for (UiRect* r : engine().FindObjectsOfType<UiRect>())
      if (r->label == text && r->gameObject().activeInHierarchy())
        if (auto at = window->widgets().RectOf(r->gameObject())) return at->centre();
    for (ListinRooms* entry : engine().FindObjectsOfType<ListinRooms>())
      if (entry->_text && entry->_text->text == text)
        if (auto at = window->widgets().RectOf(entry->gameObject())) return at->centre();
    return std::nullopt;
  }
  void Send(SDL_Event ev) { ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError(); }
  void Click(const std::string& text) {
    const auto at = Control(text);
    ASSERT_TRUE(at) << "no control reads '" << text << "'";
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = static_cast<int>(at->x);
    ev.motion.y = static_cast<int>(at->y);
    Send(ev);
    Frames([] { return false; }, 0.05);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      ev = SDL_Event{};
      ev.type = type;
      ev.button.button = SDL_BUTTON_LEFT;
      ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      ev.button.x = static_cast<int>(at->x);
      ev.button.y = static_cast<int>(at->y);
      Send(ev);
      Frames([] { return false; }, 0.05);
    }
  }
  void Type(const std::string& text) {
    SDL_Event ev{};
    ev.type = SDL_TEXTINPUT;
    std::snprintf(ev.text.text, sizeof ev.text.text, "%s", text.c_str());
    Send(ev);
    Frames([] { return false; }, 0.05);
  }
  // What the menu and the network say, for a failure's message.
  std::string State() {
    std::string s = "scene " + engine().sceneName() + ", connected " + std::to_string(Net(engine()).IsConnected()) +
                    ", in lobby " + std::to_string(Net(engine()).InLobby());
    if (const Room* room = Net(engine()).CurrentRoom()) s += ", room '" + room->name() + "' of " + std::to_string(room->playerCount());
    for (const std::string& t : window->widgets().shown()) s += " | " + t;
    return s;
  }
  // In the room named so, with this many players, on its course with a character of ours.
  bool InRoom(const std::string& name, int players) {
    const Room* room = Net(engine()).CurrentRoom();
    return room && room->name() == name && room->playerCount() >= players && window->LocalPlayer(engine()) &&
           engine().sceneName() != "InicioPedestal2";
  }

  fs::path work;
  std::string content;
  std::unique_ptr<ServerChild> server;
  std::vector<std::unique_ptr<ClientChild>> clients;
  AppOptions opt;
  std::unique_ptr<Device> device;
  std::unique_ptr<GameWindow> window;
  PlayerHands hands;
};

TEST_F(OnlineMenuByHand, QuickPlayJoinsTheOpenRoom) {
  ClientChild* ana = Headless(0, {"--create", "Sala"});
  ASSERT_TRUE(ana && Joined(ana)) << ana->StderrText();
  Click("QUICK PLAY");
  EXPECT_TRUE(Frames([&] { return InRoom("Sala", 2); }, 30)) << State();
}

TEST_F(OnlineMenuByHand, TheRoomListShowsTheRoomAndATapJoinsIt) {
  ClientChild* ana = Headless(0, {"--create", "Sala"});
  ASSERT_TRUE(ana && Joined(ana)) << ana->StderrText();
  Click("Connect");
  ASSERT_TRUE(Frames([&] { return Control("Sala").has_value(); }, 30)) << "the room list never showed 'Sala': " << State();
  Click("Sala");
  EXPECT_TRUE(Frames([&] { return InRoom("Sala", 2); }, 30)) << State();
}

TEST_F(OnlineMenuByHand, ARoomCreatedByItsNameIsJoinedByAnother) {
  Click("Room name");
  Type("Mia");
  Click("Create");  // connects first
  ASSERT_TRUE(Frames([&] { return Net(engine()).InLobby(); }, 30)) << "never connected";
  Click("Create");
  ASSERT_TRUE(Frames([&] { return InRoom("Mia", 1); }, 30)) << "scene " << engine().sceneName();
  ClientChild* ben = Headless(1, {"--join", "Mia"});
  ASSERT_TRUE(ben && Joined(ben)) << ben->StderrText();
  EXPECT_TRUE(Frames([&] { return InRoom("Mia", 2); }, 30));
}

}  // namespace
}  // namespace pr
