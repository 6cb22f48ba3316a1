// The main menu: key and tap sequences against the screen they open, the description they leave and the
// entry colours on screen; the exit confirmation; the social page through the desktop's URL opener.
#include <SDL.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "MainMenu.h"
#include "MenuScenes.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "SolidColourScene.h"
#include "StringsLoader.h"
#include "menus_test_support.h"

namespace menus_test {
namespace {

namespace fs = std::filesystem;

// The screens the menu opens, each recorded by name when made.
struct Destinations {
  std::string opened;
  Destinations() {
    auto make = [this](const char* name) {
      return [this, name] {
        opened = name;
        return static_cast<sg2d::SGScene*>(SolidColourScene::create(10, 20, 30));
      };
    };
    MenuScenes::setSelectModeScreen(make("select mode"));
    SceneFactory::installScene(kSceneGameCenter, make("game center"));
    SceneFactory::installScene(kSceneSettings, make("settings"));
    SceneFactory::installScene(kSceneMultiplayerLobby, make("lobby"));
  }
  ~Destinations() {
    MenuScenes::setSelectModeScreen({});
    SceneFactory::installScene(kSceneGameCenter, {});
    SceneFactory::installScene(kSceneSettings, {});
    SceneFactory::installScene(kSceneMultiplayerLobby, {});
  }
};

MainMenu* freshMenu(AppHarness& h) {
  sg2d::SGDirector::sharedDirector()->replaceScene(MainMenu::scene());
  h.step(3);
  return onStage<MainMenu>();
}

// Input: an SDL key, or a tap (twice: the second opens) on an entry.
struct Input {
  SDL_Keycode key;
  int tapEntry;
};
Input key(SDL_Keycode k) { return {k, -1}; }
Input tap(int entry) { return {0, entry}; }

void send(AppHarness& h, MainMenu* menu, const Input& in) {
  if (in.tapEntry >= 0) {
    const sg2d::SGPoint p = centreOf(menu->getEntry(in.tapEntry));
    tapAt(p.x, p.y);
  } else {
    pressKey(in.key);
  }
  h.step(8);  // the zoom of a selected entry takes 0.1 s
}

std::string text(const char* key) { return StringsLoader::getInstance().getString(key); }

// The entry as drawn: a text entry in white (selected) or (0, 179, 255); a picture button in its "_roll"
// colour (selected) or its plain colour.
void expectDrawnSelection(MainMenu* menu, int selected) {
  const frontend_assets::Rgb white{255, 255, 255}, blue{0, 179, 255};
  for (int e = 0; e < 3; ++e) {
    const sg2d::SGRect box = worldBox(menu->getEntryLabel(e));
    const int whites = countColour(box, white, 2), blues = countColour(box, blue, 2);
    if (e == selected) {
      EXPECT_GT(whites, 40) << "entry " << e;
      EXPECT_LT(blues, 5) << "entry " << e;
    } else {
      EXPECT_GT(blues, 40) << "entry " << e;
      EXPECT_LT(whites, whites + blues > 0 ? blues / 4 + 5 : 5) << "entry " << e;
    }
  }
  // "settings" is button 0 of the pack and "facebook" button 1.
  for (int e : {MainMenu::kSettings, MainMenu::kSocialPage}) {
    sg2d::SGMenuItem* item = menu->getEntry(e);
    const sg2d::SGSize size = item->getContentSize();
    const sg2d::SGPoint p = item->convertToWorldSpace(sg2d::SGPoint(size.width / 6, size.height / 2));
    const int button = e == MainMenu::kSettings ? 0 : 1;
    const int state = e == selected ? 1 : 0;
    EXPECT_EQ(countColour(sg2d::SGRect(p.x - 2, p.y - 2, 5, 5), frontend_assets::buttonColour(button, state), 3), 25)
        << "button " << e << " state " << state;
  }
}

TEST(MainMenu, KeyAndTapSequences) {
  using M = MainMenu;
  struct Case {
    const char* name;
    std::vector<Input> inputs;
    const char* opens;        // empty: the menu stays
    const char* description;  // with the menu staying
    int selected;
  };
  const Case cases[] = {
      {"one tap only selects", {tap(M::kMainMission)}, "", "desc_main_mission", M::kMainMission},
      {"second tap opens", {tap(M::kMainMission), tap(M::kMainMission)}, "select mode", nullptr, -1},
      {"a tap between disarms", {tap(M::kMultiplayer), tap(M::kMainMission), tap(M::kMultiplayer)}, "",
       "desc_multiplayer", M::kMultiplayer},
      {"two players", {tap(M::kMultiplayer), tap(M::kMultiplayer)}, "lobby", nullptr, -1},
      {"achievements section", {tap(M::kGameCenter), tap(M::kGameCenter)}, "game center", nullptr, -1},
      {"settings by tap", {tap(M::kSettings), tap(M::kSettings)}, "settings", nullptr, -1},
      {"down selects", {key(SDLK_DOWN)}, "", "desc_main_mission", M::kMainMission},
      {"down wraps", {key(SDLK_DOWN), key(SDLK_DOWN), key(SDLK_DOWN), key(SDLK_DOWN)}, "", "desc_main_mission",
       M::kMainMission},
      {"up from nothing", {key(SDLK_UP)}, "", "desc_gamecenter", M::kGameCenter},
      {"up wraps", {key(SDLK_DOWN), key(SDLK_UP)}, "", "desc_gamecenter", M::kGameCenter},
      {"down and activate", {key(SDLK_DOWN), key(SDLK_CAPSLOCK)}, "select mode", nullptr, -1},
      {"two down and activate", {key(SDLK_DOWN), key(SDLK_DOWN), key(SDLK_LCTRL)}, "lobby", nullptr, -1},
      {"up and activate", {key(SDLK_UP), key(SDLK_CAPSLOCK)}, "game center", nullptr, -1},
      {"right", {key(SDLK_RIGHT)}, "", "desc_settings", M::kSettings},
      {"right twice alternates", {key(SDLK_RIGHT), key(SDLK_RIGHT)}, "", "desc_facebook", M::kSocialPage},
      {"left", {key(SDLK_LEFT)}, "", "desc_facebook", M::kSocialPage},
      {"left twice alternates", {key(SDLK_LEFT), key(SDLK_LEFT)}, "", "desc_settings", M::kSettings},
      {"right and activate", {key(SDLK_RIGHT), key(SDLK_CAPSLOCK)}, "settings", nullptr, -1},
      {"back to the column", {key(SDLK_DOWN), key(SDLK_RIGHT), key(SDLK_DOWN)}, "", "desc_multiplayer",
       M::kMultiplayer},
      {"tap then key", {tap(M::kSettings), key(SDLK_DOWN)}, "", "desc_main_mission", M::kMainMission},
      {"activate with nothing selected", {key(SDLK_CAPSLOCK)}, "", "", -1},
  };
  AppHarness h;
  CORVANE_START_APP(h, launchOptions([] { return MainMenu::scene(); }));
  Destinations destinations;
  SoundLog sounds;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainMenu* menu = freshMenu(h);
    ASSERT_NE(menu, nullptr);
    destinations.opened.clear();
    sounds.played.clear();
    for (const Input& in : c.inputs) send(h, menu, in);
    h.step(3);
    EXPECT_EQ(destinations.opened, c.opens);
    if (*c.opens != '\0') {
      EXPECT_EQ(onStage<MainMenu>(), nullptr);
      EXPECT_EQ(sounds.count("selectEffect.mp3"), 1);
      continue;
    }
    ASSERT_EQ(onStage<MainMenu>(), menu);
    EXPECT_EQ(menu->getDescriptionLabel()->getString(), *c.description ? text(c.description) : std::string());
    expectDrawnSelection(menu, c.selected);
  }
  EXPECT_EQ(h.finish(), 0);
}

TEST(MainMenu, AnEntryWithoutAScreenKeepsTheMenu) {
  AppHarness h;
  CORVANE_START_APP(h, launchOptions([] { return MainMenu::scene(); }));
  MainMenu* menu = freshMenu(h);
  ASSERT_NE(menu, nullptr);
  MenuScenes::setSelectModeScreen(nullptr);
  // Nothing is installed for the mode selection: two taps leave the menu as it was, still usable.
  send(h, menu, tap(MainMenu::kMainMission));
  send(h, menu, tap(MainMenu::kMainMission));
  ASSERT_EQ(onStage<MainMenu>(), menu);
  EXPECT_TRUE(menu->isArmed(MainMenu::kMainMission));
  send(h, menu, key(SDLK_DOWN));
  EXPECT_EQ(menu->getVerticalPosition(), 2);
  h.step(2);
  expectDrawnSelection(menu, MainMenu::kMultiplayer);
  EXPECT_EQ(h.finish(), 0);
}

TEST(MainMenu, BackShowsAndHidesTheExitConfirmationAndYesQuits) {
  enum Way { kKeys, kTaps };
  for (const Way way : {kKeys, kTaps}) {
    SCOPED_TRACE(way == kKeys ? "keys" : "taps");
    AppHarness h;
    CORVANE_START_APP(h, launchOptions([] { return MainMenu::scene(); }));
    h.step(3);
    MainMenu* menu = onStage<MainMenu>();
    ASSERT_NE(menu, nullptr);
    auto* entries = static_cast<sg2d::SGMenu*>(menu->getBackground()->getChildByTag(MainMenu::kMenuTag));
    auto shown = [&] {
      return menu->isExitConfirmationShown() && menu->getBackground()->getChildByTag(MainMenu::kConfirmMenuTag) &&
             menu->getBackground()->getChildByTag(MainMenu::kPanelTag) &&
             menu->getBackground()->getChildByTag(MainMenu::kConfirmLabelTag) && !entries->isEnabled() &&
             menu->getBackground()->getOpacity() == 50;
    };
    auto hidden = [&] {
      return !menu->isExitConfirmationShown() && !menu->getBackground()->getChildByTag(MainMenu::kConfirmMenuTag) &&
             !menu->getBackground()->getChildByTag(MainMenu::kPanelTag) &&
             !menu->getBackground()->getChildByTag(MainMenu::kConfirmLabelTag) && entries->isEnabled() &&
             menu->getBackground()->getOpacity() == 255;
    };
    pressKey(SDLK_ESCAPE);
    h.step(2);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(showsBackground(backgroundIndex("cn_bg_settings")));
    pressKey(SDLK_RETURN);  // the other back key
    h.step(2);
    EXPECT_TRUE(hidden());
    EXPECT_TRUE(showsBackground(backgroundIndex("menu_ppal")));
    // Under the confirmation the entries take neither keys nor taps.
    pressKey(SDLK_ESCAPE);
    h.step(2);
    ASSERT_TRUE(shown());
    pressKey(SDLK_DOWN);
    h.step(2);
    EXPECT_EQ(menu->getVerticalPosition(), 0);
    // "no" first, then "yes".
    auto* confirm = menu->getBackground()->getChildByTag(MainMenu::kConfirmMenuTag);
    auto* yes = static_cast<sg2d::SGMenuItem*>(confirm->getChildByTag(MainMenu::kYesTag));
    auto* no = static_cast<sg2d::SGMenuItem*>(confirm->getChildByTag(MainMenu::kNoTag));
    if (way == kKeys) {
      pressKey(SDLK_LEFT);
      h.step(2);
      EXPECT_TRUE(menu->isYesFocused());
      pressKey(SDLK_RIGHT);
      h.step(2);
      EXPECT_FALSE(menu->isYesFocused());
      pressKey(SDLK_CAPSLOCK);  // activate on "no" closes
      h.step(2);
      EXPECT_TRUE(hidden());
      pressKey(SDLK_ESCAPE);
      pressKey(SDLK_LEFT);
      pressKey(SDLK_CAPSLOCK);
    } else {
      const sg2d::SGPoint p = centreOf(no);
      tapAt(p.x, p.y);
      h.step(2);
      EXPECT_TRUE(hidden());
      pressKey(SDLK_ESCAPE);
      h.step(2);
      confirm = menu->getBackground()->getChildByTag(MainMenu::kConfirmMenuTag);
      yes = static_cast<sg2d::SGMenuItem*>(confirm->getChildByTag(MainMenu::kYesTag));
      const sg2d::SGPoint q = centreOf(yes);
      tapAt(q.x, q.y);
    }
    ExitGuard guard;
    ASSERT_TRUE(stepUntil(h, [&] { return !h.running(); }, 10)) << "yes ends the program";
    EXPECT_EQ(h.finish(), 0);
    EXPECT_FALSE(GameManager::getInstance()->isThreadRunning());
  }
}

// Held keys on the main menu's question: a held back key is one press (the question stays), a held activate
// on "no" closes it once, and back never answers yes. Each sequence is sent within one frame.
TEST(MainMenu, HeldKeysNeverAnswerTheExitConfirmationWithYes) {
  struct Case {
    const char* name;
    std::vector<KeyEvent> keys;
    bool shown;
  };
  const Case cases[] = {
      {"Enter held", keyPress(SDLK_RETURN, 5), true},
      {"Escape held", keyPress(SDLK_ESCAPE, 5), true},
      {"Escape, activate held on no", keyPress(SDLK_ESCAPE) + keyPress(SDLK_CAPSLOCK, 4), false},
      {"Enter, left, Enter held", keyPress(SDLK_RETURN) + keyPress(SDLK_LEFT) + keyPress(SDLK_RETURN, 4), false},
  };
  AppHarness h;
  CORVANE_START_APP(h, launchOptions([] { return MainMenu::scene(); }));
  h.step(3);
  MainMenu* menu = onStage<MainMenu>();
  ASSERT_NE(menu, nullptr);
  ExitGuard guard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pushKeys(c.keys);
    h.step(2);
    ASSERT_TRUE(h.running());
    ASSERT_EQ(onStage<MainMenu>(), menu);
    EXPECT_EQ(menu->isExitConfirmationShown(), c.shown);
    EXPECT_FALSE(menu->isYesFocused());
    if (menu->isExitConfirmationShown()) menu->closeExitConfirmation();
  }
  EXPECT_EQ(h.finish(), 0);
}

// A stand-in desktop opener first on PATH: adds the URL it was given to a list, a line each.
class SocialPage : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-opener-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/urls\"\n";
    ASSERT_EQ(chmod((dir_ / "xdg-open").c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    setenv("PATH", (dir_.string() + ":" + savedPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // The URLs the opener got, in order, once there are `count` of them (or what there is after a bounded wait).
  // The opener runs on its own: a refused address is seen to stay refused when a later one reaches the list
  // without it.
  std::vector<std::string> opened(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      std::vector<std::string> urls;
      std::ifstream in(dir_ / "urls");
      for (std::string url; std::getline(in, url);) urls.push_back(url);
      if (urls.size() >= count || std::chrono::steady_clock::now() >= deadline) return urls;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  fs::path dir_;
  std::string savedPath_;
};

TEST_F(SocialPage, OpensThroughTheDesktopOpenerAndTheMenuStays) {
  AppHarness h;
  CORVANE_START_APP(h, launchOptions([] { return MainMenu::scene(); }));
  h.step(3);
  MainMenu* menu = onStage<MainMenu>();
  ASSERT_NE(menu, nullptr);
  SoundLog sounds;
  // The first tap only selects: had it opened the page, the list would hold it twice.
  send(h, menu, tap(MainMenu::kSocialPage));
  EXPECT_FALSE(fs::exists(dir_ / "urls")) << "the first tap only selects";
  send(h, menu, tap(MainMenu::kSocialPage));
  const std::string social = MainMenu::kDefaultSocialPageUrl;
  EXPECT_EQ(opened(1), std::vector<std::string>{social});
  EXPECT_EQ(sounds.count("selectEffect.mp3"), 1);
  EXPECT_EQ(onStage<MainMenu>(), menu);
  EXPECT_TRUE(menu->isArmed(MainMenu::kSocialPage));
  // By keys the hardware family's page opens, a setting of its own.
  const std::string family = "https://example.org/family?x=1&y=2";
  userDefaultsSetString(MainMenu::kFamilyPageUrlKey, family);
  send(h, menu, key(SDLK_RIGHT));
  send(h, menu, key(SDLK_RIGHT));
  send(h, menu, key(SDLK_CAPSLOCK));
  EXPECT_EQ(opened(2), (std::vector<std::string>{social, family}));
  // A stored address that is not https opens nothing: the https one pressed after it comes next in the list.
  userDefaultsSetString(MainMenu::kFamilyPageUrlKey, "file:///etc/passwd");
  send(h, menu, key(SDLK_CAPSLOCK));
  EXPECT_EQ(onStage<MainMenu>(), menu);
  const std::string after = "https://example.org/family?after=1";
  userDefaultsSetString(MainMenu::kFamilyPageUrlKey, after);
  send(h, menu, key(SDLK_CAPSLOCK));
  EXPECT_EQ(opened(3), (std::vector<std::string>{social, family, after}));
  EXPECT_EQ(onStage<MainMenu>(), menu);
  EXPECT_EQ(h.finish(), 0);
}

}  // namespace
}  // namespace menus_test
