// Sets the emulation host's mode for the input tests (a unit of its own: see HostMode.h).
#pragma once

void setEmulationModeForTest(int mode);
