#pragma once
// On every player character's root: remembers the highest checkpoint number crossed and
// reports the finish to the course's result manager.
#include <cstdint>
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class Respawn : public Component {
 public:
  static constexpr std::string_view kTypeName = "Respawn";
  static void Reflect(TypeBuilder<Respawn>& t) { t.Field("online", &Respawn::online); }

  bool online = false;  // selects the online result manager ("ManagerObjetos") over the offline one

  std::int32_t getNumeroRespawn() const { return numeroRespawn; }

  void OnTriggerEnter(Collider& other) override;

 private:
  void ReportFinish();

  std::int32_t numeroRespawn = 0;  // only grows
};

// Reports every character of the scene whose finish report would find no result manager:
// "ManagerObjects" with a ManagerWinnerOffline offline, an object "ManagerObjetos" online.
void ValidateFinishManagers(const Engine& engine, Validation& v);

}  // namespace pr
