// Rectangle union and the RGB <-> HSV conversions, including the hues that have no defined value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SGControlHelpers.h"

namespace sg2d::extension {
namespace {

// The union runs from the smaller origin to the larger far corner: x 0..15 and y -5..10 give (0,
// -5, 15, 15).
TEST(ControlHelpers, RectUnionCoversBoth) {
    const SGRect u = SGControlHelpers::rectUnion(SGRect(0, 0, 10, 10), SGRect(5, -5, 10, 10));
    EXPECT_TRUE(u.equals(SGRect(0, -5, 15, 15)));
    // A rectangle inside the other leaves the outer one unchanged.
    const SGRect inside = SGControlHelpers::rectUnion(SGRect(-2, -3, 50, 20), SGRect(0, 0, 4, 4));
    EXPECT_TRUE(inside.equals(SGRect(-2, -3, 50, 20)));
}

// Hue is in degrees, saturation and value in 0..1. Black reports hue -1 with zero saturation and
// value.
TEST(ControlHelpers, HsvOfKnownColours) {
    struct Case {
        const char* name;
        RgbaColour rgb;
        double h, s, v;
    };
    const Case cases[] = {
        {"red", {1, 0, 0, 1}, 0, 1, 1},          {"green", {0, 1, 0, 1}, 120, 1, 1},
        {"blue", {0, 0, 1, 1}, 240, 1, 1},       {"magenta", {1, 0, 1, 1}, 300, 1, 1},
        {"dark orange", {0.5, 0.25, 0, 1}, 30, 1, 0.5},
        {"black", {0, 0, 0, 1}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HsvColour hsv = SGControlHelpers::hsvFromRgb(c.rgb);
        EXPECT_NEAR(hsv.h, c.h, 1e-9);
        EXPECT_NEAR(hsv.s, c.s, 1e-9);
        EXPECT_NEAR(hsv.v, c.v, 1e-9);
    }
}

// Primaries, mixes, grey and black all come back to their components within 1e-9, and alpha comes
// back as 1.
TEST(ControlHelpers, RoundTripsKeepTheColour) {
    const RgbaColour colours[] = {{1, 0, 0, 1},       {0, 1, 0, 1},     {0, 0, 1, 1},  {1, 1, 0, 1},
                                  {0.2, 0.4, 0.9, 1}, {0.9, 0.1, 0.5, 1}, {0.5, 0.5, 0.5, 1}, {0, 0, 0, 1}};
    for (const RgbaColour& c : colours) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        const RgbaColour back = SGControlHelpers::rgbFromHsv(SGControlHelpers::hsvFromRgb(c));
        EXPECT_NEAR(back.r, c.r, 1e-9);
        EXPECT_NEAR(back.g, c.g, 1e-9);
        EXPECT_NEAR(back.b, c.b, 1e-9);
        EXPECT_EQ(back.a, 1.0);
    }
}

// Grey has no hue, so h is NaN while s and v stay exact.
TEST(ControlHelpers, GreyHasNoHueAndComesBackGrey) {
    const HsvColour grey = SGControlHelpers::hsvFromRgb({0.5, 0.5, 0.5, 1});
    EXPECT_EQ(grey.s, 0.0);
    EXPECT_EQ(grey.v, 0.5);
    EXPECT_TRUE(std::isnan(grey.h));
    // With a defined hue a saturation of 0 gives black, as the conversion has always done.
    const RgbaColour black = SGControlHelpers::rgbFromHsv({90, 0, 0.5});
    EXPECT_EQ(black.r + black.g + black.b, 0.0);
}

// Hue 360 gives exactly the same colour as 0: pure red.
TEST(ControlHelpers, HueOfAFullCircleIsRed) {
    const RgbaColour at360 = SGControlHelpers::rgbFromHsv({360, 1, 1});
    const RgbaColour at0 = SGControlHelpers::rgbFromHsv({0, 1, 1});
    EXPECT_EQ(at360.r, at0.r);
    EXPECT_EQ(at360.g, at0.g);
    EXPECT_EQ(at360.b, at0.b);
    EXPECT_EQ(at0.r, 1.0);
    EXPECT_EQ(at0.g, 0.0);
}

// NaN, negative, infinite and 720 hues all give the hue-0 colour; even -90 counts as 0 rather than
// wrapping to 270.
TEST(ControlHelpers, UndefinedOrOutOfRangeHueCountsAsZeroAndStaysInRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double hues[] = {nan, -1, -90, -400, 720, std::numeric_limits<double>::infinity()};
    for (double h : hues) {
        SCOPED_TRACE(h);
        // With v 0.6 and s 0.8 the smaller components are v * (1 - s) = 0.12, giving (0.6, 0.12,
        // 0.12).
        const RgbaColour c = SGControlHelpers::rgbFromHsv({h, 0.8, 0.6});
        // Hue 0 at saturation 0.8 and value 0.6: (0.6, 0.12, 0.12).
        EXPECT_NEAR(c.r, 0.6, 1e-9);
        EXPECT_NEAR(c.g, 0.12, 1e-9);
        EXPECT_NEAR(c.b, 0.12, 1e-9);
    }
    // Saturation and value outside 0..1 never make a component leave 0..1.
    const RgbaColour wild = SGControlHelpers::rgbFromHsv({200, 3, 2});
    for (double part : {wild.r, wild.g, wild.b}) {
        EXPECT_GE(part, 0.0);
        EXPECT_LE(part, 1.0);
    }
}

}  // namespace
}  // namespace sg2d::extension
