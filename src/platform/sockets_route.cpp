// The two socket calls a test program may replace with doubles of its own (binding to loopback
// only, losing or damaging datagrams): nothing else lives in this file, so a program that defines
// both never links it.
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/sockets.h"

int32_t Sock_Bind(int32_t handle, const SockAddress& address) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(address.port);
  in.sin_addr.s_addr = htonl(address.ip);
  if (bind(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in) < 0) {
    Sock_SetLastError(Sock_MapErrno(errno));
    return -1;
  }
  return 0;
}

int32_t Sock_SendTo(int32_t handle, const void* data, int32_t length, const SockAddress& address) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(address.port);
  in.sin_addr.s_addr = htonl(address.ip);
  const ssize_t n = sendto(handle, data, length > 0 ? static_cast<size_t>(length) : 0, MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(&in), sizeof in);
  if (n < 0) {
    Sock_SetLastError(Sock_MapErrno(errno));
    return -1;
  }
  return static_cast<int32_t>(n);
}
