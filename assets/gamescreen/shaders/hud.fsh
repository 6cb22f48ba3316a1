#if GL_ES
precision highp float;
#endif
// Overlays and touch controls, faded by the opacity.
uniform sampler2D sampler;
uniform float opacity;
varying vec2 v_texcoord;

void main() {
  vec4 colour = texture2D(sampler, v_texcoord);
  gl_FragColor = vec4(colour.rgb, colour.a * opacity);
}
