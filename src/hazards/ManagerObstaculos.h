#pragma once
// The course's obstacle spawner. The room's master starts a chain: one second after its first
// frame as master it creates a randomly chosen obstacle kind as a networked object, then one
// every `tiempo` seconds. `tiempo` travels to the other peers in the view stream.
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/net/ViewStream.h"

namespace pr {

class ManagerObstaculos : public Component, public ViewStreamHook {
 public:
  static constexpr std::string_view kTypeName = "ManagerObstaculos";
  static void Reflect(TypeBuilder<ManagerObstaculos>& t) {
    t.Field("obstaculos", &ManagerObstaculos::obstaculos)
        .Field("tiempo", &ManagerObstaculos::tiempo)
        .Field("pisoFinal", &ManagerObstaculos::pisoFinal)
        .Method("InstanciarForma2", &ManagerObstaculos::InstanciarForma2);
  }
  static void Validate(const ManagerObstaculos& c, Validation& v);

  static constexpr float kFirstSpawnSeconds = 1.0f;

  // Entry name = networked template to create; entry pose = where and how.
  std::vector<Ref<SceneObject>> obstaculos;
  float tiempo = 0.0f;  // seconds between two spawns
  // The course's fall limit: an obstacle this peer made that falls below it is removed from
  // the room, so that a long race never fills the room with obstacles in the void.
  Ref<Transform> pisoFinal;

  void Update() override;
  // The master writes `tiempo`; every other peer reads it.
  void OnViewStream(ViewStream& stream) override;
  // Spawns one obstacle and schedules itself again after `tiempo`.
  void InstanciarForma2();

  bool primeraEntrada() const { return primeraEntrada_; }

 private:
  // Why the chain cannot run (empty list, tiempo <= 0), or nullptr.
  const char* SetupFault() const;
  void RemoveFallen();

  bool primeraEntrada_ = true;  // the chain has not been started on this peer
  std::vector<Ref<SceneObject>> made_;  // obstacles this peer created and still has
};

}  // namespace pr
