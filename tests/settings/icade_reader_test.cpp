// The iCade reader through real SDL_TEXTINPUT events and the platform's event pump.
#include "iCadeReader.h"

#include <memory>

#include "SGApplication.h"
#include "SGIMEDispatcher.h"
#include "SGTextInputSwitch.h"
#include "input_test_util.h"
#include "platform_profile.h"

namespace {

using inputtest::Log;
namespace inject = sg2d::sg_event_injection;
namespace textin = sg2d::SGTextInputSwitch;

// Each test starts with the events subsystem up, an empty queue, an active reader holding the text
// input, and the text count at the start of a cycle.
class ICade : public inputtest::KeyboardTest {
 protected:
  void SetUp() override {
    KeyboardTest::SetUp();
    // The events subsystem lets pushText queue SDL_TEXTINPUT events for pump() to deliver.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    textin::resync();
    reader_ = std::make_unique<iCadeReader>();
    reader_->setActive(true);
    // Start each test at the beginning of a text-input cycle.
    while (iCadeReader::textCount() != 0) reader_->insertText("!");
  }
  void TearDown() override {
    reader_.reset();
    // ButtonCodesFollowTheTitle changes the title, so it is put back to 2 for the next test.
    PlatformProfile::getInstance().setAppId(2);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    KeyboardTest::TearDown();
  }
  // Queues one text event, pumps it through to the reader, and returns the keys it sent.
  Log type(const char* text) {
    EXPECT_TRUE(inject::pushText(text));
    pump();
    return keys_->take();
  }

  std::unique_ptr<iCadeReader> reader_;
};

TEST_F(ICade, LettersPressAndReleaseTheirButtons) {
  EXPECT_TRUE(textin::isOn()) << "the active reader holds the text input";
  const struct {
    const char* text;
    Log sent;
  } cases[] = {
      {"w", {"down -72"}}, {"e", {"up -72"}},   {"d", {"down -73"}}, {"c", {"up -73"}},  {"x", {"down -74"}},
      {"z", {"up -74"}},   {"a", {"down -75"}}, {"q", {"up -75"}},   {"y", {"down 96"}}, {"t", {"up 96"}},
      {"h", {"down 97"}},  {"r", {"up 97"}},    {"u", {"down 23"}},  {"f", {"up 23"}},   {"j", {"down 98"}},
      {"n", {"up 98"}},    {"i", {"down -85"}}, {"m", {"up -85"}},   {"k", {"down 108"}}, {"p", {"up 108"}},
      {"o", {"down -85"}}, {"g", {"up -85"}},   {"l", {"down 108"}}, {"v", {"up 108"}},
      // Only the first character counts; anything else sends nothing.
      {"wq", {"down -72"}}, {"W", {}}, {"b", {}}, {"\xc3\xa9", {}}, {" ", {}},
      // No text, or a zero, presses nothing: no letter would ever release it.
      {"", {}},
  };
  // Each text goes through the real event path, one text per pump, so each case checks one text's
  // result.
  for (const auto& c : cases) EXPECT_EQ(type(c.text), c.sent) << '"' << c.text << '"';
  // Given straight to insertText as a one-character string, because a C string passed to pushText
  // would end at the zero.
  reader_->insertText(std::string(1, '\0'));
  EXPECT_TRUE(keys_->take().empty()) << "a zero character";
}

TEST_F(ICade, ButtonCodesFollowTheTitle) {
  const struct {
    int app;
    int codes[12];
  } titles[] = {
      {2, {-72, -73, -74, -75, 96, 97, 23, 98, -85, 108, -85, 108}},
      {18, {-72, -73, -74, -75, 96, 97, 23, 98, 103, 102, 108, 4}},
      {19, {-72, -73, -74, -75, 96, 97, 23, 98, 103, 102, 108, 4}},
      {16, {-72, -73, -74, -75, 97, 96, 23, 103, 98, 102, 108, 4}},
  };
  for (const auto& t : titles) {
    PlatformProfile::getInstance().setAppId(t.app);
    // Bit b alone maps to codes[b], for example bit 4 under title 16 gives 97.
    for (int b = 0; b < 12; ++b) EXPECT_EQ(reader_->translateButton(1 << b), t.codes[b]) << t.app << " bit " << b;
    EXPECT_EQ(reader_->translateButton(0), 0);
    // 3 sets bits 0 and 1 together and maps to 0, like 0 and bit 12.
    EXPECT_EQ(reader_->translateButton(3), 0) << "two bits are no button";
    EXPECT_EQ(reader_->translateButton(1 << 12), 0);
  }
  PlatformProfile::getInstance().setAppId(16);
  // Under title 16, "y" sends 97 rather than the 96 it sends under title 2, as the table's fifth
  // code shows.
  EXPECT_EQ(type("y"), (Log{"down 97"}));
}

TEST_F(ICade, EveryTwentyFirstTextCyclesTheTextInput) {
  const int before = textin::starts();
  // Twenty texts, letters and other characters alike, reach a count of 20 without a restart.
  for (int i = 1; i <= 20; ++i) type(i % 2 != 0 ? "w" : "Z");  // letters and others count alike
  EXPECT_EQ(iCadeReader::textCount(), 20);
  EXPECT_EQ(textin::starts(), before);
  // The 21st is read, then the count returns to 0 and the text input restarts once.
  EXPECT_EQ(type("w"), (Log{"down -72"})) << "the 21st text is still read";
  EXPECT_EQ(iCadeReader::textCount(), 0);
  EXPECT_EQ(textin::starts(), before + 1) << "switched off and on again";
  EXPECT_TRUE(textin::isOn());
  EXPECT_TRUE(reader_->isFirstResponder());
  // Twenty-one more texts make exactly one more restart.
  for (int i = 0; i < 21; ++i) type("e");
  EXPECT_EQ(textin::starts(), before + 2);
}

TEST_F(ICade, TextIsIgnoredWhileInactiveOrWhileAnEditBoxIsAttached) {
  // With no other claim on the text input, deactivating the reader turns it off.
  reader_->setActive(false);
  EXPECT_FALSE(textin::isOn()) << "nobody else wants text";
  EXPECT_TRUE(type("w").empty());
  EXPECT_EQ(iCadeReader::textCount(), 0) << "text the reader never got does not count";
  reader_->setActive(true);
  EXPECT_EQ(type("w"), (Log{"down -72"}));

  // An IME delegate that agrees to attach and detach; while it is attached, the reader gets no
  // text.
  class EditBox : public sg2d::SGIMEDelegate {
   public:
    bool canAttachToIME() override { return true; }
    bool canDetachFromIME() override { return true; }
  } box;
  ASSERT_TRUE(box.attachToIME());
  EXPECT_TRUE(type("e").empty());
  ASSERT_TRUE(box.detachFromIME());
  // After detaching, text reaches the reader again; "e" releases the code "w" pressed.
  EXPECT_EQ(type("e"), (Log{"up -72"}));
}

TEST_F(ICade, TheApplicationsBackgroundAndActiveNotices) {
  // Entering the background takes first-responder status and the text input from the reader.
  sg2d::SGApplication::postEvent(sg2d::SGAppEvent::DidEnterBackground);
  EXPECT_FALSE(reader_->isFirstResponder());
  EXPECT_FALSE(textin::isOn());
  EXPECT_TRUE(type("w").empty());
  sg2d::SGApplication::postEvent(sg2d::SGAppEvent::DidBecomeActive);
  EXPECT_TRUE(reader_->isFirstResponder());
  EXPECT_TRUE(textin::isOn());
  EXPECT_EQ(type("w"), (Log{"down -72"}));

  // An inactive reader stays out of the text input when the application comes back.
  reader_->setActive(false);
  // Becoming active again leaves an inactive reader out.
  sg2d::SGApplication::postEvent(sg2d::SGAppEvent::DidBecomeActive);
  EXPECT_FALSE(reader_->isFirstResponder());
  EXPECT_FALSE(textin::isOn());
}

TEST_F(ICade, TheTextInputStaysOnWhileAnEditBoxStillWantsIt) {
  // SDL switched it off by itself (its event loop restarts that way): the next claim turns it on again.
  SDL_StopTextInput();
  textin::claim(textin::kEditBox, true);
  EXPECT_TRUE(textin::isOn());
  reader_->setActive(false);
  // The edit box's claim keeps the text input on after the reader lets go.
  EXPECT_TRUE(textin::isOn());
  textin::claim(textin::kEditBox, false);
  EXPECT_FALSE(textin::isOn());
  reader_->setActive(true);
  // Destroyed while active and holding the text input, the reader gives it up, so the text
  // afterwards sends nothing.
  reader_.reset();
  EXPECT_FALSE(textin::isOn()) << "a destroyed reader gives the text input back";
  EXPECT_TRUE(type("w").empty());
}

}  // namespace
