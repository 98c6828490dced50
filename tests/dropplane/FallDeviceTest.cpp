/*
 * Checks the device that slows a falling character: when its button is offered, when it opens by
 * itself, how it sinks and steers, and what removes it. One builder makes the scene side and
 * another the rig; Solo joins them in a single engine, while the last test puts a rig on each of
 * two networked peers. Tests set the height, let frames pass so that the activator reacts, and
 * then press the button or send contacts by hand. Opening needs the lobby to be over or a press,
 * and removal also restores the character's vulnerability and the screen controls.
 */
#include <gtest/gtest.h>

#include "dropplane/ActivarDispositivoCaida.h"
#include "dropplane/EliminarCubo.h"
#include "dropplane/MoverDispositivo.h"
#include "platform/character/Health.h"
#include "platform/physics/TriggerDispatch.h"
#include "platform/ui/Widgets.h"
#include "race/TimePlayOfline.h"
#include "survival/CourseFixture.h"
#include "survival/OnlineRoom.h"

namespace pr {
namespace {

// The scene side of the fall device: the clock tagged "Timer", the deploy-button group
// ("Despliegue": the button, then the steering joystick), and the on-screen controls.
void BuildSceneSide(Engine& e) {
  SceneObject& clock = test::MakeObject(e, "Clock", Vec3(0), nullptr, "Timer");
  auto& c = clock.AddComponent<TimePlayOfline>();
  c.minutos = 5;  // the lobby stays on unless a test ends it
  // The order of the children counts: the button must be child 0 and the joystick child 1, which
  // is the one shown when the device opens.
  SceneObject& group = test::MakeObject(e, "Despliegue", Vec3(0), nullptr, "Despliegue");
  SceneObject& button = test::MakeObject(e, "Desplegar", Vec3(0), &group.transform());
  button.AddComponent<Button>();
  button.SetActive(false);
  SceneObject& stick = test::MakeObject(e, "Stick", Vec3(0), &group.transform(), "DispoditivoControllerJoystick");
  stick.AddComponent<VirtualJoystick>();
  stick.SetActive(false);
  SceneObject& controls = test::MakeObject(e, "VirtualControls", Vec3(0), nullptr, "GameController");
  for (int i = 0; i < 3; ++i) {
    SceneObject& k = test::MakeObject(e, "Control" + std::to_string(i), Vec3(0), &controls.transform());
    k.SetActive(i == 0);  // the flight hid 1 and 2
  }
}

// A networked player rig with its fall device: the activator on the root, the device (its
// mover, and a trigger with EliminarCubo below it) and a backpack removed with it. The
// character floats (no gravity) so that heights are exact.
SceneObject& BuildRig(Engine& e, Transform* parent) {
  test::Rig r = test::MakeCharacter(e, "Rig", Vec3(0));
  if (parent) r.root->transform().SetParent(parent);
  r.locomotion->gravity = 0.0f;
  auto& h = r.root->AddComponent<Health>();
  // These two flags are the state of a character still in the air. Fall damage must start switched
  // off, because switching it on is itself a signal that removes the device.
  h.invincible = true;
  h.applyFallDamage = false;
  SceneObject& device = test::MakeObject(e, "Dispositivo", Vec3(0, 2, 0), &r.root->transform());
  device.SetActive(false);
  SceneObject& cube = test::MakeObject(e, "Cubo", Vec3(0, 2, 0), &device.transform());
  cube.AddComponent<BoxCollider>().isTrigger = true;
  cube.GetComponent<BoxCollider>()->size = Vec3(1.5f);
  SceneObject& pack = test::MakeObject(e, "Mochila", Vec3(0, 1, -0.3f), &r.root->transform());
  auto& act = r.root->AddComponent<ActivarDispositivoCaida>();
  act.DispositivoCaida = &device;
  act.esteEliminar = &pack;
  act.viewJugador = r.root->GetComponent<NetworkView>();
  // The field has the same name as the activator's but points the other way: there it holds the
  // device, here the character that the device moves.
  device.AddComponent<MoverDispositivo>().DispositivoCaida = r.root;
  // Here cube is the whole device, not the trigger object carrying this component, so a contact
  // takes away the device and not just its trigger.
  cube.AddComponent<EliminarCubo>().cube = &device;
  return *r.root;
}

struct Solo {
  Engine e{test::TestConfig()};
  SceneObject* rig = nullptr;
  Solo() {
    // The scope covers both builders, so the scene side and the rig are complete before the
    // constructor returns.
    Engine::BuildScope scope(e);
    BuildSceneSide(e);
    rig = &BuildRig(e, nullptr);
  }
  SceneObject* Find(const std::string& name) {
    SceneObject* found = nullptr;
    e.ForEachObject([&](SceneObject& o) {
      if (!found && o.name() == name) found = &o;
    });
    return found;
  }
  // Sets x and z to 0 as well, and goes through Locomotion so that the character itself is moved.
  void At(float y) { rig->GetComponent<Locomotion>()->SetPosition(Vec3(0, y, 0)); }
  float Y() const { return rig->transform().position().y; }
  // Sets the flag directly, which spares the tests from running through the 5 minute lobby.
  void EndLobby() { e.FindObjectOfType<TimePlayOfline>()->finLobby = true; }
  // False both when the button is hidden and when it has been removed. A test that needs to tell
  // these apart looks the object up by name.
  bool ButtonShown() { return Find("Desplegar") && Find("Desplegar")->activeSelf(); }
  bool Open() { return Find("Dispositivo") && Find("Dispositivo")->activeSelf(); }
};

TEST(FallDevice, TheButtonIsOfferedStrictlyAbove31AndStaysUntilTheDeviceOpens) {
  struct Case {
    float y;
    bool shown;
  };
  // A new Solo for each height, because a button once offered stays and would spoil the next case.
  // The case at -150 shows that the distance from zero is not what counts here.
  for (const Case c : {Case{31.0f, false}, Case{31.01f, true}, Case{-150.0f, false}}) {
    Solo s;
    s.At(c.y);
    s.e.RunFor(0.1);
    EXPECT_EQ(s.ButtonShown(), c.shown) << "at " << c.y;
  }
  Solo s;
  s.At(50);
  s.e.RunFor(0.1);
  // 20 lies inside the band where the device opens by itself, so only the running lobby keeps it
  // closed.
  s.At(20);  // sinks below 31 with the lobby still on
  s.e.RunFor(0.5);
  EXPECT_TRUE(s.ButtonShown());
  EXPECT_FALSE(s.Open());
}

TEST(FallDevice, OpensByItselfStrictlyWithin30OnlyOnceTheLobbyIsOver) {
  struct Case {
    float y;
    bool opens;
  };
  // The limits themselves are excluded on both sides: 30 and -30 stay closed, while 29.9 and -29.9
  // open in the first frame after the lobby ends.
  for (const Case c : {Case{30.0f, false}, Case{-30.0f, false}, Case{29.9f, true}, Case{-29.9f, true}}) {
    Solo s;
    s.At(c.y);
    s.e.RunFor(0.2);
    EXPECT_FALSE(s.Open()) << "not during the lobby, at " << c.y;
    s.EndLobby();
    s.e.Tick();
    EXPECT_EQ(s.Open(), c.opens) << "at " << c.y;
  }
}

TEST(FallDevice, APressOpensItAboveTheBandAndItSinksAndSteersInWorldAxes) {
  Solo s;
  s.At(80);
  s.e.RunFor(0.1);
  ASSERT_TRUE(s.ButtonShown());
  ASSERT_TRUE(s.Find("Desplegar")->GetComponent<Button>()->Press());
  EXPECT_TRUE(s.Open());
  EXPECT_FALSE(s.ButtonShown());
  EXPECT_TRUE(s.Find("Stick")->activeSelf()) << "child 1 of the group is shown";
  s.e.Tick();  // the device is handed the character and the joystick
  auto* mover = s.Find("Dispositivo")->GetComponent<MoverDispositivo>();
  ASSERT_TRUE(mover->caida);
  EXPECT_EQ(mover->jugador.Get(), s.rig);
  EXPECT_EQ(mover->ControllerDispositivo.Get(), s.Find("Stick")->GetComponent<VirtualJoystick>());

  const float dt = s.e.frameTime();
  Vec3 before = s.rig->transform().position();
  const Vec3 deviceBefore = s.Find("Dispositivo")->transform().position();
  // The expected drop is built from the engine's frame time, so it holds for other step lengths:
  // at 1/60 s, 30 frames give half a unit.
  for (int f = 0; f < 30; ++f) s.e.Tick();
  Vec3 after = s.rig->transform().position();
  EXPECT_NEAR(before.y - after.y, 30 * dt * 1.0f, 1e-3f) << "1 unit per second with the stick centred";
  EXPECT_NEAR(after.x, before.x, 1e-5f);
  EXPECT_NEAR(after.z, before.z, 1e-5f);
  EXPECT_NEAR(glm::distance(s.Find("Dispositivo")->transform().position() - deviceBefore, after - before), 0.0f, 1e-3f)
      << "the device moves with the character";
  EXPECT_FALSE(s.ButtonShown()) << "not shown again once open";

  // Facing elsewhere does not change the axes: "Horizontal" is world x, "Vertical" world z.
  s.rig->transform().SetEulerAngles(Vec3(0, 90, 0));
  s.Find("Stick")->GetComponent<VirtualJoystick>()->SetAxes(1.0f, -0.5f);
  before = s.rig->transform().position();
  for (int f = 0; f < 60; ++f) s.e.Tick();
  after = s.rig->transform().position();
  EXPECT_NEAR(after.x - before.x, 60 * dt * 1.0f, 1e-3f);
  EXPECT_NEAR(after.z - before.z, -60 * dt * 0.5f, 1e-3f);
}

TEST(FallDevice, TouchingAnythingButTheTwoZonesRemovesItAndGivesBackVulnerabilityAndControls) {
  Solo s;
  SceneObject& roja = test::MakeObject(s.e, "Roja", Vec3(0), nullptr, "ZonaRoja");
  SceneObject& zona = test::MakeObject(s.e, "Zona", Vec3(0), nullptr, "ZonaLanzamiento");
  SceneObject& suelo = test::MakeObject(s.e, "Suelo", Vec3(0));
  auto& rojaBox = roja.AddComponent<BoxCollider>();
  auto& zonaBox = zona.AddComponent<BoxCollider>();
  auto& sueloBox = suelo.AddComponent<BoxCollider>();
  // The boxes sit at the origin and the character at 60, so the contacts are sent by hand, and
  // their order is under the test's control.
  s.At(60);
  s.e.RunFor(0.1);
  s.Find("Desplegar")->GetComponent<Button>()->Press();
  s.e.Tick();
  Collider& cube = *s.Find("Cubo")->GetComponent<BoxCollider>();
  SendTriggerEnter(cube, rojaBox);
  SendTriggerEnter(cube, zonaBox);
  s.e.Tick();
  ASSERT_TRUE(s.Open()) << "the red zone and the launch zone do not remove it";
  // The untagged floor stands for everything that is not one of the two zones. The cube reference
  // must not be used after the next tick, which removes its object.
  SendTriggerEnter(cube, sueloBox);
  s.e.Tick();
  EXPECT_EQ(s.Find("Dispositivo"), nullptr);
  EXPECT_EQ(s.Find("Despliegue"), nullptr) << "the whole group goes";
  EXPECT_EQ(s.Find("Mochila"), nullptr);
  EXPECT_EQ(s.rig->GetComponent<ActivarDispositivoCaida>(), nullptr);
  const Health& h = *s.rig->GetComponent<Health>();
  EXPECT_FALSE(h.invincible);
  EXPECT_TRUE(h.applyFallDamage);
  // Controls 1 and 2 began hidden, so finding all three active proves that they were given back.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.Find("Control" + std::to_string(i))->activeSelf()) << i;
  // The rig has no gravity, so once the mover is gone nothing is left to change this height.
  const float y = s.Y();
  s.e.RunFor(0.5);
  EXPECT_FLOAT_EQ(s.Y(), y) << "nothing lowers the character any more";
}

TEST(FallDevice, FallDamageSwitchedBackOnRemovesTheDeviceAtTheNextFrameOpenOrNot) {
  for (bool open : {false, true}) {
    Solo s;
    // At 10 the button is not offered and the lobby keeps the device closed; at 50 it can be
    // pressed open. Removal has to work from both states.
    s.At(open ? 50.0f : 10.0f);
    s.e.RunFor(0.1);
    if (open) s.Find("Desplegar")->GetComponent<Button>()->Press();
    s.e.Tick();
    s.rig->GetComponent<Health>()->applyFallDamage = true;  // what the landing protection does
    s.e.Tick();
    EXPECT_EQ(s.Find("Dispositivo"), nullptr) << (open ? "open" : "closed");
    EXPECT_EQ(s.rig->GetComponent<ActivarDispositivoCaida>(), nullptr);
    EXPECT_FALSE(s.rig->GetComponent<Health>()->invincible);
  }
}

TEST(FallDevice, ACopyOnAPeerThatDoesNotOwnItsRigOpensAndGoesButNeverSteersOrReacts) {
  test::OnlineRoom room(2, [](Engine& e) {
    e.RegisterScene("Caida", [](Engine& en) {
      Engine::BuildScope scope(en);
      BuildSceneSide(en);
      test::MakeObject(en, "Suelo").AddComponent<BoxCollider>();
    });
    e.RegisterTemplate("Rig", [](Engine& en, Transform* parent) -> SceneObject& { return BuildRig(en, parent); });
  });
  room.Gather("Caida");
  // At -120 a rig is outside both the button's range and the opening band, so nothing happens
  // until the test moves one.
  Net(room[0]).Instantiate("Rig", Vec3(0, -120, 0), QuatIdentity());
  room.Run();
  Net(room[1]).Instantiate("Rig", Vec3(5, -120, 0), QuatIdentity());
  room.Run(3);
  Engine& e = room[1];
  SceneObject* mine = nullptr;
  SceneObject* theirs = nullptr;
  // Peer 1 sees both rigs, and ownership decides which of the two pointers receives each one.
  for (auto* a : e.FindObjectsOfType<ActivarDispositivoCaida>()) (a->OwnsRig() ? mine : theirs) = &a->gameObject();
  ASSERT_TRUE(mine && theirs);
  mine->GetComponent<Locomotion>()->SetPosition(Vec3(5, 70, 0));
  room.Run(2);
  SceneObject* button = nullptr;
  e.ForEachObject([&](SceneObject& o) {
    if (o.name() == "Desplegar") button = &o;
  });
  ASSERT_TRUE(button && button->activeSelf());
  // The scene has a single button for both copies, so one press on this peer opens the device on
  // each rig, even the one still at -120.
  button->GetComponent<Button>()->Press();
  room.Run(2);
  // Both rigs have a child of this name, so the search starts from a given rig and not from the
  // whole scene.
  auto device = [](SceneObject* rig) { return rig->transform().Find("Dispositivo"); };
  ASSERT_TRUE(device(theirs)->gameObject().activeSelf()) << "opens with the others";
  EXPECT_FALSE(device(theirs)->gameObject().GetComponent<MoverDispositivo>()->enabled());
  EXPECT_EQ(device(theirs)->Find("Cubo")->gameObject().GetComponent<EliminarCubo>(), nullptr);
  EXPECT_NE(device(mine)->Find("Cubo")->gameObject().GetComponent<EliminarCubo>(), nullptr);
  // Only the own copy lowers the character: one unit per second, not two.
  const float y0 = mine->transform().position().y;
  // Sixty steps are one second. If the other rig's copy steered as well, the drop would be 2 units
  // and not 1.
  room.Run(60);
  EXPECT_NEAR(y0 - mine->transform().position().y, 1.0f, 1e-3f);
  // The landing protection switches fall damage on: every copy goes.
  mine->GetComponent<Health>()->applyFallDamage = true;
  room.Run(2);
  // The flag was set on the own rig alone, yet the copy on the other rig has to go too.
  EXPECT_EQ(e.FindObjectsOfType<ActivarDispositivoCaida>().size(), 0u);
  EXPECT_EQ(theirs->transform().Find("Dispositivo"), nullptr);
}

}  // namespace
}  // namespace pr
