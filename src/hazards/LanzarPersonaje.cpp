/*
 * Knocks a character into its ragdoll when it touches a hammer, another player or an obstacle.
 * OnTriggerEnter sorts contacts by tag: a hammer builds a push in fuerzaExterna and hands it to
 * lanzar, while a bump starts ability 0 with no push. Both ways schedule terminarAbilidad0 by name
 * to end the ragdoll, so that method must stay registered in Reflect. Ability 0 is taken to be the
 * ragdoll throughout.
 */
#include "hazards/LanzarPersonaje.h"

#include "hazards/SeleccionarPosiciones.h"
#include "platform/character/Locomotion.h"
#include "platform/physics/Collider.h"

namespace pr {

namespace {
// The first LanzarPersonaje of the scene in engine order, active or not.
const LanzarPersonaje* FirstInScene(const LanzarPersonaje& c) {
  const LanzarPersonaje* first = nullptr;
  // The null test keeps the first match while the walk goes on over the remaining objects.
  c.engine().ForEachObject([&](SceneObject& o) {
    if (!first) first = o.GetComponent<LanzarPersonaje>();
  });
  return first;
}
}  // namespace

void LanzarPersonaje::Validate(const LanzarPersonaje& c, Validation& v) {
  if (!c.controllPersonaje)
    v.Fail("controllPersonaje", "is not set");
  else if (c.controllPersonaje->AbilityCount() == 0)
    v.Fail("controllPersonaje", "has an empty ability list; the ragdoll must be ability 0");
  // The hammers of the scene are checked once, by the first character that reacts to them.
  if (FirstInScene(c) != &c) return;
  c.engine().ForEachObject([&](SceneObject& o) {
    if (o.CompareTag("MazoGolpe") && !o.GetComponent<SeleccionarPosiciones>())
      v.Fail("", "hammer collider '" + o.name() + "' has no SeleccionarPosiciones");
  });
}

bool LanzarPersonaje::HasRagdoll(const SceneObject& contact) {
  if (controllPersonaje && controllPersonaje->AbilityCount() > 0 && controllPersonaje->GetAbility(0)) return true;
  LogError("LanzarPersonaje on '", gameObject().name(), "': ",
           controllPersonaje ? "the ability list has no ragdoll at 0" : "controllPersonaje is not set",
           "; contact with '", contact.name(), "' ignored");
  return false;
}

void LanzarPersonaje::OnTriggerEnter(Collider& other) {
  SceneObject& c = other.gameObject();
  const bool hammer = c.CompareTag("MazoGolpe");
  const bool bump = c.CompareTag("Player") || c.CompareTag("Obstaculo");
  if (!hammer && !bump) return;
  // Checked before fuerzaExterna is touched, so an ignored contact leaves no half-built push
  // behind.
  if (!HasRagdoll(c)) return;

  if (hammer) {
    const SeleccionarPosiciones* axes = c.GetComponent<SeleccionarPosiciones>();
    // The parent matters only for the x axis; a hammer that pushes along y or z alone works
    // without one.
    const Transform* side = c.transform().parent();
    if (!axes) {
      LogError("LanzarPersonaje on '", gameObject().name(), "': hammer '", c.name(),
               "' has no SeleccionarPosiciones; hit ignored");
    } else if (axes->x && !side) {
      LogError("LanzarPersonaje on '", gameObject().name(), "': hammer '", c.name(),
               "' has no parent to tell the side; hit ignored");
    } else {
      if (axes->x) {
        fuerzaExterna.x = kHammerPush;
        // A parent angle of 45 gives x = -40, while 88 or 120 leaves it at +40.
        if (side->eulerAngles().z < kSideAngle) fuerzaExterna.x = -fuerzaExterna.x;
      }
      // An axis the hammer does not use keeps what fuerzaExterna already holds: zero after a
      // launch, or a loaded value before the first one.
      if (axes->y) fuerzaExterna.y = kHammerPush;
      if (axes->z) fuerzaExterna.z = kHammerPush;
      lanzar(fuerzaExterna);
    }
  }
  // A bump during an active ragdoll neither restarts it nor schedules another end. Hammer hits
  // have no such test and launch again.
  if (bump && !activeAbiliti(0)) {
    iniciarRagDollAbilidad(0);
    Invoke("terminarAbilidad0", kBumpSeconds);
  }
}

void LanzarPersonaje::lanzar(Vec3 Golpe) {
  if (!controllPersonaje) return LogError("LanzarPersonaje on '", gameObject().name(), "': controllPersonaje is not set");
  iniciarRagDollAbilidad(0);
  controllPersonaje->AddForce(Golpe);
  // Golpe is a copy, so clearing the field does not alter the push just applied. Without the
  // reset, a later hammer that pushes only along y would still carry the old x.
  fuerzaExterna = Vec3(0.0f);
  Invoke("terminarAbilidad0", tiempoEspera);
}

void LanzarPersonaje::iniciarRagDollAbilidad(int index) {
  if (Ability* a = controllPersonaje ? controllPersonaje->GetAbility(index) : nullptr) a->StartAbility();
  else LogError("LanzarPersonaje on '", gameObject().name(), "': no ability ", index, " to start");
}

void LanzarPersonaje::terminarAbilidad(int index) {
  if (Ability* a = controllPersonaje ? controllPersonaje->GetAbility(index) : nullptr) a->StopAbility(true);
  else LogError("LanzarPersonaje on '", gameObject().name(), "': no ability ", index, " to stop");
}

// A missing character or ability reads as not active and logs nothing, unlike the start and stop
// methods above.
bool LanzarPersonaje::activeAbiliti(int index) {
  const Ability* a = controllPersonaje ? controllPersonaje->GetAbility(index) : nullptr;
  return a && a->IsActive();
}

}  // namespace pr
