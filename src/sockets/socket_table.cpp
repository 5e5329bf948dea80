/*
 * Keeps sockets and servers in a fixed array whose indexes serve as the ids that scripts use.
 * Network_Poll walks the used slots, lets a pending connect, a server or a plain socket make
 * progress, and then calls Rely_Update. The Network_Fire functions refill one shared ds_map and
 * perform the networking event with it as async_load, so the contents last only until the next
 * event is built. A slot owns its socket and server: freeing the slot deletes both.
 */
#include "sockets/socket_table.h"

#include <algorithm>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/ds_map.h"
#include "sockets/rely.h"
#include "sockets/server.h"
#include "sockets/socket.h"
#include "runtime/builtin_kit.h"
#include "runtime/variables.h"
#include "world/event_dispatch.h"
#include "world/object_type.h"

NetSlot g_NetSlots[kNetSlotCount];

namespace {

// One past the highest slot ever taken: the poll walks no further.
int32_t g_slotsEnd = 0;

constexpr int32_t kNetworkingEvent = 68;

// The persistent event map, made again when game code (or the game's end) destroyed it.
int32_t EventMap() {
  // An id alone can't prove the map is still ours, because a destroyed map's index may be taken by
  // another one. The stored serial has to match too, otherwise a new map is made and both values
  // are stored again.
  DsMap* map = nullptr;
  {
    DsLock lock;
    map = g_NetworkSettings.eventMapId >= 0 ? DsMap_GetByIndex(g_NetworkSettings.eventMapId) : nullptr;
    if (map != nullptr && map->Serial() != g_NetworkSettings.eventMapSerial) map = nullptr;
  }
  if (map != nullptr) {
    map->Clear();
    return g_NetworkSettings.eventMapId;
  }
  const int32_t id = CreateDsMap(0);
  DsLock lock;
  DsMap* made = DsMap_GetByIndex(id);
  g_NetworkSettings.eventMapId = id;
  g_NetworkSettings.eventMapSerial = made != nullptr ? made->Serial() : 0;
  return id;
}

// The previous async_load id is put back afterwards. If it was this same map, -1 is set instead,
// so the persistent map doesn't stay behind as async_load.
void Fire(int32_t map, bool filtered) {
  const int32_t saved = AsyncLoadMapId;
  Variable_SetAsyncLoadMap(map);
  Event_PerformListed(EVENT_OTHER, kNetworkingEvent, EventReach::kEveryLiveInstance, filtered);
  Variable_SetAsyncLoadMap(saved == map ? -1 : saved);
}

void PollSlot(int32_t id) {
  NetSlot& slot = g_NetSlots[id];
  if (slot.socket != nullptr) slot.socket->PollConnect();
  // Network_Poll has already tested the flag, but PollConnect ran in between, so it is read again
  // before the slot's pointers are used.
  if (!slot.inUse) return;
  if (slot.server != nullptr) {
    slot.server->Poll();
    return;
  }
  kwSocket* s = slot.socket;
  // Accepted connections are not read here while their server has them, nor is a socket that is
  // still connecting or in its handshake.
  if (s == nullptr || slot.serverClient || !s->HasReceiveBuffer() || s->connecting || s->handshaking) return;
  if (s->handle < 0) return;
  if (s->type == kSocketTcp || s->type == kSocketTcpLike) {
    s->ReadStream(nullptr);
  } else if (s->type == kSocketUdp || s->type == kSocketUdpLike) {
    s->ReadDatagrams();
  }
}

}  // namespace

int32_t Network_AllocSlot() {
  for (int32_t id = 0; id < kNetSlotCount; ++id) {
    if (g_NetSlots[id].inUse) continue;
    // The whole slot is reset first, so no pointer or serverClient mark of an earlier user
    // survives. Taking slot 4 raises g_slotsEnd to at least 5; freeing a slot never lowers it.
    g_NetSlots[id] = NetSlot{};
    g_NetSlots[id].inUse = true;
    g_slotsEnd = std::max(g_slotsEnd, id + 1);
    return id;
  }
  return -1;
}

kwSocket* Network_SocketOf(int32_t id) {
  if (id < 0 || id >= kNetSlotCount || !g_NetSlots[id].inUse) return nullptr;
  if (g_NetSlots[id].socket != nullptr) return g_NetSlots[id].socket;
  return g_NetSlots[id].server != nullptr ? g_NetSlots[id].server->listening : nullptr;
}

int32_t Network_FreeSlotOf(kwSocket* socket) {
  for (int32_t id = 0; id < kNetSlotCount; ++id) {
    NetSlot& slot = g_NetSlots[id];
    if (!slot.inUse || slot.socket != socket) continue;
    slot.inUse = false;
    slot.serverClient = false;
    delete slot.socket;
    if (slot.server != nullptr) {
      slot.server->RecordFree();
      delete slot.server;
    }
    slot.socket = nullptr;
    slot.server = nullptr;
    return id;
  }
  return -1;
}

void Network_DestroySocketSlot(int32_t id) {
  if (id < 0 || id >= kNetSlotCount) return;
  NetSlot& slot = g_NetSlots[id];
  if (!slot.inUse) return;
  // The slot is marked free and its pointers are cleared before the objects are torn down, so a
  // lookup by this id during the teardown finds nothing.
  slot.inUse = false;
  slot.serverClient = false;
  if (slot.server != nullptr) {
    kwServer* server = slot.server;
    slot.server = nullptr;
    // Its clients stay in the table as plain sockets.
    for (NetSlot& other : g_NetSlots) {
      // Clearing serverClient hands the reading over: from the next visit PollSlot reads the
      // connection itself instead of leaving it to the server.
      if (other.inUse && other.serverClient && other.socket != nullptr && server->RemoveClient(other.socket)) {
        other.serverClient = false;
      }
    }
    server->RecordFree();
    delete server;
  }
  if (slot.socket != nullptr) {
    kwSocket* socket = slot.socket;
    slot.socket = nullptr;
    // Every remaining server is asked to drop the socket before it is deleted, so that no client
    // list keeps a pointer to it.
    for (NetSlot& other : g_NetSlots) {
      if (other.inUse && other.server != nullptr) other.server->RemoveClient(socket);
    }
    socket->Close();
    socket->state = kClientClosed;
    delete socket;
  }
}

void Network_DestroyAll() {
  for (int32_t id = 0; id < kNetSlotCount; ++id) Network_DestroySocketSlot(id);
}

void Network_PollServers() {
  for (int32_t id = 0; id < kNetSlotCount; ++id) {
    if (g_NetSlots[id].inUse && g_NetSlots[id].server != nullptr) g_NetSlots[id].server->Poll();
  }
}

void Network_Poll() {
  // The bound is read again on each pass, so a slot taken during the walk at a higher index is
  // still visited in the same poll.
  for (int32_t id = 0; id < g_slotsEnd; ++id) {
    if (g_NetSlots[id].inUse) PollSlot(id);
  }
  Rely_Update();
}

int32_t Network_SendUdp(int32_t id, const char* host, int32_t port, int32_t bufferId, int32_t size, bool withHeader) {
  // A non-null result also proves that id is in range, which the direct indexing below relies on.
  // An unknown socket or buffer gives -1.
  kwSocket* socket = Network_SocketOf(id);
  IBuffer* buffer = Buffer_Get(bufferId);
  if (socket == nullptr || buffer == nullptr) return -1;
  // Never past the buffer's bytes.
  size = std::clamp(size, 0, buffer->size);
  // The reliable path needs a slot's own socket. For a server's id, Network_SocketOf gives the
  // listening socket, which goes out through the plain framed send even if a header was asked for.
  if (withHeader && g_NetSlots[id].socket != nullptr && g_NetSlots[id].socket->reliable) {
    return Rely_SendReliable(id, host, port, bufferId, size);
  }
  return SocketSendToFramed(socket, host, port, buffer->GetDataPtr(), size, withHeader);
}

void Network_FireConnectEvent(int32_t serverId, int32_t clientId, int32_t port, int32_t remotePort,
                              const char* address, bool connected) {
  const int32_t map = EventMap();
  // Type 1 reports a client that connected and type 2 one that left; both carry the same keys.
  DsMapAddRealByIndex(map, "type", connected ? 1 : 2);
  DsMapAddRealByIndex(map, "id", serverId);
  DsMapAddRealByIndex(map, "socket", clientId);
  DsMapAddRealByIndex(map, "port", port);
  DsMapAddRealByIndex(map, "other_port", remotePort);
  DsMapAddStringByIndex(map, "ip", address != nullptr ? address : "");
  Fire(map, true);
}

void Network_FireConnectResultEvent(int32_t socketId, bool succeeded) {
  // The socket may be gone by now; the event is still performed, with an empty ip and port 0.
  kwSocket* socket = Network_SocketOf(socketId);
  const int32_t map = EventMap();
  DsMapAddRealByIndex(map, "type", 4);
  DsMapAddRealByIndex(map, "socket", socketId);
  DsMapAddRealByIndex(map, "id", socketId);
  DsMapAddRealByIndex(map, "succeeded", succeeded ? 1 : 0);
  DsMapAddStringByIndex(map, "ip", socket != nullptr ? socket->addressText : "");
  DsMapAddRealByIndex(map, "port", socket != nullptr ? socket->port : 0);
  Fire(map, true);
}

void Network_FireDataEvent(int32_t socketId, int32_t bufferId, int32_t size) {
  // For a server's id, ip and port come from its listening socket, since that is what the lookup
  // returns.
  kwSocket* socket = Network_SocketOf(socketId);
  const int32_t map = EventMap();
  DsMapAddRealByIndex(map, "type", 3);
  DsMapAddRealByIndex(map, "id", socketId);
  DsMapAddRealByIndex(map, "buffer", bufferId);
  DsMapAddRealByIndex(map, "size", size);
  DsMapAddStringByIndex(map, "ip", socket != nullptr ? socket->addressText : "");
  DsMapAddRealByIndex(map, "port", socket != nullptr ? socket->port : 0);
  Fire(map, false);
}

