#include "TapToStart.h"

#include "AppBridge.h"
#include "AppDelegate.h"
#include "ControllersManager.h"
#include "KelMenu.h"
#include "MainMenu.h"
#include "SGActionComposite.h"
#include "SGActionProperty.h"
#include "SGDirector.h"
#include "SGLabelTTF.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SGTextureCache.h"
#include "SGTransition.h"
#include "SceneFactory.h"
#include "platform_profile.h"
#include "settings_keys.h"

using namespace sg2d;

SGScene* TapToStart::scene() {
  TapToStart* layer = create();
  if (layer == nullptr) return nullptr;
  SGScene* scene = SGScene::create();
  scene->addChild(layer);
  return scene;
}

TapToStart* TapToStart::create() {
  auto* layer = new TapToStart();
  if (!layer->init()) {
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

bool TapToStart::init() {
  SGTextureCache::sharedTextureCache()->removeUnusedTextures();
  if (!KelLayerEventHandler::init()) return false;
  setBackground("cn_taptostart");
  const float W = getBackgroundWidth();
  const float H = getBackgroundHeight();
  const int app = PlatformProfile::getInstance().getAppId();
  setLabelFont(UiToolkit::getDefaultFontName(), UiToolkit::getHugeFontSize() - (app == 16 ? 2 : 0));
  const bool pad = ControllersManager::getInstance()->getControllerKind() == 12;
  prompt_ = createLabelItem(menu_selector(TapToStart::onTap), pad ? "press_a" : "tap_to_start");
  if (prompt_ == nullptr) return false;
  if (SGNode* label = prompt_->getLabel()) dynamic_cast<SGLabelTTF*>(label)->setColor(MainMenu::kEntryColour);
  auto* blink = SGSequence::create(SGDelayTime::create(0.2f), SGFadeOut::create(1), SGFadeIn::create(1), nullptr);
  prompt_->runAction(SGRepeat::create(blink, kBlinkRounds));
  prompt_->setPosition(SGPoint(W / 1.92f, H / 15));
  promptMenu_ = KelMenu::create(false, prompt_, nullptr);
  promptMenu_->setTag(kPromptMenuTag);
  addToBackgroundAtWithZOrder(promptMenu_, 1, 0, 0);
  userDefaultsSetBool(settings::kArrivedInTTS.name, true);
  confirmOpen_ = false;
  return true;
}

void TapToStart::onEnterTransitionDidFinish() {
  KelLayerEventHandler::onEnterTransitionDidFinish();
  setTouchEnabled(true);
  setKeypadEnabled(true);
  leaving_ = false;
}

void TapToStart::onTouchesEnded(SGSet*, SGEvent*) { onTap(); }

void TapToStart::onTap(SGObject*) {
  if (leaving_ || confirmOpen_) return;
  SGScene* menu = SceneFactory::createScene(kSceneMainMenu);
  if (menu == nullptr) return;  // no main menu in this build: stay
  SoundHelper::playEffect(kSelectSound);
  SGDirector::sharedDirector()->replaceScene(SGTransitionMoveInT::create(0.3f, menu));
  leaving_ = true;
}

void TapToStart::onBackKey() {
  // The shell's orderly end: the main loop stops, then the emulation thread is joined and the store flushed.
  AppDelegate::sharedInstance().quit();
}

void TapToStart::showExitConfirmation() {
  if (confirmOpen_ || background_ == nullptr) return;
  const float W = getBackgroundWidth();
  const float H = getBackgroundHeight();
  if (promptMenu_ != nullptr) {
    promptMenu_->setOpacity(50);
    promptMenu_->setEnabled(false);
  }
  background_->setOpacity(50);
  if (SGSprite* panel = createSpriteAt("tw_cartouche_right", W / 2, H / 1.7f)) {
    panel->setScaleX(1.2f);
    panel->setScaleY(1.5f);
    background_->addChildWithZOrderAndTag(panel, 5, kPanelTag);
  }
  if (SGLabelTTF* label = createLabelAt("exit_confirmation", W / 2, H / 1.7f))
    background_->addChildWithZOrderAndTag(label, 6, kConfirmLabelTag);
  SGMenuItemSprite* yes = createLabelledButtonAt(this, menu_selector(TapToStart::confirmExit), "tw_cartouche", "yes",
                                                 W / 4, H / 2.3f);
  SGMenuItemSprite* no = createLabelledButtonAt(this, menu_selector(TapToStart::cancelExit), "tw_cartouche", "no",
                                                3 * W / 4, H / 2.3f);
  if (yes != nullptr && no != nullptr) {
    yes->setScale(0.6f);
    yes->setTag(705);
    no->setScale(0.6f);
    no->setTag(706);
    KelMenu* confirm = KelMenu::create(true, yes, no, nullptr);
    confirm->setTag(kConfirmMenuTag);
    addToBackgroundAtWithZOrder(confirm, 6, 0, 0);
  }
  confirmOpen_ = true;
  setTouchEnabled(true);
}

void TapToStart::confirmExit(SGObject*) {
  SoundHelper::playEffect(kSelectSound);
  AppDelegate::sharedInstance().quit();
}

void TapToStart::cancelExit(SGObject*) {
  SoundHelper::playEffect(kSelectSound);
  if (promptMenu_ != nullptr) {
    promptMenu_->setOpacity(255);
    promptMenu_->setEnabled(true);
  }
  if (background_ != nullptr) {
    background_->setOpacity(255);
    if (SGNode* panel = background_->getChildByTag(kPanelTag)) background_->removeChildWithCleanup(panel, true);
    if (SGNode* label = background_->getChildByTag(kConfirmLabelTag)) background_->removeChildWithCleanup(label, true);
    if (SGNode* confirm = background_->getChildByTag(kConfirmMenuTag)) {
      // The list may be delivering this very tap: it lives to the end of the frame.
      confirm->retain();
      confirm->autorelease();
      removeFromBackground(confirm);
    }
  }
  setAttachedListRetained(promptMenu_);
  confirmOpen_ = false;
}
