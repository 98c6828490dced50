/*
 * Gives race tests a wired scene and plain pointers into it, so they can drive arrivals and read
 * the outcome directly. BuildCourse creates the clock, table, manager and finish line, links them,
 * and then adds the characters through MakeRig. Arrive plays one finish as two calls, the trigger
 * contact on the line and the report to the manager, and the readers on Course turn panels and
 * table rows into a verdict. The engine owns the objects, so a Course is good only while the scene
 * it was built in exists.
 */
#pragma once
// A small offline course built in code: clock, result manager on "ManagerObjects", a
// finish line with its arrival table, a player rig and bot rigs whose hit colliders sit
// two levels below their roots.
#include <string>
#include <vector>

#include "bots/SkinsIA.h"
#include "match/GanarPuntos.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/TriggerDispatch.h"
#include "platform/ui/Widgets.h"
#include "race/Contador.h"
#include "race/ManagerWinnerOffline.h"
#include "race/PositionsTable.h"
#include "race/TimePlayOfline.h"
#include "support/TestSupport.h"

namespace pr::test {

struct Rig {
  SceneObject* root = nullptr;
  Collider* hit = nullptr;  // two levels below the root
};

struct Course {
  TimePlayOfline* clock = nullptr;
  ManagerWinnerOffline* manager = nullptr;
  Contador* line = nullptr;
  BoxCollider* finish = nullptr;
  SceneObject* table = nullptr;  // the arrival table's panel
  SceneObject *panelGanador = nullptr, *winnerPanel = nullptr, *loserPanel = nullptr;
  SceneObject *placeBox = nullptr, *textLoser = nullptr, *salidaX = nullptr;
  Text* placeText = nullptr;
  Rig player;
  std::vector<Rig> bots;

  // activeSelf ignores parents, so the whole chain from the outer panel down to the place box is
  // checked. Before a decision both this and eliminated() are false, so a test for one does not
  // stand in for the other.
  bool qualified() const { return panelGanador->activeSelf() && winnerPanel->activeSelf() && placeBox->activeSelf(); }
  bool eliminated() const { return panelGanador->activeSelf() && loserPanel->activeSelf() && textLoser->activeSelf(); }
  // Rows come out in child order, which is the order they were added. The table's children are all
  // expected to carry a Text.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const auto& c : table->children()) out.push_back(c->GetComponent<Text>()->text);
    return out;
  }
};

// Starting inactive means that a panel later found active was switched on by the code under test.
inline SceneObject& Hidden(Engine& e, const std::string& name, Transform* parent = nullptr) {
  SceneObject& o = e.CreateObject(name, parent);
  o.SetActive(false);
  return o;
}

// Nests root, "Model" and "Hit", so the collider's grandparent is the character. idBot is used for
// bots alone; the player's call passes -1, the id that stands for the player in the arrival
// record.
inline Rig MakeRig(Engine& e, const std::string& objectName, const std::string& displayName, bool player, int idBot,
                   Vec3 at) {
  Rig r;
  r.root = &MakeObject(e, objectName, at, nullptr, player ? "Player" : "Untagged");
  auto& body = r.root->AddComponent<Rigidbody>();
  // Kinematic and without gravity, the rig stays where a test puts it while frames run.
  body.isKinematic = true;
  body.useGravity = false;
  SceneObject& model = e.CreateObject("Model", &r.root->transform());
  SceneObject& hit = e.CreateObject("Hit", &model.transform());
  // The contact hands over this object's collider, so the tag is needed here as well as on the
  // root.
  if (player) hit.SetTag("Player");
  auto& sphere = hit.AddComponent<SphereCollider>();
  sphere.radius = 0.4f;
  r.hit = &sphere;
  auto& label = e.CreateObject("nombre", &r.root->transform()).AddComponent<TextMesh>();
  label.text = displayName;
  if (player) {
    r.root->AddComponent<GanarPuntos>();
  } else {
    auto& skins = r.root->AddComponent<SkinsIA>();
    skins.IdBot = idBot;
    skins.nombreIA = &label;
    // One hidden look for each index below kLookCount, so an index in that range has an object to
    // show.
    for (int s = 0; s < SkinsIA::kLookCount; ++s)
      skins.skinsIa.emplace_back(Hidden(e, "Skin" + std::to_string(s), &model.transform()));
  }
  return r;
}

// Builds the course into the engine (call inside a scene builder or a BuildScope).
inline Course BuildCourse(Engine& e, int lobbySeconds, int botCount, const std::string& playerName = "Leo") {
  Course c;
  auto& time = e.CreateObject("Time").AddComponent<Text>();
  c.clock = &e.CreateObject("Clock").AddComponent<TimePlayOfline>();
  c.clock->segundos = lobbySeconds;
  c.clock->timeActual = &time;
  c.clock->obstaculoInicial = &e.CreateObject("ObstaculoInicial");
  c.clock->Objetivo = &e.CreateObject("Objetivo");

  SceneObject& canvas = e.CreateObject("Canvas");
  c.panelGanador = &Hidden(e, "PanelGanador", &canvas.transform());
  c.winnerPanel = &Hidden(e, "Winner", &c.panelGanador->transform());
  c.loserPanel = &Hidden(e, "Loser", &c.panelGanador->transform());
  c.placeBox = &Hidden(e, "PlaceBox", &c.winnerPanel->transform());
  SceneObject& place = e.CreateObject("Place", &c.placeBox->transform());
  c.placeText = &place.AddComponent<Text>();
  c.textLoser = &Hidden(e, "LoserText", &c.loserPanel->transform());
  c.salidaX = &e.CreateObject("SalidaX", &canvas.transform());
  c.table = &Hidden(e, "PanelPositions", &canvas.transform());
  auto& table = e.CreateObject("Positions").AddComponent<PositionsTable>();
  table.panelPositionsTable = c.table;
  table.fontaux = "LuckiestGuy";

  // The name matters: the Respawn component used in the match test reports the finish to the
  // object called "ManagerObjects".
  c.manager = &e.CreateObject("ManagerObjects").AddComponent<ManagerWinnerOffline>();
  c.manager->panelGanador = c.panelGanador;
  c.manager->winnerPanel = c.winnerPanel;
  c.manager->loserPanel = c.loserPanel;
  // The same object carries the Text kept in placeText, so the number the manager writes can be
  // read back there.
  c.manager->textWinner = &place;
  c.manager->textLoser = c.textLoser;
  c.manager->salidaX = c.salidaX;
  c.manager->time = c.clock;

  SceneObject& meta = MakeObject(e, "Meta", Vec3(0, 1, 50), nullptr, "winner");
  c.finish = &meta.AddComponent<BoxCollider>();
  c.finish->isTrigger = true;
  // Centred on z = 50, the volume spans z 49.5 to 50.5 and x -5 to 5, far from the rigs, which
  // start at z = 0.
  c.finish->size = Vec3(10, 4, 1);
  c.line = &meta.AddComponent<Contador>();
  c.line->scManagerWinnerOffline = c.manager;
  c.line->posiciones = &table;

  c.player = MakeRig(e, "Player", playerName, true, -1, Vec3(0, 1, 0));
  // Index, name and id agree: bots[4] is "Bot4" with id 4. They stand 2 units apart from x = 2,
  // wider than two 0.4 radii, so no colliders touch at the start.
  for (int i = 0; i < botCount; ++i)
    c.bots.push_back(MakeRig(e, "Bot" + std::to_string(i), "Bot" + std::to_string(i), false, i, Vec3(2.0f * float(i + 1), 1, 0)));
  return c;
}

// A character reaching the finish: the line's contact and the character's own report (what
// the checkpoint component does), in the order given.
inline void Arrive(Course& c, const Rig& r, bool reportFirst = false) {
  // Exactly one of the two checks passes, so the manager gets one report per call and the flag
  // changes only the order.
  if (reportFirst) c.manager->countLlegadaPublic(*r.root);
  SendTriggerEnter(*c.finish, *r.hit);
  if (!reportFirst) c.manager->countLlegadaPublic(*r.root);
}

}  // namespace pr::test
