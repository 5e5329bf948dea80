// Test support for the debugger link: packets as the debugger builds them, a reader of replies, and
// the stand-in debugger (python3) run against this process's link on 127.0.0.1 while the test
// serves the link.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace debuglink {

std::string Hex(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> FromHex(const std::string& hex);
void PutU32(std::vector<uint8_t>* out, uint32_t v);
// A request packet: magic, 44, whole length, command, then the data.
std::vector<uint8_t> Packet(uint32_t command, const std::vector<uint8_t>& data = {});
std::vector<uint8_t> Words(const std::vector<uint32_t>& words);
// The 16-byte login record with the fourth word given.
std::vector<uint8_t> Login(uint32_t fourth);

// Little-endian reads over a reply; a read past the end fails the test and gives 0.
class Reply {
 public:
  explicit Reply(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint32_t U32();
  uint16_t U16();
  uint64_t U64();
  float F32();
  double F64();
  // A runner string, without its zero.
  std::string String();
  std::vector<uint8_t> Bytes(size_t n);
  size_t Position() const { return at_; }
  size_t Size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

struct ClientRun {
  std::vector<std::string> lines;
  bool finished = false;  // the client ended by itself within the time
};

// Runs the stand-in debugger with one command a line against the port (at most 30 seconds), calling
// TickDebugger while it runs unless something else serves the link. A missing python3 shows as no
// lines.
ClientRun RunClient(int32_t port, const std::vector<std::string>& commands, bool tick = true);

// The same in two halves, so the test can run game code (which serves the link from its wait loop)
// while the stand-in debugger talks.
struct ClientProcess {
  int pid = 0;
  std::string dir;
};
ClientProcess StartClient(int32_t port, const std::vector<std::string>& commands);
ClientRun FinishClient(ClientProcess* client, bool tick = true);

// A request the client repeats (at most 10 s) until the reply holds the bytes at each offset.
std::string Until(const std::vector<uint8_t>& packet, const std::vector<std::pair<size_t, std::vector<uint8_t>>>& want);

// A port on 127.0.0.1 that nothing listens on (bound once and let go).
int32_t FreeLoopbackPort();

}  // namespace debuglink
