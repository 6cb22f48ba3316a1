/*
 * Wraps a single framebuffer object that exists for the grabber's whole lifetime. grab attaches a
 * texture and reports completeness without changing the current binding. beforeRender and
 * afterRender must run as a pair around the drawing: afterRender restores the framebuffer binding
 * and clear colour that beforeRender saved. Both ignore their texture argument, so drawing goes to
 * whatever grab last attached.
 */
#include "SGGrabber.h"

#include "SGTexture2D.h"

namespace sg2d {

SGGrabber::SGGrabber() {
    glGenFramebuffers(1, &m_framebuffer);
}

SGGrabber::~SGGrabber() {
    // A name of 0 makes grab fail and is never passed to glDeleteFramebuffers.
    if (m_framebuffer != 0) glDeleteFramebuffers(1, &m_framebuffer);
}

bool SGGrabber::grab(SGTexture2D* texture) {
    if (texture == nullptr || m_framebuffer == 0) return false;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // The attachment stays on this framebuffer after the previous binding is restored, and
    // beforeRender relies on it.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->getGLName(), 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return status == GL_FRAMEBUFFER_COMPLETE;
}

void SGGrabber::beforeRender(SGTexture2D*) {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_previousFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, m_previousClearColour);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    // The depth buffer bit is also cleared, which acts on whatever depth attachment the bound
    // framebuffer has.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SGGrabber::afterRender(SGTexture2D*) {
    // Without a preceding beforeRender, this binds framebuffer 0 and clear colour (0, 0, 0, 0),
    // the member defaults.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_previousFramebuffer));
    glClearColor(m_previousClearColour[0], m_previousClearColour[1], m_previousClearColour[2],
                 m_previousClearColour[3]);
}

}  // namespace sg2d
