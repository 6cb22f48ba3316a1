// Named behaviour objects attached to a node, and the per-node container that updates them.
#pragma once

#include <functional>
#include <string>

#include "SGObject.h"

namespace sg2d {

class SGNode;
class SGDictionary;

class SGComponent : public SGObject {
public:
    SGComponent();
    ~SGComponent() override;

    static SGComponent* create();

    void update(float delta) override;
    virtual bool init();
    virtual void onEnter();
    virtual void onExit();
    virtual bool serialize(void* r);
    virtual bool isEnabled() const;
    virtual void setEnabled(bool b);

    const char* getName() const { return m_strName.c_str(); }
    void setName(const char* name) { m_strName = name ? name : ""; }
    SGNode* getOwner() const { return m_pOwner; }
    void setOwner(SGNode* owner) { m_pOwner = owner; }

protected:
    SGNode* m_pOwner = nullptr;  // not retained
    std::string m_strName;
    bool m_bEnabled = true;
};

// Owned by a node. The node library links on top of this one, so the container reaches the owner's
// unscheduleUpdate through a hook that the node sets when it creates the container.
class SGComponentContainer {
public:
    explicit SGComponentContainer(SGNode* node);
    virtual ~SGComponentContainer();

    virtual SGComponent* get(const char* name) const;
    virtual bool add(SGComponent* com);
    virtual bool removeByName(const char* name);
    virtual bool remove(SGComponent* com);
    // Detaches every component, then unschedules the owner's update.
    virtual void removeAll();
    virtual void visit(float delta);

    bool isEmpty() const;
    void setUnscheduleUpdateHook(std::function<void()> hook) { m_unscheduleUpdate = std::move(hook); }

private:
    void alloc();
    void detach(SGComponent* com, const char* key);

    SGDictionary* m_pComponents = nullptr;
    SGNode* m_pOwner;
    std::function<void()> m_unscheduleUpdate;
};

}  // namespace sg2d
