// Interfaces shared by the drawing nodes: a texture with its blend function, and a text.
#pragma once

#include "sgTypes.h"

namespace sg2d {

class SGTexture2D;

class SGBlendProtocol {
public:
    virtual ~SGBlendProtocol() = default;
    virtual void setBlendFunc(BlendFunc blendFunc) = 0;
    virtual BlendFunc getBlendFunc() = 0;
};

class SGTextureProtocol : public SGBlendProtocol {
public:
    virtual SGTexture2D* getTexture() = 0;
    virtual void setTexture(SGTexture2D* texture) = 0;
};

class SGLabelProtocol {
public:
    virtual ~SGLabelProtocol() = default;
    virtual void setString(const char* label) = 0;
    virtual const char* getString() = 0;
};

}  // namespace sg2d
