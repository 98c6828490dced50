#pragma once
// A bot of an online room. Its rig is a scene object of the course, so its view belongs to
// the room's master, and a new master takes it over in the same step as the other scene
// views. It waits inactive until the master enters it into the race ("EntrarBot", kept by
// the room for late joiners) with a look and a name. The master drives it with its route
// runner; every other peer shows it where the master's stream puts it. The stream also
// carries where the bot stands in its route, so a new master goes on from there.
#include <cstdint>
#include <string>
#include <string_view>

#include "bots/IARun.h"
#include "platform/core/Component.h"
#include "platform/net/NetworkView.h"
#include "platform/net/ViewStream.h"

namespace pr {

class NetworkBot : public Component, public ViewStreamHook {
 public:
  static constexpr std::string_view kTypeName = "NetworkBot";
  static void Reflect(TypeBuilder<NetworkBot>& t) { t.OwnerMethod("EntrarBot", &NetworkBot::EntrarBot); }
  static void Validate(const NetworkBot& c, Validation& v);

  // Enters the bot, dressed in look `look` of its SkinsIA and labelled `name`. Only the
  // bot's owner (the room's master) may call it remotely; a second call changes nothing.
  void EntrarBot(std::int32_t look, std::string name);

  bool entered() const { return entered_; }
  std::int32_t look() const { return look_; }
  const std::string& botName() const { return name_; }
  // Whether this peer runs the bot's route (it is the master), or follows the stream.
  bool driving() const { return driving_; }

  void Update() override;
  void OnViewStream(ViewStream& stream) override;

 private:
  void Drive(bool mine);
  bool OwnedHere() const;
  NetworkView* View() const;

  bool entered_ = false;
  bool driving_ = false;
  std::int32_t look_ = 0;
  std::string name_;
  bool haveState_ = false;  // a route state came with the stream
  mutable Ref<NetworkView> view_;
  IARun::RouteState state_;
};

}  // namespace pr
