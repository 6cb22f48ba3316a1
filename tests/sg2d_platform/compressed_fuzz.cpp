// libFuzzer target: gzip files and CCZ containers (both signatures), read from a path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SGZipUtils.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sg2d;
    fuzzinput::MemFile file(data, size);
    unsigned char* out = nullptr;
    int n = sgInflateGZipFile(file.path().c_str(), &out);
    if ((n < 0) != (out == nullptr)) __builtin_trap();
    std::free(out);
    out = nullptr;
    n = sgInflateCCZFile(file.path().c_str(), &out);
    if ((n < 0) != (out == nullptr)) __builtin_trap();
    if (n > 0 && out[n - 1] == 0xA5 && out[0] == 0x5A) n = 0;  // read the ends of the buffer
    std::free(out);
    return 0;
}
