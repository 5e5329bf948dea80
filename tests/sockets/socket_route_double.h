// The net tests' stand-ins for the two routed socket calls: binds land on 127.0.0.1 only, and every
// datagram passes a filter the test may set (to lose or damage it) and is written down. Datagrams to
// anything but 127.0.0.1 are written down and never sent.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/sockets.h"

namespace route {

struct Datagram {
  SockAddress to;
  std::vector<uint8_t> bytes;
};

// What to do with a datagram about to go out (it may be changed in place).
enum class Fate { Send, Drop };
using Filter = std::function<Fate(std::vector<uint8_t>& bytes, const SockAddress& to)>;

std::vector<Datagram>& Sent();
Filter& DatagramFilter();
void Reset();

}  // namespace route
