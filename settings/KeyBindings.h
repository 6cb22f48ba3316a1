// Which key code stands for which emulator input, per player and per device kind: built-in
// defaults, overridden by codes stored in the user defaults under "p<N>_<binding name>".
#pragma once

#include <map>
#include <string>
#include <vector>

class KeyBindings {
 public:
  static constexpr int kKindKeyboard = 1;  // codes as the keyboard dispatcher delivers them
  static constexpr int kKindPad = 2;       // pad codes; -1 is "nothing bound"
  static constexpr int kPlayers = 2;

  // Input bits.
  static constexpr int kUp = 0x1, kDown = 0x2, kLeft = 0x4, kRight = 0x8;
  static constexpr int kA = 0x100, kB = 0x200, kC = 0x400, kD = 0x800;
  static constexpr int kStart = 0x1000, kCoin = 0x2000, kPause = 0x4000, kHd = 0x8000;
  static constexpr int kSp = 0x10000, kLf = 0x20000, kLf2 = 0x100000;

  using BindingMap = std::map<int, int>;             // input bit -> key code
  using BindingTable = std::map<int, BindingMap>;    // device kind -> bindings

  static KeyBindings& getInstance();

  // Player indexes are 0 and 1; every operation refuses any other (empty results, false, -1).
  static bool isValidPlayer(int player) { return player == 0 || player == 1; }
  // "nb_simultaneous_players" limited to 1..2: how many players the key handlers may walk.
  static int simultaneousPlayers();
  // "p" + (player index + 1) + "_" + name.
  static std::string makeDefaultsKey(int player, const std::string& name);

  // The player's current map of that kind (empty for an unknown player or kind).
  BindingMap currentBindings(int player, int kind) const;
  const BindingTable& defaultTable(int player) const;

  // Restores the defaults of that kind (any other kind: both kinds) and stores them; returns the
  // player's whole current table afterwards.
  BindingTable resetToDefaults(int player, int kind);
  // False (nothing changed) for a player index other than 0 and 1.
  bool setBinding(int player, int kind, int bit, int code);
  bool isCodeAllowed(int kind, int code) const;

  std::string getBindingLabel(int player, int kind, int bit);
  static std::string keyboardKeyLabel(int code);
  static std::string padButtonLabel(int code);

  // Player 1's kind-1 map first, then player 2's; the bit, or -1 with *player set to -1.
  int findKeyboardBinding(int code, int* player) const;
  int findPadBinding(int player, int code) const;

  // Rebuilds the current tables from the defaults and the user defaults (done at construction).
  void loadBindings();

 private:
  KeyBindings();
  static BindingTable* buildDefaults();
  void resetKind(int player, int kind);

  BindingTable* defaults_;  // two tables, player 1 then player 2
  BindingTable current_[kPlayers];
  std::map<int, std::vector<int>> reserved_;
};
