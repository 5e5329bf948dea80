// Framed TCP on loopback: network_send_packet's framing through the step's poll, reassembly and the
// data event, against a plain send and recv of the same bytes between the same kind of descriptors.
// Compare takes the 16 KB pair in turns for several rounds and prints medians, ranges and the load:
//   bench_net --benchmark_filter=Compare
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "data/ds_builders.h"
#include "data/ds_map.h"
#include "sockets/socket.h"
#include "sockets/socket_table.h"
#include "runtime/value.h"
#include "support/rounds.h"

namespace {

// Port 0 from the zeroed address lets the kernel pick a free port, which getsockname then reads
// back for the caller. The backlog lets a connect on this same thread complete before accept4 is
// called.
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
  // Turns off Nagle's algorithm, so that a small message is not held back until earlier data is
  // acknowledged.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// True while the mark is still in the map, meaning that no data event has cleared it since it was
// set. The key owns a string, so it is freed before returning.
bool Marked(int32_t map) {
  RValue key;
  Value_SetString(&key, "mark");
  const bool marked = DsMap_GetByIndex(map)->Find(&key) != nullptr;
  Value_Free(&key);
  return marked;
}

// One thread plays both ends: it sends a packet, then polls until the data event for it has fired.
// The library may call this several times for each size, so each call sets up its own connection
// and empties the network and data structure tables at the end.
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
  // The accepted descriptor is wrapped and put in the slot table by hand, under the id it carries,
  // in place of a server socket accepting it.
  auto* receiver = new kwSocket(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), kSocketTcp, true);
  receiver->socketId = id;
  g_NetSlots[id].socket = receiver;
  const std::vector<uint8_t> payload(static_cast<size_t>(size), 0x5A);
  // The event map is cleared for each event: a mark put in it tells when the next one came.
  g_NetworkSettings.eventMapId = -1;  // the last run's map went with its structures
  // An untimed first packet brings the event map into being, so the timed loop has a map to mark.
  // The loop relies on later events using this same map.
  sender.SendPacket(payload.data(), size);
  while (g_NetworkSettings.eventMapId < 0) Network_Poll();
  const int32_t map = g_NetworkSettings.eventMapId;
  int64_t polls = 0;
  for (auto _ : state) {
    // The mark goes in before the packet is sent; set afterwards, it could miss the event it is
    // meant to detect.
    DsMapAddRealByIndex(map, "mark", 1);
    sender.SendPacket(payload.data(), size);
    do {
      Network_Poll();
      ++polls;
    } while (Marked(map));
  }
  // kAvgIterations divides the total, so this reads as polls per packet; above 1 means that some
  // packets needed more than one poll.
  state.counters["polls"] = benchmark::Counter(static_cast<double>(polls), benchmark::Counter::kAvgIterations);
  // The plain benchmark moves size + 12 bytes as well, so the two throughputs compare: 16,396
  // bytes a packet at the largest size.
  state.SetBytesProcessed(state.iterations() * (size + 12));
  Network_DestroyAll();
  FreeAllDataStructures();
  close(listener);
}
BENCHMARK(BM_FramedPacketToDataEvent)->Arg(64)->Arg(1024)->Arg(16384);

// The baseline sends and receives on one thread over blocking descriptors, so the socket buffers
// must be able to hold a whole message before the first recv.
void BM_PlainSendRecv(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0)) + 12;
  int port = 0;
  const int listener = Listener(&port);
  const int a = Dial(port);
  const int b = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  std::vector<uint8_t> out(size, 0x5A), in(size);
  for (auto _ : state) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the process.
    send(a, out.data(), size, MSG_NOSIGNAL);
    size_t got = 0;
    // TCP keeps no message boundaries, so one recv may return only part of the message; the loop
    // gathers the rest and stops on end of stream or error.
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

// 15 rounds of 2,000 packets of 16 KB each way, processor microseconds a packet of the calling
// thread (loopback's work runs in its system calls); each round's figure the better of two runs.
void BM_Compare(benchmark::State& state) {
  constexpr int kRounds = 15;
  constexpr int kPackets = 2000;
  constexpr int32_t kSize = 16384;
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
  const std::vector<uint8_t> payload(static_cast<size_t>(kSize), 0x5A);
  g_NetworkSettings.eventMapId = -1;
  sender.SendPacket(payload.data(), kSize);
  while (g_NetworkSettings.eventMapId < 0) Network_Poll();
  const int32_t map = g_NetworkSettings.eventMapId;
  // The framed connection has already been accepted, so the next accept4 on the shared listener
  // returns the peer of this one.
  const int a = Dial(port);
  const int b = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  const size_t plainSize = static_cast<size_t>(kSize) + 12;
  std::vector<uint8_t> out(plainSize, 0x5A), in(plainSize);
  // Nanoseconds over the whole run become microseconds a packet: 40,000,000 ns / 2,000 / 1,000 =
  // 20.
  auto framed = [&] {
    const double start = ThreadCpuNs();
    for (int i = 0; i < kPackets; ++i) {
      DsMapAddRealByIndex(map, "mark", 1);
      sender.SendPacket(payload.data(), kSize);
      do {
        Network_Poll();
      } while (Marked(map));
    }
    return (ThreadCpuNs() - start) / kPackets / 1e3;
  };
  // Same packet count, byte count and clock as the framed run, so the ratio compares like with
  // like.
  auto plain = [&] {
    const double start = ThreadCpuNs();
    for (int i = 0; i < kPackets; ++i) {
      send(a, out.data(), plainSize, MSG_NOSIGNAL);
      size_t got = 0;
      while (got < plainSize) {
        const ssize_t n = recv(b, in.data() + got, plainSize - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      benchmark::DoNotOptimize(in.data());
    }
    return (ThreadCpuNs() - start) / kPackets / 1e3;
  };
  const double loadBefore = LoadAverage();
  // Declared outside the loop so that the figures can be printed once timing has ended.
  PairRounds p{};
  for (auto _ : state) {
    p = MeasureInTurns(
        kRounds, [&] { return std::min(framed(), framed()); }, [&] { return std::min(plain(), plain()); });
  }
  PrintPairHeader("us a packet, median [min-max]", "framed to data event", "plain send/recv");
  PrintPair("16 KB", p);
  std::printf("%d rounds; load average (1 min) before %.2f, after %.2f\n", kRounds, loadBefore, LoadAverage());
  state.counters["ratio"] = p.ratio.median;
  close(a);
  close(b);
  Network_DestroyAll();
  FreeAllDataStructures();
  close(listener);
}
// A single iteration, since the body already does its own rounds and repeats.
BENCHMARK(BM_Compare)->Name("Compare")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
