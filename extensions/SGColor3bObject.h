// A colour as an object, so that it can be kept in a dictionary.
#pragma once

#include "SGObject.h"
#include "sgTypes.h"

namespace sg2d::extension {

class SGColor3bObject : public SGObject {
public:
    explicit SGColor3bObject(const Color3B& colour) : value(colour) {}
    static SGColor3bObject* create(const Color3B& colour) {
        auto* object = new SGColor3bObject(colour);
        object->autorelease();
        return object;
    }
    Color3B value;
};

}  // namespace sg2d::extension
