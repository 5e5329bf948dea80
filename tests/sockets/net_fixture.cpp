/*
 * Sets up a small game world whose one instance records each networking event, and offers loopback
 * sockets to talk to the code under test. Builtins are called by name; Step polls the network, the
 * event's code then copies the async map into an Event, and tests read events_ or Take it. Waits
 * go by the steady clock, not the frame clock, so they still end while a test holds the frame
 * clock still. Teardown closes the sockets before freeing the maps and buffers their events refer
 * to.
 */
#include "archive/subsystem_loader.h"
#include "doubles/frame_clock_double.h"
#include "sockets/net_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/ds_map.h"
#include "http/http_install.h"
#include "sockets/net_packet.h"
#include "sockets/socket.h"
#include "sockets/socket_route_double.h"
#include "sockets/socket_table.h"
#include "sockets/sockets_install.h"
#include "room/running_room.h"
#include "runtime/builtin.h"
#include "runtime/console.h"
#include "runtime/frame_clock.h"
#include "runtime/variables.h"
#include "support/builtin_call.h"
#include "world/instance.h"
#include "world/object_type.h"

using namespace objfix;

namespace netfix {

namespace {

// Ties the object's event to the handler: SetUp uses it both in the object's event entry and as
// the Behaviour index.
constexpr int32_t kNetCode = 14;

// The result points into the map's own entry and the lock ends on return, so read it before the
// map changes or goes. Null means no such map or key.
const RValue* MapValue(int32_t mapId, const char* key) {
  DsLock lock;
  DsMap* map = DsMap_GetByIndex(mapId);
  if (map == nullptr) return nullptr;
  RValue k{};
  Value_SetString(&k, key);
  DsMapEntry* entry = map->Find(&k);
  Value_Free(&k);
  return entry != nullptr ? &entry->value : nullptr;
}
// A missing key gives -1, the same as Event's defaults. The value's kind is not checked, so ask
// only for keys that hold numbers.
double MapReal(int32_t mapId, const char* key) {
  const RValue* v = MapValue(mapId, key);
  return v != nullptr ? v->real : -1;
}
std::string MapText(int32_t mapId, const char* key) {
  const RValue* v = MapValue(mapId, key);
  const char* text = v != nullptr ? Value_GetText(v) : nullptr;
  return text != nullptr ? text : "<none>";
}

// Port 0 asks the system to pick a free port at bind; Peer::Port then tells which.
sockaddr_in Loopback(int32_t port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(static_cast<uint16_t>(port));
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return in;
}

// A hang-up or error also counts as readable, so the caller's next recv reports it. A descriptor
// of -1 is ignored by poll and simply times out.
bool WaitReadable(int32_t fd, int32_t timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) > 0;
}

}  // namespace

// The HTTP interface is saved before the subsystems load, so TearDown can put back what was there.
void NetTest::SetUp() {
  savedHttp_ = g_Http;
  Subsystem_Load(kHttpSubsystem);
  Subsystem_Load(kSocketsSubsystem);
  int32_t index = 0;
  // Registration outlasts a single test, so it is done only when the name is not found yet.
  if (!BuiltinFunction_FindId("network_create_socket", &index)) Network_RegisterFunctions();
  if (!BuiltinFunction_FindId("buffer_create", &index)) Buffer_RegisterFunctions();
  ASSERT_TRUE(LoadObjects(image_, {Object("obj_net", -100, {{EVENT_OTHER, 68, kNetCode}})}));
  game_.StartRoom();
  g_RunRoom->AddInstance(0, 0, 0);
  Object_Lists_Build();
  g_NetworkSettings = NetworkSettings{};
  route::Reset();
  Behaviour(kNetCode) = [this](CInstance*, CInstance*) {
    Event e;
    const int32_t map = AsyncLoadMapId;
    e.mapId = map;
    e.type = static_cast<int32_t>(MapReal(map, "type"));
    e.id = MapReal(map, "id");
    e.socket = MapReal(map, "socket");
    e.buffer = MapReal(map, "buffer");
    e.size = MapReal(map, "size");
    e.port = MapReal(map, "port");
    e.otherPort = MapReal(map, "other_port");
    e.succeeded = MapReal(map, "succeeded");
    e.ip = MapText(map, "ip");
    if (e.type == 3) {
      IBuffer* b = Buffer_Get(static_cast<int32_t>(e.buffer));
      // Bytes are copied only when the size fits the buffer; otherwise they stay empty and the
      // test sees the mismatch.
      if (b != nullptr && e.size >= 0 && e.size <= b->size) e.bytes.assign(b->GetDataPtr(), b->GetDataPtr() + static_cast<int32_t>(e.size));
    }
    events_.push_back(e);
    // The callback gets a reference into events_, so it must not use it after calling Take.
    if (onEvent_) onEvent_(events_.back());
  };
}

void NetTest::TearDown() {
  Network_DestroyAll();
  // The handler captured this fixture, so it must go before the fixture does.
  Behaviour(kNetCode) = nullptr;
  FreeAllDataStructures();
  Buffer_FreeAll();
  FrameClockDouble_Use(nullptr);
  g_NetworkSettings = NetworkSettings{};
  route::Reset();
  g_Http = savedHttp_;
}

// Cuts the line after the first triple newline: in "E\n\n\nbad\nat" start is 1 and end is 7, so 3
// characters from 4 give "bad". Without the triple newline the whole text returns.
std::string NetTest::TakeError() {
  std::string text = game_.TakeError();
  const size_t start = text.find("\n\n\n");
  if (start == std::string::npos) return text;
  const size_t end = text.find('\n', start + 3);
  return text.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
}

void NetTest::Step() { Network_Poll(); }

bool NetTest::StepUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end) {
    Step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look, for a condition that came true after the loop's last check.
  return done();
}

// Swapping leaves events_ empty, so a later StepUntilEvents counts from zero.
std::vector<Event> NetTest::Take() {
  std::vector<Event> out;
  out.swap(events_);
  return out;
}

double NetTest::Real(const char* name, std::vector<double> args) {
  std::vector<RValue> values;
  for (double a : args) values.push_back(vm::Num(a));
  return vm::Call(name, values).Real();
}

double NetTest::Connect(const char* name, double id, const char* host, int32_t port) {
  return vm::Call(name, {vm::Num(id), vm::Str(host), vm::Num(port)}).Real();
}

double NetTest::SendUdp(const char* name, double id, const char* host, int32_t port, int32_t buffer, int32_t size) {
  return vm::Call(name, {vm::Num(id), vm::Str(host), vm::Num(port), vm::Num(buffer),
                         vm::Num(size)})
      .Real();
}

int32_t NetTest::BufferOf(const std::vector<uint8_t>& bytes) {
  const int32_t id = Buffer_Create(static_cast<int32_t>(bytes.size()), kBufferFixed, 1);
  // An empty vector may have a null data pointer, so the copy is skipped.
  if (!bytes.empty()) std::memcpy(Buffer_Get(id)->GetDataPtr(), bytes.data(), bytes.size());
  return id;
}

Peer::~Peer() {
  if (fd_ >= 0) close(fd_);
}

// Closes the descriptor held so far and empties the source, so each descriptor is closed by one
// owner.
Peer& Peer::operator=(Peer&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

Peer Peer::Listen() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in in = Loopback(0);
  bind(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in);
  listen(fd, 8);
  return Peer(fd);
}

Peer Peer::Udp() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in in = Loopback(0);
  bind(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in);
  return Peer(fd);
}

// A refused connection gives an empty Peer, whose fd() is -1.
Peer Peer::ConnectTo(int32_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in in = Loopback(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in) < 0) {
    close(fd);
    return Peer();
  }
  return Peer(fd);
}

// The temporary listener lives until the end of the expression, so its port is read before it
// closes.
int32_t Peer::ClosedPort() { return Peer::Listen().Port(); }

int32_t Peer::Port() const {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&in), &length);
  return ntohs(in.sin_port);
}

// A time-out and a failed accept look alike: an empty Peer.
Peer Peer::Accept(int32_t timeoutMs) {
  if (!WaitReadable(fd_, timeoutMs)) return Peer();
  return Peer(accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

// MSG_NOSIGNAL turns a write to a closed connection into false instead of a SIGPIPE that would end
// the test process.
bool Peer::Write(const std::vector<uint8_t>& bytes) {
  return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::vector<uint8_t> Peer::Read(size_t n, int32_t timeoutMs) {
  std::vector<uint8_t> out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out.size() < n) {
    // One deadline covers the whole read, so each wait gets only the time left.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !WaitReadable(fd_, static_cast<int32_t>(left.count()))) break;
    uint8_t chunk[4096];
    // Never asks for more than is missing, so later bytes stay for the next Read: for n = 5000 it
    // asks for at most 4096 first.
    const ssize_t got = recv(fd_, chunk, std::min(sizeof chunk, n - out.size()), 0);
    if (got <= 0) break;
    out.insert(out.end(), chunk, chunk + got);
  }
  return out;
}

// Peeking leaves the data in place. Unread data gives false even if the end follows it, so read
// that first; a reset counts as the end.
bool Peer::SeesEnd(int32_t timeoutMs) {
  if (!WaitReadable(fd_, timeoutMs)) return false;
  uint8_t b;
  return recv(fd_, &b, 1, MSG_PEEK) <= 0;
}

// A time-out leaves senderPort untouched and returns nothing, just as an empty datagram does.
std::vector<uint8_t> Peer::ReceiveDatagram(int32_t* senderPort, int32_t timeoutMs) {
  if (!WaitReadable(fd_, timeoutMs)) return {};
  std::vector<uint8_t> out(65536);
  sockaddr_in in{};
  socklen_t length = sizeof in;
  const ssize_t got = recvfrom(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&in), &length);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  if (senderPort != nullptr) *senderPort = ntohs(in.sin_port);
  return out;
}

void Peer::SendDatagram(int32_t port, const std::vector<uint8_t>& bytes) {
  const sockaddr_in in = Loopback(port);
  sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&in), sizeof in);
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) {
    // Low byte first: 0x01020304 becomes 04 03 02 01.
    for (int32_t k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(w >> (8 * k)));
  }
  return out;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The header is three words, 12 bytes: a payload of "hi" gives 14 bytes, with 2 as the third word.
std::vector<uint8_t> Framed(const std::vector<uint8_t>& payload) {
  return Join({Words({kNetPacketMagic, 12, static_cast<uint32_t>(payload.size())}), payload});
}

std::string CaptureDebug(const std::function<void()>& fn) {
  // Output is captured with headless off, then the old setting returns. GoogleTest allows one
  // stdout capture at a time, so fn must not start another.
  const bool headless = g_ConsoleSettings.headless;
  g_ConsoleSettings.headless = false;
  testing::internal::CaptureStdout();
  fn();
  std::string text = testing::internal::GetCapturedStdout();
  g_ConsoleSettings.headless = headless;
  return text;
}

}  // namespace netfix
