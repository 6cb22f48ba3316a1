// Following a node within world boundaries, and orbiting a node's camera.
#include <cmath>

#include "SGActionCamera.h"
#include "SGCamera.h"
#include "actions_test_support.h"

namespace sg2d::test {
namespace {

// Window size in points; the follow cases centre on (W/2, H/2).
constexpr float W = 480, H = 320;

class CameraTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        // Set after the base setup, so the follow action reads this window size.
        director->setWinSizeInPoints(SGSize(W, H));
    }
};

TEST_F(CameraTest, FollowKeepsTheFollowedNodeCentredWithinTheWorld) {
    struct Case {
        const char* name;
        SGRect world;
        SGPoint followed;
        SGPoint expectedLayer;
    };
    // With no boundary, the layer moves to centre minus the followed point: (W/2 - W, H/2 - H/2) =
    // (-W/2, 0). With a world 2W wide, x is held between -W and 0, and y stays at 0 because the
    // world is exactly H high. A world smaller than the screen leaves the layer at its start (3,
    // 4).
    const Case cases[] = {
        {"no boundary: centred", SGRectZero, SGPoint(W, H / 2), SGPoint(-W / 2, 0)},
        {"no boundary, elsewhere", SGRectZero, SGPoint(10, 20), SGPoint(W / 2 - 10, H / 2 - 20)},
        {"world twice as wide: left edge", SGRect(0, 0, 2 * W, H), SGPoint(0, 100), SGPoint(0, 0)},
        {"world twice as wide: middle", SGRect(0, 0, 2 * W, H), SGPoint(W, 100), SGPoint(-W / 2, 0)},
        {"world twice as wide: right edge", SGRect(0, 0, 2 * W, H), SGPoint(2 * W, 300), SGPoint(-W, 0)},
        {"world twice as wide: beyond", SGRect(0, 0, 2 * W, H), SGPoint(5 * W, -50), SGPoint(-W, 0)},
        {"world smaller than the screen: never moves", SGRect(0, 0, 200, 100), SGPoint(1000, 1000), SGPoint(3, 4)},
    };
    for (const Case& c : cases) {
        SGNode* layer = child();
        // A start position other than the origin makes the never-moves case visible.
        layer->setPosition(SGPoint(3, 4));
        SGNode* followed = SGNode::create();
        layer->addChild(followed);
        followed->setPosition(c.followed);
        auto* follow = SGFollow::create(followed, c.world);
        EXPECT_EQ(follow->isBoundarySet(), !c.world.equals(SGRectZero)) << c.name;
        layer->runAction(follow);
        frame(0.1);
        EXPECT_NEAR(layer->getPositionX(), c.expectedLayer.x, 1e-3) << c.name;
        EXPECT_NEAR(layer->getPositionY(), c.expectedLayer.y, 1e-3) << c.name;
        // Removing the layer with cleanup stops its follow before the next case adds a new layer.
        layer->removeFromParentWithCleanup(true);
    }
}

TEST_F(CameraTest, FollowEndsWhenTheFollowedNodeLeavesAndItsCopyFollowsTheSameNode) {
    SGNode* layer = child();
    SGNode* followed = SGNode::create();
    layer->addChild(followed);
    auto* follow = SGFollow::create(followed, SGRect(0, 0, 2 * W, H));
    // The copy is run instead of the original. The followed node at 5W must still clamp to -W,
    // which shows the boundaries were copied.
    auto* copy = static_cast<SGFollow*>(follow->copy());
    copy->autorelease();
    layer->runAction(copy);
    followed->setPosition(SGPoint(5 * W, 0));
    frame(0.1);
    EXPECT_FLOAT_EQ(layer->getPositionX(), -W) << "the copy lost the boundaries";
    // The retain keeps the followed node alive once removed, and the release at the end balances
    // it. After removal, the follow ends and no action runs.
    followed->retain();
    followed->removeFromParent();
    frame(0.1);
    EXPECT_EQ(layer->numberOfRunningActions(), 0u);
    followed->release();
}

// Eye position on the sphere (in units of the default eye distance) for radius r, polar z and azimuth x.
void expectEye(SGNode* node, double r, double zDeg, double xDeg, const char* what) {
    float ex = 0, ey = 0, ez = 0;
    node->getCamera()->getEye(&ex, &ey, &ez);
    // Eye coordinates are divided by the default eye Z, so the radius r is in those units.
    const double e = SGCamera::getDefaultEyeZ();
    const double z = zDeg * M_PI / 180, x = xDeg * M_PI / 180;
    EXPECT_NEAR(ex / e, std::sin(z) * std::cos(x) * r, 1e-5) << what;
    EXPECT_NEAR(ey / e, std::sin(z) * std::sin(x) * r, 1e-5) << what;
    EXPECT_NEAR(ez / e, std::cos(z) * r, 1e-5) << what;
}

TEST_F(CameraTest, OrbitMovesTheEyeOnTheSphere) {
    SGNode* node = child();
    // Here the eye sits at radius 1 + t, zenith 30 + 60t and azimuth 45 + 90t. At t = 0.5 that
    // gives 1.5, 60 and 90. update is called directly, so the duration 2 plays no part.
    auto* orbit = SGOrbitCamera::create(2, 1, 1, 30, 60, 45, 90);
    orbit->startWithTarget(node);
    orbit->update(0);
    expectEye(node, 1, 30, 45, "t = 0");
    orbit->update(0.5f);
    expectEye(node, 1.5, 60, 90, "t = 0.5");
    orbit->update(1);
    expectEye(node, 2, 90, 135, "t = 1");

    // The reverse runs from the end back to the start. At t = 0.25 it gives radius 2 - 0.25 =
    // 1.75, zenith 90 - 15 = 75 and azimuth 135 - 22.5 = 112.5.
    auto* reversed = orbit->reverse();
    reversed->startWithTarget(node);
    reversed->update(0);
    expectEye(node, 2, 90, 135, "reverse at t = 0 is the orbit's end");
    reversed->update(0.25f);
    expectEye(node, 1.75, 75, 112.5, "reverse at t = 0.25");
    reversed->update(1);
    expectEye(node, 1, 30, 45, "reverse at t = 1 is the orbit's start");
}

TEST_F(CameraTest, OrbitTakesStartValuesThatAreNotANumberFromTheCamera) {
    SGNode* node = child();
    const float e = SGCamera::getDefaultEyeZ();
    node->getCamera()->setEye(e, 0, e);  // radius sqrt 2, zenith 45 degrees, azimuth 0
    // Start values that are NaN are read from the camera's current eye, so update(0) leaves the
    // eye where it is.
    auto* keep = SGOrbitCamera::create(1, NAN, 0, NAN, 0, NAN, 0);
    keep->startWithTarget(node);
    keep->update(0);
    expectEye(node, std::sqrt(2.0), 45, 0, "all taken from the camera: the eye does not jump");

    node->getCamera()->setEye(0, e, e);  // azimuth 90 degrees
    // Only the zenith is NaN. The camera's eye (0, e, e) gives 45, the given azimuth 0 moves the
    // eye to the x side, and update(1) reaches 45 + 90 = 135.
    auto* zenithOnly = SGOrbitCamera::create(1, 1, 0, NAN, 90, 0, 0);
    zenithOnly->startWithTarget(node);
    zenithOnly->update(0);
    expectEye(node, 1, 45, 0, "zenith from the camera");
    zenithOnly->update(1);
    expectEye(node, 1, 135, 0, "delta added to the camera's zenith");
    // The values found at the first start stay for later starts.
    node->getCamera()->setEye(0, 0, e);
    zenithOnly->startWithTarget(node);
    zenithOnly->update(0);
    // The camera now has zenith 0, yet this start still uses the 45 found at the first start.
    expectEye(node, 1, 45, 0, "second start");
}

TEST_F(CameraTest, OrbitCopiesAndRunsThroughTheManager) {
    SGNode* node = child();
    // Over one second the zenith goes from 0 to 180: half way is 90.
    auto* orbit = SGOrbitCamera::create(1, 1, 0, 0, 180, 0, 0);
    auto* copy = static_cast<SGOrbitCamera*>(orbit->copy());
    copy->autorelease();
    node->runAction(copy);
    // A zero frame starts the action; two half-second frames then reach 90 and 180.
    frame(0);
    frame(0.5);
    expectEye(node, 1, 90, 0, "half way");
    frame(0.5);
    expectEye(node, 1, 180, 0, "end");
    // The orbit is removed from the node once its time is used up.
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

}  // namespace
}  // namespace sg2d::test
