// Scene transitions: a scene the director runs in place of the scene to be shown. It draws the outgoing and
// the incoming scene while actions animate them, forwards their enter and exit notifications, and when its
// animation ends asks the director to replace it by the incoming scene. Touch delivery is off meanwhile.
#pragma once

#include "SGDirector.h"
#include "SGScene.h"
#include "sgTypes.h"

namespace sg2d {

class SGActionInterval;
class SGFiniteTimeAction;

// Tag of the colour layer the fades add to themselves.
constexpr int kSGSceneFadeTag = static_cast<int>(0xFADEFADEu);

enum SGTransitionOrientation : int {
    kSGTransitionOrientationLeftOver = 0,
    kSGTransitionOrientationRightOver = 1,
    kSGTransitionOrientationUpOver = 0,
    kSGTransitionOrientationDownOver = 1,
};

class SGTransitionScene : public SGScene, public SGTransitionSceneProtocol {
public:
    SGTransitionScene() = default;
    ~SGTransitionScene() override;

    // Null for a null incoming scene, or one that is already the running scene.
    static SGTransitionScene* create(float duration, SGScene* scene);

    // False when the scene cannot be initialised or the incoming scene is unusable (see create).
    virtual bool initWithDuration(float duration, SGScene* scene);
    // Sets whether the incoming scene is drawn over the outgoing one.
    virtual void chooseSceneOrder();

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void draw() override;
    // Only the incoming scene: a scene that replaces the transition before its end is entered by the director.
    bool hasEnteredScene(SGNode* scene) const override { return scene == m_inScene; }

    // The end of every animation: both scenes back to rest, the incoming one shown, the replacement scheduled.
    void finish();
    // Next scheduler tick after finish: the director replaces the transition by the incoming scene.
    void installIncomingScene(float dt);
    // The mid-point swap of the fades and the splits.
    void hideOutShowIn();

    SGScene* getInScene() const { return m_inScene; }
    SGScene* getOutScene() const { return m_outScene; }
    float getDuration() const { return m_duration; }
    bool isInSceneOnTop() const { return m_isInSceneOnTop; }
    bool isSendCleanupToScene() const { return m_sendCleanupToScene; }

protected:
    SGScene* m_inScene = nullptr;
    SGScene* m_outScene = nullptr;
    float m_duration = 0.f;
    bool m_isInSceneOnTop = false;
    bool m_sendCleanupToScene = false;
    // The incoming scene was handed to the director; until then the transition alone holds it.
    bool m_installed = false;
    SGGridProtocol* m_outSceneGrid = nullptr;  // the outgoing scene's own grid, before the animation
};

class SGTransitionSceneOriented : public SGTransitionScene {
public:
    // Null only for an unusable incoming scene; otherwise the object whatever its initialisation gave.
    static SGTransitionSceneOriented* create(float duration, SGScene* scene, int orientation);
    // True in every case; the orientation is stored only when the base initialisation succeeded.
    virtual bool initWithDurationAndOrientation(float duration, SGScene* scene, int orientation);
    int getOrientation() const { return m_orientation; }

protected:
    int m_orientation = 0;
};

class SGTransitionEaseScene {
public:
    virtual ~SGTransitionEaseScene() = default;
    // The action to run: wrapped in the class's easing, or unchanged.
    virtual SGActionInterval* easeAction(SGActionInterval* action) = 0;
};

#define SG_TRANSITION_CREATE(Class) static Class* create(float duration, SGScene* scene);

class SGTransitionRotoZoom : public SGTransitionScene {
public:
    SG_TRANSITION_CREATE(SGTransitionRotoZoom)
    void onEnter() override;
};

class SGTransitionJumpZoom : public SGTransitionScene {
public:
    SG_TRANSITION_CREATE(SGTransitionJumpZoom)
    void onEnter() override;
};

// The incoming scene moves in from the left over the still outgoing scene.
class SGTransitionMoveInL : public SGTransitionScene, public SGTransitionEaseScene {
public:
    SG_TRANSITION_CREATE(SGTransitionMoveInL)
    virtual void placeScenes();
    virtual SGActionInterval* createMoveAction();
    SGActionInterval* easeAction(SGActionInterval* action) override;
    void onEnter() override;
};

class SGTransitionMoveInR : public SGTransitionMoveInL {
public:
    SG_TRANSITION_CREATE(SGTransitionMoveInR)
    void placeScenes() override;
};

class SGTransitionMoveInT : public SGTransitionMoveInL {
public:
    SG_TRANSITION_CREATE(SGTransitionMoveInT)
    void placeScenes() override;
};

class SGTransitionMoveInB : public SGTransitionMoveInL {
public:
    SG_TRANSITION_CREATE(SGTransitionMoveInB)
    void placeScenes() override;
};

// Both scenes slide together, the outgoing one out of the window.
class SGTransitionSlideInL : public SGTransitionScene, public SGTransitionEaseScene {
public:
    SG_TRANSITION_CREATE(SGTransitionSlideInL)
    virtual void placeScenes();
    virtual SGActionInterval* createMoveAction();
    SGActionInterval* easeAction(SGActionInterval* action) override;
    void onEnter() override;
    void chooseSceneOrder() override;
};

class SGTransitionSlideInR : public SGTransitionSlideInL {
public:
    SG_TRANSITION_CREATE(SGTransitionSlideInR)
    void placeScenes() override;
    SGActionInterval* createMoveAction() override;
    void chooseSceneOrder() override;
};

class SGTransitionSlideInT : public SGTransitionSlideInL {
public:
    SG_TRANSITION_CREATE(SGTransitionSlideInT)
    void placeScenes() override;
    SGActionInterval* createMoveAction() override;
    void chooseSceneOrder() override;
};

class SGTransitionSlideInB : public SGTransitionSlideInL {
public:
    SG_TRANSITION_CREATE(SGTransitionSlideInB)
    void placeScenes() override;
    SGActionInterval* createMoveAction() override;
    void chooseSceneOrder() override;
};

class SGTransitionShrinkGrow : public SGTransitionScene, public SGTransitionEaseScene {
public:
    SG_TRANSITION_CREATE(SGTransitionShrinkGrow)
    SGActionInterval* easeAction(SGActionInterval* action) override;
    void onEnter() override;
};

// The flips: the scenes turn about the vertical (X), horizontal (Y) or a diagonal (angular) axis, the zoom
// forms shrinking on the way.
#define SG_TRANSITION_ORIENTED(Class)                                                       \
    class Class : public SGTransitionSceneOriented {                                        \
    public:                                                                                 \
        static Class* createWithOrientation(float duration, SGScene* scene, int orientation); \
        static Class* create(float duration, SGScene* scene);                               \
        void onEnter() override;                                                            \
    };

SG_TRANSITION_ORIENTED(SGTransitionFlipX)
SG_TRANSITION_ORIENTED(SGTransitionFlipY)
SG_TRANSITION_ORIENTED(SGTransitionFlipAngular)
SG_TRANSITION_ORIENTED(SGTransitionZoomFlipX)
SG_TRANSITION_ORIENTED(SGTransitionZoomFlipY)
SG_TRANSITION_ORIENTED(SGTransitionZoomFlipAngular)

#undef SG_TRANSITION_ORIENTED

// Through a colour: the colour covers the outgoing scene, the scenes swap, the colour uncovers the new one.
class SGTransitionFade : public SGTransitionScene {
public:
    // Null only for an unusable incoming scene; otherwise the object whatever its initialisation gave.
    static SGTransitionFade* createWithColor(float duration, SGScene* scene, const Color3B& color);
    static SGTransitionFade* create(float duration, SGScene* scene);
    virtual bool initWithDurationAndColor(float duration, SGScene* scene, const Color3B& color);
    bool initWithDuration(float duration, SGScene* scene) override;
    void onEnter() override;
    void onExit() override;
    const Color4B& getColor() const { return m_color; }

protected:
    Color4B m_color;
};

// The outgoing scene, frozen into a texture at the start, fades out over the frozen incoming scene. When the
// textures cannot be made the transition ends at once.
class SGTransitionCrossFade : public SGTransitionScene {
public:
    SG_TRANSITION_CREATE(SGTransitionCrossFade)
    void onEnter() override;
    void onExit() override;
    void draw() override;
};

class SGTransitionTurnOffTiles : public SGTransitionScene, public SGTransitionEaseScene {
public:
    SG_TRANSITION_CREATE(SGTransitionTurnOffTiles)
    SGActionInterval* easeAction(SGActionInterval* action) override;
    void onEnter() override;
    void chooseSceneOrder() override;
};

class SGTransitionSplitCols : public SGTransitionScene, public SGTransitionEaseScene {
public:
    SG_TRANSITION_CREATE(SGTransitionSplitCols)
    virtual SGActionInterval* createSplitAction();
    SGActionInterval* easeAction(SGActionInterval* action) override;
    void onEnter() override;
};

class SGTransitionSplitRows : public SGTransitionSplitCols {
public:
    SG_TRANSITION_CREATE(SGTransitionSplitRows)
    SGActionInterval* createSplitAction() override;
};

// Tiles of the outgoing scene fade away in a sweep, showing the incoming scene under it.
class SGTransitionFadeTR : public SGTransitionScene, public SGTransitionEaseScene {
public:
    SG_TRANSITION_CREATE(SGTransitionFadeTR)
    virtual SGActionInterval* createTileAction(const SGSize& gridSize);
    SGActionInterval* easeAction(SGActionInterval* action) override;
    void onEnter() override;
    void chooseSceneOrder() override;
};

class SGTransitionFadeBL : public SGTransitionFadeTR {
public:
    SG_TRANSITION_CREATE(SGTransitionFadeBL)
    SGActionInterval* createTileAction(const SGSize& gridSize) override;
};

class SGTransitionFadeUp : public SGTransitionFadeTR {
public:
    SG_TRANSITION_CREATE(SGTransitionFadeUp)
    SGActionInterval* createTileAction(const SGSize& gridSize) override;
};

class SGTransitionFadeDown : public SGTransitionFadeTR {
public:
    SG_TRANSITION_CREATE(SGTransitionFadeDown)
    SGActionInterval* createTileAction(const SGSize& gridSize) override;
};

#undef SG_TRANSITION_CREATE

// The grid of the tile transitions for a window: (truncation of width / height x 12, 12).
SGSize sgTransitionTileGridSize(const SGSize& window);

}  // namespace sg2d
