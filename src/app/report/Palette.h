#pragma once
// How the game's things look in a picture (the window, the SVG trace): a colour for each
// collider by the tag or component that makes it what it is (ice, fake tiles, hammers,
// barrels, coins, checkpoints, the finish, the drop plane and the fall device), translucent
// for trigger volumes, and a colour
// for each character skin.
#include <string>
#include <vector>

namespace pr {

class Collider;
class SceneObject;

struct Rgba {
  float r = 1, g = 1, b = 1, a = 1;
};

struct Look {
  Rgba colour;
  const char* what = "floor";  // a short name for a legend
};

Look ColliderLook(const Collider& c);
// The colour of the character's active skin (the Image of its active "Skins" child), or a
// neutral one when it shows none.
Rgba SkinColour(const SceneObject& character);
// A sprite's colour where pictures are drawn as coloured panels: a character's skin colour
// for its "skins/..." and "characters/..." sprites, a steady pastel from the name otherwise.
Rgba SpriteColour(const std::string& sprite);
// The colours of the hazards and pickups (hammer, barrel, coin, fake tile, ice), which no
// skin wears, and every skin's.
std::vector<Rgba> ObstacleColours();
std::vector<Rgba> SkinColours();
// "#rrggbb".
std::string HexColour(const Rgba& c);

}  // namespace pr
