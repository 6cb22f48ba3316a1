// Replays on the real machine with the stand-in ROM set: record, write, read back and play back;
// the ".rec" layout; names; and hostile files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ReplayRecord.h"
#include "host_test_util.h"

// Largest single allocation while tracking is on: a hostile size must never reach the allocator.
namespace {
// Switched on only around the load under test, so allocations made elsewhere in the test are not
// counted.
std::atomic<bool> g_trackAllocations{false};
std::atomic<size_t> g_largestAllocation{0};
}  // namespace

// The replacements below pair with each other (malloc and free); GCC does not see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  // Relaxed order is enough for a single maximum. When compare_exchange_weak fails it reloads
  // seen, so the loop ends once the stored value is at least size or the store succeeds.
  if (g_trackAllocations.load(std::memory_order_relaxed)) {
    size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
    }
  }
  // malloc(0) may return null, so a zero-byte request asks for one byte instead of throwing
  // bad_alloc.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Array allocations go through the same tracking path.
void* operator new[](size_t size) { return operator new(size); }
// All four deletes release with free, to match the malloc above, sized or not.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using hosttest::bootedMachine;
using hosttest::DocumentsTest;
using hosttest::stateChecksum;
using Frame = std::array<uint8_t, 16>;

// Reads a little-endian 32-bit value. The top byte is widened to uint32_t before the shift by 24,
// so a byte of 0x80 or more does not shift into an int's sign bit.
uint32_t le32(const std::vector<uint8_t>& d, size_t o) {
  return d[o] | (d[o + 1] << 8) | (d[o + 2] << 16) | (static_cast<uint32_t>(d[o + 3]) << 24);
}
// Writes v little-endian, low byte first, the same order le32 reads.
void put32(std::vector<uint8_t>& d, size_t o, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[o + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Two players' input records for frame i: buttons held for stretches of frames (shots, moves,
// player 2's keys) and analog positions, the same for the same i.
Frame scriptedFrame(int i) {
  static const uint32_t kMoves[] = {0x0, 0x8, 0x4, 0x1, 0x2, 0x9, 0x6, 0x5};
  Frame f{};
  for (int player = 0; player < 2; ++player) {
    // The seed changes only when i / (7 + 5 * player) does: player 1 holds the same input for
    // frames 0..6, and player 2 for frames 0..11. That gives the held stretches.
    const uint32_t seed = static_cast<uint32_t>(i / (7 + 5 * player)) * 2654435761u + player * 40503u;
    // Separate bit windows of the seed pick the move, the A, B and C bits, and the x and y
    // positions, so they vary independently.
    uint32_t buttons = kMoves[(seed >> 7) % 8];
    if ((seed >> 13) % 3 == 0) buttons |= 0x100;   // A: fire
    if ((seed >> 17) % 11 == 0) buttons |= 0x200;  // B: the other palette bank and the chime
    if ((seed >> 19) % 5 == 0) buttons |= 0x400;
    const uint16_t x = static_cast<uint16_t>((seed >> 3) % 512), y = static_cast<uint16_t>((seed >> 11) % 512);
    // Each player's 8-byte record holds the button word in bytes 0..3, x in bytes 4..5 and y in
    // bytes 6..7, all little-endian, with player 2 starting at byte 8.
    uint8_t* r = f.data() + 8 * player;
    for (int b = 0; b < 4; ++b) r[b] = static_cast<uint8_t>(buttons >> (8 * b));
    r[4] = static_cast<uint8_t>(x);
    r[5] = static_cast<uint8_t>(x >> 8);
    r[6] = static_cast<uint8_t>(y);
    r[7] = static_cast<uint8_t>(y >> 8);
  }
  return f;
}

// What the frame step does with the 16 bytes: player 1's record, then player 2's.
void applyFrame(VexaEmulator& emu, const uint8_t* bytes) {
  // Decodes the layout scriptedFrame writes, reading x and y as signed 16-bit values.
  for (int player = 1; player <= 2; ++player) {
    const uint8_t* r = bytes + 8 * (player - 1);
    const uint32_t buttons = r[0] | (r[1] << 8) | (r[2] << 16) | (static_cast<uint32_t>(r[3]) << 24);
    const int16_t x = static_cast<int16_t>(r[4] | (r[5] << 8)), y = static_cast<int16_t>(r[6] | (r[7] << 8));
    emu.setPlayerButtons(player, buttons);
    emu.setPlayerAnalog(player, x, y);
  }
}

class Replays : public DocumentsTest {
 protected:
  // bootedMachine gives a freshly booted machine, and the 30 frames move it past the first frames
  // before any recording starts.
  void SetUp() override {
    DocumentsTest::SetUp();
    emu_ = &bootedMachine();
    for (int i = 0; i < 30; ++i) ASSERT_EQ(emu_->runFrame(true, true, false), 0);
  }
  // A short recording's file bytes.
  std::vector<uint8_t> shortRecording(int frames) {
    // The arguments after the frame size become stage 4, difficulty 1, no player 2 and main game
    // mode 2, which HeaderOnlyLeavesTheMachineAlone reads back.
    ReplayRecord rec(*emu_, 16, 4, 1, false, 2);
    for (int i = 0; i < frames; ++i) {
      Frame f = scriptedFrame(i);
      EXPECT_TRUE(rec.storeFrame(i, f.data()));
    }
    return rec.serialize();
  }
  VexaEmulator* emu_ = nullptr;
};

TEST_F(Replays, RecordWriteReadAndPlayBackThreeThousandSixHundredFrames) {
  constexpr int kFrames = 3600;
  // The recording keeps the machine state from when it is constructed: the state saved right after
  // is what the file carries at its end, even though 3600 frames run before it is written.
  ReplayRecord rec(*emu_, 16, 3, 2, true, 1);
  const std::vector<uint8_t> startState = [&] {
    std::vector<uint8_t> s(static_cast<size_t>(emu_->getStateSize()));
    int n = static_cast<int>(s.size());
    EXPECT_TRUE(emu_->saveState(s.data(), &n, false));
    s.resize(static_cast<size_t>(n));
    return s;
  }();
  std::vector<uint32_t> sums;
  // Capacity starts at 512 frames and doubles when a store goes past it, so frame 513 grows it to
  // 1024 and 3600 frames end at 4096.
  std::vector<std::pair<int, int>> growth;  // (frames stored, capacity) whenever it changes
  for (int i = 0; i < kFrames; ++i) {
    const Frame f = scriptedFrame(i);
    ASSERT_TRUE(rec.storeFrame(i, f.data()));
    if (growth.empty() || growth.back().second != rec.getCapacityFrames()) {
      growth.emplace_back(i + 1, rec.getCapacityFrames());
    }
    applyFrame(*emu_, f.data());
    ASSERT_EQ(emu_->runFrame(true, true, false), 0);
    sums.push_back(stateChecksum(*emu_));
  }
  EXPECT_EQ(growth, (std::vector<std::pair<int, int>>{{1, 512}, {513, 1024}, {1025, 2048}, {2049, 4096}}));
  EXPECT_EQ(rec.getFrameCount(), kFrames);
  // The input changed the game: not every frame is alike.
  EXPECT_NE(sums[100], sums[kFrames - 1]);

  std::string name;
  ASSERT_TRUE(rec.writeFile(&name)) << rec.lastError();
  EXPECT_EQ(name, ReplayRecord::fileNameFor(rec.getCreationTime()));

  // Field offsets of the file.
  const std::vector<uint8_t> file = hosttest::readBytes(docs_ / name);
  // A 44-byte header plus 3600 frames of 16 bytes (57600) come before the compressed state.
  ASSERT_GE(file.size(), 44u + 57600u);
  // The header fields are little-endian: version at 0, input bytes at 4, frame count at 8, stage
  // at 12, difficulty at 16, main mode at 20, player 2 flag at 24 with three zero bytes after it,
  // 64-bit creation time at 28 (low word first), compressed state size at 36, and a zero word at
  // 40.
  const uint32_t stateSize = le32(file, 36);
  EXPECT_EQ(file.size(), 44u + 57600u + stateSize);
  EXPECT_EQ(le32(file, 0), 1u);
  EXPECT_EQ(le32(file, 4), 57600u);
  EXPECT_EQ(le32(file, 8), 3600u);
  EXPECT_EQ(le32(file, 12), 3u);
  EXPECT_EQ(le32(file, 16), 2u);
  EXPECT_EQ(le32(file, 20), 1u);
  EXPECT_EQ(file[24], 1);
  EXPECT_EQ(file[25] | file[26] | file[27], 0);
  EXPECT_EQ(le32(file, 28) | (static_cast<uint64_t>(le32(file, 32)) << 32),
            static_cast<uint64_t>(rec.getCreationTime()));
  EXPECT_EQ(le32(file, 40), 0u);
  // Frame i is stored at 44 + 16 * i.
  for (int i : {0, 1, 1234, kFrames - 1}) {
    const Frame f = scriptedFrame(i);
    EXPECT_EQ(std::memcmp(file.data() + 44 + 16 * i, f.data(), 16), 0) << "frame " << i;
  }
  // The state at the end is the machine's compressed start state.
  std::vector<uint8_t> inflated(static_cast<size_t>(emu_->getStateSize()));
  // The output buffer is the full uncompressed state size; uncompress writes the length it
  // actually produced back into n.
  uLongf n = static_cast<uLongf>(inflated.size());
  ASSERT_EQ(uncompress(inflated.data(), &n, file.data() + 44 + 57600, stateSize), Z_OK);
  inflated.resize(n);
  EXPECT_EQ(inflated, startState);

  // Somewhere else entirely, then back through the file.
  for (int i = 0; i < 100; ++i) {
    // Playing 100 frames with other input moves the machine away from the start state, so matching
    // checksums below show that the load restored it.
    emu_->setPlayerButtons(1, 0x108);
    emu_->runFrame(false, false, false);
  }
  std::unique_ptr<ReplayRecord> play(ReplayRecord::loadFromFile(*emu_, name, false));
  ASSERT_TRUE(play->isLoaded()) << play->lastError();
  ASSERT_EQ(play->getFrameCount(), kFrames);
  EXPECT_EQ(play->getStage(), 3);
  EXPECT_EQ(play->getDifficulty(), 2);
  EXPECT_EQ(play->getMainGameMode(), 1);
  EXPECT_TRUE(play->getPlayer2Flag());
  EXPECT_EQ(play->getCreationTime(), rec.getCreationTime());
  for (int i = 0; i < kFrames; ++i) {
    Frame f{};
    ASSERT_TRUE(play->fetchFrame(i, f.data()));
    applyFrame(*emu_, f.data());
    ASSERT_EQ(emu_->runFrame(true, true, false), 0);
    ASSERT_EQ(stateChecksum(*emu_), sums[i]) << "playback leaves the recording at frame " << i;
  }
  // The checksums see both players' input: the same playback with player 2's A flipped on one
  // frame leaves the recording there.
  std::unique_ptr<ReplayRecord> again(ReplayRecord::loadFromFile(*emu_, name, false));
  ASSERT_TRUE(again->isLoaded());
  int firstDifference = -1;
  // Reloading restores the start state again, so frames 0..49 must still match and the first
  // mismatch must be exactly frame 50. Byte 9 is the second byte of player 2's button word, so bit
  // 0x01 there is 0x100.
  for (int i = 0; i < 200 && firstDifference < 0; ++i) {
    Frame f{};
    ASSERT_TRUE(again->fetchFrame(i, f.data()));
    if (i == 50) f[9] ^= 0x01;  // player 2's button word, bit 0x100
    applyFrame(*emu_, f.data());
    ASSERT_EQ(emu_->runFrame(true, true, false), 0);
    if (stateChecksum(*emu_) != sums[i]) firstDifference = i;
  }
  EXPECT_EQ(firstDifference, 50);

  // Fetches out of range fail and leave the buffer as it was; the 0xAB bytes at both ends show
  // nothing was written.
  Frame untouched;
  untouched.fill(0xAB);
  EXPECT_FALSE(play->fetchFrame(kFrames, untouched.data()));
  EXPECT_FALSE(play->fetchFrame(-1, untouched.data()));
  EXPECT_EQ(untouched[0], 0xAB);
  EXPECT_EQ(untouched[15], 0xAB);
}

TEST_F(Replays, StoreFrameBoundsAndGaps) {
  // Nothing is allocated before the first frame is stored: the capacity is 0.
  ReplayRecord rec(*emu_, 16, 0, 0, false, 0);
  const Frame f = scriptedFrame(3);
  EXPECT_FALSE(rec.storeFrame(-1, f.data()));
  // kMaxFrames itself is refused, so valid indices are 0..kMaxFrames-1.
  EXPECT_FALSE(rec.storeFrame(ReplayRecord::kMaxFrames, f.data()));
  EXPECT_EQ(rec.getFrameCount(), 0);
  EXPECT_EQ(rec.getCapacityFrames(), 0);
  // Storing frame 5 first makes the count 6, and frames 0..4 read back as zero bytes.
  ASSERT_TRUE(rec.storeFrame(5, f.data()));
  EXPECT_EQ(rec.getFrameCount(), 6);
  Frame out{};
  out.fill(0xEE);
  ASSERT_TRUE(rec.fetchFrame(2, out.data()));
  EXPECT_EQ(out, Frame{}) << "a skipped frame reads as no input";
  ASSERT_TRUE(rec.fetchFrame(5, out.data()));
  EXPECT_EQ(out, f);
  // Storing an earlier frame again keeps the count.
  ASSERT_TRUE(rec.storeFrame(1, f.data()));
  EXPECT_EQ(rec.getFrameCount(), 6);
  // Any size asked for is recorded as the format's 16 bytes.
  ReplayRecord odd(*emu_, 40, 0, 0, false, 0);
  EXPECT_EQ(odd.getBytesPerFrame(), 16);
}

struct NameCase {
  const char* tz;
  int64_t time;
  const char* name;
};

// Names are local time as YYYYMMDDhhmm plus ".rec". Time 0 in JST-9 is 09:00 on 1 Jan 1970, and in
// EST5 it is 19:00 the day before.
TEST(ReplayNames, LocalTimeZeroPadded) {
  // tzset changes the zone for the whole process, so the old TZ is put back afterwards, or unset
  // if there was none.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  const std::vector<NameCase> cases = {
      {"UTC0", 0, "197001010000.rec"},
      {"UTC0", 1772694599, "202603050709.rec"},
      {"JST-9", 0, "197001010900.rec"},
      {"EST5", 0, "196912311900.rec"},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(ReplayRecord::fileNameFor(c.time), c.name) << c.tz << " " << c.time;
  }
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// Each write takes the next free minute's name: t, then t+60, then skips t+120, which already
// holds a foreign file, and uses t+180. The four files listed are those three and the foreign one.
TEST_F(Replays, WriteNeverReplacesAFileAndReportsFailure) {
  ReplayRecord rec(*emu_, 16, 1, 1, false, 0);
  const Frame f = scriptedFrame(0);
  ASSERT_TRUE(rec.storeFrame(0, f.data()));
  const int64_t t = rec.getCreationTime();
  // Someone else's file two minutes on.
  hosttest::writeText(docs_ / ReplayRecord::fileNameFor(t + 120), "not mine");

  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string name;
    ASSERT_TRUE(rec.writeFile(&name)) << rec.lastError();
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{ReplayRecord::fileNameFor(t), ReplayRecord::fileNameFor(t + 60),
                                             ReplayRecord::fileNameFor(t + 180)}));
  EXPECT_EQ(hosttest::readText(docs_ / ReplayRecord::fileNameFor(t + 120)), "not mine");
  const auto bytes = rec.serialize();
  for (const auto& n : names) EXPECT_EQ(hosttest::readBytes(docs_ / n), bytes) << n;
  EXPECT_EQ(listReplayFiles().size(), 4u) << "no temporary files beside them";

  // With Documents pointing at a folder that does not exist, the write fails, and its error text
  // names that path.
  setDocumentsDir((root_ / "gone").c_str());
  EXPECT_FALSE(rec.writeFile());
  EXPECT_NE(rec.lastError().find("gone"), std::string::npos) << rec.lastError();
}

struct HostileRec {
  const char* label;
  std::function<void(std::vector<uint8_t>&)> mutate;
};

// Each file is refused, the machine keeps its state, and nothing is allocated from a size the
// file claims but does not hold.
TEST_F(Replays, HostileFilesAreRefused) {
  // Twenty frames make 320 bytes of input, so the compressed state starts at byte 44 + 320 = 364.
  const std::vector<uint8_t> good = shortRecording(20);
  const uint32_t stateSize = le32(good, 36);
  const std::vector<HostileRec> cases = {
      {"version 2", [](auto& d) { put32(d, 0, 2); }},
      {"version 0", [](auto& d) { put32(d, 0, 0); }},
      {"empty file", [](auto& d) { d.clear(); }},
      {"short header", [](auto& d) { d.resize(30); }},
      {"total is half of frameCount x 16", [](auto& d) { put32(d, 4, 20 * 8); }},
      {"total one past frameCount x 16", [](auto& d) { put32(d, 4, 20 * 16 + 1); }},
      {"32 bytes a frame (would overflow the 16-byte record)", [](auto& d) { put32(d, 8, 10); }},
      {"negative counts", [](auto& d) { put32(d, 4, static_cast<uint32_t>(-16)); put32(d, 8, static_cast<uint32_t>(-1)); }},
      {"huge consistent counts", [](auto& d) { put32(d, 4, 134217727u * 16); put32(d, 8, 134217727u); }},
      {"frameCount x 16 wraps to the total", [](auto& d) { put32(d, 4, 0); put32(d, 8, 0x10000000u); }},
      {"state size past the file", [=](auto& d) { put32(d, 36, stateSize + 1); }},
      {"state size past any compressed state", [](auto& d) { put32(d, 36, 0xFFFFFFFFu); }},
      {"state size 0", [](auto& d) { put32(d, 36, 0); }},
      {"file cut inside the state", [](auto& d) { d.erase(d.end() - 10, d.end()); }},
      {"file cut inside the inputs", [](auto& d) { d.resize(44 + 100); }},
      {"corrupt compressed state", [](auto& d) {
         // Flips every 97th byte from 20 bytes into the state up to 8 bytes before the end, so the
         // state no longer inflates correctly.
         for (size_t i = 44 + 320 + 20; i < d.size() - 8; i += 97) d[i] ^= 0x5A;
       }},
      {"a compressed stream that is no machine state", [](auto& d) {
         // 5000 bytes of 7 compress to a valid zlib stream that inflates without error but is not
         // a machine state; the header's state size is set to the compressed length.
         std::vector<uint8_t> junk(5000, 7);
         uLongf n = compressBound(5000);
         std::vector<uint8_t> z(n);
         compress2(z.data(), &n, junk.data(), 5000, 1);
         d.resize(44 + 320);
         d.insert(d.end(), z.begin(), z.begin() + static_cast<long>(n));
         put32(d, 36, static_cast<uint32_t>(n));
       }},
  };
  // Every case compares against this checksum, since a refused load must not change the machine.
  const uint32_t before = stateChecksum(*emu_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<uint8_t> bytes = good;
    c.mutate(bytes);
    hosttest::writeBytes(docs_ / "hostile.rec", bytes.data(), bytes.size());
    // The raw pointer is taken between the two switches, so only the load's own allocations are
    // measured.
    ReplayRecord* raw = nullptr;
    g_largestAllocation = 0;
    g_trackAllocations = true;
    raw = ReplayRecord::loadFromFile(*emu_, "hostile.rec", false);
    g_trackAllocations = false;
    std::unique_ptr<ReplayRecord> rec(raw);
    EXPECT_FALSE(rec->isLoaded());
    EXPECT_FALSE(rec->lastError().empty());
    // No allocation may exceed the file's real size plus 4096 bytes. A size claimed in the header,
    // such as 134217727 frames, would exceed this.
    EXPECT_LE(g_largestAllocation.load(), bytes.size() + 4096);
    Frame f{};
    // A refused record returns no frames.
    EXPECT_FALSE(rec->fetchFrame(0, f.data()));
    EXPECT_EQ(stateChecksum(*emu_), before);
  }
}

// Five extra frames make the machine differ from the file's start state, so any restore from a
// header-only read would change the checksum.
TEST_F(Replays, HeaderOnlyLeavesTheMachineAlone) {
  const std::vector<uint8_t> good = shortRecording(20);
  hosttest::writeBytes(docs_ / "r.rec", good.data(), good.size());
  for (int i = 0; i < 5; ++i) emu_->runFrame(false, false, false);
  const uint32_t before = stateChecksum(*emu_);
  std::unique_ptr<ReplayRecord> rec(ReplayRecord::loadFromFile(*emu_, "r.rec", true));
  EXPECT_TRUE(rec->hasHeader());
  EXPECT_FALSE(rec->isLoaded());
  EXPECT_EQ(rec->getStage(), 4);
  EXPECT_EQ(rec->getDifficulty(), 1);
  EXPECT_EQ(rec->getFrameCount(), 20);
  EXPECT_EQ(stateChecksum(*emu_), before);

  // The same reader refuses a bad header in the list as well, and a missing file is empty.
  std::vector<uint8_t> bad = good;
  // 7 input bytes cannot match 20 frames of 16 bytes each.
  put32(bad, 4, 7);
  hosttest::writeBytes(docs_ / "bad.rec", bad.data(), bad.size());
  std::unique_ptr<ReplayRecord> badRec(ReplayRecord::loadFromFile(*emu_, "bad.rec", true));
  EXPECT_FALSE(badRec->hasHeader());
  EXPECT_EQ(badRec->getFrameCount(), 0);
  // A named pipe with no writer: the test only gets past this load if the reader does not wait on
  // the pipe, and it yields no header.
  ASSERT_EQ(mkfifo((docs_ / "pipe.rec").c_str(), 0600), 0);
  std::unique_ptr<ReplayRecord> pipe(ReplayRecord::loadFromFile(*emu_, "pipe.rec", false));
  EXPECT_FALSE(pipe->hasHeader());
  // A missing file gives an empty record, with stage 0.
  std::unique_ptr<ReplayRecord> none(ReplayRecord::loadFromFile(*emu_, "none.rec", true));
  EXPECT_FALSE(none->hasHeader());
  EXPECT_EQ(none->getStage(), 0);

  // A replay without frames is still a replay.
  const std::vector<uint8_t> empty = shortRecording(0);
  // A zero-frame recording still loads fully, with a frame count of 0.
  hosttest::writeBytes(docs_ / "empty.rec", empty.data(), empty.size());
  std::unique_ptr<ReplayRecord> zero(ReplayRecord::loadFromFile(*emu_, "empty.rec", false));
  EXPECT_TRUE(zero->isLoaded()) << zero->lastError();
  EXPECT_EQ(zero->getFrameCount(), 0);
}

}  // namespace
