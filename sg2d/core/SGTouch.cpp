/*
 * Touches store raw view points, and each GL getter converts them through the director on every
 * call.
 */
#include "SGTouch.h"

#include "SGDirector.h"

namespace sg2d {

void SGTouch::setTouchInfo(int id, float x, float y) {
    m_id = id;
    // On the first call the previous point takes the default-constructed current point, not the
    // start point.
    m_prevPoint = m_point;
    m_point = SGPoint(x, y);
    if (!m_startPointCaptured) {
        m_startPoint = m_point;
        m_startPointCaptured = true;
    }
}

SGPoint SGTouch::getLocation() const {
    return SGDirector::sharedDirector()->convertToGL(m_point);
}

SGPoint SGTouch::getPreviousLocation() const {
    return SGDirector::sharedDirector()->convertToGL(m_prevPoint);
}

SGPoint SGTouch::getStartLocation() const {
    return SGDirector::sharedDirector()->convertToGL(m_startPoint);
}

// The delta is taken in GL coordinates, so upward movement gives a positive y.
SGPoint SGTouch::getDelta() const {
    return getLocation() - getPreviousLocation();
}

}  // namespace sg2d
