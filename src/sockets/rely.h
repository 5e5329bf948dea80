// Reliable UDP: datagrams {CRC-32 of bytes 4 on, type, sequence} that are remembered and sent again
// every few seconds until the receiver acknowledges them; receivers drop damaged and repeated ones
// and acknowledge in batches per peer. Acknowledgements are sequenced and resent like data.
#pragma once
#include <cstdint>

// Datagram types.
enum : uint32_t {
  kRelyPlain = 0,
  kRelyReliable = 1,
  kRelyAck = 2,
};

constexpr int32_t kRelyRing = 255;
constexpr double kRelyResendSeconds = 3.0;
constexpr double kRelyAckSeconds = 1.0;
// Bounds: waiting packets per socket (the oldest goes first) and peers (further ones are not heard).
constexpr int32_t kRelyMaxPendingPerSocket = 4096;
constexpr int32_t kRelyMaxPeers = 1024;

// Sends size bytes of the buffer reliably: the payload bytes sent, or a negative result.
int32_t Rely_SendReliable(int32_t socketId, const char* host, int32_t port, int32_t bufferId, int32_t size);
// A received datagram of a reliable socket: the payload's offset in it, or -1 when nothing is for
// the scripts.
int32_t Rely_Receive(int32_t socketId, const uint8_t* datagram, int32_t length, const char* host, int32_t port);
// Per step: acknowledgements due and at most one resend.
void Rely_Update();

// What tests look at.
uint32_t Rely_NextSequence();
int32_t Rely_PendingCount();
int32_t Rely_PendingCountFor(int32_t socketId);
int32_t Rely_PeerCount();
bool Rely_IsPending(uint32_t sequence);
