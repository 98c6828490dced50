#pragma once

namespace pr {

class TypeRegistry;

// The carousel, shop and pool components.
void RegisterFrontendTypes(TypeRegistry& registry);

}  // namespace pr
