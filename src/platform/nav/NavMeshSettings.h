#pragma once
// The scene's navmesh build settings (optional; one per scene). Without it the defaults of
// NavBuildSettings apply.
#include <string_view>

#include "platform/core/Component.h"
#include "platform/nav/NavBuildSettings.h"

namespace pr {

class NavMeshSettings : public Component {
 public:
  static constexpr std::string_view kTypeName = "NavMeshSettings";
  static void Reflect(TypeBuilder<NavMeshSettings>& t);
  static void Validate(const NavMeshSettings& c, Validation& v);

  float cellSize = NavBuildSettings{}.cellSize;
  float cellHeight = NavBuildSettings{}.cellHeight;
  float agentRadius = NavBuildSettings{}.agentRadius;
  float agentHeight = NavBuildSettings{}.agentHeight;
  float agentMaxClimb = NavBuildSettings{}.agentMaxClimb;
  float agentMaxSlope = NavBuildSettings{}.agentMaxSlope;

  NavBuildSettings ToSettings() const;
};

}  // namespace pr
