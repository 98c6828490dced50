#pragma once
// The finish line: a trigger volume that gives each character reaching it the next place,
// once, keeps the offline deduction for bot arrivals, records the arrival order of the
// match's third course for the podium, and adds a row to the arrival table. Online the room's
// order gives the places: a contact only reports the local peer's own character to the
// result manager, whose order comes back through Placed.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "race/ManagerWinner.h"
#include "race/ManagerWinnerOffline.h"
#include "race/PositionsTable.h"

namespace pr {

class Contador : public Component {
 public:
  static constexpr std::string_view kTypeName = "Contador";
  static void Reflect(TypeBuilder<Contador>& t) {
    t.Field("scManagerWinner", &Contador::scManagerWinner)
        .Field("scManagerWinnerOffline", &Contador::scManagerWinnerOffline)
        .Field("posiciones", &Contador::posiciones)
        .Field("online", &Contador::online);
  }
  static void Validate(const Contador& c, Validation& v);

  static constexpr int kRecordedCourse = 3;  // the course whose arrivals go to the podium

  Ref<ManagerWinner> scManagerWinner;
  Ref<ManagerWinnerOffline> scManagerWinnerOffline;
  Ref<PositionsTable> posiciones;
  bool online = false;
  std::int32_t posicion = 0;                 // place of the latest arrival
  std::vector<Ref<SceneObject>> lleguoLista;  // roots counted on this course

  void OnTriggerEnter(Collider& other) override;
  // Online: the room's order gave `root` place `place`.
  void Placed(SceneObject& root, std::int32_t place);

 private:
  void Llegada(SceneObject& entering);
  void Record(SceneObject& root, bool isPlayer);
  bool Counted(const SceneObject& root) const;
};

}  // namespace pr
