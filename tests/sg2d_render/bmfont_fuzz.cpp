// libFuzzer target: the .fnt reader on arbitrary text, then a label laying out every glyph it defined, on
// several lines, with kerning, wrapped and aligned. The layout needs a GL context for the label's batch.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SGAutoreleasePool.h"
#include "SGHeadlessEGL.h"
#include "SGLabelBMFont.h"
#include "SGRenderHooks.h"

namespace {

// The font file the label reads: one per process, rewritten for every input.
const std::string& fontPath() {
    static const std::string path = [] {
        char name[] = "/tmp/corvane-bmfont-fuzz-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) std::abort();
        ::close(fd);
        return std::string(name);
    }();
    return path;
}

bool setUp() {
    std::string error;
    if (sg2d::SGHeadlessEGL::acquire(&error) == nullptr) {
        std::fprintf(stderr, "bmfont fuzz: no headless GL context: %s\n", error.c_str());
        std::abort();
    }
    sg2d::sgInstallRenderHooks();
    std::atexit([] { ::unlink(fontPath().c_str()); });
    return true;
}

bool finite(const sg2d::SGSize& size) { return std::isfinite(size.width) && std::isfinite(size.height); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto* config = new sg2d::SGBMFontConfiguration();
    config->parseConfigText(text, "fuzz/font.fnt");
    // Every id in the character set has a definition, and sizes are never negative.
    std::vector<unsigned short> glyphs;
    for (unsigned int id : config->getCharacterSet()) {
        const sg2d::BMFontCharDefinition* def = config->definitionFor(id);
        if (def == nullptr) std::abort();
        if (def->rect.size.width < 0.f || def->rect.size.height < 0.f) std::abort();
        // Each glyph twice (its kerning with itself), a space and a line break now and then.
        if (id < 0x10000 && glyphs.size() < 400) {
            glyphs.insert(glyphs.end(), {static_cast<unsigned short>(id), static_cast<unsigned short>(id)});
            if (glyphs.size() % 10 == 0) glyphs.push_back(' ');
            if (glyphs.size() % 33 == 0) glyphs.push_back('\n');
        }
    }
    (void)config->description();
    config->release();

    if (std::FILE* file = std::fopen(fontPath().c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    sg2d::SGPoolManager::sharedPoolManager()->push();
    if (sg2d::SGLabelBMFont* label = sg2d::SGLabelBMFont::createWithWidthAndAlignment(
            "", fontPath().c_str(), -1.f, sg2d::kTextAlignmentLeft)) {
        label->setUTF16String(glyphs, true);
        if (!finite(label->getContentSize())) std::abort();
        label->setAlignment(sg2d::kTextAlignmentCenter);
        label->setWidth(size % 2 == 0 ? 40.f : 300.f);  // wrapped, with and without breaks inside words
        label->setLineBreakWithoutSpace(size % 3 == 0);
        if (!finite(label->getContentSize())) std::abort();
    }
    sg2d::SGPoolManager::sharedPoolManager()->pop();
    sg2d::sgPurgeFontConfigurationCache();
    return 0;
}
