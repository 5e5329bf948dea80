// A listening TCP or UDP socket with the connections it has accepted. Each step it accepts (greeting
// and logging in clients unless raw), reads its clients' streams, notices disconnections and fires
// the networking events; a UDP server reads datagrams from anyone. Connections of a listening
// socket with the debugger flag serve the debugger link instead of the scripts.
#pragma once
#include <cstdint>
#include <vector>

class kwSocket;

constexpr int32_t kClientSetCapacity = 1024;
constexpr int32_t kServerMaxClients = 1014;
// Wrong logins a token-checking server takes before it stops listening for the rest of the run.
constexpr int32_t kServerLoginFailureLimit = 5;
constexpr uint32_t kLoopbackAddress = 0x7F000001u;

// The listening socket and the accepted clients: slots in accept order, and the handles watched.
struct ClientSet {
  int32_t capacity = kClientSetCapacity;
  std::vector<int32_t> handles;
  std::vector<kwSocket*> clients = std::vector<kwSocket*>(kClientSetCapacity, nullptr);

  void Add(kwSocket* socket);
  bool Remove(kwSocket* socket);
  bool Contains(const kwSocket* socket) const;
};

class kwServer {
 public:
  explicit kwServer(bool raw);
  ~kwServer();
  kwServer(const kwServer&) = delete;
  kwServer& operator=(const kwServer&) = delete;

  int32_t Open(int32_t type, int32_t port, int32_t maximumClients, bool debuggerFlag);
  void SetId(int32_t id);
  void Poll();
  void HandlePacket(kwSocket* client, const uint8_t* data, int32_t length);
  bool RemoveClient(kwSocket* socket);
  // Closes the listening socket (no new connections); the connected clients stay.
  void StopListening();
  // The listening socket is open (it takes new connections).
  bool Listening() const;
  // Shuts down and deletes the listening socket and empties both sets.
  void RecordFree();

  kwSocket* listening = nullptr;
  ClientSet live;
  std::vector<uint8_t> receive = std::vector<uint8_t>(65536);
  int32_t packetBufferSize = 131072;
  int32_t serverId = -1;
  bool raw = false;
  int32_t type = 0;
  int32_t maximumClients = kServerMaxClients;
  int32_t clientCount = 0;
  // Debugger-flagged servers listen on loopback only. With a token set, a login record must carry
  // it as its fourth word; after kServerLoginFailureLimit wrong logins the listening socket closes.
  bool checkLoginToken = false;
  uint32_t loginToken = 0;
  int32_t loginFailures = 0;
  // Unique in the process: tells whether the server still exists after script code ran.
  const uint64_t serial;

 private:
  void PollTcp();
  void PollUdp();
  void AcceptOne();
  void Refuse(kwSocket* client);
  void Disconnected(kwSocket* client);
};

bool Server_Alive(uint64_t serial);
