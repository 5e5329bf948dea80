// The scripts' socket table: 1024 slots, each holding a socket or a server; the step's poll and
// the networking events (other event 68, one persistent ds_map as async_load).
#pragma once
#include <cstdint>

class kwServer;
class kwSocket;

constexpr int32_t kNetSlotCount = 1024;

struct NetSlot {
  bool inUse = false;
  bool serverClient = false;  // taken by a server for an accepted connection
  kwSocket* socket = nullptr;
  kwServer* server = nullptr;
};
extern NetSlot g_NetSlots[kNetSlotCount];

// The lowest free slot, marked in use and empty; -1 when all are taken.
int32_t Network_AllocSlot();
// Frees the first slot holding the socket (deleting the socket, and the slot's server); the slot or -1.
int32_t Network_FreeSlotOf(kwSocket* socket);
void Network_DestroySocketSlot(int32_t id);
void Network_DestroyAll();
void Network_PollServers();
void Network_Poll();
// The socket an id names: a slot's socket or its server's listening socket; null when none.
kwSocket* Network_SocketOf(int32_t id);
// A datagram to host:port from a socket of the table, with or without the packet header.
int32_t Network_SendUdp(int32_t id, const char* host, int32_t port, int32_t bufferId, int32_t size, bool withHeader);

// Events.
void Network_FireConnectEvent(int32_t serverId, int32_t clientId, int32_t port, int32_t remotePort,
                              const char* address, bool connected);
void Network_FireConnectResultEvent(int32_t socketId, bool succeeded);
void Network_FireDataEvent(int32_t socketId, int32_t bufferId, int32_t size);

// Registers the 15 builtins (and empties the table).
void Network_RegisterFunctions();
