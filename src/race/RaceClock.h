#pragma once
// The race clock's countdown, shared by the offline and the online clock so the two cannot
// drift apart: the lobby time, then 2:30 of race time, one tick a second by timed call.
// The online clock only changes who may advance it and what happens when the lobby ends.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/ui/Widgets.h"

namespace pr {

class RaceClock : public Component {
 public:
  static constexpr std::string_view kTypeName = "RaceClock";
  static void Reflect(TypeBuilder<RaceClock>& t);
  static void Validate(const RaceClock& c, Validation& v);

  static constexpr std::int32_t kRaceMinutes = 2;
  static constexpr std::int32_t kRaceSeconds = 30;

  bool finLobby = false;
  std::int32_t minutos = 0;  // lobby time
  std::int32_t segundos = 0;
  std::int32_t m = 0;
  std::int32_t s = 0;
  Ref<Text> timeActual;
  Ref<SceneObject> obstaculoInicial;  // hidden at 0:00
  Ref<SceneObject> Objetivo;          // hidden at 0:00

  void Start() override;
  void StarTimer();
  void UpdateTimer();
  void WriteTimer(std::int32_t m, std::int32_t s);

  std::int32_t GetM() const { return m; }
  std::int32_t GetS() const { return s; }
  bool GetFinLoby() const { return finLobby; }
  // Whether the clock has shown a time yet (its start, or a value read from the master); it
  // reads 0:00 before.
  bool shown() const { return shown_; }
  std::string GetTimeActual() const { return timeActual ? timeActual->text : std::string(); }

  // "2:30", "2:05", "0:09": minutes without a leading zero, seconds with two digits.
  static std::string Format(std::int32_t m, std::int32_t s);

 protected:
  // Whether this device advances the countdown on a tick (the online clock: the master).
  virtual bool AdvancesClock() const { return true; }
  // The lobby countdown has run out; runs before `finLobby` is set.
  virtual void OnLobbyOver() {}
  // Every display refresh, before the time is shown.
  virtual void OnWriteTimer() {}

 private:
  bool reportedNoDisplay_ = false;
  bool shown_ = false;
};

}  // namespace pr
