/*
 * Runs a server in single steps: Poll asks without waiting which handles are readable and handles
 * just those. For TCP, a readable listener accepts one connection, and a readable client reads its
 * own stream and passes each packet back to HandlePacket, which checks the login or delivers. For
 * UDP, the listening socket itself reads datagrams and sends them down the same HandlePacket path.
 * Event code fired on the way can destroy a client or the server, so the loops keep serials and
 * look them up before touching either again. Open has to come before SetId and Poll, which have
 * nothing to work on without a listening socket.
 */
#include "sockets/server.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "data/buffer.h"
#include "sockets/net_packet.h"
#include "sockets/socket.h"
#include "sockets/socket_table.h"
#include "runtime/console.h"
#include "runtime/devtools_interface.h"

namespace {

// Holds serials instead of pointers because a new server may be given the address of a deleted
// one, while a serial is not handed out twice.
std::unordered_set<uint64_t> g_liveServers;
uint64_t g_nextServerSerial = 1;

// Datagrams a UDP server reads in one step: a flood cannot hold the step.
constexpr int32_t kServerDatagramsPerStep = 4096;

// The length test comes first so that the three reads stay inside the data. The fourth word, the
// token, is left to HandlePacket.
bool IsLogin(const uint8_t* data, int32_t length) {
  return length >= 12 && NetReadU32(data) == kNetLoginWord1 && NetReadU32(data + 4) == kNetLoginWord2 &&
         NetReadU32(data + 8) == static_cast<uint32_t>(kNetLoginSize);
}

bool IsDebugPacket(const uint8_t* data, int32_t length) {
  return length >= 8 && NetReadU32(data) == kNetDebugMagic && NetReadU32(data + 4) == kNetDebugHeaderSize;
}

// Fills the client's address text and remote port from its peer.
void ReadPeer(kwSocket* client) {
  SockAddress peer{};
  // When the query fails, both fields keep their values: for a newly accepted client an empty text
  // and port 0.
  if (Sock_PeerAddress(client->handle, &peer) == 0) {
    client->SetAddress(peer);
    client->remotePort = peer.port;
  }
}

}  // namespace

bool Server_Alive(uint64_t serial) { return g_liveServers.count(serial) != 0; }

// A slot emptied by Remove is filled again before later ones: with clients in slots 0, 1 and 2 and
// slot 1 removed, the next socket goes into slot 1. A handle enters the watched list once at most,
// and not at all when it is negative or the list is at capacity.
void ClientSet::Add(kwSocket* socket) {
  auto free = std::find(clients.begin(), clients.end(), nullptr);
  if (free != clients.end()) *free = socket;
  if (socket->handle >= 0 && static_cast<int32_t>(handles.size()) < capacity &&
      std::find(handles.begin(), handles.end(), socket->handle) == handles.end()) {
    handles.push_back(socket->handle);
  }
}

// Call this before closing the socket: the watched handle is found by its value, and Close sets
// that to -1, which would leave the old number in the list. The slot is nulled, not erased, so the
// other clients keep their places.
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

// Returns 0, -1 for an unusable type or socket, or the failing result of bind or listen. After a
// failure the socket object stays in listening until the next Open, RecordFree or the destructor
// deletes it.
int32_t kwServer::Open(int32_t serverType, int32_t port, int32_t maximum, bool debuggerFlag) {
  maximumClients = maximum;
  type = serverType;
  if (type != kSocketTcp && type != kSocketUdp && type != kSocketTcpLike && type != kSocketUdpLike) return -1;
  delete listening;
  listening = new kwSocket(type);
  // Has to be set before the socket's Open, which takes its linger option from this flag.
  listening->debugger = debuggerFlag;
  listening->Open();
  if (listening->handle < 0) {
    DebugConsole.Output("Error: Can't open main server socket\n");
    return -1;
  }
  // The connections a listener accepts share its reuse setting: without it from the start, the
  // closed ones' waiting state keeps the next run from listening on the port.
  if (type == kSocketTcp || type == kSocketTcpLike) Sock_SetReuseAddress(listening->handle, true);
  int32_t r = listening->Bind(port, debuggerFlag ? kLoopbackAddress : kSockAnyAddress);
  if (r != 0) {
    DebugConsole.Output("cannot bind port ");
    return r;
  }
  if (type == kSocketTcp || type == kSocketTcpLike) {
    r = listening->Listen(5);
    if (r != 0) {
      DebugConsole.Output("cannot listen on selected port");
      return r;
    }
  } else {
    listening->MakePacketBuffer();
  }
  // Port 0 asks the system for one: the port the server really has is the one it reports.
  listening->port = port != 0 ? port : Sock_LocalPort(listening->handle);
  // The listener takes the first slot of a fresh set, so PollTcp watches it together with the
  // clients. It is not counted in clientCount.
  live = ClientSet{};
  live.Add(listening);
  return 0;
}

// The listening socket needs the id too: a UDP server delivers through it, and Deliver names its
// socketId in the data event. Open makes a new socket with id -1, so the id is set after it.
void kwServer::SetId(int32_t id) {
  serverId = id;
  if (listening != nullptr) listening->socketId = id;
}

void kwServer::Poll() {
  if (listening == nullptr) return;
  if (type == kSocketTcp || type == kSocketTcpLike) {
    PollTcp();
  } else {
    PollUdp();
  }
}

void kwServer::PollTcp() {
  std::vector<SockPollEntry> entries;
  entries.reserve(live.handles.size());
  for (int32_t h : live.handles) entries.push_back({h, true, false, false, false});
  const int32_t ready = Sock_Poll(entries.data(), entries.size(), 0);
  if (ready < 0) Network_PrintWinsockError();
  if (ready <= 0) return;
  std::unordered_set<int32_t> readyHandles;
  for (const SockPollEntry& e : entries) {
    if (e.readable) readyHandles.insert(e.handle);
  }
  // The set as it was: event code may change the live set, or end the server, while it is walked.
  struct Watched {
    kwSocket* socket;
    uint64_t serial;
  };
  std::vector<Watched> watched;
  for (kwSocket* s : live.clients) {
    // The serial is copied while the pointer is known to be good; later it can be checked without
    // reading the socket.
    if (s != nullptr && readyHandles.count(s->handle) != 0) watched.push_back({s, s->serial});
  }
  const uint64_t self = serial;
  for (const Watched& w : watched) {
    if (!Server_Alive(self)) return;
    // Both tests are needed: the serial shows that the object still exists, even if another now
    // has its address, and Contains shows that it still belongs to this server.
    if (!Socket_Alive(w.serial) || !live.Contains(w.socket)) continue;
    if (w.socket == listening) {
      AcceptOne();
      continue;
    }
    const bool read = w.socket->ReadStream(this);
    if (!Server_Alive(self)) return;
    // Bytes are handled before the end of the stream. If a peer sends 100 bytes and closes, this
    // step reads them and returns true; a later step reads nothing, finds peerGone set and
    // disconnects.
    if (!read && Socket_Alive(w.serial) && w.socket->peerGone && live.Contains(w.socket)) Disconnected(w.socket);
  }
}

void kwServer::AcceptOne() {
  SockAddress peer{};
  const int32_t h = listening->Accept(&peer);
  if (h < 0) return;
  Sock_SetNonBlocking(h, true);
  auto* client = new kwSocket(h, type, true);
  // The count excludes the newcomer: with a maximum of 2 and two clients connected, the third is
  // refused. This comes before the slot is allocated, so a refusal here has none to give back.
  if (clientCount >= maximumClients) {
    Refuse(client);
    return;
  }
  int32_t id = -1;
  // A debugger connection gets no slot and keeps id -1, which is why Disconnected deletes it
  // directly.
  if (listening->debugger) {
    client->debugger = true;
  } else {
    id = Network_AllocSlot();
    if (id < 0) {
      Refuse(client);
      return;
    }
    g_NetSlots[id].serverClient = true;
    g_NetSlots[id].socket = client;
  }
  ++clientCount;
  live.Add(client);
  ReadPeer(client);
  DebugConsole.Output("Client(%d) Connected: %s\n", id, client->addressText);
  client->port = listening->port;
  if (!raw) {
    client->state = kClientAwaitingLogin;
    if (client->Send(kNetGreeting, kNetGreetingSize) < kNetGreetingSize) {
      RemoveClient(client);
      DebugConsole.Output("send error");
    }
  }
  if (client->debugger) client->MakePacketBuffer();
  client->socketId = id;
  // A raw client has no login to wait for, so it counts as connected at once. The event is the
  // last step because its code may destroy the client or this server.
  if (raw) {
    client->state = kClientConnected;
    Network_FireConnectEvent(serverId, id, client->port, client->remotePort, client->addressText, true);
  }
}

// The client is neither in the live set nor counted yet, so it is deleted here without
// RemoveClient.
void kwServer::Refuse(kwSocket* client) {
  ReadPeer(client);
  DebugConsole.Output("Client Refused: %s\n", client->addressText);
  if (client->Send(kNetRefusal, kNetRefusalSize) < kNetRefusalSize) DebugConsole.Output("send error");
  client->Close();
  delete client;
}

void kwServer::Disconnected(kwSocket* client) {
  DebugConsole.Output("Client(%d) Disconnected: %s\n", client->socketId, client->addressText);
  // These values are copied up front so that the event at the end does not need the client object
  // any more.
  const int32_t port = client->port;
  const int32_t remotePort = client->remotePort;
  char address[kSocketAddressTextSize];
  std::memcpy(address, client->addressText, sizeof address);
  // Kept before the state becomes kClientClosed. That value, 3, would pass the final test against
  // kClientConnected, 2, and a client that never logged in would be announced as disconnected.
  const int32_t state = client->state;
  // Only a debugger that logged in may change what the debugger holds (the wait at start among it).
  if (client->debugger && state == kClientConnected) {
    g_DevTools.debugClearVMTable();
    g_DevTools.debugSetPaused(false);
    g_DevTools.debugSetConnected(false);
  }
  RemoveClient(client);
  client->Close();
  client->state = kClientClosed;
  if (client->debugger) {
    delete client;
    return;
  }
  const int32_t slot = Network_FreeSlotOf(client);
  if (slot < 0) {
    delete client;
    return;
  }
  if (state >= kClientConnected) Network_FireConnectEvent(serverId, slot, port, remotePort, address, false);
}

void kwServer::PollUdp() {
  SockPollEntry entry{listening->handle, true, false, false, false};
  if (Sock_Poll(&entry, 1, 0) <= 0 || !entry.readable) return;
  const uint64_t self = serial;
  for (int32_t count = 0; count < kServerDatagramsPerStep; ++count) {
    // A datagram has to be taken whole in one receive, since what does not fit is lost; the buffer
    // therefore grows first.
    const int32_t pending = listening->BytesPending();
    while (pending > static_cast<int32_t>(receive.size())) receive.resize(receive.size() + kDatagramGrowStep);
    const int32_t n = listening->ReceiveFrom(receive.data(), static_cast<int32_t>(receive.size()));
    if (n < 0) break;
    if (n == 0) continue;
    // ReceiveFrom has just stored the sender's port in port; the copy puts it where accepted
    // clients keep theirs.
    listening->remotePort = listening->port;
    HandlePacket(listening, receive.data(), n);
    if (!Server_Alive(self)) return;
  }
}

// UDP packets skip the login and go straight to delivery. A TCP client has to be awaiting login or
// connected; in another state its packets are dropped.
void kwServer::HandlePacket(kwSocket* client, const uint8_t* data, int32_t length) {
  const bool udp = type == kSocketUdp || type == kSocketUdpLike;
  if (!udp && client->state == kClientAwaitingLogin) {
    // The length is tested before the token is read at offset 12, so a 12-byte login passes
    // without a token check but fails with one.
    const bool tokenOk = !checkLoginToken || (length >= kNetLoginSize && NetReadU32(data + 12) == loginToken);
    if (IsLogin(data, length) && tokenOk) {
      uint8_t reply[kNetReplySize];
      NetWriteU32(reply, kNetReplyWord1);
      NetWriteU32(reply + 4, kNetReplyWord2);
      NetWriteU32(reply + 8, static_cast<uint32_t>(kNetReplySize));
      client->Send(reply, kNetReplySize);
      client->state = kClientConnected;
      if (client->debugger) {
        g_DevTools.debugStopPing();
        g_DevTools.debugSetConnected(true);
      } else {
        Network_FireConnectEvent(serverId, client->socketId, client->port, client->remotePort, client->addressText,
                                 true);
      }
      return;
    }
    DebugConsole.Output("ERROR: login failed\n");
    // The listener goes first: once the peer sees its connection closed, no new one is taken.
    if (checkLoginToken && ++loginFailures >= kServerLoginFailureLimit) StopListening();
    RemoveClient(client);
    // The client may be inside its own ReadStream at this moment; HandOverReceived checks the
    // serial after this call and stops using the object.
    if (Network_FreeSlotOf(client) < 0) delete client;
    return;
  }
  if (udp || client->state == kClientConnected) {
    if (client->debugger && client->packetBuffer != nullptr && IsDebugPacket(data, length)) {
      // The one packet buffer serves each debugger packet in turn, so it is rewound first.
      client->packetBuffer->Seek(0, 0);
      g_DevTools.debugProcessPacket(client->packetBuffer, data, length);
      return;
    }
    client->Deliver(length, data);
  }
}

void kwServer::StopListening() {
  if (listening == nullptr || listening->handle < 0) return;
  OutputConsole.Output("Too many failed logins: no longer listening on port %d\n", listening->port);
  live.Remove(listening);
  listening->Close();
}

bool kwServer::Listening() const { return listening != nullptr && listening->handle >= 0; }

// The count drops only when the socket was in the set, so a second call for the same client
// changes nothing. StopListening goes to the set directly because the listener was never counted.
bool kwServer::RemoveClient(kwSocket* socket) {
  if (!live.Remove(socket)) return false;
  --clientCount;
  return true;
}

// Only the listener is deleted; for accepted clients just the set's pointers go.
void kwServer::RecordFree() {
  delete listening;
  listening = nullptr;
  live = ClientSet{};
}
