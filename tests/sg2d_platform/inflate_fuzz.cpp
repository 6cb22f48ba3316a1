// libFuzzer target: zlib/gzip streams in memory. The first byte picks the output hint, small hints
// exercise the growth path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "SGZipUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::vector<unsigned char> in(data + 1, data + size);
    const long hint = 1L << (data[0] % 20);
    unsigned char* out = nullptr;
    const int n = sg2d::sgInflateMemoryWithHint(in.data(), static_cast<long>(in.size()), &out, hint);
    if ((n == 0) != (out == nullptr)) __builtin_trap();
    if (n > 0 && out[n - 1] == 0xA5 && out[0] == 0x5A) return std::free(out), 0;
    std::free(out);
    return 0;
}
