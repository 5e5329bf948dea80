// The parts of the back end that plug into one another: the frame frees the surfaces, a matrix
// change reaches the current shader, the batcher asks the vertex formats for a custom stride and layout.
// Every slot has a real default (nothing to free, no shader, stride 0: unknown, no lights); gfx's own install
// (Gfx_Install, through Surface_Install and Shader_Install) alone fills it.
#pragma once
#include <cstdint>

struct Matrix;
struct ShaderLights;

struct GfxParts {
  void (*surfacesFreeAll)();                         // device reset and shutdown lose the surfaces
  void (*uploadShaderMatrices)(const Matrix* five);  // all five matrices, whenever one changes
  int32_t (*customVertexStride)(int32_t formatId);   // 0: unknown
  uint32_t (*customVertexDeclaration)(int32_t formatId);  // the device's layout; 0: none
  void (*shaderLights)(ShaderLights* out);           // the lights a shader's uniforms get; default: none on
};
extern GfxParts g_GfxParts;
// Puts every slot back to its default.
void GfxParts_Reset();
