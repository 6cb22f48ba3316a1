#if GL_ES
precision highp float;
#endif
// The picture under the scanline mask: the mask's 3 x 6 pattern repeats over the screen's pixels,
// counted from the top left, and each mask pixel mixes its grey into the picture by its alpha.
uniform sampler2D sampler;
uniform sampler2D scanline_sampler;
uniform vec2 screenSize;
varying vec2 v_texcoord;

void main() {
  vec3 colour = texture2D(sampler, v_texcoord).rgb;
  vec2 pixel = floor(vec2(gl_FragCoord.x, screenSize.y - gl_FragCoord.y));
  vec2 cell = pixel - vec2(3.0, 6.0) * floor((pixel + 0.5) / vec2(3.0, 6.0));
  vec4 mask = texture2D(scanline_sampler, (cell + 0.5) / 8.0);
  gl_FragColor = vec4(mix(colour, mask.rgb, mask.a), 1.0);
}
