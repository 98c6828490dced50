#pragma once
// The course's bot roster: advances the match record's course counter and thins out the
// bots on the second and third course of a match, once before the first frame.
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

namespace pr {

class SeleccionDeScena;

class ManagerBots : public Component {
 public:
  static constexpr std::string_view kTypeName = "ManagerBots";
  static void Reflect(TypeBuilder<ManagerBots>& t) { t.Field("bots", &ManagerBots::bots); }
  static void Validate(const ManagerBots& c, Validation& v);

  static constexpr int kDrawnBots = 6;  // only the first six entries can be removed

  Ref<SeleccionDeScena> scScena;  // the match record, found before the first frame
  std::vector<Ref<SceneObject>> bots;

  void Start() override;

  // How many bots leave on the course with this number within the match.
  static int BotsToRemove(int courseNumber);

 private:
  void RemoveBots(int count);
};

}  // namespace pr
