#pragma once
// How a navmesh is built from the scene geometry. Lengths in metres, slope in degrees.
#include <string>
#include <vector>

namespace pr {

struct NavBuildSettings {
  float cellSize = 0.3f;
  float cellHeight = 0.2f;
  float agentRadius = 0.4f;
  float agentHeight = 2.0f;
  float agentMaxClimb = 0.6f;
  float agentMaxSlope = 45.0f;
  float regionMinSize = 8.0f;    // cells^(1/2): smaller islands are dropped
  float regionMergeSize = 20.0f;
  float edgeMaxLen = 12.0f;
  float edgeMaxError = 1.3f;
  float detailSampleDist = 6.0f;   // in cells
  float detailSampleMaxError = 1.0f;

  // How far an off-mesh link's ends may lie from the mesh when a link gives no radius.
  float DefaultLinkRadius() const { return 2.0f * agentRadius + 2.0f * cellSize; }

  // Every impossible value, as "field: reason".
  std::vector<std::string> Check() const;
};

}  // namespace pr
