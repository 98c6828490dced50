#include "dropplane/AvionScript.h"

#include <cmath>

#include "dropplane/OwnCharacter.h"
#include "platform/net/Network.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Widgets.h"

namespace pr {

namespace {

template <typename T>
void EnableOn(const Ref<SceneObject>& o, bool enabled) {
  if (!o) return;
  if (T* c = o->GetComponent<T>()) c->SetEnabled(enabled);
}

// The view the main camera takes after a jump or a drop: x and z of its rotation kept,
// y = -47, w = 0, normalised so it stays a rotation.
void TurnMainCamera(Engine& e) {
  Camera* cam = Camera::Main(e);
  if (!cam) return;
  const Quat now = cam->transform().rotation();
  Quat q(0.0f, now.x, -47.0f, now.z);  // w, x, y, z
  const float len = glm::length(q);
  if (len > 0.0f) cam->transform().SetRotation(q / len);
}

}  // namespace

void AvionScript::Validate(const AvionScript& c, Validation& v) {
  if (!c.plane) v.Fail("plane", "is not set");
  if (!c.centerMap) v.Fail("centerMap", "is not set");
  if (c.plane && !c.plane->gameObject().GetComponent<Rigidbody>())
    v.Fail("plane", "has no Rigidbody; the plane is moved through its velocity");
  if (!c.camPricipal) v.Fail("camPricipal", "is not set");
  if (!c.buttonLaunch) v.Fail("buttonLaunch", "is not set");
  if (!c.MobilControl) v.Fail("MobilControl", "is not set");
}

void AvionScript::SetActive(const Ref<SceneObject>& o, bool active) const {
  if (o) o->SetActive(active);
}

void AvionScript::OnEnable() {
  SetActive(buttonLaunch, false);
  SetActive(camAvion, false);
  if (plane) posicionPlaneInicial_ = plane->position();
}

void AvionScript::inicioAvion() {
  flying_ = true;
  EnableOn<AudioListener>(camPricipal, false);
  EnableOn<Camera>(camPricipal, false);
  SetActive(camAvion, true);
  if (MobilControl)
    for (std::size_t i = 1; i < MobilControl->children().size(); ++i) MobilControl->ChildAt(i)->SetActive(false);

  if (!Net(engine()).IsMasterClient()) {
    noSoyElMaster_ = true;
    return;
  }
  if (!plane || !centerMap)
    return LogError("AvionScript on '", gameObject().name(), "': plane or centerMap is not set; the plane stays");
  const Vec3 d = DrawEntryDirection();
  const Vec3 q = plane->position() + d * distance;
  plane->SetPosition(Vec3(q.x, centerMap->position().y, q.z));
  plane->LookAt(centerMap->position());
  SetPlaneVelocity();
}

Vec3 AvionScript::DrawEntryDirection() {
  Random& rnd = engine().random();
  const Vec3 centre = centerMap->position();
  Vec3 d(0.0f);
  for (int draw = 0; draw < kMaxDirectionDraws; ++draw) {
    d = Vec3(rnd.Range(-1.0f, 1.0f), 0.0f, rnd.Range(-1.0f, 1.0f));
    const float len = glm::length(d);
    if (len > 0.0f) d /= len;
    // The test compares the unit vector itself with the centre: with a centre far from the
    // origin it never lets go, so the draw stops after a bounded number of tries.
    if (glm::distance(d, centre) <= kCentreReach) return d;
  }
  Log("AvionScript: entry direction kept after ", kMaxDirectionDraws, " draws");
  return d;
}

void AvionScript::SetPlaneVelocity() {
  if (!plane) return;
  if (Rigidbody* body = plane->gameObject().GetComponent<Rigidbody>())
    body->SetVelocity(plane->forward() * speed);
  else
    LogError("AvionScript on '", gameObject().name(), "': the plane has no Rigidbody; it does not fly");
}

void AvionScript::FixedUpdate() {
  if (!launch_ && camAvion && plane) camAvion->transform().LookAt(plane->position());
  if (noSoyElMaster_ && Net(engine()).IsMasterClient()) {
    // Became master after the flight started: the plane flies on from where the stream left it.
    SetPlaneVelocity();
    noSoyElMaster_ = false;
  }
  if (destroy_) {
    if (camAvion) engine().Destroy(*camAvion);
    if (buttonLaunch) engine().Destroy(*buttonLaunch);
    if (esteObjeto) engine().Destroy(*esteObjeto);
    DropLateCharacter();
  }
}

Vec3 AvionScript::LateDropPoint() const {
  const SceneObject* zone = engine().FindObjectWithTag(kLaunchZoneTag);
  const Vec3 over = zone ? zone->transform().position() : centerMap ? centerMap->position() : Vec3(0.0f);
  const float height = plane ? plane->position().y : over.y;
  return Vec3(over.x, height + kDropAbove, over.z);
}

void AvionScript::DropLateCharacter() {
  if (lateChecked_) return;
  SceneObject* me = FindOwnCharacter(engine());
  if (!me) return;  // not made yet: looked for again on the next step
  // Once: a character that has left the plane and falls later is the respawn's to bring back.
  lateChecked_ = true;
  if (!(me->transform().position().y < kAboardBelow)) return;
  PlaceCharacter(*me, LateDropPoint());
  MainViewBack();
}

void AvionScript::OnViewStream(ViewStream& stream) {
  if (stream.IsWriting()) {
    if (Net(engine()).IsMasterClient() && plane) {
      stream.SendNext(plane->position());
      stream.SendNext(plane->rotation());
    }
    return;
  }
  Vec3 p;
  Quat r;
  if (!plane || !stream.ReceiveNext(p)) return;
  plane->SetPosition(p);
  if (!stream.ReceiveNext(r)) return;
  plane->SetRotation(r);
  const Vec3 gap = p - posicionPlaneInicial_;
  if (!cambioDeVista_ && glm::dot(gap, gap) >= 1e-10f && centerMap) {
    plane->LookAt(centerMap->position());
    cambioDeVista_ = true;
  }
  // A device that joined after the plane had crossed the zone never sees it leave: its first
  // reads put the plane past the centre, heading away. Without this its player would stay
  // aboard for the whole course.
  if (flying_ && !zoneSeen_ && !destroy_ && centerMap) {
    const Vec3 ahead = Forward(r);
    const Vec3 toCentre = centerMap->position() - p;
    if (ahead.x * toCentre.x + ahead.z * toCentre.z < 0.0f) LeaveZone(true);
  }
}

void AvionScript::MainViewBack() {
  SetActive(camAvion, false);
  EnableOn<Camera>(camPricipal, true);
  TurnMainCamera(engine());
}

void AvionScript::Lanzar() {
  SceneObject* me = FindOwnCharacter(engine());
  if (!me || !plane) return;
  launch_ = true;
  const Vec3 p = plane->position();
  PlaceCharacter(*me, Vec3(p.x, p.y - kJumpBelow, p.z));
  MainViewBack();
  SetActive(buttonLaunch, false);
  EnableOn<AudioListener>(camPricipal, true);
}

void AvionScript::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag(kLaunchZoneTag)) return;
  zoneSeen_ = true;
  SetActive(buttonLaunch, true);
}

void AvionScript::OnTriggerExit(Collider& other) {
  if (other.gameObject().CompareTag(kLaunchZoneTag)) LeaveZone(false);
}

void AvionScript::LeaveZone(bool missed) {
  SetActive(buttonLaunch, false);
  if (plane) {
    // The plane this device first saw past the zone may be far off the field by now.
    const Vec3 p = plane->position();
    const Vec3 drop = missed ? LateDropPoint() : Vec3(p.x, p.y + kDropAbove, p.z);
    // Every character still aboard on this device, its own and the others' alike.
    for (SceneObject* c : engine().FindObjectsWithTag("Player")) {
      if (!(c->transform().position().y < kAboardBelow)) continue;
      PlaceCharacter(*c, drop);
      MainViewBack();
    }
  }
  destroy_ = true;
}

}  // namespace pr
