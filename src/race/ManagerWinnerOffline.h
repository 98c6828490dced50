#pragma once
// The offline result manager (on "ManagerObjects"): the player qualifies by reaching the
// finish before the course's places are filled (5, 4, 3 on courses 1, 2, 3) and before the
// clock runs out, and earns 100 points less 10 per bot that arrived first.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "match/SeleccionDeScena.h"
#include "platform/core/Component.h"
#include "race/ArrivalPlaces.h"
#include "race/TimePlayOfline.h"

namespace pr {

class ManagerWinnerOffline : public Component {
 public:
  static constexpr std::string_view kTypeName = "ManagerWinnerOffline";
  static void Reflect(TypeBuilder<ManagerWinnerOffline>& t);
  static void Validate(const ManagerWinnerOffline& c, Validation& v);

  static constexpr std::int32_t kWinPoints = 100;
  static constexpr std::int32_t kDeduction = 10;  // per character ahead of the player

  Ref<SceneObject> panelGanador;
  Ref<SceneObject> winnerPanel;
  Ref<SceneObject> loserPanel;
  Ref<SceneObject> textWinner;  // carries a Text; its parent is shown with it
  Ref<SceneObject> textLoser;
  std::int32_t winPuntaje = 0;
  std::int32_t position = 0;  // characters arrived; raised by the finish line
  Ref<TimePlayOfline> time;
  Ref<SceneObject> salidaX;
  bool ganador = false;
  std::int32_t count = 0;  // points deduction; raised by the finish line per bot
  Ref<SeleccionDeScena> scScena;
  std::int32_t posiciones = 0;  // qualifying places of this course

  void Start() override;
  void Update() override;

  // The player's checkpoint component reports an arrival here.
  void countLlegadaPublic(SceneObject& g) { numerollegada(g); }
  void numerollegada(SceneObject& g);
  void cambiarPosiciones();
  void activarNegativo();

  // The place of the character `root`, given once per course: the finish line and the
  // character's own report reach here in either order and read the same place.
  std::int32_t PlaceFor(SceneObject& root) { return places_.Take(root, position); }

 private:
  void Show(const Ref<SceneObject>& obj, bool active, const char* field);

  ArrivalPlaces places_;
  bool eliminado_ = false;  // the eliminated outcome has been shown; it stands
  std::set<std::string, std::less<>> reported_;
};

}  // namespace pr
