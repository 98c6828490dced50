#pragma once
// The online result manager (on "ManagerObjetos"). Every peer keeps its own arrival record of
// all characters it sees finish, awards race points to the local player's own character when
// it arrives and shows its place, keeps the room's size fixed once the race runs, and shows
// the race-over message at 0:00.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/core/Component.h"
#include "race/ArrivalPlaces.h"
#include "race/TimePlay.h"

namespace pr {

class NetworkView;

class ManagerWinner : public Component {
 public:
  static constexpr std::string_view kTypeName = "ManagerWinner";
  static void Reflect(TypeBuilder<ManagerWinner>& t);
  static void Validate(const ManagerWinner& c, Validation& v);

  static constexpr std::int32_t kDeduction = 10;    // per arrival handled
  static constexpr std::int32_t kFirstBonus = 10;

  Ref<SceneObject> ganador;       // the first character passed to JugadorGanador
  Ref<SceneObject> panelGanador;  // the result panel
  Ref<SceneObject> textWinner;    // carries a Text; its container is shown with it
  Ref<SceneObject> textLoser;     // the race-over message
  std::int32_t winPuntaje = 0;
  std::int32_t position = 0;      // characters seen to arrive on this peer
  Ref<TimePlay> time;
  // Arrival record by the arrived character's view id: count "+" minutes "/" seconds left.
  std::map<int, std::string> ordenLlegada;
  std::int32_t count = 0;         // points deduction so far

  void Update() override;

  // Each character's checkpoint component reports its arrival here, on every peer.
  void countLlegadaPublic(SceneObject& g) { countLlegada(g); }
  // The first-winner bonus.
  void selecionGanador(SceneObject& g) { JugadorGanador(g); }
  // The exit step for the local player if its character has not arrived.
  void CerrarUltimos();

  // The place of the character `root`, given once per course: the finish line and the
  // character's own report reach here in either order and read the same place.
  std::int32_t PlaceFor(SceneObject& root) { return places_.Take(root, position); }
  // Whether `root` is the character the local peer owns.
  bool IsLocalPlayers(const SceneObject& root) const;

 private:
  void countLlegada(SceneObject& g);
  void JugadorGanador(SceneObject& g);
  void Award(SceneObject& g, std::int32_t points);
  void Show(const Ref<SceneObject>& obj, const char* field);

  ArrivalPlaces places_;
  std::set<std::string, std::less<>> reported_;  // faults that would repeat every frame
};

}  // namespace pr
