// One finger on the screen, in view coordinates (y down) with conversions to GL coordinates.
#pragma once

#include "SGGeometry.h"
#include "SGObject.h"

namespace sg2d {

class SGTouch : public SGObject {
public:
    SGTouch() = default;

    // Stores the new position; the first call also captures the start point.
    void setTouchInfo(int id, float x, float y);
    int getID() const { return m_id; }

    SGPoint getLocationInView() const { return m_point; }
    SGPoint getPreviousLocationInView() const { return m_prevPoint; }
    SGPoint getStartLocationInView() const { return m_startPoint; }
    // The same points through the director's conversion to GL coordinates (y up).
    SGPoint getLocation() const;
    SGPoint getPreviousLocation() const;
    SGPoint getStartLocation() const;
    SGPoint getDelta() const;

private:
    int m_id = 0;
    bool m_startPointCaptured = false;
    SGPoint m_startPoint;
    SGPoint m_point;
    SGPoint m_prevPoint;
};

}  // namespace sg2d
