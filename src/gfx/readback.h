// Moving pixels between the device and memory (screen and texture reads, texture writes, copies
// between render targets) and the engine's colour conversions.
#pragma once
#include <cstdint>

struct DeviceTexture;

// Pixel blocks are width x height device words (0xAARRGGBB), rows packed, zero-filled, allocated
// with Memory_Alloc; the caller frees them with Memory_Free. Null when nothing can be read.
uint32_t* Graphics_Screen_ReadPixels(int32_t screenWidth, int32_t screenHeight, int32_t x, int32_t y, int32_t* width,
                               int32_t* height);
uint32_t* Graphics_Texture_ReadPixels(DeviceTexture* t, int32_t x, int32_t y, int32_t width, int32_t height);
inline uint32_t* Graphics_Texture_GrabPixels(DeviceTexture* t, int32_t x, int32_t y, int32_t width, int32_t height) {
  return Graphics_Texture_ReadPixels(t, x, y, width, height);
}
void Graphics_Texture_WritePixels(const uint32_t* pixels, DeviceTexture* t, int32_t x, int32_t y, int32_t width,
                            int32_t height);
void Graphics_Texture_CopyRect(DeviceTexture* dst, int32_t dx, int32_t dy, DeviceTexture* src, int32_t sx, int32_t sy,
                         int32_t width, int32_t height);
// One screen pixel in the engine's order (red low) with its alpha on top; 0 when it cannot be read.
uint32_t Screen_GetPixel(int32_t x, int32_t y);

struct ColourHSV {
  uint8_t hue, saturation, value;  // hue 0-255 stands for 0-360 degrees
};
ColourHSV Colour_ToHSV(uint32_t colour);
uint32_t Colour_FromHSV(ColourHSV hsv);
uint32_t Colour_Merge(uint32_t a, uint32_t b, double amount);
void ColourHSV_Set(ColourHSV* triple, uint8_t hue, uint8_t saturation, uint8_t value);
struct ColourBytes {
  uint8_t b0, b1, b2;
};
void ColourBytes_Set(ColourBytes* record, uint8_t a, uint8_t b, uint8_t c);
uint32_t ColourBytes_Pack(const ColourBytes& record);
