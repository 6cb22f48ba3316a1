/*
 * Tests for the key-binding singleton: the defaults for both players and both kinds, stored codes
 * that override them, resets, which changes reach the store, refused player indexes, reserved
 * codes, labels and searches. Each test gets a fresh, empty store from the base fixture, and SetUp
 * reloads the singleton from it. So in-memory changes from an earlier test do not carry over. Most
 * checks go through two helpers: one reads the in-memory map and one reads the store, and both
 * return INT_MIN for an absent entry.
 */
#include "KeyBindings.h"

#include <climits>

#include "settings_test_util.h"

namespace {

using KB = KeyBindings;

// The base SetUp must run first: it points the store at this test's new file, and only then does
// loadBindings read it.
class Bindings : public settingstest::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    kb().loadBindings();
  }
  static KeyBindings& kb() { return KeyBindings::getInstance(); }
  // This works on a copy of the player's map for that kind. INT_MIN marks an absent bit, which
  // keeps "not bound" apart from a bound code of 0.
  static int current(int player, int kind, int bit) {
    const auto map = kb().currentBindings(player, kind);
    const auto it = map.find(bit);
    return it == map.end() ? INT_MIN : it->second;
  }
  // INT_MIN as the fallback tells an unwritten key apart from a stored 0.
  static int stored(const char* key) { return store()->getIntegerForKey(key, INT_MIN); }
};

TEST_F(Bindings, EmptyStoreGivesTheDefaults) {
  struct Case {
    int player, kind, bit, code;
  };
  const Case cases[] = {
      {0, KB::kKindKeyboard, KB::kA, 96},     {1, KB::kKindKeyboard, KB::kA, -57},
      {0, KB::kKindKeyboard, KB::kUp, -72},   {1, KB::kKindKeyboard, KB::kRight, -73},
      {0, KB::kKindKeyboard, KB::kSp, 103},   {0, KB::kKindKeyboard, KB::kLf, 102},
      {0, KB::kKindKeyboard, KB::kLf2, -83},  {1, KB::kKindKeyboard, KB::kD, 0},
      {1, KB::kKindKeyboard, KB::kSp, 0},     {1, KB::kKindKeyboard, KB::kLf, 0},  // no default: 0
      {1, KB::kKindKeyboard, KB::kLf2, 0},    {1, KB::kKindKeyboard, KB::kCoin, 102},
      {0, KB::kKindKeyboard, KB::kPause, 4},  {1, KB::kKindKeyboard, KB::kPause, -82},
      {0, KB::kKindKeyboard, KB::kHd, -87},   {1, KB::kKindKeyboard, KB::kHd, -64},
      {0, KB::kKindPad, KB::kUp, -10},        {1, KB::kKindPad, KB::kRight, -40},
      {0, KB::kKindPad, KB::kC, -1},          {0, KB::kKindPad, KB::kCoin, 5},
      {0, KB::kKindPad, KB::kPause, 4},       {1, KB::kKindPad, KB::kPause, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(current(c.player, c.kind, c.bit), c.code) << "player " << c.player << " kind " << c.kind << " bit 0x"
                                                        << std::hex << c.bit;
  }
  // Every kind-1 input is present for both players; the pad has no sp, lf or lf2.
  for (int player = 0; player < 2; ++player) {
    // The sizes pin the whole map. The 15 keyboard entries include the ones coded 0, so a zero
    // code still holds its bit. The pad has 15 − 3 = 12 entries.
    EXPECT_EQ(kb().currentBindings(player, KB::kKindKeyboard).size(), 15u);
    EXPECT_EQ(kb().currentBindings(player, KB::kKindPad).size(), 12u);
    EXPECT_EQ(current(player, KB::kKindPad, KB::kSp), INT_MIN);
  }
}

TEST_F(Bindings, StoredCodesOverrideTheDefaults) {
  struct Case {
    const char* key;
    int value;
    int player, kind, bit, expected;
  };
  const Case cases[] = {
      {"p1_pad_up_keyboard", -10, 0, KB::kKindKeyboard, KB::kUp, -10},
      {"p2_btn_hd_pad", 9, 1, KB::kKindPad, KB::kHd, 9},
      {"p1_btn_sp_keyboard", 55, 0, KB::kKindKeyboard, KB::kSp, 55},  // read, though never written here
      {"p2_btn_lf2_keyboard", -12, 1, KB::kKindKeyboard, KB::kLf2, -12},
      {"p1_pad_up_pad", 77, 0, KB::kKindPad, KB::kUp, -10},           // pad directions have no key
      {"p3_btn_a_keyboard", 11, 1, KB::kKindKeyboard, KB::kA, -57},   // no third player
  };
  // All keys are written first and read by a single reload. The last two cases show that a pad key
  // for a direction, or a third player's key, is not read: the default stays.
  for (const Case& c : cases) store()->setIntegerForKey(c.key, c.value);
  kb().loadBindings();
  for (const Case& c : cases) EXPECT_EQ(current(c.player, c.kind, c.bit), c.expected) << c.key;
  EXPECT_EQ(current(0, KB::kKindKeyboard, KB::kDown), -74) << "other inputs keep their defaults";
}

TEST_F(Bindings, ResetRestoresAndStoresTheDefaults) {
  store()->setIntegerForKey("p1_btn_sp_keyboard", 55);
  store()->setIntegerForKey("p1_btn_a_keyboard", 7);
  store()->setIntegerForKey("p1_btn_a_pad", 8);
  kb().loadBindings();
  ASSERT_EQ(current(0, KB::kKindKeyboard, KB::kSp), 55);

  // The table comes back for every kind of that player, not just the one reset.
  const KB::BindingTable after = kb().resetToDefaults(0, KB::kKindKeyboard);
  EXPECT_EQ(after.at(KB::kKindKeyboard).at(KB::kSp), 103);
  EXPECT_EQ(after.at(KB::kKindKeyboard).at(KB::kA), 96);
  EXPECT_EQ(after.at(KB::kKindPad).at(KB::kA), 8) << "a kind-1 reset leaves the pad alone";
  // Table and store now disagree for sp: the table holds 103 and the store keeps 55, so a later
  // loadBindings brings 55 back.
  EXPECT_EQ(stored("p1_btn_sp_keyboard"), 55) << "sp is not stored by a reset";
  EXPECT_EQ(stored("p1_btn_a_keyboard"), 96);
  EXPECT_EQ(stored("p1_pad_left_keyboard"), -75);
  EXPECT_EQ(stored("p1_btn_lf_keyboard"), INT_MIN);
  EXPECT_EQ(stored("p2_btn_a_keyboard"), INT_MIN) << "only the player asked for";

  // Any other kind resets both kinds.
  kb().setBinding(1, KB::kKindKeyboard, KB::kB, 33);
  kb().setBinding(1, KB::kKindPad, KB::kStart, 44);
  // Kind 0 is neither keyboard nor pad, so both kinds of player 2 are reset and written.
  const KB::BindingTable both = kb().resetToDefaults(1, 0);
  EXPECT_EQ(both.at(KB::kKindKeyboard).at(KB::kB), -58);
  EXPECT_EQ(both.at(KB::kKindPad).at(KB::kStart), 3);
  EXPECT_EQ(stored("p2_btn_b_keyboard"), -58);
  EXPECT_EQ(stored("p2_btn_start_pad"), 3);
  // A default of 0 is written as 0, not left absent (INT_MIN).
  EXPECT_EQ(stored("p2_btn_pause_pad"), 0);
}

TEST_F(Bindings, SetBindingStoresOnlyNamedPairs) {
  struct Case {
    int player, kind, bit, code;
    bool stored;  // survives a reload from the store
  };
  const Case cases[] = {
      {1, KB::kKindKeyboard, KB::kSp, 7, false},
      {0, KB::kKindKeyboard, KB::kLf, 8, false},
      {0, KB::kKindKeyboard, KB::kUp, -10, true},
      {1, KB::kKindKeyboard, KB::kHd, -89, true},
      {0, KB::kKindPad, KB::kUp, 12, false},
      {1, KB::kKindPad, KB::kCoin, 13, true},
      {0, KB::kKindPad, KB::kA, 14, true},
      {0, 3, KB::kA, 15, false},
      {0, KB::kKindKeyboard, 0x40, 16, false},  // an input without a name
  };
  // The cases run in order on one singleton and one store, so each reload also re-reads what
  // earlier cases stored.
  for (const Case& c : cases) {
    const int before = current(c.player, c.kind, c.bit);
    EXPECT_TRUE(kb().setBinding(c.player, c.kind, c.bit, c.code));
    EXPECT_EQ(current(c.player, c.kind, c.bit), c.code);
    // The reload drops any in-memory change the store did not receive, and that is what `stored`
    // predicts.
    kb().loadBindings();
    EXPECT_EQ(current(c.player, c.kind, c.bit), c.stored ? c.code : before)
        << "player " << c.player << " kind " << c.kind << " bit 0x" << std::hex << c.bit;
  }
  EXPECT_EQ(stored("p2_btn_sp_keyboard"), INT_MIN);
  EXPECT_EQ(stored("p2_btn_coin_pad"), 13);
}

TEST_F(Bindings, PlayerIndexesOutsideTwoAreRefused) {
  for (int player : {-1, 2, 3, INT_MAX}) {
    EXPECT_FALSE(kb().setBinding(player, KB::kKindKeyboard, KB::kA, 5)) << player;
    EXPECT_TRUE(kb().resetToDefaults(player, KB::kKindKeyboard).empty()) << player;
    EXPECT_TRUE(kb().currentBindings(player, KB::kKindKeyboard).empty()) << player;
    EXPECT_TRUE(kb().defaultTable(player).empty()) << player;
    EXPECT_EQ(kb().findPadBinding(player, 1), -1) << player;
    EXPECT_EQ(kb().getBindingLabel(player, KB::kKindKeyboard, KB::kA), "None") << player;
  }
  // Key names count players from 1 (player 0 is "p1"), so index −1 must not write "p0", nor index
  // 2 write "p3".
  EXPECT_EQ(stored("p3_btn_a_keyboard"), INT_MIN);
  EXPECT_EQ(stored("p0_btn_a_keyboard"), INT_MIN);

  // The count of players the key handlers walk stays within the two tables.
  const struct {
    int stored;  // INT_MIN: absent
    int expected;
  } counts[] = {{INT_MIN, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 2}, {-4, 1}, {INT_MAX, 2}};
  // An absent count and any count up to 1 give 1; 2 and above give 2.
  for (const auto& c : counts) {
    // Each case gets its own store file, so an earlier case's count cannot leak. The absent case
    // reads a file that was never written.
    sg2d::SGUserDefault::setStoreFilePath((root_ / ("count" + std::to_string(c.stored) + ".txt")).string());
    if (c.stored != INT_MIN) store()->setIntegerForKey("nb_simultaneous_players", c.stored);
    EXPECT_EQ(KB::simultaneousPlayers(), c.expected) << c.stored;
  }
}

// Kind 1 refuses 4, −82 and −56 but takes the neighbour −57. Kind 2 and other kinds take those
// same codes.
TEST_F(Bindings, ReservedCodesOnlyForKeyboardKind) {
  const struct {
    int kind, code;
    bool allowed;
  } cases[] = {{1, 4, false}, {2, 4, true}, {1, -82, false}, {1, -56, false}, {1, -57, true},
               {1, 96, true}, {3, -82, true}, {0, 4, true}};
  for (const auto& c : cases) EXPECT_EQ(kb().isCodeAllowed(c.kind, c.code), c.allowed) << c.kind << " " << c.code;
}

TEST_F(Bindings, Labels) {
  const struct {
    int code;
    const char* text;
  } keyboard[] = {
      {0, "0"},         {-1, "1"},         {-9, "9"},         {-10, "A"},         {-35, "Z"},
      {-23, "N"},       {-36, "F1"},       {-55, "F20"},      {-56, "Numpad 0"}, {-65, "Numpad 9"},
      {-66, "."},       {-67, "/"},        {-68, "Numpad Enter"}, {-69, "-"},    {-70, "*"},
      {-71, "+"},       {-72, "Up"},       {-73, "Right"},    {-74, "Down"},      {-75, "Left"},
      {-76, "None"},    {-82, "Esc"},      {-83, "Home"},     {-84, "None"},      {-85, "Alt"},
      {-87, "Shift"},   {-88, "Shift"},    {-89, "Space"},    {-90, "Tab"},       {-91, "None"},
      {4, "Enter"},     {23, "Ctrl"},      {98, "Ctrl"},      {96, "Caps Lock"},  {97, "Cmd"},
      {102, "Del"},     {103, "End"},      {108, "Alt"},      {1, "None"},        {200, "None"},
      {INT_MIN, "None"}, {INT_MAX, "None"},
  };
  // Keyboard codes count down through digits, letters, function keys and the numpad. For example,
  // −23 is letter 13 after A at −10, which is N. Gaps and out-of-range codes read "None".
  for (const auto& c : keyboard) EXPECT_EQ(KB::keyboardKeyLabel(c.code), c.text) << c.code;

  const struct {
    int code;
    const char* text;
  } pad[] = {{-10, "Up"}, {-20, "Down"}, {-30, "Left"}, {-40, "Right"}, {-1, "None"},
             {7, "Button 7"}, {0, "Button 0"}, {-72, "Button -72"}};
  // Apart from the four directions and −1, every code reads "Button " plus its number, negatives
  // included. Both texts come from the fixture's string table.
  for (const auto& c : pad) EXPECT_EQ(KB::padButtonLabel(c.code), c.text) << c.code;

  EXPECT_EQ(kb().getBindingLabel(0, KB::kKindKeyboard, KB::kA), "Caps Lock");
  // Player 2's default A is −57, the numpad code just after Numpad 0 at −56.
  EXPECT_EQ(kb().getBindingLabel(1, KB::kKindKeyboard, KB::kA), "Numpad 1");
  EXPECT_EQ(kb().getBindingLabel(0, KB::kKindPad, KB::kA), "Button 1");
  EXPECT_EQ(kb().getBindingLabel(0, KB::kKindPad, KB::kUp), "Up");
  EXPECT_EQ(kb().getBindingLabel(0, 3, KB::kA), "Button 0") << "other kinds read as pad codes";
  EXPECT_EQ(kb().getBindingLabel(0, KB::kKindKeyboard, 0x40), "0") << "an unbound input reads 0";
}

TEST_F(Bindings, Searches) {
  int player = 99;
  // Players are scanned before bits. The out-parameter receives the matching player, or −1 when
  // nothing matches.
  EXPECT_EQ(kb().findKeyboardBinding(-72, &player), KB::kUp);
  EXPECT_EQ(player, 0) << "player 1 is searched first";
  EXPECT_EQ(kb().findKeyboardBinding(-57, &player), KB::kA);
  EXPECT_EQ(player, 1);
  // 102 is player 1's lf and player 2's coin: player 1 wins although coin is the lower bit.
  EXPECT_EQ(kb().findKeyboardBinding(102, &player), KB::kLf);
  EXPECT_EQ(player, 0);
  EXPECT_EQ(kb().findKeyboardBinding(12345, &player), -1);
  EXPECT_EQ(player, -1);

  // −1 is player 1's pad default for C.
  EXPECT_EQ(kb().findPadBinding(0, -1), KB::kC) << "lowest bit first";
  // Player 2's pause pad default is 0, so code 0 finds pause.
  EXPECT_EQ(kb().findPadBinding(1, 0), KB::kPause);
  EXPECT_EQ(kb().findPadBinding(0, -40), KB::kRight);
  EXPECT_EQ(kb().findPadBinding(0, 99), -1);
}

}  // namespace
