#version 330 core
// Shared by both palette shaders: the fog form reads the world position.
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TextureCoord;
uniform mat4 rz_Matrices[5];
out vec4 v_vColour;
out vec2 v_vTexcoord;
out vec4 v_vPosition;
out vec4 v_vRealPos;
void main() {
  vec4 point = vec4(in_Position, 1.0);
  gl_Position = rz_Matrices[4] * point;
  v_vPosition = gl_Position;
  v_vRealPos = rz_Matrices[2] * point;
  v_vColour = in_Colour;
  v_vTexcoord = in_TextureCoord;
}
