/*
 * Keeps the traffic of the net tests on the loopback address and records each datagram given to
 * Sock_SendTo. The record and the filter are single objects shared by the whole test program, so
 * without Reset a test would find its predecessor's datagrams and filter. Errors from the system
 * are mapped and stored as the last socket error, and the call returns -1.
 */
#include "sockets/socket_route_double.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace route {

std::vector<Datagram>& Sent() {
  static std::vector<Datagram> sent;
  return sent;
}

Filter& DatagramFilter() {
  static Filter filter;
  return filter;
}

void Reset() {
  Sent().clear();
  DatagramFilter() = nullptr;
}

}  // namespace route

namespace {

// Held in host byte order like SockAddress::ip, against which it is compared; Loopback converts it
// for the system.
constexpr uint32_t kLoopback = 0x7F000001u;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  in.sin_addr.s_addr = htonl(kLoopback);
  return in;
}

}  // namespace

int32_t Sock_Bind(int32_t handle, const SockAddress& address) {
  const sockaddr_in in = Loopback(address.port);
  if (bind(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in) < 0) {
    Sock_SetLastError(Sock_MapErrno(errno));
    return -1;
  }
  return 0;
}

int32_t Sock_SendTo(int32_t handle, const void* data, int32_t length, const SockAddress& address) {
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  // The filter works on a copy, so damage reaches the record and the wire but not the caller's
  // data.
  if (route::DatagramFilter() && route::DatagramFilter()(bytes, address) == route::Fate::Drop) {
    route::Sent().push_back({address, bytes});
    return length;  // lost on the way: the sender cannot tell
  }
  route::Sent().push_back({address, bytes});
  if (address.ip != kLoopback) return length;
  const sockaddr_in in = Loopback(address.port);
  const ssize_t n = sendto(handle, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&in),
                           sizeof in);
  if (n < 0) {
    Sock_SetLastError(Sock_MapErrno(errno));
    return -1;
  }
  return static_cast<int32_t>(n);
}
