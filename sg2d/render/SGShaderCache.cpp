/*
 * Keeps one process-wide cache of GL programs keyed by string and fills it with the built-in
 * programs. A table in enum order pairs each built-in kind with its key, its shader sources and
 * its attribute names. loadDefaultShader turns one table entry into a linked program, and
 * loadDefaultShaders does this for every kind when the cache is first created.
 * reloadDefaultShaders rebuilds the stored objects in place. Other code fetches or replaces
 * programs by key through programForKey and addProgram.
 */
#include "SGShaderCache.h"

#include "SGDictionary.h"
#include "sgMacros.h"
#include "SGGLProgram.h"
#include "SGShaders.h"
#include "sgLog.h"

namespace sg2d {

namespace {

// Set by the first sharedShaderCache call and cleared by purgeSharedShaderCache.
SGShaderCache* s_sharedShaderCache = nullptr;

// One row of the built-in table; key is both the dictionary key and the name printed when building
// fails.
struct BuiltinShader {
    const char* key;
    const char* vertex;
    const char* fragment;
    // Attribute names bound at indices 0 (position), 1 (colour), 2 (texture coordinates); null: not bound.
    const char* position;
    const char* color;
    const char* texCoord;
};

const BuiltinShader& builtin(int kind) {
    // Rows must stay in SGBuiltinShaderKind order because a kind is used directly as the index.
    // builtin does no range check itself, so every caller tests kind against kShaderType_MAX
    // first.
    static const BuiltinShader table[kShaderType_MAX] = {
        {kShader_PositionTextureColor, sgPositionTextureColor_vert, sgPositionTextureColor_frag,
         kAttributeNamePosition, kAttributeNameColor, kAttributeNameTexCoord},
        {kShader_PositionTextureColorAlphaTest, sgPositionTextureColor_vert, sgPositionTextureColorAlphaTest_frag,
         kAttributeNamePosition, kAttributeNameColor, kAttributeNameTexCoord},
        {kShader_PositionColor, sgPositionColor_vert, sgPositionColor_frag, kAttributeNamePosition,
         kAttributeNameColor, nullptr},
        {kShader_PositionTexture, sgPositionTexture_vert, sgPositionTexture_frag, kAttributeNamePosition, nullptr,
         kAttributeNameTexCoord},
        {kShader_PositionTexture_uColor, sgPositionTexture_uColor_vert, sgPositionTexture_uColor_frag,
         kAttributeNamePosition, nullptr, kAttributeNameTexCoord},
        {kShader_PositionTextureA8Color, sgPositionTextureA8Color_vert, sgPositionTextureA8Color_frag,
         kAttributeNamePosition, kAttributeNameColor, kAttributeNameTexCoord},
        {kShader_Position_uColor, sgPosition_uColor_vert, sgPosition_uColor_frag, kAttributeNamePosition, nullptr,
         nullptr},
        {kShader_PositionLengthTexureColor, sgPositionColorLengthTexture_vert, sgPositionColorLengthTexture_frag,
         kAttributeNamePosition, "a_color", "a_texcoord"},
        {kShader_ControlSwitch, sgPositionTextureColor_vert, sgExSwitchMask_frag, kAttributeNamePosition,
         kAttributeNameColor, kAttributeNameTexCoord},
    };
    return table[kind];
}

}  // namespace

SGShaderCache* SGShaderCache::sharedShaderCache() {
    if (s_sharedShaderCache == nullptr) {
        // The cache is returned whatever init reports, even when some built-in programs did not
        // build.
        s_sharedShaderCache = new SGShaderCache();
        s_sharedShaderCache->init();
    }
    return s_sharedShaderCache;
}

void SGShaderCache::purgeSharedShaderCache() {
    // Once the pointer is cleared, the next sharedShaderCache call creates a new cache and builds
    // every built-in program again.
    SG_SAFE_RELEASE_NULL(s_sharedShaderCache);
}

SGShaderCache::~SGShaderCache() {
    SG_SAFE_RELEASE(m_pPrograms);
}

bool SGShaderCache::init() {
    m_pPrograms = new SGDictionary();
    return loadDefaultShaders();
}

const char* SGShaderCache::keyForKind(int kind) {
    return kind >= 0 && kind < kShaderType_MAX ? builtin(kind).key : nullptr;
}

bool SGShaderCache::loadDefaultShader(SGGLProgram* program, int kind) {
    // Checked before builtin(), whose lookup has no bounds check.
    if (program == nullptr || kind < 0 || kind >= kShaderType_MAX) return false;
    const BuiltinShader& b = builtin(kind);
    if (!program->initWithVertexShaderByteArray(b.vertex, b.fragment)) return false;
    // Attribute names are bound before link because GL fixes attribute locations at link time; a
    // null name leaves that index unbound.
    if (b.position != nullptr) program->addAttribute(b.position, kVertexAttrib_Position);
    if (b.color != nullptr) program->addAttribute(b.color, kVertexAttrib_Color);
    if (b.texCoord != nullptr) program->addAttribute(b.texCoord, kVertexAttrib_TexCoords);
    if (!program->link()) return false;
    // Uniform locations exist only after a successful link, so this runs last.
    program->updateUniforms();
    return true;
}

bool SGShaderCache::loadDefaultShaders() {
    bool all = true;
    for (int kind = 0; kind < kShaderType_MAX; ++kind) {
        auto* program = new SGGLProgram();
        if (loadDefaultShader(program, kind)) {
            m_pPrograms->setObject(program, builtin(kind).key);
        } else {
            sgLog("built-in program %s failed to build", builtin(kind).key);
            all = false;
        }
        // Gives up the reference from new whether or not the program was stored; a program that
        // failed is not kept anywhere.
        program->release();
    }
    return all;
}

void SGShaderCache::reloadDefaultShaders() {
    // The switch control's program is its own concern.
    for (int kind = 0; kind < kShaderType_ControlSwitch; ++kind) {
        SGGLProgram* program = programForKey(builtin(kind).key);
        // A key with nothing stored, for example after addProgram removed it, is skipped rather
        // than rebuilt.
        if (program == nullptr) continue;
        // The stored object is reused, so code already holding this pointer still has a working
        // program after the reload.
        program->reset();
        if (!loadDefaultShader(program, kind)) sgLog("built-in program %s failed to rebuild", builtin(kind).key);
    }
}

SGGLProgram* SGShaderCache::programForKey(const char* key) {
    // m_pPrograms is null until init has run.
    if (key == nullptr || m_pPrograms == nullptr) return nullptr;
    return static_cast<SGGLProgram*>(m_pPrograms->objectForKey(key));
}

void SGShaderCache::addProgram(SGGLProgram* program, const char* key) {
    if (key == nullptr || m_pPrograms == nullptr) return;
    // Passing a null program removes whatever was stored under key.
    if (program == nullptr) {
        m_pPrograms->removeObjectForKey(key);
        return;
    }
    m_pPrograms->setObject(program, key);
}

}  // namespace sg2d
