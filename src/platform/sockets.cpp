/*
 * Wraps POSIX IPv4 socket calls so that callers see Winsock error codes and host-order addresses.
 * Failures go through Checked or Fail, which map errno into a per-thread last error and answer -1.
 * Success does not clear that error, so it means something only right after a failure. Handles are
 * plain descriptors that the caller owns until Sock_Close.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

thread_local int32_t t_lastError = 0;

// Must run straight after the failing call, before anything else can change errno.
int32_t Fail() {
  t_lastError = Sock_MapErrno(errno);
  return -1;
}

int32_t Checked(int result) { return result < 0 ? Fail() : result; }

int32_t SetInt(int32_t handle, int level, int name, int value) {
  return Checked(setsockopt(handle, level, name, &value, sizeof value));
}

// The system takes 0 as no time-out, so a negative value means waiting without end; 1500 becomes 1
// s and 500000 us.
int32_t SetTimeout(int32_t handle, int name, int32_t milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  timeval tv{};
  tv.tv_sec = milliseconds / 1000;
  tv.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
  return Checked(setsockopt(handle, SOL_SOCKET, name, &tv, sizeof tv));
}

sockaddr_in ToSockaddr(const SockAddress& address) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(address.port);
  in.sin_addr.s_addr = htonl(address.ip);
  return in;
}

void FromSockaddr(const sockaddr_in& in, SockAddress* out) {
  // Lets callers of Sock_Accept, Sock_ReceiveFrom and Sock_PeerAddress pass null when they do not
  // need the address.
  if (out == nullptr) return;
  out->ip = ntohl(in.sin_addr.s_addr);
  out->port = ntohs(in.sin_port);
}

// Takes a nonzero getaddrinfo code. EAI_SYSTEM leaves the reason in errno, so this must run before
// another call changes it.
int32_t ResolverError(int code) {
  switch (code) {
    case EAI_AGAIN:
      return kSockErrTryAgain;
    case EAI_FAIL:
      return kSockErrNoRecovery;
#ifdef EAI_NODATA
    case EAI_NODATA:
      return kSockErrNoData;
#endif
    case EAI_SYSTEM:
      return Sock_MapErrno(errno);
    default:
      return kSockErrHostNotFound;
  }
}

}  // namespace

int32_t Sock_LastError() { return t_lastError; }
void Sock_SetLastError(int32_t code) { t_lastError = code; }

// An errno value not listed becomes kSockErrInvalid, so that code does not always mean EINVAL.
int32_t Sock_MapErrno(int error) {
  switch (error) {
    case 0:
      return 0;
    case EINTR:
      return kSockErrInterrupted;
    case EBADF:
      return kSockErrBadHandle;
    case EACCES:
    case EPERM:
      return kSockErrAccess;
    case EFAULT:
      return kSockErrFault;
    case EINVAL:
      return kSockErrInvalid;
    case EMFILE:
    case ENFILE:
      return kSockErrTooManyOpen;
    case EWOULDBLOCK:
#if EAGAIN != EWOULDBLOCK
    // Where both names have one value, a second case label would not compile.
    case EAGAIN:
#endif
    // A non-blocking connect under way is EINPROGRESS in POSIX but would-block in Winsock, so
    // kSockErrInProgress is not produced here.
    case EINPROGRESS:
      return kSockErrWouldBlock;
    case EALREADY:
      return kSockErrAlready;
    case ENOTSOCK:
      return kSockErrNotSocket;
    case EDESTADDRREQ:
      return kSockErrDestinationRequired;
    case EMSGSIZE:
      return kSockErrMessageSize;
    case EPROTOTYPE:
      return kSockErrProtocolType;
    case ENOPROTOOPT:
      return kSockErrProtocolOption;
    case EPROTONOSUPPORT:
      return kSockErrProtocolUnsupported;
    case EOPNOTSUPP:
      return kSockErrNotSupported;
    case EADDRINUSE:
      return kSockErrAddressInUse;
    case EADDRNOTAVAIL:
      return kSockErrAddressUnavailable;
    case ENETDOWN:
      return kSockErrNetworkDown;
    case ENETUNREACH:
      return kSockErrNetworkUnreachable;
    case ECONNABORTED:
      return kSockErrConnectionAborted;
    case ECONNRESET:
      return kSockErrConnectionReset;
    case ENOBUFS:
    case ENOMEM:
      return kSockErrNoBuffers;
    case EISCONN:
      return kSockErrConnected;
    case ENOTCONN:
      return kSockErrNotConnected;
    case EPIPE:
      return kSockErrShutDown;
    case ETIMEDOUT:
      return kSockErrTimedOut;
    case ECONNREFUSED:
      return kSockErrRefused;
    case EHOSTUNREACH:
      return kSockErrHostUnreachable;
    default:
      return kSockErrInvalid;
  }
}

int32_t Sock_Open(bool datagram) {
  const int handle = datagram ? socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)
                              : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  return Checked(handle);
}

void Sock_Close(int32_t handle) {
  if (handle >= 0) close(handle);
}

int32_t Sock_ShutdownBoth(int32_t handle) { return Checked(shutdown(handle, SHUT_RDWR)); }

int32_t Sock_SetNoDelay(int32_t handle, bool on) { return SetInt(handle, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

// On with 0 seconds makes closing a TCP connection drop unsent data and reset it.
int32_t Sock_SetLinger(int32_t handle, bool on, int32_t seconds) {
  linger l{};
  l.l_onoff = on ? 1 : 0;
  l.l_linger = seconds;
  return Checked(setsockopt(handle, SOL_SOCKET, SO_LINGER, &l, sizeof l));
}

int32_t Sock_SetReuseAddress(int32_t handle, bool on) { return SetInt(handle, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
int32_t Sock_SetBroadcast(int32_t handle, bool on) { return SetInt(handle, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }

int32_t Sock_SetNonBlocking(int32_t handle, bool on) {
  // The flags are read first so that the other status flags survive the change.
  const int flags = fcntl(handle, F_GETFL, 0);
  if (flags < 0) return Fail();
  return Checked(fcntl(handle, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)));
}

// When the time-out passes, a receive fails with EAGAIN, so the caller sees kSockErrWouldBlock and
// not kSockErrTimedOut.
int32_t Sock_SetReceiveTimeout(int32_t handle, int32_t milliseconds) {
  return SetTimeout(handle, SO_RCVTIMEO, milliseconds);
}
int32_t Sock_SetSendTimeout(int32_t handle, int32_t milliseconds) {
  return SetTimeout(handle, SO_SNDTIMEO, milliseconds);
}

// Reading SO_ERROR also clears it, so a second call answers 0 unless a new error came up. The code
// found is only returned, not stored as the last error.
int32_t Sock_PendingError(int32_t handle) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return Fail();
  return Sock_MapErrno(error);
}

int32_t Sock_Listen(int32_t handle, int32_t backlog) { return Checked(listen(handle, backlog)); }

int32_t Sock_Accept(int32_t handle, SockAddress* peer) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  const int fd = accept4(handle, reinterpret_cast<sockaddr*>(&in), &length, SOCK_CLOEXEC);
  if (fd < 0) return Fail();
  FromSockaddr(in, peer);
  return fd;
}

int32_t Sock_Connect(int32_t handle, const SockAddress& address) {
  const sockaddr_in in = ToSockaddr(address);
  return Checked(connect(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in));
}

// May take fewer bytes than asked, so the caller must send the rest. With MSG_NOSIGNAL a closed
// connection gives EPIPE, which becomes kSockErrShutDown.
int32_t Sock_Send(int32_t handle, const void* data, int32_t length) {
  if (length < 0) length = 0;
  return Checked(static_cast<int>(send(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL)));
}

int32_t Sock_Receive(int32_t handle, void* data, int32_t length) {
  // A negative length would turn into a huge size_t. With length 0 a stream answers 0, just as at
  // the peer's end.
  if (length < 0) length = 0;
  return Checked(static_cast<int>(recv(handle, data, static_cast<size_t>(length), 0)));
}

int32_t Sock_ReceiveNow(int32_t handle, void* data, int32_t length) {
  if (length < 0) length = 0;
  return Checked(static_cast<int>(recv(handle, data, static_cast<size_t>(length), MSG_DONTWAIT)));
}

int32_t Sock_ReceivePeek(int32_t handle, void* data, int32_t length) {
  if (length < 0) length = 0;
  return Checked(static_cast<int>(recv(handle, data, static_cast<size_t>(length), MSG_PEEK | MSG_DONTWAIT)));
}

int32_t Sock_ReceiveFrom(int32_t handle, void* data, int32_t length, SockAddress* sender) {
  if (length < 0) length = 0;
  sockaddr_in in{};
  socklen_t inLength = sizeof in;
  // MSG_DONTWAIT holds for this call alone, whatever the descriptor's mode. A datagram longer than
  // length is cut and its rest lost; 0 is an empty datagram, not an end.
  const ssize_t n =
      recvfrom(handle, data, static_cast<size_t>(length), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&in), &inLength);
  if (n < 0) return Fail();
  FromSockaddr(in, sender);
  return static_cast<int32_t>(n);
}

int32_t Sock_BytesPending(int32_t handle) {
  int count = 0;
  if (handle < 0 || ioctl(handle, FIONREAD, &count) < 0) {
    Fail();
    return 0;
  }
  return count;
}

int32_t Sock_PeerAddress(int32_t handle, SockAddress* peer) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  if (getpeername(handle, reinterpret_cast<sockaddr*>(&in), &length) < 0) return Fail();
  FromSockaddr(in, peer);
  return 0;
}

// After binding to port 0 this gives the port the system picked.
int32_t Sock_LocalPort(int32_t handle) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  if (getsockname(handle, reinterpret_cast<sockaddr*>(&in), &length) < 0) return Fail();
  return ntohs(in.sin_port);
}

bool Sock_ResolveName(const char* host, uint32_t* ip) {
  addrinfo hints{};
  // Restricts the results to IPv4, which the cast to sockaddr_in below relies on.
  hints.ai_family = AF_INET;
  addrinfo* results = nullptr;
  const int code = getaddrinfo(host, nullptr, &hints, &results);
  if (code != 0 || results == nullptr) {
    t_lastError = code != 0 ? ResolverError(code) : kSockErrHostNotFound;
    return false;
  }
  const auto* in = reinterpret_cast<const sockaddr_in*>(results->ai_addr);
  *ip = ntohl(in->sin_addr.s_addr);
  freeaddrinfo(results);
  return true;
}

int32_t Sock_Poll(SockPollEntry* entries, size_t count, int32_t timeoutMs) {
  std::vector<pollfd> fds(count);
  for (size_t k = 0; k < count; ++k) {
    // poll skips negative descriptors, so such an entry stays not ready.
    fds[k].fd = entries[k].handle;
    fds[k].events = static_cast<short>((entries[k].wantRead ? POLLIN : 0) | (entries[k].wantWrite ? POLLOUT : 0));
    entries[k].readable = false;
    entries[k].writable = false;
  }
  // A negative time-out waits without end; a signal ends the wait with -1 and kSockErrInterrupted.
  const int ready = poll(fds.data(), fds.size(), timeoutMs);
  if (ready < 0) return Fail();
  for (size_t k = 0; k < count; ++k) {
    const short r = fds[k].revents;
    // poll reports POLLERR and POLLHUP unasked. Marking the wanted directions ready lets the next
    // read or write meet the error. An entry wanting neither still counts in the result but stays
    // unmarked.
    const bool broken = (r & (POLLERR | POLLHUP)) != 0;
    entries[k].readable = entries[k].wantRead && ((r & POLLIN) != 0 || broken);
    entries[k].writable = entries[k].wantWrite && ((r & POLLOUT) != 0 || broken);
  }
  return ready;
}
