// libFuzzer target: the PVR parser on arbitrary bytes. Every level it accepts must lie inside the input.
#include <cstdint>
#include <cstdlib>

#include "SGTexturePVR.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using sg2d::SGPVRCapabilities;
    using sg2d::SGTexturePVR;
    // The first byte picks the GPU's capabilities, the rest is the file.
    if (size < 1) return 0;
    const SGPVRCapabilities caps{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
    ++data;
    --size;
    for (int version = 2; version <= 3; ++version) {
        SGTexturePVR parser;
        parser.setCapabilities(caps);
        const bool ok = version == 2 ? parser.unpackV2Data(data, size) : parser.unpackV3Data(data, size);
        if (!ok) continue;
        if (parser.getNumberOfMipmaps() > SGTexturePVR::kMaxMipmaps) std::abort();
        for (unsigned int i = 0; i < parser.getNumberOfMipmaps(); ++i) {
            const auto& level = parser.getMipmap(i);
            if (level.address < data || level.address + level.length > data + size) std::abort();
            // Touch every byte so ASan sees any read outside the input.
            volatile std::uint8_t sink = 0;
            for (std::uint32_t b = 0; b < level.length; ++b) sink = sink ^ level.address[b];
            (void)sink;
        }
    }
    return 0;
}
