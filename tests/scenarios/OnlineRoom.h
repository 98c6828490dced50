#pragma once
// Several devices in one room of the in-process room server, on the shipped content, each
// player flown, dropped and raced by the online autopilot the way a player would.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AllTypes.h"
#include "app/online/OnlineAutopilot.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
#include "platform/net/LoopbackHub.h"
#include "platform/net/LoopbackNetwork.h"

namespace pr::test {

inline std::string ShippedContentDir() {
  const char* d = std::getenv("PR_CONTENT_DIR");
  return d && *d ? d : "content";
}

struct OnlineRoom {
  struct Peer {
    std::unique_ptr<Engine> e;
    std::unique_ptr<OnlineAutopilot> pilot;
    LoopbackNetwork* net = nullptr;
    bool racing = true;  // the autopilot drives and the device ticks
  };
  TypeRegistry types;
  std::unique_ptr<ContentLibrary> content;
  std::shared_ptr<LoopbackHub> hub = std::make_shared<LoopbackHub>();
  std::vector<Peer> peers;

  explicit OnlineRoom(int count) {
    RegisterAllTypes(types);
    content = std::make_unique<ContentLibrary>(ShippedContentDir(), types);
    for (int i = 0; i < count; ++i) Add();
  }
  // A further device (it is not in the room until it joins one).
  Engine& Add() {
    const int i = size();
    EngineConfig cfg;
    cfg.seed = static_cast<std::uint64_t>(11 + i);
    Peer p;
    p.e = std::make_unique<Engine>(cfg);
    content->Attach(*p.e);
    auto net = std::make_unique<LoopbackNetwork>(*p.e, hub);
    p.net = net.get();
    UseNetwork(*p.e, std::move(net));
    // Half the players jump, the others wait for the automatic drop.
    p.pilot = std::make_unique<OnlineAutopilot>(*p.e, i % 2 == 0);
    peers.push_back(std::move(p));
    return *peers.back().e;
  }
  Engine& operator[](int i) { return *peers[static_cast<std::size_t>(i)].e; }
  int size() const { return static_cast<int>(peers.size()); }
  void Frame() {
    for (Peer& p : peers) {
      if (!p.racing) continue;
      if (p.e->sceneName().rfind("DemoRoom", 0) == 0) p.pilot->Update();
      p.e->Tick();
    }
  }
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  bool All(const std::function<bool(Engine&)>& f) {
    for (Peer& p : peers)
      if (p.racing && !f(*p.e)) return false;
    return true;
  }
};

}  // namespace pr::test
