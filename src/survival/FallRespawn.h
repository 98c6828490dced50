#pragma once
// What the two respawn drivers share: the fall test and the placement on a respawn point.
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace pr {

class Component;
class SceneObject;
class Transform;

// Whether `character` stands strictly below the fall limit.
bool HasFallen(const SceneObject& character, const Transform& fallLimit);

// Puts a fallen character back on the respawn point of its checkpoint number, through its
// locomotion; with `rotation` it also takes that rotation, else it keeps its own. A setup
// fault (no Respawn, no Locomotion, no such entry) leaves the character where it is and is
// logged by `driver`, once per distinct fault (`lastFault` remembers it).
void PutBack(Component& driver, SceneObject& character, const std::vector<Ref<Transform>>& respawns,
             const Quat* rotation, std::string& lastFault);

}  // namespace pr
