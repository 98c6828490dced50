/*
 * Turns button presses into requests to the room service and continues in the callbacks that
 * answer them. When offline, Connect first opens the connection, and m_IsConnecting tells
 * OnConnectedToMaster to go on to a random join. If that join fails, a room is created instead,
 * and OnJoinedRoom then picks the level. Create and MetodoOnline leave the flag alone, so a
 * connection they start goes to the lobby without a random join.
 */
#include "lobby/MenuManager.h"

#include "platform/net/Network.h"

namespace pr {

void MenuManager::Validate(const MenuManager& c, Validation& v) {
  // MaxPlayers() narrows this to eight bits, so a larger value would wrap: 300 would become 44.
  if (c.m_MaxPlayerCount < 0 || c.m_MaxPlayerCount > 255)
    v.Fail("m_MaxPlayerCount", "must be 0 to 255 (the service's room size), got " + std::to_string(c.m_MaxPlayerCount));
  if (c.m_SceneName.empty() && !c.random) v.Fail("m_SceneName", "is empty; the room's first player would load nothing");
}

void MenuManager::Awake() {
  // Only the first player calls LoadLevel in OnJoinedRoom; the others depend on this setting to
  // follow it into the level.
  Net(engine()).automaticallySyncScene = true;
  if (m_PerspectiveToggle) {
    m_PerspectiveToggle->isOn = false;
    m_PerspectiveToggle->interactable = false;
  }
}

void MenuManager::ConnectToService() {
  Network& net = Net(engine());
  net.SetGameVersion(kGameVersion);
  net.ConnectUsingSettings();
}

void MenuManager::Connect() {
  if (m_IsConnecting) return;
  Network& net = Net(engine());
  if (net.IsConnected()) {
    net.JoinRandomRoom();
    SetStatus("Joining an existing room.");
  } else {
    ConnectToService();
    SetStatus("Connecting to Skorvan Network");
  }
  m_IsConnecting = true;
  if (m_ConnectButton) m_ConnectButton->interactable = false;
  if (m_PerspectiveToggle) m_PerspectiveToggle->interactable = false;
}

void MenuManager::CreateFromScene() {
  if (!roomName) {
    // Stays silent during a connection attempt, when Create would ignore the press anyway.
    if (!m_IsConnecting) LogError("MenuManager on '", gameObject().name(), "': roomName is not set; no room created");
    return;
  }
  Create(*roomName);
}

void MenuManager::Create(const InputField& field) {
  if (m_IsConnecting) return;
  Network& net = Net(engine());
  if (net.IsConnected()) {
    net.CreateRoom(field.text, NewRoomOptions());
    SetStatus("Creating a room.");
  } else {
    // Only connects: the lobby follows, the room is not created by this press.
    ConnectToService();
    SetStatus("Connecting to Skorvan Network");
  }
}

RoomOptions MenuManager::NewRoomOptions() const {
  RoomOptions options;
  options.maxPlayers = MaxPlayers();
  options.bots = bots;
  return options;
}

void MenuManager::MetodoOnline() { ConnectToService(); }

void MenuManager::GoToShop() { engine().LoadScene("Shop"); }

void MenuManager::GoToHome() { engine().LoadScene("InicioPedestal2"); }

void MenuManager::SetStatus(std::string status) {
  if (m_Status) m_Status->text = std::move(status);
}

std::string MenuManager::seleccionarMapa() {
  // The upper bound is exclusive: k is 0 to 4, which gives "DemoRoom 2" to "DemoRoom 6".
  const int k = engine().random().Range(0, 5);
  return "DemoRoom " + std::to_string(k + 2);
}

void MenuManager::OnConnectedToMaster() {
  Network& net = Net(engine());
  if (m_IsConnecting) {
    net.JoinRandomRoom();
    SetStatus("Joining an existing room.");
  }
  net.JoinLobby();
}

void MenuManager::OnJoinRandomFailed(short /*code*/, const std::string& /*message*/) {
  Net(engine()).CreateRoom("", NewRoomOptions());
  SetStatus("No rooms available. Creating a room.");
}

void MenuManager::OnJoinedRoom() {
  Network& net = Net(engine());
  // The count includes the player who just joined, so 1 means the room was empty; a later arrival
  // sees 2 or more and loads nothing itself.
  if (const Room* room = net.CurrentRoom(); room && room->playerCount() == 1)
    net.LoadLevel(random ? seleccionarMapa() : m_SceneName);
  SetStatus("Connected to a room. Loading the level.");
}

}  // namespace pr
