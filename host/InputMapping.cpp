// Touches, keys and the on-screen stick turned into one input record per player per frame.
#include <cmath>
#include <cstring>

#include "EmuCommands.h"
#include "GameManager.h"
#include "NetplaySession.h"
#include "platform_profile.h"
#include "stick_geometry.h"
#include "vexa_emulator.h"

namespace {
// Each name is one bit, so a frame's presses OR into one 32-bit word whose four bytes
// buildInputRecord writes into the record.
constexpr uint32_t kA = 0x100, kB = 0x200, kC = 0x400, kD = 0x800, kStart = 0x1000,
                   kCoin = 0x2000, kSpecial = 0x10000, kT = 0x20000;
}  // namespace

// ---- Touch set and keys (UI thread) ----------------------------------------------------------

void GameManager::touchBegan(const void* touch, LayoutPoint point) {
  {
    std::lock_guard<std::mutex> lock(touchMutex_);
    // mapTouchInput reads this set under the same lock on the emulation thread.
    touches_[touch] = point;
  }
  // Cleared on any touch; mapTouchInput sets it again whenever pending key bits exist.
  keysInUse_.store(false);
  // When stopped the touch is still recorded, but no demo end is scheduled.
  if (stopped_.load()) return;
  // A touch ends a demo ten frames later; further touches do not push the end out.
  if (mode_.load() == kIntro && !skipped_.exchange(true)) scheduleEndIntro(10);
  else if (mode_.load() == kHowToPlay && !skipped_.exchange(true)) scheduleEndHowToPlay(10);
}

void GameManager::touchMoved(const void* touch, LayoutPoint point) {
  // A move of a touch missing from the set, such as one cleared by clearTouches, is ignored.
  auto it = touches_.find(touch);
  if (it != touches_.end()) it->second = point;
}

void GameManager::touchEnded(const void* touch) {
  std::lock_guard<std::mutex> lock(touchMutex_);
  touches_.erase(touch);
  // Once the cursor touch ends, the next touch on no item may claim the cursor in mapTouchInput.
  if (cursorTouch_ == touch) cursorTouch_ = nullptr;
}

void GameManager::clearTouches() {
  std::lock_guard<std::mutex> lock(touchMutex_);
  clearTouchesLocked();
}

// Callers must already hold touchMutex_.
void GameManager::clearTouchesLocked() {
  touches_.clear();
  cursorTouch_ = nullptr;
}

// playerIndex & 1 folds any index onto the two slots, e.g. 2 gives 0 and -1 gives 1.
void GameManager::setPendingButtons(uint32_t bits, int playerIndex) { pendingButtons_[playerIndex & 1].fetch_or(bits); }
void GameManager::clearPendingButtons(uint32_t bits, int playerIndex) {
  pendingButtons_[playerIndex & 1].fetch_and(~bits);
}
void GameManager::resetPendingButtons(int playerIndex) {
  // A negative index clears both players rather than folding onto one slot.
  if (playerIndex < 0) {
    pendingButtons_[0].store(0);
    pendingButtons_[1].store(0);
  } else {
    pendingButtons_[playerIndex & 1].store(0);
  }
}
uint32_t GameManager::getPendingButtons(int playerIndex) const { return pendingButtons_[playerIndex & 1].load(); }

// ---- Per frame (emulation thread) ------------------------------------------------------------

bool GameManager::stickToDpad(LayoutRect dpad, LayoutPoint point, uint32_t* buttons) {
  const int dx = point.x - (dpad.x + dpad.w / 2);
  const int dy = point.y - (dpad.y + dpad.h / 2);
  // r is measured against the mean side: in a 100x100 pad at (0,0), the point (100,50) gives dx
  // 50, dy 0, r 0.5 and angle 0.
  const int d = (dpad.w + dpad.h) / 2;
  if (d <= 0) return false;
  const float r = std::sqrt(static_cast<float>(dx * dx + dy * dy)) / static_cast<float>(d);
  float angle = std::atan2(static_cast<float>(dy), static_cast<float>(dx)) * 180.0f / static_cast<float>(M_PI);
  // Folds atan2 into 0 to 360 degrees, e.g. dx 0, dy -10 gives -90 and then 270.
  if (angle < 0) angle += 360.0f;
  const int bits = StickGeometry::getInstance().directionBits(angle, r);
  // No direction leaves the touch to the button checks in mapTouchInput.
  if (bits == 0) return false;
  *buttons |= static_cast<uint32_t>(bits);
  return true;
}

void GameManager::mapTouchInput() {
  const int tm = touchControlMode_.load();
  // With mode 0 nothing below runs, so buttons_ and the analog values keep last frame's contents.
  if (tm == 0) return;
  const int mode = mode_.load();
  // Both words are read once so the reset below and the keys test see the same values while the UI
  // thread keeps changing them.
  uint32_t pending[2] = {pendingButtons_[0].load(), pendingButtons_[1].load()};
  for (int p = 0; p < 2; ++p) {
    buttons_[p] = pending[p];
    // For appId 14 the analog position is not zeroed, so the last cursor position holds between
    // frames.
    if (appId_ != 14) analogX_[p] = analogY_[p] = 0;
    auxInput_[p] = 0;
  }
  if (pending[0] || pending[1]) {
    keysInUse_.store(true);
    if (mode == kIntro && !skipped_.exchange(true)) scheduleEndIntro(10);
    else if (mode == kHowToPlay && !skipped_.exchange(true)) scheduleEndHowToPlay(10);
  }
  bSpPressed_ = pauseRequested_ = startLatch_ = false;
  const int L = localPlayerIndex_.load();
  uint32_t& b = buttons_[L];
  EmulatorBase* emu = getEmulator();
  int rangeX = emu ? emu->getAnalogRangeX() : 512, rangeY = emu ? emu->getAnalogRangeY() : 512;
  // A session sends a quarter of the range; applyPlayerInput multiplies back, e.g. 512 becomes 128
  // here and the receiver computes 512 * rx / 128.
  if (netplay_->hasSession()) {
    rangeX /= 4;
    rangeY /= 4;
  }
  const int drawW = drawWidth_.load(), drawH = drawHeight_.load();
  auto setAnalog = [&](LayoutPoint pt) {
    // Until the game layer has laid out the picture there is no position to map to.
    if (drawW <= 0 || drawH <= 0) return;
    // Scales a layout point into the analog range, e.g. x 160 in a draw width of 320 with range
    // 512 gives 256.
    analogX_[L] = static_cast<int16_t>(pt.x * rangeX / drawW);
    analogY_[L] = static_cast<int16_t>(pt.y * rangeY / drawH);
  };
  {
    std::lock_guard<std::mutex> lock(touchMutex_);
    const ControlsLayout* layout = activeLayout_.load();
    if ((mode == kGame || mode == kReplay) && layout) {
      const bool hasDpad = layout->getItems().count("dpad") != 0;
      const LayoutRect dpad = layout->getItemRect("dpad");
      auto hit = [&](const char* name, LayoutPoint pt) { return layout->itemContainsPoint(name, pt); };
      for (const auto& [touch, pt] : touches_) {
        // In modes 2 and 6 a touch that steers the dpad is used up by it.
        if ((tm == 2 || tm == 6) && hasDpad && stickToDpad(dpad, pt, &b)) continue;
        // Mode 3 knows only start, coin, load and the cursor; a touch on none of them claims the
        // cursor when free, and its position counts from the next frame.
        if (tm == 3) {
          if (hit("start", pt)) b |= kStart;
          else if (hit("coin", pt)) b |= kCoin;
          else if (hit("load", pt)) loadPressed_ = 1;
          else if (touch == cursorTouch_) setAnalog(pt);
          else if (!cursorTouch_) cursorTouch_ = touch;
          continue;
        }
        // The chain stops at the first item hit, so a touch on overlapping items presses one
        // button only; mode 6 leaves only t, start and coin.
        if (tm == 1 && touch == cursorTouch_) setAnalog(pt);
        else if (tm != 6 && hit("a", pt)) b |= kA;
        else if (tm != 6 && hit("b", pt)) b |= kB;
        else if (tm != 6 && hit("c", pt)) b |= kC;
        else if (tm != 6 && hit("d", pt))
          b |= ((appId_ == 3 || appId_ == 5) && smallJumpEnabled_.load()) ? (kD | kB) : kD;
        else if (tm != 5 && tm != 6 && hit("load", pt)) loadPressed_ = 1;
        else if (tm != 6 && hit("bSp", pt)) {
          b |= kSpecial;
          bSpPressed_ = true;
        } else if (hit("t", pt) || hit("t2", pt)) b |= kT;
        else if (hit("start", pt)) b |= kStart;
        else if (hit("coin", pt) && (appId_ != 19 || PlatformProfile::getInstance().getPlatformKind() == 3))
          b |= kCoin;
        else if (tm == 5) {
          // A touch on no item presses A in mode 5 while no cursor touch is held.
          if (!cursorTouch_) b |= kA;
        } else if (tm == 2) {
          if (appId_ != 12 && !(appId_ >= 17 && appId_ <= 20)) b |= kStart;
        } else if (tm == 1 && !cursorTouch_) {
          cursorTouch_ = touch;
        }
      }
    }
    // Autofire runs after all touches so it works on the combined bits, keys included.
    if (autofireEnabled_[L].load()) applyAutofire(L);
    if ((appId_ == 3 || appId_ == 5) && smallJumpEnabled_.load()) {
      if (b & kD) {
        // Holding D keeps D and B on counts 0, 3, 6 and drops both on the counts between.
        if (smallJumpCounter_++ % 3 != 0) b &= ~(kD | kB);
      } else {
        smallJumpCounter_ = 0;
      }
    }
    // A load press turns into a pause request and is consumed within this frame.
    if (loadPressed_) {
      loadPressed_ = 0;
      pauseRequested_ = true;
    }
    if (appId_ == 17 && startLatch_) b |= kStart;
  }
  if (emu) {
    emu->applyButtonHook(&b);
    emu->applyAuxInputHook(&auxInput_[L]);
  }
  // Added after the hooks so they never see it; applyPlayerInput strips it again before the
  // machine.
  if (directTouch_.load()) b |= kDirectTouchBit;
  shownButtons_.store(b);
  // Done after the lock is released: clearTouches takes touchMutex_ again, and a std::mutex cannot
  // be locked twice by one thread.
  if (pauseRequested_) {
    clearTouches();
    requestPause();
  }
}

void GameManager::applyAutofire(int playerIndex) {
  const int p = playerIndex & 1;
  EmulatorBase* emu = getEmulator();
  if (emu && emu->supportsAutofire()) {
    // In a multiplayer game only the slot matching the local player number (slot 0 is player 1)
    // gets the machine's autofire.
    const bool mine = !isMultiplayerGame() || p + 1 == netplay_->getLocalPlayerNumber();
    // When the machine applied autofire itself, the title rules below are skipped.
    if (mine && emu->applyAutofire(&buttons_[p], &autofireCounters_[p], p)) return;
  }
  applyTitleAutofire(p);
}

void GameManager::applyTitleAutofire(int p) {
  uint32_t& b = buttons_[p];
  int& c = autofireCounters_[p];
  if (appId_ == 2) {
    // A fires every 10th frame, or every 6th while C is held.
    if (c % 10 == 0 || ((b & kC) && c % 6 == 0)) b |= kA;
    ++c;
  } else if (appId_ >= 3 && appId_ <= 8) {
    if (b & kA) {
      // While A is held, counts 0 to 2 keep it and 3 and 4 drop it; the count wraps at 5, e.g. c 4
      // drops A and resets to 0.
      if (c >= 3) b &= ~kA;
      if (++c >= 5) c = 0;
    } else {
      c = 0;
    }
  } else if (appId_ == 14) {
    // A on one frame in eleven, with the count kept in 0 to 10.
    if (c % 11 == 0) b |= kA;
    c = (c + 1) % 11;
  } else if (appId_ == 15) {
    // A on seven frames of eight, off when the count is a multiple of 8.
    if (c % 8 != 0) b |= kA;
    ++c;
  }
}

void GameManager::buildInputRecord(int playerIndex, uint8_t* record) const {
  const int p = playerIndex & 1;
  const uint32_t b = buttons_[p];
  // Low byte first, the same on any host, so peers agree on the bytes.
  for (int i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(b >> (8 * i));
  // Signed values go as two's complement, e.g. -3 becomes FD FF and applyPlayerInput's int16 cast
  // restores it.
  const uint16_t x = static_cast<uint16_t>(analogX_[p]), y = static_cast<uint16_t>(analogY_[p]);
  record[4] = static_cast<uint8_t>(x);
  record[5] = static_cast<uint8_t>(x >> 8);
  record[6] = static_cast<uint8_t>(y);
  record[7] = static_cast<uint8_t>(y >> 8);
}

void GameManager::applyPlayerInput(int player, const uint8_t* record) {
  EmulatorBase* emu = getEmulator();
  // player is a number, 1 or 2, not a slot index.
  if (!emu || (player != 1 && player != 2)) return;
  uint32_t buttons = 0;
  for (int i = 0; i < 4; ++i) buttons |= static_cast<uint32_t>(record[i]) << (8 * i);
  const int16_t rx = static_cast<int16_t>(record[4] | (record[5] << 8));
  const int16_t ry = static_cast<int16_t>(record[6] | (record[7] << 8));
  const int rangeX = emu->getAnalogRangeX(), rangeY = emu->getAnalogRangeY();
  const bool session = netplay_->hasSession();
  const int sentX = session ? rangeX / 4 : rangeX, sentY = session ? rangeY / 4 : rangeY;
  int x = 0, y = 0;
  // appId 17 always gets a zero analog position.
  if (appId_ != 17 && sentX > 0 && sentY > 0) {
    x = rangeX * rx / sentX;
    y = rangeY * ry / sentY;
    if (appId_ == 14) {
      // The int16 cast truncates before the scale is applied.
      x = static_cast<int>(static_cast<int16_t>(x) * analogScale_.load());
      y = static_cast<int>(static_cast<int16_t>(y) * analogScale_.load());
    }
  }
  // The touch kind rides in the input so that every peer and every replay sees the same.
  playerDirectTouch_[player - 1].store((buttons & kDirectTouchBit) != 0);
  emu->setPlayerButtons(player, buttons & ~kDirectTouchBit);
  emu->setPlayerAnalog(player, x, y);
}
