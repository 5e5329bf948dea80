// The render-state cache: every blend, depth, alpha-test, fog, culling, colour-mask, stencil, filter
// and address setting goes through it. It keeps what the device has and what the engine wants,
// marks the differences in dirty masks and sends only those when the batcher flushes.
#pragma once
#include <cstdint>

constexpr int32_t kRenderStateCount = 36;
constexpr int32_t kSamplerStageCount = 8;
constexpr int32_t kSamplerStatesPerStage = 10;
constexpr int32_t kSamplerIndexCount = kSamplerStageCount * kSamplerStatesPerStage;  // 80
// Sampler indices 64-79 (stage 6 states 4-9, all of stage 7) have no dirty bit.
constexpr int32_t kSamplerDirtyBits = 64;
constexpr int32_t kGPUStateStackDepth = 32;

// Engine render-state ids.
enum RenderStateId : int32_t {
  kRS_ZTestEnable = 1,
  kRS_FillMode = 2,
  kRS_ShadeMode = 3,
  kRS_ZWriteEnable = 4,
  kRS_AlphaTestEnable = 5,
  kRS_SrcBlend = 6,
  kRS_DestBlend = 7,
  kRS_CullMode = 8,
  kRS_ZFunc = 9,
  kRS_AlphaTestRef = 10,
  kRS_AlphaTestFunc = 11,
  kRS_BlendEnable = 12,
  kRS_FogEnable = 13,
  kRS_FogColour = 15,
  kRS_FogTableMode = 16,
  kRS_FogStart = 17,
  kRS_FogEnd = 18,
  kRS_RangeFogEnable = 20,
  kRS_Lighting = 21,
  kRS_FogVertexMode = 23,
  kRS_ColourWriteEnable = 24,
  kRS_StencilEnable = 25,
  kRS_StencilFail = 26,
  kRS_StencilZFail = 27,
  kRS_StencilPass = 28,
  kRS_StencilFunc = 29,
  kRS_StencilRef = 30,
  kRS_StencilMask = 31,
  kRS_StencilWriteMask = 32,
  kRS_SepAlphaEnable = 33,
  kRS_SrcBlendAlpha = 34,
  kRS_DestBlendAlpha = 35,
};

// Engine sampler-state ids (per stage).
enum SamplerStateId : int32_t {
  kSS_MagFilter = 0,
  kSS_MinFilter = 1,
  kSS_AddressU = 2,
  kSS_AddressV = 3,
  kSS_MipFilter = 4,
  kSS_MinMip = 5,
  kSS_MaxMip = 6,
  kSS_MipBias = 7,
  kSS_MaxAniso = 8,
  kSS_MipEnable = 9,
};

// How a state value is turned into the device's value.
enum class StateMapping : uint8_t {
  kNotSent,
  kAsIs,
  kFillMode,      // 1, 2 as is, other 3
  kShadeMode,     // 1 as is, other 2
  kBlend,         // 2-17 as is, other 1
  kCull,          // 1 -> 2, 2 -> 3, other 1
  kCompare,       // 1-7 as is, other 8
  kFogMode,       // 0-2 as is, other 3
  kColourMask,    // low 4 bits
  kStencilOp,     // 2-8 as is, other 1
  kFilter,        // 1 -> linear, other point
  kAddress,       // 0 -> wrap, other clamp
};

struct StateTableRow {
  const char* key;        // the state-map key, null for states without one
  uint32_t defaultValue;
  uint32_t deviceState;   // device render or sampler state; 0 when not sent
  StateMapping mapping;
  bool isFloat;
};
extern const StateTableRow kRenderStateTable[kRenderStateCount];
extern const StateTableRow kSamplerStateTable[kSamplerStatesPerStage];

// The device value of a state value under a mapping.
uint32_t StateMapping_Apply(StateMapping mapping, uint32_t value);

struct GPUState {
  uint64_t renderDirty;
  uint64_t samplerDirty;
  uint32_t deviceRender[kRenderStateCount];
  uint32_t deviceSampler[kSamplerIndexCount];
  uint32_t currentRender[kRenderStateCount];
  uint32_t currentSampler[kSamplerIndexCount];
  uint64_t combinedDirty;  // non-zero: some state is dirty (the batcher reads it)
  uint32_t stack[kGPUStateStackDepth][kRenderStateCount + kSamplerIndexCount];
  int32_t stackDepth;

  static void Reset();
  static void SetRenderState(int32_t id, uint32_t value);
  static void SetSamplerState(int32_t stage, int32_t state, uint32_t value);
  static uint32_t GetRenderState(int32_t id);
  static uint32_t GetSamplerState(int32_t stage, int32_t state);
  static void SetRenderStateFloat(int32_t id, float value);
  static float GetRenderStateFloat(int32_t id);
  static void Push();
  static void Pop();
  static void Flush();
  static void ApplyAll();
};
extern GPUState g_GPUState;

// Per-stage companions of the sampler states.
struct TextureStageFlags {
  bool interpolate[kSamplerStageCount];
  bool repeat[kSamplerStageCount];
  bool interpolationDefault;  // from the archive header
};
extern TextureStageFlags g_TextureStages;

// Sends one state to the device by the tables (ids without a device counterpart do nothing).
void GPUState_ApplyRenderState(int32_t id, uint32_t value);
void GPUState_ApplySamplerState(int32_t stage, int32_t state, uint32_t value);

// The named setters the drawing builtins call.
void Graphics_SetBlendModeExt(uint32_t source, uint32_t destination);
void Graphics_SetBlendMode(int32_t mode);
void Graphics_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void Graphics_SetAlphaTest(bool on);
bool Graphics_GetAlphaTest();
void Graphics_SetAlphaTestRef(uint32_t value);
uint32_t Graphics_GetAlphaTestRef();
void Graphics_SetTextureInterpolation(bool on);
void Graphics_SetTextureInterpolationExt(int32_t stage, bool on);
void Graphics_SetTextureRepeat(bool on);
void Graphics_SetTextureRepeatExt(int32_t stage, bool on);
bool Graphics_GetTextureRepeat();
bool Graphics_GetTextureInterpolation();
void Graphics_SetTextureBlending(bool on);
