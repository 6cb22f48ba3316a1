/*
 * Keeps an element for each target node that holds its running actions. Each element is found
 * through a hash map and is also chained in a doubly linked list, in the order the targets first
 * got actions. addAction appends to a target's array and starts the action; update walks the list
 * each frame, steps every action of unpaused targets, and stops and removes the finished ones.
 * Steps, stops and destructors may call back into the manager, so removals mark the current action
 * or element as salvaged and defer the release or deletion until the pass has moved past them.
 * Every list walk also registers a Walk, which deleteElement keeps pointing at a live element.
 */
#include "SGActionManager.h"

#include "SGAction.h"
#include "SGSet.h"
#include "sgLog.h"

namespace sg2d {

void sgRegisterActionManager() {
    // The factory makes a new manager on each call; registering it creates none.
    SGActionManagerProtocol::setFactory([]() -> SGActionManagerProtocol* { return new SGActionManager(); });
}

SGActionManager::SGActionManager() = default;

SGActionManager::~SGActionManager() {
    // Removing every target's actions also releases each retained target through deleteElement.
    removeAllActions();
}

SGActionManager::Element* SGActionManager::find(SGObject* target) const {
    auto it = m_targets.find(target);
    return it == m_targets.end() ? nullptr : it->second;
}

void SGActionManager::addAction(SGAction* action, SGNode* target, bool paused) {
    if (action == nullptr || target == nullptr) {
        sgLog("SGActionManager: refused to run a null %s", action == nullptr ? "action" : "target");
        return;
    }
    // isManaged is set while an action sits in a manager's array and is cleared on every removal
    // path here.
    if (action->isManaged()) {
        // Listing it twice would start it again on the new target while the old run still steps it.
        sgLog("SGActionManager: refused to run an action that is already running (tag %d)", action->getTag());
        return;
    }
    Element* element = find(target);
    if (element == nullptr) {
        // New targets go at the tail, which fixes the order in which update visits them; the
        // target stays retained until deleteElement releases it.
        element = new Element();
        element->paused = paused;
        element->target = target;
        target->retain();
        element->prev = m_last;
        if (m_last != nullptr) {
            m_last->next = element;
        } else {
            m_first = element;
        }
        m_last = element;
        m_targets.emplace(target, element);
    }
    if (element->actions == nullptr) {
        // Arrays start with room for 4 and double when full before the append, e.g. the fifth
        // action raises the capacity to 8.
        element->actions = sgArrayNew(4);
    } else if (element->actions->count == element->actions->capacity) {
        sgArrayDoubleCapacity(element->actions);
    }
    sgArrayAppendObject(element->actions, action);
    // Marked managed before startWithTarget, so a start that tries to add the same action again is
    // refused.
    action->setManaged(true);
    action->startWithTarget(target);
}

void SGActionManager::removeAllActions() {
    // Registers the walk so that deleteElement moves walk.next past any element it deletes,
    // including elements removed by destructors during the releases.
    Walk walk{m_first, m_walks};
    m_walks = &walk;
    while (walk.next != nullptr) {
        Element* element = walk.next;
        // Advancing before the removal keeps the walk off the element that is about to be deleted.
        walk.next = element->next;
        removeAllActionsFromTarget(element->target);
    }
    m_walks = walk.outer;
}

void SGActionManager::removeAllActionsFromTarget(SGObject* target) {
    if (target == nullptr) return;
    Element* element = find(target);
    if (element == nullptr) return;
    // If the action being stepped right now is among those removed, it gets an extra retain and
    // the salvaged flag, so update releases it only after its step returns.
    if (element->currentAction != nullptr && !element->currentActionSalvaged &&
        sgArrayContainsObject(element->actions, element->currentAction)) {
        element->currentAction->retain();
        element->currentActionSalvaged = true;
    }
    // The element is settled before any action is released: a destructor may call back into the manager.
    sgArray* removed = element->actions;
    element->actions = nullptr;
    // The element being stepped cannot be deleted under update. It keeps an empty array so the
    // stepping loop ends, and update deletes it after the pass.
    if (m_currentTarget == element) {
        element->actions = sgArrayNew(4);
        m_currentTargetSalvaged = true;
    } else {
        deleteElement(element);
    }
    // Cleared before the releases so a destructor that asks sees them as unmanaged; removal runs
    // from the last index down.
    for (unsigned int i = 0; i < removed->count; ++i) static_cast<SGAction*>(removed->items[i])->setManaged(false);
    while (removed->count > 0) sgArrayRemoveObjectAtIndex(removed, removed->count - 1, true);
    sgArrayFree(removed);
}

void SGActionManager::removeAction(SGAction* action) {
    if (action == nullptr) return;
    // The element is found by the action's original target, and its array is then searched by
    // identity; nothing happens when the action is not listed.
    Element* element = find(action->getOriginalTarget());
    if (element == nullptr) return;
    const unsigned int index = sgArrayGetIndexOfObject(element->actions, action);
    if (index != SG_INVALID_INDEX) removeActionAtIndex(index, element);
}

void SGActionManager::removeActionByTag(int tag, SGObject* target) {
    Element* element = find(target);
    if (element == nullptr) return;
    const unsigned int count = element->actions->count;
    for (unsigned int i = 0; i < count; ++i) {
        auto* action = static_cast<SGAction*>(element->actions->items[i]);
        // Only the first matching action is removed, and only if its original target is this
        // target.
        if (action->getTag() == tag && action->getOriginalTarget() == target) {
            removeActionAtIndex(i, element);
            return;
        }
    }
}

SGAction* SGActionManager::getActionByTag(int tag, SGObject* target) {
    Element* element = find(target);
    if (element == nullptr || element->actions == nullptr) return nullptr;
    const unsigned int count = element->actions->count;
    for (unsigned int i = 0; i < count; ++i) {
        auto* action = static_cast<SGAction*>(element->actions->items[i]);
        // Returns the first action with the tag, in the order the actions were added.
        if (action->getTag() == tag) return action;
    }
    return nullptr;
}

unsigned int SGActionManager::numberOfRunningActionsInTarget(SGObject* target) {
    Element* element = find(target);
    return element != nullptr && element->actions != nullptr ? element->actions->count : 0;
}

void SGActionManager::pauseTarget(SGObject* target) {
    if (Element* element = find(target)) element->paused = true;
}

void SGActionManager::resumeTarget(SGObject* target) {
    if (Element* element = find(target)) element->paused = false;
}

SGSet* SGActionManager::pauseAllRunningActions() {
    SGSet* paused = SGSet::create();
    for (Element* element = m_first; element != nullptr; element = element->next) {
        if (!element->paused) {
            element->paused = true;
            // Only targets not already paused are recorded, so resumeTargets on this set leaves
            // earlier-paused targets paused.
            paused->addObject(element->target);
        }
    }
    return paused;
}

void SGActionManager::resumeTargets(SGSet* targets) {
    if (targets == nullptr) return;
    for (SGObject* target : *targets) resumeTarget(target);
}

void SGActionManager::removeActionAtIndex(unsigned int index, Element* element) {
    auto* action = static_cast<SGAction*>(element->actions->items[index]);
    // The salvaged flag prevents a second retain when the same action is removed twice during one
    // step.
    if (action == element->currentAction && !element->currentActionSalvaged) {
        // Removed during its own step: kept alive until the step returns.
        action->retain();
        element->currentActionSalvaged = true;
    }
    action->setManaged(false);
    sgArrayRemoveObjectAtIndex(element->actions, index, false);
    // The action that moved into the gap is the one the pass must step next (0 wraps, the loop's ++ undoes it).
    if (element->actionIndex >= index) element->actionIndex -= 1;
    // An emptied element is deleted at once unless update is stepping it, in which case update
    // deletes it after the pass.
    if (element->actions->count == 0) {
        if (m_currentTarget == element) {
            m_currentTargetSalvaged = true;
        } else {
            deleteElement(element);
        }
    }
    // Released last: its destructor may call back into the manager.
    action->release();
}

void SGActionManager::deleteElement(Element* element) {
    for (Walk* walk = m_walks; walk != nullptr; walk = walk->outer) {
        // Any walk about to visit this element is moved to its successor, so the loops in update
        // and removeAllActions never touch the freed element.
        if (walk->next == element) walk->next = element->next;
    }
    if (element->prev != nullptr) {
        element->prev->next = element->next;
    } else {
        m_first = element->next;
    }
    if (element->next != nullptr) {
        element->next->prev = element->prev;
    } else {
        m_last = element->prev;
    }
    // The map entry goes before the target's release, so a callback during that release finds no
    // element for the target.
    m_targets.erase(element->target);
    if (element->actions != nullptr) {
        for (unsigned int i = 0; i < element->actions->count; ++i) {
            // Actions still listed are marked unmanaged before the array is freed.
            static_cast<SGAction*>(element->actions->items[i])->setManaged(false);
        }
        sgArrayFree(element->actions);
    }
    // Last: releasing the target may run destructors that call back into the manager.
    SGObject* target = element->target;
    delete element;
    target->release();
}

void SGActionManager::update(float dt) {
    Walk walk{m_first, m_walks};
    m_walks = &walk;
    while (walk.next != nullptr) {
        Element* element = walk.next;
        m_currentTarget = element;
        // Reset for each element; any removal that hits this element during its steps sets it
        // again.
        m_currentTargetSalvaged = false;
        if (!element->paused) {
            // The count is read again on every round: actions may be added or removed by the steps.
            for (element->actionIndex = 0; element->actionIndex < element->actions->count; ++element->actionIndex) {
                auto* action = static_cast<SGAction*>(element->actions->items[element->actionIndex]);
                element->currentAction = action;
                if (action == nullptr) continue;
                element->currentActionSalvaged = false;
                action->step(dt);
                // Removed during its own step: only the extra retain from that removal is dropped,
                // and the action is neither stopped nor removed again.
                if (element->currentActionSalvaged) {
                    action->release();
                } else if (action->isDone()) {
                    // stop runs while the action is still listed, so it can restore state on the
                    // node (SGBlink::stop does) before removal.
                    action->stop();
                    if (element->currentActionSalvaged) {
                        // Its stop removed it already.
                        action->release();
                        element->currentAction = nullptr;
                        continue;
                    }
                    element->currentAction = nullptr;
                    // Removed from this element by identity: its original target may have been changed meanwhile.
                    const unsigned int index = sgArrayGetIndexOfObject(element->actions, action);
                    if (index != SG_INVALID_INDEX) removeActionAtIndex(index, element);
                }
                element->currentAction = nullptr;
            }
        }
        // The successor is read only now: the actions may have deleted other elements or appended new ones.
        walk.next = element->next;
        m_currentTarget = nullptr;
        // Deleted only if it was marked during the pass and is still empty; an action added
        // meanwhile keeps the element alive.
        if (m_currentTargetSalvaged && element->actions->count == 0) deleteElement(element);
    }
    m_walks = walk.outer;
    m_currentTarget = nullptr;
}

}  // namespace sg2d
