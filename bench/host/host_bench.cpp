// The host's frame step (input mapping, rendered frame, copy into the frame store, publish)
// against the machine's rendered frame alone, on the stand-in ROM set. Both run on the
// emulation thread, held there by a command for the length of the measurement.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <string>

#include "EmuCommands.h"
#include "GameManager.h"
#include "NetplaySession.h"
#include "SGUserDefault.h"
#include "platform_profile.h"
#include "rom_path.h"
#include "vexa_emulator.h"

namespace {

VexaEmulator g_emu;

class FnCmd : public EmuCommand {
 public:
  explicit FnCmd(std::function<void()> fn) : fn_(std::move(fn)) {}
  void execute() override { fn_(); }

 private:
  std::function<void()> fn_;
};

GameManager* bootOnce() {
  static GameManager* gm = [] {
    PlatformProfile::getInstance().setAppId(2);
    sg2d::SGUserDefault::setStoreFilePath((std::filesystem::temp_directory_path() / "corvane_host_bench.txt").string());
    setBundleRomDir(CORVANE_BUNDLE_DIR);
    GameManager* m = GameManager::getInstance();
    if (!postEmulatorBootCmd(&g_emu, "corvane")) return static_cast<GameManager*>(nullptr);
    pushEmuCommandAndWait(new FnCmd([m] {
      NetplaySession::getInstance()->startSinglePlayer();
      for (int i = 0; i < 120; ++i) g_emu.runFrame(true, true, false);
      // A game mode with its buffers, without letting the thread run on its own.
      m->setMode(GameManager::kGame);
      m->getFrameBuffer().allocate(static_cast<uint32_t>(g_emu.getFrameWidth()), g_emu.getFrameHeight());
    }));
    return m;
  }();
  return gm;
}

void runOnEmulationThread(benchmark::State& state, const std::function<void()>& frame) {
  GameManager* gm = bootOnce();
  if (!gm) {
    state.SkipWithError("cannot boot the stand-in ROM set");
    return;
  }
  pushEmuCommandAndWait(new FnCmd([&] {
    for (auto _ : state) frame();
  }));
}

void BM_RunFrameAlone(benchmark::State& state) {
  runOnEmulationThread(state, [] { g_emu.runFrame(true, true, true); });
}
BENCHMARK(BM_RunFrameAlone)->Unit(benchmark::kMicrosecond);

void BM_HostFrameStep(benchmark::State& state) {
  GameManager* gm = bootOnce();
  runOnEmulationThread(state, [gm] {
    gm->stepFrame(true);
    // The UI thread's part: take the frame.
    if (gm->lockLatestFrame()) gm->unlockFrame();
  });
}
BENCHMARK(BM_HostFrameStep)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The parts of the step around the machine's frame.
void BM_CopyAndPublish(benchmark::State& state) {
  GameManager* gm = bootOnce();
  runOnEmulationThread(state, [gm] {
    auto& fb = gm->getFrameBuffer();
    g_emu.copyFrame(fb.beginWrite(), static_cast<int>(fb.getWidth()));
    fb.publish();
  });
}
BENCHMARK(BM_CopyAndPublish)->Unit(benchmark::kMicrosecond);

void BM_MapAndApplyInput(benchmark::State& state) {
  GameManager* gm = bootOnce();
  runOnEmulationThread(state, [gm] {
    uint8_t records[16];
    gm->mapTouchInput();
    gm->buildInputRecord(0, records);
    gm->buildInputRecord(1, records + 8);
    gm->applyPlayerInput(1, records);
    gm->applyPlayerInput(2, records + 8);
    benchmark::DoNotOptimize(records);
  });
}
BENCHMARK(BM_MapAndApplyInput)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The machine's frame after the players' records are handed over, as the step does.
void BM_ApplyInputAndRunFrame(benchmark::State& state) {
  GameManager* gm = bootOnce();
  runOnEmulationThread(state, [gm] {
    const uint8_t records[16] = {};
    gm->applyPlayerInput(1, records);
    gm->applyPlayerInput(2, records + 8);
    g_emu.runFrame(true, true, true);
  });
}
BENCHMARK(BM_ApplyInputAndRunFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
