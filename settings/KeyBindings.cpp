/*
 * Keeps each player's keyboard and pad bindings, backed by user defaults. The kRows table drives
 * it all: the built-in defaults per player and kind, the stored key names and the reading order.
 * Construction builds the defaults once into static tables, then reads each player's current
 * bindings from the store with those defaults as fallbacks. setBinding and resetToDefaults change
 * both the current map and the store; labels and lookups read the current map only.
 */
#include "KeyBindings.h"

#include <algorithm>
#include <sstream>

#include "SGKeyCodes.h"
#include "SGUserDefault.h"
#include "StringsLoader.h"
#include "settings_keys.h"

namespace {

namespace kc = sg2d::keycode;

// buildDefaults skips this value, so such an input has no entry in its default map.
constexpr int kAbsent = 0x7fffffff;  // no default entry

struct Row {
  int bit;
  const char* keyboardName;
  const char* padName;  // null: the pad code is not stored
  int defaults[4];      // player 1 kind 1, player 1 kind 2, player 2 kind 1, player 2 kind 2
};

// In the order the store reads them.
constexpr Row kRows[] = {
    {KeyBindings::kUp, "pad_up_keyboard", nullptr, {kc::kUp, -10, kc::kUp, -10}},
    {KeyBindings::kDown, "pad_down_keyboard", nullptr, {kc::kDown, -20, kc::kDown, -20}},
    {KeyBindings::kLeft, "pad_left_keyboard", nullptr, {kc::kLeft, -30, kc::kLeft, -30}},
    {KeyBindings::kRight, "pad_right_keyboard", nullptr, {kc::kRight, -40, kc::kRight, -40}},
    {KeyBindings::kA, "btn_a_keyboard", "btn_a_pad", {kc::kButtonA, 1, kc::keypad(1), 1}},
    {KeyBindings::kB, "btn_b_keyboard", "btn_b_pad", {kc::kButtonB, 2, kc::keypad(2), 2}},
    {KeyBindings::kC, "btn_c_keyboard", "btn_c_pad", {kc::kLeftCtrl, -1, kc::keypad(3), -1}},
    {KeyBindings::kD, "btn_d_keyboard", "btn_d_pad", {kc::kRightCtrl, -1, kc::digit(0), -1}},
    {KeyBindings::kSp, "btn_sp_keyboard", nullptr, {kc::kEnd, kAbsent, kAbsent, kAbsent}},
    {KeyBindings::kLf, "btn_lf_keyboard", nullptr, {kc::kDelete, kAbsent, kAbsent, kAbsent}},
    {KeyBindings::kLf2, "btn_lf2_keyboard", nullptr, {kc::kHome, kAbsent, kAbsent, kAbsent}},
    {KeyBindings::kStart, "btn_start_keyboard", "btn_start_pad", {kc::kRightAlt, 3, kc::keypad(0), 3}},
    {KeyBindings::kCoin, "btn_coin_keyboard", "btn_coin_pad", {kc::kLeftAlt, 5, kc::kDelete, 5}},
    {KeyBindings::kPause, "btn_pause_keyboard", "btn_pause_pad", {kc::kEnter, 4, kc::kEscape, 0}},
    {KeyBindings::kHd, "btn_hd_keyboard", "btn_hd_pad", {kc::kLeftShift, -1, kc::keypad(8), -1}},
};

// Pad directions have no stored name; loadBindings copies them from the defaults each time.
bool isDirection(int bit) { return bit == KeyBindings::kUp || bit == KeyBindings::kDown || bit == KeyBindings::kLeft || bit == KeyBindings::kRight; }
// These rows have keyboard names that loadBindings reads, but storedName hides them, so setBinding
// and resetKind never write them.
bool isUnstoredKeyboardInput(int bit) { return bit == KeyBindings::kSp || bit == KeyBindings::kLf || bit == KeyBindings::kLf2; }

// Linear search; null for a bit with no row.
const Row* rowFor(int bit) {
  for (const Row& row : kRows) {
    if (row.bit == bit) return &row;
  }
  return nullptr;
}

// The user-defaults name of a (kind, bit) pair, or null when that pair is not stored.
const char* storedName(int kind, int bit) {
  const Row* row = rowFor(bit);
  if (row == nullptr) return nullptr;
  if (kind == KeyBindings::kKindKeyboard) return isUnstoredKeyboardInput(bit) ? nullptr : row->keyboardName;
  if (kind == KeyBindings::kKindPad) return row->padName;
  return nullptr;
}

sg2d::SGUserDefault* store() { return sg2d::SGUserDefault::sharedUserDefault(); }

std::string text(const char* key) { return StringsLoader::getInstance().getString(key); }

}  // namespace

KeyBindings& KeyBindings::getInstance() {
  static KeyBindings instance;
  return instance;
}

// defaults_ must be set before loadBindings, which reads it as fallbacks. The reserved list makes
// isCodeAllowed refuse Escape, Enter and keypad 0 for the keyboard.
KeyBindings::KeyBindings() : defaults_(buildDefaults()) {
  loadBindings();
  reserved_ = {{kKindKeyboard, {kc::kEscape, kc::kEnter, kc::keypad(0)}}};
}

// Built once and shared by every instance; the returned pointer addresses kPlayers tables.
KeyBindings::BindingTable* KeyBindings::buildDefaults() {
  static BindingTable tables[kPlayers];
  static bool built = false;
  if (!built) {
    built = true;
    for (int player = 0; player < kPlayers; ++player) {
      for (int kind = kKindKeyboard; kind <= kKindPad; ++kind) {
        for (const Row& row : kRows) {
          // Player 1 (index 1) on the pad (kind 2) reads defaults[1 * 2 + 1], the fourth column.
          const int code = row.defaults[player * 2 + (kind - 1)];
          if (code != kAbsent) tables[player][kind][row.bit] = code;
        }
      }
    }
  }
  return tables;
}

const KeyBindings::BindingTable& KeyBindings::defaultTable(int player) const {
  static const BindingTable empty;
  // An invalid player gets a shared empty table rather than an out-of-range read.
  return isValidPlayer(player) ? defaults_[player] : empty;
}

std::string KeyBindings::makeDefaultsKey(int player, const std::string& name) {
  std::ostringstream key;
  // Player 0 and "btn_a_pad" give "p1_btn_a_pad".
  key << "p" << (player + 1) << "_" << name;
  return key.str();
}

int KeyBindings::simultaneousPlayers() {
  const int stored = store()->getIntegerForKey(settings::kNbSimultaneousPlayers.name, 1);
  // A stored 0 reads as 1, and anything above kPlayers as kPlayers.
  return std::clamp(stored, 1, kPlayers);
}

void KeyBindings::loadBindings() {
  // An input without a default reads 0, and that 0 becomes its default too.
  for (int player = 0; player < kPlayers; ++player) {
    BindingMap& keyboardDefaults = defaults_[player][kKindKeyboard];
    BindingMap keyboard;
    for (const Row& row : kRows) {
      const int fallback = keyboardDefaults[row.bit];
      keyboard[row.bit] = store()->getIntegerForKey(makeDefaultsKey(player, row.keyboardName).c_str(), fallback);
    }
    BindingMap& padDefaults = defaults_[player][kKindPad];
    BindingMap pad;
    for (const Row& row : kRows) {
      // Directions go in first since they have no pad name; the stored pad buttons follow.
      if (isDirection(row.bit)) pad[row.bit] = padDefaults[row.bit];
    }
    for (const Row& row : kRows) {
      if (row.padName == nullptr) continue;
      const int fallback = padDefaults[row.bit];
      pad[row.bit] = store()->getIntegerForKey(makeDefaultsKey(player, row.padName).c_str(), fallback);
    }
    // Clearing first drops any kind other than keyboard and pad.
    current_[player].clear();
    current_[player][kKindKeyboard] = std::move(keyboard);
    current_[player][kKindPad] = std::move(pad);
  }
}

KeyBindings::BindingMap KeyBindings::currentBindings(int player, int kind) const {
  if (!isValidPlayer(player)) return {};
  const auto it = current_[player].find(kind);
  return it == current_[player].end() ? BindingMap{} : it->second;
}

// The player must already be valid; resetToDefaults checks it. The current map becomes the
// defaults exactly, so inputs without a default vanish from it, while their stored values stay
// untouched.
void KeyBindings::resetKind(int player, int kind) {
  const BindingMap& defaults = defaults_[player].at(kind);
  for (const Row& row : kRows) {
    const char* name = storedName(kind, row.bit);
    const auto code = defaults.find(row.bit);
    if (name != nullptr && code != defaults.end()) {
      store()->setIntegerForKey(makeDefaultsKey(player, name).c_str(), code->second);
    }
  }
  current_[player][kind] = defaults;
}

KeyBindings::BindingTable KeyBindings::resetToDefaults(int player, int kind) {
  if (!isValidPlayer(player)) return {};
  // Any kind other than keyboard or pad resets both; the player's whole table is returned as a
  // copy.
  if (kind == kKindKeyboard || kind == kKindPad) {
    resetKind(player, kind);
  } else {
    resetKind(player, kKindKeyboard);
    resetKind(player, kKindPad);
  }
  return current_[player];
}

bool KeyBindings::setBinding(int player, int kind, int bit, int code) {
  if (!isValidPlayer(player)) return false;
  // Any kind and bit change the current map, but only pairs with a stored name persist; pad
  // directions and the Sp, Lf and Lf2 keyboard codes return to their loaded values on the next
  // load. Reserved codes are not checked here.
  current_[player][kind][bit] = code;
  if (const char* name = storedName(kind, bit)) {
    store()->setIntegerForKey(makeDefaultsKey(player, name).c_str(), code);
  }
  return true;
}

bool KeyBindings::isCodeAllowed(int kind, int code) const {
  const auto it = reserved_.find(kind);
  // A kind with no reserved list allows every code; only the keyboard has one.
  if (it == reserved_.end()) return true;
  return std::find(it->second.begin(), it->second.end(), code) == it->second.end();
}

std::string KeyBindings::getBindingLabel(int player, int kind, int bit) {
  if (!isValidPlayer(player)) return text("none_label");
  const int code = current_[player][kind][bit];
  return kind == kKindKeyboard ? keyboardKeyLabel(code) : padButtonLabel(code);
}

std::string KeyBindings::keyboardKeyLabel(int code) {
  // Codes 0 to -9 are digits: -3 gives '0' + 3, "3". Letters count down from kFirstLetter, so
  // kFirstLetter - 2 gives "C"; code -36 gives "F1" and -56 gives "Numpad 0".
  if (code <= 0 && code >= -9) return std::string(1, static_cast<char>('0' - code));
  if (code <= kc::kFirstLetter && code >= kc::kLastLetter) {
    return std::string(1, static_cast<char>('A' + (kc::kFirstLetter - code)));
  }
  if (code <= kc::kFirstFunction && code >= kc::kLastFunction) return "F" + std::to_string(-code - 35);
  if (code <= kc::kFirstKeypad && code >= kc::kLastKeypad) return "Numpad " + std::to_string(-code - 56);
  switch (code) {
    case kc::kKeypadPeriod: return ".";
    case kc::kKeypadDivide: return "/";
    case kc::kKeypadEnter: return "Numpad Enter";
    case kc::kKeypadMinus: return "-";
    case kc::kKeypadMultiply: return "*";
    case kc::kKeypadPlus: return "+";
    case kc::kUp: return text("gamepad_up_label");
    case kc::kRight: return text("gamepad_right_label");
    case kc::kDown: return text("gamepad_down_label");
    case kc::kLeft: return text("gamepad_left_label");
    case kc::kEscape: return "Esc";
    case kc::kHome: return "Home";
    case kc::kLeftAlt: return "Alt";
    case kc::kLeftShift:
    case kc::kRightShift: return "Shift";
    case kc::kSpace: return "Space";
    case kc::kTab: return "Tab";
    case kc::kEnter: return "Enter";
    case kc::kLeftCtrl:
    case kc::kRightCtrl: return "Ctrl";
    case kc::kCapsLock: return "Caps Lock";
    case kc::kCommand: return "Cmd";
    case kc::kDelete: return "Del";
    case kc::kEnd: return "End";
    case kc::kRightAlt: return "Alt";
    default: return text("none_label");
  }
}

// -10 to -40 are the pad directions and -1 is unbound; any other code, 0 included, labels as a
// numbered button, 3 giving the button label followed by "3".
std::string KeyBindings::padButtonLabel(int code) {
  switch (code) {
    case -10: return text("gamepad_up_label");
    case -20: return text("gamepad_down_label");
    case -30: return text("gamepad_left_label");
    case -40: return text("gamepad_right_label");
    case -1: return text("none_label");
    default: return text("gamepad_button_label") + std::to_string(code);
  }
}

// Players are searched in order and each map in its own order; the first match wins. On no match
// the player is set to -1 and -1 is returned.
int KeyBindings::findKeyboardBinding(int code, int* player) const {
  if (player != nullptr) *player = -1;
  for (int p = 0; p < kPlayers; ++p) {
    const auto kind = current_[p].find(kKindKeyboard);
    if (kind == current_[p].end()) continue;
    for (const auto& [bit, bound] : kind->second) {
      if (bound == code) {
        if (player != nullptr) *player = p;
        return bit;
      }
    }
  }
  return -1;
}

// The first pad input of this player bound to the code, or -1 for an invalid player or no match.
int KeyBindings::findPadBinding(int player, int code) const {
  if (!isValidPlayer(player)) return -1;
  const auto kind = current_[player].find(kKindPad);
  if (kind == current_[player].end()) return -1;
  for (const auto& [bit, bound] : kind->second) {
    if (bound == code) return bit;
  }
  return -1;
}
