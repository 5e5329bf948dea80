/*
 * Carries a socket's descriptor from opening to closing, with sending and connecting in between. A
 * server goes through Open, Bind, Listen and Accept, while a client needs only Connect, which
 * opens a handle itself if there is none. A handle of -1 means no descriptor, and Close returns to
 * that state, so closing, shutting down and destroying may follow each other in any order. Both
 * framed senders build header and payload in the socket's one sendBuffer. Constructors enter a
 * serial in the live set and the destructor takes it out, which lets callers ask about a socket
 * without touching it.
 */
#include "sockets/socket.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "data/buffer.h"
#include "sockets/net_packet.h"
#include "sockets/socket_table.h"
#include "platform/timing.h"
#include "runtime/console.h"
#include "runtime/frame_clock.h"

NetworkSettings g_NetworkSettings;

void Network_SetDebugDump(bool on) { g_NetworkSettings.debugDump = on; }

namespace {
std::unordered_set<uint64_t> g_liveSockets;
// Counting starts at 1, so 0 is a serial that no socket has.
uint64_t g_nextSocketSerial = 1;
}  // namespace

bool Socket_Alive(uint64_t serial) { return g_liveSockets.count(serial) != 0; }

int64_t Network_Now() { return FrameClock_Now(); }

kwSocket::kwSocket(int32_t socketType) : type(socketType), serial(g_nextSocketSerial++) {
  g_liveSockets.insert(serial);
}

// Takes over an open descriptor, which the destructor will close. The stream reader runs only with
// a non-empty receive buffer, so without one ReadStream reads nothing; with one it starts at 4096
// bytes and the reader doubles it when it is full.
kwSocket::kwSocket(int32_t acceptedHandle, int32_t socketType, bool withBuffer)
    : handle(acceptedHandle), type(socketType), serial(g_nextSocketSerial++) {
  g_liveSockets.insert(serial);
  if (withBuffer) receive.assign(kClientReceiveSize, 0);
}

kwSocket::~kwSocket() {
  g_liveSockets.erase(serial);
  Shutdown();
  delete packetBuffer;
  packetBuffer = nullptr;
}

// Gives the existing handle if there is one. A new one is only made non-blocking; the no-delay,
// linger and time-out settings come from Open.
int32_t kwSocket::CreateHandle() {
  if (handle >= 0) return handle;
  handle = Sock_Open(type == kSocketUdp);
  if (handle >= 0) Sock_SetNonBlocking(handle, true);
  return handle;
}

int32_t kwSocket::Open() {
  if (type != kSocketTcp && type != kSocketUdp) return -1;
  if (handle < 0) {
    handle = Sock_Open(type == kSocketUdp);
    if (handle < 0) {
      DebugConsole.Output("Error: Can't create socket\n");
      return -1;
    }
  }
  if (type == kSocketTcp) {
    if (Sock_SetNoDelay(handle, true) != 0) {
      DebugConsole.Output("Error (0x%8x): Could not set socket option\n", Sock_LastError());
      return -1;
    }
    // For a debugger socket linger is on with zero time, so closing resets the connection at once
    // and drops unsent data.
    if (Sock_SetLinger(handle, debugger, 0) != 0) {
      DebugConsole.Output("Error (0x%08x): Could not set socket option\n", Sock_LastError());
      return -1;
    }
  }
  if (Sock_SetNonBlocking(handle, true) != 0) DebugConsole.Output("Error: Can't put socket into ASYNC mode\n");
  SetTimeouts(receiveTimeoutMs, sendTimeoutMs);
  return 0;
}

// The values are stored before they are applied, because Connect applies them again to a handle
// that it may open later. If the receive time-out fails, its error is returned and the send
// time-out is not tried.
int32_t kwSocket::SetTimeouts(int32_t receiveMs, int32_t sendMs) {
  receiveTimeoutMs = receiveMs;
  sendTimeoutMs = sendMs;
  const int32_t r = Sock_SetReceiveTimeout(handle, receiveMs);
  if (r != 0) return r;
  return Sock_SetSendTimeout(handle, sendMs);
}

int32_t kwSocket::SetAbortiveClose() {
  const int32_t r = Sock_SetLinger(handle, true, 0);
  if (r != 0) DebugConsole.Output("Error (0x%08x): Could not set socket option\n", Sock_LastError());
  return r;
}

int32_t kwSocket::Bind(int32_t bindPort, uint32_t ip) {
  const SockAddress any{ip, static_cast<uint16_t>(bindPort)};
  int32_t r = Sock_Bind(handle, any);
  if (r == 0) return 0;
  DebugConsole.Output("Error (0x%8x): Can't bind port\n", Sock_LastError());
  DebugConsole.Output("Setting SO_REUSEADDR and retrying...");
  Sock_SetReuseAddress(handle, true);
  // The result of this second attempt is what the caller gets, so a bind that works only with
  // address reuse counts as a success.
  r = Sock_Bind(handle, any);
  if (r != 0) DebugConsole.Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", Sock_LastError());
  return r;
}

int32_t kwSocket::Listen(int32_t backlog) {
  const int32_t r = Sock_Listen(handle, backlog);
  if (r != 0) DebugConsole.Output("Error: Can't listen to socket\n");
  return r;
}

// With a null argument the peer's address goes into this socket's own peer field. The returned
// handle is bare: the caller has to wrap or close it.
int32_t kwSocket::Accept(SockAddress* acceptedPeer) {
  const int32_t h = Sock_Accept(handle, acceptedPeer != nullptr ? acceptedPeer : &peer);
  if (h < 0) Network_PrintWinsockError();
  return h;
}

void kwSocket::Close() {
  if (handle < 0) return;
  Sock_ShutdownBoth(handle);
  Sock_Close(handle);
  handle = -1;
}

// Swapping with an empty vector gives the memory back, which clear would not do. The empty buffer
// is also a signal: HandOverReceived compares its size with received to notice that event code
// shut the socket down during a delivery.
void kwSocket::Shutdown() {
  std::vector<uint8_t>().swap(receive);
  Close();
  if (broadcastHandle >= 0) {
    Sock_Close(broadcastHandle);
    broadcastHandle = -1;
  }
}

int32_t kwSocket::BytesPending() const { return handle >= 0 ? Sock_BytesPending(handle) : 0; }

int32_t kwSocket::Receive(void* data, int32_t size) { return Sock_Receive(handle, data, size); }

int32_t kwSocket::ReceiveFrom(void* data, int32_t size) {
  SockAddress sender{};
  const int32_t n = Sock_ReceiveFrom(handle, data, size, &sender);
  // An empty datagram, with n at 0, has a sender too, so it is noted as well. On failure the
  // previous address and port stay.
  if (n >= 0) {
    Network_FormatAddress(sender.ip, addressText, sizeof addressText);
    port = sender.port;
  }
  return n;
}

// A result below length is possible when the system takes only part of the data; nothing is sent
// again here, so callers compare the result with the full length.
int32_t kwSocket::Send(const void* data, int32_t length) {
  const int32_t n = Sock_Send(handle, data, length);
  return n < 0 ? -1 : n;
}

void kwSocket::SetAddress(const SockAddress& address) {
  Network_FormatAddress(address.ip, addressText, sizeof addressText);
}

void kwSocket::MakePacketBuffer() {
  if (packetBuffer == nullptr) packetBuffer = new Buffer_Standard(kPacketBufferSize, kBufferGrow, 1);
}

// The result counts the header: a 5-byte payload goes out as 17 bytes, with the magic, 12 and 5 in
// front, and a full send returns 17. A negative length is sent as an empty payload.
int32_t kwSocket::SendPacket(const void* payload, int32_t length) {
  if (length < 0) length = 0;
  if (g_NetworkSettings.debugDump) {
    DebugConsole.Output("WRI : ");
    Network_HexDump(static_cast<const uint8_t*>(payload), length);
  }
  const size_t total = static_cast<size_t>(length) + kNetHeaderSize;
  // The buffer only grows, and bytes left beyond total from a larger packet are not sent.
  if (sendBuffer.size() < total) sendBuffer.resize(total);
  NetWriteU32(sendBuffer.data(), kNetPacketMagic);
  NetWriteU32(sendBuffer.data() + 4, kNetHeaderSize);
  NetWriteU32(sendBuffer.data() + 8, static_cast<uint32_t>(length));
  if (length > 0) std::memcpy(sendBuffer.data() + kNetHeaderSize, payload, static_cast<size_t>(length));
  return Send(sendBuffer.data(), static_cast<int32_t>(total));
}

// Uses a UDP descriptor of its own, so a TCP socket can broadcast too. It is opened on first use
// and kept until Shutdown. Returns 0 when all was sent, -1 without a descriptor, -2 when sending
// fails and -3 when it falls short.
int32_t kwSocket::SendBroadcast(int32_t toPort, const void* data, int32_t length) {
  if (broadcastHandle < 0) {
    broadcastHandle = Sock_Open(true);
    if (broadcastHandle < 0) return -1;
    Sock_SetBroadcast(broadcastHandle, true);
  }
  const SockAddress all{kSockBroadcastAddress, static_cast<uint16_t>(toPort)};
  const int32_t n = Sock_SendTo(broadcastHandle, data, length, all);
  if (n < 0) return -2;
  if (n < length) return -3;
  return 0;
}

int32_t SocketSendToFramed(kwSocket* socket, const char* host, int32_t toPort, const void* payload, int32_t length,
                           bool withHeader) {
  if (length < 0) length = 0;
  // With the header, 20 payload bytes make a datagram of 32; without it, the payload starts at
  // offset 0 and the total stays 20.
  const int32_t header = withHeader ? static_cast<int32_t>(kNetHeaderSize) : 0;
  const size_t total = static_cast<size_t>(length) + static_cast<size_t>(header);
  std::vector<uint8_t>& out = socket->sendBuffer;
  if (out.size() < total) out.resize(total);
  if (withHeader) {
    NetWriteU32(out.data(), kNetPacketMagic);
    NetWriteU32(out.data() + 4, kNetHeaderSize);
    NetWriteU32(out.data() + 8, static_cast<uint32_t>(length));
  }
  if (length > 0) std::memcpy(out.data() + header, payload, static_cast<size_t>(length));
  SockAddress to{};
  if (!Network_ResolveAddress(host, &to)) return -Sock_LastError();
  to.port = static_cast<uint16_t>(toPort);
  const int32_t n = Sock_SendTo(socket->handle, out.data(), static_cast<int32_t>(total), to);
  if (n < 0) return -2;
  if (static_cast<size_t>(n) < total) return -3;
  return static_cast<int32_t>(total);
}

int32_t kwSocket::Connect(const char* host, int32_t toPort) {
  SockAddress to{};
  if (!Network_ResolveAddress(host, &to)) return -1;
  Network_FormatAddress(to.ip, addressText, 16);
  port = toPort;
  to.port = static_cast<uint16_t>(toPort);
  if (handle < 0) handle = Sock_Open(false);
  if (handle < 0) return -1;
  // The handle turns blocking once connected: a send then waits at most the send time-out.
  SetTimeouts(receiveTimeoutMs, sendTimeoutMs);
  Sock_SetNoDelay(handle, true);
  if (Sock_SetNonBlocking(handle, true) != 0) {
    DebugConsole.Output("ioctlsocket failed with error: %ld\n", static_cast<long>(Sock_LastError()));
  }
  const int32_t r = Sock_Connect(handle, to);
  // On a non-blocking handle, would-block just means that the connection is under way; other
  // errors end the attempt.
  if (r != 0 && Sock_LastError() != kSockErrWouldBlock) {
    DebugConsole.Output("Error (0x%8x): Could not set socket option\n", Sock_LastError());
    Close();
    return r;
  }
  // In this mode 0 means started, not connected. PollConnect watches the handle, measures the
  // time-out from connectStart and fires the result event.
  if (g_NetworkSettings.nonBlockingConnects) {
    connecting = true;
    connectStart = Network_Now();
    return 0;
  }
  SockPollEntry entry{handle, true, true, false, false};
  // A negative time-out becomes 0, which is a single immediate check.
  const int32_t ready = Sock_Poll(&entry, 1, std::max(g_NetworkSettings.connectTimeoutMs, 0));
  if (ready <= 0) {
    DebugConsole.Output("Socket timeout connecting\n");
    Close();
    return -1;
  }
  // A failed connect makes the handle ready as well, so readiness alone proves nothing; the
  // pending error tells the two apart.
  const int32_t error = Sock_PendingError(handle);
  if (error != 0) {
    // Refused or unreachable: a connection that failed is not reported as made.
    Sock_SetLastError(error);
    Network_PrintWinsockError();
    Close();
    return -1;
  }
  Sock_SetNonBlocking(handle, false);
  return 0;
}
