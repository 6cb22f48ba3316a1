// Grid actions on nodes: the grid they give at start, reuse, two actions on one node, actions without a
// grid, the instant grid actions, the amplitude wrappers, copies and reverses.
#include <cstring>
#include <functional>
#include <typeinfo>

#include "SGActionComposite.h"
#include "SGGridAction.h"
#include "SGTiledGridActions.h"
#include "grid_test_support.h"

namespace sg2d::test {
namespace {

using GridActionTest = GridGLTest;

// Starting a tiled effect gives the node a new active grid of the effect's size: 4 columns and 3
// rows here.
TEST_F(GridActionTest, TiledEffectGivesItsTargetAnActiveGridOfItsSize) {
    quad->runAction(SGFadeOutTRTiles::create(1, SGSize(4, 3)));
    SGTiledGrid3D* first = tiledGridOf(quad);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isActive());
    EXPECT_EQ(first->columns(), 4u);
    EXPECT_EQ(first->rows(), 3u);
    // Passed to keep because first is still read after the next effect replaces it.
    keep(first);
    // A later effect without reuse replaces the grid and turns the old one off.
    quad->runAction(SGSplitRows::create(1, 2));
    SGTiledGrid3D* second = tiledGridOf(quad);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->isActive());
    EXPECT_TRUE(second->isActive());
    EXPECT_EQ(second->rows(), 2u);
}

// The jump at t = 0.25 raises tiles whose column plus row is even by 10 and lowers the others by
// 10. A reuse count of 1 lets the next effect start on this grid: starting uses up the count (back
// to 0) and takes the current vertices as the effect's rest. A shake of range 0 then leaves tile
// (2, 2), an even one, at 10.
TEST_F(GridActionTest, ReusedGridKeepsItsVerticesAsTheNextEffectsRest) {
    SGJumpTiles3D* jump = keep(SGJumpTiles3D::create(1, SGSize(4, 4), 1, 10));
    jump->startWithTarget(quad);
    jump->update(0.25f);  // even tiles up by 10, odd down by 10
    SGTiledGrid3D* grid = tiledGridOf(quad);
    ASSERT_NE(grid, nullptr);
    SGReuseGrid::create(1)->startWithTarget(quad);
    EXPECT_EQ(grid->getReuseGrid(), 1);

    SGShakyTiles3D* still = keep(SGShakyTiles3D::create(1, SGSize(4, 4), 0, false));
    still->startWithTarget(quad);
    EXPECT_EQ(quad->getGrid(), grid);
    EXPECT_EQ(grid->getReuseGrid(), 0);
    EXPECT_FLOAT_EQ(grid->restTile(SGPoint(0, 0)).bl.z, 10.f);
    EXPECT_FLOAT_EQ(grid->restTile(SGPoint(1, 0)).tr.z, -10.f);
    still->update(0.5f);
    EXPECT_FLOAT_EQ(grid->tile(SGPoint(2, 2)).tl.z, 10.f);
}

// A reused grid that is not the effect's own: the start leaves it alone and the updates write nothing into it.
TEST_F(GridActionTest, EffectOnAReusedGridOfAnotherSizeOrKindWritesNothing) {
    // A grid maker and the effect size to set against it; each case makes sure the two don't
    // match.
    struct Case {
        const char* name;
        std::function<SGGridBase*()> grid;
        SGSize effectSize;
    };
    const Case cases[] = {
        {"smaller tiled grid", [] { return SGTiledGrid3D::create(SGSize(2, 2)); }, SGSize(4, 4)},
        {"larger tiled grid", [] { return SGTiledGrid3D::create(SGSize(4, 4)); }, SGSize(2, 2)},
        {"grid of the other kind", [] { return SGGrid3D::create(SGSize(4, 4)); }, SGSize(4, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SGGridBase* grid = c.grid();
        ASSERT_NE(grid, nullptr);
        quad->setGrid(grid);
        grid->setActive(true);
        // A count of 1 would let a matching effect take this grid over, as in the test above.
        grid->setReuseGrid(1);
        auto* tiled = dynamic_cast<SGTiledGrid3D*>(grid);
        auto* mesh = dynamic_cast<SGGrid3D*>(grid);
        const std::vector<float> meshBefore = mesh != nullptr ? mesh->vertices() : std::vector<float>();
        const std::size_t tilesBefore = tiled != nullptr ? tiled->vertices().size() : 0;

        SGTurnOffTiles* off = keep(SGTurnOffTiles::create(1, c.effectSize, 3));
        off->startWithTarget(quad);
        // Unlike the matching case, the start neither replaces the grid nor uses up its reuse
        // count.
        EXPECT_EQ(quad->getGrid(), grid);
        EXPECT_EQ(grid->getReuseGrid(), 1);
        off->update(1.f);  // would turn every tile off
        SGShuffleTiles* shuffle = keep(SGShuffleTiles::create(1, c.effectSize, 3));
        shuffle->startWithTarget(quad);
        shuffle->update(1.f);
        // A tiled grid still equal to its rest vertices means no tile was moved or turned off.
        if (tiled != nullptr) {
            ASSERT_EQ(tiled->vertices().size(), tilesBefore);
            EXPECT_EQ(std::memcmp(tiled->vertices().data(), tiled->restVertices().data(), tilesBefore * sizeof(sgQuad3)),
                      0);
        }
        if (mesh != nullptr) {
            EXPECT_EQ(mesh->vertices(), meshBefore);
        }
        frame(0);
        EXPECT_EQ(cells(4, 4), kWhole4x4);
        // Turned off before the next case puts another grid on the node.
        grid->setActive(false);
    }
}

// The second effect started has no reuse, so it replaces the grid: split rows gives 1 column,
// turn-off 8. Five frames of 0.25 s run past both one-second effects, and the one not owning the
// grid writes nothing.
TEST_F(GridActionTest, TwoGridActionsOnOneNodeWriteOnlyTheirOwnGrid) {
    // Hidden so the cells show only the node this test adds.
    quad->setVisible(false);
    for (bool splitLast : {true, false}) {
        SCOPED_TRACE(splitLast ? "split rows started last" : "turn-off started last");
        SGNode* node = keep(QuadrantNode::create(SGSize(static_cast<float>(width()), static_cast<float>(height()))));
        scene->addChild(node);
        SGAction* turnOff = SGTurnOffTiles::create(1, SGSize(8, 8), 5);
        SGAction* split = SGSplitRows::create(1, 3);
        node->runAction(splitLast ? turnOff : split);
        node->runAction(splitLast ? split : turnOff);
        SGTiledGrid3D* grid = tiledGridOf(node);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->columns(), splitLast ? 1u : 8u);
        for (int i = 0; i < 5; ++i) frame(0.25);
        EXPECT_EQ(node->numberOfRunningActions(), 0u);
        EXPECT_EQ(node->getGrid(), grid);
        if (splitLast) {
            // Every row slid a window's width away; the turn-off wrote nothing into the 1 x 3 grid.
            EXPECT_FLOAT_EQ(grid->tile(SGPoint(0, 0)).bl.x, -128.f);
            EXPECT_FLOAT_EQ(grid->tile(SGPoint(0, 1)).bl.x, 128.f);
            EXPECT_EQ(cells(4, 4), "..../..../..../....");
        } else {
            // Every tile off; the split wrote nothing into the 8 x 8 grid.
            for (const sgQuad3& q : grid->vertices()) EXPECT_FLOAT_EQ(q.tr.x, 0.f);
        }
        // Removed with cleanup so the next pass starts with the node's actions gone.
        node->removeFromParentWithCleanup(true);
    }
}

// A bare grid action gives no grid, and a content scale of the largest texture size makes the grab
// too big to make. Three frames of 0.25 s pass the 0.5 s duration, so both still run out and the
// node draws as usual.
TEST_F(GridActionTest, ActionWithoutAGridRunsAndLeavesTheNodeAlone) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    struct Case {
        const char* name;
        std::function<SGAction*()> action;
        float scale;  // content scale factor: a large one puts the window above the largest texture
    };
    const Case cases[] = {
        {"bare grid action", [] { return SGGridAction::create(0.5f, SGSize(2, 2)); }, 1.f},
        {"grid that cannot be made", [] { return SGFadeOutTRTiles::create(0.5f, SGSize(4, 4)); },
         static_cast<float>(maxSize)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        director->setContentScaleFactor(c.scale);
        SGAction* action = c.action();
        ASSERT_NE(action, nullptr);
        quad->runAction(action);
        EXPECT_EQ(quad->getGrid(), nullptr);
        for (int i = 0; i < 3; ++i) frame(0.25);
        EXPECT_EQ(quad->numberOfRunningActions(), 0u);
        EXPECT_EQ(quad->getGrid(), nullptr);
        EXPECT_EQ(cells(4, 4), kWhole4x4);
    }
}

// Reuse counts add up, but only on an active grid: 2 on the inactive grid is dropped, then 2 and
// the copy's 3 give 5.
TEST_F(GridActionTest, ReuseGridAndStopGridActOnlyOnAnActiveGrid) {
    SGTiledGrid3D* grid = SGTiledGrid3D::create(SGSize(2, 2));
    ASSERT_NE(grid, nullptr);
    quad->setGrid(grid);
    SGReuseGrid::create(2)->startWithTarget(quad);
    EXPECT_EQ(grid->getReuseGrid(), 0);
    grid->setActive(true);
    SGReuseGrid::create(2)->startWithTarget(quad);
    auto* copy = static_cast<SGReuseGrid*>(SGReuseGrid::create(3)->copy());
    copy->startWithTarget(quad);
    EXPECT_EQ(copy->getTimes(), 3);
    copy->release();
    EXPECT_EQ(grid->getReuseGrid(), 5);
    SGReuseGrid::create(1)->startWithTarget(scene);  // no grid: nothing
    EXPECT_EQ(scene->getGrid(), nullptr);

    // frame(0) starts the sequence and the 0.2 s frame passes the 0.1 s delay, so the stop runs
    // and the grid goes off.
    quad->runAction(SGSequence::create(SGDelayTime::create(0.1f), SGStopGrid::create(), nullptr));
    frame(0);
    frame(0.2);
    EXPECT_FALSE(grid->isActive());
    EXPECT_EQ(cells(4, 4), kWhole4x4);
}

// Wrappers built around a jump effect (1 jump, amplitude 10): at t = 0.25 the jump raises tile (0, 0) by 10.
TEST_F(GridActionTest, AmplitudeWrappersStartTheirEffectAndCopyItWithTheRate) {
    // updatesEffect says whether the wrapper's update at 0.25 reaches the jump: accel and deccel
    // pass it on, accel-deccel leaves tile (0, 0) at 0.
    struct Case {
        const char* name;
        std::function<SGAmplitudeAction*(SGAction*)> make;
        bool updatesEffect;
    };
    const Case cases[] = {
        {"accel-deccel", [](SGAction* a) { return SGAccelDeccelAmplitude::create(a, 2); }, false},
        {"accel", [](SGAction* a) { return SGAccelAmplitude::create(a, 2); }, true},
        {"deccel", [](SGAction* a) { return SGDeccelAmplitude::create(a, 2); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so each wrapper's start has to make a new grid.
        quad->setGrid(nullptr);
        SGAmplitudeAction* wrapper = c.make(SGJumpTiles3D::create(1, SGSize(2, 2), 1, 10));
        ASSERT_NE(wrapper, nullptr);
        wrapper->setRate(3);
        auto* copy = dynamic_cast<SGAmplitudeAction*>(wrapper->copy());
        ASSERT_NE(copy, nullptr);
        keep(copy);
        copy->release();
        EXPECT_EQ(typeid(*copy), typeid(*wrapper));
        EXPECT_FLOAT_EQ(copy->getRate(), 3.f);
        // The duration is the wrapper's own 2, not the jump's 1.
        EXPECT_FLOAT_EQ(copy->getDuration(), 2.f);
        ASSERT_NE(copy->getInnerAction(), nullptr);
        // The copy wraps a copy of the jump, not the same object.
        EXPECT_NE(copy->getInnerAction(), wrapper->getInnerAction());
        EXPECT_NE(dynamic_cast<SGJumpTiles3D*>(copy->getInnerAction()), nullptr);

        copy->startWithTarget(quad);
        SGTiledGrid3D* grid = tiledGridOf(quad);
        ASSERT_NE(grid, nullptr) << "the wrapped effect was not started";
        EXPECT_TRUE(grid->isActive());
        copy->update(0.25f);
        EXPECT_FLOAT_EQ(grid->tile(SGPoint(0, 0)).bl.z, c.updatesEffect ? 10.f : 0.f);

        // The reverse keeps the wrapper's type and runs the inner effect through a time reversal.
        SGFiniteTimeAction* reversed = wrapper->reverse();
        ASSERT_NE(reversed, nullptr);
        EXPECT_EQ(typeid(*reversed), typeid(*wrapper));
        EXPECT_NE(dynamic_cast<SGReverseTime*>(static_cast<SGAmplitudeAction*>(reversed)->getInnerAction()), nullptr);
    }
    // Creation fails on a null inner action and on one that is not a grid effect.
    EXPECT_EQ(SGAccelAmplitude::create(nullptr, 1), nullptr);
    EXPECT_EQ(SGDeccelAmplitude::create(SGStopGrid::create(), 1), nullptr);
}

// With the same seed 11 and size, the copy shuffles the tiles exactly like the original.
TEST_F(GridActionTest, CopiesKeepTheirParametersAndReversesPlayBackwards) {
    SGShuffleTiles* original = keep(SGShuffleTiles::create(2, SGSize(4, 4), 11));
    auto* copy = static_cast<SGShuffleTiles*>(original->copy());
    keep(copy);
    copy->release();
    EXPECT_FLOAT_EQ(copy->getDuration(), 2.f);
    EXPECT_EQ(copy->getGridSize().width, 4.f);
    original->startWithTarget(quad);
    original->update(1);
    const std::vector<sgQuad3> byOriginal = tiledGridOf(quad)->vertices();
    copy->startWithTarget(quad);
    copy->update(1);
    const std::vector<sgQuad3>& byCopy = tiledGridOf(quad)->vertices();
    ASSERT_EQ(byCopy.size(), byOriginal.size());
    EXPECT_EQ(std::memcmp(byCopy.data(), byOriginal.data(), byCopy.size() * sizeof(sgQuad3)), 0);

    // A reversed split rows is a time reversal of it.
    SGFiniteTimeAction* reversed = SGSplitRows::create(1, 3)->reverse();
    ASSERT_NE(dynamic_cast<SGReverseTime*>(reversed), nullptr);
    // Run backwards: at its start the rows are out of the window, at its end back in place.
    quad->setGrid(nullptr);
    quad->runAction(reversed);
    frame(0);
    SGTiledGrid3D* grid = tiledGridOf(quad);
    ASSERT_NE(grid, nullptr);
    EXPECT_FLOAT_EQ(grid->tile(SGPoint(0, 1)).bl.x, 128.f);
    // 1.5 s passes the one-second effect, so the rows are back at 0 and the whole picture shows.
    frame(1.5);
    EXPECT_FLOAT_EQ(grid->tile(SGPoint(0, 1)).bl.x, 0.f);
    EXPECT_EQ(cells(4, 4), kWhole4x4);
}

}  // namespace
}  // namespace sg2d::test
