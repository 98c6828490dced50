#pragma once
// Places given on one course, by character root. The finish line and the character's own
// finish report see the same contact in an order the engine picks; whichever comes first
// gives the place, and the other reads the same one.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

namespace pr {

class ArrivalPlaces {
 public:
  // The place of `root`: the one given before, else `counter` + 1, which also raises
  // `counter` (the number of characters that have arrived).
  std::int32_t Take(SceneObject& root, std::int32_t& counter) {
    if (const std::int32_t* p = Find(root)) return *p;
    ++counter;
    given_.emplace_back(Ref<SceneObject>(root), counter);
    return counter;
  }
  const std::int32_t* Find(const SceneObject& root) const {
    for (const auto& [r, place] : given_)
      if (r.Get() == &root) return &place;
    return nullptr;
  }

 private:
  std::vector<std::pair<Ref<SceneObject>, std::int32_t>> given_;
};

}  // namespace pr
