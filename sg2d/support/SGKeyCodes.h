// The engine's key codes: what the keyboard dispatcher delivers for keys, iCade buttons and
// game-controller buttons. The platform's key table produces them and the key bindings name them,
// so both read the numbers from here.
#pragma once

namespace sg2d::keycode {

// Digits: 0 is 0, 1..9 are -1..-9.
constexpr int digit(int n) { return -n; }
// Letters 'a'..'z' (either case): -10..-35.
constexpr int letter(char c) { return -(10 + ((c >= 'a' ? c - 'a' : c - 'A'))); }
// Function keys F1..F20: -36..-55.
constexpr int function(int n) { return -(35 + n); }
// Keypad digits 0..9: -56..-65.
constexpr int keypad(int n) { return -(56 + n); }

constexpr int kFirstLetter = -10;
constexpr int kLastLetter = -35;
constexpr int kFirstFunction = -36;
constexpr int kLastFunction = -55;
constexpr int kFirstKeypad = -56;
constexpr int kLastKeypad = -65;

constexpr int kKeypadPeriod = -66;
constexpr int kKeypadDivide = -67;
constexpr int kKeypadEnter = -68;
constexpr int kKeypadMinus = -69;
constexpr int kKeypadMultiply = -70;
constexpr int kKeypadPlus = -71;

constexpr int kUp = -72;
constexpr int kRight = -73;
constexpr int kDown = -74;
constexpr int kLeft = -75;

constexpr int kEscape = -82;
constexpr int kHome = -83;
constexpr int kLeftAlt = -85;
constexpr int kLeftShift = -87;
constexpr int kRightShift = -88;
constexpr int kSpace = -89;
constexpr int kTab = -90;

constexpr int kEnter = 4;
constexpr int kLeftCtrl = 23;
constexpr int kRightCtrl = 98;
constexpr int kCapsLock = 96;
constexpr int kCommand = 97;
constexpr int kDelete = 102;
constexpr int kEnd = 103;
constexpr int kRightAlt = 108;

// Game-controller buttons share the number space: a controller's A is the same code as Caps Lock.
constexpr int kButtonA = 96;
constexpr int kButtonB = 97;
constexpr int kButtonX = 99;
constexpr int kButtonY = 100;
constexpr int kButtonL1 = 102;
constexpr int kButtonR1 = 103;
constexpr int kButtonL2 = 104;
constexpr int kButtonR2 = 105;
constexpr int kButtonStart = 108;
constexpr int kButtonSelect = 109;
constexpr int kButtonBack = 4;  // pause in play, back in the menus

}  // namespace sg2d::keycode
