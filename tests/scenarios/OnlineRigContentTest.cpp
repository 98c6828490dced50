/*
 * Joins three engines in one room and checks the networked player rig from the content directory
 * on each of them. Every peer attaches its own content library, then stores its player's name and
 * skin before the shared waiting scene spawns the rigs. Each engine is then searched for all three
 * rigs, and the owner number on a rig selects the name and skin it must show.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/AllTypes.h"
#include "dropplane/ActivarDispositivoCaida.h"
#include "frontend/CharacterSelection.h"
#include "lobby/NombreCamara.h"
#include "lobby/SelecCharacterInGame.h"
#include "match/ProfileKeys.h"
#include "platform/character/Health.h"
#include "platform/character/NetworkCharacterSpawner.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/TypeRegistry.h"
#include "platform/store/Prefs.h"
#include "survival/CourseFixture.h"
#include "survival/OnlineRoom.h"
#include "survival/QuitarInvencible.h"
#include "survival/Respawn.h"

namespace pr {
namespace {

std::string ContentDir() {
  const char* d = std::getenv("PR_CONTENT_DIR");
  return d && *d ? d : "content";
}

// The shipped online rig, created by the spawner on three peers of one room.
TEST(OnlineRigContent, EveryPeerWearsEveryPlayersSkinAndNameAndStartsProtected) {
  TypeRegistry types;
  RegisterAllTypes(types);
  // Declared before the room so that the libraries are destroyed after the engines they are
  // attached to; the pointers also keep each library at a fixed address while the vector grows.
  std::vector<std::unique_ptr<ContentLibrary>> libraries;
  const char* names[] = {"Ana", "Beto", "Cris"};
  const int skins[] = {1, 6, 3};
  int n = 0;
  test::OnlineRoom room(3, [&](Engine& e) {
    libraries.push_back(std::make_unique<ContentLibrary>(ContentDir(), types));
    libraries.back()->Attach(e);
    e.prefs().SetString(kKeyNamePlayer, names[n]);
    // The increment must come after the name is read, so that one peer takes both values from the
    // same index.
    CharacterSelection::NumCharacter(e) = skins[n++];
    e.RegisterScene("Espera", [](Engine& en) {
      Engine::BuildScope scope(en);
      test::MakeFloor(en, Vec3(0, -121, 0), Vec3(40, 1, 40), "Espera");
      test::MakeObject(en, "Main Camera", Vec3(0, 5, -10)).AddComponent<Camera>().isMain = true;
      test::MakeObject(en, "Spawner", Vec3(-3, -120, 0)).AddComponent<NetworkCharacterSpawner>().playerTemplate =
          "PlayerRigOnline";
    });
  });
  room.Gather("Espera");
  room.RunFor(1.5);

  for (int i = 0; i < room.size(); ++i) {
    Engine& e = room[i];
    SCOPED_TRACE(::testing::Message() << "peer " << i);
    const auto rigs = e.FindObjectsOfType<SelecCharacterInGame>();
    ASSERT_EQ(rigs.size(), 3u);
    for (SelecCharacterInGame* rig : rigs) {
      SceneObject& root = rig->gameObject();
      const int owner = root.GetComponent<NetworkView>()->owner();
      // Owner numbers start at 1 and follow setup order: owner 2 gives k = 1, so the rig must read
      // "Beto" and have only Characters[6] active.
      const int k = owner - 1;
      ASSERT_GE(k, 0);
      ASSERT_LT(k, 3);
      for (std::size_t s = 0; s < rig->Characters.size(); ++s)
        EXPECT_EQ(rig->Characters[s]->activeSelf(), static_cast<int>(s) == skins[k]) << "skin " << s;
      EXPECT_EQ(root.FindChild("nombre")->GetComponent<TextMesh>()->text, names[k]);
      // The floor's top is at -121 and the spawner at -120, so a rig still waiting there is well
      // below -100.
      EXPECT_LT(root.transform().position().y, -100.0f) << "aboard, waiting for the plane";
      const Health* h = root.GetComponent<Health>();
      EXPECT_TRUE(h->invincible);
      EXPECT_FALSE(h->applyFallDamage);
      EXPECT_TRUE(root.GetComponent<Respawn>()->online);
      EXPECT_NE(root.GetComponent<QuitarInvencible>(), nullptr);
      EXPECT_NE(root.GetComponent<ActivarDispositivoCaida>(), nullptr);
    }
  }
}

}  // namespace
}  // namespace pr
