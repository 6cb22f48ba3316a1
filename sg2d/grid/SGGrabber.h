// Redirects drawing into a texture through a framebuffer object of its own. GL thread only.
#pragma once

#include <GLES2/gl2.h>

#include "SGObject.h"

namespace sg2d {

class SGTexture2D;

class SGGrabber : public SGObject {
public:
    SGGrabber();
    ~SGGrabber() override;

    // Attaches the texture as the colour target; false when the framebuffer is not complete with it (the
    // texture cannot then be drawn into). The framebuffer bound before stays bound.
    bool grab(SGTexture2D* texture);
    // Binds the grabber's framebuffer and clears it to transparent black; the binding and clear colour
    // before are kept for afterRender.
    void beforeRender(SGTexture2D* texture);
    void afterRender(SGTexture2D* texture);

    GLuint framebuffer() const { return m_framebuffer; }

private:
    GLuint m_framebuffer = 0;
    GLint m_previousFramebuffer = 0;
    GLfloat m_previousClearColour[4] = {0.f, 0.f, 0.f, 0.f};
};

}  // namespace sg2d
