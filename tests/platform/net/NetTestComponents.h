#pragma once
// Components the network tests share: call targets, a callback recorder, a streamed clock.
#include <functional>
#include <string>
#include <vector>

#include "platform/net/NetworkCallbacks.h"
#include "platform/net/ViewStream.h"
#include "support/TestSupport.h"

namespace pr::nettest {

// Takes remote calls and counts them.
class Target : public Component {
 public:
  static constexpr std::string_view kTypeName = "NetTarget";
  static void Reflect(TypeBuilder<Target>& t) {
    t.RemoteMethod("Hit", &Target::Hit)
        .RemoteMethod("Pick", &Target::Pick)
        .RemoteMethod("Off", &Target::Off)
        .RemoteMethod("Echo", &Target::Echo)
        .Method("Reset", &Target::Reset);  // local only
  }
  int hits = 0;
  int picked = -1;
  void Hit() { ++hits; }
  void Pick(int i) { picked = i; }
  void Off() { SetEnabled(false); }
  void Reset() { picked = 0; }
  void Echo();  // sends itself to all again
};

// A second type with one of the same method names.
class OtherTarget : public Component {
 public:
  static constexpr std::string_view kTypeName = "NetOtherTarget";
  static void Reflect(TypeBuilder<OtherTarget>& t) { t.RemoteMethod("Hit", &OtherTarget::Hit); }
  int hits = 0;
  void Hit() { ++hits; }
};

// Records the callbacks it receives; may act inside one.
class Listener : public Component, public NetworkCallbacks {
 public:
  static constexpr std::string_view kTypeName = "NetListener";
  std::vector<std::string> seen;
  std::function<void(const std::string&)> react;

  void Note(const std::string& what) {
    seen.push_back(what);
    if (react) react(what);
  }
  void OnConnectedToMaster() override { Note("connected"); }
  void OnDisconnected(DisconnectCause) override { Note("disconnected"); }
  void OnJoinedLobby() override { Note("lobby"); }
  void OnCreatedRoom() override { Note("created"); }
  void OnJoinedRoom() override { Note("joined"); }
  void OnLeftRoom() override { Note("left"); }
  void OnJoinRandomFailed(short code, const std::string&) override { Note("random failed " + std::to_string(code)); }
  void OnJoinRoomFailed(short code, const std::string&) override { Note("join failed " + std::to_string(code)); }
  void OnCreateRoomFailed(short code, const std::string&) override { Note("create failed " + std::to_string(code)); }
  void OnRoomListUpdate(const std::vector<RoomInfo>& rooms) override {
    for (const RoomInfo& r : rooms)
      Note("list " + r.name + " " + std::to_string(r.playerCount) + "/" + std::to_string(r.maxPlayers) +
           (r.removedFromList ? " removed" : ""));
  }
  void OnPlayerEnteredRoom(const Player& p) override { Note("entered " + std::to_string(p.actorNumber)); }
  void OnPlayerLeftRoom(const Player& p) override { Note("left " + std::to_string(p.actorNumber)); }
  void OnMasterClientSwitched(const Player& p) override { Note("master " + std::to_string(p.actorNumber)); }
};

// A clock-like state: three values, each stored as soon as it is read; the display is
// refreshed only when the whole state arrived.
class StreamedClock : public Component, public ViewStreamHook {
 public:
  static constexpr std::string_view kTypeName = "StreamedClock";
  int s = 0, m = 0;
  bool finLobby = false;
  std::string shown;

  void OnViewStream(ViewStream& stream) override {
    if (stream.IsWriting()) {
      stream.SendNext(s);
      stream.SendNext(m);
      stream.SendNext(finLobby);
      return;
    }
    if (!stream.ReceiveNext(s) || !stream.ReceiveNext(m) || !stream.ReceiveNext(finLobby)) return;
    shown = std::to_string(m) + ":" + std::to_string(s);
  }
};

}  // namespace pr::nettest
