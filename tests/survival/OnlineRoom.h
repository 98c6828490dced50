#pragma once
// Several devices in one room on the in-process room server, for the online behaviour:
// each registers the same code-built scene and templates, peer 0 creates the room and
// loads the course, the others join and follow.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/LoopbackHub.h"
#include "platform/net/LoopbackNetwork.h"
#include "support/TestSupport.h"

namespace pr::test {

struct OnlineRoom {
  std::shared_ptr<LoopbackHub> hub;
  std::vector<std::unique_ptr<Engine>> peers;

  // `setup` registers the scenes and templates on each device.
  OnlineRoom(int count, const std::function<void(Engine&)>& setup,
             server::CoreSettings settings = LoopbackHub::DefaultSettings())
      : hub(std::make_shared<LoopbackHub>(std::move(settings))) {
    for (int i = 0; i < count; ++i) {
      auto e = std::make_unique<Engine>(TestConfig(static_cast<std::uint64_t>(i + 1)));
      UseNetwork(*e, std::make_unique<LoopbackNetwork>(*e, hub));
      Net(*e).automaticallySyncScene = true;
      setup(*e);
      peers.push_back(std::move(e));
    }
  }

  Engine& operator[](int i) { return *peers[static_cast<std::size_t>(i)]; }
  int size() const { return static_cast<int>(peers.size()); }

  // Every device runs `frames` frames, in turn.
  void Run(int frames = 1) {
    for (int f = 0; f < frames; ++f)
      for (auto& e : peers) e->Tick();
  }
  void RunFor(double seconds) { Run(static_cast<int>(seconds * 60.0 + 0.5)); }

  // Connects everyone; peer 0 creates the room, the next `players` - 1 join (the rest wait
  // to join later) and peer 0 asks for `scene`. Runs no frame after the request.
  void Meet(const std::string& scene, int players = -1, const RoomOptions& options = {}) {
    if (players < 0) players = size();
    for (auto& e : peers) Net(*e).ConnectUsingSettings();
    Run();
    Net(*peers[0]).CreateRoom("Sala", options);
    Run();
    for (int i = 1; i < players; ++i) Net((*this)[i]).JoinRoom("Sala");
    Run();
    Net(*peers[0]).LoadLevel(scene);
  }
  // Everyone meets in the room and has loaded `scene`.
  void Gather(const std::string& scene) {
    Meet(scene);
    Run(3);
  }
};

}  // namespace pr::test
