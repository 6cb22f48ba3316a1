#include "SGComponent.h"

#include <utility>
#include <vector>

#include "SGArray.h"
#include "SGDictionary.h"
#include "sgMacros.h"

namespace sg2d {

SGComponent::SGComponent() = default;
SGComponent::~SGComponent() = default;

SGComponent* SGComponent::create() {
    auto* com = new SGComponent();
    com->init();
    com->autorelease();
    return com;
}

void SGComponent::update(float /*delta*/) {}
bool SGComponent::init() { return true; }
void SGComponent::onEnter() {}
void SGComponent::onExit() {}
bool SGComponent::serialize(void* /*r*/) { return true; }
bool SGComponent::isEnabled() const { return m_bEnabled; }
void SGComponent::setEnabled(bool b) { m_bEnabled = b; }

SGComponentContainer::SGComponentContainer(SGNode* node) : m_pOwner(node) {}

SGComponentContainer::~SGComponentContainer() {
    SG_SAFE_RELEASE(m_pComponents);
}

void SGComponentContainer::alloc() {
    m_pComponents = SGDictionary::create();
    m_pComponents->retain();
}

bool SGComponentContainer::isEmpty() const {
    return !m_pComponents || m_pComponents->count() == 0;
}

SGComponent* SGComponentContainer::get(const char* name) const {
    if (!name || !m_pComponents) return nullptr;
    return dynamic_cast<SGComponent*>(m_pComponents->objectForKey(name));
}

bool SGComponentContainer::add(SGComponent* com) {
    if (!com) return false;
    if (!m_pComponents) alloc();
    if (dynamic_cast<SGComponent*>(m_pComponents->objectForKey(com->getName()))) return false;
    com->setOwner(m_pOwner);
    m_pComponents->setObject(com, com->getName());
    com->onEnter();
    return true;
}

void SGComponentContainer::detach(SGComponent* com, const char* key) {
    com->retain();  // keeps it alive through onExit after the dictionary lets go
    m_pComponents->removeObjectForKey(key);
    com->onExit();
    com->setOwner(nullptr);
    com->release();
}

bool SGComponentContainer::removeByName(const char* name) {
    if (!name || !m_pComponents) return false;
    auto* com = dynamic_cast<SGComponent*>(m_pComponents->objectForKey(name));
    if (!com) return false;
    detach(com, name);
    return true;
}

bool SGComponentContainer::remove(SGComponent* com) {
    if (!m_pComponents) return false;
    SGDictElement* element = nullptr;
    SGDICT_FOREACH(m_pComponents, element) {
        if (element->getObject() == com) {
            // Removed under its stored key, which may differ from a name changed since it was added.
            detach(com, element->getStrKey());
            break;
        }
    }
    return true;
}

void SGComponentContainer::removeAll() {
    if (!m_pComponents) return;
    // A component's exit may remove other components: walk a retained list of what is here now and detach
    // each one that is still stored under its key, in insertion order.
    std::vector<std::pair<std::string, SGComponent*>> present;
    SGDictElement* element = nullptr;
    SGDICT_FOREACH(m_pComponents, element) {
        auto* com = static_cast<SGComponent*>(element->getObject());
        com->retain();
        present.emplace_back(element->getStrKey(), com);
    }
    for (auto& [key, com] : present) {
        if (m_pComponents->objectForKey(key) == com) detach(com, key.c_str());
        com->release();
    }
    if (m_unscheduleUpdate) m_unscheduleUpdate();
}

void SGComponentContainer::visit(float delta) {
    if (!m_pComponents) return;
    // An update may remove components (itself or others): walk a retained list of what is here now and
    // update each one only while it is still stored under its key.
    std::vector<std::pair<std::string, SGComponent*>> present;
    SGDictElement* element = nullptr;
    SGDICT_FOREACH(m_pComponents, element) {
        auto* com = static_cast<SGComponent*>(element->getObject());
        com->retain();
        present.emplace_back(element->getStrKey(), com);
    }
    for (auto& [key, com] : present) {
        if (m_pComponents != nullptr && m_pComponents->objectForKey(key) == com) com->update(delta);
        com->release();
    }
}

}  // namespace sg2d
