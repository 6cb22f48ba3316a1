// The tiled effects driven at fixed times (start, then update(t)) and drawn over the quadrant pattern.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "SGTiledGridActions.h"
#include "grid_test_support.h"

namespace sg2d::test {
namespace {

class TiledEffectsTest : public GridGLTest {
protected:
    // Starts the effect on the quadrant node, updates it to t and draws a frame.
    SGTiledGrid3D* apply(SGTiledGrid3DAction* effect, float t) {
        keep(effect);
        effect->startWithTarget(quad);
        effect->update(t);
        frame(0);
        return tiledGridOf(quad);
    }
    static bool isOff(const sgQuad3& q) {
        static const sgQuad3 zero{};
        return std::memcmp(&q, &zero, sizeof q) == 0;
    }
    // The quadrant colour of a 4 x 4 cell.
    static char colourOfCell(unsigned int column, unsigned int row) {
        return kWhole4x4[(3 - row) * 5 + column];
    }
};

TEST_F(TiledEffectsTest, FadeOutSweepsHideAndShrinkTheTilesTheirTestsName) {
    struct Case {
        const char* name;
        std::function<SGTiledGrid3DAction*()> make;
        float t;
        const char* picture;  // see cells(): '.' hidden, lower case shrunk, upper case whole
    };
    const SGSize g(4, 4);
    const Case cases[] = {
        {"TR at 0: all whole", [&] { return SGFadeOutTRTiles::create(1, g); }, 0.f, kWhole4x4},
        // (column + row) / 4, to the power 6: 0 off, up to 2 too small to cover a pixel, 3 shrunk.
        {"TR at 0.5", [&] { return SGFadeOutTRTiles::create(1, g); }, 0.5f, "bBYY/.bYY/..gG/...g"},
        // 4 / (column + row), to the power 6: below 1 from a sum of 5.
        {"BL at 0.5", [&] { return SGFadeOutBLTiles::create(1, g); }, 0.5f, "BByy/BBYy/RRGG/RRGG"},
        {"BL at 1: all hidden but tile 0", [&] { return SGFadeOutBLTiles::create(1, g); }, 1.f, "..../..../..../R..."},
        // row / 1.6, to the power 6: row 0 off, row 1 shrunk, rows 2 and 3 whole.
        {"Up at 0.4", [&] { return SGFadeOutUpTiles::create(1, g); }, 0.4f, "BBYY/BBYY/rrgg/...."},
        // 2.4 / row, to the power 6: only row 3 below 1.
        {"Down at 0.4", [&] { return SGFadeOutDownTiles::create(1, g); }, 0.4f, "bbyy/BBYY/RRGG/RRGG"},
        {"Down at 1: only row 0", [&] { return SGFadeOutDownTiles::create(1, g); }, 1.f, "..../..../..../RRGG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SGTiledGrid3D* grid = apply(c.make(), c.t);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(cells(4, 4), c.picture);
    }
    // Tile (0, 0) of the bottom-left-first sweep is off from the first moment on.
    SGTiledGrid3D* grid = apply(SGFadeOutTRTiles::create(1, g), 0.01f);
    EXPECT_TRUE(isOff(grid->tile(SGPoint(0, 0))));
}

TEST_F(TiledEffectsTest, UpAndDownSweepsShrinkTilesOnlyVertically) {
    apply(SGFadeOutUpTiles::create(1, SGSize(4, 4)), 0.4f);
    // Row 1 (y 24..48) is a thin band around y = 36 that still spans the whole width.
    EXPECT_EQ(std::string() + colourAt(0, 36) + colourAt(127, 36) + colourAt(10, 30) + colourAt(10, 42), "RG..");
    apply(SGFadeOutTRTiles::create(1, SGSize(4, 4)), 0.5f);
    // The diagonal sweep shrinks tile (0, 3) towards its centre in both directions.
    EXPECT_EQ(std::string() + colourAt(16, 84) + colourAt(1, 84) + colourAt(16, 73), "B..");
}

TEST_F(TiledEffectsTest, TurnOffTilesHidesTheFirstTilesOfItsOrder) {
    struct Case {
        SGSize grid;
        float t;
        unsigned int off;
    };
    const Case cases[] = {{{4, 4}, 0.f, 0},  {{4, 4}, 0.3f, 4}, {{4, 4}, 0.55f, 8},
                          {{4, 4}, 1.f, 16}, {{5, 2}, 0.55f, 5}, {{4, 4}, 0.99f, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grid.width << " x " << c.grid.height << " at " << c.t);
        auto* effect = SGTurnOffTiles::create(1, c.grid, 7);
        SGTiledGrid3D* grid = apply(effect, c.t);
        ASSERT_NE(grid, nullptr);
        const auto rows = static_cast<unsigned int>(c.grid.height);
        const std::vector<unsigned int>& order = effect->tileOrder();
        ASSERT_EQ(order.size(), grid->vertices().size());
        std::vector<unsigned int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        std::vector<unsigned int> all(order.size());
        std::iota(all.begin(), all.end(), 0u);
        EXPECT_EQ(sorted, all) << "the order is not a permutation of the tiles";

        unsigned int offCount = 0;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const SGPoint tile(static_cast<float>(order[k] / rows), static_cast<float>(order[k] % rows));
            const bool off = isOff(grid->tile(tile));
            offCount += off ? 1 : 0;
            EXPECT_EQ(off, k < c.off) << "tile " << order[k] << " at place " << k;
            if (!off) {
                const sgQuad3 shown = grid->tile(tile), rest = grid->restTile(tile);
                EXPECT_EQ(std::memcmp(&shown, &rest, sizeof(sgQuad3)), 0);
            }
        }
        EXPECT_EQ(offCount, c.off);
        if (c.grid.width == 4 && c.grid.height == 4) {
            std::string expected = kWhole4x4;
            for (unsigned int k = 0; k < c.off; ++k) expected[(3 - order[k] % 4) * 5 + order[k] / 4] = '.';
            EXPECT_EQ(cells(4, 4), expected);
        }
    }
}

TEST_F(TiledEffectsTest, ShuffledOrdersFollowTheSeedRule) {
    auto orderOf = [this](int seed) {
        auto* effect = SGTurnOffTiles::create(1, SGSize(4, 4), seed);
        apply(effect, 0);
        return effect->tileOrder();
    };
    const std::vector<unsigned int> seven = orderOf(7);
    EXPECT_EQ(orderOf(7), seven);
    EXPECT_NE(orderOf(8), seven);
    // Seed -1 draws on from wherever the process's generator stands.
    std::srand(99);
    const std::vector<unsigned int> first = orderOf(-1);
    const std::vector<unsigned int> next = orderOf(-1);
    std::srand(99);
    EXPECT_EQ(orderOf(-1), first);
    EXPECT_NE(next, first);
    // A restart rebuilds the order rather than adding to it.
    auto* effect = keep(SGShuffleTiles::create(1, SGSize(4, 4), 7));
    effect->startWithTarget(quad);
    const std::vector<unsigned int> once = effect->tileOrder();
    effect->startWithTarget(quad);
    EXPECT_EQ(effect->tileOrder(), once);
    EXPECT_EQ(once, seven);

    unsigned int values[5] = {1, 2, 3, 4, 5};
    effect->shuffle(values, 0);  // nothing to do, and no wrap-around of the count
    EXPECT_EQ(values[0], 1u);
    effect->shuffle(values, 5);
    std::sort(values, values + 5);
    EXPECT_EQ(std::vector<unsigned int>(values, values + 5), (std::vector<unsigned int>{1, 2, 3, 4, 5}));
}

TEST_F(TiledEffectsTest, ShuffleTilesEndOnTheCellsOfTheirTargets) {
    auto* effect = SGShuffleTiles::create(1, SGSize(4, 4), 3);
    SGTiledGrid3D* grid = apply(effect, 1.f);
    ASSERT_NE(grid, nullptr);
    const std::vector<unsigned int>& order = effect->tileOrder();
    std::string expected(kWhole4x4);
    for (unsigned int i = 0; i < 4; ++i) {
        for (unsigned int j = 0; j < 4; ++j) {
            const unsigned int n = order[i * 4 + j];
            const SGPoint target(static_cast<float>(n / 4), static_cast<float>(n % 4));
            const sgQuad3 moved = grid->tile(SGPoint(static_cast<float>(i), static_cast<float>(j)));
            const sgQuad3 cell = grid->restTile(target);
            EXPECT_EQ(std::memcmp(&moved, &cell, sizeof moved), 0) << "tile " << i << ", " << j;
            expected[(3 - n % 4) * 5 + n / 4] = colourOfCell(i, j);
        }
    }
    EXPECT_EQ(cells(4, 4), expected);
    effect->update(0.f);
    frame(0);
    EXPECT_EQ(cells(4, 4), kWhole4x4);
}

// On grids that are not square, row and column counts differ: at the end every tile lies on a cell of the
// grid, and no two on the same one.
TEST_F(TiledEffectsTest, ShuffleOfGridsOfEveryShapeEndsOnAPermutationOfTheCells) {
    const SGSize sizes[] = {SGSize(3, 5), SGSize(5, 3), SGSize(2, 7), SGSize(6, 1), SGSize(1, 4)};
    int moved = 0;
    for (const SGSize& size : sizes) {
        const auto columns = static_cast<unsigned int>(size.width);
        const auto rows = static_cast<unsigned int>(size.height);
        SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
        SGTiledGrid3D* grid = apply(SGShuffleTiles::create(1, size, 11), 1.f);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->columns(), columns);
        ASSERT_EQ(grid->rows(), rows);
        std::vector<int> landed(columns * rows, 0);
        for (unsigned int i = 0; i < columns; ++i) {
            for (unsigned int j = 0; j < rows; ++j) {
                const sgQuad3 tile = grid->tile(SGPoint(float(i), float(j)));
                int cellsMatched = 0;
                for (unsigned int a = 0; a < columns; ++a) {
                    for (unsigned int b = 0; b < rows; ++b) {
                        const sgQuad3 cell = grid->restTile(SGPoint(float(a), float(b)));
                        // Moves are whole pixels: a cell of fractional size is met to within one.
                        const bool on = std::fabs(tile.bl.x - cell.bl.x) < 1.f && std::fabs(tile.bl.y - cell.bl.y) < 1.f &&
                                        std::fabs(tile.tr.x - cell.tr.x) < 1.f && std::fabs(tile.tr.y - cell.tr.y) < 1.f;
                        if (!on) continue;
                        ++cellsMatched;
                        ++landed[a * rows + b];
                        moved += (a != i || b != j) ? 1 : 0;
                    }
                }
                EXPECT_EQ(cellsMatched, 1) << "tile " << i << ", " << j << " lies on no cell of the grid";
            }
        }
        EXPECT_EQ(std::count(landed.begin(), landed.end(), 1), int(columns * rows)) << "every cell taken once";
    }
    EXPECT_GT(moved, 20) << "the tiles were shuffled at all";
}

TEST_F(TiledEffectsTest, SplitRowsAndColumnsSlideOutOfTheWindow) {
    SGTiledGrid3D* grid = apply(SGSplitRows::create(1, 3), 1.f);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columns(), 1u);
    EXPECT_EQ(grid->rows(), 3u);
    const float shifts[3] = {-128.f, 128.f, -128.f};
    for (unsigned int j = 0; j < 3; ++j) {
        const SGPoint row(0, static_cast<float>(j));
        EXPECT_FLOAT_EQ(grid->tile(row).bl.x, grid->restTile(row).bl.x + shifts[j]);
        EXPECT_FLOAT_EQ(grid->tile(row).tr.x, grid->restTile(row).tr.x + shifts[j]);
        EXPECT_FLOAT_EQ(grid->tile(row).tr.y, grid->restTile(row).tr.y);
    }
    EXPECT_EQ(cells(4, 4), "..../..../..../....");

    // A quarter of the way: rows of 32 pixels, moved by 32.
    apply(SGSplitRows::create(1, 3), 0.25f);
    auto samples = [this](int y) { return std::string() + colourAt(10, y) + colourAt(40, y) + colourAt(100, y); };
    EXPECT_EQ(samples(16), "RG.");  // row 0, left
    EXPECT_EQ(samples(40), ".RG");  // row 1, right
    EXPECT_EQ(samples(80), "BY.");  // row 2, left

    // Four columns of 32 moved by a quarter of the height: even ones down, odd ones up.
    apply(SGSplitCols::create(1, 4), 0.25f);
    EXPECT_EQ(std::string() + colourAt(16, 10) + colourAt(16, 80) + colourAt(48, 10) + colourAt(48, 80), "R..B");
}

TEST_F(TiledEffectsTest, JumpsAndWavesLiftWholeTiles) {
    SGTiledGrid3D* grid = apply(SGJumpTiles3D::create(1, SGSize(4, 4), 1, 10), 0.25f);
    ASSERT_NE(grid, nullptr);
    for (unsigned int i = 0; i < 4; ++i) {
        for (unsigned int j = 0; j < 4; ++j) {
            const sgQuad3 q = grid->tile(SGPoint(static_cast<float>(i), static_cast<float>(j)));
            const float expected = (i + j) % 2 == 0 ? 10.f : -10.f;
            for (const sgmVec3& v : {q.bl, q.br, q.tl, q.tr}) EXPECT_NEAR(v.z, expected, 1e-4f);
        }
    }
    // Lifted tiles keep their place in x and y: the 2D picture is unchanged.
    EXPECT_EQ(cells(4, 4), kWhole4x4);

    grid = apply(SGWavesTiles3D::create(1, SGSize(4, 4), 1, 10), 0.25f);
    ASSERT_NE(grid, nullptr);
    // A quarter wave: sin(pi / 2 + (x + y) x 0.01) of the tile's bottom-left corner.
    const sgQuad3 first = grid->tile(SGPoint(0, 0));
    const sgQuad3 second = grid->tile(SGPoint(1, 0));
    EXPECT_NEAR(first.bl.z, 10.f, 1e-4f);
    EXPECT_NEAR(first.tr.z, 10.f, 1e-4f);
    EXPECT_NEAR(second.tl.z, 10.f * std::cos(0.32f), 1e-3f);
    EXPECT_FLOAT_EQ(second.bl.x, 32.f);
    // Every tile, in every row, by the sum of its bottom-left corner's coordinates.
    for (unsigned int i = 0; i < 4; ++i) {
        for (unsigned int j = 0; j < 4; ++j) {
            const SGPoint at(static_cast<float>(i), static_cast<float>(j));
            const sgQuad3 rest = grid->restTile(at);
            const float expected = 10.f * std::cos((rest.bl.x + rest.bl.y) * 0.01f);
            EXPECT_NEAR(grid->tile(at).tl.z, expected, 1e-3f) << "tile " << i << ", " << j;
            EXPECT_NEAR(grid->tile(at).br.z, expected, 1e-3f) << "tile " << i << ", " << j;
        }
    }
    EXPECT_GT(std::fabs(grid->tile(SGPoint(0, 3)).bl.z - grid->tile(SGPoint(0, 0)).bl.z), 1.f)
        << "rows differ in phase";
}

TEST_F(TiledEffectsTest, ShakyAndShatteredTilesStayWithinTheirRange) {
    std::srand(1);
    for (int range : {0, -2}) {
        SCOPED_TRACE(range);
        SGTiledGrid3D* grid = apply(SGShakyTiles3D::create(1, SGSize(4, 4), range, true), 0.5f);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(std::memcmp(grid->vertices().data(), grid->restVertices().data(), 16 * sizeof(sgQuad3)), 0);
        grid = apply(SGShatteredTiles3D::create(1, SGSize(4, 4), range, true), 0.5f);
        EXPECT_EQ(std::memcmp(grid->vertices().data(), grid->restVertices().data(), 16 * sizeof(sgQuad3)), 0);
        EXPECT_EQ(cells(4, 4), kWhole4x4);
    }

    auto offsets = [](SGTiledGrid3D* grid) {
        std::vector<float> d;
        for (std::size_t k = 0; k < grid->vertices().size(); ++k) {
            const sgQuad3& q = grid->vertices()[k];
            const sgQuad3& r = grid->restVertices()[k];
            for (auto [v, w] : {std::pair{q.bl, r.bl}, std::pair{q.br, r.br}, std::pair{q.tl, r.tl}, std::pair{q.tr, r.tr}}) {
                d.insert(d.end(), {v.x - w.x, v.y - w.y, v.z - w.z});
            }
        }
        return d;
    };
    auto* shaky = SGShakyTiles3D::create(1, SGSize(4, 4), 3, false);
    SGTiledGrid3D* grid = apply(shaky, 0.1f);
    const std::vector<float> first = offsets(grid);
    for (std::size_t k = 0; k < first.size(); ++k) {
        if (k % 3 == 2) {
            EXPECT_EQ(first[k], 0.f) << "z moved without shake z";
        } else {
            EXPECT_TRUE(first[k] >= -3.f && first[k] <= 2.f && first[k] == std::floor(first[k])) << first[k];
        }
    }
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](float v) { return v != 0.f; }));
    shaky->update(0.2f);
    EXPECT_NE(offsets(grid), first) << "a shake is drawn anew on every update";

    auto* shattered = SGShatteredTiles3D::create(1, SGSize(4, 4), 3, true);
    grid = apply(shattered, 0.1f);
    const std::vector<float> thrown = offsets(grid);
    EXPECT_TRUE(std::any_of(thrown.begin(), thrown.end(), [](float v) { return v != 0.f; }));
    shattered->update(0.5f);
    shattered->update(1.f);
    EXPECT_EQ(offsets(grid), thrown) << "the tiles are thrown once";
}

}  // namespace
}  // namespace sg2d::test
