#if GL_ES
precision highp float;
#endif
// The picture as it is.
uniform sampler2D sampler;
varying vec2 v_texcoord;

void main() {
  gl_FragColor = vec4(texture2D(sampler, v_texcoord).rgb, 1.0);
}
