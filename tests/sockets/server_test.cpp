/*
 * Runs real servers on the loopback address and checks them from both ends: the events that
 * scripts receive, and the bytes that plain peers read. Most tests create a server through the
 * built-ins on port 0, look up the port the system chose, then step the fixture until enough
 * events or bytes are there. Take empties the collected events, so counts and indexes start again
 * from zero after it. The debugger tests open a server object directly instead, poll it themselves
 * and swap the developer tools' hooks for recorders.
 */
#include <cstring>

#include "data/buffer.h"
#include "sockets/net_fixture.h"
#include "sockets/net_packet.h"
#include "sockets/server.h"
#include "sockets/socket.h"
#include "sockets/socket_table.h"
#include "runtime/devtools_interface.h"
#include "support/builtin_call.h"

using namespace netfix;

namespace {

// The size counts the terminating zero, so a peer reads 18 bytes for a text of 17 characters.
const std::vector<uint8_t> kGreeting(kNetGreeting, kNetGreeting + kNetGreetingSize);
const std::vector<uint8_t> kLogin = Words({kNetLoginWord1, kNetLoginWord2, 16, 0});
const std::vector<uint8_t> kReply = Words({kNetReplyWord1, kNetReplyWord2, 12});

class server_Tcp : public NetTest {
 protected:
  // Port 0 lets the system pick a free port, so tests do not collide with anything else on the
  // machine. port_ is taken from the listening socket only on success; after a failure (-1) it
  // keeps its former value.
  double MakeServer(double maximum, bool raw = false) {
    const double id = Real(raw ? "network_create_server_raw" : "network_create_server", {0, 0, maximum});
    if (id >= 0) port_ = g_NetSlots[static_cast<int32_t>(id)].server->listening->port;
    return id;
  }
  // A plain peer that has passed the greeting and the login.
  Peer LoggedIn() {
    // Each read waits until the whole record is pending, so a record that arrives in pieces is not
    // read half. The login may go out only after the greeting, and the reply answers the login.
    Peer p = Peer::ConnectTo(port_);
    StepUntil([&] { return Sock_BytesPending(p.fd()) >= kNetGreetingSize; });
    EXPECT_EQ(p.Read(18), kGreeting);
    p.Write(kLogin);
    StepUntil([&] { return Sock_BytesPending(p.fd()) >= kNetReplySize; });
    EXPECT_EQ(p.Read(12), kReply);
    return p;
  }
  int32_t port_ = 0;
};

TEST_F(server_Tcp, AFullServerRefusesWithSixBytesAndTakesOneAgainAfterALeave) {
  const double server = MakeServer(2);
  ASSERT_GE(server, 0);
  const double a = Real("network_create_socket", {0});
  const double b = Real("network_create_socket", {0});
  std::string printed = CaptureDebug([&] {
    EXPECT_EQ(Connect("network_connect", a, "127.0.0.1", port_), 0);
    EXPECT_EQ(Connect("network_connect", b, "127.0.0.1", port_), 0);
  });
  ASSERT_TRUE(StepUntilEvents(2));
  // Both events carry the server's id and listening port, not the number of the socket that
  // connected.
  for (const Event& e : Take()) {
    EXPECT_EQ(e.type, 1);
    EXPECT_EQ(e.id, server);
    EXPECT_EQ(e.port, port_);
    EXPECT_EQ(e.ip, "127.0.0.1");
  }
  // The third is refused with exactly "RZ:BYE" and the end of the stream.
  Peer third = Peer::ConnectTo(port_);
  printed = CaptureDebug([&] { StepUntil([&] { return Sock_BytesPending(third.fd()) > 0; }); });
  EXPECT_NE(printed.find("Client Refused: 127.0.0.1\n"), std::string::npos);
  // Asking for up to 100 bytes shows that nothing follows the six.
  EXPECT_EQ(third.Read(100, 1000), Bytes("RZ:BYE"));
  EXPECT_TRUE(third.SeesEnd());
  // The network_connect of a third socket fails on the refusal.
  const double c = Real("network_create_socket", {0});
  // The same socket c connects again below, so a refusal must leave its slot usable.
  CaptureDebug([&] { EXPECT_EQ(Connect("network_connect", c, "127.0.0.1", port_), -1); });
  // One leaves: the disconnect event, and the next one gets in.
  Real("network_destroy", {a});
  ASSERT_TRUE(StepUntilEvents(1));
  EXPECT_EQ(events_[0].type, 2);
  // Drops the leave event, so that events_[0] below can only be the new connection.
  Take();
  CaptureDebug([&] { EXPECT_EQ(Connect("network_connect", c, "127.0.0.1", port_), 0); });
  ASSERT_TRUE(StepUntilEvents(1));
  EXPECT_EQ(events_[0].type, 1);
}

TEST_F(server_Tcp, ARawServerSaysConnectedAtAcceptAPlainOneAfterTheLogin) {
  for (bool raw : {true, false}) {
    const double server = MakeServer(4, raw);
    Peer peer = Peer::ConnectTo(port_);
    CaptureDebug([&] {
      // Whichever comes first ends the wait: the connect event on a raw server, the greeting on a
      // plain one.
      StepUntil([&] { return !events_.empty() || Sock_BytesPending(peer.fd()) > 0; });
    });
    if (raw) {
      ASSERT_EQ(events_.size(), 1u);
      EXPECT_EQ(Sock_BytesPending(peer.fd()), 0) << "no greeting";
    } else {
      EXPECT_TRUE(events_.empty()) << "nothing before the login";
      EXPECT_EQ(peer.Read(18), kGreeting);
      peer.Write(kLogin);
      ASSERT_TRUE(StepUntilEvents(1));
      EXPECT_EQ(peer.Read(12), kReply);
    }
    // A copy, because events_ grows further down while e is still being compared.
    const Event e = events_[0];
    EXPECT_EQ(e.type, 1);
    EXPECT_EQ(e.id, server);
    EXPECT_GE(e.socket, 0);
    // The connect event names two ids: id is the server, socket is the slot given to the new
    // client.
    EXPECT_NE(e.socket, server);
    EXPECT_EQ(e.port, port_);
    EXPECT_EQ(e.otherPort, Sock_LocalPort(peer.fd()));
    EXPECT_EQ(e.ip, "127.0.0.1");
    // Data from the client carries the client's id; its leaving fires type 2 with the same keys.
    peer.Write(raw ? Bytes("raw bytes") : Framed(Bytes("framed")));
    // The count includes the connect event, which has not been taken: 1 is the connection, 2 the
    // data, 3 the leave.
    ASSERT_TRUE(StepUntilEvents(2));
    EXPECT_EQ(events_[1].type, 3);
    EXPECT_EQ(events_[1].id, e.socket);
    EXPECT_EQ(events_[1].bytes, raw ? Bytes("raw bytes") : Bytes("framed"));
    // Replacing the peer with an empty one closes its connection, which the server has to notice
    // by itself.
    peer = Peer();
    CaptureDebug([&] { ASSERT_TRUE(StepUntilEvents(3)); });
    EXPECT_EQ(events_[2].type, 2);
    EXPECT_EQ(events_[2].socket, e.socket);
    EXPECT_EQ(events_[2].otherPort, e.otherPort);
    EXPECT_EQ(Network_SocketOf(static_cast<int32_t>(e.socket)), nullptr) << "its slot is free";
    Take();
    Real("network_destroy", {server});
  }
}

TEST_F(server_Tcp, ClientsThatNeverLogInLeaveWithoutAnEvent) {
  MakeServer(4);
  // One closes before its login, one sends something else.
  Peer quiet = Peer::ConnectTo(port_);
  Peer wrong = Peer::ConnectTo(port_);
  CaptureDebug([&] {
    // Both peers must have been greeted first; otherwise the server might not have accepted them
    // yet and the test would prove nothing about leaving before the login.
    StepUntil([&] { return Sock_BytesPending(wrong.fd()) >= 18 && Sock_BytesPending(quiet.fd()) >= 18; });
  });
  quiet = Peer();
  wrong.Read(18);
  // Only the second word differs from a proper login, so the length and the other words cannot be
  // the reason for the failure.
  wrong.Write(Words({kNetLoginWord1, 7, 16, 0}));
  const std::string printed = CaptureDebug([&] { StepUntil([&] { return wrong.SeesEnd(1); }); });
  EXPECT_NE(printed.find("ERROR: login failed\n"), std::string::npos);
  // Some further steps give a late event the chance to show up before the check that there is
  // none.
  for (int32_t k = 0; k < 20; ++k) Step();
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(g_NetSlots[0].server->clientCount, 0);
  // The server itself holds slot 0, so any client slot left behind would be among the next ones.
  for (int32_t id = 1; id < 8; ++id) EXPECT_FALSE(g_NetSlots[id].inUse) << id;
}

TEST_F(server_Tcp, DestroyingTheServerKeepsItsClientsAsSockets) {
  const double server = MakeServer(4);
  Peer peer = LoggedIn();
  ASSERT_TRUE(StepUntilEvents(1));
  // The socket key is the client's own id, which outlives the server; the id key would be the
  // server's.
  const double client = Take()[0].socket;
  Real("network_destroy", {server});
  ASSERT_NE(Network_SocketOf(static_cast<int32_t>(client)), nullptr);
  // The slot stays in use but no longer counts as belonging to a server.
  EXPECT_FALSE(g_NetSlots[static_cast<int32_t>(client)].serverClient);
  peer.Write(Framed(Bytes("still here")));
  ASSERT_TRUE(StepUntilEvents(1));
  EXPECT_EQ(events_[0].id, client);
  EXPECT_EQ(events_[0].bytes, Bytes("still here"));
}

TEST_F(server_Tcp, EventCodeMayDestroyTheServerItHears) {
  const double server = MakeServer(4, true);
  // The server is destroyed inside its own connect event, while a second connection may be waiting
  // to be accepted in the same pass. The further steps and the count of 1 show that the second one
  // raises nothing.
  onEvent_ = [&](const Event&) { Real("network_destroy", {server}); };
  Peer a = Peer::ConnectTo(port_);
  Peer b = Peer::ConnectTo(port_);
  CaptureDebug([&] { StepUntilEvents(1); });
  for (int32_t k = 0; k < 5; ++k) Step();
  EXPECT_EQ(events_.size(), 1u);
  EXPECT_EQ(Network_SocketOf(static_cast<int32_t>(server)), nullptr);
}

TEST_F(server_Tcp, ServersThatCannotOpen) {
  // Stays open through the loop, so its port remains occupied for the first case.
  Peer taken = Peer::Listen();
  struct Case {
    std::vector<double> args;
    const char* printed;
  };
  const Case cases[] = {
      {{0, static_cast<double>(taken.Port()), 4}, "cannot bind port "},
      {{3, 0, 4}, "Error: Can't open main server socket\n"},
      {{4, 0, 4}, "Error: Can't open main server socket\n"},
  };
  for (const Case& c : cases) {
    double id = 0;
    const std::string printed = CaptureDebug([&] { id = Real("network_create_server", c.args); });
    EXPECT_EQ(id, -1) << c.args[0];
    EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    // Each failed attempt must free slot 0 again, which is also why the last call below gets id 0.
    EXPECT_FALSE(g_NetSlots[0].inUse) << "the slot is given back";
  }
  EXPECT_EQ(Real("network_create_server", {0, 0, 1014}), 0) << "the largest maximum";
}

class server_Udp : public NetTest {};

TEST_F(server_Udp, DatagramsFromAnyoneCarryTheirSender) {
  const double server = Real("network_create_server", {1, 0, 4});
  ASSERT_GE(server, 0);
  const int32_t port = g_NetSlots[static_cast<int32_t>(server)].server->listening->port;
  Peer one = Peer::Udp(), two = Peer::Udp();
  one.SendDatagram(port, Framed(Bytes("from one")));
  ASSERT_TRUE(StepUntilEvents(1));
  // Sent only after the first datagram was heard, so the order of the two events is fixed.
  two.SendDatagram(port, Bytes("from two"));
  ASSERT_TRUE(StepUntilEvents(2));
  const std::vector<Event> got = Take();
  EXPECT_EQ(got[0].bytes, Bytes("from one"));
  // For datagrams the port key is the sender's port, while the id key is the server's.
  EXPECT_EQ(got[0].port, one.Port());
  EXPECT_EQ(got[1].bytes, Bytes("from two"));
  EXPECT_EQ(got[1].port, two.Port());
  for (const Event& e : got) {
    EXPECT_EQ(e.type, 3);
    EXPECT_EQ(e.id, server);
    EXPECT_EQ(e.ip, "127.0.0.1");
  }
}

// The debugger's side of a server, through its slots of the developer tools.
struct DebuggerSeen {
  std::vector<std::vector<uint8_t>> packets;
  // Stays -1 until a packet arrives, so the later check for 0 also proves that the hook ran.
  int32_t position = -1;
  std::vector<std::string> calls;
};
// The hooks are lambdas without captures and cannot hold the fixture, so they reach the running
// test's record through this pointer.
DebuggerSeen* g_seen = nullptr;

class server_Debugger : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    saved_ = g_DevTools;
    g_seen = &seen_;
    g_DevTools.debugProcessPacket = [](IBuffer* buffer, const uint8_t* data, int32_t length) {
      g_seen->packets.emplace_back(data, data + length);
      g_seen->position = buffer->position;
      EXPECT_EQ(buffer->size, 131072);
    };
    g_DevTools.debugStopPing = [] { g_seen->calls.push_back("stop ping"); };
    g_DevTools.debugSetConnected = [](bool on) { g_seen->calls.push_back(on ? "connected" : "disconnected"); };
    g_DevTools.debugSetPaused = [](bool on) { g_seen->calls.push_back(on ? "paused" : "running"); };
    g_DevTools.debugClearVMTable = [] { g_seen->calls.push_back("clear"); };
  }
  void TearDown() override {
    // The server goes first, while the hooks and g_seen are still in place, so a hook called
    // during the deletion still has a record to write to.
    delete server_;
    g_DevTools = saved_;
    g_seen = nullptr;
    NetTest::TearDown();
  }
  DevToolsInterface saved_{};
  DebuggerSeen seen_;
  kwServer* server_ = nullptr;
};

TEST_F(server_Debugger, ItsConnectionsReportToTheDebuggerAndTakeNoSlot) {
  server_ = new kwServer(false);
  ASSERT_EQ(server_->Open(0, 0, 1, true), 0);
  const int32_t port = server_->listening->port;
  Peer peer = Peer::ConnectTo(port);
  auto poll = [&](const std::function<bool()>& done) {
    // This server has no slot, so the test calls Poll itself in each round, before it looks at the
    // condition.
    CaptureDebug([&] { StepUntil([&] { server_->Poll(); return done(); }); });
  };
  poll([&] { return Sock_BytesPending(peer.fd()) >= 18; });
  EXPECT_EQ(peer.Read(18), kGreeting);
  peer.Write(kLogin);
  poll([&] { return Sock_BytesPending(peer.fd()) >= 12; });
  EXPECT_EQ(seen_.calls, (std::vector<std::string>{"stop ping", "connected"}));
  for (const NetSlot& s : g_NetSlots) EXPECT_FALSE(s.inUse);
  // Three words are 12 bytes, and 36 more make 48, the value in the third word.
  const std::vector<uint8_t> debug = Join({Words({kNetDebugMagic, 44, 48}), std::vector<uint8_t>(36, 9)});
  // Both packets go out in one write, so the server has to tell them apart within one stream: the
  // first goes to the debugger with its header, the second becomes an ordinary data event without
  // it.
  peer.Write(Join({debug, Framed(Bytes("script data"))}));
  poll([&] { return !seen_.packets.empty() && !events_.empty(); });
  ASSERT_EQ(seen_.packets.size(), 1u);
  EXPECT_EQ(seen_.packets[0], debug);
  EXPECT_EQ(seen_.position, 0);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].bytes, Bytes("script data"));
  peer = Peer();
  // Cleared before any further poll, so the list below holds just the calls made by the
  // disconnect, in their order.
  seen_.calls.clear();
  poll([&] { return !seen_.calls.empty(); });
  EXPECT_EQ(seen_.calls, (std::vector<std::string>{"clear", "running", "disconnected"}));
  EXPECT_EQ(server_->clientCount, 0);
}

}  // namespace
