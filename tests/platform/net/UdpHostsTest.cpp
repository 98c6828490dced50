// A server past what one ENet host holds: several hosts share its port, each client stays
// with one of them, and every client is served.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/net/enet/EnetRoomServer.h"
#include "platform/net/wire/Wire.h"

namespace pr {
namespace {

// A server on a port the system picks, every client from 127.0.0.1 let in, quiet.
EnetServerSettings Open() {
  EnetServerSettings s;
  s.port = 0;
  s.maxConnectionsPerAddress = 0;
  s.core.gameVersion = "2.2.4";
  return s;
}

TEST(UdpHosts, ClientsPastOneHostAreSpreadOverHostsSharingThePort) {
  EnetServerSettings s = Open();
  s.maxConnections = 2 * ENET_PROTOCOL_MAXIMUM_PEER_ID;
  EnetRoomServer server(s);
  server.SetLog([](const std::string&) {});
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  // Planned below full, since the kernel's hash does not spread clients evenly.
  ASSERT_EQ(server.ConnectionsPerHost().size(), 3u);

  // Each client its own socket, so its own source port.
  constexpr int kClients = 32;
  std::vector<ENetHost*> clients;
  std::vector<ENetPeer*> peers;
  std::vector<bool> welcomed(kClients, false);
  ENetAddress to{};
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = server.port();
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(enet_host_create(nullptr, 1, 2, 0, 0));
    ASSERT_NE(clients.back(), nullptr);
    peers.push_back(enet_host_connect(clients.back(), &to, 2, 0));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int done = 0;
  while (done < kClients && std::chrono::steady_clock::now() < deadline) {
    server.Service(1);
    for (int i = 0; i < kClients; ++i) {
      ENetEvent e;
      while (enet_host_service(clients[static_cast<std::size_t>(i)], &e, 0) > 0) {
        if (e.type == ENET_EVENT_TYPE_CONNECT) {
          const auto bytes = wire::Encode(server::ClientMessage{server::Hello{server::kProtocolVersion, "2.2.4", "p"}});
          enet_peer_send(e.peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
          std::string why;
          auto m = wire::DecodeServerMessage(
              std::span<const std::byte>(reinterpret_cast<const std::byte*>(e.packet->data), e.packet->dataLength), why);
          if (m && std::holds_alternative<server::Welcome>(*m) && !welcomed[static_cast<std::size_t>(i)]) {
            welcomed[static_cast<std::size_t>(i)] = true;
            ++done;
          }
          enet_packet_destroy(e.packet);
        }
      }
    }
  }
  EXPECT_EQ(done, kClients);
  const auto per = server.ConnectionsPerHost();
  EXPECT_EQ(per[0] + per[1] + per[2], static_cast<std::size_t>(kClients));
  // 32 source ports: every host gets some (none on one: 3 * (2/3)^32, about 7e-6).
  for (std::size_t n : per) EXPECT_GT(n, 0u);
  EXPECT_EQ(server.core().ConnectionCount(), static_cast<std::size_t>(kClients));
  for (auto* c : clients) enet_host_destroy(c);
}

TEST(UdpHosts, ACrowdConnectingAtOnceIsTakenPastTheSpareSlots) {
  // Two spare slots, 96 connects in one burst: those past the window open slots as they
  // come. Dropped, they would come back only after their clients' backoff (0.5, 1, 2, 4 s
  // ... while the window doubled once a round), far past the bound below.
  EnetServerSettings s = Open();
  s.spareSlots = 2;
  EnetRoomServer server(s);
  server.SetLog([](const std::string&) {});
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  constexpr std::size_t kClients = 96;
  ENetHost* client = enet_host_create(nullptr, kClients, 2, 0, 0);
  ASSERT_NE(client, nullptr);
  ENetAddress to{};
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = server.port();
  for (std::size_t i = 0; i < kClients; ++i) ASSERT_NE(enet_host_connect(client, &to, 2, 0), nullptr);
  std::size_t connected = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((connected < kClients || server.ConnectionsPerHost().front() < kClients) &&
         std::chrono::steady_clock::now() < deadline) {
    server.Service(1);
    ENetEvent e;
    while (enet_host_service(client, &e, 0) > 0) connected += e.type == ENET_EVENT_TYPE_CONNECT;
  }
  EXPECT_EQ(connected, kClients);
  EXPECT_EQ(server.ConnectionsPerHost().front(), kClients);
  EXPECT_GT(server.counters().slotsOpenedOnConnect, 0u);
  enet_host_destroy(client);
}

}  // namespace
}  // namespace pr
