// Shared set-up of the grid tests: the headless GL target as the window, a fresh director drawing in 2D, a
// scene with the quadrant node, and read-back helpers that name the colours seen.
#pragma once

#include "fixture_view.h"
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

class GridGLTest : public corvane::glfixture::GLTest {
protected:
    // 128 x 96: a 4 x 4 grid has cells of 32 x 24 pixels, a 3-row grid rows of 32.
    std::pair<int, int> targetSize() const override { return {128, 96}; }

    void SetUp() override {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_FALSE(SGDirector::hasSharedDirector()) << "a previous test left a director behind";
        director = SGDirector::sharedDirector();
        director->setClock([this](double* seconds) {
            *seconds = now;
            return true;
        });
        ASSERT_NE(director->getActionManager(), nullptr);
        view = std::make_unique<TargetView>(static_cast<float>(width()), static_cast<float>(height()));
        director->setOpenGLView(view.get());
        director->setProjection(kSGDirectorProjection2D);
        scene = SGScene::create();
        quad = QuadrantNode::create(SGSize(static_cast<float>(width()), static_cast<float>(height())));
        ASSERT_NE(quad, nullptr) << "the quadrant shader does not build";
        scene->addChild(quad);
        director->runWithScene(scene);
        frame(0);
    }
    void TearDown() override {
        for (SGObject* object : kept) object->release();
        kept.clear();
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->end();
            SGDirector::sharedDirector()->mainLoop();
        }
        GLTest::TearDown();
    }
    // Keeps an autoreleased object alive across frames until the test ends.
    template <class T>
    T* keep(T* object) {
        if (object != nullptr) {
            object->retain();
            kept.push_back(object);
        }
        return object;
    }
    SGTiledGrid3D* tiledGridOf(SGNode* node) { return dynamic_cast<SGTiledGrid3D*>(node->getGrid()); }
    int width() const { return targetSize().first; }
    int height() const { return targetSize().second; }
    void frame(double dt) {
        now += dt;
        director->mainLoop();
    }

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

    SGDirector* director = nullptr;
    std::unique_ptr<TargetView> view;
    SGScene* scene = nullptr;
    QuadrantNode* quad = nullptr;
    double now = 100.0;
    std::vector<SGObject*> kept;
};

// The whole quadrant pattern as cells() shows it for a 4 x 4 split.
inline const char* kWhole4x4 = "BBYY/BBYY/RRGG/RRGG";

}  // namespace sg2d::test
