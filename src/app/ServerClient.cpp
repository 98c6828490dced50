#include "app/ServerClient.h"

#include "platform/net/Network.h"

namespace pr {

std::unique_ptr<Network> MakeServerClient(Engine& /*engine*/, std::string& error) {
  error = "this build has no room server client";
  return nullptr;
}

}  // namespace pr
