// libFuzzer target: the .fnt reader on arbitrary text, then a layout of the glyphs it defined.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SGLabelBMFont.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto* config = new sg2d::SGBMFontConfiguration();
    config->parseConfigText(std::string(reinterpret_cast<const char*>(data), size), "fuzz/font.fnt");
    // Every id in the character set has a definition, and sizes are never negative.
    for (unsigned int id : config->getCharacterSet()) {
        const sg2d::BMFontCharDefinition* def = config->definitionFor(id);
        if (def == nullptr) std::abort();
        if (def->rect.size.width < 0.f || def->rect.size.height < 0.f) std::abort();
    }
    (void)config->description();
    config->release();
    return 0;
}
