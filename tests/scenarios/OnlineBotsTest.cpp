// The bots of an online room on the shipped content: the master tops the room up at the
// close, every peer shows them, they race to the end under the master, and a new master or
// a late joiner takes them as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "bots/ManagerBotsOnline.h"
#include "bots/NetworkBot.h"
#include "lobby/MenuManager.h"
#include "platform/character/Health.h"
#include "platform/net/NetworkView.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Widgets.h"
#include "race/ControllerWiner.h"
#include "race/ManagerWinner.h"
#include "scenarios/OnlineRoom.h"

namespace pr {
namespace {

using test::OnlineRoom;

// Plays rooms of several engines in one process, from the menu through the lobby to the result,
// and compares what the peers show of the bots. MakeRoom has to come before StartRace, which waits
// until the lobby is over and the bots are entered on every peer. The helpers read one engine's
// state, so the same question can be put to each peer. The content test plays nothing: it damages
// a copy of the shipped scene and expects the check to name the damage.
ManagerWinner& Manager(Engine& e) { return *e.FindObject("ManagerObjetos")->GetComponent<ManagerWinner>(); }

// Bots that are in the scene but not yet entered are left out, so the size tells how many take
// part.
std::vector<NetworkBot*> Bots(Engine& e) {
  std::vector<NetworkBot*> out;
  for (NetworkBot* b : e.FindObjectsOfType<NetworkBot>())
    if (b->entered()) out.push_back(b);
  return out;
}

// Every character the peer shows, by the text of its name label.
std::multiset<std::string> Names(Engine& e) {
  // A multiset keeps repeated names, so a character shown twice makes the peers differ.
  std::multiset<std::string> out;
  auto label = [](SceneObject& o) {
    const SceneObject* n = o.FindChild("nombre");
    const TextMesh* t = n ? n->GetComponent<TextMesh>() : nullptr;
    return t ? t->text : std::string("?");
  };
  // A character's hitbox carries the "Player" tag too; asking for a network view counts each
  // player once.
  for (SceneObject* o : e.FindObjectsWithTag("Player"))
    if (o->GetComponent<NetworkView>()) out.insert(label(*o));
  for (NetworkBot* b : Bots(e)) out.insert(label(b->gameObject()));
  return out;
}

// Gives false while the manager or its text is absent, so it can be polled at any moment of a run.
bool RaceOver(Engine& e) {
  const SceneObject* o = e.FindObject("ManagerObjetos");
  const ManagerWinner* m = o ? o->GetComponent<ManagerWinner>() : nullptr;
  return m && m->textLoser && m->textLoser->activeInHierarchy();
}

// The view ID is the same on every peer and is what the arrival order holds, so it identifies a
// character across the room.
int ViewOf(SceneObject& o) { return o.GetComponent<NetworkView>()->viewID; }

bool Placed(Engine& e, SceneObject& o) {
  const auto& order = Manager(e).order();
  return std::find(order.begin(), order.end(), ViewOf(o)) != order.end();
}

// Peer 0 makes the room with `bots` and loads "DemoRoom"; the others join it.
void MakeRoom(OnlineRoom& room, int bots) {
  for (int i = 0; i < room.size(); ++i) ASSERT_TRUE(room[i].LoadSceneNow("InicioPedestal2")) << i;
  // Set before Connect, because connecting is what makes the room. The joining peers leave their
  // own value alone.
  room[0].FindObjectOfType<MenuManager>()->bots = bots;
  room[0].FindObjectOfType<MenuManager>()->Connect();
  // The others connect only once the first peer is in the course, so that they find its room
  // instead of making one.
  ASSERT_TRUE(room.RunUntil([&] { return room[0].sceneName() == "DemoRoom"; }, 5));
  for (int i = 1; i < room.size(); ++i) room[i].FindObjectOfType<MenuManager>()->Connect();
  ASSERT_TRUE(room.RunUntil([&] { return room.All([](Engine& e) { return e.sceneName() == "DemoRoom"; }); }, 5));
}

void StartRace(OnlineRoom& room, std::size_t bots) {
  // Two waits: up to 30 seconds for the lobby to end everywhere, then 2 more for the bot entries
  // to reach each peer.
  ASSERT_TRUE(room.RunUntil([&] { return room.All([](Engine& e) { return Manager(e).time->GetFinLoby(); }); }, 30));
  ASSERT_TRUE(room.RunUntil([&] { return room.All([&](Engine& e) { return Bots(e).size() == bots; }); }, 2))
      << "the bots are entered at the close, on every peer";
}

TEST(OnlineBots, TwoPlayersAndSixBotsRaceDemoRoomToTheEnd) {
  OnlineRoom room(2);
  MakeRoom(room, 6);
  StartRace(room, 6);
  for (int i = 0; i < room.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "peer " << i);
    const Room* r = Net(room[i]).CurrentRoom();
    EXPECT_EQ(r->playerCount(), 2) << "bots are no room players";
    EXPECT_EQ(r->maxPlayers(), 2) << "the room closed at its players";
    for (NetworkBot* b : Bots(room[i])) EXPECT_EQ(b->driving(), i == 0) << "the master runs the bots";
  }
  ASSERT_TRUE(room.RunUntil([&] { return room.All(RaceOver); }, 170));

  const std::multiset<std::string> names = Names(room[0]);
  EXPECT_EQ(names.size(), 8u);
  std::set<std::string> botNames;
  // The set drops duplicates, so six entries from six bots means that no name is used twice.
  for (NetworkBot* b : Bots(room[0])) botNames.insert(b->botName());
  EXPECT_EQ(botNames.size(), 6u) << "six different bot names";
  for (int i = 0; i < room.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "peer " << i);
    Engine& e = room[i];
    EXPECT_EQ(Names(e), names) << "every peer shows the same characters";
    EXPECT_EQ(Manager(e).order(), Manager(room[0]).order()) << "one order for the room";
    int botsPlaced = 0;
    for (NetworkBot* b : Bots(e)) {
      const bool placed = Placed(e, b->gameObject());
      botsPlaced += placed;
      // The race can end with bots still on the course, so a bot without a place passes as long as
      // it is alive.
      EXPECT_TRUE(placed || b->gameObject().GetComponent<Health>()->IsAlive()) << b->botName() << " arrived or races";
      // Looks travel with the entry: the same one everywhere.
      EXPECT_EQ(b->look(), room[0].FindObject(b->gameObject().name())->GetComponent<NetworkBot>()->look());
    }
    EXPECT_GT(botsPlaced, 0) << "bots are placed in the order";
    // Bots are placed but never paid: a player's points are what its place is worth.
    SceneObject* own = nullptr;
    for (SceneObject* o : e.FindObjectsWithTag("Player"))
      if (const NetworkView* v = o->GetComponent<NetworkView>(); v && v->IsMine()) own = o;
    ASSERT_NE(own, nullptr);
    // Bots take up places as well: a player third behind two bots has place 3 and earns 100 - 10 *
    // 2 = 80 points.
    const int place = Manager(e).PlaceOf(*own);
    ASSERT_GT(place, 0) << "the player arrived";
    EXPECT_EQ(e.prefs().GetInt("ScorePartidaGanada"), 100 - 10 * (place - 1));
    // The counter of who is left counts every character still racing.
    const Text* alive = e.FindObject("JugadoresVivos")->GetComponent<ControllerWiner>()->cantJugadoresVivos.Get();
    // Only the start of the text is compared: two players and six bots make 8.
    EXPECT_EQ(alive->text.substr(0, 2), "8/");
    for (const LogLine& l : e.log().Recent()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
  }
}

TEST(OnlineBots, BotsGoOnUnderTheNewMasterWhenTheMasterIsCut) {
  OnlineRoom room(2);
  MakeRoom(room, 6);
  StartRace(room, 6);
  // The condition is never true, so this simply runs the room for the full 8 seconds.
  room.RunUntil([] { return false; }, 8);  // the bots are under way
  Engine& other = room[1];
  std::map<std::string, Vec3> before;
  // Taken before the cut and keyed by bot name, as the reference for both distance checks below.
  for (NetworkBot* b : Bots(other)) before[b->botName()] = b->transform().position();

  // The master's connection is lost: it never says goodbye, and it plays no more.
  room.hub->DropConnection(*room.peers[0].net);
  room.peers[0].racing = false;
  ASSERT_TRUE(room.RunUntil([&] {
    const auto bots = Bots(other);
    return Net(other).IsMasterClient() &&
           std::all_of(bots.begin(), bots.end(), [](NetworkBot* b) { return b->driving(); });
  }, 1.0)) << "the new master takes the bots over within a second";
  // The bots keep running during the takeover, so the limit leaves room for that movement.
  for (NetworkBot* b : Bots(other))
    EXPECT_LT(glm::distance(b->transform().position(), before[b->botName()]), 8.0f)
        << b->botName() << " goes on from where it was";

  ASSERT_TRUE(room.RunUntil([&] { return RaceOver(other); }, 170));
  for (NetworkBot* b : Bots(other)) {
    SCOPED_TRACE(b->botName());
    // Stricter than in the test above: here every bot must have a place, being alive is not
    // enough.
    EXPECT_TRUE(Placed(other, b->gameObject())) << "it finished under the new master";
    EXPECT_GT(b->transform().position().z, before[b->botName()].z + 20.0f) << "it ran on";
  }
  for (const LogLine& l : other.log().Recent()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}

TEST(OnlineBots, ALateJoinerSeesEveryBotWithItsLookAndName) {
  OnlineRoom room(1);
  // StartRace is not used here, since it waits for the lobby to end and the joiner needs an open
  // room.
  MakeRoom(room, -1);
  // While the room is still open, the master enters its bots: one player, seven bots.
  room[0].FindObjectOfType<ManagerBotsOnline>()->EntrarBots();
  ASSERT_EQ(Bots(room[0]).size(), 7u);
  room.RunUntil([] { return false; }, 2);

  Engine& late = room.Add();
  ASSERT_TRUE(late.LoadSceneNow("InicioPedestal2"));
  late.FindObjectOfType<MenuManager>()->Connect();
  // The scene alone is not enough: the bots count only once their entries have reached the joiner.
  ASSERT_TRUE(room.RunUntil([&] { return late.sceneName() == "DemoRoom" && Bots(late).size() == 7u; }, 5));
  room.RunUntil([] { return false; }, 1);  // a few stream states
  for (NetworkBot* b : Bots(late)) {
    SCOPED_TRACE(b->gameObject().name());
    // A bot's object has the same name on every peer, which pairs the joiner's copy with the
    // master's.
    const NetworkBot* there = room[0].FindObject(b->gameObject().name())->GetComponent<NetworkBot>();
    EXPECT_FALSE(b->driving());
    EXPECT_EQ(b->botName(), there->botName());
    EXPECT_EQ(b->look(), there->look());
    // The joiner follows the master's stream, so its positions may differ slightly.
    EXPECT_LT(glm::distance(b->transform().position(), there->transform().position()), 2.0f)
        << "it stands where the master has it";
  }
  EXPECT_EQ(Names(late), Names(room[0]));
}

// The shipped "DemoRoom" with one thing of its bots broken is refused, naming what.
TEST(OnlineBotsContent, CheckRefusesAnOnlineCourseWhoseBotsAreIncomplete) {
  using Json = nlohmann::json;
  std::ifstream in(test::ShippedContentDir() + "/scenes/DemoRoom.json");
  const Json shipped = Json::parse(in);
  // Returns a reference into the document, so that a case's edit changes the scene itself. An
  // unknown id throws, so a renamed object cannot turn a case into one that breaks nothing.
  auto object = [](Json& doc, const std::string& id) -> Json& {
    for (Json& o : doc["objects"])
      if (o["id"] == id) return o;
    throw std::runtime_error("no object " + id);
  };
  // Each edit is the smallest that causes its fault: erase(20) takes the 21st waypoint of RutaA
  // and leaves 20, and six names are one short for seven bots.
  const struct {
    std::string fault;  // empty: the course as shipped
    std::function<void(Json&)> breakIt;
  } cases[] = {
      {"", [](Json&) {}},
      {"ManagerWinner: an online course needs its bots: no ManagerBotsOnline in the scene",
       [](Json& d) {
         auto& objs = d["objects"];
         objs.erase(std::remove_if(objs.begin(), objs.end(), [](const Json& o) { return o["id"] == "bots"; }),
                    objs.end());
       }},
      {"(in instance 'bot3' of scenes/Broken Room.json): IARun.RutaA: needs at least 21 waypoints, has 20",
       [&](Json& d) { object(d, "bot3")["overrides"]["rig"]["components"]["BehaviorTree"]["variables"]["RutaA"].erase(20); }},
      {"(in instance 'bot1' of scenes/Broken Room.json): SpawnBot.pointSpawns: has no entry for checkpoint",
       [&](Json& d) { object(d, "bot1")["overrides"]["rig"]["components"]["SpawnBot"]["pointSpawns"].erase(1); }},
      {"ManagerBotsOnline.nombresIA: needs a different name for each of the 7 bots, has 6",
       [&](Json& d) { object(d, "bots")["components"][0]["nombresIA"] = {"A", "B", "C", "D", "E", "F"}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.empty() ? "as shipped" : c.fault);
    TypeRegistry types;
    RegisterAllTypes(types);
    ContentLibrary lib(test::ShippedContentDir(), types);
    // Each case damages its own copy, so the faults do not add up.
    Json doc = shipped;
    c.breakIt(doc);
    // The expected texts contain "scenes/Broken Room.json", so this name and theirs must change
    // together.
    lib.AddSceneText("Broken Room", doc.dump());
    const auto faults = lib.CheckScene("Broken Room");
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    if (c.fault.empty()) {
      EXPECT_TRUE(faults.empty()) << all;
    } else {
      ASSERT_FALSE(faults.empty());
      // One edit may raise several faults; it is enough that the expected text is among them.
      EXPECT_NE(all.find(c.fault), std::string::npos) << all;
    }
  }
}

}  // namespace
}  // namespace pr
