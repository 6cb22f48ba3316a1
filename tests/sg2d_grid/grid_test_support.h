// Shared set-up of the grid tests: the headless GL target as the window, a fresh director drawing in 2D, a
// scene with the quadrant node, and read-back helpers that name the colours seen.
#pragma once

#include "director_harness.h"
#include <GLES2/gl2.h>

#include <memory>
#include <string>
#include <vector>

#include "SGDirector.h"
#include "SGEGLViewProtocol.h"
#include "SGGrid.h"
#include "SGNode.h"
#include "SGScene.h"
#include "gl_fixture.h"
#include "quadrant_node.h"

namespace sg2d::test {

// A GL view over the fixture's target: design size = frame size, no scaling.
using TargetView = corvane::glfixture::FixtureView;

class GridGLTest : public corvane::glfixture::GLTest, public corvane::glfixture::DirectorHarness {
protected:
    // 128 x 96: a 4 x 4 grid has cells of 32 x 24 pixels, a 3-row grid rows of 32.
    std::pair<int, int> targetSize() const override { return {128, 96}; }

    void SetUp() override {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        now = 100.0;
        startDirector(width(), height());
        if (HasFatalFailure()) return;
        ASSERT_NE(director->getActionManager(), nullptr);
        scene = SGScene::create();
        quad = QuadrantNode::create(SGSize(static_cast<float>(width()), static_cast<float>(height())));
        ASSERT_NE(quad, nullptr) << "the quadrant shader does not build";
        scene->addChild(quad);
        director->runWithScene(scene);
        frame(0);
    }
    void TearDown() override {
        releaseKept();
        stopDirector();
        GLTest::TearDown();
    }
    SGTiledGrid3D* tiledGridOf(SGNode* node) { return dynamic_cast<SGTiledGrid3D*>(node->getGrid()); }
    int width() const { return targetSize().first; }
    int height() const { return targetSize().second; }

    // 'R', 'G', 'B', 'Y' for the quadrant colours, '.' for the black background, '?' for anything else.
    char colourAt(int x, int y) {
        const auto p = target().pixel(x, y);
        if (p[3] != 255) return '?';
        auto level = [](std::uint8_t v) { return v == 255 ? 1 : v == 0 ? 0 : 2; };
        const int r = level(p[0]), g = level(p[1]), b = level(p[2]);
        if (r == 2 || g == 2 || b == 2) return '?';
        static const char names[8] = {'.', 'B', 'G', '?', 'R', '?', 'Y', '?'};
        return names[r * 4 + g * 2 + b];
    }
    // One character per cell of a columns x rows split of the window, top row first, rows separated by '/':
    // the colour at the cell's centre, in lower case when the pixel just inside its bottom-left corner is
    // background (the tile has shrunk), '.' when the centre is background.
    std::string cells(int columns, int rows) {
        std::string picture;
        const int cw = width() / columns, ch = height() / rows;
        for (int j = rows - 1; j >= 0; --j) {
            for (int i = 0; i < columns; ++i) {
                const char centre = colourAt(i * cw + cw / 2, j * ch + ch / 2);
                const char corner = colourAt(i * cw + 1, j * ch + 1);
                char shown = centre;
                if (centre != '.' && centre != '?' && corner == '.') shown = static_cast<char>(centre - 'A' + 'a');
                picture.push_back(shown);
            }
            if (j > 0) picture += '/';
        }
        return picture;
    }

    SGScene* scene = nullptr;
    QuadrantNode* quad = nullptr;
};

// The whole quadrant pattern as cells() shows it for a 4 x 4 split.
inline const char* kWhole4x4 = "BBYY/BBYY/RRGG/RRGG";

}  // namespace sg2d::test
