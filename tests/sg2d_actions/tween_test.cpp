// The tween action and its delegate.
#include "SGActionTween.h"
#include "actions_test_support.h"

namespace sg2d::test {
namespace {

class TweenTest : public ActionsTest {};

class Slider : public SGNode, public SGActionTweenDelegate {
public:
    static Slider* make() {
        auto* slider = new Slider();
        slider->autorelease();
        return slider;
    }
    void updateTweenAction(float value, const char* key) override { values.push_back({value, key}); }
    std::vector<std::pair<float, std::string>> values;
};

using Handed = std::vector<std::pair<float, std::string>>;

TEST_F(TweenTest, HandsValuesWithTheKeyForwardsBackwardsAndAtDurationZero) {
    struct Case {
        const char* name;
        std::function<SGFiniteTimeAction*()> make;
        std::vector<double> deltas;
        Handed expected;
    };
    const Case cases[] = {
        {"10 to 20", [] { return SGActionTween::create(1, "sliderXPosition", 10, 20); }, {0, 0.5, 0.5},
         {{10, "sliderXPosition"}, {15, "sliderXPosition"}, {20, "sliderXPosition"}}},
        {"reverse hands 20 to 10", [] { return SGActionTween::create(1, "k", 10, 20)->reverse(); }, {0, 0.5, 0.5},
         {{20, "k"}, {15, "k"}, {10, "k"}}},
        {"duration 0 hands from, then to", [] { return SGActionTween::create(0, "k", 3, 7); }, {0.1, 0.1},
         {{3, "k"}, {7, "k"}}},
    };
    for (const Case& c : cases) {
        Slider* slider = Slider::make();
        scene->addChild(slider);
        slider->runAction(c.make());
        for (double dt : c.deltas) frame(dt);
        EXPECT_EQ(slider->values, c.expected) << c.name;
        EXPECT_EQ(slider->numberOfRunningActions(), 0u) << c.name;
    }
}

TEST_F(TweenTest, CopyKeepsKeyAndValuesAndATargetWithoutTheDelegateIsLeftAlone) {
    auto* tween = SGActionTween::create(1, "key", 1, 2);
    tween->setTag(4);
    auto* copy = static_cast<SGActionTween*>(tween->copy());
    copy->autorelease();
    EXPECT_EQ(copy->getTag(), 4);
    Slider* slider = Slider::make();
    scene->addChild(slider);
    slider->runAction(copy);
    SGNode* plain = child();
    plain->runAction(SGActionTween::create(1, "key", 1, 2));
    frame(0);
    frame(1);
    EXPECT_EQ(slider->values, (Handed{{1, "key"}, {2, "key"}}));
    EXPECT_EQ(plain->numberOfRunningActions(), 0u);
}

}  // namespace
}  // namespace sg2d::test
