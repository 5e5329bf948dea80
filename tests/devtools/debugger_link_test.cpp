/*
 * Drives a running debugger link over a real loopback connection: a test starts the server, gives
 * the python3 client a list of commands and compares the lines it prints, one for each command.
 * Covered are login and its limits, framing, batches, the ping, the poll thread, quitting and the
 * holds at the start of a game. The link is served by TickDebugger on the test's thread while
 * RunClient waits, unless a blocking wait or the poll thread does it. The server must be started
 * before login commands are built, because they contain its token.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "data/buffer.h"
#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/ds_list.h"
#include "debugger_link_support.h"
#include "devtools/debug_packets.h"
#include "devtools/debug_server.h"
#include "devtools/debug_watch.h"
#include "devtools/debug_wire.h"
#include "devtools/devtools_install.h"
#include "archive/subsystem_loader.h"
#include "sockets/net_packet.h"
#include "sockets/server.h"
#include "sockets/socket.h"
#include "platform/stop_signal.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/value.h"
#include "runtime/services.h"
#include "runtime/subsystem_interfaces.h"
#include "vm/vm_debug_run.h"

using namespace debuglink;

namespace {

const std::string kGreetingHex = Hex(std::vector<uint8_t>(kNetGreeting, kNetGreeting + kNetGreetingSize));
const std::string kReplyHex = Hex(Words({kNetReplyWord1, kNetReplyWord2, static_cast<uint32_t>(kNetReplySize)}));

// The client sends a "request" and prints the answer as a REPLY line; with Quiet it expects
// silence and prints NONE.
std::string Request(uint32_t command, const std::vector<uint8_t>& data = {}) { return "request " + Hex(Packet(command, data)); }
// A packet that should get no reply.
std::string Quiet(uint32_t command) { return "quiet " + Hex(Packet(command)); }

// The reply bytes of a "REPLY <hex>" line; empty for any other line.
std::vector<uint8_t> ReplyBytes(const std::string& line) {
  // rfind with position 0 tests only the start of the line; the hex begins after the six
  // characters of "REPLY ".
  return line.rfind("REPLY ", 0) == 0 ? FromHex(line.substr(6)) : std::vector<uint8_t>{};
}

// The console text at the end of a status reply of an old-style game (no samples, no tags).
std::string StatusConsoleText(const std::vector<uint8_t>& bytes, uint32_t token) {
  // The reply begins with magic, whole length, command 1, paused flag and token, then come frame
  // rate, memory and a 64-bit zero before the text. Frame rate and memory are stepped over, since
  // their values vary.
  Reply r(bytes);
  EXPECT_EQ(r.U32(), kDebugMagic);
  EXPECT_EQ(r.U32(), bytes.size());
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 0u) << "not paused";
  EXPECT_EQ(r.U32(), token);
  r.U32();  // frame rate
  r.U32();  // memory
  EXPECT_EQ(r.U64(), 0u);
  return r.String();
}

}  // namespace

class debugger_link : public testing::Test {
 protected:
  // The old style gives the short status layout that StatusConsoleText reads.
  void SetUp() override {
    savedVersion2_ = Version2Mode;
    Version2Mode = false;
    Subsystem_Load(kDevToolsSubsystem);
  }
  // Also runs after tests that have shut the link down themselves, so the shutdown here may find
  // no server.
  void TearDown() override {
    Debug_ShutdownRemoteInterface();
    Debug_FreeNeutralInstance();
    DevToolsInterface_Reset();
    Version2Mode = savedVersion2_;
  }
  int32_t StartServer() {
    // Port 0 asks the system for a free port, so the port in use has to be read back from the
    // server.
    EXPECT_TRUE(Debug_InitRemoteInterface(0));
    return Debug_ServerPort();
  }
  std::vector<std::string> LoggedIn() {
    // Reads the token at the time of the call, so a list made before StartServer, or kept from an
    // earlier server, would not log in.
    return {"connect", "login " + Hex(Login(g_DebugLink.token))};
  }

  bool savedVersion2_ = false;
};

TEST_F(debugger_link, NothingListensUntilAskedAndThenOnlyOnLoopback) {
  const int32_t free = FreeLoopbackPort();
  TickDebugger();  // idle without a server
  // Port 0 cannot be tried by a client, so a port just found free shows what a connection meets
  // when no server was started.
  ClientRun run = RunClient(free, {"connect"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.lines, std::vector<std::string>{"REFUSED"});

  const int32_t port = StartServer();
  ASSERT_GT(port, 0);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  // Asks the socket itself for its address, since a client on this machine could also reach a
  // server that listens on all interfaces.
  ASSERT_EQ(getsockname(g_DebugLink.server->listening->handle, reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_NE(g_DebugLink.token, 0u) << "a token of 32 random bits is zero once in four billion runs";
}

TEST_F(debugger_link, LoginsAreCheckedAgainstTheRunsToken) {
  const int32_t port = StartServer();
  const uint32_t token = g_DebugLink.token;
  std::vector<uint8_t> shortLogin = Login(token);
  // Drops the fourth word, the token, and keeps the twelve bytes in front of it.
  shortLogin.resize(12);
  std::vector<uint8_t> wrongConstant = Login(token);
  // Changes one bit of the first constant while the token stays right, so the token alone must not
  // be enough.
  wrongConstant[0] ^= 1;
  struct Case {
    const char* what;
    std::vector<uint8_t> login;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"another token", Login(token + 1), "CLOSED"},
      {"no fourth word: the token is waited for", shortLogin, "NONE"},
      {"the token under a wrong constant", wrongConstant, "CLOSED"},
      {"the run's token", Login(token), "LOGIN " + kReplyHex},
  };
  std::vector<std::string> commands;
  for (const Case& c : cases) {
    commands.push_back("connect");
    commands.push_back("login " + Hex(c.login));
    commands.push_back("close");
  }
  ClientRun run = RunClient(port, commands);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.lines.size(), commands.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(run.lines[3 * i], "CONNECTED " + kGreetingHex) << cases[i].what;
    EXPECT_EQ(run.lines[3 * i + 1], cases[i].answer) << cases[i].what;
  }
  // Only the wrong token and the wrong constant count; the unfinished login was closed by the
  // client before it could be judged.
  EXPECT_EQ(g_DebugLink.server->loginFailures, 2);
}

TEST_F(debugger_link, FiveWrongLoginsCloseTheServerForTheRun) {
  const int32_t port = StartServer();
  std::vector<std::string> commands;
  for (int32_t i = 0; i < kServerLoginFailureLimit; ++i) {
    commands.push_back("connect");
    // Flipping the top bit gives a wrong token whatever the right one is.
    commands.push_back("login " + Hex(Login(g_DebugLink.token ^ 0x80000000u)));
  }
  commands.push_back("connect");
  ClientRun run = RunClient(port, commands);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.lines.size(), commands.size());
  // The last wrong login is still answered by closing its connection. The connect after it finds
  // nobody listening.
  EXPECT_EQ(run.lines.back(), "REFUSED");
  EXPECT_EQ(run.lines[run.lines.size() - 2], "CLOSED");
}

// Once the wrong logins have closed the link and nobody is logged in, nothing could release a hold:
// each hold ends, the link goes with its breakpoints and the console says why.
TEST_F(debugger_link, AHoldEndsWhenWrongLoginsCloseTheLinkForGood) {
  const RuntimeServices savedServices = g_Services;
  const bool savedCollector = g_GCEnabled;
  static int32_t starts = 0;
  g_Services.startFirstRoom = [] { ++starts; };
  // Says the game is not ending, so a hold cannot be released for that reason.
  g_Services.runEnding = [] { return false; };
  enum Hold { kFirstRoom, kBeforeGlobals, kInGameCode };
  const struct {
    const char* what;
    Hold hold;
  } cases[] = {
      {"the first room's hold", kFirstRoom},
      {"script objects waiting before their global code", kBeforeGlobals},
      {"a stop in game code", kInGameCode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    starts = 0;
    // On only for the case with script objects; the saved value returns after the loop.
    g_GCEnabled = c.hold == kBeforeGlobals;
    const int32_t port = StartServer();
    std::vector<std::string> commands;
    for (int32_t i = 0; i < kServerLoginFailureLimit; ++i) {
      commands.push_back("connect");
      commands.push_back("login " + Hex(Login(g_DebugLink.token ^ 0x80000000u)));
    }
    testing::internal::CaptureStdout();
    ClientRun run;
    if (c.hold == kFirstRoom) {
      // This hold does not block: it only marks the game as paused, and the ticks inside RunClient
      // serve the link.
      ASSERT_TRUE(Debug_HoldFirstRoom());
      run = RunClient(port, commands);
    } else {
      // The other two holds block this thread in their own wait loop, which serves the link. The
      // client therefore has to be running before the wait is entered.
      ClientProcess client = StartClient(port, commands);
      if (c.hold == kBeforeGlobals) {
        Debug_AwaitBeforeGlobals();
      } else {
        EXPECT_FALSE(VMDebug_WaitLoop()) << "released, not stepped";
      }
      // Called after the wait has returned, to collect the client's lines and its exit status.
      run = FinishClient(&client);
    }
    // One more service after the client has gone, so that a released first room is started even if
    // the last tick in RunClient came too early.
    TickDebugger();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(run.finished);
    EXPECT_FALSE(Debug_IsPaused());
    EXPECT_FALSE(g_DebugLink.waitingForDebugger);
    EXPECT_EQ(g_DebugLink.server, nullptr) << "the link ends with the run's last chance";
    // Only the first case has a room waiting; the other holds must not start one.
    EXPECT_EQ(starts, c.hold == kFirstRoom ? 1 : 0);
    EXPECT_NE(printed.find("Debugger: the link is closed for the run after too many failed logins; the game runs "
                           "on without a debugger\n"),
              std::string::npos)
        << printed;
    // Ends this case's link, so the next StartServer begins with its failed logins at zero.
    Debug_ShutdownRemoteInterface();
  }
  g_GCEnabled = savedCollector;
  g_Services = savedServices;
}

TEST_F(debugger_link, ALoginAndARequestThatComeInPiecesAreReadWhole) {
  const int32_t port = StartServer();
  // The cuts at 5 and 14 split the 16-byte login inside its second word and inside the token; the
  // status request is cut at 7, inside its header.
  const std::vector<uint8_t> login = Login(g_DebugLink.token);
  const std::vector<uint8_t> status = Packet(kDebugCmdStatus, Words({0x4321, 0}));
  // Takes the bytes from the first position up to, but not including, the second.
  auto piece = [](const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    return Hex(std::vector<uint8_t>(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to)));
  };
  // Each piece comes alone: the link reads on while a header (or the login's token) is unfinished.
  const std::vector<std::string> commands = {
      "connect",
      "send " + piece(login, 0, 5),
      "wait",
      "send " + piece(login, 5, 14),
      "wait",
      "login " + piece(login, 14, login.size()),
      "send " + piece(status, 0, 7),
      "wait",
      "request " + piece(status, 7, status.size()),
  };
  ClientRun run = RunClient(port, commands);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.lines.size(), commands.size());
  EXPECT_EQ(run.lines[5], "LOGIN " + kReplyHex);
  const std::vector<uint8_t> reply = ReplyBytes(run.lines[8]);
  ASSERT_GE(reply.size(), 20u) << run.lines[8];
  // The first 20 bytes are fixed: magic, length, command, paused flag 0 and the echoed token.
  // Frame rate and memory come after them.
  EXPECT_EQ(Reply(reply).Bytes(20), Words({kDebugMagic, static_cast<uint32_t>(reply.size()), kDebugCmdStatus, 0, 0x4321}));
  // Waiting for the rest of a login is not a wrong login.
  EXPECT_EQ(g_DebugLink.server->loginFailures, 0);
}

TEST_F(debugger_link, AConnectionThatNeverLoggedInChangesNothingWhenItGoes) {
  const RuntimeServices savedServices = g_Services;
  static int32_t starts = 0;
  starts = 0;
  g_Services.startFirstRoom = [] { ++starts; };
  const int32_t port = StartServer();
  ASSERT_TRUE(Debug_HoldFirstRoom());
  testing::internal::CaptureStdout();
  // Gone before a login, gone after half of one, gone after a wrong one.
  std::vector<uint8_t> half = Login(g_DebugLink.token);
  // Seven of the sixteen bytes, so the connection goes while the link still waits for more.
  half.resize(7);
  ClientRun run = RunClient(port, {"connect", "close", "connect", "send " + Hex(half), "close", "connect",
                                   "login " + Hex(Login(g_DebugLink.token + 1)), "close"});
  // Gives the link about 100 ms of service after the client's end, so a late reaction to a closed
  // connection would still show.
  for (int32_t i = 0; i < 50; ++i) {
    TickDebugger();
    usleep(2000);
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(printed.find("Debugger disconnected"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Debugger connected"), std::string::npos) << printed;
  EXPECT_TRUE(Debug_IsPaused()) << "the wait at start goes on";
  EXPECT_EQ(starts, 0);
  // Continues by hand: the next tick starts the room once, which shows that the hold was still
  // whole.
  Debug_SetPaused(false);
  TickDebugger();
  EXPECT_EQ(starts, 1);
  g_Services = savedServices;
}

TEST_F(debugger_link, ANewServerListensOnThePortRightAfterRefusedLogins) {
  const int32_t port = StartServer();
  // What the listener's connections inherit: their ends never keep the port from the next run.
  int reuse = 0;
  socklen_t size = sizeof reuse;
  ASSERT_EQ(getsockopt(g_DebugLink.server->listening->handle, SOL_SOCKET, SO_REUSEADDR, &reuse, &size), 0);
  EXPECT_EQ(reuse, 1);
  // The link closes a refused connection itself, while the peer keeps its end.
  const int peer = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  const std::vector<uint8_t> wrong = Login(g_DebugLink.token ^ 1u);
  ASSERT_EQ(send(peer, wrong.data(), wrong.size(), 0), static_cast<ssize_t>(wrong.size()));
  // Serves the link for up to about two seconds and stops as soon as the wrong login is counted.
  for (int32_t i = 0; i < 2000 && g_DebugLink.server->loginFailures == 0; ++i) {
    TickDebugger();
    usleep(1000);
  }
  ASSERT_EQ(g_DebugLink.server->loginFailures, 1);
  Debug_ShutdownRemoteInterface();
  // Asks for the very same port. The side that closes first keeps the connection's address for a
  // while, and without SO_REUSEADDR the bind could be refused.
  EXPECT_TRUE(Debug_InitRemoteInterface(port));
  EXPECT_EQ(Debug_ServerPort(), port);
  // Closed only after the second server stands; closing it earlier would let the old connection
  // end normally and prove less.
  close(peer);
}

TEST_F(debugger_link, RequestsAreAnsweredInTheirFrames) {
  const int32_t port = StartServer();
  std::vector<std::string> commands = LoggedIn();
  commands.push_back(Request(kDebugCmdStatus, Words({0x1234, 0})));
  commands.push_back(Request(kDebugCmdHeartbeat));
  commands.push_back(Request(kDebugCmdDebugInfo));
  // Numbers no command has: they get no reply, but each leaves a line of console text that the
  // last status request must bring back.
  commands.push_back(Quiet(5));
  commands.push_back(Quiet(22));
  // A batch: two selected-instance answers around a number no read command has.
  commands.push_back(Request(kDebugCmdBatch, Words({3, 15, 99, 15})));
  // A batch that claims more sub-commands than its packet holds answers as an empty one.
  commands.push_back(Request(kDebugCmdBatch, Words({100000, 15})));
  commands.push_back(Request(kDebugCmdStatus, Words({0x5678, 0})));
  ClientRun run = RunClient(port, commands);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.lines.size(), commands.size());
  EXPECT_EQ(run.lines[1], "LOGIN " + kReplyHex);

  // Nothing printed since the login: the text is u32 1 and one zero.
  const std::vector<uint8_t> first = ReplyBytes(run.lines[2]);
  ASSERT_FALSE(first.empty()) << run.lines[2];
  EXPECT_EQ(StatusConsoleText(first, 0x1234), "");

  EXPECT_EQ(run.lines[3], "REPLY " + Hex(Words({kDebugMagic, 16, 15, 0xFFFFFFFFu})));
  EXPECT_EQ(run.lines[4], "REPLY " + Hex(Words({kDebugMagic, 12, 0}))) << "no command word, no image";
  EXPECT_EQ(run.lines[5], "NONE");
  EXPECT_EQ(run.lines[6], "NONE");
  // Nine words make 36 bytes. The unknown number 99 is echoed without any data, so the 15 behind
  // it is still read from the right place.
  EXPECT_EQ(run.lines[7], "REPLY " + Hex(Words({kDebugMagic, 36, 19, 3, 15, 0xFFFFFFFFu, 99, 15, 0xFFFFFFFFu})));
  // The count of 100000 cannot fit in the packet, so not even the one valid command in it is run.
  EXPECT_EQ(run.lines[8], "REPLY " + Hex(Words({kDebugMagic, 16, 19, 0})));

  const std::vector<uint8_t> second = ReplyBytes(run.lines[9]);
  ASSERT_FALSE(second.empty()) << run.lines[9];
  const std::string text = StatusConsoleText(second, 0x5678);
  EXPECT_NE(text.find("ProcessDebugPacket called with unknown command 5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ProcessDebugPacket called with unknown command 22\n"), std::string::npos) << text;
}

// The stand-in debugger frames the login and a request itself, as the README tells a debugger to:
// its bytes get the same answers as the test's own packets.
TEST_F(debugger_link, TheClientsOwnFramingIsTheLinks) {
  const int32_t port = StartServer();
  // Eight hex digits and the closing zero; %08x keeps leading zeros, so a small token has its full
  // width too.
  char token[9];
  std::snprintf(token, sizeof token, "%08x", g_DebugLink.token);
  const std::vector<std::string> commands = {"connect", std::string("token ") + token,
                                             "command " + std::to_string(kDebugCmdStatus) + " " + Hex(Words({0x4321, 0})),
                                             "command " + std::to_string(kDebugCmdHeartbeat)};
  ClientRun run = RunClient(port, commands);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.lines.size(), commands.size());
  EXPECT_EQ(run.lines[0], "CONNECTED " + Hex(std::vector<uint8_t>(kNetGreeting, kNetGreeting + kNetGreetingSize)));
  EXPECT_EQ(run.lines[1], "LOGIN " + kReplyHex);
  const std::vector<uint8_t> status = ReplyBytes(run.lines[2]);
  ASSERT_FALSE(status.empty()) << run.lines[2];
  EXPECT_EQ(StatusConsoleText(status, 0x4321), "");
  EXPECT_EQ(run.lines[3], "REPLY " + Hex(Words({kDebugMagic, 16, 15, 0xFFFFFFFFu})));
}

TEST_F(debugger_link, QuitEndsTheServerOnceTheDebuggerHasGone) {
  const int32_t port = StartServer();
  std::vector<std::string> commands = LoggedIn();
  // Quit is only noted when it arrives. The server stays until the connection closes, so the
  // heartbeat behind it is still answered.
  commands.push_back(Quiet(kDebugCmdQuit));
  commands.push_back(Request(kDebugCmdHeartbeat));  // still served until the debugger leaves
  commands.push_back("close");
  ClientRun run = RunClient(port, commands);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.lines.size(), commands.size());
  EXPECT_EQ(run.lines[2], "NONE");
  EXPECT_EQ(run.lines[3], "REPLY " + Hex(Words({kDebugMagic, 16, 15, 0xFFFFFFFFu})));
  // The end of the connection is seen by a later service, so the link is ticked until the port
  // goes to 0, at most 200 times.
  for (int32_t i = 0; i < 200 && Debug_ServerPort() != 0; ++i) TickDebugger();
  EXPECT_EQ(Debug_ServerPort(), 0);
  EXPECT_FALSE(Debug_IsConnected());
}

TEST_F(debugger_link, ThePingAnnouncesTheRunnerUntilADebuggerLogsIn) {
  const int32_t port = StartServer();
  // The ping is waited for before the login, since a login ends the announcing for this server.
  std::vector<std::string> commands = {"ping"};
  const std::vector<std::string> login = LoggedIn();
  commands.insert(commands.end(), login.begin(), login.end());
  ClientRun run = RunClient(port, commands);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.lines.size(), commands.size());
  // The third word is the length of the text that follows, the eight characters of "RZS:Ping".
  std::vector<uint8_t> ping = Words({kNetPacketMagic, kNetHeaderSize, 8});
  for (char c : std::string("RZS:Ping")) ping.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(run.lines[0], "PING " + Hex(ping));
  EXPECT_FALSE(g_DebugLink.pinging);
  EXPECT_EQ(g_DebugLink.pingSocket, nullptr);
}

TEST_F(debugger_link, ThePollThreadServesTheDebuggerWhileTheMainThreadIsHeld) {
  const int32_t port = StartServer();
  Debug_StopPing();
  Debug_StartPollThread();
  std::vector<std::string> commands = LoggedIn();
  commands.push_back(Request(kDebugCmdHeartbeat));
  // With tick off this thread only waits, so the answers can come from the poll thread alone.
  ClientRun run = RunClient(port, commands, false);
  // The thread is stopped before the test looks at the link's state, which the two would otherwise
  // share.
  Debug_StopPollThread();
  EXPECT_EQ(g_DebugLink.pollThread, nullptr);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"CONNECTED " + kGreetingHex, "LOGIN " + kReplyHex,
                                                 "REPLY " + Hex(Words({kDebugMagic, 16, 15, 0xFFFFFFFFu}))}));
}

// The inspection commands read their own requests, so in a batch each sub-command starts where the
// one before ended: a cell write, a page of the list that shows it, a missing buffer and a missing
// instance.
TEST_F(debugger_link, InspectionCommandsInABatchEachReadTheirOwnRequest) {
  Objects_Init();
  const int32_t list = DsListTable.TakeSlot();
  auto* values = new CDS_List();
  // The table holds the list from here on, and FreeAllDataStructures releases it below.
  DsListTable.slots[list] = values;
  for (double d : {1.0, 2.0, 3.0}) {
    RValue v;
    v.real = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    values->Add(&v);
  }
  const auto id = static_cast<uint32_t>(list);
  std::vector<uint8_t> batch = Words({4});
  auto add = [&batch](const std::vector<uint8_t>& bytes) { batch.insert(batch.end(), bytes.begin(), bytes.end()); };
  const double nine = 9.0;
  uint64_t nineBits;
  // The double travels as its bit pattern in two words, low half first: 9.0 is 0x4022000000000000,
  // so 0 and then 0x40220000.
  std::memcpy(&nineBits, &nine, 8);
  // Cell 1 is the second one, counted from 0, so 2.0 turns into 9.0. The page asked for next must
  // already show it, because a batch runs in order.
  add(Words({kDebugCmdSetVariable, 0, id, 1, 0, 0, static_cast<uint32_t>(nineBits),
             static_cast<uint32_t>(nineBits >> 32)}));
  // The start is given as 0xFFFFFFFF, which is -1 when read as signed.
  add(Words({kDebugCmdDataStructures, 1, 0, id, 0xFFFFFFFFu}));
  add(Words({kDebugCmdBufferPages, 1, 999, 0}));
  add(Words({kDebugCmdInstancesById, 1, 5}));

  const int32_t port = StartServer();
  std::vector<std::string> commands = LoggedIn();
  commands.push_back(Request(kDebugCmdBatch, batch));
  ClientRun run = RunClient(port, commands);
  // Freed as soon as the client is done, so a failed assertion below cannot leave the list to the
  // next test.
  FreeAllDataStructures();
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.lines.size(), commands.size());
  Reply r(ReplyBytes(run.lines[2]));
  EXPECT_EQ(r.U32(), kDebugMagic);
  EXPECT_EQ(r.U32(), r.Size());
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(kDebugCmdBatch));
  EXPECT_EQ(r.U32(), 4u);
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(kDebugCmdSetVariable));
  EXPECT_EQ(r.U32(), 1u) << "written";
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(kDebugCmdDataStructures));
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), id);
  EXPECT_EQ(r.U32(), 0u) << "a negative start goes back as 0";
  EXPECT_EQ(r.U32(), 3u) << "total";
  EXPECT_EQ(r.U32(), 3u) << "a small list comes whole";
  // Each cell is its kind in one word and then the value in eight bytes.
  for (double d : {1.0, 9.0, 3.0}) {
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(r.F64(), d);
  }
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(kDebugCmdBufferPages));
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 999u);
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu) << "no such buffer";
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(kDebugCmdInstancesById));
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 5u);
  EXPECT_EQ(r.U32(), 0u) << "no such instance";
  // All bytes are used up, so each sub-command wrote as much as its reader expects.
  EXPECT_EQ(r.Position(), r.Size());
}

TEST_F(debugger_link, TheFirstRoomWaitsForTheDebuggerOnceARun) {
  const RuntimeServices savedServices = g_Services;
  static int32_t starts = 0;
  starts = 0;
  // Replaces the real start with a counter; the lambda has no capture, so the counter is static
  // and set to 0 above.
  g_Services.startFirstRoom = [] { ++starts; };
  EXPECT_FALSE(Debug_HoldFirstRoom()) << "no server, no wait";
  StartServer();
  EXPECT_TRUE(Debug_HoldFirstRoom());
  EXPECT_TRUE(Debug_IsPaused());
  TickDebugger();
  EXPECT_EQ(starts, 0) << "held while paused";
  Debug_SetPaused(false);
  TickDebugger();
  // A second tick, to show that starting the room also uses up the hold.
  TickDebugger();
  EXPECT_EQ(starts, 1) << "the first service after the continue starts it, once";
  EXPECT_FALSE(Debug_HoldFirstRoom()) << "a restart does not wait again";
  g_Services = savedServices;
}

TEST_F(debugger_link, ScriptObjectsWaitForTheContinueAndTheBreakpointsOrTheDebuggersGoing) {
  const bool savedCollector = g_GCEnabled;
  g_GCEnabled = true;
  const int32_t port = StartServer();
  std::vector<std::string> commands = LoggedIn();
  commands.push_back(Quiet(kDebugCmdContinue));
  commands.push_back("quiet " + Hex(Packet(kDebugCmdSetBreakpoints, Words({0}))));
  commands.push_back(Request(kDebugCmdHeartbeat));
  // Started first, because the wait below blocks this thread and serves the client itself.
  ClientProcess client = StartClient(port, commands);
  Debug_AwaitBeforeGlobals();
  EXPECT_FALSE(g_DebugLink.waitingForDebugger);
  EXPECT_FALSE(Debug_IsPaused());
  // The wait may end before the heartbeat is answered, so the link is served on here until the
  // client has finished.
  FinishClient(&client);
  Debug_ShutdownRemoteInterface();
  // Cleared by hand, so that the next wait cannot count the breakpoints of this debugger as its
  // own.
  g_VMDebug.breakpointsReceived = false;

  // A debugger that continues and goes without breakpoints ends the wait as well.
  StartServer();
  // Built anew for the new server, whose token and port may differ from the first one's.
  commands = LoggedIn();
  commands.push_back(Quiet(kDebugCmdContinue));
  commands.push_back("close");
  client = StartClient(Debug_ServerPort(), commands);
  Debug_AwaitBeforeGlobals();
  EXPECT_FALSE(g_DebugLink.waitingForDebugger);
  // Shows that the wait ended because the debugger left, not because breakpoints came.
  EXPECT_FALSE(g_VMDebug.breakpointsReceived);
  FinishClient(&client);
  Debug_ShutdownRemoteInterface();

  // With no debugger coming, a stop signal still ends the wait.
  g_DebugLink.waitedAtStart = false;
  StartServer();
  // The handler has to be in place before the signal is raised: without one, SIGTERM would end the
  // test process.
  StopSignal_Install();
  std::raise(SIGTERM);
  Debug_AwaitBeforeGlobals();
  // The mark is still set: the signal only breaks off the wait and does not stand for a continue.
  EXPECT_TRUE(g_DebugLink.waitingForDebugger) << "nobody continued";
  StopSignal_Install();
  StopSignal_Uninstall();
  g_GCEnabled = savedCollector;
}
