#pragma once
// The messages between a room client and the room core, as plain values. Transports carry
// them: the loopback hub hands them over in process, the ENet server and client encode them
// (net/wire). Payloads (call arguments, stream states, creation data) are opaque to the core:
// it routes and counts them and never looks inside.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/net/NetworkCallbacks.h"
#include "platform/net/Room.h"

namespace pr::server {

// One connection of a peer, numbered by the core from 1 and never reused, so that an old
// connection of a player that rejoined cannot be mistaken for the new one.
using ConnId = std::uint64_t;

// Raised whenever a message changes its meaning; a client of another version is refused.
inline constexpr int kProtocolVersion = 1;

// Instantiated views get ids from actor * kViewsPerActor upwards; scene views stay below.
inline constexpr int kViewsPerActor = 1'000'000;

// Bytes or values the core passes along unread. `size` is what it counts against its caps.
struct Payload {
  std::shared_ptr<const std::any> value;
  std::size_t size = 0;

  template <typename T>
  static Payload Of(T v, std::size_t size) {
    return Payload{std::make_shared<const std::any>(std::move(v)), size};
  }
  // nullptr when the payload holds something else.
  template <typename T>
  const T* Get() const {
    return value ? std::any_cast<T>(value.get()) : nullptr;
  }
};

enum class RoomProp : std::uint8_t { MaxPlayers, IsOpen, IsVisible };
enum class CallTarget : std::uint8_t { All, AllBuffered, Others, OthersBuffered, MasterClient };
// Which request a failure answers.
enum class RequestKind : std::uint8_t { JoinRandom, Join, Create };

// --- client to server ---------------------------------------------------------------------

struct Hello {
  Hello() = default;
  Hello(int protocol_, std::string gameVersion_, std::string nickName_, std::string ticket_ = {})
      : protocol(protocol_), gameVersion(std::move(gameVersion_)), nickName(std::move(nickName_)),
        ticket(std::move(ticket_)) {}
  int protocol = 0;
  std::string gameVersion;
  std::string nickName;
  std::string ticket;  // a sign-in ticket, for servers that ask for one; empty: none
};
struct JoinLobbyRequest {};
struct LeaveLobbyRequest {};
struct JoinRandomRequest {};
struct CreateRoomRequest {
  std::string name;  // empty: the core names it
  int maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  int bots = -1;  // the creator's bot setting (RoomOptions::bots)
};
struct JoinRoomRequest {
  std::string name;
};
struct JoinOrCreateRequest {
  std::string name;
  int maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  int bots = -1;
};
// Back into a seat held for this player after its connection dropped.
struct RejoinRequest {
  std::string name;
  int actor = 0;
  std::uint64_t token = 0;
};
struct LeaveRoomRequest {};
struct ChangeRoomRequest {
  RoomProp prop = RoomProp::MaxPlayers;
  int value = 0;
};
struct LoadLevelRequest {
  std::string level;
};
struct RpcRequest {
  int viewId = 0;
  CallTarget target = CallTarget::All;
  std::string method;
  Payload args;
};
struct InstantiateRequest {
  std::string templateName;
  std::vector<int> viewIds;  // in the creator's range, the order of the object's views
  Payload data;              // pose and instantiation data
};
struct DestroyRequest {
  std::vector<int> viewIds;  // the object's views; the first names it
};
struct StreamRequest {
  int viewId = 0;
  Payload state;
};
// A join sent on by another server (Redirect): the reservation it handed out.
struct JoinReservedRequest {
  std::string name;
  std::string reservation;
};
// Every room of the directory with the server that holds it, for operators and tools.
struct ListRoomsRequest {};

using ClientMessage =
    std::variant<Hello, JoinLobbyRequest, LeaveLobbyRequest, JoinRandomRequest, CreateRoomRequest, JoinRoomRequest,
                 JoinOrCreateRequest, RejoinRequest, LeaveRoomRequest, ChangeRoomRequest, LoadLevelRequest,
                 RpcRequest, InstantiateRequest, DestroyRequest, StreamRequest, JoinReservedRequest,
                 ListRoomsRequest>;

// --- server to client ---------------------------------------------------------------------

struct Welcome {};
// The last word before the server closes the connection.
struct Goodbye {
  DisconnectCause cause = DisconnectCause::ConnectionLost;
  std::string reason;
};
struct LobbyJoined {};
struct LobbyLeft {};
// A full list right after LobbyJoined, deltas afterwards.
struct RoomListUpdate {
  std::vector<RoomInfo> rooms;
};
struct RoomJoined {
  std::string name;
  int maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  std::vector<Player> players;  // in join order
  int master = 0;
  int actor = 0;               // this client's
  std::uint64_t token = 0;     // for a rejoin after a dropped connection
  bool created = false;        // the room was made for this request
  bool rejoined = false;       // the same seat again
  int bots = -1;               // the room's bot setting, as the server capped it
};
struct RequestFailed {
  RequestKind request = RequestKind::Join;
  NetErrorCode code = NetErrorCode::NotReady;
  std::string message;
};
struct PlayerEntered {
  Player player;
};
struct PlayerLeft {
  int actor = 0;
};
// A player's connection dropped (inactive) or came back.
struct PlayerActivity {
  int actor = 0;
  bool inactive = false;
};
struct MasterSwitched {
  int actor = 0;
};
struct RoomChanged {
  RoomProp prop = RoomProp::MaxPlayers;
  int value = 0;
};
struct LevelChange {
  std::string level;
};
struct RpcEvent {
  int sender = 0;
  int viewId = 0;
  std::string method;
  Payload args;
};
struct CreatedEvent {
  int owner = 0;
  std::string templateName;
  std::vector<int> viewIds;
  Payload data;
};
struct DestroyedEvent {
  int viewId = 0;  // the first view of the object
};
struct StreamEvent {
  int sender = 0;
  int viewId = 0;
  Payload state;
};
struct RoomLeft {};
// A request the server refused; nothing of it was relayed.
struct Refused {
  std::string reason;
};
// The room lives on another server: join it there with this single-use, short-lived
// reservation (JoinReservedRequest).
struct Redirect {
  RequestKind request = RequestKind::Join;
  std::string name;
  std::string address;  // host:port of the server that holds the room
  std::string reservation;
};
struct ListedRoom {
  RoomInfo info;
  std::string server;   // the id of the server that holds it
  std::string address;  // where clients reach it
  bool draining = false;  // that server is draining before a stop
};
// The answer to ListRoomsRequest, in pieces of at most this many rooms; the last has `more`
// false. Rooms with players, listed or not.
inline constexpr std::size_t kRoomsPerDirectoryMessage = 100;
struct RoomDirectoryListing {
  std::vector<ListedRoom> rooms;
  bool more = false;
};

using ServerMessage =
    std::variant<Welcome, Goodbye, LobbyJoined, LobbyLeft, RoomListUpdate, RoomJoined, RequestFailed, PlayerEntered,
                 PlayerLeft, PlayerActivity, MasterSwitched, RoomChanged, LevelChange, RpcEvent, CreatedEvent,
                 DestroyedEvent, StreamEvent, RoomLeft, Refused, Redirect, RoomDirectoryListing>;

// View streams go unreliable and sequenced (a late one is dropped); everything else reliable
// and in order.
inline bool IsUnreliable(const ClientMessage& m) { return std::holds_alternative<StreamRequest>(m); }
inline bool IsUnreliable(const ServerMessage& m) { return std::holds_alternative<StreamEvent>(m); }

}  // namespace pr::server
