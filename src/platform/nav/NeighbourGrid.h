#pragma once
// A grid of square cells over the ground plane that lists the items near a box in exactly
// the order Detour's dtProximityGrid does (cells row by row, each cell's items newest first,
// every item once, at most as many as asked for, the same items left out when its pool is
// full), without its hash chains and its linear search for repeats. Items are filed all at
// once; where the cells would not fit a small table it says so, and the caller keeps
// Detour's grid.
#include <cstdint>
#include <vector>

namespace pr {

class NeighbourGrid {
 public:
  // Like dtProximityGrid::init(poolSize, cellSize).
  void Init(int poolSize, float cellSize);

  struct Box {
    float minx, miny, maxx, maxy;
  };
  // Files `boxes[i]` as item i, in order (as addItem after a clear). False, with nothing
  // filed, when the cells they cover are too many or too far out for the table.
  bool File(const std::vector<Box>& boxes);
  // Like dtProximityGrid::queryItems.
  int Query(float minx, float miny, float maxx, float maxy, unsigned short* ids, int maxIds);

 private:
  static constexpr long kMaxCells = 1 << 16;
  int poolSize_ = 0;
  float invCellSize_ = 1;
  int x0_ = 0, y0_ = 0, width_ = 0, height_ = 0;  // the table's cells
  struct Item {
    int x, y;
    unsigned short id;
  };
  std::vector<Item> items_;         // filed, in the order they were added
  std::vector<std::uint32_t> start_;  // per cell (row by row), its first entry in `ids_`
  std::vector<unsigned short> ids_;   // each cell's items, newest first
  std::vector<std::uint32_t> fill_;   // while filing, each cell's next entry
  std::vector<std::uint32_t> seen_;   // per item id, the query that listed it last
  std::uint32_t query_ = 0;
};

}  // namespace pr
