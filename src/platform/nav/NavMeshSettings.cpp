/*
 * Exposes the navmesh build settings as scene fields, converts them to the builder's struct and
 * reports impossible values per field.
 */
#include "platform/nav/NavMeshSettings.h"

namespace pr {

void NavMeshSettings::Reflect(TypeBuilder<NavMeshSettings>& t) {
  t.Field("cellSize", &NavMeshSettings::cellSize)
      .Field("cellHeight", &NavMeshSettings::cellHeight)
      .Field("agentRadius", &NavMeshSettings::agentRadius)
      .Field("agentHeight", &NavMeshSettings::agentHeight)
      .Field("agentMaxClimb", &NavMeshSettings::agentMaxClimb)
      .Field("agentMaxSlope", &NavMeshSettings::agentMaxSlope);
}

NavBuildSettings NavMeshSettings::ToSettings() const {
  // Starts from the defaults, so settings the component does not offer, such as the region sizes,
  // keep theirs.
  NavBuildSettings s;
  s.cellSize = cellSize;
  s.cellHeight = cellHeight;
  s.agentRadius = agentRadius;
  s.agentHeight = agentHeight;
  s.agentMaxClimb = agentMaxClimb;
  s.agentMaxSlope = agentMaxSlope;
  return s;
}

void NavMeshSettings::Validate(const NavMeshSettings& c, Validation& v) {
  for (const std::string& fault : c.ToSettings().Check()) {
    // Each fault reads "field: reason"; the split passes the field name and the reason separately,
    // skipping the two separator characters.
    const auto colon = fault.find(": ");
    v.Fail(fault.substr(0, colon), fault.substr(colon + 2));
  }
}

}  // namespace pr
