/*
 * Checks the PVR parser without GL against files built by the pvr writer, then checks on a GL
 * context that each level reaches the GPU. levelLengths is the GL-free route: it runs one unpacker
 * with chosen capabilities and reports each accepted level's length, or nothing if refused. The
 * parse tests compare those lengths with worked sizes, or expect every malformed header to be
 * refused by both unpackers. The PVRTextureTest cases go through initWithData instead, draw each
 * level at its own size and read back the pixels.
 */
#include <GLES2/gl2.h>

#include <array>
#include <string>
#include <vector>

#include "SGGLProgram.h"
#include "SGShaderCache.h"
#include "SGTexturePVR.h"
#include "pvr_writer.h"
#include "render_test_support.h"

namespace sg2d::test {
namespace {

using pvr::Bytes;

// Seven colours, one for each level of a 64 x 64 image down to 1 x 1 (64, 32, 16, 8, 4, 2, 1), so
// a sampled colour names the level it came from.
const std::vector<std::array<std::uint8_t, 4>> kLevelColours = {
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255},
    {0, 255, 255, 255}, {255, 0, 255, 255}, {255, 255, 255, 255},
};

// Only the first flag is set; CompressedLevelsCountWholeBlocks also sets the second to get its
// PVRTC row accepted.
constexpr SGPVRCapabilities kMesaCaps{true, false, false};

// The v2 header carries no level count: the data length, 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 =
// 21844 bytes, is all the parser has to find seven levels.
Bytes rgba64V2() {
    pvr::V2 v;
    v.width = v.height = 64;
    v.pixels = pvr::rgbaLevels(64, 64, kLevelColours);
    return pvr::write(v);
}

// metadata bytes sit between the 52-byte header and level 0, so level 0 starts at 52 + metadata;
// 24 gives offset 76.
Bytes rgba64V3(std::uint32_t metadata) {
    pvr::V3 v;
    v.width = v.height = 64;
    v.mipmaps = 7;
    v.metadataLength = metadata;
    v.pixels = pvr::rgbaLevels(64, 64, kLevelColours);
    return pvr::write(v);
}

// Parses without GL and returns the level lengths (empty when refused).
std::vector<std::uint32_t> levelLengths(const Bytes& file, bool v3, SGPVRCapabilities caps = kMesaCaps,
                                        const std::uint8_t** first = nullptr) {
    SGTexturePVR parser;
    parser.setCapabilities(caps);
    const bool ok = v3 ? parser.unpackV3Data(file.data(), file.size()) : parser.unpackV2Data(file.data(), file.size());
    std::vector<std::uint32_t> lengths;
    // A refused file yields an empty vector, which the refusal checks test with empty().
    if (!ok) return lengths;
    for (unsigned int i = 0; i < parser.getNumberOfMipmaps(); ++i) lengths.push_back(parser.getMipmap(i).length);
    // The pointer points into file's buffer, so it is only valid while file lives, and it is left
    // untouched when no level was accepted.
    if (first != nullptr && parser.getNumberOfMipmaps() > 0) *first = parser.getMipmap(0).address;
    return lengths;
}

TEST(PVRParseTest, A64SquareRGBAFileHasSevenLevels) {
    // The 1 x 1 level counts as 2 x 2 blocks (16 bytes), clamped to the 4 that remain.
    const std::vector<std::uint32_t> expected = {16384, 4096, 1024, 256, 64, 16, 4};
    EXPECT_EQ(levelLengths(rgba64V2(), false), expected);
    const Bytes v3 = rgba64V3(24);
    const std::uint8_t* first = nullptr;
    EXPECT_EQ(levelLengths(v3, true, kMesaCaps, &first), expected);
    EXPECT_EQ(first, v3.data() + 76);  // level 0 follows 24 bytes of metadata
}

TEST(PVRParseTest, CompressedLevelsCountWholeBlocks) {
    pvr::V2 v;
    v.width = v.height = 4;
    v.formatCode = 0x19;  // PVRTC 4 bpp RGBA
    // Exactly one level's worth: the 32 bytes that the expected length below asks for.
    v.pixels.assign(32, 0x5A);
    const SGPVRCapabilities withPVRTC{true, true, false};
    EXPECT_EQ(levelLengths(pvr::write(v), false, withPVRTC), (std::vector<std::uint32_t>{32}));  // 2 x 2 blocks, not 8
    // Without the extension the row is not searched at all.
    EXPECT_TRUE(levelLengths(pvr::write(v), false, kMesaCaps).empty());
}

TEST(PVRParseTest, HeadersThatDescribeMoreThanTheFileHoldsAreRefused) {
    struct Case {
        const char* name;
        Bytes file;
    };
    std::vector<Case> cases;
    {
        pvr::V2 v;
        v.width = v.height = 64;
        v.pixels = pvr::rgbaLevels(64, 64, kLevelColours);
        // The header claims 4096 bytes more than are appended after it.
        v.dataLengthOverride = v.pixels.size() + 4096;
        cases.push_back({"v2 data length past the end", pvr::write(v)});
    }
    {
        pvr::V2 v;  // 1 x 1 levels of 16 bytes each: 17 of them
        v.width = v.height = 1;
        v.pixels.assign(17 * 16, 0x11);
        cases.push_back({"v2 more than 16 levels", pvr::write(v)});
    }
    {
        pvr::V2 v;  // 4 x 4 then a 2 x 2 level with 10 of its 16 bytes
        v.width = v.height = 4;
        v.pixels.assign(64 + 10, 0x22);
        cases.push_back({"v2 short level", pvr::write(v)});
    }
    {
        Bytes file = rgba64V3(0);
        // Offset 48 holds the v3 metadata length in the writer's layout.
        pvr::putLE32(file, 48, 0xFFFFFFF0u);  // 52 + this wraps a 32-bit offset to 36
        cases.push_back({"v3 metadata length past the end", file});
    }
    {
        pvr::V3 v;
        v.width = v.height = 1;
        v.mipmaps = 17;
        v.pixels.assign(17 * 16, 0x33);
        cases.push_back({"v3 more than 16 levels", pvr::write(v)});
    }
    {
        Bytes file = rgba64V3(0);
        // 21844 - 1000 = 20844 bytes of pixels remain, fewer than the seven levels need.
        file.resize(file.size() - 1000);  // level 0 complete, level 1 cut
        cases.push_back({"v3 short level", file});
    }
    {
        Bytes file = rgba64V3(0);
        // Offset 44 holds the v3 level count; 8 asks for one more than the 7 written.
        pvr::putLE32(file, 44, 8);  // one level more than the data holds
        cases.push_back({"v3 level missing", file});
    }
    {
        pvr::V2 v;
        v.width = 0;
        v.height = 4;
        cases.push_back({"v2 zero width", pvr::write(v)});
    }
    {
        Bytes file = rgba64V2();
        // Offset 44 is where the v2 writer puts its four-byte tag.
        file[44] = 'X';
        cases.push_back({"v2 wrong tag", file});
    }
    {
        Bytes file = rgba64V3(0);
        // Offset 8 is the first byte of the v3 pixel-format key.
        file[8] = 'z';
        cases.push_back({"v3 unknown pixel format", file});
    }
    {
        Bytes file = rgba64V2();
        // One byte short of the 52-byte header.
        file.resize(51);
        cases.push_back({"shorter than a header", file});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SGTexturePVR parser;
        parser.setCapabilities(kMesaCaps);
        // A case passes only if both unpackers refuse it, whichever version the file really is.
        EXPECT_FALSE(parser.unpackV2Data(c.file.data(), c.file.size()) ||
                     parser.unpackV3Data(c.file.data(), c.file.size()));
    }
}

class PVRTextureTest : public RenderGLTest {
protected:
    // 160 x 80 holds the seven squares side by side: they start at x = 0, 68, 104, 124, 136, 144
    // and 150, the last ending at 151, and the tallest is 64.
    std::pair<int, int> targetSize() const override { return {160, 80}; }

    // Draws a size x size square with its bottom-left corner at (x, y), in the pixel projection
    // set up by RenderGLTest, mapping the whole texture onto it as a four-vertex strip.
    void drawTexture(GLuint name, float x, float y, float size) {
        SGGLProgram* program = SGShaderCache::sharedShaderCache()->programForKey(kShader_PositionTexture);
        const GLfloat positions[] = {x, y, x + size, y, x, y + size, x + size, y + size};
        const GLfloat coordinates[] = {0, 0, 1, 0, 0, 1, 1, 1};
        program->use();
        program->setUniformsForBuiltins();
        glStateEnableVertexAttribs(kVertexAttribFlag_Position | kVertexAttribFlag_TexCoords);
        glStateBindTexture2D(name);
        glVertexAttribPointer(kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
};

// Drawn at 64 >> i pixels, the texture minifies by 2^i: nearest-mipmap sampling reads level i alone.
TEST_F(PVRTextureTest, EveryLevelOfA64SquareFileIsSampled) {
    for (const bool v3 : {false, true}) {
        SCOPED_TRACE(v3 ? "v3" : "v2");
        const Bytes file = v3 ? rgba64V3(24) : rgba64V2();
        auto* loader = new SGTexturePVR();
        loader->setCapabilities(kMesaCaps);
        ASSERT_TRUE(loader->initWithData(file.data(), file.size()));
        EXPECT_EQ(loader->getNumberOfMipmaps(), 7u);
        EXPECT_EQ(loader->getFormat(), kTexturePixelFormat_RGBA8888);
        ASSERT_NE(loader->getName(), 0u);
        glStateBindTexture2D(loader->getName());
        // Nearest-mipmap filtering keeps each square's colour coming from one level, with no
        // blending between neighbours.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);

        glClear(GL_COLOR_BUFFER_BIT);
        float x = 0;
        std::vector<std::pair<int, int>> probes;
        for (int level = 0; level < 7; ++level) {
            const float size = float(64 >> level);
            drawTexture(loader->getName(), x, 0, size);
            // Probes the square's centre; the 1 x 1 square at x = 150 is probed at (150, 0).
            probes.emplace_back(int(x + size / 2), int(size / 2));
            x += size + 4;
        }
        for (int level = 0; level < 7; ++level) {
            const auto& c = kLevelColours[level];
            EXPECT_TRUE(pixelNear(at(probes[level].first, probes[level].second), {c[0], c[1], c[2], c[3]}))
                << "level " << level;
        }
        // The loader was made with new, so it is released here once per file version.
        loader->release();
    }
}

TEST_F(PVRTextureTest, EmptyAndRefusedFilesLeaveNoTexture) {
    pvr::V2 empty;
    empty.width = empty.height = 8;
    // An 8 x 8 header with no pixel data at all.
    const Bytes emptyFile = pvr::write(empty);
    auto* loader = new SGTexturePVR();
    loader->setCapabilities(kMesaCaps);
    EXPECT_TRUE(loader->initWithData(emptyFile.data(), emptyFile.size()));
    EXPECT_EQ(loader->getNumberOfMipmaps(), 0u);
    EXPECT_EQ(loader->getName(), 0u);

    Bytes lying = rgba64V2();
    // Offset 20 is the v2 data length; 30000 is more than the 21844 bytes that follow.
    pvr::putLE32(lying, 20, 30000);
    EXPECT_FALSE(loader->initWithData(lying.data(), lying.size()));
    EXPECT_EQ(loader->getName(), 0u);
    loader->release();
}

// This GPU's own configuration: BGRA and PVRTC files are refused, not uploaded.
TEST_F(PVRTextureTest, BGRAAndPVRTCFilesAreRefusedOnThisGPU) {
    // Both checks must hold first, or the refusals below would not test this GPU's limits.
    ASSERT_FALSE(SGConfiguration::sharedConfiguration()->supportsPVRTC());
    ASSERT_FALSE(SGConfiguration::sharedConfiguration()->supportsBGRA8888());
    pvr::V2 bgra;
    bgra.width = bgra.height = 2;
    bgra.formatCode = 0x1A;
    bgra.pixels.assign(16, 0x44);
    pvr::V3 pvrtc;
    pvrtc.width = pvrtc.height = 8;
    pvrtc.key = {3, 0, 0, 0, 0, 0, 0, 0};
    pvrtc.pixels.assign(32, 0x55);
    for (const Bytes& file : {pvr::write(bgra), pvr::write(pvrtc)}) {
        auto* loader = new SGTexturePVR();
        EXPECT_FALSE(loader->initWithData(file.data(), file.size()));
        EXPECT_EQ(loader->getName(), 0u);
        loader->release();
    }
}

}  // namespace
}  // namespace sg2d::test
