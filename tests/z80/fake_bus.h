// Test machine for the Z80 core: flat memory and ports served by replaceable functions.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace fakebus {

struct PortAccess {
  uint32_t port;
  uint32_t value;
  bool write;
};

extern std::function<uint32_t(uint32_t)> on_read;         // default: 0xFF
extern std::function<void(uint32_t, uint32_t)> on_write;  // default: nothing
extern std::vector<PortAccess> log;

void clear();  // memory to 0, handlers to defaults, log emptied

}  // namespace fakebus
