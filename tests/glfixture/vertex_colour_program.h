// A GL ES 2.0 program for test nodes drawn with raw GL: positions (attribute 0) through the uniform u_mvp,
// one colour per vertex (attribute 1). 0 when it does not link.
#pragma once

#include <GLES2/gl2.h>

#include <utility>

namespace corvane::glfixture {

inline GLuint buildVertexColourProgram() {
    const char* vs =
        "uniform mat4 u_mvp; attribute vec4 a_position; attribute vec4 a_colour; varying vec4 v_colour;\n"
        "void main() { gl_Position = u_mvp * a_position; v_colour = a_colour; }\n";
    const char* fs = "precision mediump float; varying vec4 v_colour; void main() { gl_FragColor = v_colour; }\n";
    const GLuint program = glCreateProgram();
    for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 1, "a_colour");
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return program;
    glDeleteProgram(program);
    return 0;
}

}  // namespace corvane::glfixture
