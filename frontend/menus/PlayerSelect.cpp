/*
 * Builds the ship selection, a carousel of ship sprites with a portrait behind each. init lays
 * everything out hidden behind a loading overlay, with the start and arrow buttons lacking
 * callbacks and with touch and keys off. onEnterTransitionDidFinish then starts the ship
 * animations, removes the overlay and shows the first ship; only after that does it wire the
 * buttons, enable input and set loaded_. moveCarousel slides the old ship and portrait out and the
 * new pair in, and switching_ blocks further moves until the portrait's move ends in endMove.
 * startGame passes the chosen ship and control settings on before entering the game, and goBack
 * picks the previous screen from the saved flags.
 */
#include "PlayerSelect.h"

#include <cstdio>

#include "AppBridge.h"
#include "EmuCommands.h"
#include "GameManager.h"
#include "MusicTracks.h"
#include "NewSelectMode.h"
#include "SGActionAnimate.h"
#include "SGActionComposite.h"
#include "SGActionInstants.h"
#include "SGActionProperty.h"
#include "SGAnimation.h"
#include "SGArray.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSet.h"
#include "SGSprite.h"
#include "SGTexture2D.h"
#include "SGTextureCache.h"
#include "SGTouch.h"
#include "SceneFactory.h"
#include "SelectMode.h"
#include "StringsLoader.h"
#include "app_paths.h"
#include "platform_profile.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

namespace {
const Color3B kHighlight{0, 179, 255};
const Color3B kTypeColour{255, 127, 0};
constexpr SGubyte kPortraitOpacity = 170;
constexpr SGubyte kCaptionOpacity = 100;
std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }

// Loads under RGB5A1, as the ships and portraits are stored; the default goes back afterwards.
struct Rgb5A1Textures {
  // Because the destructor restores RGBA8888, the format also goes back when the enclosing
  // function returns early.
  Rgb5A1Textures() { SGTexture2D::setDefaultAlphaPixelFormat(kTexturePixelFormat_RGB5A1); }
  ~Rgb5A1Textures() { SGTexture2D::setDefaultAlphaPixelFormat(kTexturePixelFormat_RGBA8888); }
};

// A missing picture leaves an empty sprite, so the carousel still moves.
SGSprite* orEmpty(SGSprite* sprite) { return sprite != nullptr ? sprite : SGSprite::createDefault(); }
}  // namespace

// Ship sprites load under the default format; only portraits and animation frames use the RGB5A1
// scope.
SGSprite* ShipEntry::createShipSprite() { return orEmpty(loader_.createSprite(shipImage_)); }

SGSprite* ShipEntry::createPortrait() {
  // The scope object lives until the return, so the portrait's texture is created under RGB5A1.
  Rgb5A1Textures format;
  return orEmpty(loader_.createSprite(portraitImage_));
}

PlayerSelect* PlayerSelect::create() { return newInitialisedLayer<PlayerSelect>(); }

SGScene* PlayerSelect::scene() { return sceneHolding(create()); }

bool PlayerSelect::init() {
  if (!KelLayer::init() || !GenericMPScene::init()) return false;
  setTouchEnabled(false);
  setKeypadEnabled(false);
  setBackground("bg_player_select");
  if (background_ == nullptr) return false;
  // The background stays hidden until the enter transition finishes, so only the loading overlay
  // at z-order 10 shows meanwhile.
  background_->setVisible(false);
  const float W = backgroundWidth_, H = backgroundHeight_;
  const std::string titleFont = UiToolkit::getFontName();
  const int large = toolkit_.getLargeFontSize();

  loading_ = toolkit_.createBackground("cn_bg_nowLoading");
  if (loading_ != nullptr) {
    addChildWithZOrder(loading_, 10);
    if (SGLabelTTF* label = SGLabelTTF::create(text("loading").c_str(), titleFont.c_str(), float(large + 6))) {
      label->setColor(kHighlight);
      label->setPosition(SGPoint(W - W / 4.9f, H / 10.7f));
      loading_->addChildWithZOrder(label, 1);
    }
  }

  setLabelFont(UiToolkit::getDefaultFontName(), UiToolkit::getHugeFontSize());
  if (SGLabelTTF* title = createLabelAt("title_player_select", W / 3, H - H / 9.8f)) {
    title->setColor(kHighlight);
    addToBackground(title);
  }
  setLabelFont(titleFont, large - 6);
  speedCaption_ = createLabelAt("speed_level", W / 5.6f - 20, H / 6.5f);
  powerCaption_ = createLabelAt("power_type", W / 4.8f - 20, H / 14);
  // The captions start dim and are raised to full opacity once loading ends.
  for (SGLabelTTF* caption : {speedCaption_, powerCaption_}) {
    if (caption == nullptr) continue;
    caption->setOpacity(kCaptionOpacity);
    addToBackground(caption);
  }

  SGMenuItem* back = createButtonAt(menu_selector(PlayerSelect::goBack), "btn_back", W - W / 14.5f, H - H / 9.8f);
  // The other three get their callbacks once the ships are loaded.
  start_ = createButtonAt(nullptr, "btn_start", W - W / 9.9f, H / 10.7f);
  left_ = createButtonAt(nullptr, "btn_left", W / 14, H / 2);
  right_ = createButtonAt(nullptr, "btn_right", W - W / 14, H / 2);
  menu_ = SGMenu::createWithItems(back, left_, right_, start_, nullptr);
  if (menu_ == nullptr) return false;
  menu_->setPosition(SGPoint(0, 0));
  menu_->setOpacity(kCaptionOpacity);
  // With touch off, the menu ignores presses while the ships load.
  menu_->setTouchEnabled(false);
  addToBackgroundWithZOrder(menu_, 2);

  if (SGSprite* speed = createSpriteAt("shipSpeed1", W / 2.3f, H / 6.5f)) {
    // Created invisible as a placeholder; showSpeed later replaces it by its tag.
    speed->setOpacity(0);
    speed->setTag(kSpeedTag);
    addToBackground(speed);
  }
  for (int i = 0; i < kShipCount; ++i) {
    // Thanks to orEmpty every slot holds a sprite, so the carousel can index all entries without
    // null checks.
    ships_[i] = entries_[i].createShipSprite();
    ships_[i]->setPosition(SGPoint(W / 5, H / 2));
    // All ships and portraits start transparent; after loading only entry 0 is revealed, the rest
    // only as they slide in.
    ships_[i]->setOpacity(0);
    addToBackgroundWithZOrder(ships_[i], 1);
    portraits_[i] = entries_[i].createPortrait();
    portraits_[i]->setPosition(SGPoint(W / 2, H / 2));
    portraits_[i]->setOpacity(0);
    addToBackgroundWithZOrder(portraits_[i], 0);
  }
  playMusicTrack("03 - RETURN.mp3", true);
  return GenericMPScene::init();
}

// Returns the number of frames found, or 0 when the sprite is null or no frame loaded; in both
// zero cases no action is run.
int PlayerSelect::startShipAnimation(int shipNumber, SGSprite* sprite) {
  if (sprite == nullptr) return 0;
  Rgb5A1Textures format;
  SGAnimation* animation = SGAnimation::create();
  // File names take the form ship<number>_<frame>_iphone.png, for frames from kFirstFrame to
  // kLastFrame in steps of kFrameStep.
  for (int frame = kFirstFrame; frame <= kLastFrame; frame += kFrameStep) {
    char name[48];
    std::snprintf(name, sizeof name, "ship%d_%d_iphone.png", shipNumber, frame);
    // A missing frame is left out (the cache answers null for it).
    animation->addSpriteFrameWithFileName(bundleFilePath(name).c_str());
  }
  const int frames = int(animation->getFrames()->count());
  if (frames == 0) {
    sgLog("PlayerSelect: no animation frames for ship %d", shipNumber);
    return 0;
  }
  animation->setDelayPerUnit(kFrameSeconds);
  // Each frame lasts kFrameSeconds, and the animation repeats with no end.
  sprite->runAction(SGRepeatForever::create(SGAnimate::create(animation)));
  return frames;
}

void PlayerSelect::onEnterTransitionDidFinish() {
  KelLayer::onEnterTransitionDidFinish();
  // Runs only once: when loaded_ is already set, or init left no background, it returns after the
  // base call.
  if (loaded_ || background_ == nullptr) return;
  SGTextureCache::sharedTextureCache()->removeUnusedTextures();
  for (int i = 0; i < kShipCount; ++i) startShipAnimation(entries_[i].getShipNumber(), ships_[i]);
  userDefaultsSetBool(settings::kShipsAreLoaded.name, true);
  if (loading_ != nullptr) {
    removeChildWithCleanup(loading_, true);
    loading_ = nullptr;
  }
  background_->setVisible(true);
  portraits_[0]->setOpacity(kPortraitOpacity);
  ships_[0]->setOpacity(255);
  if (SGNode* speed = background_->getChildByTag(kSpeedTag)) static_cast<SGSprite*>(speed)->setOpacity(255);
  showSpeed(entries_[selected_].getSpeedLevel());

  const float W = backgroundWidth_, H = backgroundHeight_;
  typeLabel_ = SGLabelTTF::create(text(entries_[selected_].getTypeText()).c_str(), UiToolkit::getFontName().c_str(),
                                  float(toolkit_.getLargeFontSize() - 6));
  if (typeLabel_ != nullptr) {
    typeLabel_->setColor(kTypeColour);
    typeLabel_->setPosition(SGPoint(W / 2.4f, H / 14));
    addToBackground(typeLabel_);
  }
  for (SGLabelTTF* label : {speedCaption_, powerCaption_, typeLabel_})
    if (label != nullptr) label->setOpacity(255);
  menu_->setOpacity(255);
  // The buttons get their callbacks only here, so presses during loading do nothing. Left shows
  // the next ship and right the previous one, matching the side each new ship slides in from.
  if (start_ != nullptr) start_->setTarget(this, menu_selector(PlayerSelect::startGame));
  if (left_ != nullptr) left_->setTarget(this, menu_selector(PlayerSelect::showNextShip));
  if (right_ != nullptr) right_->setTarget(this, menu_selector(PlayerSelect::showPreviousShip));
  setTouchEnabled(true);
  menu_->setTouchEnabled(true);
  setKeypadEnabled(true);
  switching_ = false;
  loaded_ = true;
}

// Levels other than 2 and 3 fall back to the level 1 picture.
const char* PlayerSelect::speedImage(int level) {
  switch (level) {
    case 2: return "shipSpeed2";
    case 3: return "shipSpeed3";
    default: return "shipSpeed1";
  }
}

void PlayerSelect::showSpeed(int level) {
  if (background_ == nullptr) return;
  // The old speed sprite is removed before the new one is added, so only one child carries
  // kSpeedTag.
  if (SGNode* old = background_->getChildByTag(kSpeedTag)) background_->removeChildWithCleanup(old, true);
  const float W = backgroundWidth_, H = backgroundHeight_;
  // On phones the picture sits 10 units further left.
  const float x = DeviceInfo::getInstance().isTabletScreen() ? W / 2.3f : W / 2.3f - 10;
  if (SGSprite* speed = createSpriteAt(speedImage(level), x, H / 6.5f)) {
    speed->setTag(kSpeedTag);
    addToBackground(speed);
  }
}

void PlayerSelect::moveCarousel(int step) {
  // Ignored during a slide, before loading ends, or without a background, so two moves never
  // overlap.
  if (switching_ || !loaded_ || background_ == nullptr) return;
  SoundHelper::playEffect("chooseDifficultyEffect.mp3");
  const int old = selected_;
  // Adding kShipCount keeps the left operand non-negative, since % keeps the sign of a negative
  // operand. From ship 0, a step of -1 gives kShipCount - 1, the last ship.
  selected_ = (selected_ + step + kShipCount) % kShipCount;
  if (typeLabel_ != nullptr) typeLabel_->setString(text(entries_[selected_].getTypeText()).c_str());
  const float W = backgroundWidth_, H = backgroundHeight_;
  // Next comes in from the left and pushes the old one out to the right; previous the other way.
  const float away = step > 0 ? 2 * W : -2 * W;
  // Two screen widths puts the outgoing pair fully off screen.
  portraits_[old]->runAction(SGMoveTo::create(kMoveSeconds, SGPoint(away, H / 2)));
  // The incoming pair starts off screen on the opposite side.
  portraits_[selected_]->setPosition(SGPoint(-away, H / 2));
  portraits_[selected_]->setOpacity(kPortraitOpacity);
  // Only the portrait's move ends with endMove. The ship's move takes the same kMoveSeconds, so
  // both arrive together.
  portraits_[selected_]->runAction(SGSequence::create(SGMoveTo::create(kMoveSeconds, SGPoint(W / 2, H / 2)),
                                                      SGCallFunc::create(this, callfunc_selector(PlayerSelect::endMove)),
                                                      nullptr));
  ships_[old]->runAction(SGMoveTo::create(kMoveSeconds, SGPoint(away, H / 2)));
  ships_[selected_]->setPosition(SGPoint(-away, H / 2));
  ships_[selected_]->setOpacity(255);
  ships_[selected_]->runAction(SGMoveTo::create(kMoveSeconds, SGPoint(W / 5, H / 2)));
  showSpeed(entries_[selected_].getSpeedLevel());
  // endMove clears this flag when the portrait arrives, which lets moveCarousel run again.
  switching_ = true;
}

void PlayerSelect::endMove() { switching_ = false; }

void PlayerSelect::showNextShip(SGObject*) { moveCarousel(1); }

void PlayerSelect::showPreviousShip(SGObject*) { moveCarousel(-1); }

void PlayerSelect::onTouchesEnded(SGSet* touches, SGEvent*) {
  if (!isTouchEnabled() || touches == nullptr || background_ == nullptr || touches->count() == 0) return;
  // Only the first touch in the set is handled.
  auto* touch = static_cast<SGTouch*>(*touches->begin());
  // In background units, counted from the top as the layout below is.
  const SGPoint local = background_->convertToNodeSpace(touch->getLocation());
  const float W = backgroundWidth_, H = backgroundHeight_;
  // y is flipped to count from the top, so a touch near the top edge in node space gives a y near
  // 0.
  const float x = local.x, y = H - local.y;
  // The middle band, from a quarter to three quarters of the height, changes ships: the right
  // third shows the previous ship and the left third the next one.
  if (y > H / 4 && y < H - H / 4) {
    if (x > W - W / 3)
      showPreviousShip();
    else if (x < W / 3)
      showNextShip();
  } else if (y < H / 7 && x > W - W / 10) {
    goBack();
  }
}

void PlayerSelect::startGame(SGObject*) {
  // Until loading ends there is no wired carousel to start from.
  if (!loaded_) return;
  SGScene* next = SceneFactory::createScene(kSceneGame);
  if (next == nullptr) return;
  sgLogDebug("removeAllChildrenWithCleanup");
  stopMusicTrack();
  SoundHelper::playEffect("selectEffect.mp3");
  postEmulatorCharacterSelectCmd(selected_, true, false, 1);
  setTouchEnabled(false);
  GameManager* manager = GameManager::getInstance();
  // An aspect ratio setting of 1 selects mode 1, and any other value selects mode 2.
  manager->setAspectRatioMode(userDefaultsGetInt(settings::kAspectRatioState.name) == 1 ? 1 : 2);
  // In a multiplayer game, autofire and direct touch are turned off whatever the saved settings
  // say.
  if (isMultiplayerGame()) {
    manager->setAutofireEnabled(false, 0);
    manager->setDirectTouchControl(false);
  } else {
    manager->setAutofireEnabled(userDefaultsGetBoolOr(settings::kEnableAutofire.name, true), 0);
    // Only kind 3, the default when nothing is stored, turns direct touch control on. Kinds 1 and
    // 2 turn it off, and a value outside 1 to 3 leaves the manager unchanged.
    const int touch = userDefaultsGetIntOr(settings::kTouchControlState.name, 3);
    if (touch >= 1 && touch <= 3) manager->setDirectTouchControl(touch == 3);
  }
  leaveFor(next, Move::kNone);
}

void PlayerSelect::goBack(SGObject*) {
  stopMusicTrack();
  SoundHelper::playEffect("backButtonEffect.mp3");
  const bool multiplayer = isMultiplayerGame();
  // Only the second player of a multiplayer game takes this path; the first player goes back to
  // the mode selection, as in single play.
  if (multiplayer && !userDefaultsGetBool(settings::kIsFirstPlayer.name)) {
    // The guest leaves the match for the main menu (the host hears the connection go).
    SGScene* menu = SceneFactory::createScene(kSceneMainMenu);
    if (menu == nullptr) return;
    postEmulatorCleanDisconnectCmd(0);
    userDefaultsSetBool(settings::kIsFirstLaunch.name, true);
    leaveFor(menu, Move::kNone);
    return;
  }
  SGScene* next = nullptr;
  // kComeFromMissionSelect takes priority over the multiplayer case; NewSelectMode::startArcade
  // clears it.
  if (userDefaultsGetBool(settings::kComeFromMissionSelect.name))
    next = SceneFactory::createScene(kSceneMissionSelect);
  else
    next = multiplayer ? SelectMode::scene() : NewSelectMode::scene();
  if (next == nullptr) return;
  userDefaultsSetBool(settings::kIsComingFromPlayerSelect.name, true);
  leaveFor(next, Move::kFromBottom);
}

void PlayerSelect::onBackKey() {
  // Keys are turned off before leaving, so a repeated back press does not run goBack a second
  // time.
  setKeypadEnabled(false);
  goBack();
}
