/*
 * Builds the root node the director runs: its anchor is centred but ignored for positioning, its
 * content size is the window size, and create() deletes it and returns null when there is no
 * director.
 */
#include "SGScene.h"

#include "SGDirector.h"

namespace sg2d {

SGScene::SGScene() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(SGPoint(0.5f, 0.5f));
}

SGScene* SGScene::create() {
    auto* scene = new SGScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool SGScene::init() {
    SGDirector* director = SGDirector::sharedDirector();
    if (director == nullptr) return false;
    setContentSize(director->getWinSize());
    return true;
}

}  // namespace sg2d
