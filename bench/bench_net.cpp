// Framed TCP on loopback: network_send_packet's framing through the step's poll, reassembly and the
// data event, against a plain send and recv of the same bytes between the same kind of descriptors.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "data/ds_builders.h"
#include "data/ds_map.h"
#include "sockets/socket.h"
#include "sockets/socket_table.h"
#include "runtime/value.h"

namespace {

int Listener(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
  listen(fd, 4);
  socklen_t length = sizeof in;
  getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length);
  *port = ntohs(in.sin_port);
  return fd;
}

int Dial(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(static_cast<uint16_t>(port));
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool Marked(int32_t map) {
  RValue key;
  Value_SetString(&key, "mark");
  const bool marked = DsMap_GetByIndex(map)->Find(&key) != nullptr;
  Value_Free(&key);
  return marked;
}

void BM_FramedPacketToDataEvent(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  int port = 0;
  const int listener = Listener(&port);
  kwSocket sender(kSocketTcp);
  if (sender.Connect("127.0.0.1", port) != 0) {
    state.SkipWithError("connect failed");
    return;
  }
  const int32_t id = Network_AllocSlot();
  auto* receiver = new kwSocket(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), kSocketTcp, true);
  receiver->socketId = id;
  g_NetSlots[id].socket = receiver;
  const std::vector<uint8_t> payload(static_cast<size_t>(size), 0x5A);
  // The event map is cleared for each event: a mark put in it tells when the next one came.
  g_NetworkSettings.eventMapId = -1;  // the last run's map went with its structures
  sender.SendPacket(payload.data(), size);
  while (g_NetworkSettings.eventMapId < 0) Network_Poll();
  const int32_t map = g_NetworkSettings.eventMapId;
  int64_t polls = 0;
  for (auto _ : state) {
    DsMapAddRealByIndex(map, "mark", 1);
    sender.SendPacket(payload.data(), size);
    do {
      Network_Poll();
      ++polls;
    } while (Marked(map));
  }
  state.counters["polls"] = benchmark::Counter(static_cast<double>(polls), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(state.iterations() * (size + 12));
  Network_DestroyAll();
  FreeAllDataStructures();
  close(listener);
}
BENCHMARK(BM_FramedPacketToDataEvent)->Arg(64)->Arg(1024)->Arg(16384);

void BM_PlainSendRecv(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0)) + 12;
  int port = 0;
  const int listener = Listener(&port);
  const int a = Dial(port);
  const int b = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  std::vector<uint8_t> out(size, 0x5A), in(size);
  for (auto _ : state) {
    send(a, out.data(), size, MSG_NOSIGNAL);
    size_t got = 0;
    while (got < size) {
      const ssize_t n = recv(b, in.data() + got, size - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    benchmark::DoNotOptimize(in.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
  close(a);
  close(b);
  close(listener);
}
BENCHMARK(BM_PlainSendRecv)->Arg(64)->Arg(1024)->Arg(16384);

}  // namespace
