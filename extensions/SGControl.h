// The base of the interactive controls: state, single touches through the targeted dispatcher, and
// target-action pairs called when the control sends one of its events.
#pragma once

#include <map>

#include "SGInvocation.h"
#include "SGLayer.h"

namespace sg2d {
class SGArray;
class SGDictionary;
class SGTouch;
}  // namespace sg2d

namespace sg2d::extension {

class SGControl : public SGLayerRGBA {
public:
    SGControl();
    ~SGControl() override;
    static SGControl* create();

    bool init() override;
    void onEnter() override;
    void onExit() override;
    void registerWithTouchDispatcher() override;
    void setOpacityModifiesColor(bool modify) override;
    bool isOpacityModifyingColor() override { return m_opacityModifiesColour; }

    virtual ControlState getState() const { return m_state; }
    virtual void setEnabled(bool enabled);
    virtual bool isEnabled() const { return m_enabled; }
    virtual void setSelected(bool selected);
    virtual bool isSelected() const { return m_selected; }
    virtual void setHighlighted(bool highlighted);
    virtual bool isHighlighted() const { return m_highlighted; }
    virtual void updateLayout() {}
    // Calls the pairs of every event in the mask, in ascending bit order and registration order.
    virtual void sendActionsForEvents(ControlEvent events);
    virtual void addTargetAction(SGObject* target, ControlSelector action, ControlEvent events);
    // A null target or action matches any; both null empties the events' lists.
    virtual void removeTargetAction(SGObject* target, ControlSelector action, ControlEvent events);
    // The touch in the control's own space.
    virtual SGPoint getTouchLocation(SGTouch* touch);
    // The touch in the parent's space lies in the bounding box, edges included.
    virtual bool isTouchInside(SGTouch* touch);

    void addTargetActionForEvent(SGObject* target, ControlSelector action, ControlEvent event);
    void removeTargetActionForEvent(SGObject* target, ControlSelector action, ControlEvent event);
    // The event's list, made empty on first use.
    SGArray* getEventInvocations(ControlEvent event);
    bool parentsAreVisible();

    // Handlers of a script binding by event mask; this program has none, so delivery never calls them.
    void setScriptHandlerForEvent(int handler, int event) { m_scriptHandlers[event] = handler; }
    void removeScriptHandlerForEvent(int event) { m_scriptHandlers.erase(event); }
    int getScriptHandlerForEvent(int event) const;

protected:
    bool m_opacityModifiesColour = false;
    ControlState m_state = kControlStateNormal;
    bool m_enabled = false;
    bool m_selected = false;
    bool m_highlighted = false;
    SGDictionary* m_dispatchTable = nullptr;
    std::map<int, int> m_scriptHandlers;
};

}  // namespace sg2d::extension
