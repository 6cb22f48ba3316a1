// libFuzzer target: ".rec" files from outside. Each input is read as a replay file as it is,
// and once more with its header made consistent and the machine's real start state attached,
// so that the inputs reach playback. A refused file must leave the machine as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ReplayRecord.h"
#include "app_paths.h"
#include "rom_path.h"
#include "vexa_emulator.h"

namespace {

struct Fixture {
  VexaEmulator emu;
  std::string docs;
  std::vector<uint8_t> startFile;  // a valid replay of 0 frames: header and start state
  std::vector<uint8_t> startState;

  Fixture() {
    char tmpl[] = "/tmp/host-replay-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    docs = tmpl;
    setDocumentsDir(docs.c_str());
    setBundleRomDir(CORVANE_BUNDLE_DIR);
    for (int i = 0; i < 2; ++i) {
      if (emu.bootRomSet("corvane", 22050) != 0) std::abort();
    }
    for (int i = 0; i < 10; ++i) emu.runFrame(false, false, false);
    ReplayRecord rec(emu, 16, 1, 1, true, 2);
    startFile = rec.serialize();
    startState = save();
  }
  std::vector<uint8_t> save() {
    std::vector<uint8_t> s(static_cast<size_t>(emu.getStateSize()));
    int n = static_cast<int>(s.size());
    emu.saveState(s.data(), &n, false);
    s.resize(static_cast<size_t>(n));
    return s;
  }
  void write(const std::vector<uint8_t>& bytes) {
    std::ofstream f(docs + "/f.rec", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Reads f.rec; a refused file must leave the machine unchanged; a loaded one is played a little.
  void readAndPlay() {
    std::unique_ptr<ReplayRecord> head(ReplayRecord::loadFromFile(emu, "f.rec", true));
    std::unique_ptr<ReplayRecord> rec(ReplayRecord::loadFromFile(emu, "f.rec", false));
    if (!rec->isLoaded()) {
      if (save() != startState) std::abort();
      return;
    }
    uint8_t frame[16];
    for (int i = 0; i < rec->getFrameCount() && i < 2; ++i) {
      if (!rec->fetchFrame(i, frame)) std::abort();
      for (int p = 0; p < 2; ++p) {
        uint32_t buttons;
        int16_t xy[2];
        std::memcpy(&buttons, frame + 8 * p, 4);
        std::memcpy(xy, frame + 8 * p + 4, 4);
        emu.setPlayerButtons(p + 1, buttons);
        emu.setPlayerAnalog(p + 1, xy[0], xy[1]);
      }
      emu.runFrame(false, false, false);
    }
    emu.loadState(startState.data(), static_cast<int>(startState.size()), false);
  }
};

void put32(std::vector<uint8_t>& d, size_t o, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[o + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Fixture* fx = new Fixture;
  std::vector<uint8_t> input(size);
  if (size) std::memcpy(input.data(), bytes, size);
  const uint8_t* data = input.data();

  fx->write(input);
  fx->readAndPlay();
  if (size == 0) return 0;

  // The input's header fields and frames, with a consistent total and the real start state.
  std::vector<uint8_t> file(fx->startFile.begin(), fx->startFile.begin() + ReplayRecord::kFileHeaderSize);
  std::memcpy(file.data() + 12, data, size < 25 ? size : 25);  // stage .. creation time
  const size_t frames = size > 40 ? (size - 40) / 16 : 0;
  file.insert(file.end(), data + (size - frames * 16), data + size);
  put32(file, 4, static_cast<uint32_t>(frames * 16));
  put32(file, 8, static_cast<uint32_t>(frames));
  file.insert(file.end(), fx->startFile.begin() + ReplayRecord::kFileHeaderSize, fx->startFile.end());
  fx->write(file);
  fx->readAndPlay();
  return 0;
}
