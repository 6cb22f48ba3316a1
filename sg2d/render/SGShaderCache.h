// The programs by key; builds the nine built-in programs on first use. GL thread only.
#pragma once

#include <string>

#include "SGObject.h"

namespace sg2d {

class SGDictionary;
class SGGLProgram;

inline constexpr const char* kShader_PositionTextureColor = "ShaderPositionTextureColor";
inline constexpr const char* kShader_PositionTextureColorAlphaTest = "ShaderPositionTextureColorAlphaTest";
inline constexpr const char* kShader_PositionColor = "ShaderPositionColor";
inline constexpr const char* kShader_PositionTexture = "ShaderPositionTexture";
inline constexpr const char* kShader_PositionTexture_uColor = "ShaderPositionTexture_uColor";
inline constexpr const char* kShader_PositionTextureA8Color = "ShaderPositionTextureA8Color";
inline constexpr const char* kShader_Position_uColor = "ShaderPosition_uColor";
inline constexpr const char* kShader_PositionLengthTexureColor = "ShaderPositionLengthTextureColor";
inline constexpr const char* kShader_ControlSwitch = "Shader_ControlSwitch";

enum SGBuiltinShaderKind : int {
    kShaderType_PositionTextureColor = 0,
    kShaderType_PositionTextureColorAlphaTest,
    kShaderType_PositionColor,
    kShaderType_PositionTexture,
    kShaderType_PositionTexture_uColor,
    kShaderType_PositionTextureA8Color,
    kShaderType_Position_uColor,
    kShaderType_PositionLengthTexureColor,
    kShaderType_ControlSwitch,
    kShaderType_MAX,
};

class SGShaderCache : public SGObject {
public:
    static SGShaderCache* sharedShaderCache();
    static void purgeSharedShaderCache();

    ~SGShaderCache() override;

    bool init();
    // Builds and stores the nine built-in programs; a program that does not build is logged and not stored.
    // False when any failed.
    bool loadDefaultShaders();
    void reloadDefaultShaders();
    SGGLProgram* programForKey(const char* key);
    void addProgram(SGGLProgram* program, const char* key);

    // Compiles, binds the attributes, links and looks up the uniforms of one built-in kind; false on failure
    // (also for a kind outside the table).
    static bool loadDefaultShader(SGGLProgram* program, int kind);
    static const char* keyForKind(int kind);

private:
    SGShaderCache() = default;
    SGDictionary* m_pPrograms = nullptr;
};

}  // namespace sg2d
