// Layers: the nodes through which a screen receives touches, keys and accelerometer samples, and the
// coloured, gradient and multiplexing layers built on them.
#pragma once

#include <cstdarg>

#include "SGAccelerometer.h"
#include "SGKeyDispatchers.h"
#include "SGNode.h"
#include "SGRenderProtocols.h"
#include "SGTouchDelegate.h"
#include "sgTypes.h"

namespace sg2d {

class SGArray;
class SGScriptHandlerEntry;
class SGTouchScriptHandlerEntry;

enum SGTouchesMode : int {
    kSGTouchesAllAtOnce = 0,
    kSGTouchesOneByOne = 1,
};

class SGLayer : public SGNode, public SGTouchDelegate, public SGAccelerometerDelegate, public SGKeypadDelegate {
public:
    SGLayer();
    ~SGLayer() override;
    static SGLayer* create();

    bool init() override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // Input handlers a screen overrides. A plain layer claims every touch it is offered.
    bool onTouchBegan(SGTouch* touch, SGEvent* event) override;
    void onTouchMoved(SGTouch* touch, SGEvent* event) override;
    void onTouchEnded(SGTouch* touch, SGEvent* event) override;
    void onTouchCancelled(SGTouch* touch, SGEvent* event) override;
    void onTouchesBegan(SGSet* touches, SGEvent* event) override;
    void onTouchesMoved(SGSet* touches, SGEvent* event) override;
    void onTouchesEnded(SGSet* touches, SGEvent* event) override;
    void onTouchesCancelled(SGSet* touches, SGEvent* event) override;
    void onAcceleration(SGAcceleration* acceleration) override;
    void onBackKey() override;
    void onMenuKey() override;

    // The only place that chooses between a targeted and a standard registration.
    virtual void registerWithTouchDispatcher();
    virtual void registerScriptTouchHandler(int handler, bool isMultiTouches = false, int priority = 0,
                                            bool swallowsTouches = false);
    virtual void unregisterScriptTouchHandler();
    virtual bool isTouchEnabled();
    virtual void setTouchEnabled(bool enabled);
    virtual void setTouchMode(int mode);
    virtual int getTouchMode();
    virtual void setTouchPriority(int priority);
    virtual int getTouchPriority();
    virtual bool isAccelerometerEnabled();
    virtual void setAccelerometerEnabled(bool enabled);
    virtual void setAccelerometerInterval(float seconds);
    virtual bool isKeypadEnabled();
    virtual void setKeypadEnabled(bool enabled);

    void registerScriptKeypadHandler(int handler);
    void unregisterScriptKeypadHandler();
    void registerScriptAccelerateHandler(int handler);
    void unregisterScriptAccelerateHandler();
    // Hand a touch event of this layer to an installed script engine; 0 without one.
    int runScriptTouchHandler(int eventType, SGTouch* touch);
    int runScriptTouchesHandler(int eventType, SGSet* touches);

    SGTouchScriptHandlerEntry* getScriptTouchHandlerEntry() const { return m_scriptTouchHandlerEntry; }
    SGScriptHandlerEntry* getScriptKeypadHandlerEntry() const { return m_scriptKeypadHandlerEntry; }
    SGScriptHandlerEntry* getScriptAccelerateHandlerEntry() const { return m_scriptAccelerateHandlerEntry; }

protected:
    bool m_touchEnabled = false;
    bool m_accelerometerEnabled = false;
    bool m_keypadEnabled = false;
    SGTouchScriptHandlerEntry* m_scriptTouchHandlerEntry = nullptr;
    SGScriptHandlerEntry* m_scriptKeypadHandlerEntry = nullptr;
    SGScriptHandlerEntry* m_scriptAccelerateHandlerEntry = nullptr;
    int m_touchPriority = 0;
    int m_touchMode = kSGTouchesAllAtOnce;
};

// A layer with its own colour and opacity that can pass them down to its children.
class SGLayerRGBA : public SGRGBANode<SGLayer> {
public:
    SGLayerRGBA();
    bool init() override;
};

// A solid, optionally translucent rectangle of the layer's content size.
class SGLayerColor : public SGLayerRGBA, public SGBlendProtocol {
public:
    SGLayerColor();
    static SGLayerColor* create();
    static SGLayerColor* createWithColor(const Color4B& color);
    static SGLayerColor* createWithColorAndSize(const Color4B& color, float width, float height);

    bool init() override;
    virtual bool initWithColorAndSize(const Color4B& color, float width, float height);
    virtual bool initWithColor(const Color4B& color);
    BlendFunc getBlendFunc() override;
    void setBlendFunc(BlendFunc blendFunc) override;
    // Recomputes the corner colours from the displayed colour and opacity.
    virtual void updateColor();

    void setContentSize(const SGSize& size) override;
    void draw() override;
    void setOpacity(SGubyte opacity) override;
    void setColor(const Color3B& color) override;

    void changeWidthAndHeight(float width, float height);
    void changeWidth(float width);
    void changeHeight(float height);

    // Corners in the order bottom-left, bottom-right, top-left, top-right.
    const SGPoint* getVertices() const { return m_squareVertices; }
    const Color4F* getVertexColors() const { return m_squareColors; }

protected:
    SGPoint m_squareVertices[4] = {};
    Color4F m_squareColors[4] = {};
    BlendFunc m_blendFunc;
};

// A colour layer whose corners run from a start to an end colour along a direction.
class SGLayerGradient : public SGLayerColor {
public:
    static SGLayerGradient* create();
    static SGLayerGradient* createWithColors(const Color4B& start, const Color4B& end);
    static SGLayerGradient* createWithColorsAndVector(const Color4B& start, const Color4B& end, const SGPoint& v);

    bool init() override;
    virtual bool initWithColors(const Color4B& start, const Color4B& end);
    virtual bool initWithColorsAndVector(const Color4B& start, const Color4B& end, const SGPoint& v);
    virtual const Color3B& getStartColor();
    virtual void setStartColor(const Color3B& color);
    virtual const Color3B& getEndColor();
    virtual void setEndColor(const Color3B& color);
    virtual SGubyte getStartOpacity();
    virtual void setStartOpacity(SGubyte opacity);
    virtual SGubyte getEndOpacity();
    virtual void setEndOpacity(SGubyte opacity);
    virtual const SGPoint& getVector();
    virtual void setVector(const SGPoint& v);
    virtual void setCompressedInterpolation(bool compressed);
    virtual bool isCompressedInterpolation();
    void updateColor() override;

protected:
    Color3B m_endColor = sgBLACK;
    SGubyte m_startOpacity = 255;
    SGubyte m_endOpacity = 255;
    SGPoint m_alongVector;
    bool m_compressedInterpolation = true;
};

// Shows exactly one layer of its list as its child.
class SGLayerMultiplex : public SGLayer {
public:
    ~SGLayerMultiplex() override;
    static SGLayerMultiplex* create();
    // The list ends at the first null.
    static SGLayerMultiplex* createWithLayers(SGLayer* layer, ...);
    static SGLayerMultiplex* createWithLayer(SGLayer* layer);
    static SGLayerMultiplex* createWithArray(SGArray* layers);

    bool initWithLayers(SGLayer* layer, ...);
    bool initWithLayerList(SGLayer* layer, va_list params);
    bool initWithArray(SGArray* layers);

    // Appends; a multiplex made without a list gets one.
    void addLayer(SGLayer* layer);
    // Both refuse (false, nothing changes) an index past the list or a released place.
    bool switchTo(unsigned int n);
    bool switchToAndReleaseMe(unsigned int n);

    unsigned int getEnabledLayerIndex() const { return m_enabledLayer; }
    unsigned int getLayerCount() const;
    // The layer at a place of the list, or null for a released place or an index past the list.
    SGLayer* layerAt(unsigned int n) const;

protected:
    unsigned int m_enabledLayer = 0;
    SGArray* m_layers = nullptr;
};

}  // namespace sg2d
