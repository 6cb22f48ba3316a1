// Shared set-up of the menu tests: the platform's headless GL view as the window (480 x 320 points, one pixel
// each), a fresh director on a stepped clock with a running scene, touches pushed in as SDL events through
// the platform's one event pump, and generated item images.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "SGDirector.h"
#include "SGEGLView.h"
#include "SGEventPump.h"
#include "SGImage.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SGTexture2D.h"
#include "SGTouchDispatcher.h"
#include "geometry_print.h"
#include "gl_fixture.h"


namespace sg2d::test {

using Log = std::vector<std::string>;

// Receives item callbacks; an optional action runs inside the callback.
class Receiver : public SGObject {
public:
    void clicked(SGObject* sender) {
        auto* item = static_cast<SGMenuItem*>(sender);
        log.push_back(name(item) + ":activated");
        if (during) during(item);
    }
    std::string name(SGNode* node) const {
        for (const auto& [n, named] : names) {
            if (named == node) return n;
        }
        return "?";
    }
    std::vector<std::pair<std::string, SGNode*>> names;
    std::function<void(SGMenuItem*)> during;
    Log log;
};

// A plain item that writes down select and unselect.
class LoggingItem : public SGMenuItem {
public:
    static LoggingItem* make(Receiver* receiver, const std::string& name, SGSize size) {
        auto* item = new LoggingItem();
        item->initWithTarget(receiver, menu_selector(Receiver::clicked));
        item->setContentSize(size);
        item->m_receiver = receiver;
        receiver->names.emplace_back(name, item);
        item->autorelease();
        return item;
    }
    void select() override {
        m_receiver->log.push_back(m_receiver->name(this) + ":select");
        SGMenuItem::select();
    }
    void unselect() override {
        m_receiver->log.push_back(m_receiver->name(this) + ":unselect");
        SGMenuItem::unselect();
    }

private:
    Receiver* m_receiver = nullptr;
};

class MenuViewTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 320;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_FALSE(SGDirector::hasSharedDirector()) << "a previous test left a director behind";
        SGViewOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.depthBits = 16;
        std::string error;
        view = SGEGLView::createHeadless(options, &error);
        if (view == nullptr) {
            if (corvane::glfixture::glRequired()) FAIL() << "no GL view (required when CI=true): " << error;
            GTEST_SKIP() << "no GL view on this machine: " << error;
        }
        ASSERT_TRUE(view->makeCurrent());
        SGEventPump::pumpEvents();  // whatever an earlier test left queued
        director = SGDirector::sharedDirector();
        director->setClock([this](double* seconds) {
            *seconds = now;
            return true;
        });
        director->setOpenGLView(view);
        view->setDesignResolutionSize(kWidth, kHeight, kResolutionExactFit);
        director->setProjection(kSGDirectorProjection2D);
        receiver = new Receiver();
        scene = SGScene::create();
        director->runWithScene(scene);
        frame(0);
    }
    void TearDown() override {
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->end();
            SGDirector::sharedDirector()->mainLoop();
        }
        delete SGEGLView::sharedOpenGLView();
        SGEGLViewProtocol::resetTouches();
        if (receiver != nullptr) receiver->release();
    }
    void frame(double dt) {
        now += dt;
        director->mainLoop();
    }
    // A finger event at GL points (origin bottom-left), pushed into SDL's queue and pumped.
    void finger(int phase, float x, float y, std::int64_t id = 1) {
        ASSERT_TRUE(sg_event_injection::pushFinger(phase, id, x / kWidth, (kHeight - y) / kHeight));
        SGEventPump::pumpEvents();
    }
    void tap(float x, float y) {
        finger(0, x, y);
        finger(2, x, y);
    }
    // A menu at the window's centre holding the items; item positions are relative to the centre.
    SGMenu* addMenu(std::initializer_list<std::pair<SGMenuItem*, SGPoint>> items, SGNode* parent = nullptr) {
        SGMenu* menu = SGMenu::create();
        for (const auto& [item, at] : items) {
            item->setPosition(at);
            menu->addChild(item);
        }
        (parent != nullptr ? parent : scene)->addChild(menu);
        return menu;
    }
    std::array<std::uint8_t, 4> pixel(int x, int y) {
        const auto bytes = view->readPixels(x, y, 1, 1);
        return {bytes[0], bytes[1], bytes[2], bytes[3]};
    }

    SGEGLView* view = nullptr;
    SGDirector* director = nullptr;
    SGScene* scene = nullptr;
    Receiver* receiver = nullptr;
    double now = 100.0;
};

// A texture of one opaque colour (held by the autorelease pool).
inline SGTexture2D* solidTexture(int w, int h, Color3B c) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {c.r, c.g, c.b, 255});
    auto* texture = new SGTexture2D();
    texture->initWithData(pixels.data(), kTexturePixelFormat_RGBA8888, unsigned(w), unsigned(h),
                          SGSize(float(w), float(h)));
    texture->autorelease();
    return texture;
}

inline SGSprite* solidSprite(int w, int h, Color3B c) { return SGSprite::createWithTexture(solidTexture(w, h, c)); }

// Small generated PNG images of one colour each, in a folder removed at the end.
class ImageFolder {
public:
    ImageFolder() {
        char pattern[] = "/tmp/sg2d_menus_XXXXXX";
        if (const char* made = mkdtemp(pattern)) path = made;
    }
    ~ImageFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string write(const std::string& name, int w, int h, Color3B c) const {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {c.r, c.g, c.b, 255});
        auto* image = new SGImage();
        bool ok = image->initWithImageData(pixels.data(), int(pixels.size()), SGImage::kImageFormatRawData, w, h, 8);
        const std::string file = path + "/" + name;
        ok = ok && image->saveToFile(file.c_str(), false);
        image->release();
        return ok ? file : std::string();
    }
    std::string path;
};

}  // namespace sg2d::test
