// A person's seat in an online room: a window client (here driven by its autopilot) and
// three headless clients, each a process of its own, race one room of a room server on
// 127.0.0.1 to its result; the window's picture of the course shows the others by name.
#include <gtest/gtest.h>
#include <signal.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>

#include "app/online/RoomCommand.h"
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

}  // namespace
}  // namespace pr
