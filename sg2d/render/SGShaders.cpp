/*
 * GLSL sources for the built-in programs, which the shader cache compiles in pairs. Every vertex
 * shader reads a_position and multiplies it by SG_MVPMatrix. The other attribute names must match
 * the names the cache binds for that kind. Where two kinds need the same text, a second variable
 * points at the first string rather than repeating it. The fragment shaders differ in how they
 * combine the per-vertex colour, a uniform colour and one or two texture samples.
 */
#include "SGShaders.h"

namespace sg2d {

// Shared by the position-texture-colour, alpha-test, A8 and switch-mask programs.
const char* const sgPositionTextureColor_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif
void main() {
    gl_Position = SG_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// Tints the texel by the vertex colour; a white vertex colour leaves the texture unchanged.
const char* const sgPositionTextureColor_frag = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D SG_Texture0;
void main() {
    gl_FragColor = v_fragmentColor * texture2D(SG_Texture0, v_texCoord);
}
)";

// Drops fragments whose texel alpha is at or below SG_alpha_value. For example, with a threshold
// of 0.5, a texel alpha of 0.5 is discarded and 0.51 is kept. The comparison uses the texel alpha
// before it is multiplied by the vertex colour.
const char* const sgPositionTextureColorAlphaTest_frag = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D SG_Texture0;
uniform float SG_alpha_value;
void main() {
    vec4 texel = texture2D(SG_Texture0, v_texCoord);
    if (texel.a <= SG_alpha_value) discard;
    gl_FragColor = texel * v_fragmentColor;
}
)";

// No texture: only position and colour are passed on.
const char* const sgPositionColor_vert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif
void main() {
    gl_Position = SG_MVPMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

const char* const sgPositionColor_frag = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_fragmentColor;
void main() {
    gl_FragColor = v_fragmentColor;
}
)";

// Texture only, no colour attribute; the cache binds no colour index for this kind.
const char* const sgPositionTexture_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
#ifdef GL_ES
varying mediump vec2 v_texCoord;
#else
varying vec2 v_texCoord;
#endif
void main() {
    gl_Position = SG_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// Outputs the texel as sampled, with no tint.
const char* const sgPositionTexture_frag = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec2 v_texCoord;
uniform sampler2D SG_Texture0;
void main() {
    gl_FragColor = texture2D(SG_Texture0, v_texCoord);
}
)";

// Same vertex text as the plain texture program, because the colour here comes from a uniform in
// the fragment stage.
const char* const sgPositionTexture_uColor_vert = sgPositionTexture_vert;

// Multiplies the texel by u_color, one colour for the whole draw.
const char* const sgPositionTexture_uColor_frag = R"(
#ifdef GL_ES
precision lowp float;
#endif
uniform vec4 u_color;
varying vec2 v_texCoord;
uniform sampler2D SG_Texture0;
void main() {
    gl_FragColor = texture2D(SG_Texture0, v_texCoord) * u_color;
}
)";

// Same vertex text as the position-texture-colour program.
const char* const sgPositionTextureA8Color_vert = sgPositionTextureColor_vert;

// Takes RGB from the vertex colour and only alpha from the texture. The texture therefore acts as
// a coverage mask: a texel alpha of 0.25 with vertex alpha 1.0 gives output alpha 0.25.
const char* const sgPositionTextureA8Color_frag = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D SG_Texture0;
void main() {
    gl_FragColor = vec4(v_fragmentColor.rgb, v_fragmentColor.a * texture2D(SG_Texture0, v_texCoord).a);
}
)";

// Takes colour and point size from uniforms, so the same program can draw points whose size is set
// per draw.
const char* const sgPosition_uColor_vert = R"(
attribute vec4 a_position;
uniform vec4 u_color;
uniform float u_pointSize;
#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif
void main() {
    gl_Position = SG_MVPMatrix * a_position;
    gl_PointSize = u_pointSize;
    v_fragmentColor = u_color;
}
)";

// The uniform-colour program's vertex shader hands its colour on the same way: one fragment shader serves both.
const char* const sgPosition_uColor_frag = sgPositionColor_frag;

// Uses its own lower-case names a_texcoord and a_color, which the cache table binds literally.
// Colour is premultiplied here: a_color (1, 0.5, 0, 0.5) becomes (0.5, 0.25, 0, 0.5).
const char* const sgPositionColorLengthTexture_vert = R"(
#ifdef GL_ES
attribute mediump vec4 a_position;
attribute mediump vec2 a_texcoord;
attribute mediump vec4 a_color;
varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
#else
attribute vec4 a_position;
attribute vec2 a_texcoord;
attribute vec4 a_color;
varying vec4 v_color;
varying vec2 v_texcoord;
#endif
void main() {
    v_color = vec4(a_color.rgb * a_color.a, a_color.a);
    v_texcoord = a_texcoord;
    gl_Position = SG_MVPMatrix * a_position;
}
)";

// step gives 1 while length(v_texcoord) is at most 1 and 0 beyond it, so only a disc of radius 1
// around the origin is drawn. For example, (0.6, 0.8) has length 1.0 and is kept, while (0.8, 0.8)
// has length about 1.13 and is cleared.
const char* const sgPositionColorLengthTexture_frag = R"(
#ifdef GL_ES
precision lowp float;
varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
#else
varying vec4 v_color;
varying vec2 v_texcoord;
#endif
void main() {
    gl_FragColor = v_color * step(0.0, 1.0 - length(v_texcoord));
}
)";

// Samples u_texture and u_mask instead of SG_Texture0. Output alpha is mask alpha times texel
// alpha times vertex alpha, while RGB comes from the texel and the vertex colour.
const char* const sgExSwitchMask_frag = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
uniform sampler2D u_mask;
void main() {
    vec4 texel = texture2D(u_texture, v_texCoord);
    vec4 mask = texture2D(u_mask, v_texCoord);
    gl_FragColor = v_fragmentColor * vec4(texel.rgb, mask.a * texel.a);
}
)";

}  // namespace sg2d
