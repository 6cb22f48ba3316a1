/*
 * Hosts one emulated machine on a background thread: while paused the thread only runs posted
 * commands, and once resumed it steps the machine a frame at a time, paced by frame skip, a fixed
 * pace or the audio state. Each game step maps touch input into two 8-byte player records and
 * passes them through the netplay session (or a replay) before the machine runs. It then publishes
 * the picture into the frame buffer and fires any callback scheduled for the new frame counter.
 * Mode starters set the atomic mode, stopped and paused flags, then wake the thread with a
 * command. Machine calls made off the emulation thread are wrapped in commands so they run on it.
 */
#include "GameManager.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "EmuCommands.h"
#include "EmuEvents.h"
#include "NetplaySession.h"
#include "ReplayRecord.h"
#include "SGDirector.h"
#include "SGUserDefault.h"
#include "app_paths.h"
#include "platform_profile.h"
#include "settings_keys.h"
#include "stick_geometry.h"
#include "title_hooks.h"
#include "vexa_emulator.h"

namespace {
// The attached machine, kept outside the object so the static accessors work from any thread. When
// it is null the run loop drops back to idle.
std::atomic<EmulatorBase*> g_emulator{nullptr};
}

// Every pacing and hold timer below reads this clock, so only differences between two calls
// matter.
double getTimeInSeconds() {
  double seconds = 0;
  sg2d::SGDirector::monotonicSeconds(&seconds);
  return seconds;
}

// ---- SystemSettings --------------------------------------------------------------------------

int SystemSettings::sampleRateForModel(int model) { return (model == 3 || model == 4) ? 22050 : 44100; }

// Called from the constructor after DeviceInfo::detect(), so the model is the detected one. Frame
// skip resets to 0, which turns skipping off.
int SystemSettings::init() {
  device_ = &DeviceInfo::getInstance();
  const int model = device_->getModel();
  sampleRate_.store(sampleRateForModel(model));
  frameSkip_.store(0);
  return model;
}

// ---- Pacing ----------------------------------------------------------------------------------

int FramePacer::skipPeriod(double refresh, int frameSkip) {
  // Below 1, skipping is off and every frame draws. Otherwise the rounded quotient gives the
  // period: at 60 Hz with frameSkip 2 it is 30, so the run loop steps every 30th frame without
  // drawing.
  if (frameSkip < 1) return 0;
  return static_cast<int>(std::nearbyint(refresh / frameSkip));
}

double FramePacer::sleepSeconds(double remaining, bool audioPrimed, bool audioBacklogged) {
  // The negated comparison also turns a NaN remainder into no sleep. Example: 0.01 s left, primed
  // and not backlogged, sleeps 0.008 s; backlogged, it sleeps 0.01 / 0.6 * 0.8 ≈ 0.0133 s.
  if (!(remaining >= 0.0001) || !audioPrimed) return 0;
  if (audioBacklogged) remaining /= 0.6;
  return remaining * 0.8;
}

// ---- Construction ----------------------------------------------------------------------------

GameManager::GameManager() {
  // Singletons the thread uses are made first, so that they outlive this one at exit.
  netplay_ = NetplaySession::getInstance();
  // appId_ must be set before loadLayouts, which passes it to the default layout loader.
  appId_ = PlatformProfile::getInstance().getAppId();
  for (auto& w : pendingButtons_) w.store(0);
  for (auto& a : autofireEnabled_) a.store(false);
  for (auto& d : playerDirectTouch_) d.store(false);
  // Detection comes before SystemSettings::init reads the model and before loadLayouts reads the
  // landscape screen size.
  DeviceInfo::getInstance().detect();
  Singleton<SystemSettings>::GetInstancePtr()->init();
  loadLayouts();
  activeLayout_.store(&customLayout_);
  // Created without a size; resumeEmulation allocates it from the machine's frame size the first
  // time it finds it unallocated.
  frameBuffer_ = std::make_unique<FrameBuffer<unsigned short>>(appId_ == 1 ? 2 : 1);
  auto* defaults = sg2d::SGUserDefault::sharedUserDefault();
  // Goes through setScanlineMode so a stored value outside 0..2 is clamped.
  setScanlineMode(defaults->getIntegerForKey(settings::kScanlinesID.name, 0));
  controlsOpacity_.store(settings::controlsOpacity(defaults->getFloatForKey(settings::kOpacity.name, 0.5f)));
  StickGeometry::getInstance().setRadii(-1.0f, 0.8f);
  // Set before the thread starts, so restartEmulationThread sees a running thread at once;
  // emulationThreadMain clears it when the body returns.
  threadRunning_.store(true);
  // The thread starts paused (paused_ defaults to true) and waits in the idle loop for commands.
  thread_ = std::thread(emulationThreadMain, this);
}

GameManager::~GameManager() {
  // The thread is joined before the overlays are cleared, so the emulation thread no longer adds
  // overlays while the map is emptied.
  stopEmulationThread();
  clearOverlays();
}

void GameManager::resetCustomLayout() {
  std::lock_guard<std::mutex> lock(touchMutex_);
  customLayout_ = defaultLayout_;
}

bool GameManager::saveCustomLayout(std::string* error) const { return ::saveCustomLayout(customLayout_, error); }

void GameManager::loadLayouts() {
  auto screen = DeviceInfo::getInstance().getLandscapeScreenSize();
  ControlsLayout fresh;
  loadDefaultLayout(fresh, screen.first, screen.second, PlatformProfile::getInstance().isLandscape() != 0, appId_);
  defaultLayout_ = fresh;
  // defaultLayout_ has to be filled before this call, because it is passed in alongside the custom
  // layout.
  loadCustomLayout(customLayout_, defaultLayout_);
}

void GameManager::stopEmulationThread() {
  // The flag is set before the wake-up command, so the woken thread sees it at either check: the
  // idle loop's or the run loop's.
  quitRequested_.store(true);
  if (!thread_.joinable()) return;  // nobody left to take a wake-up command: it would leak
  // Wakes a thread blocked in waitEmuCommand; in the run loop it is simply drained and deleted.
  pushEmuCommand(new NoopCmd);
  // A thread cannot join itself, so when the emulation thread stops itself it is detached and
  // returns through its own quit checks.
  if (thread_.get_id() == std::this_thread::get_id()) {
    std::fprintf(stderr, "Unexpected result\n");
    thread_.detach();
    return;
  }
  thread_.join();
}

void GameManager::restartEmulationThread() {
  // threadRunning_ turns false only after emulationThreadMain has left the body.
  if (threadRunning_.load()) return;
  // A finished thread object is joined before reassignment; assigning to a joinable std::thread
  // would call std::terminate.
  if (thread_.joinable()) thread_.join();
  // The new thread starts idle and stopped, so resumeEmulation does nothing until a start method
  // clears stopped_.
  paused_.store(true);
  stopped_.store(true);
  quitRequested_.store(false);
  threadRunning_.store(true);
  thread_ = std::thread(emulationThreadMain, this);
}

void GameManager::setEmulator(EmulatorBase* emulator) { g_emulator.store(emulator); }
EmulatorBase* GameManager::getEmulator() { return g_emulator.load(); }
float GameManager::getEmulatorRefreshRate() {
  EmulatorBase* e = getEmulator();
  // Fallback rate used when no machine is attached.
  return e ? e->getRefreshRate() : 59.1856f;
}

// ---- Thread ----------------------------------------------------------------------------------

void emulationThreadMain(GameManager* manager) {
  markEmulationThread();
  NetplaySession::getInstance();
  netplayCreateAutoreleasePool();
  manager->threadBody();
  netplayReleaseAutoreleasePool();
  // Cleared last, after the pool release, so restartEmulationThread only sees false once nothing
  // of the old body runs.
  manager->threadRunning_.store(false);
}

void GameManager::threadBody() {
  SystemSettings* settings = Singleton<SystemSettings>::GetInstancePtr();
  for (;;) {
    // Idle: commands only.
    while (paused_.load()) {
      if (quitRequested_.load()) return;
      // waitEmuCommand may return null. Each command popped here is owned by this loop and deleted
      // after it runs.
      if (EmuCommand* c = waitEmuCommand()) {
        c->execute();
        delete c;
      }
    }
    // A command run in the idle loop may have set the quit flag.
    if (quitRequested_.load()) return;
    EmulatorBase* emu = getEmulator();
    // With no machine the thread parks itself again; the idle loop then waits for the next
    // command.
    if (!emu) {
      paused_.store(true);
      continue;
    }
    // Refresh and frame skip are read once per run, so a change takes effect after the next pause
    // and resume.
    const double refresh = emu->getRefreshRate();
    const int frameSkip = settings->getFrameSkip();
    double t0 = getTimeInSeconds();
    emu->onFrameLoopStart();
    const double period = 1.0 / refresh;
    const int h = FramePacer::skipPeriod(refresh, frameSkip);
    double sum = 0;
    long count = 0;
    bool draw = true;
    double nextTick = t0;
    for (;;) {
      // All queued commands run before each frame, so pause and stop commands posted by the UI are
      // seen before the machine steps again.
      while (EmuCommand* c = tryPopEmuCommand()) {
        c->execute();
        delete c;
      }
      // Leaving the run loop stops the machine's frame loop and its audio before returning to the
      // idle loop.
      if (paused_.load() || quitRequested_.load()) {
        emu->onFrameLoopStop();
        emu->pauseAudio();
        break;
      }
      // A command may have attached another machine.
      emu = getEmulator();
      // stepFrame is false when no frame ran: no machine, the game-over hold, a session not ready,
      // wait frames, or refused input. The audio pauses then, except for app ids 10 and 17 in a
      // multiplayer game.
      if (!stepFrame(draw)) {
        if (!((appId_ == 10 || appId_ == 17) && isMultiplayerGame())) emu->pauseAudio();
      }
      // Counts every step, including those where no frame ran, so the skip period counts loop
      // passes.
      ++count;
      double t1 = getTimeInSeconds();
      // The frame period minus the time since the last step ended; negative when the step ran
      // late.
      double remaining = period - (t1 - t0);
      // With frame skip on, slack and lateness add up in sum, and a sleep of 0.8 of it happens
      // only after a drawn frame when the sum is positive. For example, sum 0.01 s sleeps 8000 µs.
      if (frameSkip >= 1) {
        sum += remaining;
        if (draw && sum > 0) {
          usleep(static_cast<useconds_t>(sum * 800000.0));
          sum = 0;
        }
        // With h = 30, the pass after count reaches 30, 60, … is stepped without drawing.
        draw = h == 0 || (count % h) != 0;
      } else if (const double pace = framePace_.load(); pace > 0) {
        // A steady clock of its own: every step, stepped or waited, takes one period.
        nextTick += 1.0 / pace;
        // The tick advances by a full period even when the step ran late, so short lags are caught
        // up by not sleeping.
        const double ahead = nextTick - t1;
        // After sleeping, the clock is read again so the next step is measured from the wake-up,
        // not from before the sleep.
        if (ahead > 0) {
          usleep(static_cast<useconds_t>(ahead * 1000000.0));
          t1 = getTimeInSeconds();
        } else if (ahead < -0.25) {
          nextTick = t1;  // far behind (a loaded machine): go on from now instead of racing
        }
      } else {
        const double sleep = FramePacer::sleepSeconds(remaining, emu->isAudioPrimed(), emu->isAudioBacklogged());
        if (sleep > 0) {
          usleep(static_cast<useconds_t>(sleep * 1000000.0));
          t1 = getTimeInSeconds();
        }
      }
      // The next remaining is measured from the end of this step's sleep.
      t0 = t1;
    }
    if (quitRequested_.load()) return;
  }
}

int GameManager::getStartDelayFrames() const {
  // Example: delay end 180 at game frame 50 leaves 130 frames; from frame 180 on it is 0.
  const int left = delayEndFrame_.load() - gameFrame_.load();
  return left > 0 ? left : 0;
}

// Relative to the current game frame, so a rollback that resets gameFrame_ does not move the end.
void GameManager::setStartDelayFrames(int frames) { delayEndFrame_.store(gameFrame_.load() + frames); }

// ---- Settings --------------------------------------------------------------------------------

void GameManager::setScanlineMode(int mode) {
  // Any other value would index past the program table at the next createShaders.
  mode = mode < 0 ? 0 : (mode > 2 ? 2 : mode);
  // Mode 0 leaves the last mask in place, so turning the filter back on restores the previous
  // choice.
  if (mode != 0) scanlineMask_.store(mode);
  scanlineMode_.store(mode);
}

// Both tables are built once, on the first call, under the language's rule for function-local
// statics. Mask 2 returns the second table; any other value returns the first.
const uint8_t* scanlineMaskPixels(int mask) {
  // Luminance, alpha per pixel; rows 6 and 7 and columns 3 to 7 stay clear.
  struct Masks {
    uint8_t m[2][8 * 8 * 2] = {};
    Masks() {
      static const uint8_t kRows[6][3][2] = {
          {{0, 0}, {0, 0}, {0, 0}},             {{255, 0}, {255, 0}, {230, 32}}, {{255, 0}, {230, 32}, {255, 16}},
          {{0, 0}, {0, 0}, {0, 0}},             {{230, 32}, {255, 0}, {255, 0}}, {{255, 0}, {230, 32}, {255, 8}}};
      for (int k = 0; k < 2; ++k) {
        // The alpha of rows 0 and 3 is replaced by this value: 128 in the first table and 255 in
        // the second. Other rows keep the table's alpha.
        const uint8_t dark = k == 0 ? 128 : 255;
        for (int r = 0; r < 6; ++r) {
          for (int c = 0; c < 3; ++c) {
            // Pixel (r, c) starts at byte (r * 8 + c) * 2; for example, row 2, column 1 is byte
            // 34.
            uint8_t* p = &m[k][(r * 8 + c) * 2];
            p[0] = kRows[r][c][0];
            p[1] = (r == 0 || r == 3) ? dark : kRows[r][c][1];
          }
        }
      }
    }
  };
  static const Masks masks;
  return masks.m[mask == 2 ? 1 : 0];
}

// Blinking trace: from 32, alpha climbs by 4 to 124, which becomes -128. It then climbs through
// negatives to -36, which becomes 32 again. The negative half is the falling half of the swing.
void OverlayRecord::stepAlpha() {
  if (blink) {
    const int old = alpha;
    alpha += 4;
    if (old == 124 || old == -36) alpha = -old - 4;
  } else if (alpha < 255) {
    // Stops at full opacity (a larger value would give an opacity above 1).
    alpha = alpha + 4 > 255 ? 255 : alpha + 4;
  }
}

// Every call flags a change, even when the mode is the same.
void GameManager::setAspectRatioMode(int mode) {
  aspectRatioMode_.store(mode);
  videoSettingsChanged_.store(true);
}

void GameManager::setFilteringEnabled(bool on) {
  // exchange returns the old value, so the change flag is set only when the value really flips.
  if (filteringEnabled_.exchange(on) != on) videoSettingsChanged_.store(true);
}

int GameManager::getStage() const {
  const int s = stage_.load();
  // A negative stage reads as 1.
  return s < 0 ? 1 : s;
}
int GameManager::getStageIndex() const {
  const int s = stageIndex_.load();
  // A negative index reads as 0.
  return s < 0 ? 0 : s;
}
void GameManager::setStage(int stage) {
  stage_.store(stage);
  // Only app id 14 keeps a stage index; other apps leave it as it was.
  if (appId_ != 14) return;
  const int title = PlatformProfile::getInstance().getTitleId();
  // For titles 10 and 11, stage 1 maps to index 1 and stage 2 to index 0. Otherwise the index is
  // stage - 1, floored at 0, so stage 3 gives 2.
  if ((title == 10 || title == 11) && (stage == 1 || stage == 2)) {
    stageIndex_.store(stage == 1 ? 1 : 0);
  } else {
    stageIndex_.store(stage - 1 < 0 ? 0 : stage - 1);
  }
}

void GameManager::setAutofire(int playerIndex, bool on) {
  // The mask maps any index to 0 or 1; for example, -1 becomes 1.
  const int p = playerIndex & 1;
  if (on) {
    // Autofire, and the button C display with it, is only allowed outside a multiplayer game.
    const bool allowed = !isMultiplayerGame();
    autofireEnabled_[p].store(allowed);
    showButtonC_.store(allowed);
  } else {
    // The old state is read before clearing: button C stays shown only if this player's autofire
    // was on and the game is not multiplayer.
    showButtonC_.store(autofireEnabled_[p].load() && !isMultiplayerGame());
    autofireEnabled_[p].store(false);
  }
}

void GameManager::setDirectTouchSpeed(int type) {
  // Types 1 to 3 turn touch-follow on with a larger analog scale. Type 4 turns it off. Any other
  // value, 0 included, turns it on with scale 1.0.
  switch (type) {
    case 1: directTouch_.store(true); analogScale_.store(1.2f); break;
    case 2: directTouch_.store(true); analogScale_.store(1.5f); break;
    case 3: directTouch_.store(true); analogScale_.store(2.0f); break;
    case 4: directTouch_.store(false); analogScale_.store(1.0f); break;
    default: directTouch_.store(true); analogScale_.store(1.0f); break;
  }
}

bool GameManager::isDirectTouchControl(int player) const {
  // Players are numbered 1 and 2; any other number reads false.
  if (player != 1 && player != 2) return false;
  return playerDirectTouch_[player - 1].load();
}

bool GameManager::isRecordingApp() const {
  // A recording id of 0 means "use appId_".
  const int id = recordingAppId_.load() ? recordingAppId_.load() : appId_;
  return id >= 3 && id <= 8;
}

// ---- Overlays --------------------------------------------------------------------------------

void GameManager::showOverlay(const std::string& name, bool blink) {
  std::lock_guard<std::mutex> lock(overlayMutex_);
  // A name already present is only unhidden; its blink setting, alpha and texture are kept.
  auto it = overlays_.find(name);
  if (it != overlays_.end()) {
    it->second.hidden = false;
    return;
  }
  OverlayRecord r;
  r.imagePath = bundleFilePath(name);
  r.blink = blink;
  // A blinking overlay starts at the low end of its swing; a steady one starts transparent and
  // fades in.
  r.alpha = blink ? 32 : 0;
  overlays_.emplace(name, std::move(r));
}

void GameManager::hideOverlay(const std::string& name) {
  std::lock_guard<std::mutex> lock(overlayMutex_);
  auto it = overlays_.find(name);
  if (it != overlays_.end()) it->second.hidden = true;
}

void GameManager::clearOverlays() {
  std::lock_guard<std::mutex> lock(overlayMutex_);
  // The textures go on the UI thread, at the next HUD draw.
  for (auto& [name, record] : overlays_)
    if (record.texture != nullptr) retiredOverlayTextures_.push_back(record.texture);
  // Only the records are dropped here; their textures wait in retiredOverlayTextures_.
  overlays_.clear();
}

void GameManager::withOverlays(const std::function<void(std::map<std::string, OverlayRecord>&)>& fn) {
  std::lock_guard<std::mutex> lock(overlayMutex_);
  // fn runs under the non-recursive overlay mutex, so it must not call the other overlay methods.
  fn(overlays_);
}

// ---- Frames ----------------------------------------------------------------------------------

const unsigned short* GameManager::lockLatestFrame() { return frameBuffer_->lockLatest(); }
void GameManager::unlockFrame() { frameBuffer_->unlock(); }

// Writes one frame into the buffer's write slot and publishes it as the newest frame for
// lockLatestFrame.
void GameManager::publishFrame(bool clear) {
  EmulatorBase* emu = getEmulator();
  unsigned short* dest = frameBuffer_->beginWrite();
  // With no write slot (for example, before allocation), nothing is written or published.
  if (!dest) return;
  const uint32_t width = frameBuffer_->getWidth();
  if (clear || !emu) {
    // A cleared frame, or one with no machine, is zeroed over width × height pixels.
    std::memset(dest, 0, static_cast<size_t>(width) * frameBuffer_->getHeight() * sizeof(unsigned short));
  } else {
    emu->copyFrame(dest, static_cast<int>(width));
  }
  frameBuffer_->publish();
}

bool GameManager::stepFrame(bool draw) {
  EmulatorBase* emu = getEmulator();
  if (!emu) return false;
  // The mode is read once, so the whole step follows one mode even if another thread stores a new
  // one.
  const int mode = mode_.load();
  uint8_t records[16];
  if (mode == kGame && gameOverHeld_.load()) {
    // The machine stays at the game-over frame; the session still runs (answers the peer, rolls
    // back and confirms) until both sides have settled every frame before it.
    netplay_->idle();
    // Once the session settles the match, or the hold passes kGameOverHoldSeconds, onGameOver runs
    // again with gameOverHeld_ set and takes its final branch.
    if (netplay_->finishMatch(gameFrame_.load()) ||
        getTimeInSeconds() - gameOverHeldSince_ > kGameOverHoldSeconds) {
      onGameOver();
    }
    // Neither counter advances while held.
    return false;
  }
  if (mode == kGame) {
    netplay_->beginFrame();
    netplay_->idle();
    // When the session is not ready, nothing advances: no input is sent and no frame counts.
    if (!netplay_->isReadyToRun()) return false;
    // Wait frames are used up one per step and also counted for diagnostics.
    if (netplayWaitFrames_.load() > 0) {
      netplayWaitFrames_.fetch_sub(1);
      netplayFramesWaited_.fetch_add(1);
      return false;
    }
    // During the start delay touches are not mapped, yet both records are still built and sent
    // every frame.
    if (!isDelayedFrame()) mapTouchInput();
    // Bytes 0..7 hold player index 0 and bytes 8..15 player index 1.
    buildInputRecord(0, records);
    buildInputRecord(1, records + 8);
    if (!netplay_->addLocalInput(records, 0) || !netplay_->addLocalInput(records + 8, 1)) return false;
    // Fills records with the inputs this frame runs on; if that fails, the frame is skipped.
    if (!netplay_->synchronizeInput(records)) return false;
    // The synchronized inputs are stored, keyed by frameCounter_, which is the same key fetchFrame
    // uses on playback.
    if (isRecordingApp() && replay_) replay_->storeFrame(frameCounter_.load(), records);
    applyPlayerInput(1, records);
    applyPlayerInput(2, records + 8);
  } else if (mode == kReplay) {
    mapTouchInput();
    // When a frame has no record, the previous inputs stay applied.
    if (replay_ && replay_->fetchFrame(frameCounter_.load(), records)) {
      applyPlayerInput(1, records);
      applyPlayerInput(2, records + 8);
    }
  } else if (mode == kIntro || mode == kHowToPlay) {
    mapTouchInput();
  }
  const bool render = draw && !blanked_.load();
  if (sg2d::SGDirector::hasSharedDirector()) sg2d::SGDirector::sharedDirector()->setPresentFlag(render ? 1 : 0);
  const bool delayed = isDelayedFrame();
  if (mode == kGame) titleHooksBeginFrame(gameFrame_.load());
  // In a delayed frame the machine does not run, but a cleared frame is published and both
  // counters still advance, so the delay runs out.
  if (!delayed) emu->runFrame(render, true, true);
  if (render) publishFrame(delayed);
  // ran is the new count; for example, the first frame after startGame gives 1.
  const int ran = gameFrame_.fetch_add(1) + 1;
  if (mode == kGame && frameObserver_) frameObserver_(ran);
  const int counter = frameCounter_.fetch_add(1) + 1;
  if (mode == kGame) {
    netplay_->advanceFrame();
    netplay_->idle();
  }
  {
    std::lock_guard<std::recursive_mutex> lock(scheduleMutex_);
    // Only a callback keyed exactly at the new counter runs, once per counter value.
    auto it = schedule_.lower_bound(counter);
    if (it != schedule_.end() && it->first == counter) {
      // The callback is copied before the call because it may end in clearSchedule, which empties
      // the map. The recursive mutex lets that happen under this lock.
      Callback cb = it->second;
      (this->*cb)();
    }
  }
  return true;
}

void GameManager::resimulateFrame() {
  EmulatorBase* emu = getEmulator();
  if (!emu) return;
  resimulating_.store(true);
  uint8_t records[16];
  // If synchronization fails, the previously applied inputs stay.
  if (netplay_->synchronizeInput(records)) {
    applyPlayerInput(1, records);
    applyPlayerInput(2, records + 8);
  }
  // The start delay holds the machine still for everyone: a frame re-simulated inside it must
  // not run either, or the peers part.
  titleHooksBeginFrame(gameFrame_.load());
  if (!isDelayedFrame()) emu->runFrame(false, true, false);
  const int ran = gameFrame_.fetch_add(1) + 1;
  if (frameObserver_) frameObserver_(ran);
  netplay_->advanceFrame();
  resimulating_.store(false);
}

// ---- Modes -----------------------------------------------------------------------------------

void GameManager::startIntro() {
  EmulatorBase* emu = getEmulator();
  mode_.store(kIntro);
  // The mode is stored first. If there is no machine or it refuses, only the end event (0) goes
  // out and the thread is not woken.
  if (!emu || !emu->startIntro()) {
    postEmulatorEndIntroEvent(0);
    return;
  }
  stopped_.store(false);
  skipped_.store(false);
  resumeEmulation();
}

void GameManager::startHowToPlay() {
  EmulatorBase* emu = getEmulator();
  mode_.store(kHowToPlay);
  if (!emu || !emu->startHowToPlay()) {
    postEmulatorEndHowToPlayEvent(0);
    return;
  }
  stopped_.store(false);
  skipped_.store(false);
  resumeEmulation();
}

void GameManager::startGame(int stage, int character1, int character2, int difficulty, int mainGameMode) {
  EmulatorBase* emu = getEmulator();
  // With no machine, nothing happens and no event is posted.
  if (!emu) return;
  blanked_.store(false);
  gameOverHeld_.store(false);
  netplayFramesWaited_.store(0);
  mode_.store(kGame);
  emu->startSession(stage, character1, character2, difficulty, mainGameMode, netplayFrameDelay_.load());
  stopped_.store(false);
  if (isRecordingApp()) {
    replay_.reset();
    replay_ = std::make_unique<ReplayRecord>(*emu, 16, stage, difficulty, character2 != -1, mainGameMode);
  }
  // The delay end below is an absolute game frame, so the frame count resets first; a netplay
  // session waits 180 frames, a local game none.
  gameFrame_.store(0);
  delayEndFrame_.store(netplay_->hasSession() ? kNetplayStartDelayFrames : 0);
  resumeEmulation();
}

void GameManager::startLocalGame() {
  EmulatorBase* emu = getEmulator();
  mode_.store(kGame);
  if (!emu || !emu->startLocalGame()) {
    postEmulatorGameOverEvent();
    return;
  }
  stopped_.store(false);
  skipped_.store(false);
  resumeEmulation();
}

void GameManager::startReplay(const std::string& name) {
  EmulatorBase* emu = getEmulator();
  replay_.reset();
  // loadFromFile hands over a raw pointer, owned here until replay_ takes it.
  ReplayRecord* loaded = emu ? ReplayRecord::loadFromFile(*emu, name, false) : nullptr;
  if (!loaded || !loaded->isLoaded()) {
    delete loaded;
    postEmulatorExitEvent();
    return;
  }
  replay_.reset(loaded);
  stopped_.store(false);
  mode_.store(kReplay);
  touchControlMode_.store(3);
  {
    std::lock_guard<std::recursive_mutex> lock(scheduleMutex_);
    // Example: counter 100 and a 600-frame recording schedule onExit at 700.
    scheduleAt(frameCounter_.load() + replay_->getFrameCount(), &GameManager::onExit);
  }
  resumeEmulation();
}

bool GameManager::saveReplay(std::string* writtenName, std::string* error) {
  const int mode = mode_.load();
  // Only an idle or game mode with a recording can save.
  if ((mode != kIdle && mode != kGame) || !replay_) {
    if (error) *error = "no recording to save";
    return false;
  }
  if (!replay_->writeFile(writtenName)) {
    if (error) *error = replay_->lastError();
    return false;
  }
  return true;
}

bool GameManager::startWhenReady() {
  if (!netplay_->checkPeerReady(true)) return false;
  if (appId_ == 16) characterChoice_.store(4);
  // The counter and schedule are reset before the start event, so callbacks from an earlier run
  // cannot fire.
  frameCounter_.store(0);
  clearSchedule(true);
  clearOverlays();
  postEmulatorStartEvent();
  return true;
}

void GameManager::resumeEmulation() {
  // The thread wakes only when paused and not stopped; a start method must clear stopped_ first.
  if (!paused_.load() || stopped_.load()) return;
  EmulatorBase* emu = getEmulator();
  // The buffers exist before the woken thread writes them.
  if (frameBuffer_->isAllocated()) {
    // Allocation uses the machine's size on first use; after that the buffer is only reset.
    frameBuffer_->reset();
  } else if (emu) {
    frameBuffer_->allocate(static_cast<uint32_t>(emu->getFrameWidth()), emu->getFrameHeight());
  }
  if (emu && isEmulationThread()) emu->onResume();
  paused_.store(false);
  if (!isEmulationThread()) {
    // The machine calls belong to the emulation thread: run them there.
    struct ResumeCmd : EmuCommand {
      void execute() override {
        if (EmulatorBase* e = GameManager::getEmulator()) e->onResume();
      }
    };
    pushEmuCommand(new ResumeCmd);
  } else {
    // The no-op command still wakes the idle loop's wait.
    pushEmuCommand(new NoopCmd);
  }
  int expected = kIdle;
  // Only idle becomes game; other modes keep their value.
  mode_.compare_exchange_strong(expected, kGame);
}

void GameManager::pauseEmulation() {
  // exchange makes a second call a no-op until something resumes.
  if (paused_.exchange(true)) return;
  pendingButtons_[0].store(0);
  pendingButtons_[1].store(0);
  clearTouches();
  auto machineCalls = [] {
    if (EmulatorBase* e = GameManager::getEmulator()) {
      e->clearInputs();
      e->onPause();
    }
  };
  if (isEmulationThread()) {
    machineCalls();
  } else {
    struct PauseCmd : EmuCommand {
      void execute() override {
        if (EmulatorBase* e = GameManager::getEmulator()) {
          e->clearInputs();
          e->onPause();
        }
      }
    };
    pushEmuCommand(new PauseCmd);
  }
}

void GameManager::requestPause() {
  if (paused_.load()) return;
  switch (mode_.load()) {
    case kGame:
    case kReplay:
      pauseEmulation();
      // The peer is told after the local pause has been queued.
      pushEmuCommand(new EmulatorPausePeerCmd);
      postEmulatorPauseEvent();
      // A multiplayer game keeps its mode while paused.
      if (!isMultiplayerGame()) mode_.store(kIdle);
      break;
    case kHowToPlay:
      // skipped_ is set before stopping, so endIntro reports a skip.
      skipped_.store(true);
      pauseEmulation();
      stopEmulation(true);
      postEmulatorEndHowToPlayEvent(1);
      mode_.store(kIdle);
      break;
    case kIntro:
      skipped_.store(true);
      pauseEmulation();
      endIntro();
      break;
    default:
      break;
  }
}

void GameManager::stopEmulation(bool lockSchedule) {
  // Only the first stop does the work; stopped_ is cleared again by the start methods.
  if (stopped_.exchange(true)) return;
  touchControlMode_.store(1);
  pendingButtons_[0].store(0);
  pendingButtons_[1].store(0);
  netplayWaitFrames_.store(0);
  clearTouches();
  clearSchedule(lockSchedule);
  auto machineCalls = [] {
    if (EmulatorBase* e = GameManager::getEmulator()) {
      e->clearInputs();
      e->flushAudio();
    }
  };
  if (isEmulationThread()) {
    machineCalls();
  } else {
    struct StopCmd : EmuCommand {
      void execute() override {
        if (EmulatorBase* e = GameManager::getEmulator()) {
          e->clearInputs();
          e->flushAudio();
        }
      }
    };
    pushEmuCommand(new StopCmd);
  }
  // Pausing comes last, so the stop command is queued before the pause command.
  pauseEmulation();
}

void GameManager::endIntro() {
  stopEmulation(true);
  // App id 14 always reports a skip.
  postEmulatorEndIntroEvent(appId_ == 14 ? 1 : (skipped_.load() ? 1 : 0));
  mode_.store(kIdle);
}

void GameManager::onEndHowToPlay() {
  stopEmulation(true);
  postEmulatorEndHowToPlayEvent(skipped_.load() ? 1 : 0);
  mode_.store(kIdle);
}

void GameManager::onGameOver() {
  // The first game over in a netplay game only starts the hold; stepFrame calls back here when it
  // ends.
  if (mode_.load() == kGame && !gameOverHeld_.load() && netplay_->hasSession()) {
    // Frames past the last confirmed one may still be rolled back: settle them with the peer
    // before the game over (and its events) becomes final.
    gameOverHeld_.store(true);
    // Start of the hold, measured against kGameOverHoldSeconds in stepFrame.
    gameOverHeldSince_ = getTimeInSeconds();
    return;
  }
  gameOverHeld_.store(false);
  stopEmulation(true);
  postEmulatorGameOverEvent();
  mode_.store(kIdle);
}

void GameManager::onExit() {
  stopEmulation(true);
  postEmulatorExitEvent();
}

void GameManager::onNotify() {
  clearTouches();
  pauseEmulation();
  // notifyValue_ is the value from the last scheduleNotify, so a later call overrides an earlier
  // pending one.
  notifyEmulatorHandlerDirect(notifyValue_);
}

void GameManager::pauseAndNotify() {
  pauseEmulation();
  postEmulatorPauseEvent();
  mode_.store(kIdle);
}

bool GameManager::bootRomSet(const std::string& name) {
  auto screen = DeviceInfo::getInstance().getLandscapeScreenSize();
  screenWidth_ = screen.first;
  screenHeight_ = screen.second;
  touchControlMode_.store(1);
  booted_.store(false);
  EmulatorBase* emu = getEmulator();
  if (!emu) {
    lastBootError_ = "no machine attached";
    return false;
  }
  const int result = emu->bootRomSet(name.c_str(), Singleton<SystemSettings>::GetInstancePtr()->getSampleRate());
  // Regional names fold to a shared stem; for example, "sth97_jap" loads
  // "sth97_characterSelectLayout.xml".
  static const char* const kFolded[][2] = {
      {"varrow2_jap", "varrow2"}, {"sth97_jap", "sth97"}, {"sth98_jap", "sth98"}, {"dunmere_jap", "dunmere"}};
  // The stem is set even when the boot fails below.
  romStem_ = name;
  for (const auto& f : kFolded)
    if (name == f[0]) romStem_ = f[1];
  characterChoice_.store(0);
  bootScreenWidth_.store(screenWidth_);
  bootScreenHeight_.store(screenHeight_);
  if (result != 0) {
    const char* why = vexaLastError();
    // Falls back to a fixed message when the machine gives no reason.
    lastBootError_ = (why && *why) ? why : "the machine refused the ROM set";
    std::fprintf(stderr, "GameManager: cannot boot \"%s\": %s\n", name.c_str(), lastBootError_.c_str());
    return false;
  }
  if (appId_ == 14 || appId_ == 16) {
    characterSelectLayout_ = ControlsLayout();
    characterSelectLayout_.load(romStem_ + "_characterSelectLayout.xml", false);
    characterSelectLayoutRef_ = &characterSelectLayout_;
  }
  // Only successful boots reach this call, so the first one records the time and later boots five
  // or more seconds after it reload.
  checkDeferredRomReload();
  lastBootError_.clear();
  booted_.store(true);
  return true;
}

void GameManager::checkDeferredRomReload() {
  const double now = getTimeInSeconds();
  // A negative value means no boot time has been recorded yet.
  if (firstBootTime_ < 0) {
    firstBootTime_ = now;
    return;
  }
  if (now - firstBootTime_ >= 5.0) {
    if (EmulatorBase* emu = getEmulator()) emu->reloadDeferredRoms();
  }
}

void GameManager::unloadRomSet() {
  if (EmulatorBase* emu = getEmulator()) emu->unloadRomSet();
  // Once released, the next resumeEmulation allocates the buffer again from the machine's size.
  frameBuffer_->release();
  booted_.store(false);
}

int GameManager::restoreParkedState() {
  EmulatorBase* emu = getEmulator();
  // App id 14 never restores and gets 0.
  return (emu && appId_ != 14) ? emu->restoreParkedState() : 0;
}
int GameManager::parkState() {
  EmulatorBase* emu = getEmulator();
  return emu ? emu->parkState() : 0;
}

void GameManager::blankFrame() {
  publishFrame(true);
  // After this, stepFrame stops rendering until startGame clears the flag.
  blanked_.store(true);
}

// ---- Schedule --------------------------------------------------------------------------------

void GameManager::scheduleAt(int frame, Callback callback) { schedule_[frame] = callback; }

// Callers of scheduleAt hold this mutex; each frame key holds one callback, and a later one at the
// same frame replaces it.
void GameManager::clearSchedule(bool) {
  // Recursive: a scheduled callback (holding the lock) may stop the emulation.
  std::lock_guard<std::recursive_mutex> lock(scheduleMutex_);
  schedule_.clear();
}

void GameManager::scheduleEndIntro(int frames) {
  // Ignored unless an intro runs.
  if (mode_.load() != kIntro) return;
  std::lock_guard<std::recursive_mutex> lock(scheduleMutex_);
  scheduleAt(frameCounter_.load() + frames, &GameManager::endIntro);
}

void GameManager::scheduleEndHowToPlay(int frames) {
  if (mode_.load() != kHowToPlay) return;
  std::lock_guard<std::recursive_mutex> lock(scheduleMutex_);
  scheduleAt(frameCounter_.load() + frames, &GameManager::onEndHowToPlay);
}

void GameManager::scheduleGameOver(int frames) {
  std::lock_guard<std::recursive_mutex> lock(scheduleMutex_);
  // Zero frames runs the game over at once, still under the schedule lock.
  if (frames == 0) {
    onGameOver();
    return;
  }
  if (mode_.load() == kReplay && appId_ != 14) {
    // Replays outside app id 14 exit after half the frames; for example, 120 gives 60.
    scheduleAt(frameCounter_.load() + frames / 2, &GameManager::onExit);
  } else {
    scheduleAt(frameCounter_.load() + frames, &GameManager::onGameOver);
  }
}

void GameManager::scheduleNotify(int frames, int value) {
  if (mode_.load() != kGame) return;
  std::lock_guard<std::recursive_mutex> lock(scheduleMutex_);
  notifyValue_ = value;
  scheduleAt(frameCounter_.load() + frames, &GameManager::onNotify);
}
