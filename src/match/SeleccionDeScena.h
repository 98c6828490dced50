#pragma once
// The match record: the one object that outlives scene loads. It draws the offline courses
// of a match without repeats, counts them, draws the bots' looks and names once per match,
// keeps the arrival order of the last course for the podium, and is reset for a new match.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

namespace pr {

class SeleccionDeScena : public Component {
 public:
  static constexpr std::string_view kTypeName = "SeleccionDeScena";
  static void Reflect(TypeBuilder<SeleccionDeScena>& t);
  static void Validate(const SeleccionDeScena& c, Validation& v);

  static constexpr int kBots = 6;       // bots with a match identity
  static constexpr int kSkins = 10;     // look numbers 0..9
  static constexpr int kNamePool = 10;  // only entries 0..9 of nombresIA are drawn

  std::vector<std::string> seleccionSceneOnline;
  std::vector<std::string> seleccionScenaOffline;
  std::vector<std::int32_t> numSkinIA;
  std::vector<std::string> nombresIA;
  std::vector<std::string> nombresGuardaPartida;
  std::vector<std::string> yaSeleccionados;
  std::int32_t countMapas = 0;
  std::int32_t CantMapas = 3;
  bool existeENtodasPaster = false;
  std::int32_t countMapaActual = 0;
  std::map<int, std::string> posicionYPersonaje;  // place -> "name,id" (id -1: the player)
  bool cambioSkin = false;

  // A copy that wakes beside a surviving record (the home scene entered again) removes
  // itself, so a match only ever has one record.
  void Awake() override;

  void GoScene();
  std::string seleccionScenaJuegosOffline();
  std::string seleccionSceneJuegoOnline();
  void SkinsIA();
  void reinicio();
  void CargarPedestal();
  std::int32_t GetCountEcenaMap() const { return countMapas; }
  std::int32_t getContadorDeMapas() const { return countMapaActual; }
  void setCotadorDeMapas() { ++countMapaActual; }

 private:
  std::string Draw(const std::vector<std::string>& names);
  bool HasUndrawnCourse() const;
  bool HasUndrawnName() const;
};

}  // namespace pr
