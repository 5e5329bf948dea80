#version 330 core
// Draws as it is given until the palette mapping replaces this source.
uniform sampler2D rz_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 colour;
void main() {
  colour = v_colour * texture(rz_BaseTexture, v_uv);
}
