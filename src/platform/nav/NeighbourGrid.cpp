/*
 * Sorts boxes into a table of square cells so that the ids near a query box can be read from
 * contiguous runs. Init sets the cell size and pool limit and must come before File, which
 * rebuilds the table from scratch; Query then reads it. The width doubles as the validity flag: it
 * stays zero until a filing succeeds, so Query finds nothing after a refused or empty one.
 */
#include "platform/nav/NeighbourGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pr {

namespace {
// A coordinate's cell, as Detour takes it (NaN and overflow are caught by the caller).
bool CellOf(float v, float inv, int& cell) {
  // Floor, not truncation, keeps cells equally wide across zero: with cells of size 2, -1 falls in
  // cell -1 and 1 in cell 0.
  const float c = std::floor(v * inv);
  // Detour keeps cells as shorts: beyond them its grid no longer matches its own items.
  if (!(c >= static_cast<float>(std::numeric_limits<short>::min()) &&
        c <= static_cast<float>(std::numeric_limits<short>::max())))
    return false;
  cell = static_cast<int>(c);
  return true;
}
}  // namespace

void NeighbourGrid::Init(int poolSize, float cellSize) {
  poolSize_ = std::max(0, poolSize);
  invCellSize_ = 1.0f / cellSize;
  items_.clear();
  items_.reserve(static_cast<std::size_t>(poolSize_));
  width_ = height_ = 0;
}

bool NeighbourGrid::File(const std::vector<Box>& boxes) {
  items_.clear();
  width_ = height_ = 0;
  int minx = std::numeric_limits<int>::max(), miny = minx, maxx = std::numeric_limits<int>::min(), maxy = maxx;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    int x0, y0, x1, y1;
    if (!CellOf(b.minx, invCellSize_, x0) || !CellOf(b.miny, invCellSize_, y0) || !CellOf(b.maxx, invCellSize_, x1) ||
        !CellOf(b.maxy, invCellSize_, y1))
      return false;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        // Skipping instead of returning lets later boxes still be range-checked, so one too far
        // out refuses the filing even when the pool is full.
        if (static_cast<int>(items_.size()) >= poolSize_) continue;  // the pool is full
        items_.push_back({x, y, static_cast<unsigned short>(i)});
        minx = std::min(minx, x);
        maxx = std::max(maxx, x);
        miny = std::min(miny, y);
        maxy = std::max(maxy, y);
      }
  }
  if (items_.empty()) return true;
  const long w = static_cast<long>(maxx) - minx + 1, h = static_cast<long>(maxy) - miny + 1;
  if (w * h > kMaxCells) return false;
  x0_ = minx;
  y0_ = miny;
  width_ = static_cast<int>(w);
  height_ = static_cast<int>(h);
  // Each cell's items in a run of their own, newest first.
  start_.assign(static_cast<std::size_t>(w * h) + 1, 0);
  // Counts go one slot late so the running sum turns them into starts: counts 2, 0, 1 give 0, 2,
  // 2, 3, and cell c spans start_[c] to start_[c + 1].
  for (const Item& it : items_) ++start_[static_cast<std::size_t>((it.y - y0_) * width_ + (it.x - x0_)) + 1];
  for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
  ids_.resize(items_.size());
  std::vector<std::uint32_t>& fill = fill_;
  fill.assign(start_.begin(), start_.end() - 1);
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    ids_[fill[static_cast<std::size_t>((it->y - y0_) * width_ + (it->x - x0_))]++] = it->id;
  // New entries take the current query number, which the next Query increments first, so they
  // count as unseen.
  if (seen_.size() < boxes.size()) seen_.resize(boxes.size(), query_);
  return true;
}

int NeighbourGrid::Query(float minx, float miny, float maxx, float maxy, unsigned short* ids, int maxIds) {
  if (!width_) return 0;
  // A cell outside the table holds nothing; clamped in float first, so that a far box
  // cannot overflow the conversion.
  const auto cell = [this](float v, int lo, int span) {
    const float c = std::floor(v * invCellSize_);
    // The negated test also sends NaN below the table.
    if (!(c >= static_cast<float>(lo))) return lo - 1;
    if (c >= static_cast<float>(lo + span)) return lo + span;
    return static_cast<int>(c);
  };
  const int ix0 = std::max(cell(minx, x0_, width_), x0_), ix1 = std::min(cell(maxx, x0_, width_), x0_ + width_ - 1);
  const int iy0 = std::max(cell(miny, y0_, height_), y0_), iy1 = std::min(cell(maxy, y0_, height_), y0_ + height_ - 1);
  // On wraparound old marks could match new query numbers, so they are cleared and zero is
  // skipped.
  if (++query_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    query_ = 1;
  }
  int n = 0;
  for (int y = iy0; y <= iy1; ++y)
    for (int x = ix0; x <= ix1; ++x) {
      const std::size_t c = static_cast<std::size_t>((y - y0_) * width_ + (x - x0_));
      for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k) {
        const unsigned short id = ids_[k];
        if (seen_[id] == query_) continue;
        // Tested after the repeat check, so only an unlisted id ends the query early.
        if (n >= maxIds) return n;
        seen_[id] = query_;
        ids[n++] = id;
      }
    }
  return n;
}

}  // namespace pr
