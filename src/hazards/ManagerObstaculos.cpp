#include "hazards/ManagerObstaculos.h"

#include <set>

#include "platform/net/Network.h"

namespace pr {

void ManagerObstaculos::Validate(const ManagerObstaculos& c, Validation& v) {
  if (c.obstaculos.empty()) v.Fail("obstaculos", "is empty; there is no obstacle kind to spawn");
  std::set<std::string> kinds;
  for (std::size_t i = 0; i < c.obstaculos.size(); ++i) {
    if (!c.obstaculos[i]) {
      v.Fail("obstaculos", "entry " + std::to_string(i) + " is not set");
      continue;
    }
    // Each kind is made for the whole room: the room refuses an object without a view.
    if (kinds.insert(c.obstaculos[i]->name()).second)
      v.NeedTemplate("obstaculos", c.obstaculos[i]->name(), "NetworkView");
  }
  if (!c.pisoFinal) v.Fail("pisoFinal", "is not set; an obstacle that falls off the course would stay for good");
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
  RemoveFallen();
  if (!master || !primeraEntrada_) return;
  primeraEntrada_ = false;
  if (const char* fault = SetupFault())
    return LogError("ManagerObstaculos on '", gameObject().name(), "': ", fault, "; no obstacles spawned");
  Invoke("InstanciarForma2", kFirstSpawnSeconds);
}

void ManagerObstaculos::RemoveFallen() {
  std::erase_if(made_, [](const Ref<SceneObject>& o) { return !o; });
  if (!pisoFinal) return;
  const float limit = pisoFinal->position().y;
  // Destroying on the room removes every peer's copy; the room's object cap stays clear.
  for (Ref<SceneObject>& o : made_)
    if (o->transform().position().y < limit) {
      Net(engine()).Destroy(*o);
      o = Ref<SceneObject>();
    }
  std::erase_if(made_, [](const Ref<SceneObject>& o) { return !o; });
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
  if (const char* fault = SetupFault())
    return LogError("ManagerObstaculos on '", gameObject().name(), "': ", fault, "; spawning stopped");
  const int r = engine().random().Range(0, static_cast<int>(obstaculos.size()));
  Log("numero ", r);
  if (const SceneObject* kind = obstaculos[static_cast<std::size_t>(r)].Get()) {
    Log("nombreObstaculo ", kind->name());
    if (SceneObject* made =
            Net(engine()).Instantiate(kind->name(), kind->transform().position(), kind->transform().rotation(), 0))
      made_.emplace_back(*made);
  } else {
    LogError("ManagerObstaculos on '", gameObject().name(), "': obstaculos entry ", r, " is not set; nothing spawned");
  }
  Invoke("InstanciarForma2", tiempo);
}

}  // namespace pr
