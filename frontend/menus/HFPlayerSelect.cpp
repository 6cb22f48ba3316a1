/*
 * Runs the character picker. init lays out four tagged slot items, one slide per slot parked above
 * the screen, the player markers and a hidden start button. Taps go through chooseSlotAt: the
 * first marks a slot locally, and the second confirms it with the netplay session and slides the
 * character in. confirmChoice confirms from the start button instead. Every draw pass polls the
 * session through applyPeerChoice, and every slide ends in startGame. startGame leaves only once
 * the session holds the local choice, plus the peer's in multiplayer; started_ then freezes the
 * screen.
 */
#include "HFPlayerSelect.h"

#include <algorithm>
#include <limits>

#include "AppBridge.h"
#include "EmuCommands.h"
#include "GameManager.h"
#include "MusicTracks.h"
#include "NetplaySession.h"
#include "SGActionComposite.h"
#include "SGActionInstants.h"
#include "SGActionProperty.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

const char* HFPlayerSelect::useCounterKey(int slot) {
  static const char* const kKeys[] = {settings::kBrannUsed.name, settings::kLiseUsed.name, settings::kOdrikUsed.name,
                                      settings::kWennaUsed.name};
  // Slots outside 0..3 give null.
  return slot >= 0 && slot < kSlotCount ? kKeys[slot] : nullptr;
}

const char* HFPlayerSelect::voiceEffect(int slot) {
  static const char* const kVoices[] = {"hfen_brann.mp3", "hfen_lise.mp3", "hfen_odrik.mp3", "hfen_wenna.mp3"};
  return slot >= 0 && slot < kSlotCount ? kVoices[slot] : nullptr;
}

HFPlayerSelect* HFPlayerSelect::create() { return newInitialisedLayer<HFPlayerSelect>(); }

SGScene* HFPlayerSelect::scene() { return sceneHolding(create()); }

float HFPlayerSelect::slotX(int slot) const {
  const float W = backgroundWidth_;
  // The outer pair sits W/5.8 from each edge and the inner pair W/2.6. With W 1024 that is about
  // 176.6, 393.8, 630.2 and 847.4. Callers must keep slot within 0..kSlotCount-1.
  const float xs[] = {W / 5.8f, W / 2.6f, W - W / 2.6f, W - W / 5.8f};
  return xs[slot];
}

bool HFPlayerSelect::init() {
  if (!KelLayer::init() || !GenericMPScene::init()) return false;
  multiplayer_ = isMultiplayerGame();
  setBackground("bg_empty");
  if (background_ == nullptr) return false;
  const float W = backgroundWidth_, H = backgroundHeight_;

  slotMenu_ = SGMenu::create();
  if (slotMenu_ == nullptr) return false;
  slotMenu_->setPosition(SGPoint(0, 0));
  for (int i = 0; i < kSlotCount; ++i) {
    const std::string n = std::to_string(i + 1);
    slots_[size_t(i)] =
        UiToolkit::createSingleImageMenuItem("hf_slot" + n, this, menu_selector(HFPlayerSelect::chooseSlot));
    // Starts at H/0.9, above the top edge; slideIn lowers it to H/2.2.
    slides_[size_t(i)] = createSpriteAt("hf_slide_slot_perso" + n, slotX(i), H / 0.9f);
    if (slots_[size_t(i)] == nullptr || slides_[size_t(i)] == nullptr) return false;
    slots_[size_t(i)]->setPosition(SGPoint(slotX(i), H / 2.3f));
    slots_[size_t(i)]->setOpacity(kSlotOpacity);
    // The tag is the slot index, which chooseSlot reads back from the sender.
    slotMenu_->addChildWithZOrderAndTag(slots_[size_t(i)], 0, i);
    addToBackgroundWithZOrder(slides_[size_t(i)], 2);
  }
  addToBackgroundWithZOrder(slotMenu_, 1);
  addToBackgroundAtWithZOrder(createSprite("hf_bg_playerselect"), 3, W / 2, H / 2);

  p1Marker_ = createSpriteAt("hf_p1_image", W / 5.8f, H / 1.2f);
  if (p1Marker_ == nullptr) return false;
  p1Marker_->setVisible(false);
  addToBackgroundWithZOrder(p1Marker_, 3);
  if (multiplayer_) {
    // Outside multiplayer p2Marker_ stays null, and the callers of localMarker and peerMarker
    // check for that.
    p2Marker_ = createSpriteAt("hf_p2_image", W / 5.8f, H / 1.2f);
    if (p2Marker_ == nullptr) return false;
    p2Marker_->setVisible(false);
    addToBackgroundWithZOrder(p2Marker_, 3);
  }
  SGMenuItem* back = createButtonAt(menu_selector(HFPlayerSelect::goBack), "hf_back", W - W / 14.5f, H - H / 9.8f);
  start_ = createButtonAt(menu_selector(HFPlayerSelect::confirmChoice), "hf_start", W - W / 9.9f, H / 10.7f);
  if (back == nullptr || start_ == nullptr) return false;
  // Stays hidden until a slot is marked.
  start_->setVisible(false);
  SGMenu* menu = SGMenu::createWithItems(back, start_, nullptr);
  if (menu == nullptr) return false;
  menu->setPosition(SGPoint(0, 0));
  addToBackgroundWithZOrder(menu, 3);

  playMusicTrack("03 - RETURN.mp3", true);
  // Picks up a choice the peer made before this screen was built.
  if (multiplayer_) applyPeerChoice();
  return true;
}

void HFPlayerSelect::onEnterTransitionDidFinish() {
  KelLayer::onEnterTransitionDidFinish();
  // Keys come on only after the entering transition has ended.
  setKeypadEnabled(true);
}

void HFPlayerSelect::visit() {
  // Before drawing, each pass asks the emulator to handle network events and then checks the
  // session for a new peer choice.
  postEmulatorProcessNetworkEventsCmd();
  applyPeerChoice();
  GenericMPScene::visit();
}

int HFPlayerSelect::getLocalChoice() const {
  // Player number 2 reads index 1; any other number reads index 0.
  return choices_[size_t(NetplaySession::getInstance()->getLocalPlayerNumber() == 2 ? 1 : 0)];
}

int HFPlayerSelect::getStoredPeerChoice() const {
  return choices_[size_t(NetplaySession::getInstance()->getRemotePlayerNumber() == 2 ? 1 : 0)];
}

SGSprite* HFPlayerSelect::localMarker() const {
  return NetplaySession::getInstance()->getLocalPlayerNumber() == 2 ? p2Marker_ : p1Marker_;
}

SGSprite* HFPlayerSelect::peerMarker() const {
  return NetplaySession::getInstance()->getRemotePlayerNumber() == 2 ? p2Marker_ : p1Marker_;
}

void HFPlayerSelect::chooseSlot(SGObject* sender) {
  // The tag is the slot index set in init.
  if (sender != nullptr) chooseSlotAt(static_cast<SGNode*>(sender)->getTag());
}

void HFPlayerSelect::chooseSlotAt(int t) {
  // Ignored once the game is starting or the choice is confirmed, and for tags outside 0..3.
  if (started_ || confirmed_ || background_ == nullptr || t < 0 || t >= kSlotCount) return;
  NetplaySession* session = NetplaySession::getInstance();
  // The peer's slot is not to be had.
  if (t == session->getCharacterChoice(session->getRemotePlayerNumber())) return;
  const int local = session->getLocalPlayerNumber() == 2 ? 1 : 0;
  cursor_ = t;
  choices_[size_t(local)] = t;
  // marks_ holds at most one 1: the slot last marked on this side. A tap on 2 and then on 2 again
  // confirms slot 2, while a tap on 2 and then on 1 just moves the mark.
  if (marks_[size_t(t)] != 0) {
    // The second tap confirms, unless the session refuses the character.
    if (!session->selectCharacter(t, false, false, 1)) return;
    // Touch goes off so no further taps arrive. The slide then ends in slideDone, which calls
    // startGame.
    slotMenu_->setTouchEnabled(false);
    confirmed_ = true;
    slideIn(t);
    return;
  }
  SoundHelper::playEffect(voiceEffect(t));
  if (SGSprite* marker = localMarker()) {
    marker->setPosition(SGPoint(slotX(t), backgroundHeight_ / 1.2f));
    marker->setVisible(true);
  }
  for (int i = 0; i < kSlotCount; ++i) slots_[size_t(i)]->setOpacity(i == t ? 255 : kSlotOpacity);
  // In multiplayer only the first player gets the start button.
  if (!multiplayer_ || userDefaultsGetBool(settings::kIsFirstPlayer.name)) start_->setVisible(true);
  marks_.fill(0);
  marks_[size_t(t)] = 1;
}

void HFPlayerSelect::confirmChoice(SGObject*) {
  if (started_ || background_ == nullptr) return;
  const int choice = getLocalChoice();
  if (choice < 0) return;
  if (!NetplaySession::getInstance()->selectCharacter(choice, false, false, 1)) return;
  confirmed_ = true;
  startGame();
  // startGame returns early while the peer has no choice. The confirmation still stands, and the
  // peer's slide later ends in startGame again.
  if (slotMenu_ != nullptr && background_ != nullptr) slotMenu_->setTouchEnabled(false);
}

void HFPlayerSelect::applyPeerChoice() {
  if (started_ || background_ == nullptr) return;
  NetplaySession* session = NetplaySession::getInstance();
  const int c = session->getCharacterChoice(session->getRemotePlayerNumber());
  const int peer = session->getRemotePlayerNumber() == 2 ? 1 : 0;
  // Nothing new in these cases: no valid choice yet, or the same one already applied.
  if (c < 0 || c >= kSlotCount || c == choices_[size_t(peer)]) return;
  choices_[size_t(peer)] = c;
  const int local = 1 - peer;
  if (c == choices_[size_t(local)] || marks_[size_t(c)] != 0) {
    // The peer took the slot this side had only marked: the mark and the choice go, and so does our marker.
    marks_[size_t(c)] = 0;
    choices_[size_t(local)] = -1;
    if (SGSprite* marker = localMarker()) marker->setVisible(false);
    start_->setVisible(false);
  }
  // This slide ends in slideDone. A local player who already confirmed therefore starts once the
  // peer's character has landed.
  slideIn(c);
  if (SGSprite* marker = peerMarker()) {
    marker->setPosition(SGPoint(slotX(c), backgroundHeight_ / 1.2f));
    marker->setVisible(true);
  }
}

void HFPlayerSelect::slideIn(int slot) {
  SGSprite* s = slides_[size_t(slot)];
  // After kSlideSeconds the slide reaches H/2.2 and the sequence calls slideDone.
  s->runAction(SGSequence::create(SGMoveTo::create(kSlideSeconds, SGPoint(slotX(slot), backgroundHeight_ / 2.2f)),
                                  SGCallFunc::create(this, callfunc_selector(HFPlayerSelect::slideDone)), nullptr));
}

void HFPlayerSelect::slideDone() { startGame(); }

void HFPlayerSelect::startGame() {
  if (started_ || background_ == nullptr) return;
  NetplaySession* session = NetplaySession::getInstance();
  // The choices the session holds: a slot only marked on this side is no choice yet.
  const int local = session->getCharacterChoice(session->getLocalPlayerNumber());
  const int peer = session->getCharacterChoice(session->getRemotePlayerNumber());
  if (local < 0 || local >= kSlotCount) return;
  // In a single-player game the peer's value is not checked.
  if (multiplayer_ && peer < 0) return;
  SGScene* next = SceneFactory::createScene(kSceneGame);
  // Created before started_ is set, so a missing game scene leaves the screen live for a later
  // try.
  if (next == nullptr) return;
  started_ = true;
  stopMusicTrack();
  SoundHelper::playEffect("selectEffect.mp3");
  // local is within 0..3 here, so a counter key is always found.
  const char* counter = useCounterKey(local);
  // The store is the user's file: a count already at the top stays there.
  const int used = userDefaultsGetInt(counter);
  userDefaultsSetInt(counter, used < std::numeric_limits<int>::max() ? used + 1 : used);
  GameManager* manager = GameManager::getInstance();
  manager->setAutofireEnabled(userDefaultsGetBoolOr(settings::kEnableAutofire.name, true), 0);
  // The scanline mode is clamped to 0..2. The aspect mode defaults to 2 and is clamped to 1..3, so
  // a stored 7 becomes 3.
  manager->setScanlineMode(std::clamp(userDefaultsGetInt(settings::kScanlinesID.name), 0, 2));
  manager->setAspectRatioMode(std::clamp(userDefaultsGetIntOr(settings::kAspectRatioState.name, 2), 1, 3));
  const int filtering = userDefaultsGetInt(settings::kFilteringState.name);
  // Filtering 2 turns it on and 1 turns it off. Any other stored value leaves the manager's
  // current setting.
  if (filtering == 2)
    manager->setFilteringEnabled(true);
  else if (filtering == 1)
    manager->setFilteringEnabled(false);
  leaveFor(next, Move::kNone);
}

void HFPlayerSelect::moveFocusLeft() {
  // From -1 or 0 it wraps to 3; from 2 it goes to 1.
  cursor_ = cursor_ <= 0 ? kSlotCount - 1 : cursor_ - 1;
  chooseSlotAt(cursor_);
}

void HFPlayerSelect::moveFocusRight() {
  // From -1 or 3 it wraps to 0; otherwise it moves one slot right.
  cursor_ = cursor_ < 0 || cursor_ >= kSlotCount - 1 ? 0 : cursor_ + 1;
  chooseSlotAt(cursor_);
}

void HFPlayerSelect::activateFocused() {
  // After a confirm, activate retries startGame. Before that, on the marked slot it acts as the
  // second tap and confirms; on any other slot it marks.
  if (confirmed_)
    startGame();
  else if (cursor_ >= 0)
    chooseSlotAt(cursor_);
}

void HFPlayerSelect::goBack(SGObject*) {
  if (started_) return;
  // Only the multiplayer guest, not the first player, takes this path.
  if (multiplayer_ && !userDefaultsGetBool(settings::kIsFirstPlayer.name)) {
    // The guest leaves the match for the main menu.
    postEmulatorCleanDisconnectCmd(0);
    userDefaultsSetBool(settings::kIsFirstLaunch.name, true);
    stopMusicTrack();
    SoundHelper::playEffect("backButtonEffect.mp3");
    leaveFor(SceneFactory::createScene(kSceneMainMenu), Move::kNone);
    return;
  }
  // The family's mode selection has no scene id of its own in this build: the screen then stays.
  SGScene* next = SceneFactory::createScene(kSceneId10);
  if (next == nullptr) return;
  stopMusicTrack();
  SoundHelper::playEffect("backButtonEffect.mp3");
  // HFMissionSelect::init reads this flag, restarts its music and clears it.
  userDefaultsSetBool(settings::kIsComingFromPlayerSelect.name, true);
  leaveFor(next, Move::kFromBottom);
}

void HFPlayerSelect::onBackKey() {
  // The keypad is off while goBack runs and returns only while background_ is still set.
  setKeypadEnabled(false);
  goBack();
  if (background_ != nullptr) setKeypadEnabled(true);
}
