// Sources of the built-in programs (the precision line and uniform header are prepended by SGGLProgram).
#pragma once

namespace sg2d {

// Each vertex and fragment pair below is what the shader cache compiles for one built-in kind.
extern const char* const sgPositionTextureColor_vert;
extern const char* const sgPositionTextureColor_frag;
extern const char* const sgPositionTextureColorAlphaTest_frag;
extern const char* const sgPositionColor_vert;
extern const char* const sgPositionColor_frag;
extern const char* const sgPositionTexture_vert;
extern const char* const sgPositionTexture_frag;
// Points at the same text as sgPositionTexture_vert.
extern const char* const sgPositionTexture_uColor_vert;
extern const char* const sgPositionTexture_uColor_frag;
// Points at the same text as sgPositionTextureColor_vert.
extern const char* const sgPositionTextureA8Color_vert;
extern const char* const sgPositionTextureA8Color_frag;
extern const char* const sgPosition_uColor_vert;
// Points at the same text as sgPositionColor_frag.
extern const char* const sgPosition_uColor_frag;
extern const char* const sgPositionColorLengthTexture_vert;
extern const char* const sgPositionColorLengthTexture_frag;
// Reads u_texture and u_mask rather than SG_Texture0.
extern const char* const sgExSwitchMask_frag;

}  // namespace sg2d
