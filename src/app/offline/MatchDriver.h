#pragma once
// Plays one offline match the way a player would: types the name on the home scene,
// presses the scene's own control that starts a match, lets the autopilot run each course,
// presses the result panel's control (continue, or leave when eliminated), and presses the
// podium's continue control. What it reports is read off the game's widgets, match record
// and profile.
#include <string>

#include "app/offline/Autopilot.h"
#include "app/offline/PlayerHands.h"
#include "app/report/Report.h"
#include "platform/core/Ref.h"

namespace pr {

class Engine;
class FramePacer;
class SceneObject;
class Button;
class PositionsTable;
class Contador;
class ManagerWinnerOffline;

class MatchDriver {
 public:
  MatchDriver(Engine& engine, Reporter& report, FramePacer& pacer) : e_(engine), report_(report), pacer_(pacer), autopilot_(engine) {}
  // True when the match ran to its end (the podium's continue, or leaving after an
  // elimination); false with `error` set when the game got stuck.
  bool Play(const std::string& playerName, std::string& error);
  // Who carries out the driver's typing, presses and steering (a recorder, a replay);
  // by default they are done at once.
  void SetHands(PlayerHands& hands) { hands_ = &hands; }

 private:
  bool OnHome(const std::string& playerName, std::string& error);
  // A course, step by step: each frame follows the race, steers until a result shows, then
  // presses on once it has been read.
  struct CourseRun;
  bool RunCourse(std::string& error);
  CourseRun BeginCourse();
  void FollowRace(CourseRun& run, ManagerWinnerOffline& manager);
  void AwaitResult(CourseRun& run, ManagerWinnerOffline& manager);
  void TakeResult(CourseRun& run, ManagerWinnerOffline& manager);
  void ReportProgress(const CourseRun& run, ManagerWinnerOffline& manager);
  bool PressOnWhenRead(CourseRun& run, ManagerWinnerOffline& manager, std::string& error);
  bool WithinCourseLimit(const CourseRun& run, std::string& error) const;
  bool OnPodium(std::string& error);
  void ReportArrivals(int course);
  int ArrivedBot(std::size_t row);
  void Tick();
  double Now() const;
  bool Wait(double seconds);

  Engine& e_;
  Reporter& report_;
  FramePacer& pacer_;
  Autopilot autopilot_;
  PlayerHands ownHands_;
  PlayerHands* hands_ = &ownHands_;
  double matchStart_ = 0;
  std::size_t rowsSeen_ = 0;
  Ref<PositionsTable> table_;
  Ref<Contador> finish_;
};

// The first active Button whose click actions call `method` by name.
Button* FindControlCalling(Engine& engine, const std::string& method);

}  // namespace pr
