// The lighting state of 3-D drawing: eight lights, the ambient colour and the lighting switch. Each
// change goes both to the light table, which user shaders and the light getters read, and to the
// device's lights and ambient state.
#pragma once
#include <cstdint>

constexpr int32_t kLightCount = 8;

struct LightTable {
  int32_t type[kLightCount];            // 0 directional, 1 point
  float positionRange[kLightCount][4];  // x, y, z, range; zero for a directional light
  float direction[kLightCount][4];      // toward the light, w 1; zero for a point light
  float colour[kLightCount][4];         // r, g, b from the colour's bytes, a 1
  float enabled[kLightCount];           // 1 or 0
  uint8_t lightingOn;
  int32_t ambient;  // script colour as given, top byte included
};
extern LightTable g_LightTable;

// Back to all zero, as at start.
void LightTable_Reset();

// The device side; the device index is the index AND 7.
void Light_DefineAmbient(uint32_t colour);
void Light_SetDirectional(int32_t index, float x, float y, float z, uint32_t colour);
void Light_SetPoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void Light_Enable(int32_t index, bool enable);
// The device's ambient state for a script colour: red and blue bytes swapped, the top byte kept.
uint32_t Light_AmbientDeviceColour(uint32_t colour);

// Both sides at once, as the builtins do; an index outside 0..7 reports the range error and changes
// nothing.
void Light_DefineDirection(int32_t index, float dx, float dy, float dz, int32_t colour);
void Light_DefinePoint(int32_t index, float x, float y, float z, float range, int32_t colour);
void Light_EnableIndex(int32_t index, bool enable);
void Light_SetAmbient(int32_t colour);

// What a user shader becomes current with: the table above in the shader layer's form.
struct ShaderLights;
void Lights_FillShaderLights(ShaderLights* out);
