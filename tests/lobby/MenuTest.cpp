/*
 * Takes the online menu through quick play, named rooms, the room list and the fixed room, with
 * each peer in its own engine. RegisterMenu builds the scene and wires its widgets into
 * MenuManager and MenuRoomListings, and Menus loads it on each peer. Network actions need several
 * frames to finish, so tests start one and then poll with RunUntil, or run a few frames, before
 * they read the room state. Status texts are read right after the call that sets them.
 */
#include <gtest/gtest.h>

#include <set>

#include "lobby/ListinRooms.h"
#include "lobby/MenuManager.h"
#include "lobby/MenuRoomListings.h"
#include "lobby/PruebaRoom.h"
#include "platform/net/Network.h"
#include "survival/OnlineRoom.h"

namespace pr {
namespace {

// The online menu as a scene: status line, connect button, perspective toggle, room-name
// field, the room list and its entry template; the course levels it may load.
void RegisterMenu(Engine& e) {
  e.RegisterScene("Menu", [](Engine& en) {
    Engine::BuildScope scope(en);
    auto& status = test::MakeObject(en, "Status").AddComponent<Text>();
    auto& connect = test::MakeObject(en, "Connect").AddComponent<Button>();
    auto& toggle = test::MakeObject(en, "Perspective").AddComponent<Toggle>();
    // Starts on so that the quick-play test can see the menu turn it off and lock it.
    toggle.isOn = true;
    auto& field = test::MakeObject(en, "RoomName").AddComponent<InputField>();
    SceneObject& column = test::MakeObject(en, "Column");
    auto& menu = test::MakeObject(en, "Menu").AddComponent<MenuManager>();
    menu.m_Status = &status;
    menu.m_ConnectButton = &connect;
    menu.m_PerspectiveToggle = &toggle;
    menu.roomName = &field;
    auto& list = test::MakeObject(en, "RoomList").AddComponent<MenuRoomListings>();
    list._content = &column.transform();
    // Entries are made from the template of this name, registered below, and are placed under
    // Column.
    list._roomListing = "Entry";
    test::MakeObject(en, "Fixed").AddComponent<PruebaRoom>();
  });
  e.RegisterTemplate("Entry", [](Engine& en, Transform* parent) -> SceneObject& {
    SceneObject& o = en.CreateObject("Entry", parent);
    SceneObject& label = en.CreateObject("Name", &o.transform());
    o.AddComponent<ListinRooms>()._text = &label.AddComponent<Text>();
    return o;
  });
  // The course levels are empty; they exist so that a load succeeds and sceneName() shows which
  // one was picked.
  e.RegisterScene("DemoRoom", [](Engine&) {});
  for (int k = 2; k <= 6; ++k) e.RegisterScene("DemoRoom " + std::to_string(k), [](Engine&) {});
}

struct Menus {
  test::OnlineRoom room;
  explicit Menus(int peers) : room(peers, RegisterMenu) {
    for (int i = 0; i < peers; ++i) room[i].LoadSceneNow("Menu");
  }
  // Needs the peer to be in the Menu scene, as the found pointer is dereferenced unchecked. Once a
  // course has loaded, the tests read the room through Net instead.
  MenuManager& menu(int i) { return *room[i].FindObjectOfType<MenuManager>(); }
  MenuRoomListings& list(int i) { return *room[i].FindObjectOfType<MenuRoomListings>(); }
  std::string status(int i) { return menu(i).m_Status->text; }
  // Seconds become frames at 60 per second, so the default allows 120. The condition is tested
  // before each frame and once more after the last, and false means it never held.
  bool RunUntil(const std::function<bool()>& done, double seconds = 2.0) {
    for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
      if (done()) return true;
      room.Run();
    }
    return done();
  }
};

TEST(Menu, QuickPlayConnectsJoinsOrCreatesAndTheFirstPlayerLoadsTheCourse) {
  Menus m(2);
  // Scene syncing has to be on before anyone connects, as the second player relies on it to end up
  // in the first player's level.
  EXPECT_TRUE(Net(m.room[0]).automaticallySyncScene);
  EXPECT_FALSE(m.menu(0).m_PerspectiveToggle->isOn);
  EXPECT_FALSE(m.menu(0).m_PerspectiveToggle->interactable);
  m.menu(0).Connect();
  EXPECT_EQ(m.status(0), "Connecting to Skorvan Network");
  EXPECT_EQ(Net(m.room[0]).gameVersion(), "2.2.4");
  EXPECT_FALSE(m.menu(0).m_ConnectButton->interactable);
  // No room yet: the random join fails and a nameless room of 8 is made.
  ASSERT_TRUE(m.RunUntil([&] { return m.room[0].sceneName() == "DemoRoom"; }));
  const Room* r = Net(m.room[0]).CurrentRoom();
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->name().empty());
  EXPECT_EQ(r->maxPlayers(), 8);

  // The second player joins that room; it does not load a level of its own choosing.
  m.menu(1).m_SceneName = "DemoRoom 3";
  m.menu(1).Connect();
  // Entering the room and changing the scene are separate steps, so the wait covers both.
  ASSERT_TRUE(m.RunUntil([&] { return Net(m.room[1]).InRoom() && m.room[1].sceneName() != "Menu"; }));
  EXPECT_EQ(m.room[1].sceneName(), "DemoRoom");
  EXPECT_EQ(Net(m.room[1]).CurrentRoom()->name(), r->name());
  EXPECT_EQ(m.room[0].sceneName(), "DemoRoom");
}

TEST(Menu, RandomOnLoadsOneOfTheFiveNumberedCourses) {
  Menus m(1);
  // rfind with position 0 matches only at the start of the string, which makes this a prefix
  // check.
  EXPECT_EQ(m.menu(0).seleccionarMapa().rfind("DemoRoom ", 0), 0u);
  std::set<std::string> seen;
  // With five equally likely levels, the chance that 200 draws miss any of them is far below one
  // in a billion, so the exact set comparison is stable.
  for (int k = 0; k < 200; ++k) seen.insert(m.menu(0).seleccionarMapa());
  EXPECT_EQ(seen, (std::set<std::string>{"DemoRoom 2", "DemoRoom 3", "DemoRoom 4", "DemoRoom 5", "DemoRoom 6"}));
  m.menu(0).random = true;
  m.menu(0).Connect();
  ASSERT_TRUE(m.RunUntil([&] { return m.room[0].sceneName() != "Menu"; }));
  // seen holds exactly the five numbered levels by now, so plain DemoRoom would fail here.
  EXPECT_TRUE(seen.count(m.room[0].sceneName())) << m.room[0].sceneName();
}

TEST(Menu, CreateAfterConnectDoesNothingAndCreateOrOnlineWhileDisconnectedOnlyEnterTheLobby) {
  {
    Menus m(1);
    Net(m.room[0]).ConnectUsingSettings();
    m.room.Run(2);
    // Connect and Create follow each other with no frame between them, so the random join is
    // already under way when Create is called.
    m.menu(0).Connect();
    m.menu(0).roomName->text = "Sala";
    m.room[0].Call(m.menu(0), "Create");
    m.room.Run(10);
    ASSERT_TRUE(Net(m.room[0]).InRoom());
    EXPECT_NE(Net(m.room[0]).CurrentRoom()->name(), "Sala") << "the random join's room, not a created one";
  }
  for (bool online : {false, true}) {
    Menus m(1);
    if (online) {
      m.menu(0).MetodoOnline();
      EXPECT_EQ(m.status(0), "");
    } else {
      m.menu(0).roomName->text = "Sala";
      m.room[0].Call(m.menu(0), "Create");
      EXPECT_EQ(m.status(0), "Connecting to Skorvan Network");
    }
    ASSERT_TRUE(m.RunUntil([&] { return Net(m.room[0]).InLobby(); })) << online;
    // Extra frames after reaching the lobby show that no delayed join or creation follows, even
    // with a room name typed in.
    m.room.Run(10);
    EXPECT_FALSE(Net(m.room[0]).InRoom()) << online;
    EXPECT_FALSE(m.menu(0).m_IsConnecting);
  }
}

TEST(Menu, CreateWhileConnectedMakesANamedRoomOfTheMenusSize) {
  Menus m(1);
  // 6 differs from the 8 seats seen in the quick-play test, so the room size must come from this
  // field.
  m.menu(0).m_MaxPlayerCount = 6;
  m.menu(0).MetodoOnline();
  // Create makes a room only when the peer is already connected; called while disconnected it
  // would just enter the lobby, as the test above shows.
  ASSERT_TRUE(m.RunUntil([&] { return Net(m.room[0]).InLobby(); }));
  m.menu(0).roomName->text = "Sala";
  m.room[0].Call(m.menu(0), "Create");
  EXPECT_EQ(m.status(0), "Creating a room.");
  ASSERT_TRUE(m.RunUntil([&] { return Net(m.room[0]).InRoom(); }));
  EXPECT_EQ(Net(m.room[0]).CurrentRoom()->name(), "Sala");
  EXPECT_EQ(Net(m.room[0]).CurrentRoom()->maxPlayers(), 6);
}

RoomInfo Info(const std::string& name, int count, int max, bool removed = false) {
  RoomInfo r;
  r.name = name;
  r.playerCount = count;
  // The room size is stored in eight bits, so max should stay within 0 to 255; other values would
  // wrap.
  r.maxPlayers = static_cast<std::uint8_t>(max);
  r.removedFromList = removed;
  return r;
}

TEST(RoomList, EveryReportMakesAnEntryAndARemovalTakesTheFirstMatchOnly) {
  Menus m(1);
  MenuRoomListings& list = m.list(0);
  // Reports are not merged by name, so the second A gets its own entry and the list grows to
  // three.
  list.OnRoomListUpdate({Info("A", 1, 8), Info("B", 2, 8), Info("A", 2, 8)});
  ASSERT_EQ(list.listins.size(), 3u);
  EXPECT_EQ(list.listins[0]->_text->text, "A");
  EXPECT_TRUE(m.room[0].log().Has("B"));
  // Removing A drops only the first of its two entries, leaving B and then the A with two players.
  // Z was never listed, so its removal changes nothing.
  list.OnRoomListUpdate({Info("A", 0, 8, true), Info("Z", 0, 8, true)});
  m.room.Run();
  ASSERT_EQ(list.listins.size(), 2u);
  EXPECT_EQ(list.listins[0]->roomInfo.name, "B");
  EXPECT_EQ(list.listins[1]->cacheinfo.playerCount, 2) << "the second report of A stays";
  EXPECT_EQ(m.room[0].FindObject("Column")->children().size(), 2u);
}

TEST(RoomList, ATapJoinsARoomWithASeatLeftAndNeverAFullOne) {
  Menus m(2);
  // Peer 0 makes a room of 2; peer 1 sees it in its lobby list.
  Net(m.room[0]).ConnectUsingSettings();
  m.menu(1).MetodoOnline();
  m.room.Run(3);
  RoomOptions two;
  // Peer 0 takes one of the two seats, so the real room still has space for peer 1 throughout the
  // test.
  two.maxPlayers = 2;
  Net(m.room[0]).CreateRoom("Sala", two);
  ASSERT_TRUE(m.RunUntil([&] { return !m.list(1).listins.empty(); }));
  ListinRooms& entry = *m.list(1).listins.back();
  EXPECT_EQ(entry._text->text, "Sala");

  // These counts are fed to the entry by hand while the real room has a free seat, so a refusal
  // can only come from the entry's own check. 0 of 0 is refused just like 2 of 2.
  for (const RoomInfo& full : {Info("Sala", 2, 2), Info("Sala", 0, 0)}) {
    entry.SetRoomInfo(full);
    entry.Joinroom_act();
    m.room.Run(5);
    EXPECT_FALSE(Net(m.room[1]).InRoom()) << full.playerCount << "/" << int(full.maxPlayers);
  }
  entry.SetRoomInfo(Info("Sala", 1, 2));
  entry.Joinroom_act();
  ASSERT_TRUE(m.RunUntil([&] { return Net(m.room[1]).InRoom(); }));
  EXPECT_EQ(Net(m.room[1]).CurrentRoom()->name(), "Sala");
}

TEST(PruebaRoom, JoinsOrCreatesTheFixedRoom) {
  Menus m(2);
  for (int i = 0; i < 2; ++i) Net(m.room[i]).ConnectUsingSettings();
  m.room.Run(2);
  m.room[0].FindObjectOfType<PruebaRoom>()->OnEnter();
  // Peer 0 must be inside before peer 1 enters, so that one call takes the create path and the
  // other the join path.
  ASSERT_TRUE(m.RunUntil([&] { return Net(m.room[0]).InRoom(); }));
  m.room[1].FindObjectOfType<PruebaRoom>()->OnEnter();
  ASSERT_TRUE(m.RunUntil([&] { return Net(m.room[1]).InRoom(); }));
  EXPECT_EQ(Net(m.room[1]).CurrentRoom()->name(), "InicioPedestal2");
  EXPECT_EQ(Net(m.room[1]).CurrentRoom()->playerCount(), 2);
  EXPECT_EQ(Net(m.room[1]).CurrentRoom()->maxPlayers(), 0) << "the service's default size";
}

}  // namespace
}  // namespace pr
