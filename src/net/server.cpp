/*
 * Tracks live servers by serial number and manages each server's set of clients. The constructor
 * enters the serial in g_liveServers and the destructor takes it out, so Server_Alive can be asked
 * about a deleted server without touching its pointer. Packets go straight to the client socket's
 * Deliver.
 */
#include "net/server.h"

#include <algorithm>
#include <unordered_set>

#include "net/socket.h"

namespace {
std::unordered_set<uint64_t> g_liveServers;
// Only counts up, so an old serial does not match a later server.
uint64_t g_nextServerSerial = 1;
}  // namespace

bool Server_Alive(uint64_t serial) { return g_liveServers.count(serial) != 0; }

void ClientSet::Add(kwSocket* socket) {
  // A null entry is a free slot; Remove writes null back, leaving the other clients in their
  // places.
  auto free = std::find(clients.begin(), clients.end(), nullptr);
  if (free != clients.end()) *free = socket;
  if (socket->handle >= 0 && static_cast<int32_t>(handles.size()) < capacity &&
      std::find(handles.begin(), handles.end(), socket->handle) == handles.end()) {
    handles.push_back(socket->handle);
  }
}

bool ClientSet::Remove(kwSocket* socket) {
  auto at = std::find(clients.begin(), clients.end(), socket);
  if (at == clients.end()) return false;
  *at = nullptr;
  auto h = std::find(handles.begin(), handles.end(), socket->handle);
  if (h != handles.end()) handles.erase(h);
  return true;
}

bool ClientSet::Contains(const kwSocket* socket) const {
  return std::find(clients.begin(), clients.end(), socket) != clients.end();
}

kwServer::kwServer(bool isRaw) : raw(isRaw), serial(g_nextServerSerial++) { g_liveServers.insert(serial); }

kwServer::~kwServer() {
  g_liveServers.erase(serial);
  RecordFree();
}

// Servers do not open yet: the builtins answer -1.
int32_t kwServer::Open(int32_t, int32_t, int32_t, bool) { return -1; }

void kwServer::SetId(int32_t id) {
  serverId = id;
  if (listening != nullptr) listening->socketId = id;
}

void kwServer::Poll() {}

void kwServer::HandlePacket(kwSocket* client, const uint8_t* data, int32_t length) { client->Deliver(length, data); }

bool kwServer::RemoveClient(kwSocket* socket) {
  // The count drops only for a socket found in the set, so removing it twice counts once.
  if (!live.Remove(socket)) return false;
  --clientCount;
  return true;
}

void kwServer::RecordFree() {
  delete listening;
  listening = nullptr;
  live = ClientSet{};
}
