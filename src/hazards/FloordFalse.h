#pragma once
// On every fake floor tile: a while after anything touches the tile's trigger, the tile's
// visible part and solid collider go away, and come back after half that time. Every touch
// runs its own sequence; sequences overlap freely.
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class BoxCollider;

class FloordFalse : public Component {
 public:
  static constexpr std::string_view kTypeName = "FloordFalse";
  static void Reflect(TypeBuilder<FloordFalse>& t) {
    t.Field("champipropio", &FloordFalse::champipropio).Field("delay", &FloordFalse::delay);
  }
  static void Validate(const FloordFalse& c, Validation& v);

  Ref<SceneObject> champipropio;  // the tile's visible part
  float delay = 2.0f;             // touch to give way; the tile stays away for half of it

  void Start() override;
  void OnTriggerEnter(Collider& other) override;

 private:
  Routine ChanpiOff();
  Routine chanpiOn();
  void Show(bool on);

  Ref<BoxCollider> boxCollider;  // the first box collider of the tile: the solid part
};

}  // namespace pr
