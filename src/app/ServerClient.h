#pragma once
// The device's client of a room server over UDP, behind the game's Network interface.
#include <memory>
#include <string>

namespace pr {

class Engine;
class Network;
struct ServerSettings;

// nullptr with `error` set when this build has no such client.
std::unique_ptr<Network> MakeServerClient(Engine& engine, std::string& error);

}  // namespace pr
