/*
 * Builds debugger packets, reads replies and runs a python3 client as the other end of the link.
 * StartClient writes the commands to a file in a fresh directory and spawns the client with its
 * input and output on files there; FinishClient serves the link from the calling thread while it
 * waits, then collects the output lines and removes the directory. Both share only the
 * ClientProcess, so each started client needs one finishing call.
 */
#include "debugger_link_support.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "devtools/debug_server.h"
#include "sockets/net_packet.h"

extern char** environ;

namespace debuglink {

namespace fs = std::filesystem;

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // Takes two digits at a time; a single digit left at the end is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  // Lowest byte first whatever the host's own order: 0x1234 becomes 34 12 00 00.
  for (int32_t i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Words(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) PutU32(&out, w);
  return out;
}

std::vector<uint8_t> Packet(uint32_t command, const std::vector<uint8_t>& data) {
  // The length counts the four header words as well: 8 bytes of data give 24.
  std::vector<uint8_t> out = Words({kNetDebugMagic, kNetDebugHeaderSize, static_cast<uint32_t>(16 + data.size()), command});
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> Login(uint32_t fourth) {
  return Words({kNetLoginWord1, kNetLoginWord2, static_cast<uint32_t>(kNetLoginSize), fourth});
}

uint32_t Reply::U32() {
  const std::vector<uint8_t> b = Bytes(4);
  // A short read comes back empty from Bytes, which has already failed the test, so 0 is given
  // without touching the vector.
  return b.size() < 4 ? 0 : static_cast<uint32_t>(b[0]) | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint16_t Reply::U16() {
  const std::vector<uint8_t> b = Bytes(2);
  return b.size() < 2 ? 0 : static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint64_t Reply::U64() {
  // The low half is read in a statement of its own: the two operands of | may be evaluated in
  // either order, which could swap the halves.
  const uint64_t low = U32();
  return low | static_cast<uint64_t>(U32()) << 32;
}

float Reply::F32() {
  const uint32_t bits = U32();
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

double Reply::F64() {
  const uint64_t bits = U64();
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

std::string Reply::String() {
  // The length includes the closing zero, so an empty string has length 1; a length of 0 fails the
  // check below.
  const uint32_t n = U32();
  std::vector<uint8_t> b = Bytes(n);
  EXPECT_TRUE(!b.empty() && b.back() == 0) << "a runner string ends with its zero";
  // pop_back on an empty vector is undefined, and a failed read leaves it empty.
  if (!b.empty()) b.pop_back();
  return std::string(b.begin(), b.end());
}

std::vector<uint8_t> Reply::Bytes(size_t n) {
  if (at_ + n > bytes_.size()) {
    ADD_FAILURE() << "read of " << n << " bytes at " << at_ << " past the reply's " << bytes_.size();
    // Moves to the end, so that later reads fail too and do not pick up bytes from the wrong
    // place.
    at_ = bytes_.size();
    return {};
  }
  std::vector<uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                           bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
  at_ += n;
  return out;
}

ClientProcess StartClient(int32_t port, const std::vector<std::string>& commands) {
  static std::atomic<int32_t> serial{0};
  // Process id and serial number together keep clients apart, also between test processes that run
  // at once.
  const fs::path dir = fs::temp_directory_path() /
                       ("debugger_link_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
  fs::create_directories(dir);
  {
    // The inner block closes the stream, so the commands are on disk before the client opens the
    // file.
    std::ofstream in(dir / "in.txt");
    for (const std::string& c : commands) in << c << "\n";
  }
  const std::string script = std::string(LUMENAR_DEVTOOLS_DATA_DIR) + "/debugger_client.py";
  const std::string portText = std::to_string(port);
  std::vector<std::string> words = {"python3", script, portText};
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change or go away before the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string inPath = (dir / "in.txt").string(), outPath = (dir / "out.txt").string();
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // Files take the place of pipes, so the client cannot block on a full pipe while the test is
  // busy elsewhere.
  posix_spawn_file_actions_addopen(&files, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "python3", &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  ClientProcess client;
  client.dir = dir.string();
  // posix_spawnp returns an error number on failure; pid 0 then tells FinishClient that there is
  // nothing to wait for.
  client.pid = spawned == 0 ? pid : 0;
  return client;
}

ClientRun FinishClient(ClientProcess* client, bool tick) {
  ClientRun run;
  if (client->pid == 0) {
    fs::remove_all(client->dir);
    return run;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  pid_t ended = 0;
  // With WNOHANG the call gives 0 while the client runs, which leaves time to serve the link
  // between looks.
  while ((ended = waitpid(client->pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
    if (tick) TickDebugger();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (ended == 0) {
    kill(client->pid, SIGKILL);
    // A killed client still has to be collected. ended stays 0, so the run counts as unfinished.
    waitpid(client->pid, &status, 0);
  }
  run.finished = ended == client->pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // The output is read even after a failure, so the lines show how far the client came.
  std::ifstream out(fs::path(client->dir) / "out.txt");
  std::string line;
  while (std::getline(out, line)) run.lines.push_back(line);
  fs::remove_all(client->dir);
  client->pid = 0;
  return run;
}

ClientRun RunClient(int32_t port, const std::vector<std::string>& commands, bool tick) {
  ClientProcess client = StartClient(port, commands);
  return FinishClient(&client, tick);
}

std::string Until(const std::vector<uint8_t>& packet, const std::vector<std::pair<size_t, std::vector<uint8_t>>>& want) {
  std::string line = "until " + Hex(packet);
  for (const auto& [offset, bytes] : want) line += " " + std::to_string(offset) + " " + Hex(bytes);
  return line;
}

int32_t FreeLoopbackPort() {
  const int h = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port field is zero, so the system picks a free port, and getsockname tells which.
  bind(h, reinterpret_cast<sockaddr*>(&in), sizeof in);
  socklen_t length = sizeof in;
  getsockname(h, reinterpret_cast<sockaddr*>(&in), &length);
  close(h);
  return ntohs(in.sin_port);
}

}  // namespace debuglink
