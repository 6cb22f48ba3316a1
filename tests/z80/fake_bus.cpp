/*
 * Serves the Z80 core's port entry points for tests: every read and write is appended to
 * fakebus::log and handed to the installed handler; a read with no handler gives 0xFF.
 */
#include "fake_bus.h"

#include <cstring>

#include "z80.h"

uint8_t z80_memory[0x10000];

namespace fakebus {

std::function<uint32_t(uint32_t)> on_read;
std::function<void(uint32_t, uint32_t)> on_write;
std::vector<PortAccess> log;

void clear() {
  std::memset(z80_memory, 0, sizeof z80_memory);
  on_read = nullptr;
  on_write = nullptr;
  log.clear();
}

}  // namespace fakebus

uint32_t vexaZ80PortRead(uint32_t port) {
  const uint32_t v = fakebus::on_read ? fakebus::on_read(port) : 0xFF;
  fakebus::log.push_back({port, v, false});
  return v;
}

void vexaZ80PortWrite(uint32_t port, uint32_t value) {
  fakebus::log.push_back({port, value, true});
  if (fakebus::on_write) fakebus::on_write(port, value);
}
