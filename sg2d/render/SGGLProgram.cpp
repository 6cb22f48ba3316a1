/*
 * Compiles and links a GL program from two source strings, finds the engine's built-in uniforms in
 * it, and uploads uniform values only when they change. Each stage's source reaches GL after a
 * precision line and a shared header that declares the built-in uniforms, so shader text can use
 * them without declaring them. The expected order is init, addAttribute for each attribute, link,
 * then updateUniforms. After that, use and setUniformsForBuiltins run per draw. Every setter
 * passes through a per-location byte cache and is counted in the state cache only when its upload
 * reaches GL.
 */
#include "SGGLProgram.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SGDirector.h"
#include "SGString.h"
#include "sgGLMatrix.h"
#include "sgLog.h"

namespace sg2d {

namespace {

// The two stages get different default precisions, and GL ES fragment shaders have no default
// float precision, so a fragment source that declares none compiles only because of this line.
constexpr const char* kVertexPrecision = "precision highp float;\n";
constexpr const char* kFragmentPrecision = "precision mediump float;\n";
// This header is prepended to both stages ahead of the caller's source, so every shader sees these
// names declared.
constexpr const char* kUniformHeader =
    "uniform mat4 SG_PMatrix;\n"
    "uniform mat4 SG_MVMatrix;\n"
    "uniform mat4 SG_MVPMatrix;\n"
    "uniform vec4 SG_Time;\n"
    "uniform vec4 SG_SinTime;\n"
    "uniform vec4 SG_CosTime;\n"
    "uniform vec4 SG_Random01;\n"
    "//CC INCLUDES END\n\n";

// Returns an empty string when GL reports no log. The reported length counts the terminating null
// and written does not, so the string is cut to written characters afterwards.
std::string readLog(GLuint object, bool isShader) {
    GLint length = 0;
    if (isShader) {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    if (length < 1) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    if (isShader) {
        glGetShaderInfoLog(object, length, &written, text.data());
    } else {
        glGetProgramInfoLog(object, length, &written, text.data());
    }
    text.resize(static_cast<std::size_t>(written > 0 ? written : 0));
    return text;
}

}  // namespace

SGGLProgram::~SGGLProgram() {
    if (m_uVertShader != 0) glDeleteShader(m_uVertShader);
    if (m_uFragShader != 0) glDeleteShader(m_uFragShader);
    if (m_uProgram != 0) glStateDeleteProgram(m_uProgram);
}

// The stage is built from three pieces in order: the precision line, the uniform header, then the
// caller's text. A null source fails before any shader object is created.
bool SGGLProgram::compileShader(GLuint* shader, GLenum type, const char* source) {
    if (source == nullptr) return false;
    *shader = glCreateShader(type);
    const GLchar* sources[] = {type == GL_VERTEX_SHADER ? kVertexPrecision : kFragmentPrecision, kUniformHeader,
                               source};
    glShaderSource(*shader, 3, sources, nullptr);
    glCompileShader(*shader);
    GLint status = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        // A broken shader is a content error, not a reason to stop the program: report it and fail the init.
        // The shader object stays so that its log can still be asked for.
        const std::string log = readLog(*shader, true);
        sgLog("%s shader did not compile: %s", type == GL_VERTEX_SHADER ? "vertex" : "fragment",
              log.empty() ? "(no log)" : log.c_str());
        return false;
    }
    return true;
}

bool SGGLProgram::initWithVertexShaderByteArray(const char* vShaderByteArray, const char* fShaderByteArray) {
    // A new program name is created on every call, before either stage compiles, so even a failed
    // init leaves a program for the destructor to delete.
    m_uProgram = glCreateProgram();
    m_uVertShader = 0;
    m_uFragShader = 0;
    // A null source skips that stage: its name stays 0, nothing is attached for it, and link still
    // runs.
    if (vShaderByteArray != nullptr && !compileShader(&m_uVertShader, GL_VERTEX_SHADER, vShaderByteArray)) {
        return false;
    }
    if (fShaderByteArray != nullptr && !compileShader(&m_uFragShader, GL_FRAGMENT_SHADER, fShaderByteArray)) {
        return false;
    }
    if (m_uVertShader != 0) glAttachShader(m_uProgram, m_uVertShader);
    if (m_uFragShader != 0) glAttachShader(m_uProgram, m_uFragShader);
    // Values cached for an earlier program do not describe this program's locations.
    m_uniformCache.clear();
    return true;
}

// This must be called before link, because GL applies bound attribute locations only when the
// program is linked.
void SGGLProgram::addAttribute(const char* attributeName, GLuint index) {
    glBindAttribLocation(m_uProgram, index, attributeName);
}

bool SGGLProgram::link() {
    if (m_uProgram == 0) return false;
    glLinkProgram(m_uProgram);
    // The shader objects are deleted after linking whether it succeeded or not, so the vertex and
    // fragment logs are null from here on and only the program log stays readable.
    if (m_uVertShader != 0) glDeleteShader(m_uVertShader);
    if (m_uFragShader != 0) glDeleteShader(m_uFragShader);
    m_uVertShader = 0;
    m_uFragShader = 0;
    GLint status = GL_FALSE;
    glGetProgramiv(m_uProgram, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        const std::string log = readLog(m_uProgram, false);
        sgLog("program %u did not link: %s", m_uProgram, log.empty() ? "(no log)" : log.c_str());
        return false;
    }
    return true;
}

void SGGLProgram::updateUniforms() {
    static const char* const names[kUniform_MAX] = {kUniformPMatrix_s, kUniformMVMatrix_s, kUniformMVPMatrix_s,
                                                    kUniformTime_s,    kUniformSinTime_s,  kUniformCosTime_s,
                                                    kUniformRandom01_s, kUniformSampler_s};
    // A name the program does not use gets -1, and the setters then do nothing because
    // updateUniformLocation rejects negative locations.
    for (int i = 0; i < kUniform_MAX; ++i) m_uUniforms[i] = glGetUniformLocation(m_uProgram, names[i]);
    // When none of the three time uniforms is present, setUniformsForBuiltins does not compute
    // time at all.
    m_bUsesTime = m_uUniforms[kUniformTime] != -1 || m_uUniforms[kUniformSinTime] != -1 ||
                  m_uUniforms[kUniformCosTime] != -1;
    // glUniform writes to the program in use, so the program is made current before its sampler is
    // pointed at texture unit 0.
    use();
    setUniformLocationWith1i(m_uUniforms[kUniformSampler], 0);
}

void SGGLProgram::use() {
    glStateUseProgram(m_uProgram);
}

GLint SGGLProgram::getUniformLocationForName(const char* name) const {
    if (name == nullptr || m_uProgram == 0) return -1;
    return glGetUniformLocation(m_uProgram, name);
}

bool SGGLProgram::updateUniformLocation(GLint location, const void* data, unsigned int bytes) {
    if (location < 0) return false;
    const auto* begin = static_cast<const std::uint8_t*>(data);
    // The first upload to a location is always recorded and reported as a change. For example, two
    // calls of setUniformLocationWith4f with the same four floats: the first returns true and
    // reaches GL, while the second compares 16 equal bytes, returns false and makes no GL call.
    auto found = m_uniformCache.find(location);
    if (found == m_uniformCache.end()) {
        m_uniformCache.emplace(location, std::vector<std::uint8_t>(begin, begin + bytes));
        return true;
    }
    std::vector<std::uint8_t>& cached = found->second;
    // A value of another size is a change: compare and copy only over matching sizes.
    if (cached.size() == bytes && std::memcmp(cached.data(), data, bytes) == 0) return false;
    cached.assign(begin, begin + bytes);
    return true;
}

// Each setter goes through this macro, so its GL call and its count happen only when the cache
// reports a change. The do/while makes the macro behave as one statement.
#define SG_UPLOAD(bytes, ptr, call)                          \
    do {                                                     \
        if (updateUniformLocation(location, (ptr), (bytes))) { \
            glStateCountUniformCall();                       \
            call;                                            \
        }                                                    \
    } while (0)

void SGGLProgram::setUniformLocationWith1i(GLint location, GLint i1) {
    const GLint v[1] = {i1};
    SG_UPLOAD(sizeof v, v, glUniform1i(location, i1));
}
void SGGLProgram::setUniformLocationWith2i(GLint location, GLint i1, GLint i2) {
    const GLint v[2] = {i1, i2};
    SG_UPLOAD(sizeof v, v, glUniform2i(location, i1, i2));
}
void SGGLProgram::setUniformLocationWith3i(GLint location, GLint i1, GLint i2, GLint i3) {
    const GLint v[3] = {i1, i2, i3};
    SG_UPLOAD(sizeof v, v, glUniform3i(location, i1, i2, i3));
}
void SGGLProgram::setUniformLocationWith4i(GLint location, GLint i1, GLint i2, GLint i3, GLint i4) {
    const GLint v[4] = {i1, i2, i3, i4};
    SG_UPLOAD(sizeof v, v, glUniform4i(location, i1, i2, i3, i4));
}
// The cached size is the component count times n; two ivec2 values, for instance, are compared as
// 16 bytes.
void SGGLProgram::setUniformLocationWith2iv(GLint location, const GLint* ints, unsigned int n) {
    SG_UPLOAD(sizeof(GLint) * 2 * n, ints, glUniform2iv(location, static_cast<GLsizei>(n), ints));
}
void SGGLProgram::setUniformLocationWith3iv(GLint location, const GLint* ints, unsigned int n) {
    SG_UPLOAD(sizeof(GLint) * 3 * n, ints, glUniform3iv(location, static_cast<GLsizei>(n), ints));
}
void SGGLProgram::setUniformLocationWith4iv(GLint location, const GLint* ints, unsigned int n) {
    SG_UPLOAD(sizeof(GLint) * 4 * n, ints, glUniform4iv(location, static_cast<GLsizei>(n), ints));
}
void SGGLProgram::setUniformLocationWith1f(GLint location, GLfloat f1) {
    const GLfloat v[1] = {f1};
    SG_UPLOAD(sizeof v, v, glUniform1f(location, f1));
}
void SGGLProgram::setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2) {
    const GLfloat v[2] = {f1, f2};
    SG_UPLOAD(sizeof v, v, glUniform2f(location, f1, f2));
}
void SGGLProgram::setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3) {
    const GLfloat v[3] = {f1, f2, f3};
    SG_UPLOAD(sizeof v, v, glUniform3f(location, f1, f2, f3));
}
void SGGLProgram::setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4) {
    const GLfloat v[4] = {f1, f2, f3, f4};
    SG_UPLOAD(sizeof v, v, glUniform4f(location, f1, f2, f3, f4));
}
void SGGLProgram::setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned int n) {
    SG_UPLOAD(sizeof(GLfloat) * 2 * n, floats, glUniform2fv(location, static_cast<GLsizei>(n), floats));
}
void SGGLProgram::setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned int n) {
    SG_UPLOAD(sizeof(GLfloat) * 3 * n, floats, glUniform3fv(location, static_cast<GLsizei>(n), floats));
}
void SGGLProgram::setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int n) {
    SG_UPLOAD(sizeof(GLfloat) * 4 * n, floats, glUniform4fv(location, static_cast<GLsizei>(n), floats));
}
// Each matrix is 16 floats, uploaded as given without transposing, so a change in any one element
// of any matrix triggers the upload.
void SGGLProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrices, unsigned int n) {
    SG_UPLOAD(sizeof(GLfloat) * 16 * n, matrices,
              glUniformMatrix4fv(location, static_cast<GLsizei>(n), GL_FALSE, matrices));
}

#undef SG_UPLOAD

// The matrices are read from the matrix stack when this is called, so the uploaded values are the
// ones current at that moment.
void SGGLProgram::setUniformsForBuiltins() {
    sgmMat4 projection, modelView, mvp;
    sgmGLGetMatrix(SGM_GL_PROJECTION, &projection);
    sgmGLGetMatrix(SGM_GL_MODELVIEW, &modelView);
    // The product is projection times model-view, which takes vertices from model space straight
    // to clip space.
    sgmMat4Multiply(&mvp, &projection, &modelView);
    setUniformLocationWithMatrix4fv(m_uUniforms[kUniformPMatrix], projection.mat, 1);
    setUniformLocationWithMatrix4fv(m_uUniforms[kUniformMVMatrix], modelView.mat, 1);
    setUniformLocationWithMatrix4fv(m_uUniforms[kUniformMVPMatrix], mvp.mat, 1);

    if (m_bUsesTime) {
        float t = 0.f;
        if (SGDirector::hasSharedDirector()) {
            SGDirector* director = SGDirector::sharedDirector();
            // Time in seconds is the frame count times the frame interval. For example, 120 frames
            // at 1/60 s gives t = 2, so SG_Time becomes (0.2, 2, 4, 8), SG_SinTime (0.25, 0.5, 1,
            // sin 2) and SG_CosTime (0.25, 0.5, 1, cos 2). Without a director, t stays 0.
            t = static_cast<float>(director->getTotalFrames() * director->getAnimationInterval());
        }
        setUniformLocationWith4f(m_uUniforms[kUniformTime], t / 10.f, t, t + t, 4.f * t);
        const float s = std::sin(t);
        const float c = std::cos(t);
        setUniformLocationWith4f(m_uUniforms[kUniformSinTime], 0.125f * t, 0.25f * t, 0.5f * t, s);
        setUniformLocationWith4f(m_uUniforms[kUniformCosTime], 0.125f * t, 0.25f * t, 0.5f * t, c);
    }
    if (m_uUniforms[kUniformRandom01] != -1) {
        // Each component is rand() scaled by 1/2^31. A fresh set is drawn on every call, so this
        // uniform changes almost every frame and the cache rarely skips its upload.
        constexpr float kScale = 1.f / 2147483648.f;
        const float x = static_cast<float>(std::rand()) * kScale;
        const float y = static_cast<float>(std::rand()) * kScale;
        const float z = static_cast<float>(std::rand()) * kScale;
        const float w = static_cast<float>(std::rand()) * kScale;
        setUniformLocationWith4f(m_uUniforms[kUniformRandom01], x, y, z, w);
    }
}

// Returns null for a zero name or an empty log; otherwise the log text is wrapped in a new string.
const SGString* SGGLProgram::infoLog(GLuint object, bool isShader) const {
    if (object == 0) return nullptr;
    const std::string text = readLog(object, isShader);
    if (text.empty()) return nullptr;
    return SGString::create(text);
}

const SGString* SGGLProgram::getVertexShaderLog() const {
    return infoLog(m_uVertShader, true);
}
const SGString* SGGLProgram::getFragmentShaderLog() const {
    return infoLog(m_uFragShader, true);
}
const SGString* SGGLProgram::getProgramLog() const {
    return infoLog(m_uProgram, false);
}

void SGGLProgram::reset() {
    m_uVertShader = 0;
    m_uFragShader = 0;
    // The uniform locations become 0 rather than being looked up again; init, link and
    // updateUniforms have to run again before they describe a program.
    for (GLint& location : m_uUniforms) location = 0;
    m_uProgram = 0;
    m_uniformCache.clear();
}

std::string SGGLProgram::description() const {
    // snprintf cuts anything longer than 159 characters.
    char text[160];
    std::snprintf(text, sizeof text, "<SGGLProgram = %08zX | Program = %i, VertexShader = %i, FragmentShader = %i>",
                  reinterpret_cast<std::size_t>(this), static_cast<int>(m_uProgram), static_cast<int>(m_uVertShader),
                  static_cast<int>(m_uFragShader));
    return text;
}

}  // namespace sg2d
