// One protocol endpoint against hand-made datagrams on the test clock: the handshake, input
// decoding and acknowledgement, silence detection, keep-alive, quality reports, and the
// datagrams it must drop without changing anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock.h"
#include "peer_message.h"
#include "udp.h"
#include "udp_protocol.h"

namespace {

using namespace netplay;

// Every hand-made peer message carries this magic; once the handshake is done the endpoint records
// it as the remote magic and drops messages that carry another one.
constexpr uint16_t kPeerMagic = 0x4D21;
// Input size in bytes. It matches the 64-bit values inputMessage encodes, and an input message
// that declares another size is dropped.
constexpr int kSize = 8;

// Keeps every datagram the endpoint sends so tests can decode them. Receiving does nothing because
// tests hand bytes straight to onMsg.
struct Wire : PacketTransport {
  std::vector<std::vector<uint8_t>> sent;
  void netplaySendPacket(const uint8_t* data, int length, uint32_t) override { sent.emplace_back(data, data + length); }
  void netplayReceivePackets(Receiver&) override {}
};

// An input message carrying `frames` (one 64-bit value each) from `start`, compressed against
// `base`, the value of the frame before.
std::vector<uint8_t> inputMessage(int32_t start, const std::vector<uint64_t>& frames, uint64_t base = 0,
                                  int32_t ack = -1, bool disconnect = false, uint16_t magic = kPeerMagic) {
  PeerMessage m;
  m.magic = magic;
  m.type = kMsgInput;
  m.startFrame = static_cast<uint32_t>(start);
  // A message with no frames declares input size 0, the same as the endpoint's own empty
  // acknowledgement messages.
  m.inputSize = frames.empty() ? 0 : kSize;
  // Packs the disconnect flag together with the acknowledged frame; -1, the default, is what these
  // helpers pass when no peer frame is acknowledged.
  m.setAck(disconnect, ack);
  int offset = 0;
  uint64_t prev = base;
  // Each frame is coded as change records against the previous frame's value, then a 0 bit that
  // closes the frame. Example: with base 0, the value 0x11 differs in bits 0 and 4, so it gives
  // two records (1, 1, index 0) and (1, 1, index 4), then 0.
  for (uint64_t v : frames) {
    for (int i = 0; i < 64; ++i) {
      // A record starts with a 1 bit, then the new value of the bit, then its index.
      if (((v ^ prev) >> i) & 1) {
        writeBitOne(m.bits, &offset);
        ((v >> i) & 1) ? writeBitOne(m.bits, &offset) : writeBitZero(m.bits, &offset);
        writeBitIndex(m.bits, &offset, i);
      }
    }
    writeBitZero(m.bits, &offset);
    // The next frame is compared with this one, so repeated values cost only the closing bit.
    prev = v;
  }
  m.numBits = static_cast<uint16_t>(offset);
  std::vector<uint8_t> out;
  encodeMessage(m, out);
  return out;
}

// Puts one value into random, pong and ping, so the same helper builds sync requests and replies,
// quality reports and quality replies.
std::vector<uint8_t> simple(uint8_t type, uint32_t value = 0, uint16_t magic = kPeerMagic) {
  PeerMessage m;
  m.magic = magic;
  m.type = type;
  m.random = value;
  m.pong = value;
  m.ping = value;
  std::vector<uint8_t> out;
  encodeMessage(m, out);
  return out;
}

// Rebuilds the value from the first eight bytes, little-endian. The equality checks below
// therefore show that change index i lands in byte i/8.
uint64_t valueOf(const FrameInput& in) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(in.bits[i]) << (8 * i);
  return v;
}

// One endpoint on a Udp over Wire, driven by a PollLoop on a manual clock that starts at 5000 ms.
class Endpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    ProtocolEnvironment env;
    env.clock = &clock;
    env.random = &random;
    env.refreshRate = [] { return 59.18; };
    env.inputSize = kSize;
    ep.setEnvironment(env);
    // The Udp is initialised first because ep.init takes its address.
    udp.init(0, &loop, nullptr);
    ep.init(&udp, &loop, 1, 2, status);
  }
  // Calls onMsg directly and bypasses the loop and the transport.
  void deliver(const std::vector<uint8_t>& bytes) { ep.onMsg(bytes.data(), static_cast<int>(bytes.size())); }
  // The last message of `type` the endpoint sent.
  PeerMessage lastSent(uint8_t type) {
    // Searches newest first, so a repeated request yields its latest random value.
    for (auto it = wire.sent.rbegin(); it != wire.sent.rend(); ++it) {
      PeerMessage m;
      if (decodeMessage(it->data(), static_cast<int>(it->size()), &m) && m.type == type) return m;
    }
    ADD_FAILURE() << "nothing of type " << int(type) << " was sent";
    return PeerMessage{};
  }
  int sentOfType(uint8_t type) {
    int n = 0;
    // Byte 2 is the message type; the two bytes before it are the magic.
    for (const auto& b : wire.sent) n += b.size() > 2 && b[2] == type;
    return n;
  }
  std::vector<ProtocolEvent> drain() {
    std::vector<ProtocolEvent> out;
    ProtocolEvent ev;
    while (ep.getEvent(&ev)) out.push_back(ev);
    return out;
  }
  // Echoes the random value of the newest request. A reply with any other value is ignored.
  void replyToLastRequest() { deliver(simple(kMsgSyncReply, lastSent(kMsgSyncRequest).random)); }
  void handshake() {
    ep.synchronize();
    // Five answered round trips complete the handshake, as the first test counts.
    for (int i = 0; i < 5; ++i) replyToLastRequest();
    ASSERT_TRUE(ep.isRunning());
    // Throws away the handshake events so each test starts with an empty queue.
    drain();
  }

  ManualClock clock{5000};
  Random random{7};
  Wire wire;
  PollLoop loop{clock};
  Udp udp{&wire};
  UdpProtocol ep;
  uint32_t status[4] = {};
};

TEST_F(Endpoint, HandshakeGivesItsEventsInOrderAndAWrongValueStallsIt) {
  ep.synchronize();
  ASSERT_EQ(sentOfType(kMsgSyncRequest), 1);
  // A reply with another value, or one before any request value, changes nothing.
  deliver(simple(kMsgSyncReply, lastSent(kMsgSyncRequest).random ^ 1));
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(ep.state(), UdpProtocol::kSyncing);
  // Requests are repeated after 500 ms while no round trip is done.
  clock.advance(500);
  loop.pump(0);
  EXPECT_EQ(sentOfType(kMsgSyncRequest), 1);
  clock.advance(1);
  loop.pump(0);
  EXPECT_EQ(sentOfType(kMsgSyncRequest), 2);

  for (int i = 0; i < 5; ++i) replyToLastRequest();
  std::vector<ProtocolEvent> evs = drain();
  // Connected comes with the first reply, synchronizing with counts 1 to 4 of 5 comes with the
  // next four, and synchronized comes with the fifth.
  ASSERT_EQ(evs.size(), 6u);
  EXPECT_EQ(evs[0].type, ProtocolEvent::kConnected);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(evs[i].type, ProtocolEvent::kSynchronizing);
    EXPECT_EQ(evs[i].count, i);
    EXPECT_EQ(evs[i].total, 5);
  }
  EXPECT_EQ(evs[5].type, ProtocolEvent::kSynchronized);
  EXPECT_TRUE(ep.isRunning());
  EXPECT_EQ(ep.remoteMagic(), kPeerMagic);
  // The peer's requests are answered with their value.
  deliver(simple(kMsgSyncRequest, 0xBEEF));
  EXPECT_EQ(lastSent(kMsgSyncReply).random, 0xBEEFu);
  // Once the peer's magic is known, a request with another magic goes unanswered.
  const size_t before = wire.sent.size();
  // The request is valid in every other respect, so only its magic keeps it unanswered.
  deliver(simple(kMsgSyncRequest, 0xBEEF, kPeerMagic + 1));
  EXPECT_EQ(wire.sent.size(), before);
}

TEST_F(Endpoint, BeforeTheHandshakeOnlyHandshakeMessagesPass) {
  ep.synchronize();
  // If any of the rejected messages had been taken, this time would have moved.
  const uint32_t heard = ep.lastReceiveTime();
  // Magic 0 is what the remote magic reads before the handshake: it must not open the door.
  for (const auto& msg : {inputMessage(0, {1, 2}, 0, -1, false, 0), simple(kMsgKeepAlive, 0, 0),
                          simple(kMsgQualityReport, 9, 0), inputMessage(0, {1}, 0)}) {
    deliver(msg);
  }
  EXPECT_TRUE(drain().empty());
  // -1 means no input frame has been taken.
  EXPECT_EQ(ep.lastReceivedFrame(), -1);
  EXPECT_EQ(ep.lastReceiveTime(), heard);
  EXPECT_EQ(sentOfType(kMsgQualityReply), 0);
}

TEST_F(Endpoint, InputsArriveOnceEachAndAcknowledgementsClearThePendingOutput) {
  handshake();
  // Frames 1, 2 and 3. The middle value differs from 0x11 in its low byte and in its top byte.
  deliver(inputMessage(1, {0x11, 0x1100000000000022ull, 0x22}));
  std::vector<ProtocolEvent> evs = drain();
  ASSERT_EQ(evs.size(), 3u);
  EXPECT_EQ(evs[0].input.frame, 1);
  EXPECT_EQ(valueOf(evs[0].input), 0x11u);
  EXPECT_EQ(valueOf(evs[1].input), 0x1100000000000022ull);
  EXPECT_EQ(evs[2].input.frame, 3);
  EXPECT_EQ(valueOf(evs[2].input), 0x22u);
  // The same frames again, plus one new: only the new one is an event.
  deliver(inputMessage(1, {0x11, 0x1100000000000022ull, 0x22, 0x23}));
  evs = drain();
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0].input.frame, 4);
  EXPECT_EQ(valueOf(evs[0].input), 0x23u);

  // Our own inputs stay pending until the peer acknowledges past them.
  for (int f = 0; f < 5; ++f) {
    FrameInput in;
    in.init(f, nullptr, kSize);
    in.bits[0] = static_cast<uint8_t>(f);
    ep.sendInput(in);
  }
  EXPECT_EQ(ep.pendingOutput(), 5);
  PeerMessage sent = lastSent(kMsgInput);
  EXPECT_EQ(sent.startFrame, 0u);
  EXPECT_EQ(sent.inputSize, kSize);
  // The acknowledgement sent is the last peer frame received, which is 4.
  EXPECT_EQ(sent.ackFrame(), 4);
  // A message with no frames that only acknowledges 3; afterwards frames 3 and 4 stay pending.
  deliver(inputMessage(5, {}, 0, 3));
  EXPECT_EQ(ep.pendingOutput(), 2);  // frames 3 and 4
  EXPECT_EQ(lastSent(kMsgInput).startFrame, 0u);
  // The next message starts at frame 3, the oldest frame still pending.
  ep.sendInput([] {
    FrameInput in;
    in.init(5, nullptr, kSize);
    return in;
  }());
  EXPECT_EQ(lastSent(kMsgInput).startFrame, 3u);
}

TEST_F(Endpoint, AnInputMessageWithNothingPendingStillCarriesTheAcknowledgement) {
  handshake();
  deliver(inputMessage(0, {5, 6}));
  drain();
  // 201 ms passes the 200 ms without peer input after which pending output is resent.
  clock.advance(201);
  loop.pump(0);  // no input from the peer for 200 ms: the pending output goes again
  PeerMessage m = lastSent(kMsgInput);
  EXPECT_EQ(m.startFrame, 0u);
  EXPECT_EQ(m.inputSize, 0);
  EXPECT_EQ(m.numBits, 0);
  // The peer's frames 0 and 1 arrived, so 1 is acknowledged even though no frame is carried.
  EXPECT_EQ(m.ackFrame(), 1);
  EXPECT_FALSE(m.disconnectRequested());
}

TEST_F(Endpoint, DisconnectRequestedGivesExactlyOneEvent) {
  handshake();
  // The same frame-0 message arrives three times, each with the disconnect flag set.
  for (int i = 0; i < 3; ++i) deliver(inputMessage(0, {1}, 0, -1, true));
  std::vector<ProtocolEvent> evs = drain();
  int disconnects = 0;
  for (const auto& e : evs) disconnects += e.type == ProtocolEvent::kDisconnected;
  EXPECT_EQ(disconnects, 1);
}

TEST_F(Endpoint, SilenceInterruptsAt10SecondsResumesOnTheNextMessageAndDisconnectsOnce) {
  // Interruption is reported after 10 s of silence, and disconnection after 300 s.
  ep.setDisconnectNotifyStart(10000);
  ep.setDisconnectTimeout(300000);
  handshake();
  const uint32_t heard = clock.nowMs();
  // Steps in 50 ms until at least `ms` have passed since the last message heard during the
  // handshake.
  auto runTo = [&](uint32_t ms) {
    while (msBetween(heard, clock.nowMs()) < static_cast<int32_t>(ms)) {
      clock.advance(50);
      loop.pump(0);
    }
  };
  // At exactly 10000 ms of silence there is no event yet; by 10050 ms there is one.
  runTo(10000);
  EXPECT_TRUE(drain().empty());
  runTo(10050);
  std::vector<ProtocolEvent> evs = drain();
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0].type, ProtocolEvent::kInterrupted);
  // 290000 is the 300000 ms timeout minus the 10000 ms already silent.
  EXPECT_EQ(evs[0].disconnectTimeout, 290000);
  runTo(20000);
  EXPECT_TRUE(drain().empty());
  deliver(simple(kMsgKeepAlive));
  evs = drain();
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0].type, ProtocolEvent::kResumed);
  // A second message while already resumed produces no event.
  deliver(simple(kMsgKeepAlive));
  EXPECT_TRUE(drain().empty());

  // Silent again: a second interruption, then one disconnect at the timeout and no more.
  const uint32_t resumed = clock.nowMs();
  // The loop runs past the timeout, then 20 more seconds show the disconnect is reported only
  // once.
  while (msBetween(resumed, clock.nowMs()) <= 300000) {
    clock.advance(1000);
    loop.pump(0);
  }
  for (int i = 0; i < 20; ++i) {
    clock.advance(1000);
    loop.pump(0);
  }
  evs = drain();
  ASSERT_EQ(evs.size(), 2u);
  EXPECT_EQ(evs[0].type, ProtocolEvent::kInterrupted);
  EXPECT_EQ(evs[1].type, ProtocolEvent::kDisconnected);
}

TEST_F(Endpoint, KeepAliveGoesOnlyAfter200MillisecondsWithoutSending) {
  handshake();
  // The first pump after the handshake sends its input resend, quality report and statistics, so
  // these are excluded from the count.
  loop.pump(0);  // first input resend, quality report and statistics
  const int before = sentOfType(kMsgKeepAlive);
  for (int i = 0; i < 15; ++i) {  // sending every 100 ms: never silent long enough
    clock.advance(100);
    FrameInput in;
    in.init(i, nullptr, kSize);
    ep.sendInput(in);
    loop.pump(0);
  }
  EXPECT_EQ(sentOfType(kMsgKeepAlive), before);
  // The next quality report is not due before 2100 ms; acknowledging everything keeps input
  // resends away.
  deliver(inputMessage(0, {}, 0, 100));
  clock.advance(200);
  deliver(inputMessage(0, {}, 0, 100));
  loop.pump(0);
  // 200 ms without sending is not enough; 201 ms brings one keep-alive.
  EXPECT_EQ(sentOfType(kMsgKeepAlive), before);
  clock.advance(1);
  deliver(inputMessage(0, {}, 0, 100));
  loop.pump(0);
  EXPECT_EQ(sentOfType(kMsgKeepAlive), before + 1);
}

TEST_F(Endpoint, OnlyPongsOfOurOwnPingsMeasureTheRoundTrip) {
  handshake();
  loop.pump(0);
  const uint32_t ping = lastSent(kMsgQualityReport).ping;
  // The report's ping field holds the send time in milliseconds.
  EXPECT_EQ(ping, clock.nowMs());
  clock.advance(80);
  // A pong that matches no ping sent here is ignored.
  deliver(simple(kMsgQualityReply, ping + 1));  // not ours
  EXPECT_EQ(ep.roundTripTime(), 0u);
  deliver(simple(kMsgQualityReply, clock.nowMs() + 100000));  // from the future
  EXPECT_EQ(ep.roundTripTime(), 0u);
  deliver(simple(kMsgQualityReply, ping));
  // 80 ms passed between the ping and its pong.
  EXPECT_EQ(ep.roundTripTime(), 80u);
  clock.advance(50);
  // Had the duplicate counted, the round trip would read 130.
  deliver(simple(kMsgQualityReply, ping));  // a duplicate counts once
  EXPECT_EQ(ep.roundTripTime(), 80u);
  // The peer's report is answered with its ping and gives its advantage, sign-extended.
  PeerMessage report;
  report.magic = kPeerMagic;
  report.type = kMsgQualityReport;
  report.frameAdvantage = -5;
  report.ping = 0xDEAD;
  std::vector<uint8_t> bytes;
  encodeMessage(report, bytes);
  deliver(bytes);
  // The reply's pong echoes the report's ping.
  EXPECT_EQ(lastSent(kMsgQualityReply).pong, 0xDEADu);
  EXPECT_EQ(ep.remoteFrameAdvantage(), -5);
  // Frame advantage: last received frame + rtt x 59 / 1000 - our frame.
  deliver(inputMessage(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  ep.setLocalFrameNumber(12);
  EXPECT_EQ(ep.localFrameAdvantage(), 10 + 80 * 59 / 1000 - 12);
}

TEST_F(Endpoint, TheFirstStatisticsUpdateReportsZeroKilobytes) {
  handshake();
  // The first statistics update reports 0 kbps sent.
  loop.pump(0);
  NetworkStats s;
  ep.getNetworkStats(&s);
  EXPECT_EQ(s.kbpsSent, 0);
  // The peer never acknowledges, so all 30 inputs stay queued and each message grows.
  for (int i = 0; i < 30; ++i) {
    clock.advance(100);
    FrameInput in;
    in.init(i, nullptr, kSize);
    in.bits[1] = static_cast<uint8_t>(i);
    ep.sendInput(in);
    loop.pump(0);
  }
  ep.getNetworkStats(&s);
  EXPECT_GT(s.kbpsSent, 0);
  EXPECT_EQ(s.sendQueueLength, 30);
}

// ---- Malformed datagrams ----------------------------------------------------------------

std::vector<uint8_t> withByte(std::vector<uint8_t> v, size_t at, uint8_t value) {
  // at() throws instead of growing the vector when the offset is past the end.
  v.at(at) = value;
  return v;
}
std::vector<uint8_t> truncated(std::vector<uint8_t> v, size_t n) {
  v.resize(n);
  return v;
}
// Bytes 27 and 28 hold the bit count, low byte first. Byte 29 holds the input size and the bits
// start at byte 30, which is why the cases subtract 30.
std::vector<uint8_t> withNumBits(std::vector<uint8_t> v, uint16_t bits) {
  v.at(27) = static_cast<uint8_t>(bits);
  v.at(28) = static_cast<uint8_t>(bits >> 8);
  return v;
}
// Frames of no change: one 0 bit each.
std::vector<uint8_t> emptyFrames(int32_t start, int count) {
  PeerMessage m;
  m.magic = kPeerMagic;
  m.type = kMsgInput;
  m.startFrame = static_cast<uint32_t>(start);
  m.inputSize = kSize;
  m.setAck(false, -1);
  m.numBits = static_cast<uint16_t>(count);
  std::vector<uint8_t> out;
  encodeMessage(m, out);
  return out;
}
// One frame with one change record of bit `index`, not closed by its 0 bit when `open`.
std::vector<uint8_t> oneRecord(int index, bool open = false) {
  PeerMessage m;
  m.magic = kPeerMagic;
  m.type = kMsgInput;
  m.startFrame = 0;
  m.inputSize = kSize;
  m.setAck(false, -1);
  int offset = 0;
  writeBitOne(m.bits, &offset);
  writeBitOne(m.bits, &offset);
  writeBitIndex(m.bits, &offset, index);
  if (!open) writeBitZero(m.bits, &offset);
  m.numBits = static_cast<uint16_t>(offset);
  std::vector<uint8_t> out;
  encodeMessage(m, out);
  return out;
}

TEST_F(Endpoint, MalformedDatagramsAreDroppedAndChangeNothing) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool afterFirstInputs;  // frames 0..3 already received
  };
  const std::vector<uint8_t> good = inputMessage(0, {1, 2});
  // The bit-count cases point past the payload or at huge counts. Index 64 is the first index past
  // 8 bytes of input. The start-frame cases start too late or below zero. The gap case starts at 5
  // after frames 0 to 3 and skips 4. The window case goes two frames past the remote input window.
  const std::vector<Case> cases = {
      {"shorter than a header", {0x21, 0x4D}, false},
      {"sync request short for its type", truncated(simple(kMsgSyncRequest, 1), 6), false},
      {"sync reply long for its type", [] { auto v = simple(kMsgSyncReply, 1); v.push_back(0); return v; }(), false},
      {"quality report short", truncated(simple(kMsgQualityReport, 1), 7), false},
      {"quality reply short", truncated(simple(kMsgQualityReply, 1), 6), false},
      {"keep-alive long", [] { auto v = simple(kMsgKeepAlive); v.push_back(1); return v; }(), false},
      {"input header short", truncated(good, 29), false},
      {"input bits past the payload", withNumBits(good, static_cast<uint16_t>((good.size() - 30) * 8 + 1)), false},
      {"input bits 4096", withNumBits(good, 4096), false},
      {"input bits 65535", withNumBits(good, 65535), false},
      {"another input size", withByte(good, 29, kSize + 1), false},
      {"input size 255", withByte(good, 29, 255), false},
      {"change index 64 for 8 bytes", oneRecord(64), false},
      {"change index 255", oneRecord(255), false},
      {"frame without its closing bit", oneRecord(3, true), false},
      {"first frame 1 000 000", inputMessage(1000000, {1}), false},
      {"first frame past any delay", inputMessage(kMaxFrameDelay + 1, {1}), false},
      {"negative start frame", inputMessage(-5, {1}), false},
      {"a gap after frame 3", inputMessage(5, {9}, 4), true},
      {"4095 frames in one message", emptyFrames(0, 4095), false},
      {"frames past the window", emptyFrames(4, kRemoteInputWindow + 2), true},
      {"type 0", simple(kMsgInvalid), false},
      {"type 7", simple(7), false},
      {"type 255", simple(255), false},
      {"input with another magic", inputMessage(4, {9}, 4, -1, false, kPeerMagic + 1), true},
  };
  // Each case gets a new endpoint so that nothing dropped or taken in one case affects the next.
  // The clock, random source, Udp and Wire are shared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wire.sent.clear();
    UdpProtocol fresh;
    ProtocolEnvironment env;
    env.clock = &clock;
    env.random = &random;
    env.inputSize = kSize;
    fresh.setEnvironment(env);
    fresh.init(&udp, nullptr, 1, 2, status);
    fresh.synchronize();
    for (int i = 0; i < 5; ++i) {
      std::vector<uint8_t> r = simple(kMsgSyncReply, lastSent(kMsgSyncRequest).random);
      fresh.onMsg(r.data(), static_cast<int>(r.size()));
    }
    ASSERT_TRUE(fresh.isRunning());
    // Cases that need an input stream already running first receive frames 0 to 3.
    if (c.afterFirstInputs) {
      std::vector<uint8_t> first = inputMessage(0, {1, 2, 3, 4});
      fresh.onMsg(first.data(), static_cast<int>(first.size()));
    }
    // The loop empties the event queue so that eventCount measures only what the bad datagram
    // adds.
    ProtocolEvent ev;
    while (fresh.getEvent(&ev)) {
    }
    // If the bad datagram were taken, the receive time would show this 10 ms step.
    clock.advance(10);
    const int32_t lastFrame = fresh.lastReceivedFrame();
    const uint32_t heard = fresh.lastReceiveTime();
    const int dropped = fresh.droppedMessages();
    const size_t sent = wire.sent.size();
    fresh.onMsg(c.bytes.data(), static_cast<int>(c.bytes.size()));
    // Every case must count as exactly one dropped message and leave the frame, the time, the
    // events and the sent datagrams unchanged.
    EXPECT_EQ(fresh.droppedMessages(), dropped + 1);
    EXPECT_EQ(fresh.eventCount(), 0);
    EXPECT_EQ(fresh.lastReceivedFrame(), lastFrame);
    EXPECT_EQ(fresh.lastReceiveTime(), heard);
    EXPECT_EQ(wire.sent.size(), sent);
  }
  // The well-formed message these were made from is taken.
  handshake();
  deliver(good);
  // Frames 0 and 1 each give one event, and nothing is counted as dropped.
  EXPECT_EQ(drain().size(), 2u);
  EXPECT_EQ(ep.droppedMessages(), 0);
}

}  // namespace
