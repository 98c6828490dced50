// The colours a player tells things apart by.
#include <gtest/gtest.h>

#include <cmath>

#include "app/report/Palette.h"

namespace pr {
namespace {

// Straight-line distance in RGB; alpha is left out. A grey step of 0.12 in each channel gives
// about 0.208, just past the 0.2 the test below asks for.
float Distance(const Rgba& a, const Rgba& b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

TEST(Palette, NoSkinWearsAHazardsOrAPickupsColour) {
  for (const Rgba& skin : SkinColours())
    for (const Rgba& thing : ObstacleColours())
      EXPECT_GT(Distance(skin, thing), 0.2f) << HexColour(skin) << " is too near " << HexColour(thing);
}

TEST(Palette, ASpritesColourIsItsCharactersWhateverItsFolder) {
  EXPECT_EQ(HexColour(SpriteColour("characters/ninja")), HexColour(SpriteColour("skins/ninja")));
  EXPECT_EQ(HexColour(SpriteColour("icons/Ninja")), HexColour(SpriteColour("skins/ninja")));
  // Guards the equalities above: one constant colour for every name would satisfy those too.
  EXPECT_NE(HexColour(SpriteColour("icons/ninja")), HexColour(SpriteColour("icons/chef")));
}

}  // namespace
}  // namespace pr
