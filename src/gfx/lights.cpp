/*
 * Keeps a table of light settings in step with the graphics device. The Light_Define functions and
 * Light_EnableIndex check the index, write g_LightTable and then call the device-side functions,
 * which do nothing while g_Device is null. The table is therefore updated even without a device,
 * but nothing here replays it to one created later. Lights_FillShaderLights copies the table out
 * for shaders.
 */
#include "gfx/lights.h"

#include <cmath>
#include <cstring>

#include "gfx/device.h"
#include "gfx/shader.h"
#include "runtime/error.h"

LightTable g_LightTable = {};

namespace {

// The float32 nearest to 1 / 255, widened.
constexpr double kByteToUnit = 0.003921568859368563;

bool IndexValid(int32_t index) {
  if (index >= 0 && index < kLightCount) return true;
  Error_Report("Light index out of range - must be between 0 and 7 (inclusive)", false);
  return false;
}

// Red is the lowest byte and the top byte is ignored: 0x0080FF gives red 1, green about 0.502,
// blue 0.
void SetTableColour(int32_t index, int32_t colour) {
  const auto c = static_cast<uint32_t>(colour);
  float* out = g_LightTable.colour[index];
  out[0] = static_cast<float>(static_cast<double>(c & 0xFF) * kByteToUnit);
  out[1] = static_cast<float>(static_cast<double>(c >> 8 & 0xFF) * kByteToUnit);
  out[2] = static_cast<float>(static_cast<double>(c >> 16 & 0xFF) * kByteToUnit);
  out[3] = 1.0f;
}

// Only the low 24 bits count, so the different top bytes passed by the two Light_Define functions
// do not change the result.
void SetDiffuse(DeviceLight* light, uint32_t colour) {
  light->diffuse[0] = static_cast<float>(colour & 0xFF) / 255.0f;
  light->diffuse[1] = static_cast<float>(colour >> 8 & 0xFF) / 255.0f;
  light->diffuse[2] = static_cast<float>(colour >> 16 & 0xFF) / 255.0f;
  light->diffuse[3] = 0.0f;
}

void Set4(float* out, float a, float b, float c, float d) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}

}  // namespace

// Clears the table only; the device keeps its lights and ambient state.
void LightTable_Reset() { std::memset(&g_LightTable, 0, sizeof g_LightTable); }

// For example, 0x80112233 becomes 0x80332211.
uint32_t Light_AmbientDeviceColour(uint32_t c) { return (c >> 16 & 0xFF) | (c & 0xFF) << 16 | (c & 0xFF00FF00u); }

// The GL device lights with a white material of its own, so only the ambient state is sent.
void Light_DefineAmbient(uint32_t colour) {
  if (g_Device == nullptr) return;
  g_Device->SetRenderState(kDevRS_Ambient, Light_AmbientDeviceColour(colour));
}

void Light_SetDirectional(int32_t index, float x, float y, float z, uint32_t colour) {
  if (g_Device == nullptr) return;
  DeviceLight light{};
  light.type = 3;
  SetDiffuse(&light, colour);
  light.direction[0] = x;
  light.direction[1] = y;
  light.direction[2] = z;
  // The mask wraps instead of reporting: 9 reaches light 1 and -1 reaches light 7.
  g_Device->SetLight(index & 7, light);
}

void Light_SetPoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
  if (g_Device == nullptr) return;
  DeviceLight light{};
  light.type = 1;
  SetDiffuse(&light, colour);
  light.position[0] = x;
  light.position[1] = y;
  light.position[2] = z;
  light.range = range;
  light.attenuation[0] = 1.0f;
  // A range of 50 gives 0.02; zero or a negative range gives 0, which avoids dividing by zero.
  light.attenuation[1] = range > 0.0f ? 1.0f / range : 0.0f;
  light.attenuation[2] = 0.0f;
  g_Device->SetLight(index & 7, light);
}

void Light_Enable(int32_t index, bool enable) {
  if (g_Device != nullptr) g_Device->LightEnable(index & 7, enable);
}

// The table holds the reversed unit vector, the device the forward one. For (0, 3, 4) the squared
// length is 25 and k is 0.2, so the device gets (0, 0.6, 0.8) and the table (0, -0.6, -0.8).
void Light_DefineDirection(int32_t index, float dx, float dy, float dz, int32_t colour) {
  if (!IndexValid(index)) return;
  // A zero direction gives non-finite values; they are kept and passed on as they are.
  const auto lengthSquared =
      static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy + static_cast<double>(dz) * dz);
  const auto k = static_cast<float>(1.0 / std::sqrt(static_cast<double>(lengthSquared)));
  const float nx = dx * k, ny = dy * k, nz = dz * k;
  Set4(g_LightTable.direction[index], -nx, -ny, -nz, 1.0f);
  SetTableColour(index, colour);
  // The slot may have held a point light before, so its old position and range are cleared. The
  // enabled flag is left as it was.
  Set4(g_LightTable.positionRange[index], 0, 0, 0, 0);
  g_LightTable.type[index] = 0;
  Light_SetDirectional(index, nx, ny, nz, static_cast<uint32_t>(colour) | 0xFF000000u);
}

void Light_DefinePoint(int32_t index, float x, float y, float z, float range, int32_t colour) {
  if (!IndexValid(index)) return;
  Set4(g_LightTable.positionRange[index], x, y, z, range);
  Set4(g_LightTable.direction[index], 0, 0, 0, 0);
  SetTableColour(index, colour);
  g_LightTable.type[index] = 1;
  Light_SetPoint(index, x, y, z, range, static_cast<uint32_t>(colour) & 0xFFFFFFu);
}

void Light_EnableIndex(int32_t index, bool enable) {
  if (!IndexValid(index)) return;
  g_LightTable.enabled[index] = enable ? 1.0f : 0.0f;
  Light_Enable(index, enable);
}

// The table keeps the colour unchanged; the byte swap happens only on the way to the device.
void Light_SetAmbient(int32_t colour) {
  g_LightTable.ambient = colour;
  Light_DefineAmbient(static_cast<uint32_t>(colour));
}

// Flattens each [light][component] pair to light * 4 + component, so light 2's green lands at 9.
// The result is a copy: later table changes need another call.
void Lights_FillShaderLights(ShaderLights* out) {
  const LightTable& t = g_LightTable;
  for (int32_t i = 0; i < kLightCount; ++i) {
    for (int32_t c = 0; c < 4; ++c) {
      out->direction[i * 4 + c] = t.direction[i][c];
      out->posRange[i * 4 + c] = t.positionRange[i][c];
      out->colour[i * 4 + c] = t.colour[i][c];
    }
    out->on[i] = t.enabled[i] != 0.0f;
  }
  out->ambient = static_cast<uint32_t>(t.ambient);
  out->enabled = t.lightingOn != 0;
}
