/*
 * Builds a language-choice screen with three language bars and a fourth bar that turns the page;
 * the page lives in a file-scope index, so it survives every rebuild. init reads the stored
 * language and builds the bars, labels, back button and description, then colours the entry for
 * that language. Choosing an entry or turning the page saves through SettingsScenes, tears down
 * all children, re-runs init and recolours the focused entry. Keyboard focus runs 1..4 over the
 * same entries, and goBack sets the back-button flag so the next init opens on the stored
 * language's page.
 */
#include "HFLanguageSettings.h"

#include "AppBridge.h"
#include "HFSettings.h"
#include "KelMenu.h"
#include "LanguageSetting.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "SettingsScenes.h"
#include "StringsLoader.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

namespace {
// The sibling screen keeps its own page, apart from this title's language screen.
int g_page = 0;
// Looks up the localised string for a key in the StringsLoader singleton.
std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }
// The three language keys whose labels use the "Thonburi" font instead of the screen's usual font.
bool isCjkName(const std::string& key) {
  return key == "japanese_button" || key == "chinese_button" || key == "korean_button";
}
}  // namespace

int HFLanguageSettings::getPage() { return g_page; }
// An out-of-range page is not clamped but reset to 0: setPage(-1) and setPage(kPageCount) both
// give page 0.
void HFLanguageSettings::setPage(int page) { g_page = page >= 0 && page < LanguageSetting::kPageCount ? page : 0; }

// Used with entryOfLanguage to place a stored language: language 7 is on page 1 as entry 3, and
// language 6 is on page 2 as entry 1.
int HFLanguageSettings::pageOfLanguage(int language) {
  switch (language) {
    case 4:
    case 7:
    case 11: return 1;
    case 6: return 2;
    default: return 0;
  }
}

// Gives the 1-based row within the page, for example 11 gives 2; 0 means no row is coloured.
int HFLanguageSettings::entryOfLanguage(int language) {
  switch (language) {
    case 1:
    case 4:
    case 6: return 1;
    case 2:
    case 11: return 2;
    case 3:
    case 7: return 3;
    default: return 0;
  }
}

SGScene* HFLanguageSettings::scene() { return SettingsScenes::sceneHolding<HFLanguageSettings>(); }

HFLanguageSettings* HFLanguageSettings::create() { return SettingsScenes::createLayer<HFLanguageSettings>(); }

// rebuild calls init again, so init must create every child pointer afresh. g_page jumps to the
// stored language's page only when the back-button flag is set.
bool HFLanguageSettings::init() {
  if (!KelLayerEventHandler::init()) return false;
  language_ = SettingsScenes::storedLanguage();
  if (userDefaultsGetBoolOr(settings::kBackButton.name, false)) g_page = pageOfLanguage(language_);
  SGSprite* background = toolkit().createFittedBackground("hf_bg_settings_empty", this);
  // addBackground fills width_ and height_; if it fails, init fails.
  if (!SettingsScenes::addBackground(this, background, &width_, &height_)) return false;
  const float w = width_, h = height_;
  SettingsScenes::addSiblingTitle(background, "language_setting", w, h);

  static const MenuSelector actions[4] = {
      menu_selector(HFLanguageSettings::chooseFirst), menu_selector(HFLanguageSettings::chooseSecond),
      menu_selector(HFLanguageSettings::chooseThird), menu_selector(HFLanguageSettings::nextPage)};
  // Rows run top to bottom; the bars and the labels on them use slightly different y divisors for
  // the first two rows.
  const float barY[4] = {h - h / 3, h - h / 2.1f, h / 2.58f, h / 3.58f};
  const float entryY[4] = {h - h / 2.99f, h - h / 2.08f, h / 2.58f, h / 3.58f};
  const float size = float(toolkit().getLargeFontSize() - 4);
  for (int i = 0; i < 4; ++i) {
    bars_[i] = UiToolkit::createMenuItem("hf_barre_long", this, actions[i]);
    bars_[i]->setPosition(SGPoint(w / 2, barY[i]));
    std::string label, font;
    // Rows 0-2 name languages from the current page; row 3 is always the "more" entry that turns
    // the page.
    if (i < 3) {
      const std::string key = LanguageSetting::kNames[g_page][i];
      // An empty key in the page table gives a blank " " label, so the bar still carries a menu
      // item.
      label = key.empty() ? std::string(" ") : text(key);
      font = isCjkName(key) ? std::string("Thonburi") : UiToolkit::getLanguageScreenFontName();
    } else {
      label = text("more_button");
      font = UiToolkit::getLanguageScreenFontName();
    }
    entries_[i] = KelMenuItemLabel::create(SGLabelTTF::create(label.c_str(), font.c_str(), size), this, actions[i]);
    entries_[i]->setPosition(SGPoint(w / 2, entryY[i]));
    // Tags 1..4 match the 1-based entry numbers used by focus_.
    entries_[i]->setTag(i + 1);
    entries_[i]->setColor(HFSettings::kEntryColour);
  }
  back_ = UiToolkit::createMenuItem("hf_back", this, menu_selector(HFLanguageSettings::backPressed));
  back_->setPosition(SGPoint(w - w / 14.5f, h - h / 9.8f));
  SGMenu* menu = SGMenu::createWithItem(back_);
  for (int i = 0; i < 3; ++i) menu->addChild(bars_[i]);
  for (int i = 0; i < 3; ++i) menu->addChild(entries_[i]);
  menu->addChild(bars_[3]);
  menu->addChild(entries_[3]);
  menu->setPosition(SGPoint(0, 0));
  background->addChild(menu);

  description_ = SGLabelTTF::create(text("desc_language_setting_inside").c_str(), "Thonburi",
                                    float(toolkit().getMediumFontSize()));
  description_->setPosition(SGPoint(w / 2, h / 11));
  background->addChildWithZOrder(description_, 1);

  // Colours the entry (1..3) for the stored language and starts keyboard focus there; 0 leaves
  // every entry orange and focus_ unchanged.
  const int current = entryOfLanguage(language_);
  if (current != 0) {
    entries_[current - 1]->setColor(HFSettings::kArmedColour);
    focus_ = current;
  }
  return true;
}

// Called after the children are removed, so the nullptr checks in colourOnly, choose and nextPage
// skip them.
void HFLanguageSettings::forgetChildren() {
  bars_.fill(nullptr);
  entries_.fill(nullptr);
  back_ = nullptr;
  description_ = nullptr;
}

// The order matters: the children are removed, the pointers cleared, then init rebuilds the screen
// for the current g_page.
void HFLanguageSettings::rebuild() {
  removeAllChildrenWithCleanup(true);
  forgetChildren();
  init();
}

// white is a 1-based entry number; 0 or any value above 4 leaves all four orange. Each entry is
// also unselected to drop its pressed look.
void HFLanguageSettings::colourOnly(int white) {
  for (int i = 0; i < 4; ++i) {
    if (entries_[i] == nullptr) continue;
    entries_[i]->setColor(i + 1 == white ? HFSettings::kArmedColour : HFSettings::kEntryColour);
    entries_[i]->unselect();
  }
}

// The language code comes from the page table; 0 marks an empty slot, and nothing is stored for
// it. Entry 1 always plays the select sound first; entries 2 and 3 play it only after a language
// is stored.
void HFLanguageSettings::choose(int entry) {
  const int language = LanguageSetting::kLanguages[g_page][entry - 1];
  if (entry == 1) SettingsScenes::playSound(SettingsScenes::kSelectSound);
  if (language != 0) {
    SettingsScenes::chooseLanguage(language);
    if (entry != 1) SettingsScenes::playSound(SettingsScenes::kSelectSound);
  }
  if (description_ != nullptr) description_->setString(text("desc_language_setting_inside").c_str());
  rebuild();
  // Set after rebuild, because init may have moved focus_ to the stored language's entry.
  focus_ = entry;
  colourOnly(entry);
}

void HFLanguageSettings::chooseFirst(SGObject*) { choose(1); }
void HFLanguageSettings::chooseSecond(SGObject*) { choose(2); }
void HFLanguageSettings::chooseThird(SGObject*) { choose(3); }

// Clearing the back-button flag keeps the rebuild's init from snapping back to the stored
// language's page. The last page wraps to 0, and the "more" description is set after rebuild so
// the new label shows it.
void HFLanguageSettings::nextPage(SGObject*) {
  SettingsScenes::playSound(SettingsScenes::kSelectSound);
  userDefaultsSetBool(settings::kBackButton.name, false);
  g_page = (g_page + 1) % LanguageSetting::kPageCount;
  rebuild();
  if (description_ != nullptr) description_->setString(text("desc_more_button").c_str());
  focus_ = 4;
  colourOnly(4);
}

void HFLanguageSettings::focusEntry(int entry) {
  SettingsScenes::playSound(SettingsScenes::kPreSelectSound);
  focus_ = entry;
  colourOnly(entry);
}

void HFLanguageSettings::moveFocusDown() {
  // From 4, or from 0 when nothing is focused, focus goes to 1.
  focusEntry(focus_ >= 1 && focus_ < 4 ? focus_ + 1 : 1);
  sgLogDebug("position : %d", focus_);
}

// From 1, or from 0, focus wraps to 4.
void HFLanguageSettings::moveFocusUp() { focusEntry(focus_ > 1 ? focus_ - 1 : 4); }

void HFLanguageSettings::activateFocused() {
  // With focus_ 0, nothing is activated.
  switch (focus_) {
    case 1: chooseFirst(nullptr); break;
    case 2: chooseSecond(nullptr); break;
    case 3: chooseThird(nullptr); break;
    case 4: nextPage(nullptr); break;
    default: break;
  }
}

void HFLanguageSettings::onBackKey() { goBack(); }

// The callback runs as the screen is left. Setting the back-button flag there makes the next
// opening start on the stored language's page.
void HFLanguageSettings::goBack() {
  SettingsScenes::leaveFor(this, SceneFactory::createScene(kSceneSettings), [this] {
    userDefaultsSetBool(settings::kBackButton.name, true);
    forgetChildren();
    SettingsScenes::playSound(SettingsScenes::kBackSound);
  });
}
