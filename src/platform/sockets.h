// IPv4 sockets over POSIX descriptors. Failures answer -1 and leave the error in Sock_LastError as
// the Winsock code the network layer prints (10035 would block, 10061 refused, ...), so the layer
// above speaks one set of codes whatever the system.
#pragma once
#include <cstddef>
#include <cstdint>

// Winsock error codes the layer above names.
enum : int32_t {
  kSockErrInterrupted = 10004,
  kSockErrBadHandle = 10009,
  kSockErrAccess = 10013,
  kSockErrFault = 10014,
  kSockErrInvalid = 10022,
  kSockErrTooManyOpen = 10024,
  kSockErrWouldBlock = 10035,
  kSockErrInProgress = 10036,
  kSockErrAlready = 10037,
  kSockErrNotSocket = 10038,
  kSockErrDestinationRequired = 10039,
  kSockErrMessageSize = 10040,
  kSockErrProtocolType = 10041,
  kSockErrProtocolOption = 10042,
  kSockErrProtocolUnsupported = 10043,
  kSockErrNotSupported = 10045,
  kSockErrAddressInUse = 10048,
  kSockErrAddressUnavailable = 10049,
  kSockErrNetworkDown = 10050,
  kSockErrNetworkUnreachable = 10051,
  kSockErrConnectionAborted = 10053,
  kSockErrConnectionReset = 10054,
  kSockErrNoBuffers = 10055,
  kSockErrConnected = 10056,
  kSockErrNotConnected = 10057,
  kSockErrShutDown = 10058,
  kSockErrTimedOut = 10060,
  kSockErrRefused = 10061,
  kSockErrHostUnreachable = 10065,
  kSockErrHostNotFound = 11001,
  kSockErrTryAgain = 11002,
  kSockErrNoRecovery = 11003,
  kSockErrNoData = 11004,
};

// An IPv4 address and port, both in host byte order.
struct SockAddress {
  uint32_t ip = 0;
  uint16_t port = 0;
};

constexpr uint32_t kSockAnyAddress = 0;
constexpr uint32_t kSockBroadcastAddress = 0xFFFFFFFFu;

// The Winsock code of the last failure on this thread; 0 when none was noted.
int32_t Sock_LastError();
void Sock_SetLastError(int32_t code);
// The Winsock code of an errno value.
int32_t Sock_MapErrno(int error);

// A new descriptor: a TCP stream or a UDP datagram socket; -1 on failure. Close-on-exec.
int32_t Sock_Open(bool datagram);
// Closes a descriptor (nothing for -1).
void Sock_Close(int32_t handle);
// shutdown of both directions; the result of the call.
int32_t Sock_ShutdownBoth(int32_t handle);

int32_t Sock_SetNoDelay(int32_t handle, bool on);
int32_t Sock_SetLinger(int32_t handle, bool on, int32_t seconds);
int32_t Sock_SetReuseAddress(int32_t handle, bool on);
int32_t Sock_SetBroadcast(int32_t handle, bool on);
int32_t Sock_SetNonBlocking(int32_t handle, bool on);
int32_t Sock_SetReceiveTimeout(int32_t handle, int32_t milliseconds);
int32_t Sock_SetSendTimeout(int32_t handle, int32_t milliseconds);
// SO_ERROR as a Winsock code (0 none); -1 when it cannot be read.
int32_t Sock_PendingError(int32_t handle);

int32_t Sock_Listen(int32_t handle, int32_t backlog);
// The new descriptor (close-on-exec) and the peer's address; -1 on failure.
int32_t Sock_Accept(int32_t handle, SockAddress* peer);
// 0, or -1 with the error (kSockErrWouldBlock for a non-blocking connect under way).
int32_t Sock_Connect(int32_t handle, const SockAddress& address);

// One send (never raising SIGPIPE); the bytes taken or -1.
int32_t Sock_Send(int32_t handle, const void* data, int32_t length);
// One receive; the bytes read, 0 at the peer's end, -1 on failure.
int32_t Sock_Receive(int32_t handle, void* data, int32_t length);
// One receive that never waits: -1 with kSockErrWouldBlock when nothing is there.
int32_t Sock_ReceiveNow(int32_t handle, void* data, int32_t length);
// Looks at waiting bytes without taking them, never waiting.
int32_t Sock_ReceivePeek(int32_t handle, void* data, int32_t length);
// Never waits: -1 with kSockErrWouldBlock when no datagram is there.
int32_t Sock_ReceiveFrom(int32_t handle, void* data, int32_t length, SockAddress* sender);
// Bytes waiting to be read (FIONREAD); 0 on failure.
int32_t Sock_BytesPending(int32_t handle);
int32_t Sock_PeerAddress(int32_t handle, SockAddress* peer);
// The local port a descriptor is bound to; -1 on failure.
int32_t Sock_LocalPort(int32_t handle);

// The first IPv4 address of a host name (getaddrinfo); false with the resolver's error as the last
// error.
bool Sock_ResolveName(const char* host, uint32_t* ip);

// Readiness of several descriptors at once (poll: no limit on descriptor numbers).
struct SockPollEntry {
  int32_t handle;
  bool wantRead;
  bool wantWrite;
  bool readable;  // also set on a hang-up or an error, so a read sees it
  bool writable;
};
// The count of ready entries, 0 when the time-out passed, -1 on failure.
int32_t Sock_Poll(SockPollEntry* entries, size_t count, int32_t timeoutMs);

// The two calls whose outcome tests decide (a test program may link doubles of these two in place
// of sockets_route.cpp): binding, and sending a datagram.
int32_t Sock_Bind(int32_t handle, const SockAddress& address);
int32_t Sock_SendTo(int32_t handle, const void* data, int32_t length, const SockAddress& address);
