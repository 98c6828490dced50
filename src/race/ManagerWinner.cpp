/*
 * Turns finish contacts into one list of view ids and applies its results on each peer. A contact
 * passes through ReportArrival into reports_ and on to SendReport, which calls Accept directly on
 * the peer that decides the order and makes a remote call elsewhere. Accept and ArrivalOrderRPC
 * meet in ApplyOrder, which extends order_ and calls Place for each new entry; Place updates the
 * record, the points and the panels. An id leaves reports_ only in Place, so Update and
 * OnMasterClientSwitched can keep sending whatever is still in it.
 */
#include "race/ManagerWinner.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "bots/ManagerBotsOnline.h"
#include "match/GanarPuntos.h"
#include "platform/net/Network.h"
#include "platform/net/NetworkView.h"
#include "platform/ui/Widgets.h"
#include "race/Contador.h"
#include "race/LeaveRoom.h"

namespace pr {

// The two remote methods are registered under the strings that SendReport and Publish pass to Rpc,
// so a rename has to change both places.
void ManagerWinner::Reflect(TypeBuilder<ManagerWinner>& t) {
  t.Field("ganador", &ManagerWinner::ganador)
      .Field("panelGanador", &ManagerWinner::panelGanador)
      .Field("textWinner", &ManagerWinner::textWinner)
      .Field("textLoser", &ManagerWinner::textLoser)
      .Field("winPuntaje", &ManagerWinner::winPuntaje)
      .Field("position", &ManagerWinner::position)
      .Field("time", &ManagerWinner::time)
      .Field("count", &ManagerWinner::count)
      .Method("CerrarUltimos", &ManagerWinner::CerrarUltimos)
      .RemoteMethod("ReportArrivalRPC", &ManagerWinner::ReportArrivalRPC)
      .OwnerMethod("ArrivalOrderRPC", &ManagerWinner::ArrivalOrderRPC);
}

void ManagerWinner::Validate(const ManagerWinner& c, Validation& v) {
  if (!c.panelGanador) v.Fail("panelGanador", "is not set");
  if (!c.textLoser) v.Fail("textLoser", "is not set");
  if (!c.textWinner) {
    v.Fail("textWinner", "is not set");
  } else {
    if (!c.textWinner->GetComponent<Text>()) v.Fail("textWinner", "has no Text");
    // Place activates this container together with the text, so the label alone is not enough.
    if (!c.textWinner->parentObject()) v.Fail("textWinner", "has no container object");
  }
  if (!c.time) v.Fail("time", "is not set");
  if (!c.gameObject().GetComponent<NetworkView>())
    v.Fail("", "needs a NetworkView: the arrivals reach the master and its order every peer through it");
  // The room's master tops every online race up with bots; their own check says what a
  // bot needs (route, respawn points, looks).
  bool bots = false;
  c.engine().ForEachObject([&](SceneObject& o) { bots = bots || o.GetComponent<ManagerBotsOnline>(); });
  if (!bots)
    v.Fail("", "an online course needs its bots: no ManagerBotsOnline in the scene");
  if (c.gameObject().name() != "ManagerObjetos")
    v.Fail("", "the characters report their arrival to an object named 'ManagerObjetos', this one is '" +
                   c.gameObject().name() + "'");
}

bool ManagerWinner::IsLocalPlayers(const SceneObject& root) const {
  const NetworkView* view = root.GetComponent<NetworkView>();
  return view && root.CompareTag("Player") && view->owner() == Net(engine()).LocalActorNumber();
}

void ManagerWinner::Award(SceneObject& g, std::int32_t points) {
  if (GanarPuntos* award = g.GetComponent<GanarPuntos>())
    award->SavePuntos(points);
  else
    LogError("ManagerWinner: the arriving character '", g.name(), "' has no GanarPuntos; no points awarded");
}

namespace {

bool Listed(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Writes what ParseOrder reads: {12, 1000001} becomes "12,1000001". The comma goes in front of
// every id but the first, since ParseOrder refuses an empty item at either end.
std::string OrderText(const std::vector<int>& ids) {
  std::string out;
  for (int id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
  return out;
}

// "12,1000001,2000001": the view ids, in order. False on anything else.
bool ParseOrder(std::string_view text, std::vector<int>& out) {
  // An empty text skips the loop and gives an empty list with true, which ApplyOrder treats as
  // nothing new.
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    int id = 0;
    const auto r = std::from_chars(item.data(), item.data() + item.size(), id);
    // Refuses an item that is no number or overflows an int, one with characters left over such as
    // "12a", and ids of zero or less. Ids read before the bad item stay in `out`, so the caller
    // must drop the list on false.
    if (r.ec != std::errc() || r.ptr != item.data() + item.size() || id <= 0) return false;
    out.push_back(id);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    // "12," leaves nothing after its comma; without this test the loop would end and the text
    // would pass.
    if (text.empty()) return false;
  }
  return true;
}

}  // namespace

bool ManagerWinner::Reporting(const SceneObject& root) const {
  const NetworkView* view = root.GetComponent<NetworkView>();
  return view && Listed(reports_, view->viewID);
}

std::int32_t ManagerWinner::PlaceOf(const SceneObject& root) const {
  const NetworkView* view = root.GetComponent<NetworkView>();
  if (!view) return 0;
  const auto it = std::find(order_.begin(), order_.end(), view->viewID);
  return it == order_.end() ? 0 : static_cast<std::int32_t>(it - order_.begin()) + 1;
}

// Runs for remote copies too, so a character owned elsewhere is dropped silently here, while
// ReportArrival logs it as a wrong call.
void ManagerWinner::countLlegada(SceneObject& g) {
  const NetworkView* view = g.GetComponent<NetworkView>();
  if (!view) return LogError("ManagerWinner: the arriving character '", g.name(), "' has no NetworkView; not counted");
  // A remote copy crosses the line later than its owner saw it cross; only the owner's
  // contact counts, and the master's order gives the place.
  if (!view->IsMine()) return;
  ReportArrival(g);
}

// Outside a room there is no master to ask, so the local peer settles the order itself.
bool ManagerWinner::DecidesOrder() const {
  const Network& net = Net(engine());
  return !net.InRoom() || net.IsMasterClient();
}

void ManagerWinner::ReportArrival(SceneObject& root) {
  const NetworkView* view = root.GetComponent<NetworkView>();
  if (!view) return LogError("ManagerWinner: the arriving character '", root.name(), "' has no NetworkView; not counted");
  if (!view->IsMine())
    return LogError("ManagerWinner: the arrival of '", root.name(), "' (view ", view->viewID,
                    ") is its owner's to report, actor ", view->owner());
  if (Listed(order_, view->viewID) || Listed(reports_, view->viewID)) return;
  // The id has to be listed before SendReport: on the deciding peer Place runs inside that call
  // and removes it. Added afterwards, it would stay in reports_ and be sent again every second.
  reports_.push_back(view->viewID);
  nextReport_ = engine().time() + kReportAgainSeconds;
  SendReport(view->viewID);
}

void ManagerWinner::SendReport(int viewID) {
  if (DecidesOrder()) return Accept(viewID);
  NetworkView* own = gameObject().GetComponent<NetworkView>();
  if (!own) {
    // An unplaced report comes back here on each resend, so the message is logged once.
    if (reported_.insert("view").second)
      LogError("ManagerWinner on '", gameObject().name(), "': no NetworkView; arrivals cannot reach the master");
    return;
  }
  Args args;
  args.emplace_back(viewID);
  Net(engine()).Rpc(*own, "ReportArrivalRPC", RpcTarget::MasterClient, std::move(args));
}

void ManagerWinner::ReportArrivalRPC(int viewID) {
  // A report that reached a master that has handed the role on: its owner sends it again.
  if (!DecidesOrder()) return;
  // A report counts only if its sender owns the view, the same rule ReportArrival applies on the
  // sending side.
  Network& net = Net(engine());
  const int sender = net.rpcSender();
  const NetworkView* view = net.FindView(viewID);
  if (!view)
    return LogWarning("ManagerWinner: actor ", sender, " reported the arrival of view ", viewID,
                      ", which is not in this scene; ignored");
  if (view->owner() != sender)
    return LogWarning("ManagerWinner: actor ", sender, " reported the arrival of view ", viewID, ", which actor ",
                      view->owner(), " owns; ignored");
  Accept(viewID);
}

void ManagerWinner::Accept(int viewID) {
  // Owners resend until they receive the order, so the same id can come in several times; a repeat
  // takes no second place and publishes nothing.
  if (Listed(order_, viewID)) return;
  // ApplyOrder places just the entries beyond the end of order_, so the new id goes into a copy.
  // Pushed straight onto order_, it would count as placed already and Place would never run for
  // it.
  std::vector<int> next = order_;
  next.push_back(viewID);
  ApplyOrder(next);
  Publish();
}

void ManagerWinner::Publish() {
  NetworkView* own = gameObject().GetComponent<NetworkView>();
  Network& net = Net(engine());
  if (!own || !net.InRoom() || order_.empty()) return;
  // The newest order replaces the one the room keeps for later joiners.
  Args args;
  args.emplace_back(OrderText(order_));
  net.Rpc(*own, "ArrivalOrderRPC", RpcTarget::OthersBuffered, std::move(args));
}

void ManagerWinner::ArrivalOrderRPC(std::string order) {
  std::vector<int> ids;
  if (!ParseOrder(order, ids))
    return LogError("ManagerWinner: an arrival order that is not a list of view ids ('", order.substr(0, 64),
                    "'); ignored");
  ApplyOrder(ids);
}

void ManagerWinner::ApplyOrder(const std::vector<int>& order) {
  // Orders only grow; places already given stay (a row is never taken back).
  const std::size_t common = std::min(order.size(), order_.size());
  if (!std::equal(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(common), order_.begin()))
    return LogError("ManagerWinner: an arrival order that does not continue the one placed here ('",
                    OrderText(order).substr(0, 64), "' after '", OrderText(order_).substr(0, 64), "'); ignored");
  // With 12 and 1000001 placed here, an order of "12,1000001,2000001" starts at index 2 and gives
  // 2000001 place 3. A peer that missed earlier orders catches up on several places in one call.
  for (std::size_t i = order_.size(); i < order.size(); ++i) {
    if (Listed(order_, order[i])) {
      LogError("ManagerWinner: view ", order[i], " is twice in an arrival order; the rest is ignored");
      return;
    }
    order_.push_back(order[i]);
    Place(order[i], static_cast<std::int32_t>(order_.size()));
  }
}

void ManagerWinner::Place(int viewID, std::int32_t place) {
  // Done before the view is looked up, so resending stops even if the character is no longer in
  // the scene.
  reports_.erase(std::remove(reports_.begin(), reports_.end(), viewID), reports_.end());
  // Points for an arrival: winPuntaje less 10 for each character placed before it.
  const std::int32_t deduction = count;
  position = place;
  count += kDeduction;
  const std::int32_t m = time ? time->GetM() : 0;
  const std::int32_t s = time ? time->GetS() : 0;
  ordenLlegada[viewID] = std::to_string(count) + "+" + std::to_string(m) + "/" + std::to_string(s);
  // Position, count and record are already updated, so a character missing on this peer still uses
  // up its place and the next one gets the same deduction as elsewhere.
  NetworkView* view = Net(engine()).FindView(viewID);
  if (!view)
    return LogWarning("ManagerWinner: place ", place, " went to view ", viewID, ", which is not in this scene");
  SceneObject& g = view->gameObject();
  // Only the online finish lines tied to this manager get the row, and they get it for bots and
  // remote players too; everything after the next check is for the local player alone.
  for (Contador* line : engine().FindObjectsOfType<Contador>())
    if (line->online && line->scManagerWinner.Get() == this) line->Placed(g, place);
  if (!IsLocalPlayers(g)) return;
  Award(g, winPuntaje - deduction);
  Show(panelGanador, "panelGanador");
  if (Text* text = textWinner ? textWinner->GetComponent<Text>() : nullptr) {
    text->text = std::to_string(place);
    if (SceneObject* box = textWinner->parentObject()) box->SetActive(true);
  } else {
    LogError("ManagerWinner.textWinner: is not set or has no Text; place ", place, " not shown");
  }
}

void ManagerWinner::OnMasterClientSwitched(const Player& /*newMaster*/) {
  if (DecidesOrder()) {
    // The old master's order left the room with it: the room keeps this one for later joiners.
    Publish();
    // Accept reaches Place, which erases from reports_, so the loop runs over a copy. The other
    // branch only sends remote calls and leaves the list as it is.
    for (int id : std::vector<int>(reports_)) Accept(id);
  } else {
    for (int id : reports_) SendReport(id);
  }
  nextReport_ = engine().time() + kReportAgainSeconds;
}

// The first call fixes ganador for good and later ones do nothing. The bonus is added only on the
// peer whose own player it is, separately from the points Place awards.
void ManagerWinner::JugadorGanador(SceneObject& g) {
  if (ganador) return;
  ganador = &g;
  if (IsLocalPlayers(g)) Award(g, kFirstBonus);
}

void ManagerWinner::CerrarUltimos() {
  std::vector<SceneObject*> late;
  // Arrival is judged by ordenLlegada, so a player whose report is still waiting for its place
  // counts as late here.
  for (SceneObject* o : engine().FindObjectsWithTag("Player"))
    if (const NetworkView* v = o->GetComponent<NetworkView>(); v && !ordenLlegada.count(v->viewID)) late.push_back(o);
  for (SceneObject* o : late) {
    if (!IsLocalPlayers(*o)) continue;
    if (LeaveRoom* exit = gameObject().GetComponent<LeaveRoom>())
      exit->LeaveRoomVantor(0);
    else
      LogError("ManagerWinner: no LeaveRoom on '", gameObject().name(), "'; the exit step is skipped");
  }
}

void ManagerWinner::Update() {
  // Comes before the clock checks, so reports keep going out during the lobby and even when no
  // clock is set. The copy is needed because SendReport may place an id at once and shrink
  // reports_.
  if (!reports_.empty() && engine().time() >= nextReport_) {
    nextReport_ = engine().time() + kReportAgainSeconds;
    for (int id : std::vector<int>(reports_)) SendReport(id);
  }
  if (!time) {
    if (reported_.insert("time").second) LogError("ManagerWinner.time: is not set; the race's end is not shown");
    return;
  }
  if (!time->GetFinLoby()) return;
  // The room refuses a change that changes nothing, so this sends only when a player left.
  if (Room* room = Net(engine()).CurrentRoom()) room->SetMaxPlayers(room->playerCount());
  if (time->GetM() == 0 && time->GetS() == 0) {
    Show(panelGanador, "panelGanador");
    Show(textLoser, "textLoser");
  }
}

// Update calls this every frame once the time is up, so a missing object is logged once per field
// name.
void ManagerWinner::Show(const Ref<SceneObject>& obj, const char* field) {
  if (obj)
    obj->SetActive(true);
  else if (reported_.insert(field).second)
    LogError("ManagerWinner.", field, ": is not set");
}

}  // namespace pr
