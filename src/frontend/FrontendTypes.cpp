/*
 * Registers the carousel, shop and pool components through one chain of Add calls. Add is a
 * template over the component class, so a new component needs both its header and a link here.
 */
#include "frontend/FrontendTypes.h"

#include "frontend/AudioManager.h"
#include "frontend/BuyButton.h"
#include "frontend/CharacterSelecingameOffline.h"
#include "frontend/CharacterSelection.h"
#include "frontend/Item.h"
#include "frontend/PooledObject.h"
#include "frontend/ShopController.h"
#include "frontend/ShopPool.h"
#include "platform/core/TypeRegistry.h"

namespace pr {

void RegisterFrontendTypes(TypeRegistry& r) {
  r.Add<CharacterSelection>()
      .Add<CharacterSelecingameOffline>()
      .Add<ShopController>()
      .Add<Item>()
      .Add<ShopPool>()
      .Add<PooledObject>()
      .Add<BuyButton>()
      .Add<AudioManager>();
}

}  // namespace pr
