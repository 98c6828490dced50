/*
 * Tests each build setting on its own, then the agent's height in cells, and gathers a message for
 * every failure instead of stopping at the first.
 */
#include "platform/nav/NavBuildSettings.h"

#include <cmath>

namespace pr {

std::vector<std::string> NavBuildSettings::Check() const {
  std::vector<std::string> faults;
  auto positive = [&](const char* name, float v) {
    if (!(v > 0.0f) || !std::isfinite(v)) faults.push_back(std::string(name) + ": must be greater than 0");
  };
  auto notNegative = [&](const char* name, float v) {
    if (!(v >= 0.0f) || !std::isfinite(v)) faults.push_back(std::string(name) + ": must not be negative");
  };
  positive("cellSize", cellSize);
  positive("cellHeight", cellHeight);
  notNegative("agentRadius", agentRadius);
  positive("agentHeight", agentHeight);
  notNegative("agentMaxClimb", agentMaxClimb);
  // Written as a negated range so that NaN fails too; 90 itself is refused.
  if (!(agentMaxSlope >= 0.0f && agentMaxSlope < 90.0f)) faults.push_back("agentMaxSlope: must be from 0 to below 90 degrees");
  notNegative("regionMinSize", regionMinSize);
  notNegative("regionMergeSize", regionMergeSize);
  notNegative("edgeMaxLen", edgeMaxLen);
  notNegative("edgeMaxError", edgeMaxError);
  notNegative("detailSampleDist", detailSampleDist);
  notNegative("detailSampleMaxError", detailSampleMaxError);
  // The first three tests keep the division away from zero or negative values already reported
  // above. With height 2 and cellHeight 0.2 the ratio is 10; with cellHeight 0.005 it is 400 and
  // is reported.
  if (cellSize > 0.0f && agentHeight > 0.0f && cellHeight > 0.0f && agentHeight / cellHeight > 250.0f)
    faults.push_back("agentHeight: more than 250 cells high; raise cellHeight");
  return faults;
}

}  // namespace pr
