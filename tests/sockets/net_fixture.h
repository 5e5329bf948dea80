// The networking tests' ground: one object with the networking event, recording what each event
// carried; peers of our own on 127.0.0.1 (plain descriptors) with bounded waits.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/http_interface.h"
#include "world/objects_fixture.h"

namespace netfix {

// One networking event as the instance saw it.
struct Event {
  int32_t type = -1;
  double id = -1, socket = -1, buffer = -1, size = -1, port = -1, otherPort = -1, succeeded = -1;
  std::string ip;
  std::vector<uint8_t> bytes;  // the buffer's first "size" bytes, read during the event
  int32_t mapId = -1;
};

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One step of the network poll.
  void Step();
  // Steps (with short sleeps) until the predicate holds or 3 s pass; whether it held.
  bool StepUntil(const std::function<bool()>& done);
  // Steps until at least n events came.
  bool StepUntilEvents(size_t n) {
    return StepUntil([this, n] { return events_.size() >= n; });
  }
  std::vector<Event> Take();

  // Builtins.
  double Real(const char* name, std::vector<double> args);
  double Connect(const char* name, double id, const char* host, int32_t port);
  double SendUdp(const char* name, double id, const char* host, int32_t port, int32_t buffer, int32_t size);
  // The message of the last error report ("" when none), without the report's frame.
  std::string TakeError();
  // A fixed buffer holding the bytes.
  int32_t BufferOf(const std::vector<uint8_t>& bytes);

  std::vector<Event> events_;
  std::function<void(const Event&)> onEvent_;

 private:
  HttpInterface savedHttp_{};
  objfix::GameScope game_;
  objfix::ArchiveImage image_;
};

// Plain descriptors on 127.0.0.1, closed when they go. Every wait is bounded.
class Peer {
 public:
  Peer() = default;
  explicit Peer(int32_t fd) : fd_(fd) {}
  ~Peer();
  Peer(Peer&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Peer& operator=(Peer&& o) noexcept;
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  static Peer Listen();  // TCP, port chosen by the system
  static Peer Udp();     // bound, port chosen by the system
  static Peer ConnectTo(int32_t port);
  // A port nothing listens on (bound once, then closed).
  static int32_t ClosedPort();

  int32_t Port() const;
  Peer Accept(int32_t timeoutMs = 3000);
  bool Write(const std::vector<uint8_t>& bytes);
  // Reads exactly n bytes or whatever came before the time-out or the peer's end.
  std::vector<uint8_t> Read(size_t n, int32_t timeoutMs = 3000);
  // True when the peer closed (end of stream) within the time-out.
  bool SeesEnd(int32_t timeoutMs = 3000);
  // One datagram and its sender's port.
  std::vector<uint8_t> ReceiveDatagram(int32_t* senderPort, int32_t timeoutMs = 3000);
  void SendDatagram(int32_t port, const std::vector<uint8_t>& bytes);
  int32_t fd() const { return fd_; }

 private:
  int32_t fd_ = -1;
};

// Bytes of little-endian words and text.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words);
std::vector<uint8_t> Bytes(const std::string& text);
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts);
// A framed packet: header and payload.
std::vector<uint8_t> Framed(const std::vector<uint8_t>& payload);
// What the debug console printed while fn ran.
std::string CaptureDebug(const std::function<void()>& fn);

}  // namespace netfix
