/*
 * Turns letters typed by an arcade cabinet into key events for the engine's keyboard dispatcher.
 * The constructor hooks the text-input sink and the application's lifecycle events. setActive
 * claims or gives back the text input; going to the background drops the claim, and becoming
 * active takes it back if the reader is still active. The first character of each inserted text is
 * looked up in the press or release letters, and its position gives a button bit. translateButton
 * maps that bit to a key code for the current title before it is dispatched.
 */
#include "iCadeReader.h"

#include <cstring>

#include "SGApplication.h"
#include "SGDirector.h"
#include "SGKeyDispatchers.h"
#include "SGTextInputSwitch.h"
#include "platform_profile.h"

namespace input = sg2d::SGTextInputSwitch;

namespace {
// Counts texts for all readers together since the last text-input cycle; textCount reads it.
int s_texts = 0;

// Button bit to code, per title: bits 0x1 to 0x800 in order.
constexpr int kCodesDefault[12] = {-72, -73, -74, -75, 96, 97, 23, 98, -85, 108, -85, 108};
constexpr int kCodes18And19[12] = {-72, -73, -74, -75, 96, 97, 23, 98, 103, 102, 108, 4};
constexpr int kCodes16[12] = {-72, -73, -74, -75, 97, 96, 23, 103, 98, 102, 108, 4};
}  // namespace

iCadeReader::iCadeReader() {
  // Text only reaches insertText while this reader holds the claim, and a null text is treated as
  // empty.
  input::setReaderSink([this](const char* text) {
    if (firstResponder_) insertText(text != nullptr ? text : "");
  });
  observerId_ = sg2d::SGApplication::addEventObserver([this](sg2d::SGAppEvent event) {
    if (event == sg2d::SGAppEvent::DidEnterBackground) didEnterBackground();
    if (event == sg2d::SGAppEvent::DidBecomeActive) didBecomeActive();
  });
}

iCadeReader::~iCadeReader() {
  sg2d::SGApplication::removeEventObserver(observerId_);
  input::setReaderSink(nullptr);
  if (firstResponder_) resignFirstResponder();
}

void iCadeReader::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active) {
    becomeFirstResponder();
  } else {
    resignFirstResponder();
  }
}

void iCadeReader::didEnterBackground() {
  if (active_) resignFirstResponder();
}

void iCadeReader::didBecomeActive() {
  if (active_) becomeFirstResponder();
}

void iCadeReader::becomeFirstResponder() {
  firstResponder_ = true;
  input::claim(input::kReader, true);
}

void iCadeReader::resignFirstResponder() {
  firstResponder_ = false;
  input::claim(input::kReader, false);
}

void iCadeReader::insertText(const std::string& text) {
  const char c = text.empty() ? '\0' : static_cast<char>(static_cast<unsigned char>(text[0]));
  // A zero would match the letters' terminator and press a button that no letter ever releases.
  if (c != '\0') {
    // The letter's offset is the button bit index: the fifth press letter, for example, gives 1 <<
    // 4 = 0x10.
    if (const char* at = std::strchr(kPressLetters, c)) {
      buttonDown(1 << (at - kPressLetters));
    } else if (const char* at = std::strchr(kReleaseLetters, c)) {
      buttonUp(1 << (at - kReleaseLetters));
    }
  }
  // The platform's text input is reset now and then, as a long run of letters can clog it.
  if (s_texts++ >= kTextsPerCycle - 1) {
    s_texts = 0;
    resignFirstResponder();
    becomeFirstResponder();
  }
}

int iCadeReader::translateButton(int bit) const {
  int index = -1;
  // Only an exact single bit among the twelve matches. A value such as 0x3 or 0x1000 leaves the
  // index at -1 and yields 0.
  for (int b = 0; b < 12; ++b) {
    if (bit == (1 << b)) index = b;
  }
  if (index < 0) return 0;
  // Titles 18 and 19 share one table, title 16 has its own, and every other title uses the default
  // table.
  const int app = PlatformProfile::getInstance().getAppId();
  if (app == 18 || app == 19) return kCodes18And19[index];
  if (app == 16) return kCodes16[index];
  return kCodesDefault[index];
}

void iCadeReader::buttonDown(int bit) {
  // Before a director exists, button events are dropped.
  if (!sg2d::SGDirector::hasSharedDirector()) return;
  if (auto* keyboard = sg2d::SGDirector::sharedDirector()->getKeyboardDispatcher()) {
    keyboard->dispatchKeyboardEvent(translateButton(bit), true, nullptr);
  }
}

void iCadeReader::buttonUp(int bit) {
  if (!sg2d::SGDirector::hasSharedDirector()) return;
  if (auto* keyboard = sg2d::SGDirector::sharedDirector()->getKeyboardDispatcher()) {
    keyboard->dispatchKeyboardEvent(translateButton(bit), false, nullptr);
  }
}

int iCadeReader::textCount() { return s_texts; }
