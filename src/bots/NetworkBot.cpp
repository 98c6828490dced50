/*
 * Switches an online bot between being driven here and following its owner's stream. EntrarBot
 * dresses and activates the rig, and from then on Update compares view ownership with driving_ and
 * calls Drive when they differ. Meanwhile OnViewStream keeps the latest route state received,
 * which Drive hands to IARun when this peer takes over.
 */
#include "bots/NetworkBot.h"

#include "bots/SkinsIA.h"
#include "platform/bt/BehaviorTree.h"
#include "platform/character/NetworkCharacter.h"
#include "platform/nav/NavAgent.h"
#include "platform/net/Network.h"
#include "platform/net/NetworkView.h"

namespace pr {

void NetworkBot::Validate(const NetworkBot& c, Validation& v) {
  const SceneObject& o = c.gameObject();
  if (!o.GetComponent<NetworkView>()) v.Fail("", "an online bot needs a NetworkView on its object");
  if (!o.GetComponent<NetworkCharacter>()) v.Fail("", "an online bot needs a NetworkCharacter on its object");
  if (!o.GetComponent<IARun>()) v.Fail("", "an online bot needs its route runner (IARun) on its object");
  if (!o.GetComponent<BehaviorTree>()) v.Fail("", "an online bot needs a BehaviorTree on its object");
  if (!o.GetComponent<NavAgent>()) v.Fail("", "an online bot needs a NavAgent on its object");
  if (!o.GetComponent<SkinsIA>()) v.Fail("", "an online bot needs a SkinsIA (looks and name label) on its object");
}

NetworkView* NetworkBot::View() const {
  // Looked up on first use and then cached; while no view is found, OwnedHere is false and the bot
  // is treated as a follower.
  if (!view_) view_ = gameObject().GetComponent<NetworkView>();
  return view_.Get();
}

bool NetworkBot::OwnedHere() const {
  const NetworkView* view = View();
  return view && view->IsMine();
}

void NetworkBot::EntrarBot(std::int32_t look, std::string name) {
  // Entry calls can arrive more than once, as a new master sends its own; the first one wins.
  if (entered_) return;
  SkinsIA* skins = gameObject().GetComponent<SkinsIA>();
  if (!skins) return LogError("NetworkBot on '", gameObject().name(), "': no SkinsIA to dress the bot");
  if (look < 0 || static_cast<std::size_t>(look) >= skins->skinsIa.size() || !skins->skinsIa[look]) {
    LogError("NetworkBot on '", gameObject().name(), "': no look numbered ", look, "; the first is worn");
    look = 0;
  }
  // Set only after the SkinsIA check, so a call that fails there leaves the bot free to be entered
  // later.
  entered_ = true;
  look_ = look;
  name_ = std::move(name);
  // Sets every look on or off, so exactly the chosen one shows whatever was active before; unset
  // entries are passed over.
  for (std::size_t i = 0; i < skins->skinsIa.size(); ++i)
    if (SceneObject* s = skins->skinsIa[i].Get()) s->SetActive(static_cast<std::int32_t>(i) == look_);
  if (skins->nombreIA) skins->nombreIA->text = name_;
  // Who drives it is settled before its components first run.
  driving_ = OwnedHere();
  Drive(driving_);
  gameObject().SetActive(true);
}

void NetworkBot::Update() {
  if (!entered_) return;
  const bool mine = OwnedHere();
  // Drive runs only when ownership changes; repeating it each frame would hand IARun the saved
  // state again and again.
  if (mine == driving_) return;
  driving_ = mine;
  Drive(mine);
  // The room lets go of the calls of a player who leaves: the new master keeps the bot's
  // entry for the peers that come later.
  if (mine)
    if (NetworkView* view = View())
      Net(engine()).Rpc(*view, "EntrarBot", RpcTarget::OthersBuffered, {Arg(look_), Arg(name_)});
}

void NetworkBot::Drive(bool mine) {
  SceneObject& o = gameObject();
  NetworkCharacter* character = o.GetComponent<NetworkCharacter>();
  IARun* run = o.GetComponent<IARun>();
  BehaviorTree* tree = o.GetComponent<BehaviorTree>();
  NavAgent* agent = o.GetComponent<NavAgent>();
  // A follower gets its position from the stream, so the tree, runner and agent are all switched
  // off to keep them from moving the bot as well.
  if (!mine) {
    if (character) character->FollowOwner();
    if (tree) tree->SetEnabled(false);
    if (run) run->SetEnabled(false);
    if (agent) agent->SetEnabled(false);
    return;
  }
  if (character) character->TakeOver();
  // With no state received, as when the master first enters the bot, the runner starts its route
  // from the beginning. The state has to be handed over before the tree is enabled, because
  // OnStart is where it is used.
  if (run && haveState_) {
    run->ResumeFrom(state_);
    Log("NetworkBot '", o.name(), "': taken over at route cursor ", state_.indexRuta);
  }
  if (agent) agent->SetEnabled(true);
  if (run) run->SetEnabled(true);
  if (tree) tree->SetEnabled(true);
}

// Writer and reader must handle the same seven values in the same order and types; a field added
// to RouteState needs a line in both halves.
void NetworkBot::OnViewStream(ViewStream& stream) {
  if (stream.IsWriting()) {
    const IARun* run = gameObject().GetComponent<IARun>();
    // Without a runner the default state is sent, so the stream keeps its shape.
    const IARun::RouteState st = run ? run->SaveState() : IARun::RouteState{};
    stream.SendNext(static_cast<int>(st.addRandom));
    stream.SendNext(static_cast<int>(st.indexRuta));
    stream.SendNext(static_cast<int>(st.numRespawn));
    stream.SendNext(st.started);
    stream.SendNext(st.stop);
    stream.SendNext(st.atGoal);
    stream.SendNext(st.destination);
    return;
  }
  IARun::RouteState st;
  int addRandom = 0, indexRuta = 0, numRespawn = 0;
  // Values are read into locals first, so a short or mismatched stream leaves the last complete
  // state_ in place.
  if (!stream.ReceiveNext(addRandom) || !stream.ReceiveNext(indexRuta) || !stream.ReceiveNext(numRespawn) ||
      !stream.ReceiveNext(st.started) || !stream.ReceiveNext(st.stop) || !stream.ReceiveNext(st.atGoal) ||
      !stream.ReceiveNext(st.destination))
    return;
  st.addRandom = addRandom;
  st.indexRuta = indexRuta;
  st.numRespawn = numRespawn;
  state_ = st;
  haveState_ = true;
}

}  // namespace pr
