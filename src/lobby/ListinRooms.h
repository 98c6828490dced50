#pragma once
// One entry of the room list: shows a room's name and joins it when tapped, unless the
// room was full when the list reported it.
#include <string_view>

#include "platform/core/Component.h"
#include "platform/net/Room.h"
#include "platform/ui/Widgets.h"

namespace pr {

class ListinRooms : public Component {
 public:
  static constexpr std::string_view kTypeName = "ListinRooms";
  static void Reflect(TypeBuilder<ListinRooms>& t) {
    t.Field("_text", &ListinRooms::_text).Method("Joinroom_act", &ListinRooms::Joinroom_act);
  }

  Ref<Text> _text;
  RoomInfo cacheinfo;  // what the tap reads
  RoomInfo roomInfo;   // the same room; what the list's search by name reads

  void SetRoomInfo(const RoomInfo& info);
  void Joinroom_act();
};

}  // namespace pr
