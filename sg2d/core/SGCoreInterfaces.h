// Interfaces through which the node tree and the director reach pieces built in other engine libraries
// (actions and their manager, grid effects, shader programs).
#pragma once

#include <functional>

#include "SGObject.h"
#include "sgMacros.h"
#include "sgTypes.h"

namespace sg2d {

class SGAction;     // defined with the actions
class SGGLProgram;  // defined with the shader programs
class SGNode;

// The engine's action manager as the node tree and the director use it. The actions library implements it
// and installs a factory (SGActionManagerProtocol::setFactory) so that the director can create one.
class SGActionManagerProtocol : public SGObject {
public:
    // Adds the action for the target (an entry is made with `paused` when the target has none) and starts it.
    virtual void addAction(SGAction* action, SGNode* target, bool paused) = 0;
    virtual void removeAllActionsFromTarget(SGObject* target) = 0;
    // Stops every action and lets go of every target (the director's end: a node removed without cleanup
    // would otherwise keep itself and the manager alive through each other).
    virtual void removeAllActions() = 0;
    virtual void removeAction(SGAction* action) = 0;
    virtual void removeActionByTag(int tag, SGObject* target) = 0;
    virtual SGAction* getActionByTag(int tag, SGObject* target) = 0;
    virtual unsigned int numberOfRunningActionsInTarget(SGObject* target) = 0;
    virtual void pauseTarget(SGObject* target) = 0;
    virtual void resumeTarget(SGObject* target) = 0;

    // Makes a new action manager (reference count 1), or null when no implementation is installed.
    using Factory = std::function<SGActionManagerProtocol*()>;
    static void setFactory(Factory factory);
    static SGActionManagerProtocol* createDefault();
};

// A render-to-grid effect held by a node; the node only reads its active flag and brackets its drawing.
class SGGridProtocol : public SGObject {
public:
    virtual bool isActive() const = 0;
    // Before the node's transform: start drawing into the grid's off-screen texture.
    virtual void beforeDraw() = 0;
    // After the node and its children: end the off-screen drawing and draw the grid for the target.
    virtual void afterDraw(SGNode* target) = 0;
};

// Colour and opacity of RGBA nodes (and of every class that offers them).
class SGRGBAProtocol {
public:
    virtual ~SGRGBAProtocol() = default;
    virtual void setColor(const Color3B& color) = 0;
    virtual const Color3B& getColor() = 0;
    virtual const Color3B& getDisplayedColor() = 0;
    virtual SGubyte getDisplayedOpacity() = 0;
    virtual SGubyte getOpacity() = 0;
    virtual void setOpacity(SGubyte opacity) = 0;
    virtual void setOpacityModifiesColor(bool value) = 0;
    virtual bool isOpacityModifyingColor() = 0;
    virtual bool isCascadeColorEnabled() = 0;
    virtual void setCascadeColorEnabled(bool enabled) = 0;
    virtual void updateDisplayedColor(const Color3B& parentColor) = 0;
    virtual bool isCascadeOpacityEnabled() = 0;
    virtual void setCascadeOpacityEnabled(bool enabled) = 0;
    virtual void updateDisplayedOpacity(SGubyte parentOpacity) = 0;
};

}  // namespace sg2d
