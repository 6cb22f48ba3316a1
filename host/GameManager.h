// The emulation host: one object that owns the emulation thread, the attached machine, the
// per-frame input state, the triple frame buffer, the touch-control layouts and the overlays.
// The UI thread posts commands (EmuCommands.h) and reads frames; the emulation thread runs the
// commands and the frames and posts events (EmuEvents.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ControlsLayout.h"
#include "FrameBuffer.h"
#include "Singleton.h"
#include "mutex.h"

class EmulatorBase;
class NetplaySession;
namespace sg2d {
class SGObject;
}
class ReplayRecord;

// The time in seconds on the one monotonic clock of the program (the director's clock).
double getTimeInSeconds();

class DeviceInfo;

// Audio sample rate and frame skip, read by the machine's audio set-up and the thread.
class SystemSettings {
 public:
  // Fills the settings from the device; returns its model code.
  int init();
  int getSampleRate() const { return sampleRate_.load(); }
  int getFrameSkip() const { return frameSkip_.load(); }
  void setFrameSkip(int frames) { frameSkip_.store(frames); }
  // The rate for a device model: 22050 for models 3 and 4, else 44100.
  static int sampleRateForModel(int model);

 private:
  DeviceInfo* device_ = nullptr;
  std::atomic<int> sampleRate_{44100};
  std::atomic<int> frameSkip_{0};
};

// Frame pacing of the emulation thread, kept apart from the thread so that it can be checked.
struct FramePacer {
  // Every h-th frame is stepped without drawing when frame skip is on; 0 draws every frame.
  static int skipPeriod(double refresh, int frameSkip);
  // Seconds to sleep after a frame (frame skip off): none before the audio ring is primed or
  // when less than 0.0001 s is left; 0.8 of what is left, that divided by 0.6 first when the
  // ring is backlogged.
  static double sleepSeconds(double remaining, bool audioPrimed, bool audioBacklogged);
};

// One overlay image over the game picture. The texture is made and released on the UI thread.
struct OverlayRecord {
  sg2d::SGObject* texture = nullptr;
  bool hidden = false;
  bool blink = false;
  int alpha = 0;
  std::string imagePath;
  // One HUD frame's step: blinking overlays swing |alpha| 32 .. 128 .. 32 over 48 frames; steady ones
  // fade in by 4 a frame up to 255.
  void stepAlpha();
};

// The scanline masks: 8 x 8 luminance-alpha pixels (two bytes each); mask 1 dims its dark rows by
// half, mask 2 blacks them out.
const uint8_t* scanlineMaskPixels(int mask);

class GameManager {
 public:
  // Modes.
  enum Mode { kIdle = 0, kIntro = 1, kGame = 2, kReplay = 3, kHowToPlay = 4 };
  static constexpr int kNetplayStartDelayFrames = 180;
  // A flag the host puts in a player's button word: that player steers by touch-follow
  // (direct) control. It travels with the input (netplay, replays) and never reaches the machine.
  static constexpr uint32_t kDirectTouchBit = 0x40000;
  // Replays keep at most this many ".rec" files before the game-over prompt stops offering.
  static constexpr int kMaxReplayFiles = 20;

  ~GameManager();
  GameManager(const GameManager&) = delete;
  GameManager& operator=(const GameManager&) = delete;

  static GameManager* getInstance() { return Singleton<GameManager>::GetInstancePtr(); }

  // ---- The machine -------------------------------------------------------------------------
  static void setEmulator(EmulatorBase* emulator);
  static EmulatorBase* getEmulator();
  static float getEmulatorRefreshRate();
  static int getInputRecordSize() { return 8; }

  // ---- Thread ------------------------------------------------------------------------------
  // Asks the thread to end (idle or running) and joins it. Safe to call more than once.
  void stopEmulationThread();
  // A thread stopped by stopEmulationThread started again, idle (a process that launches the shell twice).
  // Nothing when one runs.
  void restartEmulationThread();
  bool isThreadRunning() const { return threadRunning_.load(); }

  // ---- Frame step and modes (emulation thread unless noted) --------------------------------
  bool stepFrame(bool draw);
  void resimulateFrame();
  void startIntro();
  void startHowToPlay();
  void startGame(int stage, int character1, int character2, int difficulty, int mainGameMode);
  void startLocalGame();
  void startReplay(const std::string& name);
  // Writes the recording; false when there is none or the write failed (reason in *error).
  bool saveReplay(std::string* writtenName = nullptr, std::string* error = nullptr);
  bool startWhenReady();  // UI thread
  void resumeEmulation();
  void pauseEmulation();
  void requestPause();
  void stopEmulation(bool lockSchedule);
  void endIntro();
  // Boots the set. False (and not booted) when the machine refused it; the reason is in
  // getLastBootError().
  bool bootRomSet(const std::string& name);
  void unloadRomSet();
  const std::string& getLastBootError() const { return lastBootError_; }
  void scheduleEndIntro(int frames);
  void scheduleEndHowToPlay(int frames);
  void scheduleGameOver(int frames);
  void scheduleNotify(int frames, int value);
  void pauseAndNotify();
  int restoreParkedState();
  int parkState();
  void blankFrame();
  // The deferred ROM reload: the first call remembers the time, later calls five seconds or
  // more after it reload the parts the machine deferred.
  void checkDeferredRomReload();

  // UI thread: the newest frame not yet taken (held until unlockFrame), or null. Unloading the
  // set waits for the held frame, so make no synchronous post while holding one.
  const unsigned short* lockLatestFrame();
  void unlockFrame();
  FrameBuffer<unsigned short>& getFrameBuffer() { return *frameBuffer_; }

  // ---- Input (Part of the game layer's feed; UI thread) ------------------------------------
  void touchBegan(const void* touch, LayoutPoint point);
  // The caller holds the touch mutex (lockTouches) for the whole batch.
  void touchMoved(const void* touch, LayoutPoint point);
  void touchEnded(const void* touch);
  void clearTouches();
  std::mutex& touchMutex() { return touchMutex_; }
  void setPendingButtons(uint32_t bits, int playerIndex);
  void clearPendingButtons(uint32_t bits, int playerIndex);
  void resetPendingButtons(int playerIndex);  // -1: both
  uint32_t getPendingButtons(int playerIndex) const;

  // Per frame (emulation thread).
  void mapTouchInput();
  // The stick test on the "dpad" rectangle: true when the point is on the stick, with the
  // direction bits ORed into *buttons.
  static bool stickToDpad(LayoutRect dpad, LayoutPoint point, uint32_t* buttons);
  void applyAutofire(int playerIndex);
  void applyPlayerInput(int player, const uint8_t* record);  // player 1 or 2, 8 bytes
  // This frame's mapped input of a player (0 or 1) as an 8-byte record.
  void buildInputRecord(int playerIndex, uint8_t* record) const;
  uint32_t getButtons(int playerIndex) const { return buttons_[playerIndex & 1]; }
  int16_t getAnalogX(int playerIndex) const { return analogX_[playerIndex & 1]; }
  int16_t getAnalogY(int playerIndex) const { return analogY_[playerIndex & 1]; }
  bool isKeysInUse() const { return keysInUse_.load(); }
  uint32_t getShownButtons() const { return shownButtons_.load(); }
  bool isPauseRequested() const { return pauseRequested_; }

  // ---- Flags and settings (any thread) -----------------------------------------------------
  int getTouchControlMode() const { return touchControlMode_.load(); }
  void setTouchControlMode(int mode) { touchControlMode_.store(mode); }
  int getMode() const { return mode_.load(); }
  void setMode(int mode) { mode_.store(mode); }
  int getFrameCounter() const { return frameCounter_.load(); }
  bool isPaused() const { return paused_.load(); }
  bool isStopped() const { return stopped_.load(); }
  bool isSkipped() const { return skipped_.load(); }
  bool isBooted() const { return booted_.load(); }
  float getControlsOpacity() const { return controlsOpacity_.load(); }
  void setControlsOpacity(float opacity) { controlsOpacity_.store(opacity); }
  int getScanlineMode() const { return scanlineMode_.load(); }
  // 1 and 2 select their mask; 0 turns the filter off and keeps the mask; other values are clamped to
  // 0..2. Takes effect the next time the programs are made.
  void setScanlineMode(int mode);
  int getScanlineMask() const { return scanlineMask_.load(); }
  // A netplay game over waits, the machine stopped, until both sides confirmed every frame it ran
  // (at most this long when the peer never says so); only then does the game-over event go out.
  static constexpr double kGameOverHoldSeconds = 10.0;
  bool isGameOverHeld() const { return gameOverHeld_.load(); }
  // Headless tools without a sound device: hold the frame loop at this many frames per second
  // (0, the default, paces by the sound output as the game does).
  void setFramePace(double framesPerSecond) { framePace_.store(framesPerSecond); }
  int getNetplayWaitFrames() const { return netplayWaitFrames_.load(); }
  // Frame steps spent waiting for the peer since the game started (diagnostics).
  int getNetplayFramesWaited() const { return netplayFramesWaited_.load(); }
  void setNetplayWaitFrames(int frames) { netplayWaitFrames_.store(frames); }
  // The silent frames at the start of a netplay game count by game frame, the same for a
  // frame stepped and for one re-simulated in a rollback.
  int getStartDelayFrames() const;
  void setStartDelayFrames(int frames);
  // Frames since the game started (stepped or re-simulated). The session sets it to the frame
  // of the state it restores for a rollback.
  int getGameFrame() const { return gameFrame_.load(); }
  void setGameFrame(int frame) { gameFrame_.store(frame); }
  int getLocalPlayerIndex() const { return localPlayerIndex_.load(); }
  void setLocalPlayerIndex(int index) { localPlayerIndex_.store(index & 1); }
  int getNetplayFrameDelay() const { return netplayFrameDelay_.load(); }
  void setNetplayFrameDelay(int frames) { netplayFrameDelay_.store(frames); }
  int getDrawWidth() const { return drawWidth_.load(); }
  void setDrawWidth(int v) { drawWidth_.store(v); }
  int getDrawHeight() const { return drawHeight_.load(); }
  void setDrawHeight(int v) { drawHeight_.store(v); }
  int getDrawX() const { return drawX_.load(); }
  void setDrawX(int v) { drawX_.store(v); }
  int getDrawY() const { return drawY_.load(); }
  void setDrawY(int v) { drawY_.store(v); }
  int getBootScreenWidth() const { return bootScreenWidth_.load(); }
  void setBootScreenWidth(int v) { bootScreenWidth_.store(v); }
  int getBootScreenHeight() const { return bootScreenHeight_.load(); }
  void setBootScreenHeight(int v) { bootScreenHeight_.store(v); }
  float getAnalogScale() const { return analogScale_.load(); }
  void setAnalogScale(float v) { analogScale_.store(v); }
  int getAspectRatioMode() const { return aspectRatioMode_.load(); }
  void setAspectRatioMode(int mode);
  bool isFilteringEnabled() const { return filteringEnabled_.load(); }
  void setFilteringEnabled(bool on);
  bool isVideoSettingsChanged() const { return videoSettingsChanged_.load(); }
  void setVideoSettingsChanged(bool v) { videoSettingsChanged_.store(v); }
  int getStage() const;
  int getStageIndex() const;
  void setStage(int stage);
  int getCharacterChoice() const { return characterChoice_.load(); }
  void setCharacterChoice(int v) { characterChoice_.store(v); }

  void setAutofire(int playerIndex, bool on);
  void setAutofireEnabled(bool on, int playerIndex) { setAutofire(playerIndex, on); }
  bool isAutofireEnabled(int playerIndex) const { return autofireEnabled_[playerIndex & 1].load(); }
  bool isShowButtonC() const { return showButtonC_.load(); }
  void setSmallJumpEnabled(bool on) { smallJumpEnabled_.store(on); }
  bool isSmallJumpEnabled() const { return smallJumpEnabled_.load(); }
  // The local player's touch kind (touch-follow on or off): a local setting that reaches the
  // machine only through the local player's input.
  void setDirectTouchControl(bool on) { directTouch_.store(on); }
  bool isDirectTouchControl() const { return directTouch_.load(); }
  // The touch kind of player 1 or 2 as its input of the running frame says (what the title
  // hooks read inside a frame).
  bool isDirectTouchControl(int player) const;
  void setDirectTouchSpeed(int type);

  // ---- Layouts ------------------------------------------------------------------------------
  ControlsLayout& getDefaultLayout() { return defaultLayout_; }
  ControlsLayout& getCustomLayout() { return customLayout_; }
  // The custom layout in memory becomes the default one (the file is the layout editor's to write).
  // The custom layout becomes a copy of the default one, under the touch lock the emulation thread reads the
  // layout with, so it never sees a half-copied item map.
  void resetCustomLayout();
  // Writes the custom layout to "layout_custom.xml" in Documents (atomically). False with a reason on failure.
  bool saveCustomLayout(std::string* error = nullptr) const;
  ControlsLayout* getActiveLayout() const { return activeLayout_.load(); }
  void setActiveLayout(ControlsLayout* layout) { activeLayout_.store(layout); }
  ControlsLayout* getCharacterSelectLayout() const { return characterSelectLayoutRef_; }
  // Reloads the default and custom layouts for the current screen (done at construction).
  void loadLayouts();

  // ---- Overlays (title hooks on the emulation thread, the HUD on the UI thread) -------------
  void showOverlay(const std::string& name, bool blink);
  void hideOverlay(const std::string& name);
  void clearOverlays();
  // Runs fn with the overlays under the overlay mutex.
  void withOverlays(const std::function<void(std::map<std::string, OverlayRecord>&)>& fn);

  // ---- Game screen drawing (UI thread, GL context current; defined with the game layer) ---------
  // Names of the filter programs by scanline mode, and of the HUD program.
  static constexpr const char* kFilterProgramNames[4] = {"default", "scanline", "scanline", "test"};
  static constexpr const char* kHudProgramName = "hud";
  void createShaders();
  void deleteShaders();
  void useFilterProgram();
  void useHudProgram();
  void drawHud();
  void markUniformsDirty();
  // Reads and drops pending GL errors.
  void discardGLErrors();
  // The filter and HUD programs and the scanline texture (0 when not made or failed).
  unsigned int getFilterProgram() const { return filterProgram_; }
  unsigned int getHudProgram() const { return hudProgram_; }
  unsigned int getScanlineTexture() const { return scanlineTexture_; }
  bool isShaderFallback() const { return shaderFallback_; }
  void setShaderFallback(bool on) { shaderFallback_ = on; }
  bool areShadersReady() const { return shadersReady_; }
  // The frame size rounded up to powers of two and the frame size, for the programs' uniforms.
  void setShaderFrameSizes(int textureWidth, int textureHeight, int frameWidth, int frameHeight);
  // Lets every GL object of the host go: programs, the overlays' and the layouts' textures. The
  // application calls it before the GL context ends.
  void releaseGraphics();

  // ---- Replay -------------------------------------------------------------------------------
  ReplayRecord* getReplay() const { return replay_.get(); }
  // Recording of games for this application id (the product records for ids 3 to 8); tests
  // set an id that records.
  void setRecordingAppId(int appId) { recordingAppId_.store(appId); }
  bool isRecordingApp() const;

  int getAppId() const { return appId_; }
  NetplaySession* getNetplay() const { return netplay_; }
  // Called on the emulation thread after each game frame the machine ran, stepped or re-simulated,
  // with the number of frames run so far (diagnostics and the headless netplay peer). Set it on
  // the emulation thread.
  void setFrameObserver(std::function<void(int gameFrame)> observer) { frameObserver_ = std::move(observer); }
  // True while the thread re-simulates frames for a rollback.
  bool isResimulating() const { return resimulating_.load(); }

 private:
  friend class Singleton<GameManager>;
  friend void emulationThreadMain(GameManager* manager);
  GameManager();

  using Callback = void (GameManager::*)();
  void scheduleAt(int frame, Callback callback);  // caller holds scheduleMutex_
  void clearSchedule(bool lock);
  void onEndHowToPlay();
  void onGameOver();
  void onExit();
  void onNotify();
  void clearTouchesLocked();
  void publishFrame(bool clear);
  void applyTitleAutofire(int playerIndex);
  void threadBody();
  bool isDelayedFrame() const { return gameFrame_.load() < delayEndFrame_.load(); }

  ControlsLayout defaultLayout_;
  ControlsLayout customLayout_;
  std::atomic<ControlsLayout*> activeLayout_{nullptr};
  ControlsLayout characterSelectLayout_;
  ControlsLayout* characterSelectLayoutRef_ = nullptr;
  std::atomic<int> touchControlMode_{1};
  std::atomic<bool> keysInUse_{false};
  uint32_t buttons_[2] = {0, 0};
  // The local player's mapped word of the last frame, for the HUD on the UI thread.
  std::atomic<uint32_t> shownButtons_{0};
  std::atomic<uint32_t> pendingButtons_[2];
  int16_t auxInput_[2] = {0, 0};
  int16_t analogX_[2] = {0, 0};
  int16_t analogY_[2] = {0, 0};
  std::atomic<bool> playerDirectTouch_[2];
  std::mutex touchMutex_;
  std::map<const void*, LayoutPoint> touches_;
  const void* cursorTouch_ = nullptr;
  int screenWidth_ = 0, screenHeight_ = 0;
  std::thread thread_;
  std::atomic<bool> threadRunning_{false};
  std::atomic<bool> quitRequested_{false};
  int loadPressed_ = 0;
  bool bSpPressed_ = false, pauseRequested_ = false, startLatch_ = false;
  std::atomic<bool> paused_{true};
  std::atomic<bool> stopped_{true};
  std::atomic<bool> skipped_{false};
  std::atomic<int> mode_{kIdle};
  std::atomic<int> frameCounter_{0};
  std::atomic<bool> blanked_{false};
  std::map<int, Callback> schedule_;
  std::atomic<int> netplayFrameDelay_{1};
  std::mutex overlayMutex_;
  std::map<std::string, OverlayRecord> overlays_;
  std::atomic<bool> filteringEnabled_{false};
  std::atomic<bool> videoSettingsChanged_{false};
  std::atomic<int> aspectRatioMode_{0};
  std::atomic<float> controlsOpacity_{0.5f};
  std::atomic<int> scanlineMode_{0};
  std::atomic<int> scanlineMask_{1};
  // Game screen GL state (UI thread).
  unsigned int filterProgram_ = 0, hudProgram_ = 0, scanlineTexture_ = 0;
  bool shaderFallback_ = false;
  bool shadersReady_ = false;
  bool hudUniformsDirty_ = false, filterUniformsDirty_ = false;
  int uniformScreenWidth_ = 0, uniformScreenHeight_ = 0;
  int shaderTextureWidth_ = 512, shaderTextureHeight_ = 256, shaderFrameWidth_ = 304, shaderFrameHeight_ = 224;
  unsigned int loadProgram(const char* name);
  unsigned int compileShader(const std::string& file, unsigned int type);
  void setProgramUniforms(unsigned int program);
  // Overlay textures whose records were cleared, released by the next HUD draw (UI thread).
  std::vector<sg2d::SGObject*> retiredOverlayTextures_;
  int smallJumpCounter_ = 0;
  int autofireCounters_[2] = {0, 0};
  std::atomic<bool> autofireEnabled_[2];
  std::atomic<bool> smallJumpEnabled_{false};
  std::atomic<bool> showButtonC_{true};
  std::atomic<bool> directTouch_{false};
  NetplaySession* netplay_ = nullptr;
  std::atomic<int> netplayWaitFrames_{0};
  std::atomic<int> netplayFramesWaited_{0};
  std::atomic<bool> gameOverHeld_{false};
  double gameOverHeldSince_ = 0;  // emulation thread
  std::atomic<double> framePace_{0};
  std::atomic<int> delayEndFrame_{0};
  std::atomic<int> gameFrame_{0};
  std::atomic<int> localPlayerIndex_{0};
  std::unique_ptr<ReplayRecord> replay_;
  std::unique_ptr<FrameBuffer<unsigned short>> frameBuffer_;
  std::atomic<int> stage_{0};
  std::atomic<int> stageIndex_{0};
  std::string romStem_;
  std::atomic<int> characterChoice_{0};
  std::atomic<int> bootScreenWidth_{0}, bootScreenHeight_{0};
  std::atomic<int> drawWidth_{0}, drawHeight_{0}, drawX_{0}, drawY_{0};
  int appId_ = 0;
  std::atomic<float> analogScale_{1.0f};
  std::atomic<bool> booted_{false};
  int notifyValue_ = 0;
  std::recursive_mutex scheduleMutex_;
  std::string lastBootError_;
  std::atomic<int> recordingAppId_{0};
  std::atomic<bool> resimulating_{false};
  double firstBootTime_ = -1.0;
  std::function<void(int)> frameObserver_;
};

void emulationThreadMain(GameManager* manager);
