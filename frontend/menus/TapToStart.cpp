/*
 * Shows the press-start screen: a background with a blinking prompt, which is a menu item. A tap
 * anywhere, the prompt's selector, or activateFocused with no dialog open replaces the scene with
 * the main menu through a move-in transition, and leaving_ then blocks further starts and back
 * keys. The back key opens an exit confirmation that dims the prompt and background; yes quits the
 * application and no restores the screen. confirmation_ owns the dialog's display and focus, and
 * each handler asks it first whether the dialog is shown.
 */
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
  // App 16 uses a font 2 points smaller.
  setLabelFont(UiToolkit::getDefaultFontName(), UiToolkit::getHugeFontSize() - (app == 16 ? 2 : 0));
  // Controller kind 12 switches the prompt's text key.
  const bool pad = ControllersManager::getInstance()->getControllerKind() == 12;
  prompt_ = createLabelItem(menu_selector(TapToStart::onTap), pad ? "press_a" : "tap_to_start");
  if (prompt_ == nullptr) return false;
  if (SGNode* label = prompt_->getLabel()) dynamic_cast<SGLabelTTF*>(label)->setColor(MainMenu::kEntryColour);
  // Each round lasts 2.2 s: a 0.2 s pause, then 1 s out and 1 s in. SGRepeat runs it kBlinkRounds
  // times, after which the prompt stays visible.
  auto* blink = SGSequence::create(SGDelayTime::create(0.2f), SGFadeOut::create(1), SGFadeIn::create(1), nullptr);
  prompt_->runAction(SGRepeat::create(blink, kBlinkRounds));
  prompt_->setPosition(SGPoint(W / 1.92f, H / 15));
  promptMenu_ = KelMenu::create(false, prompt_, nullptr);
  promptMenu_->setTag(kPromptMenuTag);
  // The prompt's position is set above in background coordinates, so the menu sits at the origin.
  addToBackgroundAtWithZOrder(promptMenu_, 1, 0, 0);
  // The arrival flag is set each time the screen is built.
  userDefaultsSetBool(settings::kArrivedInTTS.name, true);
  return true;
}

void TapToStart::onEnterTransitionDidFinish() {
  KelLayerEventHandler::onEnterTransitionDidFinish();
  setTouchEnabled(true);
  setKeypadEnabled(true);
  // leaving_ is cleared once the entering transition ends, so the screen accepts a start again.
  leaving_ = false;
}

void TapToStart::onTouchesEnded(SGSet*, SGEvent*) { onTap(); }

void TapToStart::onTap(SGObject*) {
  if (leaving_ || confirmation_.isShown()) return;
  SGScene* menu = SceneFactory::createScene(kSceneMainMenu);
  // If the main menu cannot be made, no sound plays and leaving_ stays false, so a later tap tries
  // again.
  if (menu == nullptr) return;  // no main menu in this build: stay
  SoundHelper::playEffect(kSelectSound);
  SGDirector::sharedDirector()->replaceScene(SGTransitionMoveInT::create(0.3f, menu));
  leaving_ = true;
}

// With the dialog closed this starts the game; with it open it acts on the focused choice.
void TapToStart::activateFocused() {
  if (!confirmation_.isShown()) {
    onTap();
  } else if (confirmation_.isYesFocused()) {
    confirmExit();
  } else {
    cancelExit();
  }
}

void TapToStart::moveFocusLeft() { confirmation_.focusYes(true); }
void TapToStart::moveFocusRight() { confirmation_.focusYes(false); }

void TapToStart::onBackKey() {
  // The back key is also Enter, the key a player may well press to start: it asks, and the quit is a choice
  // of its own. On the way to the main menu the screen takes no more keys.
  if (leaving_) return;
  if (confirmation_.isShown())
    cancelExit();
  else
    showExitConfirmation();
}

void TapToStart::showExitConfirmation() {
  if (leaving_ || !confirmation_.show(this, menu_selector(TapToStart::confirmExit),
                                      menu_selector(TapToStart::cancelExit)))
    return;
  // The prompt menu is dimmed to 50 of 255 and disabled, so only the dialog answers input.
  if (promptMenu_ != nullptr) {
    promptMenu_->setOpacity(50);
    promptMenu_->setEnabled(false);
  }
  background_->setOpacity(50);
  setTouchEnabled(true);
}

// Quits whatever the dialog's state, once the select sound has been started.
void TapToStart::confirmExit(SGObject*) {
  SoundHelper::playEffect(kSelectSound);
  // The shell's orderly end: the main loop stops, then the emulation thread is joined and the store flushed.
  AppDelegate::sharedInstance().quit();
}

void TapToStart::cancelExit(SGObject*) {
  // Returns at once when no dialog is shown, so a second cancel plays no sound and changes
  // nothing.
  if (!confirmation_.isShown()) return;
  SoundHelper::playEffect(kSelectSound);
  if (promptMenu_ != nullptr) {
    promptMenu_->setOpacity(255);
    promptMenu_->setEnabled(true);
  }
  if (background_ != nullptr) background_->setOpacity(255);
  confirmation_.hide(this);
  setAttachedListRetained(promptMenu_);
}
