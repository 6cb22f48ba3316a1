// One compiled and linked GL program with the engine's built-in uniforms and a cache of uploaded uniform
// values. GL thread only.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "SGGLStateCache.h"
#include "SGObject.h"

namespace sg2d {

class SGString;

enum SGUniform : int {
    kUniformPMatrix = 0,
    kUniformMVMatrix,
    kUniformMVPMatrix,
    kUniformTime,
    kUniformSinTime,
    kUniformCosTime,
    kUniformRandom01,
    kUniformSampler,
    kUniform_MAX,
};

inline constexpr const char* kUniformPMatrix_s = "SG_PMatrix";
inline constexpr const char* kUniformMVMatrix_s = "SG_MVMatrix";
inline constexpr const char* kUniformMVPMatrix_s = "SG_MVPMatrix";
inline constexpr const char* kUniformTime_s = "SG_Time";
inline constexpr const char* kUniformSinTime_s = "SG_SinTime";
inline constexpr const char* kUniformCosTime_s = "SG_CosTime";
inline constexpr const char* kUniformRandom01_s = "SG_Random01";
inline constexpr const char* kUniformSampler_s = "SG_Texture0";
inline constexpr const char* kUniformAlphaTestValue = "SG_alpha_value";

inline constexpr const char* kAttributeNameColor = "a_color";
inline constexpr const char* kAttributeNamePosition = "a_position";
inline constexpr const char* kAttributeNameTexCoord = "a_texCoord";

class SGGLProgram : public SGObject {
public:
    SGGLProgram() = default;
    ~SGGLProgram() override;

    // False when a stage does not compile; the compiler's log is written to the engine log.
    bool initWithVertexShaderByteArray(const char* vShaderByteArray, const char* fShaderByteArray);
    // False also when a file cannot be read.
    bool initWithVertexShaderFilename(const char* vShaderFilename, const char* fShaderFilename);
    void addAttribute(const char* attributeName, GLuint index);
    // False (with the linker's log written to the engine log) when the program does not link.
    bool link();
    void updateUniforms();
    void use();
    void setUniformsForBuiltins();

    GLint getUniformLocationForName(const char* name) const;
    // True when the value differs from the last one uploaded to the location (and is now recorded).
    bool updateUniformLocation(GLint location, const void* data, unsigned int bytes);

    void setUniformLocationWith1i(GLint location, GLint i1);
    void setUniformLocationWith2i(GLint location, GLint i1, GLint i2);
    void setUniformLocationWith3i(GLint location, GLint i1, GLint i2, GLint i3);
    void setUniformLocationWith4i(GLint location, GLint i1, GLint i2, GLint i3, GLint i4);
    void setUniformLocationWith2iv(GLint location, const GLint* ints, unsigned int numberOfArrays);
    void setUniformLocationWith3iv(GLint location, const GLint* ints, unsigned int numberOfArrays);
    void setUniformLocationWith4iv(GLint location, const GLint* ints, unsigned int numberOfArrays);
    void setUniformLocationWith1f(GLint location, GLfloat f1);
    void setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2);
    void setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3);
    void setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
    void setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays);
    void setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays);
    void setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays);
    void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray, unsigned int numberOfMatrices);

    // Info logs as autoreleased strings; null when empty.
    const SGString* getVertexShaderLog() const;
    const SGString* getFragmentShaderLog() const;
    const SGString* getProgramLog() const;

    // After a lost context: forgets every GL name without deleting it and empties the uniform cache.
    void reset();
    std::string description() const;

    GLuint getProgram() const { return m_uProgram; }
    GLint getUniformLocation(SGUniform which) const { return m_uUniforms[which]; }
    bool usesTime() const { return m_bUsesTime; }

private:
    bool compileShader(GLuint* shader, GLenum type, const char* source);
    const SGString* infoLog(GLuint object, bool isShader) const;

    GLuint m_uProgram = 0;
    GLuint m_uVertShader = 0;
    GLuint m_uFragShader = 0;
    GLint m_uUniforms[kUniform_MAX] = {};
    std::unordered_map<GLint, std::vector<std::uint8_t>> m_uniformCache;
    bool m_bUsesTime = false;
};

}  // namespace sg2d
