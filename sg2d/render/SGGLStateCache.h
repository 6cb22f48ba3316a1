// The GL state cache: the bindings all drawing goes through, so that a call that would not change GL's
// state is never made. GL thread only.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

namespace sg2d {

enum VertexAttrib : int {
    kVertexAttrib_Position = 0,
    kVertexAttrib_Color = 1,
    kVertexAttrib_TexCoords = 2,
    kVertexAttrib_MAX = 3,
};

enum VertexAttribFlags : unsigned int {
    kVertexAttribFlag_None = 0,
    kVertexAttribFlag_Position = 1u << 0,
    kVertexAttribFlag_Color = 1u << 1,
    kVertexAttribFlag_TexCoords = 1u << 2,
    kVertexAttribFlag_PosColorTex = kVertexAttribFlag_Position | kVertexAttribFlag_Color | kVertexAttribFlag_TexCoords,
};

constexpr int kMaxActiveTexture = 16;

void glStateInvalidateCache();
void glStateUseProgram(GLuint program);
void glStateDeleteProgram(GLuint program);
void glStateBlendFunc(GLenum sfactor, GLenum dfactor);
void glStateSetBlending(GLenum sfactor, GLenum dfactor);
void glStateBlendResetToCache();
void glStateBindTexture2D(GLuint textureId);
void glStateBindTexture2DN(GLuint textureUnit, GLuint textureId);
// Deleting a texture unbinds it from every unit in GL, so every unit's entry for it is forgotten.
void glStateDeleteTexture(GLuint textureId);
void glStateDeleteTextureN(GLuint textureUnit, GLuint textureId);
void glStateBindVAO(GLuint vaoId);
void glStateEnableVertexAttribs(unsigned int flags);
void glStateEnable(unsigned int flags);
void glStateProjectionChanged();

// Vertex array objects are an extension in GL ES 2.0; the platform layer hands in the entry point it found.
// Without one, glStateBindVAO only records the name.
using SGBindVertexArrayFn = void (*)(GLuint);
void glStateSetVertexArrayBinder(SGBindVertexArrayFn binder);

// Calls into GL made through the cache (and the uniform uploads of every program), counted so that
// benchmarks and tests can show that nothing redundant reaches GL.
struct SGGLCallCounts {
    std::uint64_t useProgram = 0;
    std::uint64_t activeTexture = 0;
    std::uint64_t bindTexture = 0;
    std::uint64_t bindVertexArray = 0;
    std::uint64_t vertexAttribArray = 0;  // enables and disables
    std::uint64_t blend = 0;              // glEnable/glDisable(GL_BLEND), glBlendFunc, glBlendEquation
    std::uint64_t uniform = 0;            // glUniform* from SGGLProgram's setters

    std::uint64_t total() const {
        return useProgram + activeTexture + bindTexture + bindVertexArray + vertexAttribArray + blend + uniform;
    }
};
const SGGLCallCounts& glStateCallCounts();
void glStateResetCallCounts();
// For SGGLProgram's uploads.
void glStateCountUniformCall();

// The texture the cache believes is bound on a unit (-1: unknown); for tests.
GLint glStateBoundTexture(GLuint textureUnit);

}  // namespace sg2d
