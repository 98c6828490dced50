#pragma once
// The drop plane's flight, on every peer of the room. The master picks where the plane
// enters, turns it to the course centre and gives it its speed; the plane's pose reaches
// the other peers through its view stream. A player jumps (`Lanzar`) while the plane is
// over the launch zone; whoever is still aboard (below -100) when the plane leaves the zone
// is dropped above it. A device that joined after the plane had crossed the zone drops its
// own character over the launch zone instead, so that it still lands on the field.
#include <string_view>

#include "platform/core/Component.h"
#include "platform/net/ViewStream.h"

namespace pr {

class AvionScript : public Component, public ViewStreamHook {
 public:
  static constexpr std::string_view kTypeName = "AvionScript";
  static void Reflect(TypeBuilder<AvionScript>& t) {
    t.Field("plane", &AvionScript::plane)
        .Field("centerMap", &AvionScript::centerMap)
        .Field("distance", &AvionScript::distance)
        .Field("speed", &AvionScript::speed)
        .Field("camAvion", &AvionScript::camAvion)
        .Field("camPricipal", &AvionScript::camPricipal)
        .Field("MobilControl", &AvionScript::MobilControl)
        .Field("buttonLaunch", &AvionScript::buttonLaunch)
        .Field("esteObjeto", &AvionScript::esteObjeto)
        .Method("inicioAvion", &AvionScript::inicioAvion)
        .Method("Lanzar", &AvionScript::Lanzar);
  }
  static void Validate(const AvionScript& c, Validation& v);

  static constexpr float kAboardBelow = -100.0f;  // a character this low is still aboard
  static constexpr float kJumpBelow = 15.0f;      // a jump lands this far below the plane
  static constexpr float kDropAbove = 15.0f;      // the automatic drop, this far above
  static constexpr float kCentreReach = 800.0f;   // the entry draw's test
  static constexpr int kMaxDirectionDraws = 16;   // the draw is repeated at most this often
  static constexpr const char* kLaunchZoneTag = "ZonaLanzamiento";

  Ref<Transform> plane;         // moved through its rigid body's velocity
  Ref<Transform> centerMap;     // the plane flies at its height, towards it
  float distance = 0.0f;        // how far from its position the master puts the plane
  float speed = 0.0f;           // along the plane's forward direction
  Ref<SceneObject> camAvion;    // follows the plane during the flight
  Ref<SceneObject> camPricipal; // the main view, off during the flight
  Ref<SceneObject> MobilControl;  // children from index 1 hidden during the flight
  Ref<SceneObject> buttonLaunch;  // its press calls Lanzar
  Ref<SceneObject> esteObjeto;    // removed when the flight is over

  void OnEnable() override;
  void FixedUpdate() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
  void OnViewStream(ViewStream& stream) override;

  // Starts the flight; invoked on every peer by the scene.
  void inicioAvion();
  // The local player's jump.
  void Lanzar();

  bool launch() const { return launch_; }
  bool noSoyElMaster() const { return noSoyElMaster_; }
  bool destroy() const { return destroy_; }
  bool cambioDeVista() const { return cambioDeVista_; }
  const Vec3& posicionPlaneInicial() const { return posicionPlaneInicial_; }

 private:
  // The direction the plane enters from; the draw is repeated a bounded number of times.
  Vec3 DrawEntryDirection();
  void SetPlaneVelocity();
  // Back to the main view after a jump or a drop.
  void MainViewBack();
  void SetActive(const Ref<SceneObject>& o, bool active) const;
  // The plane has left the launch zone: the button goes, whoever is still aboard is dropped,
  // above the plane, or over the launch zone when the plane left it before this device saw it.
  void LeaveZone(bool missed);
  // Where a character that missed the plane's crossing is dropped: over the launch zone, at
  // the automatic drop's height.
  Vec3 LateDropPoint() const;
  // The flight is over and the local player's character, when it is first there, is still
  // aboard (it came after the drop): it is dropped over the launch zone.
  void DropLateCharacter();

  Vec3 posicionPlaneInicial_{0.0f};
  bool launch_ = false;
  bool noSoyElMaster_ = false;
  bool destroy_ = false;
  bool cambioDeVista_ = false;
  bool flying_ = false;     // inicioAvion has run here
  bool zoneSeen_ = false;   // the plane has entered the launch zone on this device
  bool lateChecked_ = false;  // the own character has been found after the flight
};

}  // namespace pr
