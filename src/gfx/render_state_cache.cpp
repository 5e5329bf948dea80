/*
 * Carries state changes from the drawing code to the device as late and as seldom as it can. A
 * setter compares the new value with the wanted and the device copy and sets or clears one dirty
 * bit; Flush then walks the set bits, translates each value through the tables and updates the
 * device copy. Push saves the wanted values and Pop feeds them back through the same setters, so a
 * restored value that the device already has is not sent. Everything shares the one g_GPUState,
 * without locking.
 */
#include "gfx/render_state_cache.h"

#include <bit>
#include <cstring>

#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/transform.h"
#include "runtime/console.h"

GPUState g_GPUState;
// Reset fills interpolate and repeat but leaves interpolationDefault alone.
TextureStageFlags g_TextureStages;

namespace {
// Float states are stored as their bit patterns in uint32_t, so float defaults are written as bits
// too.
constexpr uint32_t kFloatOne = 0x3F800000u;     // 1.0f
constexpr uint32_t kFloatSixteen = 0x41800000u;  // 16.0f
using M = StateMapping;
}  // namespace

// Indexed by RenderStateId, so the row order must match the enum. Ids 0, 14, 19 and 22 have no
// name there and hold a row that is not sent, which keeps the later rows in place.
const StateTableRow kRenderStateTable[kRenderStateCount] = {
    {nullptr, 0, 0, M::kNotSent, false},
    {"ztestenable", 0, kDevRS_ZEnable, M::kAsIs, false},
    {nullptr, 3, kDevRS_FillMode, M::kFillMode, false},
    {nullptr, 2, kDevRS_ShadeMode, M::kShadeMode, false},
    {"zwriteenable", 1, kDevRS_ZWriteEnable, M::kAsIs, false},
    {"alphatestenable", 0, kDevRS_AlphaTestEnable, M::kAsIs, false},
    {"srcblend", 5, kDevRS_SrcBlend, M::kBlend, false},
    {"destblend", 6, kDevRS_DestBlend, M::kBlend, false},
    {"cullmode", 0, kDevRS_CullMode, M::kCull, false},
    {"zfunc", 4, kDevRS_ZFunc, M::kCompare, false},
    {"alphatestref", 0, kDevRS_AlphaRef, M::kAsIs, false},
    {"alphatestfunc", 5, kDevRS_AlphaFunc, M::kCompare, false},
    {"blendenable", 1, kDevRS_AlphaBlendEnable, M::kAsIs, false},
    {"fogenable", 0, kDevRS_FogEnable, M::kAsIs, false},
    {nullptr, 0, 0, M::kNotSent, false},
    {"fogcolor", 0, kDevRS_FogColour, M::kAsIs, false},
    {nullptr, 1, kDevRS_FogTableMode, M::kFogMode, false},
    {"fogstart", 0, kDevRS_FogStart, M::kAsIs, true},
    {"fogend", kFloatOne, kDevRS_FogEnd, M::kAsIs, true},
    {nullptr, 0, 0, M::kNotSent, false},
    {nullptr, 0, kDevRS_RangeFogEnable, M::kAsIs, false},
    {nullptr, 0, kDevRS_Lighting, M::kAsIs, false},
    {nullptr, 0, 0, M::kNotSent, false},
    {nullptr, 3, kDevRS_FogVertexMode, M::kFogMode, false},
    {"colorwriteenable", 15, kDevRS_ColourWriteEnable, M::kColourMask, false},
    {nullptr, 0, kDevRS_StencilEnable, M::kAsIs, false},
    {nullptr, 1, kDevRS_StencilFail, M::kStencilOp, false},
    {nullptr, 1, kDevRS_StencilZFail, M::kStencilOp, false},
    {nullptr, 1, kDevRS_StencilPass, M::kStencilOp, false},
    {nullptr, 8, kDevRS_StencilFunc, M::kCompare, false},
    {nullptr, 0, kDevRS_StencilRef, M::kAsIs, false},
    {nullptr, 0xFFFFFFFFu, kDevRS_StencilMask, M::kAsIs, false},
    {nullptr, 0xFFFFFFFFu, kDevRS_StencilWriteMask, M::kAsIs, false},
    // Stored, stacked and read back, but the device never sees separate alpha blending.
    {"sepalphaenable", 0, 0, M::kNotSent, false},
    {"srcblendalpha", 5, 0, M::kNotSent, false},
    {"destblendalpha", 6, 0, M::kNotSent, false},
};

// Indexed by SamplerStateId and shared by all stages. Only the first four rows reach the device;
// GPUState_ApplySamplerState stops at kSS_AddressV.
const StateTableRow kSamplerStateTable[kSamplerStatesPerStage] = {
    {"magfilter", 1, kDevSamp_MagFilter, M::kFilter, false},
    {"minfilter", 1, kDevSamp_MinFilter, M::kFilter, false},
    {"addressu", 0, kDevSamp_AddressU, M::kAddress, false},
    {"addressv", 0, kDevSamp_AddressV, M::kAddress, false},
    {"mipfilter", 1, 0, M::kNotSent, false},
    {"mipmip", 0, 0, M::kNotSent, true},
    {"maxmip", kFloatSixteen, 0, M::kNotSent, true},
    {"mipbias", 0, 0, M::kNotSent, true},
    {"maxaniso", 16, 0, M::kNotSent, false},
    {"mipenable", 2, 0, M::kNotSent, false},
};

// Values outside a mapping's range fall back to one fixed value instead of reaching the device.
// For example, kBlend passes 17 through but turns 18 into 1, and kCull turns 2 into 3 and 0 into
// 1.
uint32_t StateMapping_Apply(StateMapping mapping, uint32_t v) {
  switch (mapping) {
    case M::kNotSent:
    case M::kAsIs:
      return v;
    case M::kFillMode:
      return v == 1 || v == 2 ? v : 3;
    case M::kShadeMode:
      return v == 1 ? 1 : 2;
    case M::kBlend:
      return v >= 2 && v <= 17 ? v : 1;
    case M::kCull:
      return v == 1 ? 2 : v == 2 ? 3 : 1;
    case M::kCompare:
      return v >= 1 && v <= 7 ? v : 8;
    case M::kFogMode:
      return v <= 2 ? v : 3;
    case M::kColourMask:
      return v & 0xF;
    case M::kStencilOp:
      return v >= 2 && v <= 8 ? v : 1;
    case M::kFilter:
      return v == 1 ? kDevFilterLinear : kDevFilterPoint;
    case M::kAddress:
      return v == 0 ? kDevTexAddressWrap : kDevTexAddressClamp;
  }
  return v;
}

namespace {

GPUState& S() { return g_GPUState; }

// Has to run after each change to either mask, since the batcher looks only at combinedDirty.
void UpdateCombined() { S().combinedDirty = S().renderDirty | S().samplerDirty; }

// The index must already be in range; SetSamplerState and Restore see to that. The index is stage
// times 10 plus state, so stage 2 address V is 23.
void SetSamplerIndex(int32_t index, uint32_t value) {
  GPUState& s = S();
  if (s.currentSampler[index] == value) return;
  // Shifting a 64-bit value by 64 or more is undefined, so higher indices skip the mask and only
  // store the value.
  if (index < kSamplerDirtyBits) {
    const uint64_t bit = uint64_t{1} << index;
    if (value == s.deviceSampler[index]) {
      s.samplerDirty &= ~bit;
    } else {
      s.samplerDirty |= bit;
    }
  }
  s.currentSampler[index] = value;
  UpdateCombined();
}

// A set holds the 36 render values first, then the 80 sampler values, the layout Push writes.
// Going through the setters keeps the dirty bits right.
void Restore(const uint32_t* set) {
  for (int32_t id = 0; id < kRenderStateCount; ++id) GPUState::SetRenderState(id, set[id]);
  for (int32_t i = 0; i < kSamplerIndexCount; ++i) SetSamplerIndex(i, set[kRenderStateCount + i]);
}

// memcpy reads the bits without breaking the aliasing rules that a pointer cast would break.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

void GPUState::Reset() {
  GPUState& s = S();
  for (int32_t id = 0; id < kRenderStateCount; ++id) s.deviceRender[id] = kRenderStateTable[id].defaultValue;
  for (int32_t i = 0; i < kSamplerIndexCount; ++i) {
    s.deviceSampler[i] = kSamplerStateTable[i % kSamplerStatesPerStage].defaultValue;
  }
  std::memcpy(s.currentRender, s.deviceRender, sizeof s.currentRender);
  std::memcpy(s.currentSampler, s.deviceSampler, sizeof s.currentSampler);
  // Both copies now hold the defaults, yet every bit is marked, because the real device may hold
  // something else. The next Flush therefore sends these states even if nobody changes them.
  s.renderDirty = ~uint64_t{0};
  s.samplerDirty = ~uint64_t{0};
  s.combinedDirty = ~uint64_t{0};
  // Saved sets are dropped by resetting the depth; their contents stay in the array.
  s.stackDepth = 0;
  g_Fog = FogSettings{};
  g_Graphics3D.hidden = true;
  g_Graphics3D.perspective = true;
  for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) {
    g_TextureStages.interpolate[stage] = true;
    g_TextureStages.repeat[stage] = false;
  }
}

// Ids outside 0 to 35 are ignored. A value equal to the wanted one returns early and leaves the
// dirty bit as it is.
void GPUState::SetRenderState(int32_t id, uint32_t value) {
  if (id < 0 || id >= kRenderStateCount) return;
  GPUState& s = S();
  if (s.currentRender[id] == value) return;
  const uint64_t bit = uint64_t{1} << id;
  // Going back to what the device has cancels the pending change. With 5 on the device, setting 2
  // marks the bit, and setting 5 again before a flush clears it, so nothing is sent.
  if (value == s.deviceRender[id]) {
    s.renderDirty &= ~bit;
  } else {
    s.renderDirty |= bit;
  }
  s.currentRender[id] = value;
  UpdateCombined();
}

void GPUState::SetSamplerState(int32_t stage, int32_t state, uint32_t value) {
  if (stage < 0 || stage >= kSamplerStageCount || state < 0 || state >= kSamplerStatesPerStage) return;
  SetSamplerIndex(stage * kSamplerStatesPerStage + state, value);
}

// Answers with the wanted value, which may not have been flushed yet. An id out of range gives 0,
// which looks the same as a stored 0.
uint32_t GPUState::GetRenderState(int32_t id) {
  if (id < 0 || id >= kRenderStateCount) return 0;
  return S().currentRender[id];
}

uint32_t GPUState::GetSamplerState(int32_t stage, int32_t state) {
  if (stage < 0 || stage >= kSamplerStageCount || state < 0 || state >= kSamplerStatesPerStage) return 0;
  return S().currentSampler[stage * kSamplerStatesPerStage + state];
}

// Changes are detected on the bits, not the number: 1.0f is stored as 0x3F800000, and 0.0f and
// -0.0f count as different values.
void GPUState::SetRenderStateFloat(int32_t id, float value) { SetRenderState(id, FloatBits(value)); }

float GPUState::GetRenderStateFloat(int32_t id) {
  const uint32_t u = GetRenderState(id);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

void GPUState::Push() {
  GPUState& s = S();
  // With 32 sets held, the call prints a message and saves nothing.
  if (s.stackDepth >= kGPUStateStackDepth) {
    DebugConsole.Output("GPU state stack has run out of space\n");
    return;
  }
  uint32_t* set = s.stack[s.stackDepth];
  std::memcpy(set, s.currentRender, sizeof s.currentRender);
  std::memcpy(set + kRenderStateCount, s.currentSampler, sizeof s.currentSampler);
  ++s.stackDepth;
}

void GPUState::Pop() {
  GPUState& s = S();
  if (s.stackDepth <= 0) {
    DebugConsole.Output("Attempting to drop below bottom of GPU state stack\n");
    Restore(s.stack[0]);
    return;
  }
  // The depth is lowered first because it points at the next free slot; the last saved set lies
  // one below.
  --s.stackDepth;
  Restore(s.stack[s.stackDepth]);
}

void GPUState::Flush() {
  GPUState& s = S();
  // Without a device nothing is sent: the device's copy takes the values at once.
  const bool send = g_Device != nullptr;
  // Bits past the render states may be set; only the states' own are sent.
  constexpr uint64_t kRenderBits = (uint64_t{1} << kRenderStateCount) - 1;
  // dirty & (dirty - 1) removes the lowest set bit, so the loop runs once per dirty state in
  // rising id order. A mask of binary 1010 handles id 1, then id 3.
  for (uint64_t dirty = s.renderDirty & kRenderBits; dirty != 0; dirty &= dirty - 1) {
    const int32_t id = std::countr_zero(dirty);
    if (send) GPUState_ApplyRenderState(id, s.currentRender[id]);
    s.deviceRender[id] = s.currentRender[id];
  }
  s.renderDirty = 0;
  for (uint64_t dirty = s.samplerDirty; dirty != 0; dirty &= dirty - 1) {
    const int32_t i = std::countr_zero(dirty);
    // Splits the index again: 23 becomes stage 2, state 3. States past address V are not sent, but
    // their device copy is still updated below.
    if (send) GPUState_ApplySamplerState(i / kSamplerStatesPerStage, i % kSamplerStatesPerStage, s.currentSampler[i]);
    s.deviceSampler[i] = s.currentSampler[i];
  }
  s.samplerDirty = 0;
  s.combinedDirty = 0;
}

// Marks every render state and the ten sampler states of stage 0, so they are sent even where both
// copies agree. Other stages go out only if already dirty.
void GPUState::ApplyAll() {
  GPUState& s = S();
  s.renderDirty = (uint64_t{1} << kRenderStateCount) - 1;
  s.samplerDirty |= (uint64_t{1} << kSamplerStatesPerStage) - 1;
  UpdateCombined();
  Flush();
}

// Writes to the device at once and touches neither copy nor the dirty bits. Flush updates the
// device copy itself after this call.
void GPUState_ApplyRenderState(int32_t id, uint32_t value) {
  if (g_Device == nullptr || id < 0 || id >= kRenderStateCount) return;
  const StateTableRow& row = kRenderStateTable[id];
  if (row.mapping == M::kNotSent) return;
  g_Device->SetRenderState(row.deviceState, StateMapping_Apply(row.mapping, value));
}

void GPUState_ApplySamplerState(int32_t stage, int32_t state, uint32_t value) {
  if (g_Device == nullptr || stage < 0 || stage >= kSamplerStageCount || state < 0 || state > kSS_AddressV) return;
  const StateTableRow& row = kSamplerStateTable[state];
  g_Device->SetSamplerState(static_cast<uint32_t>(stage), row.deviceState, StateMapping_Apply(row.mapping, value));
}

// ---------------------------------------------------------------------------------------------
// Named setters

void Graphics_SetBlendModeExt(uint32_t source, uint32_t destination) {
  GPUState::SetRenderState(kRS_SrcBlend, source);
  GPUState::SetRenderState(kRS_DestBlend, destination);
  GPUState::SetRenderState(kRS_SrcBlendAlpha, source);
  GPUState::SetRenderState(kRS_DestBlendAlpha, destination);
}

void Graphics_SetBlendMode(int32_t mode) {
  switch (mode) {
    case 1:
      Graphics_SetBlendModeExt(5, 2);
      break;
    case 2:
      Graphics_SetBlendModeExt(5, 4);
      break;
    case 3:
      Graphics_SetBlendModeExt(1, 4);
      break;
    // Mode 0 and any unknown mode use 5 and 6, the same pair as the table defaults.
    default:
      Graphics_SetBlendModeExt(5, 6);
      break;
  }
}

void Graphics_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
  // One bit per channel: red and alpha alone give 1 + 8 = 9, and all four give 15, the table
  // default.
  const uint32_t mask = (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u);
  GPUState::SetRenderState(kRS_ColourWriteEnable, mask);
}

void Graphics_SetAlphaTest(bool on) {
  // Without a device the cached value stays as it was, so Graphics_GetAlphaTest keeps its earlier
  // answer.
  if (g_Device == nullptr) return;
  GPUState::SetRenderState(kRS_AlphaTestEnable, on ? 1 : 0);
}

bool Graphics_GetAlphaTest() { return GPUState::GetRenderState(kRS_AlphaTestEnable) != 0; }

void Graphics_SetAlphaTestRef(uint32_t value) { GPUState::SetRenderState(kRS_AlphaTestRef, value); }

uint32_t Graphics_GetAlphaTestRef() { return GPUState::GetRenderState(kRS_AlphaTestRef); }

void Graphics_SetTextureInterpolationExt(int32_t stage, bool on) {
  // SetSamplerState checks the stage too, but the flag array is written first and needs its own
  // check.
  if (stage < 0 || stage >= kSamplerStageCount) return;
  g_TextureStages.interpolate[stage] = on;
  GPUState::SetSamplerState(stage, kSS_MagFilter, on ? 1 : 0);
  GPUState::SetSamplerState(stage, kSS_MinFilter, on ? 1 : 0);
}

void Graphics_SetTextureInterpolation(bool on) {
  for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) Graphics_SetTextureInterpolationExt(stage, on);
}

void Graphics_SetTextureRepeatExt(int32_t stage, bool on) {
  if (stage < 0 || stage >= kSamplerStageCount) return;
  g_TextureStages.repeat[stage] = on;
  // The values are inverted because address state 0 maps to wrap and anything else to clamp.
  GPUState::SetSamplerState(stage, kSS_AddressU, on ? 0 : 1);
  GPUState::SetSamplerState(stage, kSS_AddressV, on ? 0 : 1);
}

void Graphics_SetTextureRepeat(bool on) {
  for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) Graphics_SetTextureRepeatExt(stage, on);
}

// Only stage 0 is consulted, so a change made to another stage through the Ext setter does not
// show here.
bool Graphics_GetTextureRepeat() { return g_TextureStages.repeat[0]; }

bool Graphics_GetTextureInterpolation() { return g_TextureStages.interpolate[0]; }

void Graphics_SetTextureBlending(bool on) {
  // The stage mode is not cached and takes effect at once, so the flush has to come first;
  // otherwise drawing still waiting in the batch would go out under the new mode.
  GraphicsFlush();
  if (g_Device != nullptr) g_Device->SetTextureStageMode(on);
}

namespace {
// The cache starts reset, as the engine's static initialiser leaves it.
struct ResetAtStart {
  // Reset only writes memory and makes no device call, so it can run before a device exists. Being
  // defined after g_GPUState and g_TextureStages, this object is initialised after them.
  ResetAtStart() { GPUState::Reset(); }
} g_resetAtStart;
}  // namespace
