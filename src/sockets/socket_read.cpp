// The client handshake, stream reassembly, datagram reading and delivery of a kwSocket.
#include <algorithm>
#include <cstring>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "sockets/net_packet.h"
#include "sockets/rely.h"
#include "sockets/server.h"
#include "sockets/socket.h"
#include "sockets/socket_table.h"
#include "platform/timing.h"
#include "runtime/console.h"

namespace {

constexpr int32_t kHandshakeWaitMs = 5000;
// Datagrams read from one socket in one step: a flood cannot hold the step.
constexpr int32_t kDatagramsPerStep = 4096;

bool IsGreeting(const uint8_t* data, int32_t length) {
  return length == kNetGreetingSize && std::memcmp(data, kNetGreeting, kNetGreetingSize) == 0;
}

bool IsReply(const uint8_t* data) {
  return NetReadU32(data) == kNetReplyWord1 && NetReadU32(data + 4) == kNetReplyWord2 &&
         NetReadU32(data + 8) == static_cast<uint32_t>(kNetReplySize);
}

void WriteLogin(uint8_t out[kNetLoginSize]) {
  NetWriteU32(out, kNetLoginWord1);
  NetWriteU32(out + 4, kNetLoginWord2);
  NetWriteU32(out + 8, static_cast<uint32_t>(kNetLoginSize));
  NetWriteU32(out + 12, 0);
}

// Waits (serving this process's own servers meanwhile) until `want` bytes have come, the peer has
// closed or the time is up; the bytes read.
int32_t WaitFor(kwSocket* socket, uint8_t* out, int32_t want) {
  const int64_t end = Timing_Time() + static_cast<int64_t>(kHandshakeWaitMs) * 1000;
  int32_t got = 0;
  while (got < want && Timing_Time() < end) {
    const int32_t pending = socket->BytesPending();
    if (pending > 0) {
      const int32_t n = socket->Receive(out + got, std::min(pending, want - got));
      if (n <= 0) break;
      got += n;
      continue;
    }
    Network_PollServers();
    SockPollEntry entry{socket->handle, true, false, false, false};
    if (Sock_Poll(&entry, 1, 1) > 0 && socket->BytesPending() == 0) {
      // Readable with nothing pending: the peer has closed (or the socket failed).
      uint8_t probe;
      if (socket->Receive(&probe, 1) <= 0) break;
      out[got++] = probe;
    }
  }
  return got;
}

}  // namespace

int32_t kwSocket::ConnectWithHandshake(const char* host, int32_t toPort) {
  const int32_t r = Connect(host, toPort);
  if (r != 0) return r;
  if (g_NetworkSettings.nonBlockingConnects) {
    handshakeToFollow = true;
    return 0;
  }
  uint8_t greeting[kNetGreetingSize];
  if (IsGreeting(greeting, WaitFor(this, greeting, kNetGreetingSize))) {
    uint8_t login[kNetLoginSize];
    WriteLogin(login);
    if (Send(login, kNetLoginSize) == kNetLoginSize) {
      uint8_t reply[kNetReplySize];
      if (WaitFor(this, reply, kNetReplySize) == kNetReplySize && IsReply(reply)) {
        DebugConsole.Output("Socket Connected.\n");
        return 0;
      }
    }
  }
  Close();
  return -1;
}

// One step of the non-blocking handshake: 1 done, -1 failed, 0 waiting.
int32_t kwSocket::HandshakeStep() {
  const int64_t now = Network_Now();
  const bool timedOut = now - handshakeStart > static_cast<int64_t>(g_NetworkSettings.connectTimeoutMs) * 1000;
  switch (handshakeState) {
    case 0:
      handshakeStart = now;
      DebugConsole.Output("handshake start %lld\n", static_cast<long long>(handshakeStart));
      handshakeState = 1;
      return 0;
    case 1: {
      const int32_t pending = BytesPending();
      DebugConsole.Output("handshake wait1 peek %d\n", pending);
      // Timed out is failed whatever part of a greeting came; so is a refusal or a closed peer.
      if (timedOut) {
        DebugConsole.Output("handshake wait1 time_expired %lld %lld\n", static_cast<long long>(handshakeStart),
                            static_cast<long long>(now));
        return -1;
      }
      if (pending < kNetGreetingSize) {
        if (pending == 0 ? PeerClosed() : IsRefusal()) return -1;
        DebugConsole.Output("handshake wait1 %d < %d\n", pending, kNetGreetingSize);
        return 0;
      }
      if (pending != kNetGreetingSize) return -1;
      uint8_t greeting[kNetGreetingSize];
      const int32_t n = Receive(greeting, kNetGreetingSize);
      DebugConsole.Output("handshake wait1 read %d\n", n);
      if (!IsGreeting(greeting, n)) return -1;
      uint8_t login[kNetLoginSize];
      WriteLogin(login);
      if (Send(login, kNetLoginSize) != kNetLoginSize) return -1;
      handshakeStart = now;
      handshakeState = 3;
      return 0;
    }
    case 3: {
      const int32_t pending = BytesPending();
      DebugConsole.Output("handshake wait2 peek %d\n", pending);
      if (timedOut) return -1;
      if (pending < kNetReplySize) return pending == 0 && PeerClosed() ? -1 : 0;
      uint8_t reply[kNetReplySize];
      if (Receive(reply, kNetReplySize) != kNetReplySize || !IsReply(reply)) return -1;
      DebugConsole.Output("Socket Connected.\n");
      return 1;
    }
    default:
      return -1;
  }
}

// The server's refusal waiting at the front.
bool kwSocket::IsRefusal() {
  uint8_t head[kNetRefusalSize];
  return Sock_ReceivePeek(handle, head, kNetRefusalSize) == kNetRefusalSize &&
         std::memcmp(head, kNetRefusal, kNetRefusalSize) == 0;
}

// Readable with nothing to read: the peer has gone.
bool kwSocket::PeerClosed() {
  SockPollEntry entry{handle, true, false, false, false};
  if (Sock_Poll(&entry, 1, 0) <= 0 || !entry.readable) return false;
  uint8_t probe;
  return Sock_ReceivePeek(handle, &probe, 1) <= 0;
}

void kwSocket::PollConnect() {
  if (connecting) {
    SockPollEntry entry{handle, false, true, false, false};
    if (handle >= 0 && Sock_Poll(&entry, 1, 0) > 0 && entry.writable) {
      connecting = false;
      connectStart = 0;
      if (Sock_PendingError(handle) != 0) {
        // Refused: said at once rather than after the connect time-out.
        Close();
        Network_FireConnectResultEvent(socketId, false);
        return;
      }
      if (handshakeToFollow) {
        handshakeToFollow = false;
        handshakeState = 0;
        handshaking = true;
      } else {
        Network_FireConnectResultEvent(socketId, true);
        return;
      }
    } else if (Network_Now() - connectStart > static_cast<int64_t>(g_NetworkSettings.connectTimeoutMs) * 1000) {
      connecting = false;
      Close();
      Network_FireConnectResultEvent(socketId, false);
      return;
    }
  }
  if (!handshaking) return;
  const int32_t step = HandshakeStep();
  if (step == 0) return;
  handshaking = false;
  if (step < 0) Close();
  Network_FireConnectResultEvent(socketId, step > 0);
}

// The whole length of the packet that starts at p (avail bytes there), -1 for raw data, 0 while its
// header is still coming. Fewer than 12 bytes at the start of a packet are raw data, and so is a
// header whose length is not believed; but a login and a debugger's packets are records whose
// header gives their length, so their first bytes wait for the rest (TCP may split them anywhere).
int32_t kwSocket::PacketLength(const uint8_t* p, int32_t avail) {
  if (state == kClientAwaitingLogin) {
    uint8_t login[kNetHeaderSize];
    NetWriteU32(login, kNetLoginWord1);
    NetWriteU32(login + 4, kNetLoginWord2);
    NetWriteU32(login + 8, static_cast<uint32_t>(kNetLoginSize));
    // Bytes that cannot begin a login go to the check as they are, to be refused at once.
    if (std::memcmp(p, login, static_cast<size_t>(std::min<int32_t>(avail, kNetHeaderSize))) != 0) return -1;
    return avail < static_cast<int32_t>(kNetHeaderSize) ? 0 : kNetLoginSize;
  }
  if (avail < static_cast<int32_t>(kNetHeaderSize)) return debugger ? 0 : -1;
  const uint32_t magic = NetReadU32(p);
  const uint32_t size = NetReadU32(p + 4);
  const uint32_t word = NetReadU32(p + 8);
  if (magic == kNetPacketMagic && size == kNetHeaderSize &&
      word <= static_cast<uint32_t>(kNetPacketCap) - kNetHeaderSize) {
    return static_cast<int32_t>(word + kNetHeaderSize);
  }
  if (magic == kNetDebugMagic && size == kNetDebugHeaderSize && word >= kNetHeaderSize &&
      word <= static_cast<uint32_t>(kNetPacketCap)) {
    return static_cast<int32_t>(word);
  }
  return -1;
}

void kwSocket::HandOver(kwServer* server, const uint8_t* data, int32_t length) {
  if (server != nullptr) {
    server->HandlePacket(this, data, length);
  } else {
    Deliver(length, data);
  }
}

// Hands over every whole packet at the front of the receive buffer, and raw data as it came; what
// is left of a packet under way moves to the front. False when event code destroyed the socket.
bool kwSocket::HandOverReceived(kwServer* server) {
  const uint64_t self = serial;
  int32_t at = 0;
  while (at < received) {
    const int32_t avail = received - at;
    if (expectedLength == 0) expectedLength = PacketLength(receive.data() + at, avail);
    if (expectedLength == 0) break;  // the rest of the header is still to come
    int32_t length;
    if (expectedLength > 0) {
      if (avail < expectedLength) break;
      length = expectedLength;
    } else {
      length = avail;
    }
    expectedLength = 0;
    HandOver(server, receive.data() + at, length);
    if (!Socket_Alive(self)) return false;
    at += length;
    if (static_cast<int32_t>(receive.size()) < received) {
      received = 0;  // shut down by event code
      return true;
    }
  }
  if (at > 0) {
    std::memmove(receive.data(), receive.data() + at, static_cast<size_t>(received - at));
    received -= at;
  }
  return true;
}

bool kwSocket::ReadStream(kwServer* server) {
  // Event code can reach this socket's reader again (a connect that serves this process's servers
  // while it waits): the inner call reads nothing.
  if (reading) return false;
  reading = true;
  const uint64_t self = serial;
  const bool any = ReadStreamPieces(server);
  if (Socket_Alive(self)) reading = false;
  return any;
}

bool kwSocket::ReadStreamPieces(kwServer* server) {
  peerGone = false;
  bool any = false;
  while (handle >= 0 && !receive.empty()) {
    if (received == static_cast<int32_t>(receive.size())) {
      // Full: a packet under way needs more room (never past what its header may claim); raw data
      // as large as the cap goes out in this piece.
      if (receive.size() < static_cast<size_t>(kNetPacketCap)) {
        receive.resize(std::min(receive.size() * 2, static_cast<size_t>(kNetPacketCap)));
      } else {
        expectedLength = -1;
        if (!HandOverReceived(server)) return true;
        continue;
      }
    }
    const int32_t room = static_cast<int32_t>(receive.size()) - received;
    const int32_t n = Sock_ReceiveNow(handle, receive.data() + received, room);
    if (n <= 0) {
      peerGone = n == 0 || Sock_LastError() != kSockErrWouldBlock;
      break;
    }
    any = true;
    received += n;
    if (!HandOverReceived(server)) return true;
    if (n < room) break;  // drained for now
  }
  return any;
}

void kwSocket::ReadDatagrams() {
  const uint64_t self = serial;
  // Until nothing waits: an empty datagram (which shows no pending bytes) is taken off too.
  for (int32_t count = 0; count < kDatagramsPerStep && handle >= 0; ++count) {
    const int32_t pending = BytesPending();
    while (pending > static_cast<int32_t>(receive.size())) receive.resize(receive.size() + kDatagramGrowStep);
    const int32_t n = ReceiveFrom(receive.data(), static_cast<int32_t>(receive.size()));
    if (n < 0) break;
    if (n == 0) continue;
    if (reliable) {
      const int32_t offset = Rely_Receive(socketId, receive.data(), n, addressText, port);
      if (offset >= 0) Deliver(n - offset, receive.data() + offset);
    } else {
      Deliver(n, nullptr);
    }
    if (!Socket_Alive(self)) return;
  }
}

void kwSocket::Deliver(int32_t length, const uint8_t* data) {
  if (length < 0) return;
  if (data == nullptr) data = receive.data();
  if (g_NetworkSettings.debugDump) {
    DebugConsole.Output("RCV : ");
    Network_HexDump(data, length);
  }
  // Read in place: nothing before the copy into the event's buffer can touch the bytes.
  const uint8_t* payload = data;
  int32_t payloadLength = length;
  if (length >= static_cast<int32_t>(kNetHeaderSize) && NetReadU32(payload) == kNetPacketMagic &&
      NetReadU32(payload + 4) == kNetHeaderSize) {
    // The header's length is believed only as far as bytes came.
    const uint32_t claimed = NetReadU32(payload + 8);
    payloadLength = static_cast<int32_t>(
        std::min<uint32_t>(claimed, static_cast<uint32_t>(length) - kNetHeaderSize));
    payload += kNetHeaderSize;
  }
  // A buffer cannot be empty: an empty payload comes as one zero byte with size 0.
  const int32_t bufferId = Buffer_Create(std::max(payloadLength, 1), kBufferFixed, 1);
  IBuffer* buffer = Buffer_Get(bufferId);
  if (buffer == nullptr) return;
  if (payloadLength > 0) std::memcpy(buffer->GetDataPtr(), payload, static_cast<size_t>(payloadLength));
  const uint64_t serial = buffer->Serial();
  Network_FireDataEvent(socketId, bufferId, payloadLength);
  // Event code may have deleted the buffer and made another in its slot, at the same address even:
  // only ours goes.
  const IBuffer* after = Buffer_Get(bufferId);
  if (after != nullptr && after->Serial() == serial) Buffer_DeleteIndex(bufferId);
}
