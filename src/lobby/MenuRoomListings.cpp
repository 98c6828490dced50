/*
 * Applies a batch of room changes in order, creating entries under _content and tracking them in
 * listins. SetRoomInfo stores the room's name in the entry, and a later removal finds the entry by
 * that name.
 */
#include "lobby/MenuRoomListings.h"

#include <algorithm>

namespace pr {

void MenuRoomListings::Validate(const MenuRoomListings& c, Validation& v) {
  if (!c._content) v.Fail("_content", "is not set");
  if (c._roomListing.empty()) v.Fail("_roomListing", "is empty; no entry could be made");
  else v.NeedTemplate("_roomListing", c._roomListing, "ListinRooms");
}

void MenuRoomListings::OnRoomListUpdate(const std::vector<RoomInfo>& changedRooms) {
  // Entries whose objects went with a scene are no entries any more.
  std::erase_if(listins, [](const Ref<ListinRooms>& l) { return !l; });
  for (const RoomInfo& info : changedRooms) {
    if (info.removedFromList) {
      // The search dereferences every reference unchecked, so it relies on the dead ones having
      // been erased above.
      const auto it = std::find_if(listins.begin(), listins.end(),
                                   [&](const Ref<ListinRooms>& l) { return l->roomInfo.name == info.name; });
      // A removed room may have no entry here, for example when its template could not be made.
      if (it == listins.end()) continue;
      engine().Destroy((*it)->gameObject());
      listins.erase(it);
      continue;
    }
    SceneObject* made = engine().Instantiate(_roomListing, _content ? _content->position() : Vec3(0.0f),
                                             QuatIdentity(), _content.Get());
    ListinRooms* entry = made ? made->GetComponentInChildren<ListinRooms>(true) : nullptr;
    if (!entry) {
      // The object already exists in the column at this point, so it is destroyed rather than left
      // there untracked.
      if (made) {
        LogError("MenuRoomListings on '", gameObject().name(), "': template '", _roomListing, "' has no ListinRooms");
        engine().Destroy(*made);
      }
      continue;
    }
    entry->SetRoomInfo(info);
    listins.emplace_back(entry);
  }
}

}  // namespace pr
