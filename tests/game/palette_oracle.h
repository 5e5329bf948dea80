// The flat palette shader's fragment stage on the CPU, in the shader's own float arithmetic: what
// one pixel becomes for a texel and a draw colour, under a palette, a fade and a bloom.
#pragma once
#include <cstdint>

namespace palette_oracle {

// The key a colour stands for (0 to 3), from red, green and blue in 0..1.
float PaletteIndex(float r, float g, float b);

// The palette index the shader gives an opaque texel (0xAARRGGBB) drawn in a draw colour
// (0xAARRGGBB), after bloom and fade.
float Index(uint32_t texel, uint32_t drawColour, float trans, float bloom);

// The pixel written (0xAARRGGBB): a see-through texel as sampled, else its palette colour with the
// texel's alpha. `pal` holds game colours (red in the low byte).
uint32_t Fragment(uint32_t texel, uint32_t drawColour, const uint32_t pal[4], float trans, float bloom);

}  // namespace palette_oracle
