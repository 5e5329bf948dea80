/*
 * Tests the networking built-ins from the script's side: framing and reassembly on streams,
 * datagrams, the login handshake, connecting with and without blocking, the slot table and the
 * error texts. The other end is a plain peer that writes exact bytes, so each test controls what
 * arrives and in which step. Data reaches the tests as events collected by the fixture while it
 * steps, and onEvent_ lets a test act from inside an event. Outgoing datagrams pass through the
 * route double, whose record shows what was put on the wire.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "doubles/frame_clock_double.h"
#include "sockets/net_fixture.h"
#include "sockets/net_packet.h"
#include "sockets/socket.h"
#include "sockets/socket_route_double.h"
#include "sockets/socket_table.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runtime/frame_clock.h"
#include "support/builtin_call.h"

using namespace netfix;

namespace {

// Waits until the socket's descriptor holds at least n unread bytes (1 s at most).
bool WaitPending(int32_t handle, int32_t n) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (Sock_BytesPending(handle) < n) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Bytes that count upwards, so a lost, repeated or shifted byte shows in a comparison. The count
// wraps at 256: Count(3, 0xFE) gives FE FF 00.
std::vector<uint8_t> Count(size_t n, uint8_t from = 0) {
  std::vector<uint8_t> out(n);
  for (size_t k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(from + k);
  return out;
}

class socket_Stream : public NetTest {
 protected:
  // A plain socket of the table connected (without handshake) to a listener of ours.
  void ConnectRaw() {
    listener_ = Peer::Listen();
    id_ = Real("network_create_socket", {0});
    // Connecting before Accept works on one thread, because the system completes the connection in
    // the listener's queue.
    ASSERT_EQ(Connect("network_connect_raw", id_, "127.0.0.1", listener_.Port()), 0);
    peer_ = listener_.Accept();
    ASSERT_GE(peer_.fd(), 0);
  }
  // Looked up in the slot at each call, since a test may destroy the socket and connect a new one.
  kwSocket* Socket() const { return g_NetSlots[static_cast<int32_t>(id_)].socket; }

  Peer listener_;
  Peer peer_;
  double id_ = -1;
};

TEST_F(socket_Stream, SendPacketFramesThePayloadAndNeverReadsPastTheBuffer) {
  ConnectRaw();
  const int32_t buffer = BufferOf(Count(10, 1));
  struct Case {
    const char* fn;
    int32_t size;
    std::vector<uint8_t> wire;
  };
  // The size is cut to what the buffer holds: 1000 becomes 10. A negative size counts as 0, which
  // for a packet still sends the bare header of 12 bytes.
  const Case cases[] = {
      {"network_send_packet", 10, Framed(Count(10, 1))},
      {"network_send_packet", 4, Framed(Count(4, 1))},
      {"network_send_packet", 1000, Framed(Count(10, 1))},  // only the buffer's bytes
      {"network_send_packet", -3, Framed({})},
      {"network_send_raw", 1000, Count(10, 1)},
      {"network_send_raw", 3, Count(3, 1)},
  };
  for (const Case& c : cases) {
    // The result counts all bytes sent, header included: 10 bytes of payload give 22 as a packet
    // and 10 as raw data.
    EXPECT_EQ(Real(c.fn, {id_, static_cast<double>(buffer), static_cast<double>(c.size)}),
              static_cast<double>(c.wire.size()))
        << c.fn << " " << c.size;
    EXPECT_EQ(peer_.Read(c.wire.size()), c.wire) << c.fn << " " << c.size;
  }
  // The third header word is the payload's length alone, 10 here, without the 12 bytes of the
  // header. Spelling it out once keeps the table from resting on the Framed helper alone.
  EXPECT_EQ(Words({0xDEADC0DE, 12, 10}), std::vector<uint8_t>(cases[0].wire.begin(), cases[0].wire.begin() + 12));
  // A socket id that names nothing, or a missing buffer: -1 and no error.
  EXPECT_EQ(Real("network_send_packet", {77, static_cast<double>(buffer), 4}), -1);
  EXPECT_EQ(Real("network_send_raw", {id_, 999, 4}), -1);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(socket_Stream, ReassemblesFramedPacketsAndPassesRawDataAsRead) {
  const std::vector<uint8_t> a = Bytes("first"), b = Bytes("second!");
  const std::vector<uint8_t> p = Count(40, 7);
  // The packet is 12 + 40 = 52 bytes long. The table cuts it at 15 and 30, so the first piece
  // holds the header and 3 bytes, the second 15 more and the last the remaining 22; nothing may be
  // delivered before that.
  const std::vector<uint8_t> split = Framed(p);
  // The length has its top bit set, so it would be negative if read as a signed 32-bit number.
  const std::vector<uint8_t> huge = Join({Words({0xDEADC0DE, 12, 0x80000000u}), Bytes("abc")});
  // Claims exactly kNetPacketCap bytes of payload, which is already too many to be accepted.
  const std::vector<uint8_t> overCap = Join({Words({0xDEADC0DE, 12, static_cast<uint32_t>(kNetPacketCap)}), Bytes("x")});
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> writes;            // one write per step
    std::vector<std::vector<std::vector<uint8_t>>> got;  // payloads delivered in each step
  };
  const Case cases[] = {
      {"two packets in one read", {Join({Framed(a), Framed(b)})}, {{a, b}}},
      {"a packet over three steps",
       {std::vector<uint8_t>(split.begin(), split.begin() + 15), std::vector<uint8_t>(split.begin() + 15, split.begin() + 30),
        std::vector<uint8_t>(split.begin() + 30, split.end())},
       {{}, {}, {p}}},
      {"an empty packet", {Framed({})}, {{{}}}},
      {"raw data in its pieces", {Bytes("hello"), Bytes("world!")}, {{Bytes("hello")}, {Bytes("world!")}}},
      {"fewer than 12 bytes are raw", {Bytes("short")}, {{Bytes("short")}}},
      // Read as raw data; delivery then gives what follows the header, as far as it came.
      {"a length of 2^31 is not believed", {huge}, {{Bytes("abc")}}},
      {"a length past the cap is not believed", {overCap}, {{Bytes("x")}}},
  };
  for (const Case& c : cases) {
    // Each case gets a new connection, so bytes left over from one case cannot be joined to the
    // next.
    ConnectRaw();
    for (size_t step = 0; step < c.writes.size(); ++step) {
      ASSERT_TRUE(peer_.Write(c.writes[step]));
      // All bytes of the write must be pending before the single step, or the step could see only
      // a part and the payloads would differ from run to run.
      ASSERT_TRUE(WaitPending(Socket()->handle, static_cast<int32_t>(c.writes[step].size())));
      Step();
      std::vector<std::vector<uint8_t>> payloads;
      for (const Event& e : Take()) {
        EXPECT_EQ(e.type, 3) << c.what;
        EXPECT_EQ(e.id, id_) << c.what;
        EXPECT_EQ(e.size, static_cast<double>(e.bytes.size())) << c.what;
        EXPECT_EQ(e.ip, "127.0.0.1") << c.what;
        EXPECT_EQ(e.port, listener_.Port()) << c.what;
        payloads.push_back(e.bytes);
      }
      // Compares the whole list, so a packet that came too early, too late or twice fails at the
      // step where it happened.
      EXPECT_EQ(payloads, c.got[step]) << c.what << ", step " << step;
    }
    // Nothing of the size a header claimed was made.
    EXPECT_LE(Socket()->receive.size(), 1u << 20) << c.what;
    Real("network_destroy", {id_});
  }
}

TEST_F(socket_Stream, TheDataBufferLivesForTheEventOnly) {
  ConnectRaw();
  int32_t seen = -1, madeInEvent = -1;
  // The buffer's id is kept for after the event. Inside the event it must name a living buffer,
  // and after the event that buffer must be gone.
  onEvent_ = [&](const Event& e) {
    seen = static_cast<int32_t>(e.buffer);
    EXPECT_NE(Buffer_Get(seen), nullptr);
    if (e.bytes == Bytes("two")) {
      // Event code that deletes the buffer and makes another in its slot keeps the new one.
      Buffer_DeleteIndex(seen);
      madeInEvent = Buffer_Create(4, kBufferFixed, 1);
    }
  };
  peer_.Write(Framed(Bytes("one")));
  ASSERT_TRUE(StepUntilEvents(1));
  EXPECT_EQ(Buffer_Get(seen), nullptr);
  peer_.Write(Framed(Bytes("two")));
  ASSERT_TRUE(StepUntilEvents(2));
  // Confirms that the new buffer really took the freed slot; otherwise its survival would say
  // nothing about the clean-up after the event.
  EXPECT_EQ(madeInEvent, seen);
  EXPECT_NE(Buffer_Get(madeInEvent), nullptr);
  // The event map is the same map each time, and async_load is -1 outside the events.
  EXPECT_EQ(events_[0].mapId, events_[1].mapId);
}

TEST_F(socket_Stream, EventCodeMayDestroyTheSocketItIsReadingFrom) {
  ConnectRaw();
  onEvent_ = [this](const Event&) { Real("network_destroy", {id_}); };
  peer_.Write(Join({Framed(Bytes("a")), Framed(Bytes("b"))}));
  // Two packets of 12 + 1 bytes make 26. Both have to be there before the step, so that the second
  // is already at hand when the first one's event destroys the socket.
  ASSERT_TRUE(WaitPending(Socket()->handle, 26));
  Step();
  // One event only: the second packet is dropped together with its socket.
  EXPECT_EQ(Take().size(), 1u);
  EXPECT_EQ(Network_SocketOf(static_cast<int32_t>(id_)), nullptr);
}

TEST_F(socket_Stream, ASendToAPeerThatNeverReadsGivesBackWhatWentOut) {
  ConnectRaw();
  const int32_t buffer = BufferOf(std::vector<uint8_t>(65536, 1));
  const auto start = std::chrono::steady_clock::now();
  double result = 0;
  // The peer never reads, so the queues between the two ends fill up. A thousand sends would be
  // 65,548,000 bytes; the loop is expected to break long before that, at the first send that does
  // not take all 65,548.
  for (int32_t k = 0; k < 1000; ++k) {
    result = Real("network_send_packet", {id_, static_cast<double>(buffer), 65536});
    if (result != 65536 + 12) break;
  }
  // Had no send fallen short, result would still be the full 65,548 and this would fail.
  EXPECT_LT(result, 65536 + 12) << "a full send queue ends a send (blocked at most the send time-out)";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

class socket_Datagram : public NetTest {};

TEST_F(socket_Datagram, AHeaderedDatagramArrivesWithoutItAndARawOneWhole) {
  const double receiver = Real("network_create_socket_ext", {1, 0});
  ASSERT_GE(receiver, 0);
  // The socket was made with port 0, so the number the system chose is read from its handle.
  const int32_t port = Sock_LocalPort(g_NetSlots[static_cast<int32_t>(receiver)].socket->handle);
  const double sender = Real("network_create_socket", {1});
  const int32_t buffer = BufferOf(Bytes("ping!"));
  struct Case {
    const char* fn;
    const char* host;
    int32_t size;
    double result;
    std::vector<uint8_t> payload;
  };
  // With the header the result is 12 larger than the payload: 5 gives 17 and 2 gives 14. Raw sends
  // count the payload alone, and a size of 500 is cut to the buffer's 5 bytes.
  const Case cases[] = {
      {"network_send_udp", "127.0.0.1", 5, 17, Bytes("ping!")},
      {"network_send_udp", "localhost", 2, 14, Bytes("pi")},
      {"network_send_udp_raw", "127.0.0.1", 5, 5, Bytes("ping!")},
      {"network_send_udp_raw", "127.0.0.1", 500, 5, Bytes("ping!")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendUdp(c.fn, sender, c.host, port, buffer, c.size), c.result) << c.fn << " " << c.size;
    ASSERT_TRUE(StepUntilEvents(1)) << c.fn;
    const std::vector<Event> got = Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, c.payload) << c.fn << " " << c.size;
    EXPECT_EQ(got[0].id, receiver);
    EXPECT_EQ(got[0].ip, "127.0.0.1");
    // Asked for after the send, because an unbound UDP socket gets its port from the system when
    // it first sends.
    EXPECT_EQ(got[0].port, Sock_LocalPort(g_NetSlots[static_cast<int32_t>(sender)].socket->handle));
  }
  // On the wire the header is the 12 bytes in front.
  EXPECT_EQ(route::Sent()[0].bytes, Framed(Bytes("ping!")));
}

TEST_F(socket_Datagram, AnEmptyDatagramDoesNotHoldUpTheOnesBehindIt) {
  const double receiver = Real("network_create_socket_ext", {1, 0});
  const int32_t port = Sock_LocalPort(g_NetSlots[static_cast<int32_t>(receiver)].socket->handle);
  Peer peer = Peer::Udp();
  // Receiving an empty datagram gives 0 bytes, the same result that means the end on a stream. The
  // reader must not stop there, or the next datagram would stay unread.
  peer.SendDatagram(port, {});
  peer.SendDatagram(port, Bytes("after"));
  ASSERT_TRUE(StepUntilEvents(1));
  // The first event is already the second datagram, so the empty one raised none ahead of it.
  EXPECT_EQ(Take()[0].bytes, Bytes("after"));
}

TEST_F(socket_Datagram, BroadcastGoesToTheWholeNetworkAtThePort) {
  const double id = Real("network_create_socket", {1});
  const int32_t buffer = BufferOf(Bytes("anyone?"));
  // The route double records this address and reports the full length without sending, so nothing
  // leaves the machine. The result of 7 also shows that no header is added.
  EXPECT_EQ(Real("network_send_broadcast", {id, 6510, static_cast<double>(buffer), 7}), 7);
  ASSERT_EQ(route::Sent().size(), 1u);
  EXPECT_EQ(route::Sent()[0].to.ip, 0xFFFFFFFFu);
  EXPECT_EQ(route::Sent()[0].to.port, 6510);
  EXPECT_EQ(route::Sent()[0].bytes, Bytes("anyone?"));
  // Unlike network_send_raw, which only returns -1 for a missing buffer, the broadcast raises an
  // error as well.
  EXPECT_EQ(Real("network_send_broadcast", {id, 6510, 999, 7}), -1);
  EXPECT_EQ(TakeError(), "Illegal Buffer ID");
}

// The server side of the handshake as a test plays it, on a thread of its own.
struct ServerScript {
  std::vector<uint8_t> greeting;
  bool answer = true;  // read the login and send the reply
  std::vector<uint8_t> reply;
  std::vector<uint8_t> after;  // sent with the reply
};

class socket_Handshake : public NetTest {
 protected:
  // Plays the script on an accepted connection, keeping the login it read.
  static void Play(Peer& listener, const ServerScript& s, std::vector<uint8_t>* login) {
    // Takes a single connection and goes through the script once, blocking where needed, which is
    // why it needs its own thread when the client blocks too.
    Peer peer = listener.Accept();
    peer.Write(s.greeting);
    if (s.answer) {
      *login = peer.Read(16);
      peer.Write(Join({s.reply, s.after}));
    }
    // Keeps the connection open until the client ends it or the wait runs out, so the client can
    // judge the bytes before the stream ends.
    peer.SeesEnd(300);
  }
};

const std::vector<uint8_t> kGreeting(kNetGreeting, kNetGreeting + kNetGreetingSize);
const std::vector<uint8_t> kReply = Words({kNetReplyWord1, kNetReplyWord2, 12});

TEST_F(socket_Handshake, TheGreetingLoginAndReplyRecords) {
  EXPECT_EQ(kGreeting.size(), 18u);
  EXPECT_EQ(kGreeting.back(), 0);
  EXPECT_EQ(std::strlen(kNetGreeting), 17u);
  struct Case {
    const char* what;
    ServerScript script;
    double result;
  };
  const std::vector<uint8_t> otherText = Bytes("SOMEONE-ELSE-HERE\0");
  // The foreign greeting is 17 characters and a zero, as long as the real one, so only its text
  // can give it away. The wrong reply likewise differs in its second word alone.
  const Case cases[] = {
      {"the reply with the first packet", {kGreeting, true, kReply, Framed(Bytes("first"))}, 0},
      {"a greeting of another text", {Join({Bytes("SOMEONE-ELSE-HERE"), {0}}), false, {}, {}}, -1},
      {"the refusal", {Bytes("RZ:BYE"), false, {}, {}}, -1},
      {"a wrong reply", {kGreeting, true, Words({kNetReplyWord1, 1, 12}), {}}, -1},
  };
  for (const Case& c : cases) {
    Peer listener = Peer::Listen();
    const double id = Real("network_create_socket", {0});
    std::vector<uint8_t> login;
    // The blocking connect returns only when the handshake is decided, so the other side has to
    // run on another thread meanwhile.
    std::thread server([&] { Play(listener, c.script, &login); });
    std::string printed;
    double result = 0;
    printed = CaptureDebug([&] { result = Connect("network_connect", id, "127.0.0.1", listener.Port()); });
    EXPECT_EQ(result, c.result) << c.what;
    if (c.result == 0) {
      EXPECT_NE(printed.find("Socket Connected.\n"), std::string::npos);
      EXPECT_EQ(login, Words({kNetLoginWord1, kNetLoginWord2, 16, 0})) << "16 bytes, third word 16";
      // The packet was sent in one write with the 12-byte reply. The handshake must leave the
      // bytes behind the reply for the packet reader, or this event would never come.
      ASSERT_TRUE(StepUntilEvents(1));
      EXPECT_EQ(Take()[0].bytes, Bytes("first")) << "the packet after the reply";
    } else {
      // The slot itself stays, as only the handle is closed; the id is still destroyed below.
      EXPECT_LT(g_NetSlots[static_cast<int32_t>(id)].socket->handle, 0) << c.what << ": the handle is closed";
    }
    // Destroying the socket first closes its end, which lets Play finish its wait; the join then
    // has little left to wait for.
    Real("network_destroy", {id});
    server.join();
  }
}

TEST_F(socket_Handshake, StepByStepItReportsThroughTheConnectEvent) {
  // Turns on non-blocking connects, so network_connect returns before the outcome is known.
  Real("network_set_config", {1, 1});
  struct Case {
    const char* what;
    ServerScript script;
    double succeeded;
  };
  const Case cases[] = {
      {"the reply with the first packet", {kGreeting, true, kReply, Framed(Bytes("first"))}, 1},
      {"a greeting of another text", {Join({Bytes("SOMEONE-ELSE-HERE"), {0}}), false, {}, {}}, 0},
      {"the refusal, then the end", {Bytes("RZ:BYE"), false, {}, {}}, 0},
  };
  for (const Case& c : cases) {
    Peer listener = Peer::Listen();
    const double id = Real("network_create_socket", {0});
    // Here 0 means only that the attempt has begun; even the cases that fail later return it.
    CaptureDebug([&] { EXPECT_EQ(Connect("network_connect", id, "127.0.0.1", listener.Port()), 0); });
    Peer peer = listener.Accept();
    peer.Write(c.script.greeting);
    if (!c.script.answer) peer = Peer();  // the refusal closes
    std::vector<uint8_t> login;
    CaptureDebug([&] {
      // An ASSERT inside a lambda leaves only that lambda, so the number of events is asserted
      // again after it.
      ASSERT_TRUE(StepUntil([&] {
        // The test plays the server between steps, without a thread. The check for an empty login
        // makes it answer once, and waiting for 16 pending bytes keeps it from reading half a
        // login.
        if (c.script.answer && login.empty() && Sock_BytesPending(peer.fd()) >= 16) {
          login = peer.Read(16);
          peer.Write(Join({c.script.reply, c.script.after}));
        }
        return !events_.empty();
      })) << c.what;
    });
    ASSERT_GE(events_.size(), 1u) << c.what;
    EXPECT_EQ(events_[0].type, 4);
    EXPECT_EQ(events_[0].succeeded, c.succeeded) << c.what;
    // For a connect event both keys name the connecting socket, whereas a server's type 1 event
    // has the server in id and the client in socket.
    EXPECT_EQ(events_[0].socket, id);
    EXPECT_EQ(events_[0].id, id);
    if (c.succeeded == 1) {
      // The packet sent along with the reply must come as a second event, after the one that
      // reports the connection.
      ASSERT_TRUE(StepUntilEvents(2));
      EXPECT_EQ(events_[1].bytes, Bytes("first"));
    }
    Take();
    Real("network_destroy", {id});
  }
}

class socket_Connect : public NetTest {};

TEST_F(socket_Connect, AClosedPortFailsEitherWay) {
  const int32_t closed = Peer::ClosedPort();
  const double id = Real("network_create_socket", {0});
  CaptureDebug([&] { EXPECT_EQ(Connect("network_connect_raw", id, "127.0.0.1", closed), -1); });
  // Non-blocking: type 4 with succeeded 0, soon rather than at the time-out.
  Real("network_set_config", {1, 1});
  // Returns 0 although nothing listens there; the failure arrives later as an event.
  EXPECT_EQ(Connect("network_connect_raw", id, "127.0.0.1", closed), 0);
  ASSERT_TRUE(StepUntilEvents(1));
  EXPECT_EQ(events_[0].type, 4);
  EXPECT_EQ(events_[0].succeeded, 0);
  EXPECT_EQ(events_[0].ip, "127.0.0.1");
  EXPECT_EQ(events_[0].port, closed);
  // And the same socket connects again afterwards.
  Peer listener = Peer::Listen();
  // Removes the failed attempt's event, so that events_[0] below belongs to the new connection.
  Take();
  EXPECT_EQ(Connect("network_connect_raw", id, "127.0.0.1", listener.Port()), 0);
  ASSERT_TRUE(StepUntilEvents(1));
  EXPECT_EQ(events_[0].succeeded, 1);
}

TEST_F(socket_Connect, ANonBlockingConnectTimesOutByTheStepClock) {
  int64_t now = 0;
  // The clock function is a lambda without captures, so it reaches the local now through a static
  // pointer. Time then moves only when the test changes now.
  static int64_t* clock;
  clock = &now;
  FrameClockDouble_Use([] { return *clock; });
  Real("network_set_config", {1, 1});
  // Parameter 0 is the connect time-out in milliseconds.
  Real("network_set_config", {0, 100});
  const double id = Real("network_create_socket", {0});
  // A listener that never accepts, so never greets.
  Peer listener = Peer::Listen();
  EXPECT_EQ(Connect("network_connect", id, "127.0.0.1", listener.Port()), 0);
  // Connected at the TCP level, the greeting never comes: the handshake waits out the time-out.
  CaptureDebug([&] {
    // The clock stands still here, so no number of steps may bring on the time-out.
    for (int32_t k = 0; k < 5 && events_.empty(); ++k) Step();
    EXPECT_TRUE(events_.empty());
    // The clock counts microseconds: 101 * 1000 is 101 ms, just past the limit of 100.
    now += 101 * 1000;
    for (int32_t k = 0; k < 5 && events_.empty(); ++k) Step();
  });
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].succeeded, 0);
}

class socket_Table : public NetTest {};

TEST_F(socket_Table, IdsAreTheLowestFreeSlotsUpTo1024) {
  EXPECT_EQ(Real("network_create_socket", {0}), 0);
  EXPECT_EQ(Real("network_create_socket", {1}), 1);
  Real("network_destroy", {0});
  // Slot 0 is handed out again although slot 1 is still taken, so the search starts from the
  // bottom and does not go on from the last id.
  EXPECT_EQ(Real("network_create_socket", {0}), 0);
  // Slots 0 and 1 are in use already, so this fills the rest of the table and the next request of
  // each kind has to fail.
  for (int32_t k = 2; k < kNetSlotCount; ++k) ASSERT_EQ(Real("network_create_socket", {0}), k);
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Real("network_create_socket", {0}), -1);
  EXPECT_EQ(TakeError(), "Cannot allocate any more sockets");
  EXPECT_EQ(Real("network_create_socket_ext", {1, 0}), -1);
  EXPECT_EQ(TakeError(), "Cannot allocate any more sockets");
  // Servers share the table with sockets but have an error text of their own, and the comparison
  // is exact.
  EXPECT_EQ(Real("network_create_server", {0, 0, 4}), -1);
  EXPECT_EQ(TakeError(), "Cannot allocate anymore sockets");
  // Ids outside the table are ignored.
  Real("network_destroy", {-1});
  Real("network_destroy", {5000});
}

TEST_F(socket_Table, ServerArgumentsAreCheckedFirst) {
  struct Case {
    double maximum;
    const char* error;
  };
  // 1015 is the first maximum that is refused; 1014 still opens a server.
  const Case cases[] = {
      {1015, "Maximum number of clients for server must be less than 1014 on this platform"},
      {5000, "Maximum number of clients for server must be less than 1014 on this platform"},
      {0, "Maximum number of clients for server cannot be less than 1"},
      {-2, "Maximum number of clients for server cannot be less than 1"},
  };
  for (const Case& c : cases) {
    for (const char* fn : {"network_create_server", "network_create_server_raw"}) {
      EXPECT_EQ(Real(fn, {0, 0, c.maximum}), -1) << fn << " " << c.maximum;
      EXPECT_EQ(TakeError(), c.error) << fn << " " << c.maximum;
      // Getting id 0 proves that the refused server left nothing in the lowest slot. The socket is
      // destroyed at once so that the next round starts from the same state.
      EXPECT_EQ(Real("network_create_socket", {0}), 0) << "no slot was kept";
      Real("network_destroy", {0});
    }
  }
}

TEST_F(socket_Table, SetConfigAndTimeouts) {
  const double udp = Real("network_create_socket", {1});
  const double tcp = Real("network_create_socket", {0});
  struct Case {
    std::vector<double> args;
    double result;
    const char* error;
  };
  // Only an unknown parameter gives -1 and an error. An id that names no socket is passed over
  // with 0.
  const Case cases[] = {
      {{4, udp}, 0, ""},
      {{4, 900}, 0, ""},  // names no socket: nothing to do
      {{9, 0}, -1, "network_set_config : unknown parameter"},
      {{-1, 0}, -1, "network_set_config : unknown parameter"},
      {{2, udp}, 0, ""},
      {{0, 1234}, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Real("network_set_config", c.args), c.result) << c.args[0];
    EXPECT_EQ(TakeError(), c.error) << c.args[0];
  }
  // Set by the row with parameter 2; parameter 3 takes it back below.
  EXPECT_TRUE(g_NetSlots[static_cast<int32_t>(udp)].socket->reliable);
  Real("network_set_config", {3, udp});
  EXPECT_FALSE(g_NetSlots[static_cast<int32_t>(udp)].socket->reliable);
  EXPECT_EQ(g_NetworkSettings.connectTimeoutMs, 1234);
  EXPECT_EQ(Real("network_set_timeout", {udp, 250, 300}), 0);
  // A stream socket has no descriptor before it connects, so there is nothing to put the time-outs
  // on. The datagram socket above has one from the start.
  EXPECT_EQ(Real("network_set_timeout", {tcp, 250, 300}), -1) << "no handle yet";
  // An id without a socket counts as nothing to do and gives 0, while the existing socket without
  // a handle gave -1.
  EXPECT_EQ(Real("network_set_timeout", {600, 250, 300}), 0);
}

TEST_F(socket_Table, ConnectChecksItsArguments) {
  std::vector<RValue> two = {vm::Num(0), vm::Str("127.0.0.1")};
  // These argument errors are told by the error text; the return value is 0, just as for a connect
  // that worked.
  EXPECT_EQ(vm::Call("network_connect", two).Real(), 0);
  EXPECT_EQ(TakeError(), "Illegal argument count");
  EXPECT_EQ(Connect("network_connect", -1, "127.0.0.1", 1), 0);
  EXPECT_EQ(TakeError(), "Illegal socket index");
  // Slot 12 lies inside the table but is empty, which is passed over silently, while -1 lies
  // outside and raises the error.
  EXPECT_EQ(Connect("network_connect_raw", 12, "127.0.0.1", 1), 0) << "an id that names nothing";
  EXPECT_EQ(TakeError(), "");
}

TEST_F(socket_Table, ResolveReadsNamesAndDottedAddresses) {
  EXPECT_EQ(vm::Call("network_resolve", {vm::Str("localhost")}).Text(), "127.0.0.1");
  EXPECT_EQ(vm::Call("network_resolve", {vm::Str("127.20.30.40")}).Text(), "127.20.30.40");
}

TEST_F(socket_Table, SocketsStillPollPastDescriptor1024) {
  std::vector<int> held;
  // The system hands out the lowest free descriptor, so holding 1100 of them pushes the sockets
  // made below past 1024. That is where select's fixed-size descriptor sets end, so polling must
  // not depend on them. The process needs a limit above 1100 open files for this.
  for (int32_t k = 0; k < 1100; ++k) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    held.push_back(fd);
  }
  Peer listener = Peer::Listen();
  const double id = Real("network_create_socket", {0});
  EXPECT_EQ(Connect("network_connect_raw", id, "127.0.0.1", listener.Port()), 0);
  EXPECT_GE(g_NetSlots[static_cast<int32_t>(id)].socket->handle, 1024);
  Peer peer = listener.Accept();
  peer.Write(Framed(Bytes("high")));
  const double udp = Real("network_create_socket_ext", {1, 0});
  Peer sender = Peer::Udp();
  sender.SendDatagram(Sock_LocalPort(g_NetSlots[static_cast<int32_t>(udp)].socket->handle), Bytes("up"));
  // One event must come from the stream and one from the datagram socket, since both kinds are
  // polled at high descriptors.
  EXPECT_TRUE(StepUntilEvents(2));
  for (int fd : held) close(fd);
}

TEST(socket_Errors, SystemErrorsPrintAsTheirSocketCodes) {
  struct Case {
    int error;
    int32_t code;
    const char* text;
  };
  // EINPROGRESS shares its code with EWOULDBLOCK, because Winsock reports a non-blocking connect
  // under way as WSAEWOULDBLOCK.
  const Case cases[] = {
      {EWOULDBLOCK, 10035, "Error (WSAEWOULDBLOCK): operation would block\n"},
      {EINPROGRESS, 10035, "Error (WSAEWOULDBLOCK): operation would block\n"},
      {ECONNREFUSED, 10061, "Error (WSAECONNREFUSED): Connection refused.\n"},
      {ETIMEDOUT, 10060, "Error (WSAETIMEDOUT): Connection timed out.\n"},
      {EINTR, 10004, "Error (WSAEINTR): interrupted system call\n"},
      {EBADF, 10009, "Error (WSAEBADF): bad file number\n"},
      {EACCES, 10013, "Error (WSAEACCES): permission denied\n"},
      {EINVAL, 10022, "Error (WSAEINVAL): invalid argument\n"},
      {EMFILE, 10024, "Error (WSAEMFILE): too many open files\n"},
      {ENOTSOCK, 10038, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
      {EMSGSIZE, 10040, "Error (WSAEDESTADDRREQ): message too long\n"},
      {EPROTONOSUPPORT, 10043, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
      {ECONNRESET, 10054, ""},  // no text: nothing printed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sock_MapErrno(c.error), c.code) << c.error;
    // The printer takes no argument and reads the last stored error, so the code has to be set
    // first.
    Sock_SetLastError(Sock_MapErrno(c.error));
    EXPECT_EQ(CaptureDebug([] { Network_PrintWinsockError(); }), c.text) << c.error;
  }
}

TEST(socket_Errors, HexDumpLines) {
  // 4 + 14 = 18 bytes fill one line of 16 and leave 2 for the next, whose offset is therefore
  // hexadecimal 10. The space and the bytes from F0 up appear as dots in the text column, and the
  // short line is not padded.
  const std::vector<uint8_t> bytes = Join({Bytes("Ab1 "), Count(14, 0xF0)});
  const std::string dump = CaptureDebug([&] { Network_HexDump(bytes.data(), static_cast<int32_t>(bytes.size())); });
  EXPECT_EQ(dump,
            "00000000 ::  41 62 31 20 f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 fa fb\t A b 1 . . . . . . . . . . . . .\n"
            "00000010 ::  fc fd\t . .\n");
}


// Networking events pass over no live instance: a deactivated one hears its socket too (the
// asynchronous events' pass would leave it out).
TEST_F(socket_Stream, ADeactivatedInstanceStillGetsTheNetworkingEvent) {
  ConnectRaw();
  ObjectType* object = ObjectType_Find(0);
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object->m_instances.head, nullptr);
  CInstance* instance = object->m_instances.head->value;
  instance->m_deactivated = true;
  peer_.Write(Framed(Bytes("asleep")));
  // The result is kept and the flag put back before the assertion, because a failing ASSERT leaves
  // the test at once and the instance would stay deactivated.
  const bool heard = StepUntilEvents(1);
  instance->m_deactivated = false;
  ASSERT_TRUE(heard);
  EXPECT_EQ(Take()[0].bytes, Bytes("asleep"));
}

}  // namespace
