#pragma once
// One per online course: during the lobby countdown it keeps every player character active,
// then switches itself off.
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "race/TimePlay.h"

namespace pr {

class MostrarPlayer : public Component {
 public:
  static constexpr std::string_view kTypeName = "MostrarPlayer";
  static void Reflect(TypeBuilder<MostrarPlayer>& t) { t.Field("time", &MostrarPlayer::time); }
  static void Validate(const MostrarPlayer& c, Validation& v) {
    if (!c.time) v.Fail("time", "is not set");
  }

  std::vector<Ref<SceneObject>> playersInScena;
  Ref<TimePlay> time;

  void Update() override {
    if (!time) {
      LogError("MostrarPlayer.time: is not set; switched off");
      return SetEnabled(false);
    }
    if (time->GetFinLoby()) return SetEnabled(false);
    playersInScena.clear();
    for (SceneObject* o : engine().FindObjectsWithTag("Player")) playersInScena.emplace_back(o);
    for (const auto& p : playersInScena)
      if (p) p->SetActive(true);
  }
};

}  // namespace pr
