// The room core: a room's seats, master, properties, flags and level.
#include "platform/net/server/RoomCore.h"

#include "platform/net/server/RoomCoreInternal.h"

namespace pr::server {

using namespace detail;

// Frees the connection, drops the seat, purges what the actor made, then tells the room and picks
// a master. A room left without seats stays until RemoveRoomIfEmpty is called.
void RoomCore::RemoveSeat(RoomState& room, int actor) {
  auto it = std::find_if(room.seats.begin(), room.seats.end(),
                         [&](const Seat& s) { return s.player.actorNumber == actor; });
  if (it == room.seats.end()) return;
  if (it->conn != 0) {
    auto c = conns_.find(it->conn);
    if (c != conns_.end()) {
      // The connection may outlive its seat. With room null, its later requests are answered as
      // from someone in no room.
      c->second.room = nullptr;
      c->second.actor = 0;
    }
  }
  // The seat goes before PickMaster runs, which would otherwise find the leaver still seated and
  // keep it as master.
  room.seats.erase(it);
  // Everything in the leaver's range of view ids goes with it (its objects, the calls on
  // them), so the number may be handed out again one day without naming a live view.
  PurgeSender(room, actor);
  room.freedActors.push_back(actor);
  SendToRoom(room, PlayerLeft{actor});
  PickMaster(room);
}

// Keeps an active master; otherwise the first active seat in order takes over. With seats 1
// (inactive), 2 and 5, that is 2. When nobody is active the master becomes 0 and no message goes
// out.
void RoomCore::PickMaster(RoomState& room, int quietActor) {
  if (const Seat* m = SeatOf(room, room.master); m && !m->player.isInactive) return;
  int next = 0;
  for (const Seat& s : room.seats)
    if (!s.player.isInactive) {
      next = s.player.actorNumber;
      break;
    }
  if (next == room.master) return;
  room.master = next;
  if (next != 0) SendToRoom(room, MasterSwitched{next}, quietActor);
}

void RoomCore::RemoveRoomIfEmpty(RoomState& room) {
  if (!room.seats.empty()) return;
  // Copied because erasing the room destroys room.name; the caller's reference is dead afterwards
  // too. The payload is given back first, while its count can still be read.
  const std::string name = room.name;
  Hold(room, -static_cast<std::ptrdiff_t>(room.payloadBytes));
  directory_->Remove(name);
  rooms_.erase(name);
}

void RoomCore::On(ConnId c, Conn& conn, const ChangeRoomRequest& m) {
  RoomState* room = conn.room;
  if (!room) return Refuse(c, conn, "a room change", "in no room");
  const bool master = conn.actor == room->master;
  const int count = static_cast<int>(room->seats.size());
  int current = 0;
  int value = 0;
  bool opens = false;
  std::string what;
  switch (m.prop) {
    case RoomProp::MaxPlayers: {
      what = "a maximum of " + std::to_string(m.value) + " players";
      current = room->maxPlayers;
      if (m.value < 0) {
        Refuse(c, conn, what, "out of range");
        return Send(c, RoomChanged{m.prop, current});
      }
      value = ClampMax(m.value);
      // With 5 seated, a request for 3 becomes 5. Seats held for dropped players count, and 0
      // stays unlimited.
      if (value != 0 && value < count) value = count;  // never below who is in
      // Reading 0 as INT_MAX makes going from 8 to 0 an opening, which needs the master, while 0
      // to 8 is a restriction that others in the room may make too.
      auto room_for = [](int max) { return max == 0 ? INT_MAX : max; };
      opens = room_for(value) > room_for(current);
      break;
    }
    case RoomProp::IsOpen:
      what = m.value ? "opening the room" : "closing the room";
      current = room->isOpen;
      value = m.value != 0;
      opens = value && !current;
      break;
    case RoomProp::IsVisible:
      what = m.value ? "showing the room" : "hiding the room";
      current = room->isVisible;
      value = m.value != 0;
      opens = value && !current;
      break;
  }
  if (opens && !master) {
    Refuse(c, conn, what, "only the master may open a room up");
    return Send(c, RoomChanged{m.prop, current});  // undo the sender's own change
  }
  // The sender hears the value that was really taken, even when the room does not change, so this
  // comes before the return below.
  if (value != m.value) Send(c, RoomChanged{m.prop, value});
  if (value == current) return;
  // Taken before the change, so that ListingChanged can tell whether the room was listed until
  // now.
  const bool was = IsListed(InfoOf(*room));
  switch (m.prop) {
    case RoomProp::MaxPlayers: room->maxPlayers = value; break;
    case RoomProp::IsOpen: room->isOpen = value != 0; break;
    case RoomProp::IsVisible: room->isVisible = value != 0; break;
  }
  SendToRoom(*room, RoomChanged{m.prop, value}, conn.actor);
  ListingChanged(*room, was);
}

void RoomCore::On(ConnId c, Conn& conn, const LoadLevelRequest& m) {
  RoomState* room = conn.room;
  if (!room) return Refuse(c, conn, "a level load", "in no room");
  if (conn.actor != room->master) return Refuse(c, conn, "loading '" + Bounded(m.level, 64) + "'", "not the master");
  if (m.level.empty() || m.level.size() > kMaxNameLength)
    return Refuse(c, conn, "a level load", "a level name of 1 to 128 bytes is needed");
  ClearLevelState(*room);
  room->level = m.level;
  SendToRoom(*room, LevelChange{m.level}, conn.actor);
}

void RoomCore::ClearLevelState(RoomState& room) {
  // Objects and calls of the old level are gone on every peer that loads the new one.
  room.objects.clear();
  room.buffer.clear();
  room.viewOwner.clear();
  room.destroyedSceneViews.clear();
  // The total covers only call arguments and object data, both cleared above, so it falls to zero.
  // nextSeq runs on.
  Hold(room, -static_cast<std::ptrdiff_t>(room.payloadBytes));
}

// The pointer leads into room.seats, so do not keep it across RemoveSeat.
RoomCore::Seat* RoomCore::SeatOf(RoomState& room, int actor) {
  for (Seat& s : room.seats)
    if (s.player.actorNumber == actor) return &s;
  return nullptr;
}

RoomInfo RoomCore::InfoOf(const RoomState& room) const {
  RoomInfo i;
  i.name = room.name;
  i.playerCount = static_cast<int>(room.seats.size());
  // Eight bits: a maximum of 256 would turn into 0 and read as no limit, so room.maxPlayers has to
  // stay within 255.
  i.maxPlayers = static_cast<std::uint8_t>(room.maxPlayers);
  i.isOpen = room.isOpen;
  i.isVisible = room.isVisible;
  // Set last, because IsListed reads the fields filled in above.
  i.removedFromList = !IsListed(i);
  return i;
}

RoomCore::RoomStats RoomCore::StatsOf(const std::string& name) const {
  RoomStats s;
  auto it = rooms_.find(name);
  // An unknown name gives the default stats, not an error.
  if (it == rooms_.end()) return s;
  const RoomState& r = *it->second;
  s.players = r.seats.size();
  for (const Seat& seat : r.seats) s.inactive += seat.player.isInactive ? 1 : 0;
  s.bufferedCalls = r.buffer.size();
  s.objects = r.objects.size();
  s.payloadBytes = r.payloadBytes;
  s.master = r.master;
  s.level = r.level;
  return s;
}

}  // namespace pr::server
