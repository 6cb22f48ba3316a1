// Records what the sound chip does to the Z80's interrupt lines.
#include "ym_fixture.h"

std::vector<std::pair<int, int>> g_irqLog;

void z80_set_irq_line(int line, int state) { g_irqLog.emplace_back(line, state); }
