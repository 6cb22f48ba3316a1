// The optional per-node camera: eye, centre and up vector applied as a look-at matrix.
#pragma once

#include <string>

#include "SGObject.h"
#include "sgGLMatrix.h"

namespace sg2d {

class SGCamera : public SGObject {
public:
    SGCamera();

    void init();
    void restore();
    static float getDefaultEyeZ();

    void setEye(float x, float y, float z);
    void setCenter(float x, float y, float z);
    void setUp(float x, float y, float z);
    void getEye(float* x, float* y, float* z) const;
    void getCenter(float* x, float* y, float* z) const;
    void getUp(float* x, float* y, float* z) const;

    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    const sgmMat4& getLookAtMatrix() const { return m_lookupMatrix; }

    // Rebuilds the look-at matrix when a setter ran since, then multiplies the current GL matrix by it.
    void applyLookAt();
    std::string description() const;

private:
    float m_eyeX, m_eyeY, m_eyeZ;
    float m_centerX, m_centerY, m_centerZ;
    float m_upX, m_upY, m_upZ;
    bool m_dirty;
    sgmMat4 m_lookupMatrix;
};

}  // namespace sg2d
