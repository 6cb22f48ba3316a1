// vexa-run --synctest: scripted input through the rollback sync test on the booted machine.
#pragma once

#include "input_script.h"

class VexaEmulator;

namespace vexarun {

// Runs `frames` frames; every `distance` frames they are replayed from a saved state and each
// replayed state's checksum is compared. A mismatch prints its message and exits with status 1.
// Returns 0 when every replay matched.
int runSyncTest(VexaEmulator& emu, long frames, int distance, const InputScript& script);

}  // namespace vexarun
