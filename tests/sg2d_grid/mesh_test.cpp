// Mesh figures of both grid kinds through their public accessors: points, tiles, indices, texture
// coordinates, the texture size, sizes that cannot be held, and reuse.
#include <cmath>
#include <limits>
#include <vector>

#include "SGGridAction.h"
#include "SGTexture2D.h"
#include "SGTiledGridActions.h"
#include "grid_test_support.h"

namespace sg2d::test {
namespace {

using MeshTest = GridGLTest;

// Copies n indices starting at from; the caller keeps from + n within the vector, e.g.
// head(indices, 18, 6) reads the last of a 2 x 2 grid's four cells of six indices.
std::vector<std::uint16_t> head(const std::vector<std::uint16_t>& v, std::size_t from, std::size_t n) {
    return std::vector<std::uint16_t>(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n));
}

// Checks each coordinate on its own, to within a few units in the last place, so a failure names
// the axis that differs.
void expectVec(const sgmVec3& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// Cells share their edges, so a 2 x 2 grid has 3 x 3 = 9 points of three floats each, and 4 cells
// of two triangles give 24 indices.
TEST_F(MeshTest, Grid3DOfTwoByTwoSharesNinePoints) {
    SGGrid3D* grid = SGGrid3D::create(SGSize(2, 2));
    ASSERT_NE(grid, nullptr);
    // The 128 x 96 window gives a 128 x 128 texture; cells of 64 x 48.
    EXPECT_EQ(grid->getTexture()->getPixelsWide(), 128u);
    EXPECT_EQ(grid->getTexture()->getPixelsHigh(), 128u);
    EXPECT_FLOAT_EQ(grid->getStep().x, 64.f);
    EXPECT_FLOAT_EQ(grid->getStep().y, 48.f);
    EXPECT_EQ(grid->vertices().size(), 9u * 3);
    ASSERT_EQ(grid->indices().size(), 24u);
    // Point (c, r) is index c x 3 + r, so 0, 3, 1 are (0, 0), (1, 0), (0, 1) and 3, 4, 1 are (1,
    // 0), (1, 1), (0, 1).
    EXPECT_EQ(head(grid->indices(), 0, 6), (std::vector<std::uint16_t>{0, 3, 1, 3, 4, 1}));
    // Cell (1, 1) sits at cell index 1 + 1 x 2 = 3 and uses points 4, 7, 5, 7, 8, 5.
    EXPECT_EQ(head(grid->indices(), 18, 6), (std::vector<std::uint16_t>{4, 7, 5, 7, 8, 5}));
    // Points sit at whole multiples of the step in window pixels: (1 x 64, 1 x 48).
    expectVec(grid->vertex(SGPoint(1, 1)), 64, 48, 0);
    expectVec(grid->vertex(SGPoint(2, 2)), 128, 96, 0);
    expectVec(grid->vertex(SGPoint(0, 2)), 0, 96, 0);
    // Point (2, 2) is index 8: texture coordinate (128 / 128, 96 / 128).
    EXPECT_FLOAT_EQ(grid->textureCoordinates()[16], 1.f);
    EXPECT_FLOAT_EQ(grid->textureCoordinates()[17], 0.75f);
    // Before any effect has run, the resting copy equals the drawn vertices, the grid is inactive
    // and no reuse is pending.
    EXPECT_EQ(grid->restVertices(), grid->vertices());
    EXPECT_FALSE(grid->isActive());
    EXPECT_EQ(grid->getReuseGrid(), 0);
}

// Here vertices() holds one sgQuad3 per tile rather than loose floats; tile k's corners are
// numbered 4k to 4k + 3 in the order bl, br, tl, tr, so each tile draws (bl, br, tl) and (br, tl,
// tr).
TEST_F(MeshTest, TiledGridOfTwoByTwoHasFourSeparateQuads) {
    SGTiledGrid3D* grid = SGTiledGrid3D::create(SGSize(2, 2));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->vertices().size(), 4u);  // 16 corners
    ASSERT_EQ(grid->indices().size(), 24u);
    EXPECT_EQ(head(grid->indices(), 0, 6), (std::vector<std::uint16_t>{0, 1, 2, 1, 2, 3}));
    EXPECT_EQ(head(grid->indices(), 18, 6), (std::vector<std::uint16_t>{12, 13, 14, 13, 14, 15}));
    // Tile (1, 0) is tile 2 in column-major order.
    const sgQuad3 tile = grid->tile(SGPoint(1, 0));
    expectVec(tile.bl, 64, 0, 0);
    expectVec(tile.br, 128, 0, 0);
    expectVec(tile.tl, 64, 48, 0);
    expectVec(tile.tr, 128, 48, 0);
    expectVec(grid->vertices()[2].bl, 64, 0, 0);
    expectVec(grid->tile(SGPoint(0, 1)).bl, 0, 48, 0);
    // Tile 0's corners bl, br, tl, tr in texture space.
    const std::vector<float> tex0(grid->textureCoordinates().begin(), grid->textureCoordinates().begin() + 8);
    // Tile 0 spans 64 x 48 pixels of a 128 x 128 texture: 64 / 128 = 0.5 and 48 / 128 = 0.375.
    EXPECT_EQ(tex0, (std::vector<float>{0.f, 0.f, 0.5f, 0.f, 0.f, 0.375f, 0.5f, 0.375f}));
}

TEST_F(MeshTest, FlippedTextureCountsRowsFromTheTopOfTheImage) {
    SGTiledGrid3D* tiled = SGTiledGrid3D::create(SGSize(2, 2));
    SGGrid3D* grid = SGGrid3D::create(SGSize(2, 2));
    ASSERT_NE(tiled, nullptr);
    ASSERT_NE(grid, nullptr);
    tiled->setTextureFlipped(true);
    grid->setTextureFlipped(true);
    // Image height 96 of a 128-high texture: a corner at height py maps to (96 - py) / 128.
    EXPECT_FLOAT_EQ(tiled->textureCoordinates()[1], 0.75f);   // tile 0, bl, py = 0
    EXPECT_FLOAT_EQ(tiled->textureCoordinates()[5], 0.375f);  // tile 0, tl, py = 48
    EXPECT_FLOAT_EQ(grid->textureCoordinates()[1], 0.75f);    // point (0, 0)
    EXPECT_FLOAT_EQ(grid->textureCoordinates()[5], 0.f);      // point (0, 2), py = 96
    // The vertices do not move.
    expectVec(tiled->tile(SGPoint(0, 0)).tl, 0, 48, 0);
    // Turning the flip off again recomputes the coordinates: bl of tile 0 goes back to 0 / 128.
    tiled->setTextureFlipped(false);
    EXPECT_FLOAT_EQ(tiled->textureCoordinates()[1], 0.f);
}

// 320 x 480 points at scale 2 are 640 x 960 pixels; the power of two at or above 960, and at or
// above 640, is 1024.
TEST_F(MeshTest, RetinaWindowGivesAPowerOfTwoTextureOfItsPixels) {
    director->setWinSizeInPoints(SGSize(320, 480));
    director->setContentScaleFactor(2);
    SGTiledGrid3D* grid = SGTiledGrid3D::create(SGSize(2, 2));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->getTexture()->getPixelsWide(), 1024u);
    EXPECT_EQ(grid->getTexture()->getPixelsHigh(), 1024u);
    EXPECT_FLOAT_EQ(grid->getTexture()->getContentSizeInPixels().width, 640.f);
    EXPECT_FLOAT_EQ(grid->getTexture()->getContentSizeInPixels().height, 960.f);
    // Cells in points; the far corner of the last tile samples the last pixel of the image.
    EXPECT_FLOAT_EQ(grid->getStep().x, 160.f);
    EXPECT_FLOAT_EQ(grid->getStep().y, 240.f);
    // Tile 3 is the last of four, eight floats per tile; its tr sits at offsets 6 and 7 and
    // samples 640 / 1024 = 0.625 and 960 / 1024 = 0.9375.
    const float* tex3 = grid->textureCoordinates().data() + 3 * 8;
    EXPECT_FLOAT_EQ(tex3[6], 640.f / 1024.f);
    EXPECT_FLOAT_EQ(tex3[7], 960.f / 1024.f);
}

TEST_F(MeshTest, SizesThatCannotBeHeldCreateNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Zero, negative, fractional, NaN, infinite and below-one sizes, each checked through every
    // factory that takes a grid size.
    const SGSize bad[] = {{0, 2}, {2, 0}, {-1, 2}, {1.5f, 2}, {2, 2.25f}, {nan, 1}, {1, inf}, {0.5f, 0.5f}};
    for (const SGSize& size : bad) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        EXPECT_EQ(SGGrid3D::create(size), nullptr);
        EXPECT_EQ(SGTiledGrid3D::create(size), nullptr);
        EXPECT_EQ(SGGridBase::create(size), nullptr);
        EXPECT_EQ(SGGridAction::create(1, size), nullptr);
        EXPECT_EQ(SGTiledGrid3DAction::create(1, size), nullptr);
        EXPECT_EQ(SGTurnOffTiles::create(1, size), nullptr);
        EXPECT_EQ(SGShuffleTiles::create(1, size, 1), nullptr);
    }
    EXPECT_EQ(SGSplitRows::create(1, 0), nullptr);
    EXPECT_EQ(SGSplitCols::create(1, 0), nullptr);

    // The 16-bit indices: 256 x 256 points, or 4 x 16384 corners, and no more.
    EXPECT_TRUE(SGGrid3D::acceptsSize(SGSize(255, 255)));
    EXPECT_FALSE(SGGrid3D::acceptsSize(SGSize(256, 255)));
    EXPECT_TRUE(SGTiledGrid3D::acceptsSize(SGSize(128, 128)));
    EXPECT_FALSE(SGTiledGrid3D::acceptsSize(SGSize(128, 129)));
    EXPECT_EQ(SGTiledGrid3D::create(SGSize(128, 129)), nullptr);
    EXPECT_EQ(SGTiledGrid3DAction::create(1, SGSize(128, 129)), nullptr);
    SGGrid3D* largest = SGGrid3D::create(SGSize(255, 255));
    ASSERT_NE(largest, nullptr);
    // The highest index is 65535, so the largest grid uses the whole 16-bit range without
    // wrapping.
    std::uint16_t highest = 0;
    for (std::uint16_t i : largest->indices()) highest = std::max(highest, i);
    EXPECT_EQ(highest, 65535);
    EXPECT_EQ(largest->indices().size(), 255u * 255 * 6);
}

TEST_F(MeshTest, WindowBeyondTheLargestTextureOrWithoutAreaGivesNoGrid) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    // Just above the limit in pixels.
    director->setWinSizeInPoints(SGSize(static_cast<float>(maxSize) + 1, 48));
    EXPECT_EQ(SGTiledGrid3D::create(SGSize(2, 2)), nullptr);
    EXPECT_EQ(SGGrid3D::create(SGSize(2, 2)), nullptr);
    // Exactly the limit still fits.
    director->setWinSizeInPoints(SGSize(static_cast<float>(maxSize), 8));
    SGTiledGrid3D* fits = SGTiledGrid3D::create(SGSize(1, 1));
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->getTexture()->getPixelsWide(), static_cast<unsigned int>(maxSize));
    // A window without area gives no grid, through the three-argument create as well.
    director->setWinSizeInPoints(SGSize(0, 0));
    EXPECT_EQ(SGTiledGrid3D::create(SGSize(2, 2)), nullptr);
    EXPECT_EQ(SGTiledGrid3D::create(SGSize(2, 2), nullptr, false), nullptr);
}

// With a reuse count of 0, reuse() leaves the resting vertices as built, so the moved corner's z
// stays 0 at rest; with a count above 0 it copies the current vertices into the rest and lowers
// the count by one (2 to 1, 1 to 0).
TEST_F(MeshTest, ReuseCopiesTheCurrentVerticesOnlyWhileTheCountLasts) {
    SGTiledGrid3D* tiled = SGTiledGrid3D::create(SGSize(2, 2));
    SGGrid3D* grid = SGGrid3D::create(SGSize(2, 2));
    ASSERT_NE(tiled, nullptr);
    ASSERT_NE(grid, nullptr);
    sgQuad3 moved = tiled->tile(SGPoint(1, 1));
    moved.bl.z = 5;
    tiled->setTile(SGPoint(1, 1), moved);
    grid->setVertex(SGPoint(1, 1), sgmVec3{1, 2, 3});

    tiled->reuse();
    grid->reuse();
    EXPECT_FLOAT_EQ(tiled->restTile(SGPoint(1, 1)).bl.z, 0.f);
    expectVec(grid->restVertex(SGPoint(1, 1)), 64, 48, 0);

    tiled->setReuseGrid(2);
    grid->setReuseGrid(1);
    tiled->reuse();
    grid->reuse();
    EXPECT_FLOAT_EQ(tiled->restTile(SGPoint(1, 1)).bl.z, 5.f);
    expectVec(grid->restVertex(SGPoint(1, 1)), 1, 2, 3);
    EXPECT_EQ(tiled->getReuseGrid(), 1);
    EXPECT_EQ(grid->getReuseGrid(), 0);
}

// Tiles run 0..1 and points 0..2 on each axis, so a column equal to the count, a negative value or
// -0.5 lies outside; reads give a zero value and writes are dropped.
TEST_F(MeshTest, PositionsOutsideTheGridReadZeroAndWriteNothing) {
    SGTiledGrid3D* tiled = SGTiledGrid3D::create(SGSize(2, 2));
    SGGrid3D* grid = SGGrid3D::create(SGSize(2, 2));
    ASSERT_NE(tiled, nullptr);
    ASSERT_NE(grid, nullptr);
    const auto tilesBefore = tiled->vertices().size();
    const std::vector<float> pointsBefore = grid->vertices();
    const sgQuad3 marker{{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    for (const SGPoint p : {SGPoint(2, 0), SGPoint(0, 2), SGPoint(-1, 0), SGPoint(0, -0.5f)}) {
        tiled->setTile(p, marker);
        expectVec(tiled->tile(p).tr, 0, 0, 0);
    }
    for (const SGPoint p : {SGPoint(3, 0), SGPoint(0, 3), SGPoint(-1, 1)}) {
        grid->setVertex(p, sgmVec3{9, 9, 9});
        expectVec(grid->vertex(p), 0, 0, 0);
    }
    ASSERT_EQ(tiled->vertices().size(), tilesBefore);
    // No tile picked up the marker's 9, and the point list is untouched byte for byte.
    for (const sgQuad3& q : tiled->vertices()) EXPECT_NE(q.bl.x, 9.f);
    EXPECT_EQ(grid->vertices(), pointsBefore);
}

}  // namespace
}  // namespace sg2d::test
