// Saves the stored states the title hooks load ("corvane_intro", "corvane_howtoplay",
// "corvane_stage_select", "corvane_stage_select_multi") from runs of the stand-in set: each is
// the machine a few frames after boot, put into the game's mode for that part.
//   mkstates BUNDLE_DIR
#include <cstdio>
#include <string>

#include "SaveStateFiles.h"
#include "rom_path.h"
#include "title_hooks.h"
#include "vexa_emulator.h"

namespace {

constexpr uint32_t kTitleMode = 0x100018;
constexpr uint32_t kTitleTimer = 0x10001A;
constexpr uint32_t kTitlePlayers = 0x10001F;
constexpr int kWarmUpFrames = 30;

struct StoredState {
  const char* name;
  int mode;
  int players;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkstates BUNDLE_DIR\n");
    return 2;
  }
  setBundleRomDir(argv[1]);
  // The hooks are installed so that the states carry the title's tail, as every state does.
  installTitleHooks(nullptr);
  VexaEmulator emu;
  const StoredState states[] = {{kIntroStateName, 1, 1},
                                {kHowToPlayStateName, 2, 1},
                                {kStageSelectStateName, 3, 1},
                                {kStageSelectMultiStateName, 3, 2}};
  for (const StoredState& s : states) {
    // Each run starts from a fresh boot; the first boot of a process only sets up the frame loop.
    for (int i = 0; i < 2; ++i) {
      if (emu.bootRomSet("corvane", 44100) != 0) {
        std::fprintf(stderr, "mkstates: %s\n", vexaLastError());
        return 1;
      }
    }
    resetTitleHooks();
    for (int f = 0; f < kWarmUpFrames; ++f) emu.runFrame(false, false, false);
    vexaPokeWorkRam(kTitleMode, static_cast<uint32_t>(s.mode), 0);
    vexaPokeWorkRam(kTitleTimer, 0, 1);
    vexaPokeWorkRam(kTitlePlayers, static_cast<uint32_t>(s.players), 0);
    std::string error;
    if (!saveStateToFile(emu, s.name, false, &error)) {
      std::fprintf(stderr, "mkstates: cannot save %s: %s\n", s.name, error.c_str());
      return 1;
    }
  }
  return 0;
}
