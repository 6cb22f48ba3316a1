/*
 * Implements the layer nodes: SGLayer ties a node to touch, keypad and accelerometer input through
 * the director's dispatchers and passes those events to an installed script engine; SGLayerColor
 * draws one coloured quad; SGLayerGradient colours that quad's four corners along a vector;
 * SGLayerMultiplex keeps a list of layers and shows one of them as its child. The create functions
 * build with new, run an init and pass the result to finishCreate. Input registration follows the
 * running state: setters reach a dispatcher only while the node runs, and onEnter and onExit
 * register or unregister according to the stored flags. Colour changes go through the virtual
 * updateColor, which refills the per-corner colours that draw hands to GL.
 */
#include "SGLayer.h"

#include <GLES2/gl2.h>

#include <cmath>

#include "SGArray.h"
#include "SGDirector.h"
#include "SGGLProgram.h"
#include "SGGLStateCache.h"
#include "SGScriptSupport.h"
#include "SGShaderCache.h"
#include "SGTouchDispatcher.h"

namespace sg2d {

namespace {

// The init result is evaluated as an argument before this runs. On failure the object is deleted
// and null returned; on success it is autoreleased, so the caller receives it without owning a
// reference.
template <class T>
T* finishCreate(T* object, bool ok) {
    if (!ok) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

// These helpers ask the shared director on every call rather than caching, so callers check each
// result for null.
SGTouchDispatcher* touchDispatcher() { return SGDirector::sharedDirector()->getTouchDispatcher(); }
SGKeypadDispatcher* keypadDispatcher() { return SGDirector::sharedDirector()->getKeypadDispatcher(); }
SGAccelerometer* accelerometer() { return SGDirector::sharedDirector()->getAccelerometer(); }

// With no accelerometer this does nothing; a null delegate detaches the layer.
void setAccelerometerDelegate(SGAccelerometerDelegate* delegate) {
    if (SGAccelerometer* a = accelerometer()) a->setDelegate(delegate);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// SGLayer

SGLayer::SGLayer() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(SGPoint(0.5f, 0.5f));
}

// Each entry was retained when its handler was registered, so the layer owns one reference to
// each.
SGLayer::~SGLayer() {
    SG_SAFE_RELEASE(m_scriptTouchHandlerEntry);
    SG_SAFE_RELEASE(m_scriptKeypadHandlerEntry);
    SG_SAFE_RELEASE(m_scriptAccelerateHandlerEntry);
}

SGLayer* SGLayer::create() {
    auto* layer = new SGLayer();
    return finishCreate(layer, layer->init());
}

// Fails only when there is no director. Touch and accelerometer flags are reset here, while the
// keypad flag keeps its value.
bool SGLayer::init() {
    SGDirector* director = SGDirector::sharedDirector();
    if (director == nullptr) return false;
    setContentSize(director->getWinSize());
    m_touchEnabled = false;
    m_accelerometerEnabled = false;
    return true;
}

// A script touch entry overrides the layer's own settings: multi-touch entries register as a
// standard delegate at priority 0, others as targeted with the entry's priority and swallow flag.
// Without an entry, kSGTouchesAllAtOnce picks a standard delegate at priority 0, and any other
// mode a targeted one at m_touchPriority that always swallows.
void SGLayer::registerWithTouchDispatcher() {
    SGTouchDispatcher* dispatcher = touchDispatcher();
    if (dispatcher == nullptr) return;
    if (m_scriptTouchHandlerEntry != nullptr) {
        if (m_scriptTouchHandlerEntry->isMultiTouches()) {
            dispatcher->addStandardDelegate(this, 0);
        } else {
            dispatcher->addTargetedDelegate(this, m_scriptTouchHandlerEntry->getPriority(),
                                            m_scriptTouchHandlerEntry->getSwallowsTouches());
        }
    } else if (m_touchMode == kSGTouchesAllAtOnce) {
        dispatcher->addStandardDelegate(this, 0);
    } else {
        dispatcher->addTargetedDelegate(this, m_touchPriority, true);
    }
}

// The old entry is released first, so at most one exists. The entry is read only by
// registerWithTouchDispatcher, so a new entry changes how the layer registers only at its next
// enable or onEnter.
void SGLayer::registerScriptTouchHandler(int handler, bool isMultiTouches, int priority, bool swallowsTouches) {
    unregisterScriptTouchHandler();
    m_scriptTouchHandlerEntry = SGTouchScriptHandlerEntry::create(handler, isMultiTouches, priority, swallowsTouches);
    SG_SAFE_RETAIN(m_scriptTouchHandlerEntry);
}

void SGLayer::unregisterScriptTouchHandler() { SG_SAFE_RELEASE_NULL(m_scriptTouchHandlerEntry); }

void SGLayer::registerScriptKeypadHandler(int handler) {
    unregisterScriptKeypadHandler();
    m_scriptKeypadHandlerEntry = SGScriptHandlerEntry::create(handler);
    SG_SAFE_RETAIN(m_scriptKeypadHandlerEntry);
}

void SGLayer::unregisterScriptKeypadHandler() { SG_SAFE_RELEASE_NULL(m_scriptKeypadHandlerEntry); }

void SGLayer::registerScriptAccelerateHandler(int handler) {
    unregisterScriptAccelerateHandler();
    m_scriptAccelerateHandlerEntry = SGScriptHandlerEntry::create(handler);
    SG_SAFE_RETAIN(m_scriptAccelerateHandlerEntry);
}

void SGLayer::unregisterScriptAccelerateHandler() { SG_SAFE_RELEASE_NULL(m_scriptAccelerateHandlerEntry); }

// Without an installed engine this returns 0, which onTouchBegan turns into declining the touch.
int SGLayer::runScriptTouchHandler(int eventType, SGTouch* touch) {
    SGScriptEngineProtocol* engine = SGScriptEngineManager::installedEngine();
    return engine != nullptr ? engine->executeLayerTouchEvent(this, eventType, touch) : 0;
}

int SGLayer::runScriptTouchesHandler(int eventType, SGSet* touches) {
    SGScriptEngineProtocol* engine = SGScriptEngineManager::installedEngine();
    return engine != nullptr ? engine->executeLayerTouchesEvent(this, eventType, touches) : 0;
}

bool SGLayer::isTouchEnabled() { return m_touchEnabled; }

// The flag is stored even when the node is not running; onEnter reads it later. The early return
// for an unchanged value keeps the layer from being registered twice.
void SGLayer::setTouchEnabled(bool enabled) {
    if (enabled == m_touchEnabled) return;
    m_touchEnabled = enabled;
    if (!m_running) return;
    if (enabled) {
        registerWithTouchDispatcher();
    } else if (SGTouchDispatcher* dispatcher = touchDispatcher()) {
        dispatcher->removeDelegate(this);
    }
}

// Turning touch off and on again removes the delegate and registers it anew, so the new mode takes
// effect at once; while touch is disabled only the field changes.
void SGLayer::setTouchMode(int mode) {
    if (mode == m_touchMode) return;
    m_touchMode = mode;
    if (m_touchEnabled) {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

int SGLayer::getTouchMode() { return m_touchMode; }

// Same re-registration as setTouchMode, so the dispatcher sees the new priority.
void SGLayer::setTouchPriority(int priority) {
    if (priority == m_touchPriority) return;
    m_touchPriority = priority;
    if (m_touchEnabled) {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

int SGLayer::getTouchPriority() { return m_touchPriority; }

bool SGLayer::isAccelerometerEnabled() { return m_accelerometerEnabled; }

// While running, enabling makes this layer the accelerometer's delegate and disabling clears it.
void SGLayer::setAccelerometerEnabled(bool enabled) {
    if (enabled == m_accelerometerEnabled) return;
    m_accelerometerEnabled = enabled;
    if (m_running) setAccelerometerDelegate(enabled ? this : nullptr);
}

// The interval is passed on only while enabled and running; otherwise it is dropped, not kept for
// a later onEnter.
void SGLayer::setAccelerometerInterval(float seconds) {
    if (!m_accelerometerEnabled || !m_running) return;
    if (SGAccelerometer* a = accelerometer()) a->setAccelerometerInterval(seconds);
}

bool SGLayer::isKeypadEnabled() { return m_keypadEnabled; }

// Same pattern as setTouchEnabled: the flag is always stored, and the keypad dispatcher is changed
// only while running.
void SGLayer::setKeypadEnabled(bool enabled) {
    if (enabled == m_keypadEnabled) return;
    m_keypadEnabled = enabled;
    if (!m_running) return;
    if (SGKeypadDispatcher* dispatcher = keypadDispatcher()) {
        if (enabled) {
            dispatcher->addDelegate(this);
        } else {
            dispatcher->removeDelegate(this);
        }
    }
}

void SGLayer::onEnter() {
    // Registered before the children enter, so a child's own registration at the same priority comes later.
    if (m_touchEnabled) registerWithTouchDispatcher();
    SGNode::onEnter();
    // Accelerometer and keypad are attached after the children have entered.
    if (m_accelerometerEnabled) setAccelerometerDelegate(this);
    if (m_keypadEnabled) {
        if (SGKeypadDispatcher* dispatcher = keypadDispatcher()) dispatcher->addDelegate(this);
    }
}

// The accelerometer delegate is set again once a transition ends, with the same value onEnter set.
void SGLayer::onEnterTransitionDidFinish() {
    if (m_accelerometerEnabled) setAccelerometerDelegate(this);
    SGNode::onEnterTransitionDidFinish();
}

// Mirrors onEnter; the flags stay set, so entering again restores the same registrations.
void SGLayer::onExit() {
    if (m_touchEnabled) {
        if (SGTouchDispatcher* dispatcher = touchDispatcher()) dispatcher->removeDelegate(this);
    }
    if (m_accelerometerEnabled) setAccelerometerDelegate(nullptr);
    if (m_keypadEnabled) {
        if (SGKeypadDispatcher* dispatcher = keypadDispatcher()) dispatcher->removeDelegate(this);
    }
    SGNode::onExit();
}

// Without a script type every targeted touch is claimed; with one, the script's nonzero result
// claims it.
bool SGLayer::onTouchBegan(SGTouch* touch, SGEvent*) {
    if (m_scriptType != kSGScriptTypeNone) return runScriptTouchHandler(kSGTouchBegan, touch) != 0;
    return true;
}

void SGLayer::onTouchMoved(SGTouch* touch, SGEvent*) {
    if (m_scriptType != kSGScriptTypeNone) runScriptTouchHandler(kSGTouchMoved, touch);
}

void SGLayer::onTouchEnded(SGTouch* touch, SGEvent*) {
    if (m_scriptType != kSGScriptTypeNone) runScriptTouchHandler(kSGTouchEnded, touch);
}

void SGLayer::onTouchCancelled(SGTouch* touch, SGEvent*) {
    if (m_scriptType != kSGScriptTypeNone) runScriptTouchHandler(kSGTouchCancelled, touch);
}

void SGLayer::onTouchesBegan(SGSet* touches, SGEvent*) {
    if (m_scriptType != kSGScriptTypeNone) runScriptTouchesHandler(kSGTouchBegan, touches);
}

void SGLayer::onTouchesMoved(SGSet* touches, SGEvent*) {
    if (m_scriptType != kSGScriptTypeNone) runScriptTouchesHandler(kSGTouchMoved, touches);
}

void SGLayer::onTouchesEnded(SGSet* touches, SGEvent*) {
    if (m_scriptType != kSGScriptTypeNone) runScriptTouchesHandler(kSGTouchEnded, touches);
}

void SGLayer::onTouchesCancelled(SGSet* touches, SGEvent*) {
    if (m_scriptType != kSGScriptTypeNone) runScriptTouchesHandler(kSGTouchCancelled, touches);
}

// Acceleration reaches the script engine only when the layer has a script type and an engine is
// installed.
void SGLayer::onAcceleration(SGAcceleration* acceleration) {
    if (m_scriptType == kSGScriptTypeNone) return;
    if (SGScriptEngineProtocol* engine = SGScriptEngineManager::installedEngine()) {
        engine->executeAccelerometerEvent(this, acceleration);
    }
}

// The back key goes to the script when a keypad handler is registered or the layer is object-bound
// to a script; the menu key below needs a registered handler.
void SGLayer::onBackKey() {
    if (m_scriptKeypadHandlerEntry == nullptr && m_scriptType != kSGScriptTypeObjectBound) return;
    if (SGScriptEngineProtocol* engine = SGScriptEngineManager::installedEngine()) {
        engine->executeLayerKeypadEvent(this, kTypeBackClicked);
    }
}

void SGLayer::onMenuKey() {
    if (m_scriptKeypadHandlerEntry == nullptr) return;
    if (SGScriptEngineProtocol* engine = SGScriptEngineManager::installedEngine()) {
        engine->executeLayerKeypadEvent(this, kTypeMenuClicked);
    }
}

// ---------------------------------------------------------------------------------------------------------
// SGLayerRGBA

SGLayerRGBA::SGLayerRGBA() = default;

bool SGLayerRGBA::init() {
    if (!SGLayer::init()) return false;
    resetRGBA();
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// SGLayerColor

SGLayerColor::SGLayerColor() {
    // initWithColorAndSize replaces this blend with GL_SRC_ALPHA source whenever SGLayer::init
    // succeeds.
    m_blendFunc.src = GL_ONE;
    m_blendFunc.dst = GL_ONE_MINUS_SRC_ALPHA;
}

SGLayerColor* SGLayerColor::create() {
    auto* layer = new SGLayerColor();
    return finishCreate(layer, layer->init());
}

SGLayerColor* SGLayerColor::createWithColor(const Color4B& color) {
    auto* layer = new SGLayerColor();
    return finishCreate(layer, layer->initWithColor(color));
}

SGLayerColor* SGLayerColor::createWithColorAndSize(const Color4B& color, float width, float height) {
    auto* layer = new SGLayerColor();
    return finishCreate(layer, layer->initWithColorAndSize(color, width, height));
}

// The default is transparent black at window size.
bool SGLayerColor::init() {
    const SGSize size = SGDirector::sharedDirector()->getWinSize();
    return initWithColorAndSize(Color4B(0, 0, 0, 0), size.width, size.height);
}

// Returns true whatever initWithColorAndSize reports; that function also returns true when
// SGLayer::init fails, leaving colour, size and shader unset.
bool SGLayerColor::initWithColor(const Color4B& color) {
    const SGSize size = SGDirector::sharedDirector()->getWinSize();
    initWithColorAndSize(color, size.width, size.height);
    return true;
}

bool SGLayerColor::initWithColorAndSize(const Color4B& color, float width, float height) {
    if (SGLayer::init()) {
        m_blendFunc.src = GL_SRC_ALPHA;
        m_blendFunc.dst = GL_ONE_MINUS_SRC_ALPHA;
        m_displayedColor = m_realColor = Color3B(color.r, color.g, color.b);
        m_displayedOpacity = m_realOpacity = color.a;
        // The corners start at the origin; setContentSize then fills the three that depend on
        // size, and corner 0 stays at (0,0).
        for (SGPoint& v : m_squareVertices) v = SGPoint(0.f, 0.f);
        updateColor();
        setContentSize(SGSize(width, height));
        setShaderProgram(SGShaderCache::sharedShaderCache()->programForKey(kShader_PositionColor));
    }
    return true;
}

BlendFunc SGLayerColor::getBlendFunc() { return m_blendFunc; }
void SGLayerColor::setBlendFunc(BlendFunc blendFunc) { m_blendFunc = blendFunc; }

// Channels move from 0–255 to 0–1, so opacity 128 gives alpha about 0.502; all four corners get
// the same colour.
void SGLayerColor::updateColor() {
    const Color4F colour(m_displayedColor.r / 255.f, m_displayedColor.g / 255.f, m_displayedColor.b / 255.f,
                         m_displayedOpacity / 255.f);
    for (Color4F& c : m_squareColors) c = colour;
}

// Corners are ordered (0,0), (w,0), (0,h), (w,h), so the four-vertex triangle strip draws two
// triangles covering the rectangle. Corner 1 keeps y 0 and corner 2 keeps x 0 from init.
void SGLayerColor::setContentSize(const SGSize& size) {
    m_squareVertices[1].x = size.width;
    m_squareVertices[2].y = size.height;
    m_squareVertices[3] = SGPoint(size.width, size.height);
    SGLayerRGBA::setContentSize(size);
}

void SGLayerColor::changeWidthAndHeight(float width, float height) { setContentSize(SGSize(width, height)); }
void SGLayerColor::changeWidth(float width) { setContentSize(SGSize(width, m_contentSize.height)); }
void SGLayerColor::changeHeight(float height) { setContentSize(SGSize(m_contentSize.width, height)); }

// Without a shader program nothing is drawn. The attribute pointers address the member arrays
// directly, so they must hold current data when this runs.
void SGLayerColor::draw() {
    SGGLProgram* program = getShaderProgram();
    if (program == nullptr) return;
    glStateEnable(m_glServerState);
    program->use();
    program->setUniformsForBuiltins();
    glStateEnableVertexAttribs(kVertexAttribFlag_Position | kVertexAttribFlag_Color);
    glVertexAttribPointer(kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, m_squareVertices);
    glVertexAttribPointer(kVertexAttrib_Color, 4, GL_FLOAT, GL_FALSE, 0, m_squareColors);
    glStateBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++sgDrawCallCount;
}

// The base setter changes the displayed values first; updateColor then copies them into the corner
// colours.
void SGLayerColor::setOpacity(SGubyte opacity) {
    SGLayerRGBA::setOpacity(opacity);
    updateColor();
}

void SGLayerColor::setColor(const Color3B& color) {
    SGLayerRGBA::setColor(color);
    updateColor();
}

// ---------------------------------------------------------------------------------------------------------
// SGLayerGradient

SGLayerGradient* SGLayerGradient::create() {
    auto* layer = new SGLayerGradient();
    return finishCreate(layer, layer->init());
}

SGLayerGradient* SGLayerGradient::createWithColors(const Color4B& start, const Color4B& end) {
    auto* layer = new SGLayerGradient();
    return finishCreate(layer, layer->initWithColors(start, end));
}

SGLayerGradient* SGLayerGradient::createWithColorsAndVector(const Color4B& start, const Color4B& end,
                                                            const SGPoint& v) {
    auto* layer = new SGLayerGradient();
    return finishCreate(layer, layer->initWithColorsAndVector(start, end, v));
}

// Both ends default to opaque black.
bool SGLayerGradient::init() { return initWithColors(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255)); }

// The default vector (0,-1) puts the start colour at the top edge and the end colour at the
// bottom.
bool SGLayerGradient::initWithColors(const Color4B& start, const Color4B& end) {
    return initWithColorsAndVector(start, end, SGPoint(0.f, -1.f));
}

// End colour, opacities and vector are stored before initWithColor because that chain reaches the
// virtual updateColor, which reads them. The start colour becomes the node colour at opacity 255,
// and its real alpha lives in m_startOpacity.
bool SGLayerGradient::initWithColorsAndVector(const Color4B& start, const Color4B& end, const SGPoint& v) {
    m_endColor = Color3B(end.r, end.g, end.b);
    m_endOpacity = end.a;
    m_startOpacity = start.a;
    m_alongVector = v;
    m_compressedInterpolation = true;
    return SGLayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255));
}

// A zero-length vector stops after the flat fill from the base class. Otherwise the unit vector is
// scaled in compressed mode so |x|+|y| equals √2: (0,-1) becomes (0,-1.414), giving t = 0 at the
// bottom corners and 1 at the top, while uncompressed gives 0.146 and 0.854, so the ends are never
// reached. A diagonal (1,1) is unchanged by the scaling and puts the start at bottom-left, t = 1,
// and the end at top-right.
void SGLayerGradient::updateColor() {
    SGLayerColor::updateColor();
    const float h = std::sqrt(m_alongVector.x * m_alongVector.x + m_alongVector.y * m_alongVector.y);
    if (h == 0.f) return;
    constexpr float c = 1.4142135f;
    SGPoint u(m_alongVector.x / h, m_alongVector.y / h);
    if (m_compressedInterpolation) {
        const float k = c / (std::fabs(u.x) + std::fabs(u.y));
        u = SGPoint(u.x * k, u.y * k);
    }
    // Node opacity scales both end alphas; start opacity 255 with node opacity 128 gives start
    // alpha about 0.502.
    const float f = m_displayedOpacity / 255.f;
    const Color4F s(m_displayedColor.r / 255.f, m_displayedColor.g / 255.f, m_displayedColor.b / 255.f,
                    m_startOpacity * f / 255.f);
    const Color4F e(m_endColor.r / 255.f, m_endColor.g / 255.f, m_endColor.b / 255.f, m_endOpacity * f / 255.f);
    const float t[4] = {(c + u.x + u.y) / (2.f * c), (c - u.x + u.y) / (2.f * c), (c + u.x - u.y) / (2.f * c),
                        (c - u.x - u.y) / (2.f * c)};
    // E + (S - E) t, written so that t = 1 and t = 0 give the end colours exactly.
    for (int i = 0; i < 4; ++i) {
        const float k = t[i], j = 1.f - t[i];
        m_squareColors[i] = Color4F(s.r * k + e.r * j, s.g * k + e.g * j, s.b * k + e.b * j, s.a * k + e.a * j);
    }
}

// The start colour is the node colour, so setStartColor goes through setColor, which calls the
// virtual updateColor.
const Color3B& SGLayerGradient::getStartColor() { return getColor(); }
void SGLayerGradient::setStartColor(const Color3B& color) { setColor(color); }
const Color3B& SGLayerGradient::getEndColor() { return m_endColor; }

void SGLayerGradient::setEndColor(const Color3B& color) {
    m_endColor = color;
    updateColor();
}

SGubyte SGLayerGradient::getStartOpacity() { return m_startOpacity; }

// Each gradient setter recomputes the corner colours at once.
void SGLayerGradient::setStartOpacity(SGubyte opacity) {
    m_startOpacity = opacity;
    updateColor();
}

SGubyte SGLayerGradient::getEndOpacity() { return m_endOpacity; }

void SGLayerGradient::setEndOpacity(SGubyte opacity) {
    m_endOpacity = opacity;
    updateColor();
}

const SGPoint& SGLayerGradient::getVector() { return m_alongVector; }

void SGLayerGradient::setVector(const SGPoint& v) {
    m_alongVector = v;
    updateColor();
}

void SGLayerGradient::setCompressedInterpolation(bool compressed) {
    m_compressedInterpolation = compressed;
    updateColor();
}

bool SGLayerGradient::isCompressedInterpolation() { return m_compressedInterpolation; }

// ---------------------------------------------------------------------------------------------------------
// SGLayerMultiplex

SGLayerMultiplex::~SGLayerMultiplex() { SG_SAFE_RELEASE(m_layers); }

SGLayerMultiplex* SGLayerMultiplex::create() {
    auto* layer = new SGLayerMultiplex();
    return finishCreate(layer, layer->init());
}

// The layer list must end with a null pointer. va_end runs after initWithLayerList has read the
// list and before finishCreate can delete the object.
SGLayerMultiplex* SGLayerMultiplex::createWithLayers(SGLayer* layer, ...) {
    va_list args;
    va_start(args, layer);
    auto* multiplex = new SGLayerMultiplex();
    const bool ok = multiplex->initWithLayerList(layer, args);
    va_end(args);
    return finishCreate(multiplex, ok);
}

// The null supplies the terminator for a single layer.
SGLayerMultiplex* SGLayerMultiplex::createWithLayer(SGLayer* layer) { return createWithLayers(layer, nullptr); }

SGLayerMultiplex* SGLayerMultiplex::createWithArray(SGArray* layers) {
    auto* multiplex = new SGLayerMultiplex();
    return finishCreate(multiplex, multiplex->initWithArray(layers));
}

bool SGLayerMultiplex::initWithLayers(SGLayer* layer, ...) {
    va_list args;
    va_start(args, layer);
    const bool ok = initWithLayerList(layer, args);
    va_end(args);
    return ok;
}

// Any earlier list is released and a new one made. Reading stops at the first null argument. Only
// the layer at index 0 becomes a child, keeping its own z order and tag, and index 0 is marked
// enabled.
bool SGLayerMultiplex::initWithLayerList(SGLayer* layer, va_list params) {
    if (!SGLayer::init()) return false;
    SG_SAFE_RELEASE(m_layers);
    m_layers = SGArray::createWithCapacity(5);
    m_layers->retain();
    for (SGLayer* next = layer; next != nullptr; next = va_arg(params, SGLayer*)) m_layers->addObject(next);
    m_enabledLayer = 0;
    // A null first layer leaves an empty list and nothing shown.
    if (SGLayer* first = layerAt(0)) addChildWithZOrderAndTag(first, first->getZOrder(), first->getTag());
    return true;
}

// Capacity is at least 1. Objects that are not layers are skipped, so indices can differ from the
// input array's; a null array gives an empty list and no child.
bool SGLayerMultiplex::initWithArray(SGArray* layers) {
    if (!SGLayer::init()) return false;
    SG_SAFE_RELEASE(m_layers);
    m_layers = SGArray::createWithCapacity(layers != nullptr && layers->count() > 0 ? layers->count() : 1);
    m_layers->retain();
    if (layers != nullptr) {
        for (SGObject* object : *layers) {
            if (dynamic_cast<SGLayer*>(object) != nullptr) m_layers->addObject(object);
        }
    }
    m_enabledLayer = 0;
    if (SGLayer* first = layerAt(0)) addChildWithZOrderAndTag(first, first->getZOrder(), first->getTag());
    return true;
}

// Null is ignored. The layer is only appended, never made a child here, even when it is the first
// in the list.
void SGLayerMultiplex::addLayer(SGLayer* layer) {
    if (layer == nullptr) return;
    if (m_layers == nullptr) {
        m_layers = SGArray::createWithCapacity(5);
        m_layers->retain();
    }
    m_layers->addObject(layer);
}

unsigned int SGLayerMultiplex::getLayerCount() const { return m_layers != nullptr ? m_layers->count() : 0; }

SGLayer* SGLayerMultiplex::layerAt(unsigned int n) const {
    if (m_layers == nullptr || n >= m_layers->count()) return nullptr;
    // A released place holds a plain marker object, never a layer.
    return dynamic_cast<SGLayer*>(m_layers->objectAtIndex(n));
}

// An index with no layer leaves everything as it was. Switching to the current index removes and
// re-adds the same layer. A removed layer stays in the list and can be shown again.
bool SGLayerMultiplex::switchTo(unsigned int n) {
    SGLayer* next = layerAt(n);
    if (next == nullptr) return false;
    if (SGLayer* current = layerAt(m_enabledLayer)) removeChildWithCleanup(current, true);
    m_enabledLayer = n;
    addChild(next);
    return true;
}

// Unlike switchTo, the current index is refused. The shown layer's slot is overwritten with a new
// plain object, so the list drops the layer while other indices keep their places; layerAt then
// returns null for that slot, and switching back to it fails. The marker's reference from new is
// released after it is placed in the list.
bool SGLayerMultiplex::switchToAndReleaseMe(unsigned int n) {
    SGLayer* next = layerAt(n);
    if (next == nullptr || n == m_enabledLayer) return false;
    if (SGLayer* current = layerAt(m_enabledLayer)) {
        removeChildWithCleanup(current, true);
        auto* released = new SGObject();
        m_layers->replaceObjectAtIndex(m_enabledLayer, released);
        released->release();
    }
    m_enabledLayer = n;
    addChild(next);
    return true;
}

}  // namespace sg2d
