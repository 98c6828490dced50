/*
 * Ties a room client to the hub through conn_, where 0 means not connected and makes Transmit drop
 * the message.
 */
#include "platform/net/LoopbackNetwork.h"

#include "platform/core/Engine.h"

namespace pr {

LoopbackNetwork::LoopbackNetwork(Engine& engine, std::shared_ptr<LoopbackHub> hub)
    : RoomClient(engine), hub_(std::move(hub)) {}

LoopbackNetwork::~LoopbackNetwork() {
  // The other peers see this one leave.
  CloseConnection();
}

bool LoopbackNetwork::OpenConnection() {
  // The id must be set before the hello, which would otherwise be dropped.
  conn_ = hub_->Open(*this);
  SendHello();
  return true;
}

void LoopbackNetwork::CloseConnection() {
  if (conn_ == 0) return;
  const server::ConnId c = conn_;
  // Cleared before the hub is told, so a nested close returns early.
  conn_ = 0;
  hub_->Closed(c);
}

void LoopbackNetwork::Transmit(server::ClientMessage message) {
  if (conn_ != 0) hub_->FromClient(conn_, message, engine().time());
}

void LoopbackNetwork::Poll() { hub_->AdvanceTo(engine().time()); }

}  // namespace pr
