/*
 * Changes a character's ground damping on contact with ice triggers. Both handlers write through
 * SetDamping, whose false result also suppresses the exit message.
 */
#include "hazards/Deslisarse.h"

#include "platform/character/Locomotion.h"
#include "platform/physics/Collider.h"

namespace pr {

namespace {
constexpr std::string_view kIceTag = "friccion";
}

void Deslisarse::Validate(const Deslisarse& c, Validation& v) {
  if (!c.character) v.Fail("character", "is not set");
}

// Overwrites any value loaded for this field.
void Deslisarse::Start() { oldMovimientoHielo = IsIA ? kBotDamping : kPlayerDamping; }

bool Deslisarse::SetDamping(float value) {
  if (!character) {
    LogError("Deslisarse on '", gameObject().name(), "': character is not set; ice contact ignored");
    return false;
  }
  character->groundDamping = value;
  return true;
}

void Deslisarse::OnTriggerStay(Collider& other) {
  if (other.gameObject().CompareTag(kIceTag)) SetDamping(movimientoHielo);
}

// With two overlapping zones, leaving one writes the off-ice value until the next stay contact
// with the other writes the ice value again.
void Deslisarse::OnTriggerExit(Collider& other) {
  if (other.gameObject().CompareTag(kIceTag) && SetDamping(oldMovimientoHielo)) Log("Salio del hielo");
}

}  // namespace pr
