// A plain GL program's frames on the device's window and context, the reference the frame benchmarks
// measure the engine against: one streaming buffer, one program (texture times colour, alpha blend),
// one draw straight into the window's framebuffer, then the swap. Each call leaves the GL state the
// device relies on as it found it.
#pragma once
#include <cstdint>

struct GLPlainSprite {
  float x, y, size;
  uint32_t argb;
};

// The start-up reference: an OpenGL 3.3 core context on the window, made current, one cleared frame
// swapped; false when the context cannot be had.
bool GLPlain_FirstFrame(void* window);
// Compiles the program and makes the buffer; false without a current context.
bool GLPlain_Init(void* window);
// A texture of 0xAARRGGBB pixels, sampled linearly or by nearest texel.
uint32_t GLPlain_Texture(int32_t width, int32_t height, const uint32_t* argb, bool linear);
// One frame: clears the window, draws `count` square sprites of the whole texture, swaps.
void GLPlain_SpriteFrame(uint32_t texture, const GLPlainSprite* sprites, int32_t count);
// One frame: the texture stretched over the whole window, then the swap.
void GLPlain_StretchFrame(uint32_t texture);
// One frame of a four-colour game: the 128 x 128 picture of key colours (0xAARRGGBB: black, blue,
// red, magenta) uploaded into `texture` (made by GLPlain_Texture at that size), drawn once over the
// whole window through a program that shows each key as one of `palette`'s four 0xRRGGBB colours,
// then the swap.
void GLPlain_PaletteFrame(uint32_t texture, const uint32_t* picture, const uint32_t palette[4]);
// A bare frame: the window cleared and swapped.
void GLPlain_EmptyFrame();
// Waits for the GPU.
void GLPlain_Finish();
