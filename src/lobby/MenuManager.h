#pragma once
// The online menu: connects to the room service, enters its lobby, joins a random room
// (creating one when none is free) or creates one with a typed name; once in a room, the
// room's first player loads the course for everybody. It also leads to the shop and home.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/net/NetworkCallbacks.h"
#include "platform/ui/Widgets.h"

namespace pr {

class MenuManager : public Component, public NetworkCallbacks {
 public:
  static constexpr std::string_view kTypeName = "MenuManager";
  static void Reflect(TypeBuilder<MenuManager>& t) {
    t.Field("m_MaxPlayerCount", &MenuManager::m_MaxPlayerCount)
        .Field("m_ConnectButton", &MenuManager::m_ConnectButton)
        .Field("m_Status", &MenuManager::m_Status)
        .Field("m_SceneName", &MenuManager::m_SceneName)
        .Field("m_PerspectiveToggle", &MenuManager::m_PerspectiveToggle)
        .Field("random", &MenuManager::random)
        .Field("roomName", &MenuManager::roomName)
        .Field("bots", &MenuManager::bots)
        .Method("Connect", &MenuManager::Connect)
        .Method("Create", &MenuManager::CreateFromScene)
        .Method("MetodoOnline", &MenuManager::MetodoOnline)
        .Method("GoToShop", &MenuManager::GoToShop)
        .Method("GoToHome", &MenuManager::GoToHome)
        .Method("SetStatus", &MenuManager::SetStatus);
  }
  static void Validate(const MenuManager& c, Validation& v);

  static constexpr const char* kGameVersion = "2.2.4";

  std::int32_t m_MaxPlayerCount = 8;  // rooms this menu creates; handed over as 0..255
  Ref<Button> m_ConnectButton;
  Ref<Text> m_Status;                 // may be absent
  std::string m_SceneName = "DemoRoom";
  Ref<Toggle> m_PerspectiveToggle;    // may be absent
  bool m_IsConnecting = false;
  bool random = false;                // the first player loads a random course
  Ref<InputField> roomName;           // the field `Create` reads when pressed from the scene
  std::int32_t bots = -1;             // bots the rooms this menu creates add to a race; -1: the game's default

  void Awake() override;

  void Connect();
  void Create(const InputField& roomName);
  void MetodoOnline();
  void GoToShop();
  void GoToHome();
  void SetStatus(std::string status);
  std::string seleccionarMapa();

  void OnConnectedToMaster() override;
  void OnJoinRandomFailed(short code, const std::string& message) override;
  void OnJoinedRoom() override;

 private:
  void CreateFromScene();
  void ConnectToService();
  std::uint8_t MaxPlayers() const { return static_cast<std::uint8_t>(m_MaxPlayerCount); }
  RoomOptions NewRoomOptions() const;
};

}  // namespace pr
