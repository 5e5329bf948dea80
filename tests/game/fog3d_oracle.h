// The fog palette shader's fragment stage on the CPU, in the shader's own float arithmetic: what one
// pixel becomes for a texel, a draw colour and a world position under the shader's uniforms.
#pragma once
#include <cstdint>

namespace fog3d_oracle {

struct Uniforms {
  float pal[4][3] = {};   // red, green, blue in 0..1
  float darkness = 0;
  float lite[10][4] = {};  // x, y, z, radius
  float waterZ = 0, waterSpd = 0, waterXS = 0, waterYS = 0;
  float trans = 0, bloom = 0, sin = 0, gameTime = 0;
};

struct Colour {
  float r, g, b, a;
};

// The height of the water line at (x, y).
float Under(const Uniforms& u, float x, float y);
// The summed light of the ten spheres at a point; it may pass 1.
float Light(const Uniforms& u, float x, float y, float z);
// The fragment for a texel and a draw colour (both 0xAARRGGBB) at world position (x, y, z).
Colour Fragment(const Uniforms& u, uint32_t texel, uint32_t drawColour, float x, float y, float z);
// The colour as the 8-bit target stores it, 0xAARRGGBB.
uint32_t Stored(const Colour& c);

}  // namespace fog3d_oracle
