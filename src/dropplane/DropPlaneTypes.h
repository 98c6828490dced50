/*
 * Declares the registration call for the flight and fall-device components.
 */
#pragma once

namespace pr {

class TypeRegistry;
void RegisterDropPlaneTypes(TypeRegistry& r);

}  // namespace pr
