/*
 * Fills an online race with bots once the lobby is over. Every peer watches the clock in Update
 * and switches itself off when the lobby ends, but only the master goes on to EntrarBots. That
 * sizes the group with BotCount, draws a look and a name for each rig, and sends them out as a
 * buffered call, so the random draws happen on one peer and the others receive the results.
 */
#include "bots/ManagerBotsOnline.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "bots/NetworkBot.h"
#include "platform/net/Network.h"
#include "platform/net/NetworkView.h"

namespace pr {

void ManagerBotsOnline::Validate(const ManagerBotsOnline& c, Validation& v) {
  if (c.bots.empty()) v.Fail("bots", "an online course needs its bot rigs; there are none");
  for (std::size_t i = 0; i < c.bots.size(); ++i) {
    const SceneObject* b = c.bots[i].Get();
    if (!b)
      v.Fail("bots", "entry " + std::to_string(i) + " is not set");
    else if (!b->GetComponent<NetworkBot>())
      v.Fail("bots", "entry " + std::to_string(i) + " ('" + b->name() + "') has no NetworkBot");
  }
  // The set drops duplicates, so a name listed twice counts once toward the number needed.
  const std::set<std::string> names(c.nombresIA.begin(), c.nombresIA.end());
  if (names.size() < c.bots.size())
    v.Fail("nombresIA", "needs a different name for each of the " + std::to_string(c.bots.size()) + " bots, has " +
                            std::to_string(names.size()));
  if (!c.time) v.Fail("time", "is not set");
}

// With setting -1, 3 players and 6 slots the result is 8 - 3 = 5; a setting of 10 is cut to 6, and
// 9 players give -1, raised to 0. The inner max keeps the upper bound from falling below the lower
// one, which std::clamp requires.
int ManagerBotsOnline::BotCount(int setting, int players, int slots) {
  const int wanted = setting < 0 ? kCharacters - players : setting;
  return std::clamp(wanted, 0, std::max(0, slots));
}

void ManagerBotsOnline::Update() {
  if (done_ || !time || !time->GetFinLoby()) return;
  // Set before entering the bots, so the attempt is made once even if EntrarBots returns early.
  done_ = true;
  SetEnabled(false);
  if (Net(engine()).IsMasterClient()) EntrarBots();
}

void ManagerBotsOnline::EntrarBots() {
  Network& net = Net(engine());
  const Room* room = net.CurrentRoom();
  if (!room) return LogError("ManagerBotsOnline: not in a room; no bots");
  if (!net.IsMasterClient()) return LogError("ManagerBotsOnline: only the room's master enters bots");
  // A master that took over at the close finds the bots already in.
  for (const Ref<SceneObject>& b : bots)
    if (const NetworkBot* nb = b ? b->GetComponent<NetworkBot>() : nullptr; nb && nb->entered()) return;

  const int count = BotCount(room->bots(), room->playerCount(), static_cast<int>(bots.size()));
  // Names without repeats: a partial shuffle of the pool.
  std::vector<std::size_t> order(nombresIA.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  int entered = 0;
  for (int i = 0; i < count; ++i) {
    SceneObject* b = bots[static_cast<std::size_t>(i)].Get();
    NetworkView* view = b ? b->GetComponent<NetworkView>() : nullptr;
    // A skipped rig is not replaced by a later one, so fewer than `count` bots may enter.
    if (!view || !b->GetComponent<NetworkBot>()) {
      LogError("ManagerBotsOnline.bots: entry ", i, " is not an online bot; skipped");
      continue;
    }
    // Kept as the name when the pool has no entry left for this index.
    std::string name = "Bot" + std::to_string(i);
    if (static_cast<std::size_t>(i) < order.size()) {
      // Draws only from position i onward, since earlier positions are used up. With order 0 1 2
      // 3, a draw of k = 2 at i = 0 gives 2 1 0 3 and takes name 2; the next draw covers positions
      // 1 to 3.
      const auto k = static_cast<std::size_t>(engine().random().Range(i, static_cast<int>(order.size())));
      std::swap(order[static_cast<std::size_t>(i)], order[k]);
      name = nombresIA[order[static_cast<std::size_t>(i)]];
    }
    const int look = engine().random().Range(0, kLookCount);
    // The call reaches this peer too, so the master's own rig is dressed and activated by the same
    // path as the others.
    net.Rpc(*view, "EntrarBot", RpcTarget::AllBuffered, {Arg(look), Arg(name)});
    ++entered;
  }
  Log("ManagerBotsOnline: ", entered, " bot(s) entered for ", room->playerCount(), " player(s)");
}

}  // namespace pr
