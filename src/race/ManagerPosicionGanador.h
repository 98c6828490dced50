#pragma once
// The podium: before the first frame it places the player and the two bots that were among
// the first three arrivals of the match's last course, each on the spot of its place, the
// bots dressed and named as during the match. CargarPedestal ends the match.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "match/SeleccionDeScena.h"
#include "platform/core/Component.h"

namespace pr {

class ManagerPosicionGanador : public Component {
 public:
  static constexpr std::string_view kTypeName = "ManagerPosicionGanador";
  static void Reflect(TypeBuilder<ManagerPosicionGanador>& t);
  static void Validate(const ManagerPosicionGanador& c, Validation& v);

  std::vector<Ref<SceneObject>> bots;  // two holders; each one's first child is a bot character
  Ref<SceneObject> jugador;
  Ref<Transform> spawnPosicion1;
  Ref<Transform> spawnPosicion2;
  Ref<Transform> spawnPosicion3;
  Ref<SceneObject> coronaA;
  Ref<SceneObject> coronaB;

  // One arrival record entry split into the display name and the id. The id is what
  // follows the last comma, so a name with commas stays whole.
  struct Entry {
    std::string name;
    std::string id;
  };
  static Entry Split(const std::string& value);

  void Start() override;
  void CargarPedestal();

 private:
  void PosicionPersonajes();
  void PosicionBots(std::int32_t poscionA, std::int32_t posicionB, const Ref<Transform>& spawnA,
                    const Ref<Transform>& spawnB, const std::optional<Entry>& nombreA,
                    const std::optional<Entry>& nombreB);
  void FillBot(std::size_t k, const Ref<Transform>& spawn, const std::optional<Entry>& entry,
               const Ref<SceneObject>& corona);
  void HideBot(std::size_t k, const Ref<SceneObject>& corona);
  void Place(SceneObject& character, const Ref<Transform>& spot, std::string_view what);
  std::optional<Entry> EntryAt(int place) const;

  static const std::map<int, std::string> kEmpty;
  const std::map<int, std::string>* posicionYPersonaje = &kEmpty;  // the record's own map
  Ref<SeleccionDeScena> scScena;
};

// A data-only component naming a course in the scene.
class NameLvl : public Component {
 public:
  static constexpr std::string_view kTypeName = "NameLvl";
  static void Reflect(TypeBuilder<NameLvl>& t) { t.Field("Namelvl", &NameLvl::Namelvl); }
  std::string Namelvl;
};

}  // namespace pr
