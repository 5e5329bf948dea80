/*
 * Sends datagrams that stay in a pending list until the other side acknowledges their sequence
 * number, and filters what arrives. Rely_SendReliable builds, sends and remembers a datagram;
 * Rely_Receive verifies one, notes its sequence for the sending peer and either points at the
 * payload or settles pending entries. Rely_Update has to be called regularly, because resends and
 * most acknowledgements go out from there. Pending list, peers and sequence counter are shared by
 * all sockets without a lock, so calls must not overlap.
 */
#include "sockets/rely.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/checksum.h"
#include "sockets/net_packet.h"
#include "sockets/socket.h"
#include "sockets/socket_table.h"
#include "runtime/console.h"

namespace {

// Holds the finished datagram, so a resend carries the same sequence and the receiver can
// recognise it as a repeat. The socket is kept by id, not by pointer, and looked up again for each
// send.
struct RelyPending {
  uint32_t sequence;
  std::vector<uint8_t> datagram;
  std::string host;
  int32_t port;
  int32_t socketId;
  int64_t sent;
};

struct RelyPeer {
  std::string host;
  int32_t port;
  int32_t socketId;
  // Does two jobs: places from read up to write wait to be acknowledged, and the whole ring is the
  // memory of recent sequences against which repeats are checked. Empty places hold 0, which does
  // not match a new sender's first sequence, 1.
  uint32_t ring[kRelyRing] = {};
  uint8_t read = 0;
  uint8_t write = 0;
  int64_t lastAck = 0;
};

// Process-wide, never reset.
uint32_t g_sequence = 1;
std::list<RelyPending> g_pending;  // in the order of last sending, oldest first
// Must agree with g_pending, so entries are added only through Remember and removed only through
// Forget.
std::unordered_map<int32_t, int32_t> g_pendingPerSocket;
std::vector<RelyPeer> g_peers;
bool g_toldPeerBound = false;

double Seconds(int64_t micros) { return static_cast<double>(micros) / 1000000.0; }

// Sends bytes unchanged from the socket of an id (a server's slot: its listening socket).
int32_t SendRaw(int32_t socketId, const std::string& host, int32_t port, const std::vector<uint8_t>& bytes) {
  kwSocket* socket = Network_SocketOf(socketId);
  if (socket == nullptr) return -1;
  return SocketSendToFramed(socket, host.c_str(), port, bytes.data(), static_cast<int32_t>(bytes.size()), false);
}

std::vector<uint8_t> MakeDatagram(uint32_t type, uint32_t sequence, const uint8_t* payload, int32_t size) {
  std::vector<uint8_t> d(12 + static_cast<size_t>(size));
  NetWriteU32(d.data() + 4, type);
  NetWriteU32(d.data() + 8, sequence);
  if (size > 0) std::memcpy(d.data() + 12, payload, static_cast<size_t>(size));
  // Written last because the checksum covers the type, sequence and payload: 5 payload bytes make
  // a 17-byte datagram with a checksum over 13.
  NetWriteU32(d.data(), Crc32(d.data() + 4, d.size() - 4));
  return d;
}

void Forget(std::list<RelyPending>::iterator it) {
  // Reads the socket id before the entry is erased, and drops a count that reaches zero so the map
  // holds only sockets with waiting datagrams.
  if (--g_pendingPerSocket[it->socketId] <= 0) g_pendingPerSocket.erase(it->socketId);
  g_pending.erase(it);
}

void Remember(uint32_t sequence, std::vector<uint8_t> datagram, const char* host, int32_t port, int32_t socketId) {
  // At the limit the socket's own oldest datagram is given up and will not be resent; other
  // sockets' entries are untouched.
  if (g_pendingPerSocket[socketId] >= kRelyMaxPendingPerSocket) {
    auto oldest = std::find_if(g_pending.begin(), g_pending.end(),
                               [socketId](const RelyPending& p) { return p.socketId == socketId; });
    if (oldest != g_pending.end()) Forget(oldest);
  }
  // Kept as the dotted address the acknowledgement will come from.
  char dotted[16];
  // Rely_Receive compares this text with the sender's address, so a host name kept as given would
  // not match. If it does not resolve, the given text is kept.
  const std::string to = Network_ResolveToText(host, dotted) ? dotted : host;
  g_pending.push_back({sequence, std::move(datagram), to, port, socketId, Network_Now()});
  ++g_pendingPerSocket[socketId];
}

int32_t SendAck(int32_t socketId, const std::string& host, int32_t port, const std::vector<uint8_t>& list) {
  const uint32_t sequence = g_sequence++;
  std::vector<uint8_t> d = MakeDatagram(kRelyAck, sequence, list.data(), static_cast<int32_t>(list.size()));
  const int32_t r = SendRaw(socketId, host, port, d);
  Remember(sequence, std::move(d), host.c_str(), port, socketId);
  return r;
}

// With read at 250 and write at 3 the result is 3 - 250 + 255 = 8. Equal indices mean none
// waiting, so the ring can hold at most 254 unacknowledged entries.
int32_t PendingAcks(const RelyPeer& p) { return p.write >= p.read ? p.write - p.read : p.write - p.read + kRelyRing; }

void FlushAcks(RelyPeer& p) {
  const int32_t count = PendingAcks(p);
  if (count == 0) return;
  std::vector<uint8_t> list(static_cast<size_t>(count) * 4);
  for (int32_t k = 0, at = p.read; k < count; ++k, at = (at + 1) % kRelyRing) {
    NetWriteU32(list.data() + 4 * k, p.ring[at]);
  }
  SendAck(p.socketId, p.host, p.port, list);
  // Only the index moves; the sequences stay in the ring to catch repeats. This is done even if
  // the send failed, since SendAck has put the list among the pending datagrams.
  p.read = p.write;
  p.lastAck = Network_Now();
}

RelyPeer* FindPeer(int32_t socketId, const char* host, int32_t port) {
  for (RelyPeer& p : g_peers) {
    if (p.port == port && p.socketId == socketId && p.host == host) return &p;
  }
  return nullptr;
}

// False for a repeat (or a peer past the bound): nothing to deliver.
bool NoteReceived(int32_t socketId, const char* host, int32_t port, uint32_t sequence) {
  RelyPeer* peer = FindPeer(socketId, host, port);
  // A repeat queues no second acknowledgement, as its first arrival already queued one.
  if (peer != nullptr && std::find(std::begin(peer->ring), std::end(peer->ring), sequence) != std::end(peer->ring)) {
    DebugConsole.Output("Already received packet %d from %s:%d\n", static_cast<int32_t>(sequence), host, port);
    return false;
  }
  if (peer == nullptr) {
    if (static_cast<int32_t>(g_peers.size()) >= kRelyMaxPeers) {
      if (!g_toldPeerBound) {
        DebugConsole.Output("RELY: %d peers already, reliable datagrams from further peers are dropped\n",
                            kRelyMaxPeers);
        g_toldPeerBound = true;
      }
      return false;
    }
    g_peers.push_back(RelyPeer{host, port, socketId});
    peer = &g_peers.back();
    // Starts the one-second wait now; with the initial 0 the first acknowledgement would look long
    // overdue.
    peer->lastAck = Network_Now();
  }
  peer->ring[peer->write] = sequence;
  peer->write = static_cast<uint8_t>((peer->write + 1) % kRelyRing);
  // Flushes at 254 waiting entries, because one more would bring write round to read and the full
  // ring would count as empty.
  if (PendingAcks(*peer) == kRelyRing - 1) FlushAcks(*peer);
  return true;
}

int32_t Malformed(const char* host, int32_t port) {
  DebugConsole.Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", host, port);
  return -1;
}

}  // namespace

int32_t Rely_SendReliable(int32_t socketId, const char* host, int32_t port, int32_t bufferId, int32_t size) {
  IBuffer* buffer = Buffer_Get(bufferId);
  if (buffer == nullptr) return -1;
  size = std::clamp(size, 0, buffer->size);
  const uint32_t sequence = g_sequence++;
  std::vector<uint8_t> d = MakeDatagram(kRelyReliable, sequence, buffer->GetDataPtr(), size);
  const int32_t r = SendRaw(socketId, host, port, d);
  // Remembered even when the send failed, so a negative result does not mean the datagram is
  // dropped: Rely_Update still tries it once it is due. A caller that sends again creates a second
  // datagram with a new sequence.
  Remember(sequence, std::move(d), host, port, socketId);
  if (r < 0) return r;
  // The sent count includes the 12-byte header: 112 gives 100 payload bytes. An empty payload
  // sends just 12 and so gives -4.
  if (r <= 12) return -4;
  return r - 12;
}

int32_t Rely_Receive(int32_t socketId, const uint8_t* datagram, int32_t length, const char* host, int32_t port) {
  if (length < 8) return Malformed(host, port);
  if (NetReadU32(datagram) != Crc32(datagram + 4, static_cast<size_t>(length - 4))) {
    DebugConsole.Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", host, port);
    return -1;
  }
  const uint8_t type = datagram[4];
  // Plain datagrams have no sequence, so their payload starts at 8 and they are neither checked
  // for repeats nor acknowledged.
  if (type == kRelyPlain) return 8;
  if (type != kRelyReliable && type != kRelyAck) return Malformed(host, port);
  if (length < 12) return Malformed(host, port);
  const uint32_t sequence = NetReadU32(datagram + 8);
  // Comes before the split by type, so acknowledgements are themselves noted and acknowledged, and
  // a repeated one settles nothing twice.
  if (!NoteReceived(socketId, host, port, sequence)) return -1;
  if (type == kRelyReliable) return 12;
  // Only what was sent to this sender from this socket is settled by its acknowledgement.
  for (int32_t at = 12; at + 4 <= length; at += 4) {
    const uint32_t acked = NetReadU32(datagram + at);
    auto it = std::find_if(g_pending.begin(), g_pending.end(), [&](const RelyPending& p) {
      return p.sequence == acked && p.socketId == socketId && p.port == port && p.host == host;
    });
    if (it != g_pending.end()) Forget(it);
  }
  return -1;
}

void Rely_Update() {
  if (g_peers.empty() && g_pending.empty()) return;
  const int64_t now = Network_Now();
  for (RelyPeer& p : g_peers) {
    // FlushAcks leaves lastAck alone when nothing waits, so after a quiet spell a new datagram is
    // acknowledged at the next update.
    if (Seconds(now - p.lastAck) > kRelyAckSeconds) FlushAcks(p);
  }
  // The front was sent longest ago, so the loop can stop at the first entry not yet due. An entry
  // whose resend fails is forgotten and the next is tried; one that succeeds moves to the back
  // with a new time and ends the loop.
  while (!g_pending.empty() && Seconds(now - g_pending.front().sent) > kRelyResendSeconds) {
    auto head = g_pending.begin();
    const int32_t r = SendRaw(head->socketId, head->host, head->port, head->datagram);
    if (r >= 0) {
      head->sent = now;
      g_pending.splice(g_pending.end(), g_pending, head);
      break;
    }
    Forget(head);
  }
}

uint32_t Rely_NextSequence() { return g_sequence; }
int32_t Rely_PendingCount() { return static_cast<int32_t>(g_pending.size()); }
int32_t Rely_PendingCountFor(int32_t socketId) {
  // Uses find because operator[] would add a zero count for a socket that has nothing waiting.
  auto it = g_pendingPerSocket.find(socketId);
  return it != g_pendingPerSocket.end() ? it->second : 0;
}
bool Rely_IsPending(uint32_t sequence) {
  return std::any_of(g_pending.begin(), g_pending.end(), [sequence](const RelyPending& p) { return p.sequence == sequence; });
}
int32_t Rely_PeerCount() { return static_cast<int32_t>(g_peers.size()); }
