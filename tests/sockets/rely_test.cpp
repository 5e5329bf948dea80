/*
 * Tests reliable UDP delivery over loopback: checksums, repeats, resends, acknowledgements and the
 * bounds on what is kept. Datagrams come from the builtins or are built by hand and sent from a
 * plain Peer; polling delivers them, and the tests check the recorded events, the routed datagrams
 * and the pending list. Time is a fake clock moved by Advance, so a time-out happens only when a
 * test moves the clock and then steps. The sequence counter, the known peers and the clock outlive
 * each test, so tests compare against values read at their start.
 */
#include <algorithm>
#include <cstring>

#include "data/checksum.h"
#include "doubles/frame_clock_double.h"
#include "sockets/net_fixture.h"
#include "sockets/net_packet.h"
#include "sockets/rely.h"
#include "sockets/socket.h"
#include "sockets/socket_route_double.h"
#include "sockets/socket_table.h"
#include "runtime/frame_clock.h"

using namespace netfix;

namespace {

// Read before any test sends.
const uint32_t kSequenceAtStart = Rely_NextSequence();

// The fake clock only moves forward, across tests too: what one test leaves waiting never looks
// newer than what the next one sends.
int64_t g_now = 1000000;

// Layout: checksum at 0, type at 4, sequence at 8, payload from 12. The checksum covers all but
// its own word, so it is filled in last: for "once" the datagram has 16 bytes and the checksum
// covers the last 12.
std::vector<uint8_t> Reliable(uint32_t type, uint32_t sequence, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> d = Join({Words({0, type, sequence}), payload});
  const uint32_t crc = Crc32(d.data() + 4, d.size() - 4);
  std::memcpy(d.data(), Words({crc}).data(), 4);
  return d;
}

// The offset is in bytes, and the caller must know that four bytes are there.
uint32_t WordAt(const std::vector<uint8_t>& d, size_t at) { return NetReadU32(d.data() + at); }

class server_Rely : public NetTest {
 protected:
  // The lambda captures nothing and reads the file-wide g_now, so the clock stays valid whichever
  // fixture object is alive.
  void SetUp() override {
    NetTest::SetUp();
    FrameClockDouble_Use([] { return g_now; });
  }
  void TearDown() override {
    // Sockets go first, so the updates below find nothing to resend through. The base teardown
    // comes last because it takes the fake clock away.
    Network_DestroyAll();
    // What is still waiting goes to sockets that are gone: a resend drops it.
    for (int32_t k = 0; k < 3; ++k) {
      // Ten seconds is well past the three-second resend time, so a waiting packet is due at each
      // update.
      g_now += 10000000;
      Rely_Update();
    }
    NetTest::TearDown();
  }
  // A reliable UDP socket of the table, bound to a port of its own.
  double Socket(int32_t* port) {
    // The returned id is also the index into g_NetSlots, which is how the port is found.
    const double id = Real("network_create_socket_ext", {1, 0});
    Real("network_set_config", {2, id});
    *port = Sock_LocalPort(g_NetSlots[static_cast<int32_t>(id)].socket->handle);
    return id;
  }
  // The clock counts microseconds: 0.99 s adds 990000.
  void Advance(double seconds) { g_now += static_cast<int64_t>(seconds * 1000000); }
  // The datagrams sent to a port so far.
  static std::vector<std::vector<uint8_t>> SentTo(int32_t port) {
    // Keeps the sending order and includes resends and acknowledgements, so tests can index the
    // result as a timeline.
    std::vector<std::vector<uint8_t>> out;
    for (const route::Datagram& d : route::Sent()) {
      if (d.to.port == port) out.push_back(d.bytes);
    }
    return out;
  }
};

TEST_F(server_Rely, ADatagramCarriesItsChecksumTypeAndSequence) {
  // The constant was read during static initialisation, so it shows where the counter starts
  // whichever tests ran before.
  EXPECT_EQ(kSequenceAtStart, 1u);
  int32_t portA = 0, portB = 0;
  const double a = Socket(&portA);
  Socket(&portB);
  const int32_t buffer = BufferOf(Bytes("hello"));
  // Asking for the next sequence does not use it up: the first datagram carries this number and
  // the second this number plus one.
  const uint32_t first = Rely_NextSequence();
  EXPECT_EQ(SendUdp("network_send_udp", a, "127.0.0.1", portB, buffer, 5), 5);
  EXPECT_EQ(SendUdp("network_send_udp", a, "localhost", portB, buffer, 2), 2);
  const auto wire = SentTo(portB);
  ASSERT_EQ(wire.size(), 2u);
  EXPECT_EQ(wire[0], Reliable(1, first, Bytes("hello")));
  EXPECT_EQ(WordAt(wire[0], 0), Crc32(wire[0].data() + 4, wire[0].size() - 4));
  EXPECT_EQ(WordAt(wire[1], 8), first + 1);
  // The receiver delivers only the payload, each once.
  ASSERT_TRUE(StepUntilEvents(2));
  EXPECT_EQ(events_[0].bytes, Bytes("hello"));
  EXPECT_EQ(events_[1].bytes, Bytes("he"));
  EXPECT_EQ(events_[0].port, portA);
}

TEST_F(server_Rely, DamagedRepeatedAndUnknownDatagramsAreDropped) {
  int32_t portB = 0;
  const double b = Socket(&portB);
  (void)b;
  Peer peer = Peer::Udp();
  // The three damaged copies below are sent before this one and two of them carry its sequence,
  // yet it must still be delivered: a datagram that fails its checksum must not mark the sequence
  // as received.
  const std::vector<uint8_t> good = Reliable(1, 900001, Bytes("once"));
  std::vector<uint8_t> payloadFlip = good, sequenceFlip = good, crcFlip = good;
  payloadFlip.back() ^= 0x01;
  // Byte 9 lies in the sequence word, and byte 2 below in the checksum word, so each part of the
  // datagram is damaged once.
  sequenceFlip[9] ^= 0x80;
  crcFlip[2] ^= 0x10;
  // Its checksum is right, so it gets as far as the type check.
  std::vector<uint8_t> unknown = Reliable(7, 900002, Bytes("x"));
  const std::string from = "127.0.0.1:" + std::to_string(peer.Port());
  struct Case {
    std::vector<uint8_t> datagram;
    std::vector<uint8_t> delivered;  // empty: nothing
    std::string printed;
  };
  // The order matters, since all cases go to one socket from one sender: the second good is a
  // repeat only because the first was accepted. In the plain case the event holds the zero word at
  // offset 8 and then "plain", 9 bytes in all.
  const Case cases[] = {
      {payloadFlip, {}, "RELY: crc on incoming packet from " + from + " does not match, discarding!\n"},
      {sequenceFlip, {}, "RELY: crc on incoming packet from " + from + " does not match, discarding!\n"},
      {crcFlip, {}, "RELY: crc on incoming packet from " + from + " does not match, discarding!\n"},
      {good, Bytes("once"), ""},
      {good, {}, "Already received packet 900001 from " + from + "\n"},
      {unknown, {}, "RELY: malformed packet from " + from + " (unknown type).  discarding!\n"},
      {Bytes("tiny"), {}, "RELY: malformed packet from " + from + " (unknown type).  discarding!\n"},
      {Reliable(0, 0, Bytes("plain")), Join({Words({0}), Bytes("plain")}), ""},  // plain: from offset 8
  };
  for (const Case& c : cases) {
    peer.SendDatagram(portB, c.datagram);
    std::string printed = CaptureDebug([&] {
      // Steps until the socket has nothing left to read, inside the capture, so each message is
      // matched with the case that caused it.
      StepUntil([&] { return Sock_BytesPending(g_NetSlots[static_cast<int32_t>(b)].socket->handle) == 0; });
      Step();
    });
    const std::vector<Event> got = Take();
    if (c.delivered.empty()) {
      EXPECT_TRUE(got.empty()) << c.printed;
    } else {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].bytes, c.delivered);
    }
    EXPECT_EQ(printed, c.printed);
  }
}

TEST_F(server_Rely, WithoutAnAcknowledgementAPacketGoesAgainEveryThreeSecondsOnePerStep) {
  int32_t portA = 0;
  const double a = Socket(&portA);
  Peer silent = Peer::Udp();
  const int32_t buffer = BufferOf(Bytes("again"));
  SendUdp("network_send_udp", a, "127.0.0.1", silent.Port(), buffer, 5);
  Advance(0.5);
  SendUdp("network_send_udp", a, "127.0.0.1", silent.Port(), buffer, 5);
  // With sends at 0 and 0.5 s, the calls look at 3.0, 3.01, 3.51 and again 3.51 s. At 3.0 the
  // first is exactly three seconds old, which is not yet too old; at 3.51 the second is 3.01 s old
  // and goes.
  const auto countAfter = [&](double seconds) {
    Advance(seconds);
    Step();
    return SentTo(silent.Port()).size();
  };
  EXPECT_EQ(countAfter(2.5), 2u) << "3.0 s since the first: not more than 3";
  EXPECT_EQ(countAfter(0.01), 3u) << "past 3 s: the first again";
  EXPECT_EQ(countAfter(0.5), 4u) << "then the second";
  EXPECT_EQ(countAfter(0.0), 4u);
  // Both are overdue after 7 s, but only one goes per step.
  Advance(7);
  Step();
  EXPECT_EQ(SentTo(silent.Port()).size(), 5u);
  Step();
  EXPECT_EQ(SentTo(silent.Port()).size(), 6u);
  const auto wire = SentTo(silent.Port());
  // A resend keeps its sequence and checksum, so the receiver can recognise it as a repeat; it
  // adds no pending entry, which is why two remain below.
  EXPECT_EQ(wire[2], wire[0]) << "the same bytes";
  EXPECT_EQ(Rely_PendingCountFor(static_cast<int32_t>(a)), 2);
}

TEST_F(server_Rely, TheReceiverAcknowledgesWithinASecondOrAtOnceAt254) {
  int32_t portB = 0;
  Socket(&portB);
  Peer peer = Peer::Udp();
  peer.SendDatagram(portB, Reliable(1, 5001, Bytes("p")));
  ASSERT_TRUE(StepUntilEvents(1));
  // Just under a second, so the acknowledgement must still wait; the next 0.02 s takes it to 1.01
  // s and it goes.
  Advance(0.99);
  Step();
  EXPECT_TRUE(SentTo(peer.Port()).empty());
  Advance(0.02);
  Step();
  auto acks = SentTo(peer.Port());
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(WordAt(acks[0], 4), 2u);
  // Twelve bytes of header and one acknowledged sequence of four bytes.
  EXPECT_EQ(acks[0].size(), 16u);
  EXPECT_EQ(WordAt(acks[0], 12), 5001u);
  EXPECT_EQ(WordAt(acks[0], 0), Crc32(acks[0].data() + 4, acks[0].size() - 4));
  // 254 waiting go at once, in one acknowledgement, without the clock moving.
  route::Sent().clear();
  for (uint32_t s = 0; s < 254; ++s) peer.SendDatagram(portB, Reliable(1, 6000 + s, Bytes("q")));
  // The first datagram's event was never taken, so 254 new ones make 255.
  ASSERT_TRUE(StepUntilEvents(255));
  acks = SentTo(peer.Port());
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].size(), 12u + 254 * 4);
  EXPECT_EQ(WordAt(acks[0], 12), 6000u);
  // The last of the 254 entries starts at 12 + 253 * 4 = 1024 and holds 6000 + 253; 5001 is not
  // acknowledged again.
  EXPECT_EQ(WordAt(acks[0], 12 + 253 * 4), 6253u);
}

TEST_F(server_Rely, AcknowledgementsSettleOnlyWhatWasSentToTheirSender) {
  int32_t portA = 0, portC = 0;
  const double a = Socket(&portA);
  Socket(&portC);
  Peer receiver = Peer::Udp(), stranger = Peer::Udp();
  const int32_t buffer = BufferOf(Bytes("data"));
  const uint32_t s = Rely_NextSequence();
  // Sent to a host name but acknowledged from a numeric address, so the match has to work on the
  // resolved address.
  SendUdp("network_send_udp", a, "localhost", receiver.Port(), buffer, 4);
  // Another port acknowledging s to A, and the receiver acknowledging it to another socket of ours.
  stranger.SendDatagram(portA, Reliable(2, 77001, Words({s})));
  receiver.SendDatagram(portC, Reliable(2, 77002, Words({s})));
  // An ignored acknowledgement raises no event to wait for, so a fixed number of steps gives both
  // time to be read.
  for (int32_t k = 0; k < 20; ++k) Step();
  EXPECT_TRUE(Rely_IsPending(s));
  receiver.SendDatagram(portA, Reliable(2, 77003, Words({s})));
  EXPECT_TRUE(StepUntil([&] { return !Rely_IsPending(s); }));
}

TEST_F(server_Rely, AnAcknowledgementIsItselfAcknowledged) {
  int32_t portA = 0, portB = 0;
  const double a = Socket(&portA);
  Socket(&portB);
  const int32_t buffer = BufferOf(Bytes("data"));
  const uint32_t s = Rely_NextSequence();
  SendUdp("network_send_udp", a, "127.0.0.1", portB, buffer, 4);
  ASSERT_TRUE(StepUntilEvents(1));
  // Makes B's acknowledgement due. The steps that follow send it and let A read it, which settles
  // s.
  Advance(1.01);
  ASSERT_TRUE(StepUntil([&] { return !Rely_IsPending(s); }));
  // B's acknowledgement waits in B's list until A acknowledges it in turn.
  uint32_t t = 0;
  for (const auto& d : SentTo(portA)) {
    // An acknowledgement is type 2 and has a sequence of its own, which is what A must acknowledge
    // in turn. Zero means none was found.
    if (WordAt(d, 4) == 2) t = WordAt(d, 8);
  }
  ASSERT_NE(t, 0u);
  EXPECT_TRUE(Rely_IsPending(t));
  Advance(1.01);
  EXPECT_TRUE(StepUntil([&] { return !Rely_IsPending(t); }));
}

TEST_F(server_Rely, LostDatagramsStillArriveOnce) {
  int32_t portA = 0, portB = 0;
  const double a = Socket(&portA);
  Socket(&portB);
  // Loses the original and its first resend. With rounds of 1.6 s, resends go at 3.2 s (lost) and
  // 6.4 s (arrives), and the acknowledgement is due by 8.0 s, inside the 9.6 s of the loop.
  int32_t lose = 2;
  route::DatagramFilter() = [&](std::vector<uint8_t>&, const SockAddress& to) {
    if (to.port == portB && lose > 0) {
      --lose;
      return route::Fate::Drop;
    }
    return route::Fate::Send;
  };
  const int32_t buffer = BufferOf(Bytes("persist"));
  SendUdp("network_send_udp", a, "127.0.0.1", portB, buffer, 7);
  for (int32_t round = 0; round < 6; ++round) {
    Advance(1.6);
    for (int32_t k = 0; k < 5; ++k) Step();
  }
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].bytes, Bytes("persist"));
  EXPECT_EQ(Rely_PendingCountFor(static_cast<int32_t>(a)) <= 1, true) << "settled, at most an acknowledgement waits";
}

TEST_F(server_Rely, DamageOnTheWayIsResentToo) {
  int32_t portA = 0, portB = 0;
  const double a = Socket(&portA);
  Socket(&portB);
  bool flipped = false;
  route::DatagramFilter() = [&](std::vector<uint8_t>& bytes, const SockAddress& to) {
    if (to.port == portB && !flipped) {
      // Damages only the first datagram to B, in its payload. B drops it without acknowledging, so
      // A sends again at 3.2 s, and the event must show the undamaged text.
      bytes[bytes.size() - 1] ^= 0x40;
      flipped = true;
    }
    return route::Fate::Send;
  };
  const int32_t buffer = BufferOf(Bytes("intact"));
  SendUdp("network_send_udp", a, "127.0.0.1", portB, buffer, 6);
  // Keeps the expected checksum message out of the test's own output.
  CaptureDebug([&] {
    for (int32_t round = 0; round < 4; ++round) {
      Advance(1.6);
      for (int32_t k = 0; k < 5; ++k) Step();
    }
  });
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].bytes, Bytes("intact"));
}

// Last: the peers it makes stay for the process.
TEST_F(server_Rely, TheBoundsHoldUnderAFlood) {
  int32_t portA = 0, portB = 0;
  const double a = Socket(&portA);
  Socket(&portB);
  Peer silent = Peer::Udp();
  const int32_t buffer = BufferOf(Bytes("f"));
  // The clock stands still here, so nothing is resent and the pending count comes from the sends
  // alone.
  for (int32_t k = 0; k < kRelyMaxPendingPerSocket + 500; ++k) {
    SendUdp("network_send_udp", a, "127.0.0.1", silent.Port(), buffer, 1);
  }
  EXPECT_EQ(Rely_PendingCountFor(static_cast<int32_t>(a)), kRelyMaxPendingPerSocket);
  // Many senders: past the bound their reliable datagrams are not heard, said once.
  std::vector<Peer> senders;
  const int32_t before = Rely_PeerCount();
  // Fills the room left and goes 20 past it: with 5 peers known and a bound of 100, it would be
  // 115 senders.
  const int32_t extra = kRelyMaxPeers - before + 20;
  std::string printed = CaptureDebug([&] {
    for (int32_t k = 0; k < extra; ++k) {
      // Each sender stays open in the vector, so its port is not reused and every one counts as a
      // different peer.
      senders.push_back(Peer::Udp());
      senders.back().SendDatagram(portB, Reliable(1, 1, Bytes("hi")));
      // Empties the socket every 64 senders so that its receive queue does not overflow and lose
      // datagrams. Slot 1 is taken to be B's, the second socket made here.
      if (k % 64 == 63) StepUntil([&] { return Sock_BytesPending(g_NetSlots[1].socket->handle) == 0; });
    }
    StepUntil([&] { return Sock_BytesPending(g_NetSlots[1].socket->handle) == 0; });
    Step();
  });
  EXPECT_EQ(Rely_PeerCount(), kRelyMaxPeers);
  // (A sender on a port an earlier test's peer had is heard as that peer.)
  EXPECT_GE(senders.size() - events_.size(), 10u) << "the senders past the bound are not heard";
  size_t said = 0;
  // Searching again from one past each match counts every occurrence; the message must appear once
  // however many senders are refused.
  for (size_t at = printed.find("peers already"); at != std::string::npos; at = printed.find("peers already", at + 1)) {
    ++said;
  }
  EXPECT_EQ(said, 1u);
}

}  // namespace
