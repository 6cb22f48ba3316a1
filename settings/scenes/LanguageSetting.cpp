/*
 * A language screen drawn over a faded background: three language buttons from the current page, a
 * page button, a back button and a description line. Choosing a language or turning the page
 * removes every child and runs init again. forgetChildren nulls the stored child pointers first,
 * so none of them outlives its node. The page is a file-scope value, so it survives both rebuilds
 * and new scenes. Keypad focus runs 1..4, where 4 is the page button and 0 means nothing is
 * focused.
 */
#include "LanguageSetting.h"

#include "AppBridge.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "SettingsScenes.h"
#include "StringsLoader.h"
#include "settings_keys.h"

using namespace sg2d;

namespace {
// The page shown, shared by every instance. setPage keeps it within 0..kPageCount-1.
int g_page = 0;

std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }
// The three names whose labels use the system font instead of the language-screen font.
bool isCjkName(const char* key) {
  const std::string k = key;
  return k == "japanese_button" || k == "chinese_button" || k == "korean_button";
}
}  // namespace

int LanguageSetting::getPage() { return g_page; }
// Out-of-range pages fall back to 0. For example, setPage(3) and setPage(-1) both give page 0,
// since kPageCount is 3.
void LanguageSetting::setPage(int page) { g_page = page >= 0 && page < kPageCount ? page : 0; }

SGScene* LanguageSetting::scene() { return SettingsScenes::sceneHolding<LanguageSetting>(); }

LanguageSetting* LanguageSetting::create() { return SettingsScenes::createLayer<LanguageSetting>(); }

bool LanguageSetting::init() {
  if (!SGLayerRGBA::init()) return false;
  setKeypadEnabled(true);
  screenBackground_ = toolkit().createBackground("menu_ppal");
  if (!SettingsScenes::addBackground(this, screenBackground_, &width_, &height_)) return false;
  screenBackground_->setOpacity(100);
  const float w = width_, h = height_;

  if (SGSprite* panel = toolkit().createSprite("cn_bg_settings")) {
    panel->setPosition(SGPoint(w / 2, h / 2));
    screenBackground_->addChild(panel);
  }
  backButton_ = UiToolkit::createMenuItem("btn_back", this, menu_selector(LanguageSetting::backButtonPressed));
  backButton_->setPosition(SGPoint(w - w / 14.5f, h - h / 9.8f));

  static const MenuSelector actions[4] = {
      menu_selector(LanguageSetting::chooseFirst), menu_selector(LanguageSetting::chooseSecond),
      menu_selector(LanguageSetting::chooseThird), menu_selector(LanguageSetting::nextPage)};
  const float itemY[4] = {h - h / 4.2f, h - h / 2.9f, h / 1.83f, h / 2.3f};
  const float labelY[4] = {h - h / 4.17f, h - h / 2.89f, h / 1.84f, h / 2.31f};
  const int size = toolkit().getLargeFontSize() - 4;
  for (int i = 0; i < 4; ++i) {
    buttons_[i] = UiToolkit::createMenuItem("button_settings", this, actions[i]);
    buttons_[i]->setPosition(SGPoint(w / 2, itemY[i]));
    std::string font, label;
    if (i < 3) {
      const char* key = kNames[g_page][i];
      // An empty name, as in the last two slots of the third page, gives an empty label without a
      // string lookup.
      label = *key ? text(key) : std::string();
      font = isCjkName(key) ? UiToolkit::kSystemFont : UiToolkit::getLanguageScreenFontName();
    } else {
      label = text("more_button");
      font = UiToolkit::getFontName();
    }
    labels_[i] = SGLabelTTF::create(label.c_str(), font.c_str(), float(size));
    UiToolkit::outlineOnPlate(labels_[i], "button_settings");
    labels_[i]->setPosition(SGPoint(w / 2, labelY[i]));
    screenBackground_->addChildWithZOrder(labels_[i], 5);
    // A slot whose language is 0 still gets its button and label, so all four indices stay filled
    // for focus and tests.
    if (i < 3 && kLanguages[g_page][i] == 0) {
      // Empty slots keep their target but lose the action, and are hidden.
      buttons_[i]->setTarget(this, nullptr);
      buttons_[i]->setVisible(false);
      labels_[i]->setVisible(false);
    }
  }
  SGMenu* menu = SGMenu::createWithItem(buttons_[0]);
  for (int i = 1; i < 4; ++i) menu->addChild(buttons_[i]);
  menu->addChild(backButton_);
  menu->setPosition(SGPoint(0, 0));
  screenBackground_->addChild(menu);

  description_ = SGLabelTTF::create(text("desc_language_setting_inside").c_str(), "Thonburi",
                                    float(toolkit().getMediumFontSize() - 2));
  description_->setPosition(SGPoint(w / 2, h / 8));
  screenBackground_->addChildWithZOrder(description_, 1);
  return true;
}

void LanguageSetting::forgetChildren() {
  screenBackground_ = nullptr;
  description_ = nullptr;
  for (auto& l : labels_) l = nullptr;
  for (auto& b : buttons_) b = nullptr;
  backButton_ = nullptr;
}

void LanguageSetting::rebuild() {
  // Children go before the pointers are cleared and init refills them. If init returns early, the
  // members it has not reached stay null rather than pointing at removed nodes.
  removeAllChildrenWithCleanup(true);
  forgetChildren();
  init();
}

void LanguageSetting::choose(int button) {
  SettingsScenes::playSound(SettingsScenes::kSelectSound);
  const int language = kLanguages[g_page][button];
  // An empty slot changes nothing but still plays the sound and rebuilds the screen.
  if (language != 0) {
    SettingsScenes::chooseLanguage(language);
    if (button > 0) SettingsScenes::playSound(SettingsScenes::kSelectSound);
  }
  if (description_ != nullptr) description_->setString(text("desc_language_setting_inside").c_str());
  rebuild();
}

void LanguageSetting::chooseFirst(SGObject*) { choose(0); }
void LanguageSetting::chooseSecond(SGObject*) { choose(1); }
void LanguageSetting::chooseThird(SGObject*) { choose(2); }

void LanguageSetting::nextPage(SGObject*) {
  SettingsScenes::playSound(SettingsScenes::kSelectSound);
  // The page wraps around. For example, page 2 goes to page 0.
  g_page = (g_page + 1) % kPageCount;
  rebuild();
  // This runs after rebuild, so the new screen shows the "desc_more_button" text instead of the
  // default description.
  if (description_ != nullptr) description_->setString(text("desc_more_button").c_str());
}

void LanguageSetting::onBackKey() { goBack(); }

void LanguageSetting::goBack() {
  // The callback nulls the child pointers and plays the back sound.
  SettingsScenes::leaveFor(this, SceneFactory::createScene(kSceneSettings), [this] {
    forgetChildren();
    SettingsScenes::playSound(SettingsScenes::kBackSound);
  });
}

// Moving down from 4, or from no focus (0), wraps to 1. For example, 2 goes to 3.
void LanguageSetting::moveFocusDown() { focusButton(focus_ >= 1 && focus_ < 4 ? focus_ + 1 : 1); }

// Moving up from 1 or from 0 wraps to 4.
void LanguageSetting::moveFocusUp() { focusButton(focus_ > 1 ? focus_ - 1 : 4); }

void LanguageSetting::focusButton(int button) {
  focus_ = button;
  for (int i = 0; i < 4; ++i) {
    // Null buttons, as after forgetChildren or before init, are skipped.
    if (buttons_[i] == nullptr) continue;
    if (i == button - 1)
      buttons_[i]->select();
    else
      buttons_[i]->unselect();
  }
}

void LanguageSetting::activateFocused() {
  // With focus 0 nothing happens. A focused hidden slot still reaches choose, which only plays the
  // sound and rebuilds.
  switch (focus_) {
    case 1: chooseFirst(nullptr); break;
    case 2: chooseSecond(nullptr); break;
    case 3: chooseThird(nullptr); break;
    case 4: nextPage(nullptr); break;
    default: break;
  }
}
