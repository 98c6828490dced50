/*
 * Update drives a one-way sequence for the local player's character: offer the button, open the
 * device, hand it over once, and remove everything when the character's Health has applyFallDamage
 * set. The button press and the height check both lead to ActivarDispositivo, which opens the
 * device without starting the fall; Update starts it on seeing the device active while caida is
 * still true. EliminarDispositivo ends the sequence by destroying this component.
 */
#include "dropplane/ActivarDispositivoCaida.h"

#include "dropplane/MoverDispositivo.h"
#include "dropplane/OwnCharacter.h"
#include "platform/character/Health.h"
#include "platform/character/VirtualJoystick.h"
#include "platform/net/NetworkView.h"
#include "platform/ui/Widgets.h"
#include "race/RaceClock.h"

namespace pr {

namespace {
// Each kind has its own bit so that faults_ can hold any mix: kNoGroup and kNoJoystick together
// give 5.
enum FaultBit : int { kNoGroup = 1, kShortGroup = 2, kNoJoystick = 4, kNoControls = 8, kNoDevice = 16, kNoClock = 32 };
}

void ActivarDispositivoCaida::Validate(const ActivarDispositivoCaida& c, Validation& v) {
  if (!c.DispositivoCaida) v.Fail("DispositivoCaida", "is not set");
  else if (!c.DispositivoCaida->GetComponent<MoverDispositivo>())
    v.Fail("DispositivoCaida", "has no MoverDispositivo");
  if (!c.viewJugador) v.Fail("viewJugador", "is not set");
}

void ActivarDispositivoCaida::Fault(int bit, const char* what) {
  // A set bit means this kind was already logged. kShortGroup is shared by mostrarBoton and
  // ActivarDispositivo, so the first to report it silences the other.
  if (faults_ & static_cast<unsigned>(bit)) return;
  faults_ |= static_cast<unsigned>(bit);
  LogError("ActivarDispositivoCaida on '", gameObject().name(), "': ", what);
}

bool ActivarDispositivoCaida::OwnsRig() const { return viewJugador && viewJugador->IsMine(); }

void ActivarDispositivoCaida::EncontrarMiJugador() { jugador = FindOwnCharacter(engine()); }

void ActivarDispositivoCaida::Start() {
  EncontrarMiJugador();
  timer = engine().FindObjectWithTag(kTimerTag);
  buttonDespliegue = engine().FindObjectWithTag(kDeployTag);
}

bool ActivarDispositivoCaida::LobbyOver() const {
  const RaceClock* clock = timer ? timer->GetComponent<RaceClock>() : nullptr;
  if (!clock) {
    // Fault records its bit in faults_, which a const method cannot change, hence the cast.
    // Without a clock the lobby counts as not over, so only the button can open the device.
    const_cast<ActivarDispositivoCaida*>(this)->Fault(kNoClock, "no race clock on an object tagged \"Timer\"");
    return false;
  }
  return clock->GetFinLoby();
}

void ActivarDispositivoCaida::Update() {
  if (!jugador) {
    // The search repeats every frame until the character is found, and the height checks begin on
    // the next frame.
    EncontrarMiJugador();
    return;
  }
  if (!DispositivoCaida) return Fault(kNoDevice, "DispositivoCaida is not set");
  const float y = jugador->transform().position().y;
  const bool open = DispositivoCaida->activeSelf();
  if (!open && y > kButtonAbove) mostrarBoton();
  // Heights from 30 to 31 do neither: at 30.5 the button is no longer offered anew, but one
  // already shown stays until the device opens.
  if (y > -kOpenBand && y < kOpenBand && !DispositivoCaida->activeSelf() && LobbyOver()) ActivarDispositivo();
  // The active state is read again because the line above may just have opened the device, which
  // allows the handover in the same frame. Clearing caida first keeps it to a single attempt.
  if (DispositivoCaida && DispositivoCaida->activeSelf() && caida) {
    caida = false;
    if (MoverDispositivo* mover = DispositivoCaida->GetComponent<MoverDispositivo>()) {
      mover->jugador = jugador;
      SceneObject* stick = engine().FindObjectWithTag(kJoystickTag);
      mover->ControllerDispositivo = stick ? stick->GetComponent<VirtualJoystick>() : nullptr;
      if (!mover->ControllerDispositivo) Fault(kNoJoystick, "no active joystick tagged \"DispoditivoControllerJoystick\"");
      mover->EmpezarCaida();
    }
  }
  // Nothing here checks that the device ever opened, so applyFallDamage has to stay false on the
  // character until the fall is over.
  if (jugador)
    if (const Health* h = jugador->GetComponent<Health>(); h && h->applyFallDamage) EliminarDispositivo();
}

void ActivarDispositivoCaida::mostrarBoton() {
  if (!buttonDespliegue) buttonDespliegue = engine().FindObjectWithTag(kDeployTag);
  if (!buttonDespliegue) return Fault(kNoGroup, "no deploy-button group tagged \"Despliegue\"");
  SceneObject* button = buttonDespliegue->ChildAt(0);
  if (!button) return Fault(kShortGroup, "the deploy-button group has no child 0");
  buttonMostrar = button;
  button->SetActive(true);
  // One listener per copy: the button is offered on every frame up high.
  if (!listening_)
    if (Button* b = button->GetComponent<Button>()) {
      // The listener tests its reference before the call, so a press that arrives after this
      // component is gone does nothing.
      Ref<ActivarDispositivoCaida> self(this);
      b->AddListener([self] {
        if (self) self->ActivarDispositivo();
      });
      listening_ = true;
    }
}

void ActivarDispositivoCaida::ActivarDispositivo() {
  if (!buttonDespliegue) buttonDespliegue = engine().FindObjectWithTag(kDeployTag);
  // A missing group or child is only logged; the device still opens.
  if (SceneObject* shown = buttonDespliegue ? buttonDespliegue->ChildAt(1) : nullptr)
    shown->SetActive(true);
  else
    Fault(kShortGroup, "the deploy-button group is missing or has no child 1");
  if (!DispositivoCaida) return Fault(kNoDevice, "DispositivoCaida is not set");
  DispositivoCaida->SetActive(true);
  if (buttonMostrar) buttonMostrar->SetActive(false);
  // On a rig that another peer owns the device opens too, but its mover is switched off so that
  // this copy does not steer it.
  if (!OwnsRig())
    if (MoverDispositivo* mover = DispositivoCaida->GetComponent<MoverDispositivo>()) mover->SetEnabled(false);
}

void ActivarDispositivoCaida::EliminarDispositivo() {
  // Copies that do not own the rig skip the restoring steps and only destroy their objects.
  if (OwnsRig() && jugador) {
    if (Health* h = jugador->GetComponent<Health>()) {
      h->invincible = false;
      h->applyFallDamage = true;
    }
    SceneObject* controls = nullptr;
    for (SceneObject* o : engine().FindObjectsWithTag(kControlsTag))
      if (o->name() == kControlsName) {
        controls = o;
        break;
      }
    if (controls) {
      // Child 0 keeps whatever state it has: with 4 children, 1 to 3 are switched on.
      for (std::size_t i = 1; i < controls->children().size(); ++i) controls->ChildAt(i)->SetActive(true);
    } else {
      Fault(kNoControls, "no object \"VirtualControls\" tagged \"GameController\"; the controls stay hidden");
    }
    // The character is detached before the device is destroyed, since destroying a parent object
    // would take its children with it.
    jugador->transform().SetParent(nullptr);
  }
  if (DispositivoCaida) engine().Destroy(*DispositivoCaida);
  if (buttonMostrar) engine().Destroy(*buttonMostrar);
  if (buttonDespliegue) engine().Destroy(*buttonDespliegue);
  if (esteEliminar) engine().Destroy(*esteEliminar);
  engine().Destroy(*this);
}

}  // namespace pr
