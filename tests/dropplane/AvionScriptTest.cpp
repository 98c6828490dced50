#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "dropplane/AvionScript.h"
#include "dropplane/InicioVuelo.h"
#include "race/TimePlay.h"
#include "platform/net/Network.h"
#include "platform/ui/Widgets.h"
#include "survival/CourseFixture.h"
#include "survival/OnlineRoom.h"

namespace pr {
namespace {

const Vec3 kCentre(0, 100, 0);
constexpr float kSpeed = 20.0f;
constexpr float kDistance = 60.0f;  // the plane enters 60 away: zone (half 20) from 2 s to 4 s

// The sky over a course: the map centre, a launch zone around it, the plane (network view,
// rigid body, collider, AvionScript), the two cameras, the on-screen controls and the launch
// button. The "Rig" template is a player character standing on a ledge below -100.
AvionScript& BuildFlight(Engine& en, Vec3 centre) {
  {
    SceneObject& centro = test::MakeObject(en, "Centro", centre);
    test::MakeZone(en, "Zona", "ZonaLanzamiento", centre, Vec3(40, 20, 40));
    // Centred at -120 and 1 thick, the floor has its top at -119.5, which is the height at which
    // the tests place their rigs.
    test::MakeFloor(en, Vec3(0, -120, 0), Vec3(60, 1, 20), "Hangar");
    SceneObject& camAvion = test::MakeObject(en, "CamAvion", centre + Vec3(0, 10, -10));
    camAvion.AddComponent<Camera>();
    SceneObject& main = test::MakeObject(en, "Main Camera", Vec3(0, 8, -10));
    main.AddComponent<Camera>().isMain = true;
    main.AddComponent<AudioListener>();
    SceneObject& controls = test::MakeObject(en, "VirtualControls", Vec3(0), nullptr, "GameController");
    // Child order matters here: starting the flight hides children 1 and 2 and leaves child 0 on,
    // and the tests find them by these names.
    for (int i = 0; i < 3; ++i) test::MakeObject(en, "Control" + std::to_string(i), Vec3(0), &controls.transform());
    SceneObject& button = test::MakeObject(en, "Lanzar");
    button.AddComponent<Button>();

    // It waits above the zone; the master brings it down to the centre's height.
    SceneObject& plane = test::MakeObject(en, "Avion", centre + Vec3(0, 50, 0));
    plane.AddComponent<NetworkView>();
    auto& body = plane.AddComponent<Rigidbody>();
    // The script sets the velocity once and lets the body carry on. Gravity would add a downward
    // part to it and break the checks on speed and heading.
    body.useGravity = false;
    plane.AddComponent<BoxCollider>().size = Vec3(4, 2, 6);
    // The model is a child of its own because it is removed after the zone, while the plane object
    // with its script must stay readable.
    SceneObject& model = test::MakeObject(en, "Modelo", centre + Vec3(0, 50, 0), &plane.transform());
    auto& a = plane.AddComponent<AvionScript>();
    a.plane = &plane.transform();
    a.centerMap = &centro.transform();
    a.distance = kDistance;
    a.speed = kSpeed;
    a.camAvion = &camAvion;
    a.camPricipal = &main;
    a.MobilControl = &controls;
    a.buttonLaunch = &button;
    a.esteObjeto = &model;
    return a;
  }
}

void RegisterFlight(Engine& e, Vec3 centre = kCentre) {
  // The centre is captured by value, as the builder runs at scene load, after RegisterFlight has
  // returned. BuildFlight opens no build scope itself, so each builder holds one around the call.
  e.RegisterScene("Vuelo", [centre](Engine& en) {
    Engine::BuildScope scope(en);
    BuildFlight(en, centre);
  });
  // With the room's clock (a lobby of 6 s) and the starter at 4 s left.
  e.RegisterScene("VueloReloj", [](Engine& en) {
    Engine::BuildScope scope(en);
    AvionScript& a = BuildFlight(en, kCentre);
    SceneObject& clock = test::MakeObject(en, "Reloj", Vec3(0), nullptr, "Timer");
    clock.AddComponent<NetworkView>();
    auto& t = clock.AddComponent<TimePlay>();
    t.segundos = 6;
    t.timeActual = &test::MakeObject(en, "Hora").AddComponent<Text>();
    auto& start = test::MakeObject(en, "InicioVuelo").AddComponent<InicioVuelo>();
    start.avion = &a;
    start.reloj = &t;
    // The clock counts down from 6, so the flight is due about 2 s after the clock starts, when it
    // shows 0:04.
    start.segundosLobby = 4;
  });
  e.RegisterTemplate("Rig", [](Engine& en, Transform* parent) -> SceneObject& {
    test::Rig r = test::MakeCharacter(en, "Rig", Vec3(0));
    if (parent) r.root->transform().SetParent(parent);
    return *r.root;
  });
}

// Needs a loaded scene that holds an AvionScript, because the result of the lookup is dereferenced
// directly.
AvionScript& Plane(Engine& e) { return *e.FindObjectOfType<AvionScript>(); }
// Returns the first object visited with that name, or null if there is none. The tests rely on the
// null to show that an object has been removed.
SceneObject* Object(Engine& e, const std::string& name) {
  SceneObject* found = nullptr;
  e.ForEachObject([&](SceneObject& o) {
    if (!found && o.name() == name) found = &o;
  });
  return found;
}
// Every peer holds a copy of every rig, so the tag alone is not enough: the network view tells
// which one this peer owns. Throwing ends the test at once, since there is no reference to return.
SceneObject& OwnRig(Engine& e) {
  for (SceneObject* o : e.FindObjectsWithTag("Player"))
    if (auto* v = o->GetComponent<NetworkView>(); v && v->IsMine()) return *o;
  throw std::runtime_error("no own rig");
}

// Each peer places its character on the ledge below -100; then the flight starts everywhere.
struct Flight {
  test::OnlineRoom room;
  explicit Flight(int peers) : room(peers, [](Engine& e) { RegisterFlight(e); }) {
    room.Gather("Vuelo");
    for (int i = 0; i < room.size(); ++i) {
      // Peers 0, 1 and 2 stand at x = -10, -5 and 0, so the characters do not overlap on the
      // ledge. Stepping the room after each spawn lets it travel before the next peer spawns its
      // own.
      Net(room[i]).Instantiate("Rig", Vec3(-10.0f + 5.0f * static_cast<float>(i), -119.5f, 0), QuatIdentity());
      room.Run();
    }
    room.Run(5);
  }
  void Start() {
    // The start is a local call on each peer, not a network message, so a peer left out of this
    // loop would not begin its flight.
    for (int i = 0; i < room.size(); ++i) Plane(room[i]).inicioAvion();
  }
  // Runs until `peer`'s launch button shows (the plane is over the zone there).
  bool RunToZone(int peer) {
    // The predicate answers true for every other peer, which turns the wait for all into a wait
    // for one. The plane needs about 2 s to reach the zone, well inside the limit of 10.
    return RunUntilAll([&](Engine& e) { return &e != &room[peer] || Object(e, "Lanzar")->activeSelf(); }, 10.0);
  }
  // Counts one step of the room as 1/60 s, so 10 seconds allow 600 steps. The condition is tested
  // before each step, so one that already holds costs no time.
  bool RunUntilAll(const std::function<bool(Engine&)>& done, double seconds) {
    for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
      bool all = true;
      // The && stops asking after the first peer that is not done. A predicate with side effects
      // therefore runs for a later peer only once all the earlier ones are done.
      for (int i = 0; i < room.size(); ++i) all = all && done(room[i]);
      if (all) return true;
      room.Run();
    }
    return false;
  }
};

TEST(AvionScript, MasterFliesThePlaneAndTheOthersFollowItsStream) {
  Flight f(3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(Object(f.room[i], "Lanzar")->activeSelf()) << "hidden when enabled";
    EXPECT_FALSE(Object(f.room[i], "CamAvion")->activeSelf());
  }
  f.Start();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(::testing::Message() << "peer " << i);
    Engine& e = f.room[i];
    EXPECT_EQ(Plane(e).noSoyElMaster(), i != 0);
    EXPECT_TRUE(Object(e, "CamAvion")->activeSelf());
    EXPECT_FALSE(Object(e, "Main Camera")->GetComponent<Camera>()->enabled());
    EXPECT_FALSE(Object(e, "Main Camera")->GetComponent<AudioListener>()->enabled());
    EXPECT_TRUE(Object(e, "Control0")->activeSelf()) << "child 0 is left alone";
    EXPECT_FALSE(Object(e, "Control1")->activeSelf());
    EXPECT_FALSE(Object(e, "Control2")->activeSelf());
  }
  // The master's plane: at the centre's height, `distance` away, heading for the centre.
  const Transform& p0 = Object(f.room[0], "Avion")->transform();
  const Vec3 start = p0.position();
  EXPECT_FLOAT_EQ(start.y, kCentre.y);
  EXPECT_NEAR(glm::length(Vec3(start.x, 0, start.z) - Vec3(kCentre.x, 0, kCentre.z)), kDistance, 1e-3f);
  // Both vectors have length 1, so a dot product of 1 means that the nose points straight at the
  // centre.
  EXPECT_NEAR(glm::dot(p0.forward(), glm::normalize(kCentre - start)), 1.0f, 1e-4f);
  // Others do not move their plane until the stream reaches them.
  EXPECT_EQ(Object(f.room[1], "Avion")->transform().position(), kCentre + Vec3(0, 50, 0));

  f.room.RunFor(1.0);
  const Vec3 now0 = p0.position();
  // One second at 20 should cover 20 units. A step covers a third of a unit, so the tolerance
  // allows for about three steps.
  EXPECT_NEAR(glm::distance(now0, start), kSpeed * 1.0f, 1.0f) << "flies at `speed`";
  for (int i = 1; i < 3; ++i) {
    const Transform& pi = Object(f.room[i], "Avion")->transform();
    // Two units are a tenth of a second of flight, which is the lag granted to a follower behind
    // the master.
    EXPECT_LT(glm::distance(pi.position(), now0), 2.0f) << "peer " << i << " follows the stream";
    EXPECT_TRUE(Plane(f.room[i]).cambioDeVista());
    EXPECT_NEAR(glm::dot(pi.forward(), p0.forward()), 1.0f, 1e-3f);
  }
}

TEST(AvionScript, JumpPlacesOnlyTheOwnCharacterBelowThePlaneAndTheRestAreDroppedAtTheZoneExit) {
  Flight f(3);
  f.Start();
  ASSERT_TRUE(f.RunToZone(1));
  Engine& jumper = f.room[1];
  // Copied before the jump and compared without a step in between, so neither the plane's flight
  // nor the character's fall can disturb the 15 unit offset.
  const Vec3 plane = Object(jumper, "Avion")->transform().position();
  Plane(jumper).Lanzar();
  SceneObject& mine = OwnRig(jumper);
  EXPECT_NEAR(glm::distance(mine.transform().position(), plane - Vec3(0, 15, 0)), 0.0f, 1e-4f);
  for (SceneObject* o : jumper.FindObjectsWithTag("Player"))
    if (o->GetComponent<NetworkView>() && o != &mine) {
      EXPECT_LT(o->transform().position().y, -100.0f);
    }
  EXPECT_TRUE(Plane(jumper).launch());
  EXPECT_FALSE(Object(jumper, "CamAvion")->activeSelf());
  EXPECT_FALSE(Object(jumper, "Lanzar")->activeSelf());
  EXPECT_TRUE(Object(jumper, "Main Camera")->GetComponent<Camera>()->enabled());
  EXPECT_TRUE(Object(jumper, "Main Camera")->GetComponent<AudioListener>()->enabled());

  // Peer 2 never jumps: when its plane leaves the zone it drops every character still aboard
  // there, its own and peer 0's alike, to one point 15 above the plane.
  Engine& late = f.room[2];
  // Zero stands for "not recorded yet". It cannot be mistaken for a real drop point, which lies
  // about 15 above a plane flying at height 100.
  Vec3 atExit(0);
  ASSERT_TRUE(f.RunUntilAll([&](Engine& e) {
    // Peer 2 is polled last, so its position is recorded only once peers 0 and 1 have finished
    // too. The character may have fallen a little by then, hence the loose check against 100 below
    // instead of an exact 115.
    if (&e == &late && Plane(e).destroy() && atExit == Vec3(0)) atExit = OwnRig(e).transform().position();
    return Plane(e).destroy();
  }, 10.0));
  std::vector<Vec3> dropped;
  for (SceneObject* o : late.FindObjectsWithTag("Player"))
    if (o->GetComponent<NetworkView>()) dropped.push_back(o->transform().position());
  EXPECT_GT(atExit.y, 100.0f) << "dropped above the plane";
  int high = 0;
  for (const Vec3& p : dropped) high += p.y > 100.0f;
  // Peer 1's copy jumped from below the plane and is not part of the question, so the count is a
  // lower bound and not an exact number.
  EXPECT_GE(high, 2) << "peer 0's and peer 2's characters both went to the drop point";
  EXPECT_TRUE(Object(late, "Main Camera")->GetComponent<Camera>()->enabled());
  EXPECT_FALSE(Object(late, "Main Camera")->GetComponent<AudioListener>()->enabled())
      << "the drop leaves the listener as the flight start left it";
  // The flag may turn true before the objects are gone, so the lookups wait two more steps.
  f.room.Run(2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Object(f.room[i], "CamAvion"), nullptr) << "peer " << i;
    EXPECT_EQ(Object(f.room[i], "Lanzar"), nullptr);
    EXPECT_EQ(Object(f.room[i], "Modelo"), nullptr);
  }
}

TEST(AvionScript, LeavingTheZoneWithNobodyAboardTouchesNoCharacterAndNoCamera) {
  Flight f(1);
  SceneObject& mine = OwnRig(f.room[0]);
  mine.GetComponent<Locomotion>()->SetPosition(Vec3(0, 5, 0));
  // Height 5 is above the -100 limit, so this character is not aboard. Without gravity it would
  // stay there, and any change of height would have to come from the flight.
  mine.GetComponent<Locomotion>()->gravity = 0.0f;
  f.Start();
  ASSERT_TRUE(f.RunUntilAll([](Engine& e) { return Plane(e).destroy(); }, 10.0));
  EXPECT_NEAR(mine.transform().position().y, 5.0f, 1e-3f);
  // The flight start switched this camera off and only a jump or a drop switches it on again, so
  // it is still off here.
  EXPECT_FALSE(Object(f.room[0], "Main Camera")->GetComponent<Camera>()->enabled());
}

TEST(AvionScript, ANewMasterSetsThePlanesVelocityOnceAndFliesItOn) {
  Flight f(3);
  f.Start();
  f.room.RunFor(1.0);
  Net(f.room[0]).LeaveRoom();
  // Peer 1 is the next master; peer 2 must see the plane go on through peer 1's stream.
  ASSERT_TRUE(f.RunUntilAll([&](Engine& e) { return &e != &f.room[1] || !Plane(e).noSoyElMaster(); }, 2.0));
  ASSERT_TRUE(Net(f.room[1]).IsMasterClient());
  Rigidbody& body = *Object(f.room[1], "Avion")->GetComponent<Rigidbody>();
  const Transform& p1 = Object(f.room[1], "Avion")->transform();
  EXPECT_NEAR(glm::length(body.velocity()), kSpeed, 1e-3f);
  EXPECT_NEAR(glm::dot(glm::normalize(body.velocity()), p1.forward()), 1.0f, 1e-4f);
  EXPECT_TRUE(Plane(f.room[2]).noSoyElMaster()) << "still not the master";
  // Once only: a velocity changed afterwards is not set again.
  body.SetVelocity(Vec3(0));
  f.room.Run(5);
  EXPECT_NEAR(glm::length(body.velocity()), 0.0f, 1e-4f);
  // Gives back the speed taken away above, so that there is motion for peer 2 to follow.
  body.SetVelocity(p1.forward() * kSpeed);
  const Vec3 before = Object(f.room[2], "Avion")->transform().position();
  f.room.RunFor(1.0);
  // Compares two positions seen by peer 2 itself, so a steady stream delay largely cancels out of
  // the 20 units expected.
  EXPECT_NEAR(glm::distance(Object(f.room[2], "Avion")->transform().position(), before), kSpeed, 2.0f);
}

TEST(AvionScript, APeerThatJoinsAfterThePlaneCrossedTheZoneDropsItsPlayerOverTheZone) {
  test::OnlineRoom room(3, [](Engine& e) { RegisterFlight(e); });
  room.Meet("Vuelo", 2);
  room.Run(3);
  for (int i = 0; i < 2; ++i) Plane(room[i]).inicioAvion();
  room.RunFor(6.0);  // past the zone (2 s to 4 s)
  ASSERT_TRUE(Plane(room[1]).destroy());
  Net(room[2]).JoinRoom("Sala");
  for (int f = 0; f < 60 && room[2].sceneName() != "Vuelo"; ++f) room.Run();
  Net(room[2]).Instantiate("Rig", Vec3(0, -119.5f, 0), QuatIdentity());
  Plane(room[2]).inicioAvion();
  for (int f = 0; f < 60 && !Plane(room[2]).destroy(); ++f) room.Run();
  ASSERT_TRUE(Plane(room[2]).destroy());
  // The plane is far past the zone by now; the drop is over the zone, at the drop's height.
  const Vec3 plane = Object(room[2], "Avion")->transform().position();
  const Vec3 zone = Object(room[2], "Zona")->transform().position();
  EXPECT_GT(glm::distance(Vec3(plane.x, 0, plane.z), Vec3(zone.x, 0, zone.z)), 20.0f);
  EXPECT_NEAR(glm::distance(OwnRig(room[2]).transform().position(), Vec3(zone.x, plane.y + 15, zone.z)), 0.0f, 1.0f);
}

TEST(AvionScript, ACharacterMadeAfterTheDropIsDroppedOverTheZone) {
  // The joiner's flight is over before its own character exists.
  test::OnlineRoom room(3, [](Engine& e) { RegisterFlight(e); });
  room.Meet("Vuelo", 2);
  room.Run(3);
  for (int i = 0; i < 2; ++i) Plane(room[i]).inicioAvion();
  room.RunFor(6.0);
  Net(room[2]).JoinRoom("Sala");
  for (int f = 0; f < 60 && room[2].sceneName() != "Vuelo"; ++f) room.Run();
  Plane(room[2]).inicioAvion();
  for (int f = 0; f < 60 && !Plane(room[2]).destroy(); ++f) room.Run();
  ASSERT_TRUE(Plane(room[2]).destroy());
  Net(room[2]).Instantiate("Rig", Vec3(0, -119.5f, 0), QuatIdentity());
  room.Run(3);
  const Vec3 zone = Object(room[2], "Zona")->transform().position();
  const Vec3 at = OwnRig(room[2]).transform().position();
  EXPECT_NEAR(at.x, zone.x, 0.5f);
  EXPECT_NEAR(at.z, zone.z, 0.5f);
  EXPECT_GT(at.y, 100.0f);
}

TEST(AvionScript, TheEntryDrawIsBoundedWhenTheCentreIsFarFromTheOrigin) {
  Engine e(test::TestConfig());
  RegisterFlight(e, Vec3(5000, 100, 0));
  ASSERT_TRUE(e.LoadSceneNow("Vuelo"));
  e.Tick();
  Plane(e).inicioAvion();  // offline: this device is the master of its own room
  EXPECT_TRUE(e.log().HasSubstring("entry direction kept after 16 draws"));
  const Vec3 p = Object(e, "Avion")->transform().position();
  // Near 5000 neighbouring floats are about 0.0005 apart, so the tolerance is ten times wider than
  // in the test around the origin.
  EXPECT_NEAR(glm::length(Vec3(p.x - 5000, 0, p.z)), kDistance, 1e-2f);
}

TEST(InicioVuelo, EveryPeerStartsTheFlightWhenTheSharedClockShowsTheMomentAndALateJoinerAtItsFirstRead) {
  test::OnlineRoom room(3, [](Engine& e) { RegisterFlight(e); });
  room.Meet("VueloReloj", 2);
  auto started = [&](int i) {
    auto* s = room[i].sceneName() == "VueloReloj" ? room[i].FindObjectOfType<InicioVuelo>() : nullptr;
    return s && s->started();
  };
  auto shows = [&](int i) { return room[i].FindObject("Hora")->GetComponent<Text>()->text; };
  std::map<int, double> at;
  for (int f = 0; f < 60 * 6 && at.size() < 2; ++f) {
    room.Run();
    for (int i = 0; i < 2; ++i)
      if (!at.count(i) && started(i)) {
        at[i] = room[i].time();
        EXPECT_EQ(shows(i), "0:04") << "peer " << i;
      }
  }
  ASSERT_EQ(at.size(), 2u);
  EXPECT_LT(std::abs(at[0] - at[1]), 0.2) << "the peers agree within a stream message";
  EXPECT_TRUE(Plane(room[1]).noSoyElMaster());
  // Peer 2 comes in after the moment: it starts at its first read of the master's clock,
  // not at its own start value.
  Net(room[2]).JoinRoom("Sala");
  for (int f = 0; f < 60 && !started(2); ++f) room.Run();
  ASSERT_TRUE(started(2));
  EXPECT_TRUE(Plane(room[2]).noSoyElMaster());
  room.RunFor(0.2);
  EXPECT_EQ(shows(2), shows(0)) << "on the master's time";
}

TEST(InicioVuelo, AJoinerAfterTheLobbyStartsTheFlightAtItsFirstRead) {
  // Its first reading of the master's clock is already past the lobby: it never sees a lobby
  // value above the moment, and still starts.
  test::OnlineRoom room(2, [](Engine& e) { RegisterFlight(e); });
  room.Meet("VueloReloj", 1);
  room.RunFor(8.0);
  ASSERT_TRUE(room[0].FindObjectOfType<RaceClock>()->GetFinLoby());
  // The lobby's end closed the room; it takes one more player (a seat coming back is one).
  Net(room[0]).CurrentRoom()->SetMaxPlayers(4);
  Net(room[0]).CurrentRoom()->SetIsOpen(true);
  room.Run();
  ASSERT_TRUE(Net(room[1]).JoinRoom("Sala"));
  bool started = false;
  for (int f = 0; f < 120 && !started; ++f) {
    room.Run();
    auto* s = room[1].sceneName() == "VueloReloj" ? room[1].FindObjectOfType<InicioVuelo>() : nullptr;
    started = s && s->started();
  }
  EXPECT_TRUE(started);
}

}  // namespace
}  // namespace pr
