// The room core: relaying calls, instantiations and streams, and the caches late joiners get.
#include "platform/net/server/RoomCore.h"

#include "platform/net/server/RoomCoreInternal.h"

namespace pr::server {

using namespace detail;

// Returns 0 when no live view has this id. Ids 1 to 999999 follow room.master, so a change of
// master hands them over with nothing to update. The core has no list of a level's scene views:
// whichever is not recorded as destroyed counts as existing. An id such as 2000005 has an owner
// only while viewOwner holds it.
int RoomCore::ViewOwner(const RoomState& room, int viewId) const {
  if (viewId <= 0) return 0;
  if (viewId < kViewsPerActor) {
    // A scene view, the master's, unless destroyed since the level loaded.
    const auto& gone = room.destroyedSceneViews;
    return std::none_of(gone.begin(), gone.end(), [&](const DestroyedScene& d) { return d.viewId == viewId; })
               ? room.master
               : 0;
  }
  auto it = room.viewOwner.find(viewId);
  return it == room.viewOwner.end() ? 0 : it->second;
}

void RoomCore::On(ConnId c, Conn& conn, const RpcRequest& m) {
  RoomState* room = conn.room;
  // The name is cut here because this text is built before the length check and goes into the
  // refusal itself.
  const std::string what = "remote call '" + Bounded(m.method, settings_.maxMethodNameLength) + "'";
  if (!room) return Refuse(c, conn, what, "in no room");
  if (m.method.empty() || m.method.size() > settings_.maxMethodNameLength)
    return Refuse(c, conn, what, "a method name of 1 to " + std::to_string(settings_.maxMethodNameLength) +
                                     " bytes is needed");
  if (m.args.size > settings_.maxPayloadBytes) return Refuse(c, conn, what, "arguments too large");
  const int owner = ViewOwner(*room, m.viewId);
  if (owner == 0) return Refuse(c, conn, what, "view " + std::to_string(m.viewId) + " does not exist");
  const bool buffered = m.target == CallTarget::AllBuffered || m.target == CallTarget::OthersBuffered;
  if (buffered) {
    if (owner != conn.actor)
      return Refuse(c, conn, what, "only the owner of view " + std::to_string(m.viewId) + " may buffer calls on it");
    // Only the newest call per view and method is kept: a peer that resends its state every
    // frame does not grow the buffer.
    auto old = std::find_if(room->buffer.begin(), room->buffer.end(),
                            [&](const Buffered& b) { return b.viewId == m.viewId && b.method == m.method; });
    // The newer call takes over the older one's bytes and slot. With 300 bytes held and 500
    // arriving, only 200 more must fit, and a full buffer still accepts the replacement. The
    // checks come before the erase, so a refused call leaves the old one in place.
    const std::size_t freed = old != room->buffer.end() ? old->args.size : 0;
    if (old == room->buffer.end() && room->buffer.size() >= settings_.maxBufferedCallsPerRoom)
      return Refuse(c, conn, what, "the room's buffer of calls is full");
    if (m.args.size > freed)
      if (const char* why = WhyNotCached(*room, m.args.size - freed)) return Refuse(c, conn, what, why);
    // Erased and appended rather than overwritten, so that the call takes a new seq and the buffer
    // stays in the order of its seqs.
    if (old != room->buffer.end()) {
      Hold(*room, -static_cast<std::ptrdiff_t>(freed));
      room->buffer.erase(old);
    }
    room->buffer.push_back(Buffered{conn.actor, m.viewId, m.method, m.args, room->nextSeq++});
    Hold(*room, static_cast<std::ptrdiff_t>(m.args.size));
  }
  const RpcEvent e{conn.actor, m.viewId, m.method, m.args};
  if (m.target == CallTarget::MasterClient) {
    // Nothing is sent when the master is the sender or has no connection. Calls to the master are
    // not cached, so such a call is lost.
    if (Seat* master = SeatOf(*room, room->master); master && master->conn != 0 && room->master != conn.actor) {
      if (master->catchup != kCaughtUp) CatchUp(*room, *master, true);
      Send(master->conn, e);
    }
    return;
  }
  // A buffered call passes the seq of the entry pushed just above, which is why back() is valid
  // here; 0 says that nothing was cached. The plain and buffered forms of All and Others share
  // this path, and the event does not carry the target.
  SendToRoom(*room, e, conn.actor, buffered ? room->buffer.back().seq : 0);
}

void RoomCore::On(ConnId c, Conn& conn, const InstantiateRequest& m) {
  RoomState* room = conn.room;
  const std::string what = "instantiating '" + Bounded(m.templateName, 64) + "'";
  if (!room) return Refuse(c, conn, what, "in no room");
  if (m.templateName.empty() || m.templateName.size() > kMaxNameLength)
    return Refuse(c, conn, what, "a template name of 1 to 128 bytes is needed");
  if (m.viewIds.empty() || m.viewIds.size() > settings_.maxViewsPerObject)
    return Refuse(c, conn, what, "1 to " + std::to_string(settings_.maxViewsPerObject) + " views are needed");
  if (m.data.size > settings_.maxPayloadBytes) return Refuse(c, conn, what, "data too large");
  if (room->objects.size() >= settings_.maxObjectsPerRoom)
    return Refuse(c, conn, what, "the room holds as many objects as it may");
  if (const char* why = WhyNotCached(*room, m.data.size)) return Refuse(c, conn, what, why);
  // Ids are checked in full before the first is registered, so a refusal halfway leaves nothing
  // behind in viewOwner.
  for (std::size_t i = 0; i < m.viewIds.size(); ++i) {
    const int v = m.viewIds[i];
    // Actor 3 may use 3000001 to 3999999. 3000000 divides to 3 as well but has remainder 0 and is
    // refused.
    if (v / kViewsPerActor != conn.actor || v % kViewsPerActor == 0)
      return Refuse(c, conn, what, "view " + std::to_string(v) + " is outside the sender's range");
    // The search covers only the ids before position i, which catches a repeat within the request:
    // {3000001, 3000001} is refused at the second.
    if (room->viewOwner.count(v) || std::find(m.viewIds.begin(), m.viewIds.begin() + i, v) != m.viewIds.begin() + i)
      return Refuse(c, conn, what, "view " + std::to_string(v) + " is in use");
  }
  for (int v : m.viewIds) room->viewOwner[v] = conn.actor;
  // The object and its viewOwner entries are added together and must go together, since a destroy
  // finds the object through them.
  room->objects.push_back(Object{conn.actor, m.templateName, m.viewIds, m.data, room->nextSeq++});
  Hold(*room, static_cast<std::ptrdiff_t>(m.data.size));
  SendToRoom(*room, CreatedEvent{conn.actor, m.templateName, m.viewIds, m.data}, conn.actor,
             room->objects.back().seq);
}

void RoomCore::On(ConnId c, Conn& conn, const DestroyRequest& m) {
  RoomState* room = conn.room;
  if (!room) return Refuse(c, conn, "a destroy", "in no room");
  if (m.viewIds.empty() || m.viewIds.size() > settings_.maxViewsPerObject)
    return Refuse(c, conn, "a destroy", "1 to " + std::to_string(settings_.maxViewsPerObject) + " views are needed");
  const int first = m.viewIds.front();
  const std::string what = "destroying view " + std::to_string(first);
  const int owner = ViewOwner(*room, first);
  if (owner == 0) return Refuse(c, conn, what, "no such object");
  if (owner != conn.actor) return Refuse(c, conn, what, "it belongs to actor " + std::to_string(owner));
  std::uint64_t seq = 0;  // the cached entry the destroy adds (a scene object) or removes
  if (first < kViewsPerActor) {
    // A scene object: late joiners load it with the level, so they are told it is gone.
    if (room->destroyedSceneViews.size() >= settings_.maxObjectsPerRoom)
      return Refuse(c, conn, what, "the room holds as many destroyed scene objects as it may");
    seq = room->nextSeq++;
    room->destroyedSceneViews.push_back(DestroyedScene{first, seq, conn.actor});
    // Only the first id had its owner checked, and the rest is the client's word. Ids from the
    // actors' ranges are left out, so that a scene destroy cannot purge another player's object.
    std::vector<int> scene;
    for (int v : m.viewIds)
      if (v > 0 && v < kViewsPerActor) scene.push_back(v);
    PurgeViews(*room, scene);
  } else {
    // The result is used without a test for end(): a view in viewOwner has an object listing it,
    // because instantiating adds both, and PurgeViews and ClearLevelState drop both.
    auto it = std::find_if(room->objects.begin(), room->objects.end(), [&](const Object& o) {
      return std::find(o.viewIds.begin(), o.viewIds.end(), first) != o.viewIds.end();
    });
    // A copy, because PurgeViews erases this object while it still reads the list. The seq is read
    // before the purge for the same reason.
    const std::vector<int> views = it->viewIds;
    seq = it->seq;
    PurgeViews(*room, views);
  }
  SendToRoom(*room, DestroyedEvent{first}, conn.actor, seq);
}

void RoomCore::On(ConnId c, Conn& conn, const StreamRequest& m) {
  RoomState* room = conn.room;
  if (!room) return;  // a stream may trail a leave; not worth an answer
  const int owner = ViewOwner(*room, m.viewId);
  if (owner != conn.actor) {
    return Refuse(c, conn, "a stream of view " + std::to_string(m.viewId),
                  owner == 0 ? "no such view" : "only its owner may write it");
  }
  if (m.state.size > settings_.maxPayloadBytes)
    return Refuse(c, conn, "a stream of view " + std::to_string(m.viewId), "state too large");
  // Streams are neither cached nor counted by Hold, so no seq goes along.
  SendToRoom(*room, StreamEvent{conn.actor, m.viewId, m.state}, conn.actor);
}

// Moves the room's total and the server's by the same amount; a negative count gives bytes back.
// Release only what was held: the totals are unsigned, and one pushed below zero would wrap to a
// huge value and make WhyNotCached refuse what follows.
void RoomCore::Hold(RoomState& room, std::ptrdiff_t bytes) {
  room.payloadBytes = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(room.payloadBytes) + bytes);
  heldPayload_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(heldPayload_) + bytes);
}

// Returns the reason for a refusal, or nullptr when the bytes fit; landing exactly on the room's
// cap is allowed. It reserves nothing, so the caller must still call Hold once the entry is
// stored.
const char* RoomCore::WhyNotCached(const RoomState& room, std::size_t bytes) const {
  if (room.payloadBytes + bytes > settings_.maxRoomPayloadBytes) return "the room's cache for late joiners is full";
  if (!WithinBudget(bytes)) return "the server is at its memory budget";
  return nullptr;
}

// Drops the calls on these views, the objects whose first view is among them, and the ownership of
// each id. Pass an object's complete list: with only its first view, the object would go but its
// other ids would stay in viewOwner.
void RoomCore::PurgeViews(RoomState& room, const std::vector<int>& viewIds) {
  auto named = [&](int v) { return std::find(viewIds.begin(), viewIds.end(), v) != viewIds.end(); };
  // The predicate gives the bytes back as it decides. That is sound because erase_if applies it
  // exactly once to each element.
  std::erase_if(room.buffer, [&](const Buffered& b) {
    if (!named(b.viewId)) return false;
    Hold(room, -static_cast<std::ptrdiff_t>(b.args.size));
    return true;
  });
  std::erase_if(room.objects, [&](const Object& o) {
    if (o.viewIds.empty() || !named(o.viewIds.front())) return false;
    Hold(room, -static_cast<std::ptrdiff_t>(o.data.size));
    return true;
  });
  for (int v : viewIds) room.viewOwner.erase(v);
}

void RoomCore::PurgeSender(RoomState& room, int actor) {
  // What a leaver sent or made goes with it, and so do the calls on its objects.
  std::vector<int> views;
  // The views are gathered first because PurgeViews erases from room.objects, which must not
  // happen inside a loop over it.
  for (const Object& o : room.objects)
    if (o.owner == actor) views.insert(views.end(), o.viewIds.begin(), o.viewIds.end());
  PurgeViews(room, views);
  // A second pass for calls the leaver buffered on views that are not its objects', such as scene
  // views while it was master.
  std::erase_if(room.buffer, [&](const Buffered& b) {
    if (b.sender != actor) return false;
    Hold(room, -static_cast<std::ptrdiff_t>(b.args.size));
    return true;
  });
}

}  // namespace pr::server
