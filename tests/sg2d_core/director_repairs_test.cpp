// Start-up order and lifetime faults of the director: hooks and the action manager installed before (or
// after) the director is made, a projection for a window without area, and the node's camera.
#include <cmath>
#include <vector>

#include "SGCamera.h"
#include "SGConfiguration.h"
#include "SGDirector.h"
#include "SGNode.h"
#include "SGScheduler.h"
#include "SGString.h"
#include "core_test_support.h"
#include "sgGLMatrix.h"

namespace sg2d::test {
namespace {

// Each test makes its own director (or none) and leaves none behind.
class StartupTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->end();
            SGDirector::sharedDirector()->mainLoop();
        }
        // The factory and the hooks are process-wide, so each test clears them for the next one.
        SGActionManagerProtocol::setFactory(nullptr);
        // Clearing the hook also keeps the tests' lambdas, which capture locals by reference, from
        // being called after those tests return.
        SGDirector::installHooks([](SGDirectorHooks& hooks) { hooks.setDefaultAlphaPixelFormat = nullptr; });
    }
};

TEST_F(StartupTest, HooksInstalledBeforeTheDirectorReceiveTheConfiguredPixelFormat) {
    std::vector<int> formats;
    SGDirector::installHooks(
        [&](SGDirectorHooks& hooks) { hooks.setDefaultAlphaPixelFormat = [&](int f) { formats.push_back(f); }; });
    // The format is set after the hook and before the director exists, so the director's init is
    // the first to read it.
    SGConfiguration::sharedConfiguration()->setObject("sg2d.texture.pixel_format_for_png",
                                                      SGString::create("rgba4444"));
    SGDirector::sharedDirector();  // its init reads the configuration through the installed hook
    // The hook is called exactly once, during the director's construction.
    EXPECT_EQ(formats, std::vector<int>{6});
}

TEST_F(StartupTest, HooksInstalledLaterReachTheRunningDirectorAtOnce) {
    SGConfiguration::sharedConfiguration()->setObject("sg2d.texture.pixel_format_for_png",
                                                      SGString::create("rgba5551"));
    SGDirector* director = SGDirector::sharedDirector();
    std::vector<int> formats;
    SGDirector::installHooks(
        [&](SGDirectorHooks& hooks) { hooks.setDefaultAlphaPixelFormat = [&](int f) { formats.push_back(f); }; });
    // Installing on a running director calls the hook at once with the configured format and also
    // stores it in the director's hooks.
    EXPECT_EQ(formats, std::vector<int>{7});
    EXPECT_TRUE(static_cast<bool>(director->hooks().setDefaultAlphaPixelFormat));
}

TEST_F(StartupTest, AFactoryRegisteredAfterTheDirectorStillGivesItAManager) {
    SGDirector* director = SGDirector::sharedDirector();
    ASSERT_EQ(director->getActionManager(), nullptr);
    SGNode* early = SGNode::create();  // made while there was no manager
    early->retain();
    FakeActionManager* made = nullptr;
    // Registering while a director exists invokes the factory immediately, so made is set before
    // the next line.
    SGActionManagerProtocol::setFactory([&] { return made = new FakeActionManager(); });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(director->getActionManager(), made);
    auto* action = reinterpret_cast<SGAction*>(0x1000);  // the fake manager never touches it
    early->runAction(action);
    ASSERT_EQ(made->added.size(), 1u) << "the early node found the manager when it needed one";
    EXPECT_EQ(made->added[0].target, early);
    director->getScheduler()->update(0.5f);
    EXPECT_EQ(made->steps, std::vector<float>{0.5f}) << "the manager is stepped by the scheduler";
    early->release();
}

TEST_F(StartupTest, RunningAnActionWithoutAnyManagerFailsLoudly) {
    SGNode* node = SGNode::create();
    auto* action = reinterpret_cast<SGAction*>(0x1000);
    // With no manager anywhere, a non-null action aborts with that message, while a null action
    // returns null first.
    EXPECT_DEATH(node->runAction(action), "no action manager");
    EXPECT_EQ(node->runAction(nullptr), nullptr) << "no action is no error";
}

TEST_F(StartupTest, AWindowWithoutAreaLeavesTheProjectionAlone) {
    SGDirector* director = SGDirector::sharedDirector();
    FakeView view(480, 320);
    director->setOpenGLView(&view);
    sgmMat4 before, after;
    sgmGLGetMatrix(SGM_GL_PROJECTION, &before);
    // Zero width, zero height, or both: under each projection the matrix must stay finite and
    // unchanged.
    for (SGSize size : {SGSize(0, 320), SGSize(480, 0), SGSize(0, 0)}) {
        director->setWinSizeInPoints(size);
        for (SGDirectorProjection p : {kSGDirectorProjection3D, kSGDirectorProjection2D}) {
            director->setProjection(p);
            sgmGLGetMatrix(SGM_GL_PROJECTION, &after);
            for (int i = 0; i < 16; ++i) {
                ASSERT_TRUE(std::isfinite(after.mat[i])) << i;
                ASSERT_EQ(after.mat[i], before.mat[i]) << i;
            }
        }
    }
    director->setWinSizeInPoints(SGSize(480, 320));
    director->setProjection(kSGDirectorProjection3D);
    sgmGLGetMatrix(SGM_GL_PROJECTION, &after);
    EXPECT_NE(after.mat[0], 0.f) << "a real window gets its projection again";
}

TEST_F(StartupTest, ACameraKeptByOthersOutlivesItsNode) {
    SGNode* node = new SGNode();
    SGCamera* camera = node->getCamera();
    // The extra retain makes this test a second owner of the camera.
    camera->retain();
    camera->setEye(1, 2, 3);
    node->release();  // must release the camera, not delete it under the other owner
    float x = 0, y = 0, z = 0;
    camera->getEye(&x, &y, &z);
    EXPECT_EQ(z, 3.f);
    // Only this test's reference remains once the node has released its own.
    EXPECT_EQ(camera->retainCount(), 1u);
    camera->release();
}

}  // namespace
}  // namespace sg2d::test
