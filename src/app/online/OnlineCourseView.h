#pragma once
// What a player sees of an online course's race and result: the clock, the place panel, the
// race-over message, the alive counter. Read off the course's own result manager on
// "ManagerObjetos" and its widgets.
#include <string>

namespace pr {

class Engine;
class Button;

struct OnlineCourseView {
  bool found = false;     // the scene has an online result manager
  bool raceOn = false;    // the lobby countdown is over
  std::string clock;      // the time the clock shows
  bool arrived = false;   // the place panel shows this player's place
  int place = 0;
  bool raceOver = false;  // the race-over message shows
  int winPoints = 0;      // points for an arrival with nobody ahead
  std::string alive;      // the alive counter, "alive/size"
  Button* resultControl = nullptr;  // the control on the result panel
};

OnlineCourseView ReadOnlineCourse(Engine& engine);

}  // namespace pr
