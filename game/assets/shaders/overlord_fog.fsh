#version 330 core
// The palette shader of the 3-D view: recolours as the flat one, lights the world by up to ten
// spheres and sinks everything below a waving water line into the darkness colour.
uniform sampler2D rz_BaseTexture;
uniform vec3 v_vPal0;
uniform vec3 v_vPal1;
uniform vec3 v_vPal2;
uniform vec3 v_vPal3;
uniform float v_vDarkness;
uniform vec4 v_vLite0;
uniform vec4 v_vLite1;
uniform vec4 v_vLite2;
uniform vec4 v_vLite3;
uniform vec4 v_vLite4;
uniform vec4 v_vLite5;
uniform vec4 v_vLite6;
uniform vec4 v_vLite7;
uniform vec4 v_vLite8;
uniform vec4 v_vLite9;
uniform float v_vWaterZ;
uniform float v_vWaterSpd;
uniform float v_vWaterXS;
uniform float v_vWaterYS;
uniform float v_vTrans;
uniform float v_vBloom;
uniform float v_vSin;
uniform float v_vGameTime;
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

// A sphere's light at a point: full at its centre, none at its radius; a radius of 0 lights nothing.
float get_shadow(vec3 p, vec4 lite) {
  float d = distance(p, lite.xyz);
  if (d >= lite.w) return 0.0;
  return (1.0 - d / lite.w) * (1.0 + v_vSin * 0.01);
}

// Bloom raises an index, the fade lowers it; both leave it whole and within the palette.
float shift_index(float index) {
  if (v_vBloom != 0.0) index = clamp(ceil(index + 3.0 * v_vBloom), 0.0, 3.0);
  if (v_vTrans != 0.0) index = clamp(floor(index * (1.0 - v_vTrans)), 0.0, 3.0);
  return index;
}

void main() {
  vec3 p = v_vRealPos.xyz;
  vec4 texel = texture(rz_BaseTexture, v_vTexcoord);
  float under = -8.0;
  if (v_vWaterZ > 0.0) {
    float phase = v_vGameTime * v_vWaterSpd + p.x * v_vWaterXS + p.y * v_vWaterYS;
    under = -8.0 + sin(phase) * v_vWaterZ;
  }
  // Nearly clear texels pass untouched; the rest are recoloured and drawn opaque.
  if (texel.a < 0.1) {
    out_Colour = texel;
    return;
  }
  float index = palette_index(texel.rgb);
  // A primitive drawn in white lets its texels choose; any other draw colour chooses itself.
  if (distance(v_vColour.rgb, vec3(1.0, 1.0, 1.0)) > 0.05) index = palette_index(v_vColour.rgb);
  index = shift_index(index);
  vec4 lit = update_palette(index);
  lit.rgb *= texel.a;

  float light = get_shadow(p, v_vLite0) + get_shadow(p, v_vLite1) + get_shadow(p, v_vLite2) +
                get_shadow(p, v_vLite3) + get_shadow(p, v_vLite4) + get_shadow(p, v_vLite5) +
                get_shadow(p, v_vLite6) + get_shadow(p, v_vLite7) + get_shadow(p, v_vLite8) +
                get_shadow(p, v_vLite9);
  vec4 dark = update_palette(shift_index(v_vDarkness));

  // Fully dark at and below the water line, clearing over the 32 units above it.
  vec4 base = lit;
  if (p.z <= under + 32.0) {
    float f = clamp(p.z - under, 0.0, 32.0) / 32.0;
    base = mix(lit, dark, clamp(1.0 - f, 0.0, 1.0));
  }
  out_Colour = mix(base, dark, clamp(1.0 - light, 0.0, 1.0));
  out_Colour.a = 1.0;
}
