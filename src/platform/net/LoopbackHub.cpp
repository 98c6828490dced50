/*
 * Carries messages between in-process clients and the room core by direct calls. A client's
 * message first advances the core's time and is then handled on the spot; replies come back
 * through Send, which looks each connection up in clients_. An id missing from that map is treated
 * as closed, so its messages are skipped.
 */
#include "platform/net/LoopbackHub.h"

#include "platform/net/LoopbackNetwork.h"

namespace pr {

server::CoreSettings LoopbackHub::DefaultSettings() {
  server::CoreSettings s;
  s.seed = 1;  // the same tokens on every run
  return s;
}

// core_ is declared last, so clients_ and log_ exist before it receives *this.
LoopbackHub::LoopbackHub(server::CoreSettings settings) : core_(std::move(settings), *this) {}

LoopbackHub::~LoopbackHub() {
  // Clients that outlive the hub keep a shared pointer, so none is left here; nothing to tell.
}

bool LoopbackHub::Logged(const std::string& part) const {
  for (const std::string& l : log_)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

server::ConnId LoopbackHub::Open(LoopbackNetwork& client) {
  const server::ConnId c = core_.Opened();
  clients_[c] = &client;
  return c;
}

void LoopbackHub::Closed(server::ConnId conn) {
  // The erase result lets the core hear of a close once; a repeated one does nothing.
  if (clients_.erase(conn)) core_.Closed(conn, false);
}

void LoopbackHub::DropConnection(LoopbackNetwork& client) {
  const server::ConnId c = client.conn_;
  // Erased before the core hears of the loss, so nothing it sends in response reaches this client.
  if (c == 0 || !clients_.erase(c)) return;
  client.conn_ = 0;
  core_.Closed(c, true);
  client.ConnectionEnded(DisconnectCause::ConnectionLost, "the connection to the server was lost");
}

void LoopbackHub::FromClient(server::ConnId conn, const server::ClientMessage& m, double time) {
  core_.Advance(time);
  core_.Receive(conn, m);
}

void LoopbackHub::Send(std::span<const server::ConnId> to, const server::ServerMessage& message) {
  for (server::ConnId c : to) {
    auto it = clients_.find(c);
    if (it != clients_.end()) it->second->Receive(message);
  }
}

void LoopbackHub::Close(server::ConnId conn) {
  auto it = clients_.find(conn);
  if (it == clients_.end()) return;
  it->second->conn_ = 0;  // its Goodbye is already in its inbox
  clients_.erase(it);
}

void LoopbackHub::Log(const std::string& line) {
  log_.push_back(line);
  if (log_.size() > kLogLines) log_.pop_front();
}

}  // namespace pr
