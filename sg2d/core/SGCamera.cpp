/*
 * Stores a look-at camera's eye, centre and up vectors and turns them into a matrix only when
 * needed. The constructor goes through init to restore, which sets the default pose, an identity
 * matrix and a clear dirty flag. The setters only store values and raise the flag. applyLookAt
 * rebuilds the matrix while the flag is up and always multiplies the current GL matrix by the
 * stored one, so setters must run before it for a change to show.
 */
#include "SGCamera.h"

#include <cstdio>

namespace sg2d {

SGCamera::SGCamera() {
    init();
}

void SGCamera::init() {
    restore();
}

// Because the flag ends false, the next applyLookAt multiplies by the identity matrix rather than
// by a look-at built from this default eye; only a setter call makes it rebuild.
void SGCamera::restore() {
    m_eyeX = m_eyeY = 0.f;
    m_eyeZ = getDefaultEyeZ();
    m_centerX = m_centerY = m_centerZ = 0.f;
    m_upX = 0.f;
    m_upY = 1.f;
    m_upZ = 0.f;
    sgmMat4Identity(&m_lookupMatrix);
    m_dirty = false;
}

float SGCamera::getDefaultEyeZ() {
    return 1.1920929e-7f;
}

void SGCamera::setEye(float x, float y, float z) {
    m_eyeX = x;
    m_eyeY = y;
    m_eyeZ = z;
    m_dirty = true;
}

void SGCamera::setCenter(float x, float y, float z) {
    m_centerX = x;
    m_centerY = y;
    m_centerZ = z;
    m_dirty = true;
}

void SGCamera::setUp(float x, float y, float z) {
    m_upX = x;
    m_upY = y;
    m_upZ = z;
    m_dirty = true;
}

void SGCamera::getEye(float* x, float* y, float* z) const {
    *x = m_eyeX;
    *y = m_eyeY;
    *z = m_eyeZ;
}

void SGCamera::getCenter(float* x, float* y, float* z) const {
    *x = m_centerX;
    *y = m_centerY;
    *z = m_centerZ;
}

void SGCamera::getUp(float* x, float* y, float* z) const {
    *x = m_upX;
    *y = m_upY;
    *z = m_upZ;
}

void SGCamera::applyLookAt() {
    if (m_dirty) {
        sgmVec3 eye{m_eyeX, m_eyeY, m_eyeZ};
        sgmVec3 center{m_centerX, m_centerY, m_centerZ};
        sgmVec3 up{m_upX, m_upY, m_upZ};
        sgmMat4LookAt(&m_lookupMatrix, &eye, &center, &up);
        m_dirty = false;
    }
    sgmGLMultMatrix(&m_lookupMatrix);
}

// Only the centre is printed, at two decimals; snprintf cuts any longer text to fit the 96-byte
// buffer.
std::string SGCamera::description() const {
    char text[96];
    std::snprintf(text, sizeof text, "<SGCamera | center = (%.2f,%.2f,%.2f)>", m_centerX, m_centerY, m_centerZ);
    return text;
}

}  // namespace sg2d
