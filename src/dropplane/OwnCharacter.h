#pragma once
// What the flight and the fall device share: the local player's own character and the
// character controller's placement.
#include "platform/core/Math.h"

namespace pr {

class Engine;
class SceneObject;

// Among the objects tagged "Player" that carry a network view, the first (engine order)
// whose owner is the local player; nullptr when none is.
SceneObject* FindOwnCharacter(Engine& engine);

// Places a character at once through its locomotion (its motion reset), or moves the
// object itself when it has none.
void PlaceCharacter(SceneObject& character, const Vec3& position);

}  // namespace pr
