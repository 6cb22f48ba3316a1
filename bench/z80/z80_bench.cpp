// Z80 core speed on a sound-driver-like program: per-channel updates through index registers,
// ALU and bit work, calls and returns, port writes and a block move, run in scanline slices of
// 256 cycles as the machine does. No idle loop is present, so nothing is skipped.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "z80.h"

uint8_t z80_memory[0x10000];
uint32_t vexaZ80PortRead(uint32_t port) { return port & 0x80; }
void vexaZ80PortWrite(uint32_t, uint32_t) {}

namespace {

// A small assembler aid: bytes plus forward references to labels.
class Program {
 public:
  void bytes(std::initializer_list<uint8_t> b) { code_.insert(code_.end(), b); }
  void label(const std::string& name) { labels_[name] = static_cast<uint16_t>(code_.size()); }
  void absolute(std::initializer_list<uint8_t> op, const std::string& target) {
    bytes(op);
    fixups_.push_back({code_.size(), target, false});
    bytes({0, 0});
  }
  void relative(uint8_t op, const std::string& target) {
    bytes({op});
    fixups_.push_back({code_.size(), target, true});
    bytes({0});
  }
  size_t place(uint8_t* memory) {
    for (const Fixup& f : fixups_) {
      const uint16_t target = labels_.at(f.target);
      if (f.relative) {
        code_[f.at] = static_cast<uint8_t>(target - (f.at + 1));
      } else {
        code_[f.at] = static_cast<uint8_t>(target);
        code_[f.at + 1] = static_cast<uint8_t>(target >> 8);
      }
    }
    std::memcpy(memory, code_.data(), code_.size());
    return code_.size();
  }

 private:
  struct Fixup {
    size_t at;
    std::string target;
    bool relative;
  };
  std::vector<uint8_t> code_;
  std::map<std::string, uint16_t> labels_;
  std::vector<Fixup> fixups_;
};

size_t driver_size;

void build_driver() {
  std::memset(z80_memory, 0, sizeof z80_memory);
  for (int i = 0; i < 0x400; ++i) z80_memory[0x8000 + i] = static_cast<uint8_t>(i * 37 + 11);
  Program p;
  p.bytes({0x31, 0xF0, 0xFF});  // LD SP,0xFFF0
  p.bytes({0xED, 0x56});        // IM 1
  p.label("frame");
  p.bytes({0xDD, 0x21, 0x00, 0x80});  // LD IX,0x8000   channel records
  p.bytes({0xFD, 0x21, 0x00, 0x81});  // LD IY,0x8100   pitch words
  p.bytes({0x06, 0x08});              // LD B,8
  p.label("channel");
  p.bytes({0xDD, 0x7E, 0x00});  // LD A,(IX+0)
  p.bytes({0xDD, 0x86, 0x01});  // ADD A,(IX+1)
  p.bytes({0xDD, 0x77, 0x00});  // LD (IX+0),A
  p.bytes({0xDD, 0x4E, 0x02});  // LD C,(IX+2)
  p.bytes({0xE6, 0x0F});        // AND 0x0F
  p.bytes({0xB9});              // CP C
  p.relative(0x30, "no_step");  // JR NC
  p.bytes({0xDD, 0x34, 0x03});  // INC (IX+3)
  p.label("no_step");
  p.bytes({0xFD, 0x5E, 0x00});  // LD E,(IY+0)
  p.bytes({0xFD, 0x56, 0x01});  // LD D,(IY+1)
  p.bytes({0xEB});              // EX DE,HL
  p.bytes({0x19});              // ADD HL,DE
  p.bytes({0xEB});              // EX DE,HL
  p.bytes({0xFD, 0x73, 0x00});  // LD (IY+0),E
  p.bytes({0xFD, 0x72, 0x01});  // LD (IY+1),D
  p.absolute({0xCD}, "envelope");  // CALL envelope
  p.bytes({0xDD, 0xCB, 0x04, 0xCE});  // SET 1,(IX+4)
  p.bytes({0xCB, 0x7F});              // BIT 7,A
  p.relative(0x28, "quiet");          // JR Z
  p.bytes({0xD3, 0x04});              // OUT (0x04),A   register select
  p.bytes({0x7B, 0xD3, 0x05});        // LD A,E; OUT (0x05),A  data
  p.label("quiet");
  p.bytes({0xDB, 0x04});        // IN A,(0x04)   status
  p.bytes({0x11, 0x08, 0x00});  // LD DE,8
  p.bytes({0xDD, 0x19});        // ADD IX,DE
  p.bytes({0xFD, 0x23, 0xFD, 0x23});  // INC IY; INC IY
  p.relative(0x10, "channel");        // DJNZ channel
  p.bytes({0x21, 0x00, 0x82});        // LD HL,0x8200
  p.bytes({0x11, 0x00, 0x83});        // LD DE,0x8300
  p.bytes({0x01, 0x20, 0x00});        // LD BC,32
  p.bytes({0xED, 0xB0});              // LDIR
  p.bytes({0xD9, 0x08});              // EXX; EX AF,AF'
  p.bytes({0xED, 0x52});              // SBC HL,DE
  p.bytes({0xD9, 0x08});              // EXX; EX AF,AF'
  p.absolute({0xC3}, "frame");        // JP frame
  p.label("envelope");
  p.bytes({0xC5});                    // PUSH BC
  p.bytes({0x21, 0x00, 0x84});        // LD HL,0x8400
  p.bytes({0x78, 0x85, 0x6F});        // LD A,B; ADD A,L; LD L,A
  p.bytes({0x7E});                    // LD A,(HL)
  p.bytes({0xA8});                    // XOR B
  p.bytes({0x07});                    // RLCA
  p.bytes({0x77});                    // LD (HL),A
  p.bytes({0xCB, 0x3F});              // SRL A
  p.bytes({0x47, 0x0F, 0xB0});        // LD B,A; RRCA; OR B
  p.bytes({0xC1});                    // POP BC
  p.bytes({0xC9});                    // RET
  driver_size = p.place(z80_memory);
}

void BM_SoundDriver(benchmark::State& state) {
  z80_init(0);
  build_driver();
  z80_reset(nullptr);
  z80_set_irq_callback([](int) { return 0; });
  int64_t cycles = 0;
  for (auto _ : state) {
    for (int line = 0; line < 264; ++line) cycles += z80_execute(256);  // one frame of scanlines
  }
  // The program must really have run its loop: the block move done, the processor inside the driver.
  if (std::memcmp(z80_memory + 0x8200, z80_memory + 0x8300, 32) != 0 || z80_get_reg(Z80_REG_HALT) ||
      z80_get_reg(Z80_REG_PC) >= driver_size)
    state.SkipWithError("the driver program did not run as intended");
  state.counters["emulated_MHz"] = benchmark::Counter(static_cast<double>(cycles) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundDriver);

}  // namespace
