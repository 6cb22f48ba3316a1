// The director's accelerometer front: one delegate and an update interval, fed by the platform layer.
#pragma once

namespace sg2d {

struct SGAcceleration {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;
};

class SGAccelerometerDelegate {
public:
    virtual void onAcceleration(SGAcceleration* acceleration) = 0;

protected:
    virtual ~SGAccelerometerDelegate() = default;
};

class SGAccelerometer {
public:
    // One delegate at a time; null stops delivery.
    void setDelegate(SGAccelerometerDelegate* delegate) { m_delegate = delegate; }
    SGAccelerometerDelegate* getDelegate() const { return m_delegate; }
    void setAccelerometerInterval(float seconds) { m_interval = seconds; }
    float getAccelerometerInterval() const { return m_interval; }

    // The platform layer hands each sample here (already turned to the interface orientation).
    void didAccelerate(SGAcceleration* acceleration) {
        if (m_delegate != nullptr && acceleration != nullptr) m_delegate->onAcceleration(acceleration);
    }

private:
    SGAccelerometerDelegate* m_delegate = nullptr;
    float m_interval = 0.f;
};

}  // namespace sg2d
