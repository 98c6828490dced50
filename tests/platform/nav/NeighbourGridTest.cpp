#include <gtest/gtest.h>

#include <DetourProximityGrid.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/nav/NeighbourGrid.h"

namespace pr {
namespace {

struct GridDeleter {
  void operator()(dtProximityGrid* g) const { dtFreeProximityGrid(g); }
};

struct Layout {
  std::string name;
  int pool;
  float cell;
  std::vector<NeighbourGrid::Box> boxes;
  float range;  // queried around each box's centre
};

std::vector<NeighbourGrid::Box> Boxes(const std::vector<std::pair<float, float>>& at, float r) {
  std::vector<NeighbourGrid::Box> b;
  for (auto [x, y] : at) b.push_back({x - r, y - r, x + r, y + r});
  return b;
}

std::vector<Layout> Layouts() {
  std::vector<Layout> out;
  std::vector<std::pair<float, float>> rows, scatter, wide;
  for (int k = 0; k < 240; ++k) rows.emplace_back(-4.95f + 1.1f * static_cast<float>(k % 10), 2.0f + 1.6f * static_cast<float>(k / 10));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-40.0f, 25.0f);
  for (int k = 0; k < 200; ++k) scatter.emplace_back(u(rng), u(rng) * 0.3f);
  for (int k = 0; k < 30; ++k) wide.emplace_back(-20.0f + 2.5f * static_cast<float>(k % 6), 3.0f * static_cast<float>(k / 6));
  // Start rows as a race has them: far more agents in reach than the 32 listed.
  out.push_back({"rows", 256 * 4, 6.0f, Boxes(rows, 0.5f), 4.0f});
  out.push_back({"scatter", 256 * 4, 6.0f, Boxes(scatter, 0.6f), 4.8f});
  // Agents wider than the cells were made for: the pool runs out and the later ones go unfiled.
  out.push_back({"pool full", 32 * 4, 3.0f, Boxes(wide, 4.5f), 12.0f});
  // Cells on both sides of zero and of a cell's edge, and a box of one point.
  out.push_back({"edges", 64, 2.0f, Boxes({{0.0f, 0.0f}, {-0.0f, 2.0f}, {1.99f, -2.0f}, {-2.01f, 0.01f}, {4.0f, 4.0f}}, 0.0f), 2.0f});
  return out;
}

// Every query around every item, and a few away from all of them, against the library's grid.
TEST(NeighbourGrid, ListsTheItemsTheCrowdsGridListsInItsOrder) {
  for (const Layout& l : Layouts()) {
    SCOPED_TRACE(l.name);
    std::unique_ptr<dtProximityGrid, GridDeleter> lib(dtAllocProximityGrid());
    ASSERT_TRUE(lib->init(l.pool, l.cell));
    NeighbourGrid own;
    own.Init(l.pool, l.cell);
    for (std::size_t i = 0; i < l.boxes.size(); ++i) {
      const auto& b = l.boxes[i];
      lib->addItem(static_cast<unsigned short>(i), b.minx, b.miny, b.maxx, b.maxy);
    }
    ASSERT_TRUE(own.File(l.boxes));
    std::vector<std::pair<float, float>> centres;
    for (const auto& b : l.boxes) centres.emplace_back((b.minx + b.maxx) / 2, (b.miny + b.maxy) / 2);
    centres.emplace_back(500.0f, -500.0f);
    centres.emplace_back(-1e6f, 3.0f);
    for (int maxIds : {32, 6, 1}) {
      for (auto [x, y] : centres) {
        unsigned short a[64], b[64];
        const int na = lib->queryItems(x - l.range, y - l.range, x + l.range, y + l.range, a, maxIds);
        const int nb = own.Query(x - l.range, y - l.range, x + l.range, y + l.range, b, maxIds);
        ASSERT_EQ(na, nb) << "around " << x << ", " << y << " for " << maxIds;
        for (int k = 0; k < na; ++k) ASSERT_EQ(a[k], b[k]) << "item " << k << " around " << x << ", " << y;
      }
    }
  }
}

// Items the table cannot hold are refused (the caller keeps the library's grid), and a
// refusal leaves nothing filed.
TEST(NeighbourGrid, RefusesItemsOutsideItsTable) {
  NeighbourGrid g;
  g.Init(64, 1.0f);
  const std::vector<std::vector<NeighbourGrid::Box>> refused = {
      {{0, 0, 1, 1}, {40000.0f, 0, 40001.0f, 1}},                          // beyond a short's cells
      {{0, 0, 1, 1}, {std::nanf(""), 0, 1, 1}},                            // not a number
      {{-200.0f, -200.0f, -199.0f, -199.0f}, {200.0f, 200.0f, 201.0f, 201.0f}},  // too many cells between
  };
  for (const auto& boxes : refused) {
    ASSERT_TRUE(g.File({{0, 0, 0.5f, 0.5f}}));
    EXPECT_FALSE(g.File(boxes));
    unsigned short ids[4];
    EXPECT_EQ(g.Query(-1, -1, 1, 1, ids, 4), 0);
  }
  EXPECT_TRUE(g.File({}));
}

}  // namespace
}  // namespace pr
