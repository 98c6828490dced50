/*
 * Runs three players' engines in one room and checks that each player's skin and name reach every
 * peer's copy of that player's rig. MakeRoom gives each engine its own name and skin choice,
 * RegisterCourse supplies the scene and rig template, and the tests then bring the peers together
 * and let simulated time pass. RigOf, Worn and Label read the result back from a given peer's
 * copies, so an expectation always concerns one peer's view of one owner. The remaining tests
 * cover refused calls, names taken from sign-in tickets, skin numbers out of range and labels that
 * turn with the camera.
 */
#include <gtest/gtest.h>

#include "frontend/CharacterSelection.h"
#include "lobby/MostrarPlayer.h"
#include "lobby/NombreCamara.h"
#include "lobby/NombrePersonaje.h"
#include "lobby/SelecCharacterInGame.h"
#include "match/ProfileKeys.h"
#include "platform/character/NetworkCharacter.h"
#include "platform/character/NetworkCharacterSpawner.h"
#include "platform/store/Prefs.h"
#include "survival/CourseFixture.h"
#include "survival/OnlineRoom.h"

namespace pr {
namespace {

// Valid skin numbers run from 0 to 7. The out-of-range test also searches the log for the text "8
// skins", so the two must change together.
constexpr int kSkins = 8;

// Beside the rig's own components: counts the identity calls that reach this copy.
class Heard : public Component {
 public:
  static constexpr std::string_view kTypeName = "IdentityHeard";
  static void Reflect(TypeBuilder<Heard>& t) {
    // The names must match the ones the senders use, since calls are delivered by name.
    t.RemoteMethod("ChangeCaracter", &Heard::Skin).RemoteMethod("cambiarNombreRPC", &Heard::Name);
  }
  // Skin and name calls share this one counter, so the tests compare it with an earlier reading
  // instead of expecting a fixed total.
  int calls = 0;
  void Skin(int) { ++calls; }
  void Name(std::string) { ++calls; }
};

// A course with the main camera and the rig spawner; "Rig" carries the skin choice and the
// name label as the shipped online rig does.
void RegisterCourse(Engine& e) {
  e.RegisterScene("Course", [](Engine& en) {
    Engine::BuildScope scope(en);
    test::MakeFloor(en, Vec3(0), Vec3(40, 1, 40));
    test::MakeObject(en, "Main Camera", Vec3(0, 5, -10)).AddComponent<Camera>().isMain = true;
    auto& spawner = test::MakeObject(en, "Spawner", Vec3(-6, 0.1f, 0)).AddComponent<NetworkCharacterSpawner>();
    spawner.playerTemplate = "Rig";
    spawner.spacing = 4.0f;
  });
  e.RegisterTemplate("Rig", [](Engine& en, Transform* parent) -> SceneObject& {
    Engine::BuildScope scope(en);
    test::Rig r = test::MakeCharacter(en, "Rig", Vec3(0));
    if (parent) r.root->transform().SetParent(parent);
    auto* view = r.root->GetComponent<NetworkView>();
    r.root->AddComponent<NetworkCharacter>();
    r.root->AddComponent<Heard>();
    auto& skins = r.root->AddComponent<SelecCharacterInGame>();
    // The skin choice and the name label below are given the same view, so both follow one owner.
    skins.player = view;
    SceneObject& holder = test::MakeObject(en, "Skins", Vec3(0), &r.root->transform());
    for (int i = 0; i < kSkins; ++i) {
      SceneObject& s = test::MakeObject(en, "Skin" + std::to_string(i), Vec3(0), &holder.transform());
      // Every skin starts switched off, so whatever Worn finds was switched on later. The position
      // in Characters is the skin number.
      s.SetActive(false);
      skins.Characters.emplace_back(&s);
    }
    SceneObject& label = test::MakeObject(en, "nombre", Vec3(0, 2.3f, 0), &r.root->transform());
    label.AddComponent<TextMesh>();
    auto& name = label.AddComponent<NombreCamara>();
    name.nombreText = &label;
    name.pv = view;
    return *r.root;
  });
}

// Takes an actor number, not a peer index, so callers translate with LocalActorNumber first. The
// result is null when this engine has no rig for that actor.
SceneObject* RigOf(Engine& e, int actor) {
  for (SceneObject* o : e.FindObjectsWithTag("Player"))
    if (auto* v = o->GetComponent<NetworkView>(); v && v->owner() == actor) return o;
  return nullptr;
}
// Lists every active skin in ascending order rather than the first one, so a rig wearing two at
// once shows up as two entries.
std::vector<int> Worn(SceneObject& rig) {
  std::vector<int> out;
  const auto& skins = rig.GetComponent<SelecCharacterInGame>()->Characters;
  for (std::size_t i = 0; i < skins.size(); ++i)
    if (skins[i]->activeSelf()) out.push_back(static_cast<int>(i));
  return out;
}
std::string Label(SceneObject& rig) { return rig.FindChild("nombre")->GetComponent<TextMesh>()->text; }

struct Identity {
  const char* name;
  int skin;
};
// The skins all differ, so a mix-up between players shows, and Cris has 7, the highest valid
// number.
const Identity kPlayers[] = {{"Ana", 2}, {"Beto", 5}, {"Cris", 7}};

test::OnlineRoom MakeRoom() {
  test::OnlineRoom room(3, RegisterCourse);
  for (int i = 0; i < 3; ++i) {
    // Name and skin are stored before the tests call Meet or Gather, so they are in place when the
    // rigs are spawned.
    room[i].prefs().SetString(kKeyNamePlayer, kPlayers[i].name);
    CharacterSelection::NumCharacter(room[i]) = kPlayers[i].skin;
  }
  return room;
}

// Every peer shows every rig in its owner's skin, alone, under its owner's name.
void ExpectEveryoneDressedAndNamed(test::OnlineRoom& room) {
  for (int i = 0; i < room.size(); ++i)
    for (int k = 0; k < room.size(); ++k) {
      SCOPED_TRACE(::testing::Message() << "peer " << i << ", player " << kPlayers[k].name);
      SceneObject* rig = RigOf(room[i], Net(room[k]).LocalActorNumber());
      // A fatal assertion leaves only this helper; the calling test carries on after it.
      ASSERT_NE(rig, nullptr);
      EXPECT_EQ(Worn(*rig), std::vector<int>{kPlayers[k].skin});
      EXPECT_EQ(Label(*rig), kPlayers[k].name);
    }
}

TEST(OnlineIdentity, ALateJoinerSeesEarlierSkinsAndNamesAndCallsStayBounded) {
  test::OnlineRoom room = MakeRoom();
  room.Meet("Course", 2);
  room.RunFor(2.0);
  // Peer 2 enters after the others have had two seconds to announce themselves, so it depends on
  // the calls the room keeps for late joiners.
  Net(room[2]).JoinRoom("Sala");
  room.RunFor(2.0);
  ExpectEveryoneDressedAndNamed(room);

  // Settled: no copy hears another call, frame after frame (a copy that is not its owner's
  // never sends, the owner only on a change).
  auto heard = [&](int peer, int owner) {
    return RigOf(room[peer], Net(room[owner]).LocalActorNumber())->GetComponent<Heard>()->calls;
  };
  // Indexed by the listening peer first, then by the rig's owner.
  int before[3][3];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) before[i][k] = heard(i, k);
  room.RunFor(3.0);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(heard(i, k), before[i][k]) << "peer " << i << ", rig of peer " << k;
  // Three rigs with one skin call and one name call each make 3 x 2 = 6.
  EXPECT_LE(room.hub->BufferedCallCount("Sala"), 6u) << "the newest skin and name per rig";
  EXPECT_TRUE(room[1].log().Has("0/////////////////5")) << "the per-frame line stays";

  // A new choice goes out once and reaches everyone.
  CharacterSelection::NumCharacter(room[0]) = 4;
  room.RunFor(1.0);
  for (int i = 0; i < 3; ++i) {
    // Exactly one more call, on the owner's own copy too: the skin is sent again but the unchanged
    // name is not.
    EXPECT_EQ(heard(i, 0), before[i][0] + 1) << i;
    // Skin 2 stays on beside the new 4, because a change switches the new skin on without
    // switching the earlier one off.
    EXPECT_EQ(Worn(*RigOf(room[i], Net(room[0]).LocalActorNumber())), (std::vector<int>{2, 4})) << i;
  }
}

TEST(OnlineIdentity, AnotherPlayersSkinAndNameAreNotAHostilePeersToChange) {
  test::OnlineRoom room = MakeRoom();
  room.Meet("Course");
  room.RunFor(2.0);
  ExpectEveryoneDressedAndNamed(room);
  // Peer 2 sends the owner's calls on peer 1's character, buffered and not.
  NetworkView& victim = *RigOf(room[2], Net(room[1]).LocalActorNumber())->GetComponent<NetworkView>();
  Net(room[2]).Rpc(victim, "cambiarNombreRPC", RpcTarget::All, {std::string("Hacked")});
  // Nobody in the room wears skin 0, so an accepted call would show in Worn.
  Net(room[2]).Rpc(victim, "ChangeCaracter", RpcTarget::Others, {0});
  Net(room[2]).Rpc(victim, "cambiarNombreRPC", RpcTarget::OthersBuffered, {std::string("Hacked")});
  room.RunFor(1.0);
  ExpectEveryoneDressedAndNamed(room);
  // The view number is read from peer 2's copy but looked up in all three logs, so it has to be
  // the same on every peer.
  const std::string line = "remote call 'cambiarNombreRPC' on view " + std::to_string(victim.viewID) + " from actor " +
                           std::to_string(Net(room[2]).LocalActorNumber()) + ": only the view's owner (actor " +
                           std::to_string(Net(room[1]).LocalActorNumber()) + ") may make it; ignored";
  // Two forged name calls were sent, yet the line is expected once in each log.
  EXPECT_EQ(room[0].log().Count(line), 1u);
  EXPECT_EQ(room[1].log().Count(line), 1u);
  EXPECT_EQ(room[2].log().Count(line), 1u) << "its own copy too";
}

TEST(OnlineIdentity, ASignedInPlayerIsNamedByItsTicketWhateverItsDeviceSays) {
  // The server vouches for the name in each ticket; every device has typed "Impostor".
  server::CoreSettings signedIn = LoopbackHub::DefaultSettings();
  // Accepts any ticket and derives the identity from it: "Ana" gives the id "id-Ana" and the name
  // "Ana".
  signedIn.checkTicket = [](const std::string& ticket, std::string&) {
    return std::optional<server::SignedIdentity>(server::SignedIdentity{"id-" + ticket, ticket});
  };
  test::OnlineRoom room(3, RegisterCourse, signedIn);
  for (int i = 0; i < 3; ++i) {
    // Both places a device could take a name from hold the wrong one, so a correct label can only
    // come from the ticket.
    room[i].prefs().SetString(kKeyNamePlayer, "Impostor");
    Net(room[i]).SetNickName("Impostor");
    Net(room[i]).settings().ticket = kPlayers[i].name;
    CharacterSelection::NumCharacter(room[i]) = kPlayers[i].skin;
  }
  room.Meet("Course", 2);
  room.RunFor(2.0);
  Net(room[2]).JoinRoom("Sala");
  room.RunFor(2.0);
  ExpectEveryoneDressedAndNamed(room);
  // The owner's own call with another name changes no label, on a late joiner neither.
  NetworkView& own = *RigOf(room[1], Net(room[1]).LocalActorNumber())->GetComponent<NetworkView>();
  // The sender owns this view, so the ownership rule does not stop the call; the label must hold
  // to the ticket's name regardless.
  Net(room[1]).Rpc(own, "cambiarNombreRPC", RpcTarget::AllBuffered, {std::string("Hacked")});
  room.RunFor(1.0);
  ExpectEveryoneDressedAndNamed(room);
}

TEST(OnlineIdentity, ASkinOutsideTheArrayIsIgnoredWithOneLine) {
  test::OnlineRoom room = MakeRoom();
  room.Gather("Course");
  room.RunFor(1.0);
  SceneObject* rig = RigOf(room[1], Net(room[1]).LocalActorNumber());
  ASSERT_NE(rig, nullptr);
  // These are the nearest invalid numbers on either side: 8 is one past the end and -1 one before
  // the start.
  for (int bad : {kSkins, -1}) {
    // Cleared on each pass so that the count below belongs to this value alone.
    room[1].log().Clear();
    rig->GetComponent<SelecCharacterInGame>()->ChangeCaracter(bad);
    EXPECT_EQ(room[1].log().ErrorCount() > 0, true);
    std::size_t lines = 0;
    // Each comparison adds 0 or 1, which counts the matching lines.
    for (const auto& l : room[1].log().Recent()) lines += l.text.find("is not one of the 8 skins") != std::string::npos;
    EXPECT_EQ(lines, 1u) << bad;
  }
  // Beto's skin 5 is still the only one on after both refusals.
  EXPECT_EQ(Worn(*rig), std::vector<int>{5});
}

// Three independent setups: labels in an online room, a label in an engine without a room, and a
// lobby clock that has already run out.
TEST(OnlineIdentity, LabelsFaceTheCameraAndPlayersShowOnlyDuringTheLobby) {
  test::OnlineRoom room = MakeRoom();
  room.Gather("Course");
  room.RunFor(0.5);
  Camera::Main(room[0])->transform().SetEulerAngles(Vec3(0, 90, 0));
  room.Run();
  for (NombreCamara* label : room[0].FindObjectsOfType<NombreCamara>())
    EXPECT_NEAR(label->transform().eulerAngles().y, 90.0f, 0.01f);

  // The offline label: this device's name, turned with the camera.
  {
    Engine off(test::TestConfig());
    off.prefs().SetString(kKeyNamePlayer, "Dora");
    SceneObject& cam = test::MakeObject(off, "Main Camera");
    cam.AddComponent<Camera>().isMain = true;
    SceneObject& label = test::MakeObject(off, "nombre");
    label.AddComponent<TextMesh>();
    label.AddComponent<NombrePersonaje>().nombre = &label;
    // One tick passes before the camera turns, so the label has to follow the camera and not just
    // copy its angle once at the start.
    off.Tick();
    cam.transform().SetEulerAngles(Vec3(0, 90, 0));
    off.Tick();
    EXPECT_EQ(label.GetComponent<TextMesh>()->text, "Dora");
    EXPECT_NEAR(label.transform().eulerAngles().y, 90.0f, 0.01f);
  }

  Engine e(test::TestConfig());
  auto& clock = test::MakeObject(e, "Timer").AddComponent<TimePlay>();
  // Set before the first tick, so MostrarPlayer meets a finished lobby at once. It is expected to
  // disable itself and list nobody, even though an inactive object tagged "Player" exists.
  clock.finLobby = true;
  clock.segundos = 5;
  SceneObject& hidden = test::MakeObject(e, "Player", Vec3(0), nullptr, "Player");
  hidden.SetActive(false);
  auto& show = test::MakeObject(e, "Mostrar").AddComponent<MostrarPlayer>();
  show.time = &clock;
  e.Tick();
  EXPECT_FALSE(show.enabled()) << "the lobby was over on its first frame";
  EXPECT_TRUE(show.playersInScena.empty());
}

}  // namespace
}  // namespace pr
