#pragma once
// What the player does with their hands: press a control, tap a toggle, type into a field,
// steer with the on-screen stick. Every front end (the match driver's autopilot, a window's
// keyboard and mouse) acts through one of these, so a recorder can write it all down and a
// replay can stand in for it.
#include <string>

#include "platform/ui/Widgets.h"

namespace pr {

class Autopilot;
class VirtualJoystick;

class PlayerHands {
 public:
  virtual ~PlayerHands() = default;
  // Each is what the widget's own operation returns: true when the control acted.
  virtual bool Press(Button& b) { return b.Press(); }
  virtual bool Press(Toggle& t) { return t.Press(); }
  virtual bool Type(InputField& f, const std::string& text) { return f.Type(text); }
  virtual void Stick(VirtualJoystick& joystick, float horizontal, float vertical);
  // The autopilot's thumb on the stick for this frame.
  virtual void Steer(Autopilot& autopilot);
};

}  // namespace pr
