#pragma once
// The lobby's room list as a column of entries, kept in step with the list updates: a
// reported room gets a new entry, a removed one loses its first entry.
#include <string>
#include <string_view>
#include <vector>

#include "lobby/ListinRooms.h"
#include "platform/core/Component.h"
#include "platform/net/NetworkCallbacks.h"

namespace pr {

class MenuRoomListings : public Component, public NetworkCallbacks {
 public:
  static constexpr std::string_view kTypeName = "MenuRoomListings";
  static void Reflect(TypeBuilder<MenuRoomListings>& t) {
    t.Field("_content", &MenuRoomListings::_content).Field("_roomListing", &MenuRoomListings::_roomListing);
  }
  static void Validate(const MenuRoomListings& c, Validation& v);

  Ref<Transform> _content;       // the column that receives entries
  std::string _roomListing;      // the entry template (carries ListinRooms)
  std::vector<Ref<ListinRooms>> listins;

  void OnRoomListUpdate(const std::vector<RoomInfo>& changedRooms) override;
};

}  // namespace pr
