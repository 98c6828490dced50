/*
 * Makes the engine's online Network from default server settings.
 */
#include "app/ServerClient.h"

#include "platform/net/enet/EnetNetwork.h"

namespace pr {

std::unique_ptr<Network> MakeServerClient(Engine& engine, std::string& /*error*/) {
  return MakeOnlineNetwork(engine, ServerSettings{});
}

}  // namespace pr
