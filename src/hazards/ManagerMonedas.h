#pragma once
// One per course: the coin slots (children of `monedaContenedor`, each with its coin as
// child 0) and which of them show a coin. The master keeps `CanMonedasPartida` coins shown,
// on distinct slots drawn at random; a pickup frees its slot and the next physics step refills.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

namespace pr {

class ManagerMonedas : public Component {
 public:
  static constexpr std::string_view kTypeName = "ManagerMonedas";
  static void Reflect(TypeBuilder<ManagerMonedas>& t) {
    t.Field("CanMonedasPartida", &ManagerMonedas::CanMonedasPartida)
        .Field("posicionMoneda", &ManagerMonedas::posicionMoneda)
        .Field("monedaContenedor", &ManagerMonedas::monedaContenedor)
        .Method("activarMonedas", &ManagerMonedas::activarMonedas);
  }
  static void Validate(const ManagerMonedas& c, Validation& v);

  std::int32_t CanMonedasPartida = 7;   // coins shown at a time
  std::vector<Ref<Transform>> posicionMoneda;  // the slots; index = slot number
  Ref<SceneObject> monedaContenedor;    // the slots' container

  void OnEnable() override;
  void Start() override;
  void FixedUpdate() override;

  // Shows coins on free slots until `CanMonedasPartida` are shown (or every slot shows one).
  void activarMonedas();
  // A coin was collected: frees slot `i` and asks for a refill. `remover` is not consulted.
  void desactivarMonedas(Transform* remover, int i);

  const std::vector<std::int32_t>& monedasActivas() const { return monedasActivas_; }

 private:
  SceneObject* CoinAt(std::size_t slot) const;
  bool IsShown(int slot) const;

  std::vector<std::int32_t> monedasActivas_;  // shown slots, in the order they were filled
  bool cargarDatos_ = false;                  // a refill is due
  bool slotsTaken_ = false;                   // the container's children were listed
  bool shortReported_ = false;
};

}  // namespace pr
