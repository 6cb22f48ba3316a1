// A small fake machine for the 68000 core: sparse 16 MB of big-endian memory behind the bus functions,
// with an optional log of every access and a count of line-A hook calls.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace m68kfake {

struct Access {
  char kind;  // 'r' read, 'w' write
  int size;   // 1, 2, 4
  uint32_t address;
  uint32_t value;
  bool operator==(const Access&) const = default;
};

class Memory {
 public:
  static constexpr uint32_t kPageBits = 12;
  static constexpr uint32_t kPages = 1u << (24 - kPageBits);

  uint8_t peek(uint32_t a) const;
  void poke(uint32_t a, uint8_t v);
  uint16_t peek16(uint32_t a) const { return static_cast<uint16_t>(peek(a) << 8 | peek(a + 1)); }
  uint32_t peek32(uint32_t a) const { return static_cast<uint32_t>(peek16(a)) << 16 | peek16(a + 2); }
  void poke16(uint32_t a, uint32_t v) {
    poke(a, static_cast<uint8_t>(v >> 8));
    poke(a + 1, static_cast<uint8_t>(v));
  }
  void poke32(uint32_t a, uint32_t v) {
    poke16(a, v >> 16);
    poke16(a + 2, v);
  }
  void clear();  // frees every touched page

 private:
  std::unique_ptr<uint8_t[]> pages_[kPages];
  std::vector<uint32_t> touched_;
};

// The single fake machine the bus functions use.
struct Bus {
  Memory memory;
  bool logging = false;
  std::vector<Access> log;
  int line_a_calls = 0;
  // Called (when set) inside every write, after it is stored: lets tests act from within a memory function.
  void (*on_write)(uint32_t address, uint32_t value) = nullptr;
  void reset() {
    memory.clear();
    log.clear();
    logging = false;
    line_a_calls = 0;
    on_write = nullptr;
  }
};

Bus& bus();

}  // namespace m68kfake
