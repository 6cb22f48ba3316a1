// The match wire format on its own: the hello, the picker's answer, the reliable framing, the
// name hash, addresses and display names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "match_wire.h"

namespace {

using namespace match;

// The name holds a two-byte UTF-8 character, so the byte length (4) differs from the character
// count, and the digest gets a varying byte pattern, so that misplaced bytes show.
Hello sampleHello() {
  Hello h;
  h.udpPort = 40123;
  h.peerId = 0x1234567;
  h.name = "Zoë";
  h.romSet = "corvane";
  for (std::size_t i = 0; i < h.digest.size(); ++i) h.digest[i] = static_cast<uint8_t>(i * 7);
  return h;
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning void.
std::vector<uint8_t> bytes(const Hello& h) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(encodeHello(h, out));
  return out;
}

TEST(Hello, RoundTrips) {
  const Hello h = sampleHello();
  const auto wire = bytes(h);
  Hello back;
  std::string why;
  ASSERT_TRUE(decodeHello(wire.data(), wire.size(), back, &why)) << why;
  EXPECT_EQ(back.version, kProtocolVersion);
  EXPECT_EQ(back.udpPort, h.udpPort);
  EXPECT_EQ(back.peerId, h.peerId);
  EXPECT_EQ(back.name, h.name);
  EXPECT_EQ(back.romSet, h.romSet);
  EXPECT_EQ(back.digest, h.digest);
}

TEST(Hello, RefusesEveryMalformedForm) {
  const auto good = bytes(sampleHello());
  // Offset of the name's length byte; the name's bytes follow it, then the ROM-set name's length
  // byte.
  const std::size_t nameAt = 12;
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"tag only", {'h', 'e', 'l', 'o'}});
  auto wrongTag = good;
  wrongTag[0] = 'H';
  cases.push_back({"wrong tag", wrongTag});
  // The digest is the last field, so dropping the final byte cuts into it.
  cases.push_back({"cut in the digest", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  auto longer = good;
  longer.push_back(0);
  cases.push_back({"a byte too many", longer});
  auto zeroName = good;
  zeroName[nameAt] = 0;
  cases.push_back({"empty name", zeroName});
  auto hugeName = good;
  // A length of 200 reaches past the end of the encoded hello.
  hugeName[nameAt] = 200;
  cases.push_back({"name length past the end", hugeName});
  auto badUtf8 = good;
  badUtf8[nameAt + 1] = 0xC0;  // overlong lead byte
  cases.push_back({"name not UTF-8", badUtf8});
  auto control = good;
  control[nameAt + 1] = '\n';
  cases.push_back({"control character in the name", control});
  auto noPort = good;
  // Bytes 6 and 7 hold the UDP port.
  noPort[6] = noPort[7] = 0;
  cases.push_back({"UDP port 0", noPort});
  auto romSpace = good;
  // For the sample, good[12] is 4 (the bytes of "Zoë"), so the index is 12 + 1 + 4 + 1 = 18, the
  // first byte of "corvane" after its length byte.
  romSpace[nameAt + 1 + good[nameAt] + 1] = ' ';
  cases.push_back({"ROM-set name with a space", romSpace});
  // Each case must also leave the output untouched, so a failed decode never half-fills a Hello.
  for (const Case& c : cases) {
    Hello out;
    out.name = "untouched";
    EXPECT_FALSE(decodeHello(c.data.data(), c.data.size(), out)) << c.what;
    EXPECT_EQ(out.name, "untouched") << c.what;
  }
}

// An over-long name or an empty ROM-set name is refused at encoding, so no hello is sent that the
// other side would reject.
TEST(Hello, EncodingRefusesNamesThatWouldNotDecode) {
  Hello h = sampleHello();
  std::vector<uint8_t> out;
  h.name = std::string(kMaxNameBytes + 1, 'a');
  EXPECT_FALSE(encodeHello(h, out));
  h.name = "ok";
  h.romSet = "";
  EXPECT_FALSE(encodeHello(h, out));
}

// The refusal a host sends in place of its hello: the tag and one known reason byte, nothing else.
TEST(Refusal, HasItsExactLayoutAndRefusesEveryOtherForm) {
  std::vector<uint8_t> wire;
  encodeRefusal(Refusal::kRomImages, wire);
  // The tag "deny" followed by the reason byte, which is 3 for kRomImages.
  EXPECT_EQ(wire, (std::vector<uint8_t>{'d', 'e', 'n', 'y', 3}));
  for (Refusal r : {Refusal::kVersion, Refusal::kRomSet, Refusal::kRomImages}) {
    encodeRefusal(r, wire);
    // The output starts with a different value, so a decode that wrote nothing would fail the
    // comparison.
    Refusal back = r == Refusal::kVersion ? Refusal::kRomSet : Refusal::kVersion;
    ASSERT_TRUE(decodeRefusal(wire.data(), wire.size(), back));
    EXPECT_EQ(back, r);
  }
  const struct {
    const char* what;
    std::vector<uint8_t> data;
  } cases[] = {
      {"empty", {}},
      {"the tag alone", {'d', 'e', 'n', 'y'}},
      {"reason 0", {'d', 'e', 'n', 'y', 0}},
      {"an unknown reason", {'d', 'e', 'n', 'y', 4}},
      {"a byte too many", {'d', 'e', 'n', 'y', 1, 0}},
      {"another tag", {'D', 'e', 'n', 'y', 1}},
  };
  for (const auto& c : cases) {
    Refusal out = Refusal::kRomSet;
    EXPECT_FALSE(decodeRefusal(c.data.data(), c.data.size(), out)) << c.what;
    EXPECT_EQ(out, Refusal::kRomSet) << c.what;
  }
  // A peer that predates it reads no hello there.
  encodeRefusal(Refusal::kVersion, wire);
  Hello h;
  EXPECT_FALSE(decodeHello(wire.data(), wire.size(), h));
}

// The picker's answer: little-endian port, the name's length, the name, and nothing more.
TEST(PickerAnswer, RoundTripsWithItsExactLayout) {
  std::vector<uint8_t> wire;
  // Tag "cva!", port 0x1234 stored low byte first, length 4 because ë takes the two UTF-8 bytes C3
  // AB.
  ASSERT_TRUE(encodePickerAnswer({0x1234, "Zoë"}, wire));
  const std::vector<uint8_t> expected = {'c', 'v', 'a', '!', 0x34, 0x12, 4, 'Z', 'o', 0xC3, 0xAB};
  EXPECT_EQ(wire, expected);
  PickerAnswer back;
  std::string why;
  ASSERT_TRUE(decodePickerAnswer(wire.data(), wire.size(), back, &why)) << why;
  EXPECT_EQ(back.port, 0x1234);
  EXPECT_EQ(back.name, "Zoë");
  // The longest answer there is.
  ASSERT_TRUE(encodePickerAnswer({1, std::string(kMaxNameBytes, 'n')}, wire));
  // Tag 4 + port 2 + length 1 + kMaxNameBytes is the most an answer can hold.
  EXPECT_EQ(wire.size(), kMaxPickerAnswer);
  EXPECT_TRUE(decodePickerAnswer(wire.data(), wire.size(), back));
  // What would not decode is not sent.
  EXPECT_FALSE(encodePickerAnswer({0, "ok"}, wire));
  EXPECT_FALSE(encodePickerAnswer({1, std::string(kMaxNameBytes + 1, 'n')}, wire));
  EXPECT_FALSE(encodePickerAnswer({1, "tab\there"}, wire));
  // A decode that fails leaves the answer as it was.
  back.name = "untouched";
  // One trailing byte past the name is enough to refuse the whole answer.
  wire.push_back(0);
  EXPECT_FALSE(decodePickerAnswer(wire.data(), wire.size(), back, &why));
  EXPECT_EQ(back.name, "untouched");
  // A null pointer with size 0 is refused, not read.
  EXPECT_FALSE(decodePickerAnswer(nullptr, 0, back));
}

TEST(DisplayName, ValidatesAndBounds) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"alice", true},
      {"Zoë 日本", true},
      {"", false},
      {std::string("a\0b", 3), false},
      {"\xED\xA0\x80", false},          // a surrogate
      {"\xF4\x90\x80\x80", false},      // past U+10FFFF
      {"\xE0\x80\xAF", false},          // overlong
      {"tab\there", false},
      {std::string(kMaxNameBytes, 'x'), true},
      {std::string(kMaxNameBytes + 1, 'x'), false},
  };
  // Embedded NUL, surrogates, code points past U+10FFFF, overlong forms, control characters, empty
  // names and anything over kMaxNameBytes are invalid.
  for (const Case& c : cases) EXPECT_EQ(isValidDisplayName(c.name), c.valid) << c.name;
  // Cut on a character boundary, never inside a sequence.
  std::string longName;
  // Each é is two bytes, 80 in all; the cut comes out at exactly kMaxNameBytes, which lands
  // between two é rather than inside one.
  for (int i = 0; i < 40; ++i) longName += "é";
  const std::string cut = boundedDisplayName(longName);
  EXPECT_EQ(cut.size(), kMaxNameBytes);
  EXPECT_TRUE(isValidDisplayName(cut));
  // The control byte 0x01 and the stray byte 0xFF are dropped, leaving "ab".
  EXPECT_EQ(boundedDisplayName("a\x01\xFF" "b"), "ab");
  // When nothing is left after dropping, the fallback "player" is returned.
  EXPECT_EQ(boundedDisplayName("\x01"), "player");
}

TEST(NameHash, FoldsLettersAndFollowsTheFormula) {
  EXPECT_EQ(nameHash(""), 0u);
  // The hash starts at 0 and for each byte multiplies by 16777619 and XORs the byte; "a" folds to
  // 'A' (0x41), so 0 * 16777619 ^ 0x41 = 0x41.
  EXPECT_EQ(nameHash("a"), 0x41u);
  EXPECT_EQ(nameHash("ab"), (0x41u * 16777619u) ^ 0x42u);
  EXPECT_EQ(nameHash("Alice"), nameHash("ALICE"));
  EXPECT_NE(nameHash("alice"), nameHash("bob"));
  // Only a-z fold: bytes of other letters are taken as they are.
  EXPECT_NE(nameHash("é"), nameHash("É"));
}

// Wraps n bytes of fill in the reliable framing with appendFrame.
std::vector<uint8_t> frame(std::size_t n, uint8_t fill = 0x5A) {
  std::vector<uint8_t> payload(n, fill), out;
  appendFrame(payload.data(), payload.size(), out);
  return out;
}

TEST(FrameReader, SplitsAndJoinsFramesAcrossReads) {
  // A 3-byte frame followed by one of kMaxFrame, the largest length the reader accepts.
  std::vector<uint8_t> stream = frame(3, 1);
  const auto second = frame(kMaxFrame, 2);
  stream.insert(stream.end(), second.begin(), second.end());
  FrameReader r;
  std::vector<uint8_t> got;
  // One byte at a time: nothing before a frame is whole.
  std::vector<std::vector<uint8_t>> frames;
  for (uint8_t b : stream) {
    r.feed(&b, 1);
    while (r.next(got) == FrameReader::Result::kFrame) frames.push_back(got);
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], std::vector<uint8_t>(3, 1));
  EXPECT_EQ(frames[1], std::vector<uint8_t>(kMaxFrame, 2));
  // Both frames were handed out, so nothing stays buffered.
  EXPECT_EQ(r.buffered(), 0u);
}

TEST(FrameReader, BadLengthsPoisonTheStream) {
  struct Case {
    const char* what;
    uint32_t length;
  } cases[] = {{"zero", 0}, {"one over the limit", kMaxFrame + 1}, {"ten megabytes", 10u << 20}};
  for (const Case& c : cases) {
    FrameReader r;
    uint8_t header[4];
    std::memcpy(header, &c.length, 4);
    r.feed(header, 4);
    std::vector<uint8_t> got;
    // Lengths of 0, kMaxFrame + 1 and ten mebibytes are each refused as soon as the header is in.
    EXPECT_EQ(r.next(got), FrameReader::Result::kBad) << c.what;
    // Whatever follows is not trusted either.
    const auto ok = frame(4);
    r.feed(ok.data(), ok.size());
    // After a bad length the reader stays bad and drops whatever is fed, even a well-formed frame.
    EXPECT_EQ(r.next(got), FrameReader::Result::kBad) << c.what;
    EXPECT_EQ(r.buffered(), 0u) << c.what;
  }
}

TEST(Address, SplitsHostAndPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"127.0.0.1:5000", true, "127.0.0.1", 5000}, {"[::1]:65535", true, "::1", 65535},
      {"example:1", true, "example", 1},          {"127.0.0.1", false, "", 0},
      {"127.0.0.1:0", false, "", 0},              {"127.0.0.1:65536", false, "", 0},
      {"::1:5000", false, "", 0},                 {"[::1]5000", false, "", 0},
      {":5000", false, "", 0},                    {"host:12a", false, "", 0},
  };
  // Host and port are only compared when the split succeeds; IPv6 hosts need brackets, and an
  // empty host, port 0, port 65536 and non-digit ports are refused.
  for (const Case& c : cases) {
    std::string host;
    uint16_t port = 0;
    EXPECT_EQ(splitAddress(c.text, host, port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

}  // namespace
