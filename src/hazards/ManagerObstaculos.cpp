/*
 * Spawns random obstacle kinds over the network through a chain of delayed calls on the master.
 * Update starts the chain and InstanciarForma2 keeps it going by scheduling itself.
 * primeraEntrada_ links the two: Update lowers it on starting, and InstanciarForma2 raises it
 * again when this peer is no longer the master.
 */
#include "hazards/ManagerObstaculos.h"

#include "platform/net/Network.h"

namespace pr {

void ManagerObstaculos::Validate(const ManagerObstaculos& c, Validation& v) {
  if (c.obstaculos.empty()) v.Fail("obstaculos", "is empty; there is no obstacle kind to spawn");
  for (std::size_t i = 0; i < c.obstaculos.size(); ++i)
    if (!c.obstaculos[i]) v.Fail("obstaculos", "entry " + std::to_string(i) + " is not set");
  if (!(c.tiempo > 0.0f)) v.Fail("tiempo", "must be greater than 0 (seconds between two spawns)");
}

const char* ManagerObstaculos::SetupFault() const {
  if (obstaculos.empty()) return "obstaculos is empty";
  // Written as a negated comparison so that NaN is refused too; `tiempo <= 0` would let it
  // through.
  if (!(tiempo > 0.0f)) return "tiempo must be greater than 0";
  return nullptr;
}

void ManagerObstaculos::Update() {
  const bool master = Net(engine()).IsMasterClient();
  Log("jajajajaja plebeyos ", master);
  if (!master || !primeraEntrada_) return;
  // Lowered before the setup check, so a fault is logged once and not on every frame.
  primeraEntrada_ = false;
  if (const char* fault = SetupFault())
    return LogError("ManagerObstaculos on '", gameObject().name(), "': ", fault, "; no obstacles spawned");
  Invoke("InstanciarForma2", kFirstSpawnSeconds);
}

void ManagerObstaculos::OnViewStream(ViewStream& stream) {
  if (stream.IsWriting() && Net(engine()).IsMasterClient())
    stream.SendNext(tiempo);
  else
    stream.ReceiveNext(tiempo);
}

void ManagerObstaculos::InstanciarForma2() {
  // A peer that is no longer the master stops its chain, so that a master change never
  // doubles the spawns; it starts again should it become master once more.
  if (!Net(engine()).IsMasterClient()) {
    primeraEntrada_ = true;
    return;
  }
  // The list and tiempo can change after Update checked them. Returning here schedules nothing and
  // leaves primeraEntrada_ lowered, so Update does not restart the chain.
  if (const char* fault = SetupFault())
    return LogError("ManagerObstaculos on '", gameObject().name(), "': ", fault, "; spawning stopped");
  const int r = engine().random().Range(0, static_cast<int>(obstaculos.size()));
  Log("numero ", r);
  if (const SceneObject* kind = obstaculos[static_cast<std::size_t>(r)].Get()) {
    Log("nombreObstaculo ", kind->name());
    Net(engine()).Instantiate(kind->name(), kind->transform().position(), kind->transform().rotation(), 0);
  } else {
    LogError("ManagerObstaculos on '", gameObject().name(), "': obstaculos entry ", r, " is not set; nothing spawned");
  }
  // Also reached after an unset entry, which costs one spawn but not the chain. tiempo is read
  // anew each time, so a change counts from the next wait on.
  Invoke("InstanciarForma2", tiempo);
}

}  // namespace pr
