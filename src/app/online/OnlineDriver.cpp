/*
 * Takes one device from the home scene through a room and its course and out again, as a state
 * machine moved from two sides. Step() runs the current phase once a frame, while OnlineProbe
 * turns network callbacks into changes of the same driver's fields, such as connected_, master_
 * and phase_. Expect() enters a phase and restarts its wall-clock timer. Success ends in Finish()
 * and failure in Fail(), which calls Finish() itself, so both report the profile and disconnect.
 * Observations gather in seen_, from which the single result event is built after the race.
 */
#include "app/online/OnlineDriver.h"

#include <algorithm>
#include <charconv>

#include "app/Commands.h"
#include "app/offline/MatchDriver.h"
#include "app/online/OnlineCourseView.h"
#include "dropplane/OwnCharacter.h"
#include "race/ManagerWinner.h"
#include "lobby/ListinRooms.h"
#include "bots/NetworkBot.h"
#include "lobby/MenuManager.h"
#include "lobby/SelecCharacterInGame.h"
#include "match/DatosLocales.h"
#include "platform/character/VirtualJoystick.h"
#include "platform/core/Component.h"
#include "platform/net/Network.h"
#include "platform/net/NetworkCallbacks.h"
#include "platform/net/enet/EnetNetwork.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Widgets.h"
#include "race/PositionsTable.h"

namespace pr {

namespace {

constexpr double kReadResultSeconds = 2.0;  // a player reads the panel before pressing on
// Compared with Now(), which counts from the Start phase, so the 1200 s cover menu and lobby time
// as well as the race.
constexpr double kCourseLimitSeconds = 20 * 60;
const char* const kHome = "InicioPedestal2";

const char* CauseText(DisconnectCause c) {
  switch (c) {
    case DisconnectCause::ClientRequest: return "this device disconnected";
    case DisconnectCause::ServerUnreachable: return "no room server answers";
    case DisconnectCause::ConnectionLost: return "the connection to the room server was lost";
    case DisconnectCause::InvalidSettings: return "the server settings name no usable room server";
    case DisconnectCause::ServerRefused: return "the room server refused this device";
  }
  return "the connection ended";
}

// What the room service last logged about the connection's end ("network: disconnected: ...").
std::string DisconnectReason(Engine& e) {
  static constexpr std::string_view kPrefix = "network: disconnected: ";
  const auto& lines = e.log().Recent();
  // Searched from the end of the log backwards, so after several lost connections the latest
  // reason wins. An empty result makes the caller fall back on CauseText().
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->text.rfind(kPrefix, 0) == 0) return it->text.substr(kPrefix.size());
  return {};
}

}  // namespace

// Hears the room service's callbacks for the driver; it lives on an object that survives
// scene loads, so no callback falls between two scenes.
class OnlineProbe : public Component, public NetworkCallbacks {
 public:
  static constexpr std::string_view kTypeName = "OnlineProbe";
  explicit OnlineProbe(OnlineDriver* driver = nullptr) : d_(driver) {}
  void Detach() { d_ = nullptr; }

  void OnConnectedToMaster() override {
    // connected_ is never cleared again: a further call reports nothing, and OnDisconnected() can
    // tell a connection that never came up from one that was lost.
    if (!d_ || d_->connected_) return;
    d_->connected_ = true;
    const ServerSettings& s = Net(engine()).settings();
    OnlineEvent ev{"connected", {}};
    if (!s.address.empty()) ev.Add("server", s.address + ":" + std::to_string(s.port));
    d_->report_.Online(d_->Now(), ev);
  }
  void OnDisconnected(DisconnectCause cause) override {
    // Finish() sets Done or Failed before it disconnects, so the disconnect it causes stops here
    // and is not told as a failure.
    if (!d_ || d_->phase_ == OnlineDriver::Phase::Done || d_->phase_ == OnlineDriver::Phase::Failed) return;
    if (cause == DisconnectCause::ClientRequest) return;
    // This call has side effects: when it answers true it has already queued the rejoin for the
    // next Step(), and the loss is not a failure yet.
    if (d_->WantRejoin(cause)) return;
    const ServerSettings& s = Net(engine()).settings();
    const std::string where = s.address.empty() ? std::string() : " at " + s.address + ":" + std::to_string(s.port);
    const std::string reason = DisconnectReason(engine());
    // The service's own words when it has them; they name the address.
    const std::string text = reason.empty() ? CauseText(cause) + where : reason;
    if (!d_->connected_) {
      // A refusal is sorted by words in the logged reason, with "version" tested before "ticket".
      // A refusal with neither word, like every other cause before the first connection, becomes
      // NoServer.
      const bool refused = cause == DisconnectCause::ServerRefused;
      const bool version = refused && reason.find("version") != std::string::npos;
      const bool ticket = refused && reason.find("ticket") != std::string::npos;
      d_->Fail(version  ? OnlineFailure::VersionMismatch
               : ticket ? OnlineFailure::SignInRefused
                        : OnlineFailure::NoServer,
               text);
    } else {
      d_->Fail(OnlineFailure::ServerGone,
               text + (d_->phase_ == OnlineDriver::Phase::Course ? " (during the race)" : ""));
    }
  }
  void OnJoinedRoom() override {
    if (!d_) return;
    Network& net = Net(engine());
    const Room* room = net.CurrentRoom();
    if (!room) return;
    if (d_->rejoining_) {
      // Back in the room after a lost connection: the same seat within the grace period.
      d_->rejoining_ = false;
      d_->master_ = room->masterClientId();
      d_->report_.Online(d_->Now(), OnlineEvent{"rejoined", {}}
                                        .Add("room", room->name())
                                        .Add("actor", net.LocalActorNumber())
                                        .Add("same_seat", net.LocalActorNumber() == d_->seen_.actor)
                                        .Add("master", room->masterClientId())
                                        .Add("players", room->playerCount()));
      // Phase and timer stay as they are, so a race under way simply goes on. seen_.actor also
      // keeps the number from the first join, which is what same_seat compares with.
      return;
    }
    d_->seen_.room = room->name();
    d_->seen_.actor = net.LocalActorNumber();
    d_->master_ = room->masterClientId();
    // Seeded from the room itself, so joining a room that is already closed does not make
    // WatchRoom() report a closing.
    d_->wasOpen_ = room->isOpen();
    d_->report_.Online(d_->Now(), OnlineEvent{"joined", {}}
                                      .Add("room", room->name())
                                      .Add("actor", net.LocalActorNumber())
                                      .Add("master", room->masterClientId())
                                      .Add("players", room->playerCount())
                                      .Add("max", room->maxPlayers()));
    // Set straight from the callback, whichever phase was waiting; if the join arrives before
    // Step() has handled Connecting, the phases between are skipped.
    d_->Expect(OnlineDriver::Phase::InRoom);
  }
  void OnJoinRoomFailed(short code, const std::string& message) override { RoomFailed("join", code, message); }
  void OnCreateRoomFailed(short code, const std::string& message) override { RoomFailed("create", code, message); }
  void OnMasterClientSwitched(const Player& newMaster) override {
    if (!d_) return;
    d_->master_ = newMaster.actorNumber;
    // Engine time, because WatchClock() compares it with e_.time() to excuse clock jumps for 3 s
    // after the switch.
    d_->masterSwitchedAt_ = engine().time();
    d_->report_.Online(d_->Now(), OnlineEvent{"master_switched", {}}
                                      .Add("master", newMaster.actorNumber)
                                      .Add("me", newMaster.actorNumber == Net(engine()).LocalActorNumber()));
  }
  void OnPlayerLeftRoom(const Player& other) override {
    if (!d_) return;
    d_->report_.Online(d_->Now(), OnlineEvent{"player_left", {}}
                                      .Add("actor", other.actorNumber)
                                      .Add("name", other.nickName));
  }
  void OnLeftRoom() override {
    // An empty name means no room was ever joined, so there is nothing to report as left.
    if (!d_ || d_->seen_.room.empty()) return;
    d_->report_.Online(d_->Now(), OnlineEvent{"left", {}}.Add("room", d_->seen_.room));
  }

 private:
  void RoomFailed(const char* what, short code, const std::string& message) {
    if (!d_) return;
    // Quick play may have no room name, and the text then says "a room". With the name 'blue',
    // RoomFull and the message "8/8" it reads "room 'blue' is full (8/8)".
    const std::string room = d_->plan_.room.empty() ? std::string("a room") : "room '" + d_->plan_.room + "'";
    std::string why;
    switch (static_cast<NetErrorCode>(code)) {
      case NetErrorCode::RoomFull: why = room + " is full"; break;
      case NetErrorCode::RoomClosed: why = room + " is closed"; break;
      case NetErrorCode::RoomDoesNotExist: why = room + " does not exist"; break;
      case NetErrorCode::RoomAlreadyExists: why = room + " already exists"; break;
      default: why = std::string("cannot ") + what + " " + room; break;
    }
    if (!message.empty()) why += " (" + message + ")";
    d_->Fail(OnlineFailure::RoomUnavailable, why);
  }
  OnlineDriver* d_;
};

// The autopilot reads plan_.jumps, not the moved-from parameter. That works because plan_ is
// declared before autopilot_ and members are initialised in declaration order.
OnlineDriver::OnlineDriver(Engine& engine, Reporter& report, OnlinePlan plan)
    : e_(engine), report_(report), plan_(std::move(plan)), autopilot_(engine, plan_.jumps) {
  phaseSince_ = std::chrono::steady_clock::now();
}

// The probe's back pointer is cleared before its object is destroyed. Each of its callbacks tests
// that pointer first, so one that still arrives does nothing instead of reaching a dead driver.
OnlineDriver::~OnlineDriver() {
  if (OnlineProbe* p = probe_.Get()) {
    p->Detach();
    e_.Destroy(p->gameObject());
  }
}

// Seconds of engine time since the Start phase; reports use this, while network timeouts use the
// wall clock.
double OnlineDriver::Now() const { return e_.time() - startTime_; }

void OnlineDriver::Expect(Phase next) {
  phase_ = next;
  phaseSince_ = std::chrono::steady_clock::now();
}

// Measured from the last Expect(), so entering a phase again, even the same one, grants the full
// networkTimeout once more.
bool OnlineDriver::TimedOut() const { return std::chrono::steady_clock::now() - phaseSince_ > networkTimeout; }

void OnlineDriver::Fail(OnlineFailure why, std::string text) {
  // The first failure wins. Later ones, such as a disconnect that follows a failed join, change
  // neither the code nor the text.
  if (phase_ == Phase::Failed || phase_ == Phase::Done) return;
  failure_ = why;
  error_ = std::move(text);
  // Has to be set before Finish(), which would otherwise mark the run Done or, during a rejoin,
  // call back into Fail().
  phase_ = Phase::Failed;
  report_.Online(Now(), OnlineEvent{"failed", {}}.Add("reason", error_));
  Finish();
}

void OnlineDriver::EnsureProbe() {
  if (probe_) return;
  SceneObject& o = e_.CreateObject("OnlinePlayer");
  o.DontDestroyOnLoad();
  probe_ = Ref<OnlineProbe>(&o.AddComponent<OnlineProbe>(this));
}

// False covers both a missing control and one that refuses the press, so callers cannot tell the
// two apart.
bool OnlineDriver::PressControl(const char* method) {
  Button* b = FindControlCalling(e_, method);
  return b && b->Press();
}

bool OnlineDriver::WantRejoin(DisconnectCause cause) {
  // Only a seat in a room can be taken back; a loss in any other phase is left to the caller to
  // report as a failure.
  if (phase_ != Phase::InRoom && phase_ != Phase::Course) return false;
  const auto now = std::chrono::steady_clock::now();
  if (!rejoining_) {
    // The first loss has to be ConnectionLost. Once a rejoin is running, ServerUnreachable counts
    // as well, since a failed attempt may end that way.
    if (cause != DisconnectCause::ConnectionLost) return false;
    rejoining_ = true;
    lostAt_ = now;
    report_.Online(Now(), OnlineEvent{"connection_lost", {}}.Add("rejoining", true));
  } else if (cause != DisconnectCause::ServerUnreachable && cause != DisconnectCause::ConnectionLost) {
    return false;
  }
  // lostAt_ is set at the first loss only, so the window spans all attempts. With 20 s, attempts
  // failing at 8 s and 16 s are repeated, and one failing at 21 s gives up.
  if (now - lostAt_ > rejoinWindow) return false;
  rejoinPending_ = true;
  return true;
}

bool OnlineDriver::Step() {
  if (rejoinPending_) {
    // Cleared before the attempt, so each accepted loss leads to one call; another attempt needs
    // another disconnect callback.
    rejoinPending_ = false;
    if (!Net(e_).ReconnectAndRejoin())
      Fail(OnlineFailure::ServerGone, "the connection to the room server was lost and the seat could not be taken back");
  }
  switch (phase_) {
    case Phase::Start:
      startTime_ = e_.time();
      // Baselines for the result event, which reports differences: 50 points stored here and 130
      // after the race are told as 80.
      pointsBefore_ = e_.prefs().GetInt("ScorePartidaGanada");
      coinsBefore_ = e_.prefs().GetInt("Score");
      if (!e_.LoadSceneNow(kHome)) {
        Fail(OnlineFailure::Stuck, std::string("cannot load the home scene '") + kHome + "' " + SeeTheLog(e_.log()));
        break;
      }
      // Created before the menu is touched in the Home phase, so the probe exists by the time the
      // first control starts a connection.
      EnsureProbe();
      Expect(Phase::Home);
      break;
    case Phase::Home:
      OnHome();
      break;
    case Phase::Connecting:
      if (connected_) {
        // Quick play has nothing left to press and only waits for the join; the other modes still
        // have to create or pick a room in OnLobby().
        Expect(plan_.mode == OnlinePlan::Mode::QuickPlay ? Phase::Joining : Phase::Lobby);
      } else if (TimedOut()) {
        Fail(OnlineFailure::NoServer, "no answer from the room server within " +
                                          std::to_string(networkTimeout.count()) + " s");
      }
      break;
    case Phase::Lobby:
      OnLobby();
      break;
    case Phase::Joining:
      if (TimedOut()) {
        // In Join mode a join without an answer is blamed on the named room; for the other modes
        // it counts as the game being stuck.
        Fail(plan_.mode == OnlinePlan::Mode::Join ? OnlineFailure::RoomUnavailable : OnlineFailure::Stuck,
             plan_.mode == OnlinePlan::Mode::Join
                 ? "room '" + plan_.room + "' did not take this player (it is full or closed)"
                 : std::string("no room was joined"));
      }
      break;
    case Phase::InRoom:
      WatchRoom();
      // The result manager's object marks a scene as a course. Until it appears the driver keeps
      // waiting, with the timer running since the room was joined.
      if (e_.FindObject("ManagerObjetos")) {
        seen_.course = e_.sceneName();
        autopilot_.Reset();
        // rowsSeen_ is an index into the rows of table_, so the two are reset together; an old
        // index would skip the first arrivals of the new table.
        rowsSeen_ = 0;
        table_.Reset();
        report_.Online(Now(), OnlineEvent{"course", {}}.Add("scene", seen_.course));
        Expect(Phase::Course);
      } else if (TimedOut()) {
        Fail(OnlineFailure::Stuck, "the room '" + seen_.room + "' loaded no course");
      }
      break;
    case Phase::Course:
      OnCourse();
      break;
    case Phase::Leaving: {
      Network& net = Net(e_);
      if (!net.InRoom()) {
        Finish();
      } else if (std::chrono::steady_clock::now() - phaseSince_ > std::chrono::seconds(3)) {
        // The panel's control took this device home without leaving the room: leave it.
        net.LeaveRoom();
        // Restarts the 3 s wait, so LeaveRoom() is asked again every 3 s until the room is really
        // left.
        Expect(Phase::Leaving);
      }
      break;
    }
    case Phase::Done:
    case Phase::Failed:
      return false;
  }
  // Read after the switch, because the phase just run may have ended play; the caller then learns
  // of it in the same frame.
  return phase_ != Phase::Done && phase_ != Phase::Failed;
}

void OnlineDriver::OnHome() {
  DatosLocales* profile = e_.FindObjectOfType<DatosLocales>();
  if (!profile || !profile->nameEntry || !profile->nameEntry->Type(plan_.name)) {
    Fail(OnlineFailure::Stuck, "the home scene has no name entry that takes input");
    return;
  }
  Net(e_).SetNickName(plan_.name);
  // Set before any control is pressed, so that the value is in place when the menu goes on to make
  // a room.
  if (MenuManager* menu = e_.FindObjectOfType<MenuManager>()) menu->bots = plan_.bots;
  const char* control = plan_.mode == OnlinePlan::Mode::QuickPlay ? "Connect" : "MetodoOnline";
  // Only Create mode has a second choice: if "MetodoOnline" cannot be pressed, "Create" is tried.
  // The failure text still names the first control.
  if (!PressControl(control) && !(plan_.mode == OnlinePlan::Mode::Create && PressControl("Create"))) {
    Fail(OnlineFailure::Stuck, std::string("the home scene's online menu has no control calling '") + control + "'");
    return;
  }
  Expect(Phase::Connecting);
}

void OnlineDriver::OnLobby() {
  Network& net = Net(e_);
  if (plan_.mode == OnlinePlan::Mode::Create) {
    if (!net.IsConnected()) return;
    MenuManager* menu = e_.FindObjectOfType<MenuManager>();
    Button* create = FindControlCalling(e_, "Create");
    if (!menu || !create) {
      Fail(OnlineFailure::Stuck, "the online menu has no control calling 'Create'");
      return;
    }
    // The name has to be typed before the create control is pressed, as the driver hands it over
    // through this field alone.
    if (!menu->roomName || !menu->roomName->Type(plan_.room)) {
      Fail(OnlineFailure::Stuck, "the online menu has no room name field that takes input");
      return;
    }
    if (!create->Press()) {
      Fail(OnlineFailure::Stuck, "the online menu's create control is not interactable");
      return;
    }
    Expect(Phase::Joining);
    return;
  }
  // Join by name: tap the room's entry once the lobby's list shows it. A room reported again
  // gets another entry; the newest tells its state.
  ListinRooms* entry = nullptr;
  // There is no break on purpose: the last match is kept, which is how the newest of several
  // entries for one room is chosen.
  for (ListinRooms* l : e_.FindObjectsOfType<ListinRooms>())
    if (l->roomInfo.name == plan_.room) entry = l;
  if (!entry) {
    // A missing entry is normal at first, since the list may not have arrived yet; it becomes a
    // failure only when the Lobby phase has timed out.
    if (TimedOut())
      Fail(OnlineFailure::RoomUnavailable,
           "room '" + plan_.room + "' is not in the lobby's room list (it does not exist, or is closed or hidden)");
    return;
  }
  const RoomInfo& info = entry->cacheinfo;
  // Checked before tapping, so a room with 8 of 8 players fails at once with its numbers instead
  // of waiting for the Joining timeout.
  if (info.playerCount >= info.maxPlayers) {
    Fail(OnlineFailure::RoomUnavailable, "room '" + plan_.room + "' is full (" + std::to_string(info.playerCount) +
                                             " of " + std::to_string(info.maxPlayers) + " players)");
    return;
  }
  Button* tap = nullptr;
  // The control is found by what it calls and on which entry, so another room's button is not
  // taken. Only if none matches is a button under the entry itself used.
  for (Button* b : e_.FindObjectsOfType<Button>())
    for (const UiAction& a : b->onClick)
      if (a.method == "Joinroom_act" && a.target.Get() == entry) tap = b;
  if (!tap) tap = entry->gameObject().GetComponentInChildren<Button>();
  if (!tap || !tap->Press()) {
    Fail(OnlineFailure::Stuck, "the room list's entry for '" + plan_.room + "' has no control to tap");
    return;
  }
  Expect(Phase::Joining);
}

void OnlineDriver::WatchRoom() {
  const Room* room = Net(e_).CurrentRoom();
  if (!room) return;
  // Reports the change from open to closed, not the state, so a room that stays closed is told
  // once although this runs every step.
  if (wasOpen_ && !room->isOpen()) {
    seen_.roomClosed = true;
    report_.Online(Now(), OnlineEvent{"room_closed", {}}
                              .Add("players", room->playerCount())
                              .Add("max", room->maxPlayers())
                              .Add("visible", room->isVisible()));
  }
  wasOpen_ = room->isOpen();
}

void OnlineDriver::ReportArrivals() {
  if (!table_) table_ = Ref<PositionsTable>(e_.FindObjectOfType<PositionsTable>());
  PositionsTable* table = table_.Get();
  if (!table || !table->panelPositionsTable) return;
  const auto& rows = table->panelPositionsTable->children();
  const SceneObject* own = FindOwnCharacter(e_);
  const SceneObject* label = own ? own->FindChild("nombre") : nullptr;
  const TextMesh* ownName = label ? label->GetComponent<TextMesh>() : nullptr;
  // The index persists between steps, so each row is looked at once. Rows that are skipped are
  // passed for good, not tried again later.
  for (; rowsSeen_ < rows.size(); ++rowsSeen_) {
    const Text* t = rows[rowsSeen_]->GetComponent<Text>();
    if (!t) continue;
    // A row reads "<place>. <name>".
    const auto dot = t->text.find(". ");
    int place = 0;
    if (dot == std::string::npos) continue;
    const auto r = std::from_chars(t->text.data(), t->text.data() + dot, place);
    // The digits have to reach the dot exactly: "2. Bob" gives place 2 and the name "Bob", while
    // "2x. Bob" is skipped. The first ". " splits the row, so a name may contain another.
    if (r.ec != std::errc() || r.ptr != t->text.data() + dot) continue;
    const std::string name = t->text.substr(dot + 2);
    seen_.arrivals.push_back(name);
    report_.Online(Now(), OnlineEvent{"arrival", {}}
                              .Add("place", place)
                              .Add("name", name)
                              .Add("own", ownName && ownName->text == name));
  }
}

void OnlineDriver::OnCourse() {
  // Checked before anything is read from the scene; the deliberate way out goes through the
  // Leaving phase, so a change seen here was not the driver's.
  if (e_.sceneName() != seen_.course) {
    Fail(OnlineFailure::Stuck, "the course '" + seen_.course + "' was left for '" + e_.sceneName() + "'");
    return;
  }
  WatchRoom();
  const OnlineCourseView view = ReadOnlineCourse(e_);
  if (!view.found) {
    Fail(OnlineFailure::Stuck, "course '" + seen_.course + "' has no online result manager on 'ManagerObjetos'");
    return;
  }
  ReportArrivals();
  WatchPlace();
  WatchClock(view.clock, view.raceOn);
  if (e_.time() >= nextRoundTrip_) {
    nextRoundTrip_ = e_.time() + 1.0;
    // Round trips are taken only from an EnetNetwork, and zero readings are dropped. With another
    // network the list stays empty and the result carries no rtt values.
    if (const auto* udp = dynamic_cast<const EnetNetwork*>(&Net(e_)); udp && udp->roundTripMs() > 0)
      roundTrips_.push_back(udp->roundTripMs());
  }
  // Latched, so the place survives if the panel is hidden later.
  if (!seen_.arrived && view.arrived) {
    seen_.arrived = true;
    seen_.place = view.place;
    // Ten points less for each place behind the first: with winPoints 100, place 1 expects 100 and
    // place 3 expects 80.
    seen_.expectedPoints = view.winPoints - 10 * (view.place - 1);
  }
  if (!view.raceOver) {
    if (!plan_.person) {  // a person's hands are their own
      // After the arrival the autopilot is no longer stepped and the stick is held at zero, so the
      // character is not steered on while others still race.
      if (!seen_.arrived) autopilot_.Update();
      else if (auto* stick = e_.FindObjectOfType<VirtualJoystick>()) stick->SetAxes(0, 0);
    }
    if (report_.WantsProgress())
      report_.Progress(Now(), seen_.course + ": clock " + view.clock + ", " +
                                  (seen_.arrived ? "arrived " + std::to_string(seen_.place)
                                   : plan_.person ? std::string("a person plays")
                                                 : std::string(autopilot_.phaseName()) +
                                                       (autopilot_.phase() == OnlineAutopilot::Phase::Racing
                                                            ? ", heading for " + autopilot_.target()
                                                            : std::string())) +
                                  ", " + std::to_string(seen_.arrivals.size()) + " arrived");
    if (Now() > kCourseLimitSeconds) Fail(OnlineFailure::Stuck, "course '" + seen_.course + "' did not end");
    return;
  }
  // Runs on the first step that sees the race over; later steps only wait and then press the
  // panel's control.
  if (!resultTold_) {
    resultTold_ = true;
    raceOverAt_ = e_.time();
    Prefs& p = e_.prefs();
    seen_.points = p.GetInt("ScorePartidaGanada") - pointsBefore_;
    seen_.alive = view.alive;
    // Has to come before the event is built, since the rigs fill several of its fields and their
    // number stands in for the player count when there is no room.
    ReadRigs();
    OnlineEvent r{"result", {}};
    const Room* room = Net(e_).CurrentRoom();
    r.Add("room", seen_.room).Add("players", room ? room->playerCount() : static_cast<int>(seen_.rigs.size()));
    r.Add("scene", seen_.course).Add("arrived", seen_.arrived);
    if (seen_.arrived) r.Add("place", seen_.place);
    r.Add("points", seen_.points).Add("expected", seen_.arrived ? seen_.expectedPoints : 0).Add("coins", p.GetInt("Score") - coinsBefore_).Add("alive", view.alive);
    std::string rigs;
    bool labelsOk = true;
    for (const Seen::Rig& g : seen_.rigs) {
      // Each rig reads "owner:label:skins", for example "2:Bob:0+3", with "bot" in place of the
      // owner number for a bot.
      rigs += (rigs.empty() ? "" : ", ") + (g.bot ? std::string("bot") : std::to_string(g.owner)) + ":" + g.label +
              ":" + g.skins;
      labelsOk = labelsOk && g.labelIsOwners;
    }
    // Adding 0.5 before the cast rounds to the nearest millisecond: a stall of 1.0167 s becomes
    // 1017.
    r.Add("rigs", rigs).Add("labels_ok", labelsOk).Add("clock_back", seen_.clockBack)
        .Add("clock_stall_ms", static_cast<int>(seen_.clockStall * 1000.0 + 0.5))
        .Add("place_wait_ms", seen_.placeWaitMs);
    if (!roundTrips_.empty()) {
      // Sorted as a copy, which leaves the samples in time order. With 5 samples the median is
      // index 2 and the 99th percentile index 4, the largest.
      std::vector<std::uint32_t> rt = roundTrips_;
      std::sort(rt.begin(), rt.end());
      r.Add("rtt_p50_ms", static_cast<int>(rt[rt.size() / 2]))
          .Add("rtt_p99_ms", static_cast<int>(rt[std::min(rt.size() - 1, rt.size() * 99 / 100)]));
    }
    report_.Online(Now(), r);
    return;
  }
  if (e_.time() - raceOverAt_ < kReadResultSeconds) return;
  if (!view.resultControl || !view.resultControl->Press()) {
    Fail(OnlineFailure::Stuck, "course '" + seen_.course + "': the result panel has no control to press");
    return;
  }
  Expect(Phase::Leaving);
}

void OnlineDriver::WatchPlace() {
  // From the own finish reported to the master's order placing it, in wall time: what the
  // player waits for its place, about one round trip.
  if (seen_.placeWaitMs >= 0) return;
  SceneObject* holder = e_.FindObject("ManagerObjetos");
  const ManagerWinner* m = holder ? holder->GetComponent<ManagerWinner>() : nullptr;
  const SceneObject* own = FindOwnCharacter(e_);
  if (!m || !own) return;
  const auto now = std::chrono::steady_clock::now();
  // Only the first step that sees the report starts the timer. A place that shows without a report
  // having been seen counts as a wait of 0, and either way the first value is final.
  if (m->Reporting(*own) && !reportingSince_) reportingSince_ = now;
  if (m->PlaceOf(*own) > 0)
    seen_.placeWaitMs =
        reportingSince_ ? static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - *reportingSince_).count()) : 0;
}

void OnlineDriver::WatchClock(const std::string& shown, bool raceOn) {
  const auto colon = shown.find(':');
  int m = 0, sec = 0;
  if (colon == std::string::npos ||
      std::from_chars(shown.data(), shown.data() + colon, m).ec != std::errc() ||
      std::from_chars(shown.data() + colon + 1, shown.data() + shown.size(), sec).ec != std::errc())
    return;
  // "1:05" becomes 65. Text that does not parse has returned above and leaves the last values
  // untouched.
  const int value = m * 60 + sec;
  // A new master goes on from the last values it read, which may be a step behind ours.
  const bool settling = e_.time() - masterSwitchedAt_ < 3.0;
  // The clock counts down, so a larger value is a step back. The change from lobby countdown to
  // race clock may jump upwards, hence the test that raceOn is unchanged.
  if (lastClock_ >= 0 && raceOn == lastRaceOn_ && value > lastClock_ && !settling) ++seen_.clockBack;
  // The longest the race clock stood still: a second between two changes, longer while a
  // lost master is being noticed.
  if (value != lastClock_) {
    // Both this reading and the one before must belong to the race, which keeps the lobby
    // countdown's last interval out of the stall.
    if (raceOn && lastRaceOn_ && clockChangedAt_ >= 0)
      seen_.clockStall = std::max(seen_.clockStall, e_.time() - clockChangedAt_);
    clockChangedAt_ = e_.time();
  }
  lastClock_ = value;
  lastRaceOn_ = raceOn;
}

void OnlineDriver::ReadRigs() {
  seen_.rigs.clear();
  const Room* room = Net(e_).CurrentRoom();
  for (SceneObject* o : e_.FindObjectsWithTag("Player")) {
    const NetworkView* view = o->GetComponent<NetworkView>();
    if (!view) continue;
    Seen::Rig g;
    g.owner = view->owner();
    // Several skins can be active at once, and all are listed: active indices 0 and 3 give "0+3",
    // none gives an empty string.
    if (const SelecCharacterInGame* skin = o->GetComponent<SelecCharacterInGame>())
      for (std::size_t i = 0; i < skin->Characters.size(); ++i)
        if (skin->Characters[i] && skin->Characters[i]->activeSelf())
          g.skins += (g.skins.empty() ? "" : "+") + std::to_string(i);
    if (const SceneObject* label = o->FindChild("nombre"))
      if (const TextMesh* t = label->GetComponent<TextMesh>()) g.label = t->text;
    const Player* p = room ? room->GetPlayer(g.owner) : nullptr;
    // An empty label never counts as a match, and neither does a rig whose owner is no longer
    // found in the room.
    g.labelIsOwners = p && !g.label.empty() && p->nickName == g.label;
    seen_.rigs.push_back(std::move(g));
  }
  // The room's bots: the master's, named and dressed from its roster.
  for (const NetworkBot* b : e_.FindObjectsOfType<NetworkBot>()) {
    // Bots that have not entered are left out; those listed keep owner 0 and are told apart by the
    // bot flag.
    if (!b->entered()) continue;
    Seen::Rig g;
    g.bot = true;
    g.skins = std::to_string(b->look());
    if (const SceneObject* label = b->gameObject().FindChild("nombre"))
      if (const TextMesh* t = label->GetComponent<TextMesh>()) g.label = t->text;
    g.labelIsOwners = !g.label.empty() && g.label == b->botName();
    seen_.rigs.push_back(std::move(g));
  }
}

void OnlineDriver::Finish() {
  // Fail() sets the Failed phase and calls this method again, and that inner call reports the
  // profile and disconnects. Hence the return, which keeps both from happening twice.
  if (rejoining_ && phase_ != Phase::Failed) {
    // Played to its end here, but the room never heard the rest of it.
    rejoining_ = false;
    const ServerSettings& s = Net(e_).settings();
    Fail(OnlineFailure::ServerGone, "the connection to the room server at " + s.address + ":" + std::to_string(s.port) +
                                        " was lost during the room and could not be made again");
    return;
  }
  if (phase_ != Phase::Failed) phase_ = Phase::Done;
  Prefs& p = e_.prefs();
  report_.Profile(Now(), {p.GetInt("Score"), p.GetInt("ScorePartidaGanada"), p.GetString("NamePlayer")});
  Network& net = Net(e_);
  // Last, after the phase is final, so the probe ignores the disconnect this brings about.
  if (net.IsConnected()) net.Disconnect();
}

}  // namespace pr
