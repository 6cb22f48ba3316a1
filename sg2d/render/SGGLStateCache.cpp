/*
 * Keeps one copy of the GL state the engine sets: the current program, the texture on each unit,
 * the blend factors, the vertex array object and three attribute enables. Any call that would
 * leave that state unchanged is skipped. Each call that does reach GL is counted in one shared
 * counter block. A cached -1 means unknown, so the next request for any real value goes through.
 */
#include "SGGLStateCache.h"

#include "sgGLMatrix.h"

namespace sg2d {

namespace {

struct StateCache {
    // The program and texture entries start at 0, as GL does, so a first request for program 0 or
    // texture 0 is skipped.
    GLint currentProgram = 0;
    GLint boundTextures[kMaxActiveTexture] = {};
    GLint blendSrc = 0;
    GLint blendDst = 0;
    GLuint vao = 0;
    bool attribEnabled[3] = {false, false, false};
};

StateCache s_state;
SGGLCallCounts s_counts;
SGBindVertexArrayFn s_bindVertexArray = nullptr;

void bindVertexArray(GLuint vao) {
    ++s_counts.bindVertexArray;
    if (s_bindVertexArray != nullptr) s_bindVertexArray(vao);
}

}  // namespace

void glStateInvalidateCache() {
    sgmGLFreeAll();
    // After a lost context GL's state is unknown, so -1 forces the next program, texture and blend
    // calls through. The attribute flags return to false, which matches a new context where every
    // attribute array is disabled.
    s_state.currentProgram = -1;
    for (GLint& t : s_state.boundTextures) t = -1;
    s_state.blendSrc = -1;
    s_state.blendDst = -1;
    s_state.vao = 0;
    for (bool& on : s_state.attribEnabled) on = false;
}

void glStateUseProgram(GLuint program) {
    if (static_cast<GLint>(program) == s_state.currentProgram) return;
    s_state.currentProgram = static_cast<GLint>(program);
    ++s_counts.useProgram;
    glUseProgram(program);
}

void glStateDeleteProgram(GLuint program) {
    // GL may hand a deleted name out again, and forgetting it here keeps a later use of the reused
    // name from being skipped.
    if (static_cast<GLint>(program) == s_state.currentProgram) s_state.currentProgram = -1;
    glDeleteProgram(program);
}

void glStateBlendFunc(GLenum sfactor, GLenum dfactor) {
    // The pair is recorded so that glStateBlendResetToCache can restore it after
    // glStateSetBlending calls that do not record anything.
    s_state.blendSrc = static_cast<GLint>(sfactor);
    s_state.blendDst = static_cast<GLint>(dfactor);
    glStateSetBlending(sfactor, dfactor);
}

void glStateSetBlending(GLenum sfactor, GLenum dfactor) {
    // ONE and ZERO write the source unchanged, so blending is switched off instead. That path
    // counts as one call; the enable-and-set path counts as two.
    if (sfactor == GL_ONE && dfactor == GL_ZERO) {
        ++s_counts.blend;
        glDisable(GL_BLEND);
    } else {
        s_counts.blend += 2;
        glEnable(GL_BLEND);
        glBlendFunc(sfactor, dfactor);
    }
}

// Resets the equation to add and reapplies the last pair given to glStateBlendFunc.
void glStateBlendResetToCache() {
    ++s_counts.blend;
    glBlendEquation(GL_FUNC_ADD);
    glStateSetBlending(static_cast<GLenum>(s_state.blendSrc), static_cast<GLenum>(s_state.blendDst));
}

void glStateBindTexture2D(GLuint textureId) {
    glStateBindTexture2DN(0, textureId);
}

void glStateBindTexture2DN(GLuint textureUnit, GLuint textureId) {
    // A unit beyond the cache's 16 entries is ignored, with no GL call.
    if (textureUnit >= static_cast<GLuint>(kMaxActiveTexture)) return;
    if (s_state.boundTextures[textureUnit] == static_cast<GLint>(textureId)) return;
    s_state.boundTextures[textureUnit] = static_cast<GLint>(textureId);
    // The active unit is not cached, so every bind that goes through also selects its unit.
    ++s_counts.activeTexture;
    ++s_counts.bindTexture;
    glActiveTexture(GL_TEXTURE0 + textureUnit);
    glBindTexture(GL_TEXTURE_2D, textureId);
}

void glStateDeleteTexture(GLuint textureId) {
    // GL unbinds a deleted texture wherever it was bound, and may hand the name out again: a stale entry on
    // any unit would then skip binding the new texture of that name.
    for (GLint& bound : s_state.boundTextures) {
        if (bound == static_cast<GLint>(textureId)) bound = -1;
    }
    glDeleteTextures(1, &textureId);
}

void glStateDeleteTextureN(GLuint /*textureUnit*/, GLuint textureId) {
    glStateDeleteTexture(textureId);
}

void glStateBindVAO(GLuint vaoId) {
    if (s_state.vao == vaoId) return;
    s_state.vao = vaoId;
    bindVertexArray(vaoId);
}

void glStateEnableVertexAttribs(unsigned int flags) {
    // Attribute enables belong to the bound vertex array object, so it is unbound first and the
    // changes apply to the default state that the cached flags track.
    if (s_state.vao != 0) {
        s_state.vao = 0;
        bindVertexArray(0);
    }
    // Bit i stands for attribute i. For example, flags 5 asks for position and texture coordinates
    // on and colour off, and only entries that differ from the cache make a GL call.
    for (GLuint index = 0; index < 3; ++index) {
        const bool wanted = (flags & (1u << index)) != 0;
        if (wanted == s_state.attribEnabled[index]) continue;
        s_state.attribEnabled[index] = wanted;
        ++s_counts.vertexAttribArray;
        if (wanted) {
            glEnableVertexAttribArray(index);
        } else {
            glDisableVertexAttribArray(index);
        }
    }
}

void glStateEnable(unsigned int /*flags*/) {}

void glStateProjectionChanged() {}

void glStateSetVertexArrayBinder(SGBindVertexArrayFn binder) {
    s_bindVertexArray = binder;
}

const SGGLCallCounts& glStateCallCounts() {
    return s_counts;
}

void glStateResetCallCounts() {
    s_counts = SGGLCallCounts{};
}

void glStateCountUniformCall() {
    ++s_counts.uniform;
}

GLint glStateBoundTexture(GLuint textureUnit) {
    return textureUnit < static_cast<GLuint>(kMaxActiveTexture) ? s_state.boundTextures[textureUnit] : -1;
}

}  // namespace sg2d
