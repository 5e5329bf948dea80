// The runner's socket: a TCP or UDP descriptor with its receive, send and packet buffers, framing
// with the 12-byte header, the reassembly of framed packets from a stream, datagram reading, the
// client side of the handshake and the delivery of each packet to the scripts as a buffer.
// Main thread only; every descriptor is non-blocking.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/sockets.h"

class IBuffer;
class kwServer;

enum : int32_t {
  kSocketTcp = 0,
  kSocketUdp = 1,
  kSocketBluetooth = 2,
  kSocketTcpLike = 3,
  kSocketUdpLike = 4,
};

// States of a server's client.
enum : int32_t {
  kClientNone = 0,
  kClientAwaitingLogin = 1,
  kClientConnected = 2,
  kClientClosed = 3,
};

constexpr int32_t kSocketReceiveSize = 65536;
constexpr int32_t kClientReceiveSize = 4096;
constexpr int32_t kDatagramGrowStep = 32768;
constexpr int32_t kPacketBufferSize = 131072;
constexpr int32_t kSocketAddressTextSize = 64;

class kwSocket {
 public:
  explicit kwSocket(int32_t type);
  // An accepted connection; with a 4096-byte receive buffer when asked.
  kwSocket(int32_t handle, int32_t type, bool withBuffer);
  ~kwSocket();
  kwSocket(const kwSocket&) = delete;
  kwSocket& operator=(const kwSocket&) = delete;

  // Handles and options.
  int32_t CreateHandle();
  int32_t Open();
  int32_t SetTimeouts(int32_t receiveMs, int32_t sendMs);
  int32_t SetAbortiveClose();
  // Binds to the address (any by default) at the port, retrying once with SO_REUSEADDR.
  int32_t Bind(int32_t port, uint32_t ip = kSockAnyAddress);
  int32_t Listen(int32_t backlog);
  int32_t Accept(SockAddress* peer);
  void Close();
  void Shutdown();
  int32_t BytesPending() const;
  int32_t Receive(void* data, int32_t size);
  // Also notes the sender as the address text and the port.
  int32_t ReceiveFrom(void* data, int32_t size);
  int32_t Send(const void* data, int32_t length);

  int32_t SendPacket(const void* payload, int32_t length);
  int32_t SendBroadcast(int32_t port, const void* data, int32_t length);

  // Client side.
  int32_t Connect(const char* host, int32_t port);
  int32_t ConnectWithHandshake(const char* host, int32_t port);
  void PollConnect();

  // Receiving: whether any byte was read.
  bool ReadStream(kwServer* server);
  void ReadDatagrams();
  // One packet to the scripts; data null: the receive buffer.
  void Deliver(int32_t length, const uint8_t* data);

  bool HasReceiveBuffer() const { return !receive.empty(); }
  void MakePacketBuffer();
  void SetAddress(const SockAddress& address);

  int32_t handle = -1;
  int32_t broadcastHandle = -1;
  int32_t type = kSocketTcp;
  SockAddress peer{};
  int32_t state = kClientNone;
  bool debugger = false;
  bool connecting = false;
  bool handshakeToFollow = false;
  bool handshaking = false;
  bool reliable = false;
  int32_t handshakeState = 0;
  int64_t handshakeStart = 0;
  int64_t connectStart = 0;
  IBuffer* packetBuffer = nullptr;
  std::vector<uint8_t> receive;
  std::vector<uint8_t> sendBuffer;
  int32_t socketId = -1;
  char addressText[kSocketAddressTextSize] = {};
  int32_t port = 0;
  int32_t remotePort = 0;
  int32_t receiveTimeoutMs = 120;
  int32_t sendTimeoutMs = 120;
  int32_t expectedLength = 0;  // 0 no header yet, -1 raw data, else the whole packet's length
  int32_t received = 0;
  bool peerGone = false;  // the last stream read met the end (or a failure), not just an empty queue
  // Unique in the process: tells whether the socket still exists after script code ran.
  const uint64_t serial;

 private:
  int32_t HandshakeStep();
  int32_t PacketLength(const uint8_t* p, int32_t avail);
  bool HandOverReceived(kwServer* server);
  bool ReadStreamPieces(kwServer* server);
  bool reading = false;
  bool PeerClosed();
  bool IsRefusal();
  void HandOver(kwServer* server, const uint8_t* data, int32_t length);
};

// Whether the socket with this serial still exists (event code may destroy the socket it was given).
bool Socket_Alive(uint64_t serial);

// Sends a datagram (with the packet header when asked) to the host and port from the socket's
// descriptor: the bytes sent including the header, -2 when sendto fails, -3 on a short send, and
// the resolver's error, negated, when the host does not resolve.
int32_t SocketSendToFramed(kwSocket* socket, const char* host, int32_t port, const void* payload, int32_t length,
                           bool withHeader);

// The address of a host: "localhost" is 127.0.0.1, a dotted address is read directly, anything else
// is looked up. False when it does not resolve.
bool Network_ResolveAddress(const char* host, SockAddress* out);
// The resolved address as dotted text into out (16 bytes); false when it does not resolve.
bool Network_ResolveToText(const char* host, char out[16]);
void Network_FormatAddress(uint32_t ip, char* out, int32_t size);
// The debug console's dump: 16 bytes a line, hex then printable letters and digits.
void Network_HexDump(const uint8_t* data, int32_t length);
// The text of the last socket error on the debug console; codes without a text print nothing.
void Network_PrintWinsockError();
const char* Network_WinsockErrorText(int32_t code);

// The process-wide network settings of the builtins.
struct NetworkSettings {
  int32_t eventMapId = -1;
  uint64_t eventMapSerial = 0;
  int32_t connectTimeoutMs = 50000;
  bool nonBlockingConnects = false;
  bool debugDump = false;  // -networkdebug
};
extern NetworkSettings g_NetworkSettings;
void Network_SetDebugDump(bool on);

// The clock of the per-step timers (connect and handshake time-outs, reliable-UDP intervals): the
// frame clock's source, microseconds.
int64_t Network_Now();
