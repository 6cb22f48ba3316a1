// Arcade cabinets that present themselves as a keyboard: each button press types one letter and each
// release another. The reader holds the platform's text input while it is active and turns those letters
// into key codes for the engine's keyboard dispatcher. No controller mapping applies to them.
#pragma once

#include <string>

class iCadeReader {
 public:
  static constexpr const char* kPressLetters = "wdxayhujikol";
  static constexpr const char* kReleaseLetters = "eczqtrfnmpgv";
  // Every this many texts the text input is switched off and on again.
  static constexpr int kTextsPerCycle = 21;

  // Takes typed text and the application's background and active notices from now on; not active yet.
  iCadeReader();
  // Gives the text input back and stops taking text and notices.
  ~iCadeReader();
  iCadeReader(const iCadeReader&) = delete;
  iCadeReader& operator=(const iCadeReader&) = delete;

  void setActive(bool active);
  bool active() const { return active_; }
  bool isFirstResponder() const { return firstResponder_; }
  bool canBecomeFirstResponder() const { return true; }
  bool hasText() const { return false; }

  void didEnterBackground();
  void didBecomeActive();

  void insertText(const std::string& text);
  void deleteBackward() {}

  // The key code of one button bit for this title (0 for anything that is not one button).
  int translateButton(int bit) const;
  void buttonDown(int bit);
  void buttonUp(int bit);

  // Texts received since the last text-input cycle (shared by every reader).
  static int textCount();

 private:
  void becomeFirstResponder();
  void resignFirstResponder();

  bool active_ = false;
  bool firstResponder_ = false;
  int observerId_ = 0;
};
