#version 330 core
// Every scene is drawn in five key colours; this shows each as one of the player's four colours.
uniform sampler2D rz_BaseTexture;
uniform vec3 v_vPal0;
uniform vec3 v_vPal1;
uniform vec3 v_vPal2;
uniform vec3 v_vPal3;
uniform float v_vTrans;
uniform float v_vBloom;
in vec4 v_vColour;
in vec2 v_vTexcoord;
in vec4 v_vPosition;
in vec4 v_vRealPos;
out vec4 out_Colour;

// The first key strictly nearer than 0.05 decides; anything else counts as black.
float palette_index(vec3 c) {
  if (distance(c, vec3(0.0, 0.0, 0.0)) < 0.05) return 0.0;
  if (distance(c, vec3(0.0, 0.0, 1.0)) < 0.05) return 1.0;
  if (distance(c, vec3(1.0, 0.0, 0.0)) < 0.05) return 2.0;
  if (distance(c, vec3(1.0, 0.0, 1.0)) < 0.05) return 3.0;
  if (distance(c, vec3(1.0, 1.0, 1.0)) < 0.05) return 3.0;
  return 0.0;
}

vec4 update_palette(float index) {
  if (index == 0.0) return vec4(v_vPal0, 1.0);
  if (index == 1.0) return vec4(v_vPal1, 1.0);
  if (index == 2.0) return vec4(v_vPal2, 1.0);
  if (index == 3.0) return vec4(v_vPal3, 1.0);
  return vec4(0.0, 0.0, 0.0, 1.0);
}

void main() {
  vec4 texel = texture(rz_BaseTexture, v_vTexcoord);
  // See-through texels keep their own colour: fades and glows are drawn as they are.
  if (texel.a < 1.0) {
    out_Colour = texel;
    return;
  }
  float index = palette_index(texel.rgb);
  // A primitive drawn in white lets its texels choose; any other draw colour chooses itself.
  if (distance(v_vColour.rgb, vec3(1.0, 1.0, 1.0)) > 0.05) index = palette_index(v_vColour.rgb);
  if (v_vBloom != 0.0) index = clamp(ceil(index + 3.0 * v_vBloom), 0.0, 3.0);
  if (v_vTrans != 0.0) index = clamp(floor(index * (1.0 - v_vTrans)), 0.0, 3.0);
  out_Colour = update_palette(index);
  out_Colour.a = texel.a;
}
