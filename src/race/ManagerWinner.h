#pragma once
// The online result manager (on "ManagerObjetos"). The room has one arrival order: a
// character's finish counts only on the peer that owns it, which reports it to the master
// (again, until the order lists it); the master places the reports in the order they reach
// it and publishes the whole order through the view on this object, buffered, so that late
// joiners and a new master get it. Every peer builds its arrival record, the finish line's
// rows, the local player's place and award from that order, keeps the room's size fixed once
// the race runs, and shows the race-over message at 0:00.
//
// To place a character the local peer owns (its player, or on the master a bot it owns), call
// ReportArrival with its root; the finish line and the checkpoint component do so for the
// characters that reach the finish. The order reaches every peer's finish lines through
// Contador::Placed.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/net/NetworkCallbacks.h"
#include "race/TimePlay.h"

namespace pr {

class NetworkView;

class ManagerWinner : public Component, public NetworkCallbacks {
 public:
  static constexpr std::string_view kTypeName = "ManagerWinner";
  static void Reflect(TypeBuilder<ManagerWinner>& t);
  static void Validate(const ManagerWinner& c, Validation& v);

  static constexpr std::int32_t kDeduction = 10;    // per arrival handled
  static constexpr std::int32_t kFirstBonus = 10;
  static constexpr double kReportAgainSeconds = 1.0;  // an unplaced report goes again this often

  Ref<SceneObject> ganador;       // the first character passed to JugadorGanador
  Ref<SceneObject> panelGanador;  // the result panel
  Ref<SceneObject> textWinner;    // carries a Text; its container is shown with it
  Ref<SceneObject> textLoser;     // the race-over message
  std::int32_t winPuntaje = 0;
  std::int32_t position = 0;      // characters placed by the room's order so far
  Ref<TimePlay> time;
  // Arrival record by the arrived character's view id: count "+" minutes "/" seconds left.
  std::map<int, std::string> ordenLlegada;
  std::int32_t count = 0;         // points deduction so far

  void Update() override;
  void OnMasterClientSwitched(const Player& newMaster) override;

  // Each character's checkpoint component reports its arrival here, on every peer; only the
  // peer that owns the character reports it on.
  void countLlegadaPublic(SceneObject& g) { countLlegada(g); }
  // Reports the arrival of `root`, a character this peer owns, to the master; it is sent again
  // every kReportAgainSeconds (and at once to a new master) until the order places it.
  void ReportArrival(SceneObject& root);
  // The room's order as this peer has placed it: the characters' view ids, first arrival first.
  const std::vector<int>& order() const { return order_; }
  // Whether the arrival of `root` has been reported from here and not placed yet.
  bool Reporting(const SceneObject& root) const;
  // The place the order gave the character `root`; 0 while it has none.
  std::int32_t PlaceOf(const SceneObject& root) const;
  // The first-winner bonus.
  void selecionGanador(SceneObject& g) { JugadorGanador(g); }
  // The exit step for the local player if its character has not arrived.
  void CerrarUltimos();

  // Whether `root` is the local player's own character: a "Player" the local peer owns (a bot
  // the master owns is not).
  bool IsLocalPlayers(const SceneObject& root) const;

  // Remote calls through this object's view: an owner's report to the master, and the
  // master's order to everyone.
  void ReportArrivalRPC(int viewID);
  void ArrivalOrderRPC(std::string order);

 private:
  void countLlegada(SceneObject& g);
  bool DecidesOrder() const;
  void SendReport(int viewID);
  // The master: places `viewID` next and publishes the order.
  void Accept(int viewID);
  void Publish();
  // Places the entries of `order` past those placed already.
  void ApplyOrder(const std::vector<int>& order);
  void Place(int viewID, std::int32_t place);
  void JugadorGanador(SceneObject& g);
  void Award(SceneObject& g, std::int32_t points);
  void Show(const Ref<SceneObject>& obj, const char* field);

  std::vector<int> order_;     // view ids in the room's arrival order, as placed here
  std::vector<int> reports_;   // own characters reported and not placed yet
  double nextReport_ = 0.0;
  std::set<std::string, std::less<>> reported_;  // faults that would repeat every frame
};

}  // namespace pr
