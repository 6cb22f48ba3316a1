// Expands M(n), M(n + 1), ... for building 256-entry tables and switches at compile time.
#pragma once

#define Z80_REP4(M, n) M((n)) M((n) + 1) M((n) + 2) M((n) + 3)
#define Z80_REP16(M, n) Z80_REP4(M, (n)) Z80_REP4(M, (n) + 4) Z80_REP4(M, (n) + 8) Z80_REP4(M, (n) + 12)
#define Z80_REP64(M, n) Z80_REP16(M, (n)) Z80_REP16(M, (n) + 16) Z80_REP16(M, (n) + 32) Z80_REP16(M, (n) + 48)
#define Z80_REP256(M, n) Z80_REP64(M, (n)) Z80_REP64(M, (n) + 64) Z80_REP64(M, (n) + 128) Z80_REP64(M, (n) + 192)
#define Z80_REP1024(M, n) \
  Z80_REP256(M, (n)) Z80_REP256(M, (n) + 256) Z80_REP256(M, (n) + 512) Z80_REP256(M, (n) + 768)
