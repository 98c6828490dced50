/*
 * Turns two joystick axes into a world direction each physics step and passes it to the Locomotion
 * found in Start.
 */
#include "platform/character/JoystickInput.h"

#include "platform/character/Locomotion.h"

namespace pr {

void JoystickInput::Start() {
  locomotion_ = gameObject().GetComponentInParent<Locomotion>();
  if (!locomotion_) LogError("JoystickInput on '", gameObject().name(), "': no Locomotion on the object or above it");
}

void JoystickInput::FixedUpdate() {
  if (!locomotion_) return;
  if (!joystick) joystick = engine().FindObjectOfType<VirtualJoystick>();
  if (!joystick) return;
  const float h = joystick->GetAxis("Horizontal");
  const float v = joystick->GetAxis("Vertical");
  Vec3 right(1, 0, 0), forward(0, 0, 1);
  if (view) {
    Vec3 r = view->right(), f = view->forward();
    r.y = f.y = 0.0f;
    // A view looking straight down has almost no flattened forward; normalizing that would give
    // garbage, so the world axes stay.
    if (glm::length(r) > 1e-4f && glm::length(f) > 1e-4f) {
      right = glm::normalize(r);
      forward = glm::normalize(f);
    }
  }
  locomotion_->SetInput(right * h + forward * v);
}

void JoystickInput::OnDisable() {
  // Locomotion keeps its last input, so without this the character would walk on.
  if (locomotion_) locomotion_->SetInput(Vec3(0.0f));
}

}  // namespace pr
