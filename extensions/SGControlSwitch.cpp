/*
 * Implements an on/off switch with two types. SGControlSwitchSprite redraws the on and off images
 * and their labels into a render texture at the current slider x. It then draws that texture
 * through a shader that also samples a mask texture, with the thumb as a plain child on top.
 * SGControlSwitch owns one such sprite and turns touches into slider moves. On release it sets the
 * state and animates the slide with a tween on sliderXPosition; setSliderXPosition is the one
 * entry that clamps x and refreshes the layout.
 */
#include "SGControlSwitch.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstring>

#include "SGDirector.h"
#include "SGGLProgram.h"
#include "SGGLStateCache.h"
#include "SGLabelTTF.h"
#include "SGRenderTexture.h"
#include "SGShaders.h"
#include "SGTexture2D.h"

namespace sg2d::extension {

namespace {

// Thumb tint while it is held; endTouch restores white.
constexpr Color3B kPressed(166, 166, 166);

template <class T>
void assign(T*& slot, T* value) {
    if (slot == value) return;
    if (value != nullptr) value->retain();
    if (slot != nullptr) slot->release();
    slot = value;
}

}  // namespace

// ---- switch sprite ----

SGControlSwitchSprite::~SGControlSwitchSprite() {
    // Releases every retained slot; m_renderTexture holds the retain taken by hand in init.
    for (SGObject* object : std::initializer_list<SGObject*>{m_maskTexture, m_onSprite, m_offSprite, m_thumbSprite,
                                                              m_onLabel, m_offLabel, m_renderTexture}) {
        if (object != nullptr) object->release();
    }
}

bool SGControlSwitchSprite::initWithMaskSprite(SGSprite* mask, SGSprite* on, SGSprite* off, SGSprite* thumb,
                                               SGLabelTTF* onLabel, SGLabelTTF* offLabel) {
    // Checked before initWithTexture because the mask's texture becomes this sprite's first
    // texture.
    if (mask == nullptr || mask->getTexture() == nullptr || on == nullptr || off == nullptr || thumb == nullptr) {
        return false;
    }
    if (!SGSprite::initWithTexture(mask->getTexture())) return false;
    m_onPosition = 0.f;
    // Slider x runs from 0 (on) down to a negative off position: a 20-wide thumb and a 50-wide on
    // sprite give 10 - 50 = -40.
    m_offPosition = thumb->getContentSize().width / 2 - on->getContentSize().width;
    m_sliderXPosition = m_onPosition;
    setOnSprite(on);
    setOffSprite(off);
    setThumbSprite(thumb);
    // The labels may be null; assign stores null and updateLayout skips them.
    setOnLabel(onLabel);
    setOffLabel(offLabel);
    addChild(thumb);
    setMaskTexture(mask->getTexture());

    // The program is released after setShaderProgram or on either failure path, so this function
    // keeps no reference of its own.
    auto* program = new SGGLProgram();
    if (!program->initWithVertexShaderByteArray(sgPositionTextureColor_vert, sgExSwitchMask_frag)) {
        program->release();
        return false;
    }
    // The attributes are bound before link so their locations match the constants that draw uses.
    program->addAttribute("a_position", kVertexAttrib_Position);
    program->addAttribute("a_color", kVertexAttrib_Color);
    program->addAttribute("a_texCoord", kVertexAttrib_TexCoords);
    if (!program->link()) {
        program->release();
        return false;
    }
    program->updateUniforms();
    // Sampler locations are cached for draw, which binds unit 0 to u_texture and unit 1 to u_mask.
    m_textureLocation = static_cast<unsigned int>(program->getUniformLocationForName("u_texture"));
    m_maskLocation = static_cast<unsigned int>(program->getUniformLocationForName("u_mask"));
    setShaderProgram(program);
    program->release();

    const SGSize size = m_maskTexture->getContentSize();
    setContentSize(size);
    // The render target has the mask's size, truncated to whole pixels.
    m_renderTexture = SGRenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height));
    if (m_renderTexture == nullptr) return false;
    m_renderTexture->retain();
    // The first render of the strip happens here, at the on position.
    updateLayout();
    return true;
}

void SGControlSwitchSprite::setMaskTexture(SGTexture2D* texture) { assign(m_maskTexture, texture); }
void SGControlSwitchSprite::setOnSprite(SGSprite* sprite) { assign(m_onSprite, sprite); }
void SGControlSwitchSprite::setOffSprite(SGSprite* sprite) { assign(m_offSprite, sprite); }
void SGControlSwitchSprite::setThumbSprite(SGSprite* sprite) { assign(m_thumbSprite, sprite); }
void SGControlSwitchSprite::setOnLabel(SGLabelTTF* label) { assign(m_onLabel, label); }
void SGControlSwitchSprite::setOffLabel(SGLabelTTF* label) { assign(m_offLabel, label); }

float SGControlSwitchSprite::getOnSpriteWidth() const { return m_onSprite->getContentSize().width; }
float SGControlSwitchSprite::getOffSpriteHeight() const { return m_offSprite->getContentSize().height; }

void SGControlSwitchSprite::setSliderXPosition(float x) {
    // Clamped to off..on: with off at -40, x 10 becomes 0 and -55 becomes -40.
    if (x <= m_offPosition) x = m_offPosition;
    if (x >= m_onPosition) x = m_onPosition;
    m_sliderXPosition = x;
    updateLayout();
}

// The property name is ignored, so every tweened value lands on the slider x.
void SGControlSwitchSprite::updateTweenAction(float value, const char*) { setSliderXPosition(value); }

void SGControlSwitchSprite::updateLayout() {
    // Skipped until init has set the sprites and the render target.
    if (m_onSprite == nullptr || m_renderTexture == nullptr) return;
    const float x = m_sliderXPosition;
    const SGSize on = m_onSprite->getContentSize();
    const SGSize off = m_offSprite->getContentSize();
    const float thumbWidth = m_thumbSprite->getContentSize().width;
    // Every piece shifts with x: at 0 the on sprite fills the left, and toward the off position it
    // slides left while the off sprite moves in; the thumb sits at their seam.
    m_onSprite->setPosition(SGPoint(on.width / 2 + x, on.height / 2));
    m_offSprite->setPosition(SGPoint(on.width + off.width / 2 + x, off.height / 2));
    m_thumbSprite->setPosition(SGPoint(on.width + x, m_maskTexture->getContentSize().height / 2));
    if (m_onLabel != nullptr) {
        // Each label is pushed a sixth of the thumb width away from the thumb, toward its own
        // side.
        m_onLabel->setPosition(SGPoint(m_onSprite->getPositionX() - thumbWidth / 6, on.height / 2));
    }
    if (m_offLabel != nullptr) {
        m_offLabel->setPosition(SGPoint(m_offSprite->getPositionX() + thumbWidth / 6, off.height / 2));
    }
    // The strip is redrawn into the same target: no texture or framebuffer is made per move.
    m_renderTexture->beginWithClear(0, 0, 0, 0);
    // The target was cleared to transparent just before, so areas outside the sprites stay empty;
    // the thumb is not drawn into it because it is drawn as a child.
    m_onSprite->visit();
    m_offSprite->visit();
    if (m_onLabel != nullptr) m_onLabel->visit();
    if (m_offLabel != nullptr) m_offLabel->visit();
    m_renderTexture->end();
    // The sprite shows the render target's texture, and setFlipY corrects for the target's
    // bottom-up rows.
    setTexture(m_renderTexture->getSprite()->getTexture());
    setFlipY(true);
}

void SGControlSwitchSprite::draw() {
    SGGLProgram* program = getShaderProgram();
    // Draws nothing without a program, a strip texture or a mask.
    if (program == nullptr || m_texture == nullptr || m_maskTexture == nullptr) return;
    glStateEnable(m_glServerState);
    program->use();
    program->setUniformsForBuiltins();
    glStateEnableVertexAttribs(kVertexAttribFlag_PosColorTex);
    glStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Unit 0 gets the strip and unit 1 the mask, which the shader combines.
    glStateBindTexture2DN(0, m_texture->getGLName());
    program->setUniformLocationWith1i(static_cast<GLint>(m_textureLocation), 0);
    glStateBindTexture2DN(1, m_maskTexture->getGLName());
    program->setUniformLocationWith1i(static_cast<GLint>(m_maskLocation), 1);
    // Attributes are read straight from the quad in client memory, one vertex record per stride,
    // each at its field's offset.
    const auto* base = reinterpret_cast<const unsigned char*>(&m_quad);
    glVertexAttribPointer(kVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, sizeof(V3F_C4B_T2F),
                          base + offsetof(V3F_C4B_T2F, vertices));
    glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, sizeof(V3F_C4B_T2F),
                          base + offsetof(V3F_C4B_T2F, texCoords));
    // Colours are unsigned bytes, normalised to 0..1 by GL_TRUE.
    glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V3F_C4B_T2F),
                          base + offsetof(V3F_C4B_T2F, colors));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++sgDrawCallCount;
    // Unit 0 is made active again, since binding the mask left unit 1 active.
    glActiveTexture(GL_TEXTURE0);
}

// ---- switch ----

SGControlSwitch::~SGControlSwitch() {
    // Releases the reference taken by new in initWithMaskSprite.
    if (m_switchSprite != nullptr) m_switchSprite->release();
}

SGControlSwitch* SGControlSwitch::create(SGSprite* mask, SGSprite* on, SGSprite* off, SGSprite* thumb) {
    return createWithLabels(mask, on, off, thumb, nullptr, nullptr);
}

SGControlSwitch* SGControlSwitch::createWithLabels(SGSprite* mask, SGSprite* on, SGSprite* off, SGSprite* thumb,
                                                   SGLabelTTF* onLabel, SGLabelTTF* offLabel) {
    auto* control = new SGControlSwitch();
    if (!control->initWithMaskSprite(mask, on, off, thumb, onLabel, offLabel)) {
        delete control;
        return nullptr;
    }
    control->autorelease();
    return control;
}

bool SGControlSwitch::initWithMaskSprite(SGSprite* mask, SGSprite* on, SGSprite* off, SGSprite* thumb,
                                         SGLabelTTF* onLabel, SGLabelTTF* offLabel) {
    if (!SGControl::init()) return false;
    setTouchEnabled(true);
    // The state starts on, matching the sprite, whose slider starts at the on position.
    m_on = true;
    m_switchSprite = new SGControlSwitchSprite();
    // A sprite that cannot be made (a mask without texture) would be laid out on nothing later.
    if (!m_switchSprite->initWithMaskSprite(mask, on, off, thumb, onLabel, offLabel)) return false;
    const SGSize size = m_switchSprite->getContentSize();
    m_switchSprite->setPosition(SGPoint(size.width / 2, size.height / 2));
    addChild(m_switchSprite);
    setIgnoreAnchorPointForPosition(false);
    // The control is centred on its position, and its size matches the switch sprite.
    setAnchorPoint(SGPoint(0.5f, 0.5f));
    setContentSize(size);
    return true;
}

void SGControlSwitch::setOn(bool on) { setOnAnimated(on, false); }

void SGControlSwitch::setOnAnimated(bool on, bool animated) {
    m_on = on;
    const float target = on ? m_switchSprite->getOnPosition() : m_switchSprite->getOffPosition();
    if (animated) {
        m_switchSprite->runAction(
            SGActionTween::create(0.2f, "sliderXPosition", m_switchSprite->getSliderXPosition(), target));
    } else {
        m_switchSprite->setSliderXPosition(target);
    }
    // The event is sent right away, before any animation ends, and also when the state is
    // unchanged.
    sendActionsForEvents(kControlEventValueChanged);
}

void SGControlSwitch::setEnabled(bool enabled) {
    // Sets m_enabled directly rather than calling SGControl::setEnabled, then halves the whole
    // sprite's opacity when disabled.
    m_enabled = enabled;
    if (m_switchSprite != nullptr) m_switchSprite->setOpacity(enabled ? 255 : 128);
}

SGPoint SGControlSwitch::touchLocation(SGTouch* touch) { return getTouchLocation(touch); }

bool SGControlSwitch::onTouchBegan(SGTouch* touch, SGEvent*) {
    if (!isTouchInside(touch) || !isEnabled() || !isVisible()) return false;
    m_moved = false;
    // Stores the touch's offset from the slider x so the strip does not jump under the finger: a
    // touch at 30 with the slider at -10 stores 40.
    m_initialTouchXPosition = touchLocation(touch).x - m_switchSprite->getSliderXPosition();
    m_switchSprite->getThumbSprite()->setColor(kPressed);
    m_switchSprite->updateLayout();
    return true;
}

void SGControlSwitch::onTouchMoved(SGTouch* touch, SGEvent*) {
    m_moved = true;
    // The new x is the touch x minus the stored offset; setSliderXPosition clamps it.
    m_switchSprite->setSliderXPosition(touchLocation(touch).x - m_initialTouchXPosition);
}

void SGControlSwitch::endTouch(SGTouch* touch) {
    m_switchSprite->getThumbSprite()->setColor(sgWHITE);
    if (m_moved) {
        // After a drag, the side of the release decides: left of the middle is off, so on a
        // 60-wide switch a release at x 25 gives off.
        setOnAnimated(!(touchLocation(touch).x < m_switchSprite->getContentSize().width / 2), true);
    } else {
        // A tap without movement toggles the state.
        setOnAnimated(!m_on, true);
    }
}

void SGControlSwitch::onTouchEnded(SGTouch* touch, SGEvent*) { endTouch(touch); }
// A cancelled touch is handled like a release, so it can still change the state.
void SGControlSwitch::onTouchCancelled(SGTouch* touch, SGEvent*) { endTouch(touch); }

}  // namespace sg2d::extension
