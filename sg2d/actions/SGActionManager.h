// The engine's action manager: the running actions of every target, stepped once per frame.
#pragma once

#include <unordered_map>

#include "SGCoreInterfaces.h"
#include "sgArray.h"

namespace sg2d {

class SGAction;
class SGSet;

class SGActionManager : public SGActionManagerProtocol {
public:
    SGActionManager();
    ~SGActionManager() override;

    // Refuses (with a log line) a null action or target, and an action some manager already runs.
    void addAction(SGAction* action, SGNode* target, bool paused) override;
    void removeAllActions() override;
    // The removed actions are released, not stopped.
    void removeAllActionsFromTarget(SGObject* target) override;
    void removeAction(SGAction* action) override;
    void removeActionByTag(int tag, SGObject* target) override;
    SGAction* getActionByTag(int tag, SGObject* target) override;
    unsigned int numberOfRunningActionsInTarget(SGObject* target) override;
    void pauseTarget(SGObject* target) override;
    void resumeTarget(SGObject* target) override;
    // Pauses every running target; the autoreleased set holds the targets paused now.
    SGSet* pauseAllRunningActions();
    void resumeTargets(SGSet* targets);

    // One pass: steps every action of every target that is not paused, in the order the targets were first
    // given actions, and stops and removes the finished ones.
    void update(float dt) override;

    // Number of targets with an entry (tests and statistics).
    unsigned int targetCount() const { return static_cast<unsigned int>(m_targets.size()); }

private:
    struct Element {
        sgArray* actions = nullptr;
        SGObject* target = nullptr;
        unsigned int actionIndex = 0;
        SGAction* currentAction = nullptr;
        bool currentActionSalvaged = false;
        bool paused = false;
        Element* prev = nullptr;
        Element* next = nullptr;
    };
    // A walk over the creation order that deletions of any element keep valid.
    struct Walk {
        Element* next;
        Walk* outer;
    };

    Element* find(SGObject* target) const;
    void removeActionAtIndex(unsigned int index, Element* element);
    void deleteElement(Element* element);

    std::unordered_map<SGObject*, Element*> m_targets;
    Element* m_first = nullptr;
    Element* m_last = nullptr;
    Walk* m_walks = nullptr;
    Element* m_currentTarget = nullptr;
    bool m_currentTargetSalvaged = false;
};

// Installs the action manager as the one the director makes. The application's start-up and every test main
// call it before the director is first made: a director made earlier has no action manager for its life.
void sgRegisterActionManager();

}  // namespace sg2d
