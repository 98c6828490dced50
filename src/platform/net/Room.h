#pragma once
// What the room service tells the game about rooms and players.
#include <cstdint>
#include <string>
#include <vector>

namespace pr {

class Network;

// Options for a room this device creates. A maximum of 0 means no limit.
struct RoomOptions {
  std::uint8_t maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  // How many bots the room's master adds to the race when the room closes; negative: the
  // game's default. The server may cap it.
  int bots = -1;
};

// One entry of the lobby's room list, as delivered by a list update. Updates carry only
// the rooms that changed; `removedFromList` says the room is gone (full, closed, hidden or
// ended).
struct RoomInfo {
  std::string name;
  int playerCount = 0;
  std::uint8_t maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  bool removedFromList = false;
};

struct Player {
  int actorNumber = 0;  // unique within a room, from 1; 0 before joining one
  std::string nickName;
  bool isLocal = false;
  bool isInactive = false;  // left for now, may come back
};

// The room this device is in. Changes requested through the setters go to the service,
// which acts only on a change.
class Room {
 public:
  const std::string& name() const { return name_; }
  int playerCount() const { return static_cast<int>(players_.size()); }
  int maxPlayers() const { return maxPlayers_; }  // 0: no limit
  bool isOpen() const { return isOpen_; }
  bool isVisible() const { return isVisible_; }
  int masterClientId() const { return masterActor_; }
  int bots() const { return bots_; }  // the creator's bot setting; negative: the game's default
  const std::vector<Player>& players() const { return players_; }
  const Player* GetPlayer(int actorNumber) const;

  // 0 to 255; other values are refused with a logged error.
  void SetMaxPlayers(int maxPlayers);
  void SetIsOpen(bool open);
  void SetIsVisible(bool visible);

 private:
  friend class Network;
  Network* net_ = nullptr;
  std::string name_;
  int maxPlayers_ = 0;
  bool isOpen_ = true;
  bool isVisible_ = true;
  int masterActor_ = 0;
  int bots_ = -1;
  std::vector<Player> players_;
};

}  // namespace pr
