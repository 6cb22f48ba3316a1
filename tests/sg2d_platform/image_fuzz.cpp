// libFuzzer target: PNG, JPEG or WebP decoding (chosen at build time by SG2D_FUZZ_KIND: 0, 1, 2). The
// input gets the format's signature in front unless it already starts with it, so every run reaches the
// decoder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "SGImage.h"

#ifndef SG2D_FUZZ_KIND
#define SG2D_FUZZ_KIND 0
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF};
    static const unsigned char webp[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
    const unsigned char* sig = SG2D_FUZZ_KIND == 0 ? png : SG2D_FUZZ_KIND == 1 ? jpeg : webp;
    const size_t sigLen = SG2D_FUZZ_KIND == 0 ? sizeof(png) : SG2D_FUZZ_KIND == 1 ? sizeof(jpeg) : sizeof(webp);
    std::vector<unsigned char> in;
    const bool hasSig = SG2D_FUZZ_KIND == 2 ? size >= 12 && std::memcmp(data, "RIFF", 4) == 0 &&
                                                  std::memcmp(data + 8, "WEBP", 4) == 0
                                            : size >= sigLen && std::memcmp(data, sig, sigLen) == 0;
    if (!hasSig) in.assign(sig, sig + sigLen);
    in.insert(in.end(), data, data + size);
    if (in.size() > 0x7FFFFFFF) return 0;
    sg2d::SGImage img;
    if (img.initWithImageData(in.data(), static_cast<int>(in.size()))) {
        // Touch every pixel so a short buffer shows under ASan.
        unsigned sum = 0;
        for (int i = 0; i < img.getDataLen(); ++i) sum += img.getData()[i];
        if (img.getWidth() == 0 || img.getHeight() == 0 || sum == 0xFFFFFFFFu) __builtin_trap();
    }
    return 0;
}
