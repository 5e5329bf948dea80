// The render-state cache against the recording device: what reaches the device, and when.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/device.h"
#include "gfx/render_state_cache.h"
#include "gfx/recording_device.h"

namespace {

using Calls = std::vector<std::string>;

// Each test starts from the same point: the cache holds its reset values, the device has received
// them, and the recording is empty. A test then changes states through GPUState, flushes, and
// compares what Take hands back, so whatever it finds there comes from its own calls.
class state_GPUCache : public testing::Test {
 protected:
  // The order matters. The device must be in place before the flush, because a flush without one
  // sends nothing, and the first flush after Reset sends a long run of states that Take then
  // throws away.
  void SetUp() override {
    g_Device = &device_;
    GPUState::Reset();
    GPUState::Flush();
    device_.Take();
  }
  // device_ dies with the fixture, so the global pointer has to be cleared here or it would dangle
  // into the next test.
  void TearDown() override {
    g_Device = nullptr;
    GPUState::Reset();
  }
  RecordingDevice device_;
};

// Each row gives a cache state, the value set and the one call expected, written as device state
// number and mapped value. Several rows show the value changing on the way: cull modes 1, 2, 3 go
// out as 2, 3, 1, fill mode 7 ends at 3, and colour mask 0x1A loses its fifth bit and arrives as
// 10. Fog start is the bit pattern of a float: 0x3F000000 is 0.5.
TEST_F(state_GPUCache, RenderStatesReachTheDeviceThroughTheMappingTable) {
  struct Case {
    int32_t id;
    uint32_t value;
    const char* sent;
  };
  const Case cases[] = {
      {kRS_ZTestEnable, 1, "SetRenderState 7 1"},       {kRS_FillMode, 1, "SetRenderState 8 1"},
      {kRS_FillMode, 2, "SetRenderState 8 2"},          {kRS_FillMode, 7, "SetRenderState 8 3"},
      {kRS_ShadeMode, 1, "SetRenderState 9 1"},         {kRS_ShadeMode, 0, "SetRenderState 9 2"},
      {kRS_ZWriteEnable, 0, "SetRenderState 14 0"},     {kRS_AlphaTestEnable, 1, "SetRenderState 15 1"},
      {kRS_SrcBlend, 17, "SetRenderState 19 17"},       {kRS_SrcBlend, 18, "SetRenderState 19 1"},
      {kRS_DestBlend, 0, "SetRenderState 20 1"},        {kRS_DestBlend, 2, "SetRenderState 20 2"},
      {kRS_CullMode, 1, "SetRenderState 22 2"},         {kRS_CullMode, 2, "SetRenderState 22 3"},
      {kRS_CullMode, 3, "SetRenderState 22 1"},         {kRS_ZFunc, 7, "SetRenderState 23 7"},
      {kRS_ZFunc, 0, "SetRenderState 23 8"},            {kRS_AlphaTestRef, 300, "SetRenderState 24 300"},
      {kRS_AlphaTestFunc, 9, "SetRenderState 25 8"},    {kRS_BlendEnable, 0, "SetRenderState 27 0"},
      {kRS_FogEnable, 1, "SetRenderState 28 1"},        {kRS_FogColour, 0xFF102030, "SetRenderState 34 4279246896"},
      {kRS_FogTableMode, 2, "SetRenderState 35 2"},     {kRS_FogTableMode, 5, "SetRenderState 35 3"},
      {kRS_FogStart, 0x3F000000, "SetRenderState 36 1056964608"},
      {kRS_FogEnd, 0, "SetRenderState 37 0"},           {kRS_RangeFogEnable, 1, "SetRenderState 48 1"},
      {kRS_Lighting, 1, "SetRenderState 137 1"},        {kRS_FogVertexMode, 0, "SetRenderState 140 0"},
      {kRS_ColourWriteEnable, 0x1A, "SetRenderState 168 10"},
      {kRS_StencilEnable, 1, "SetRenderState 52 1"},    {kRS_StencilFail, 9, "SetRenderState 53 1"},
      {kRS_StencilZFail, 8, "SetRenderState 54 8"},     {kRS_StencilPass, 0, "SetRenderState 55 1"},
      {kRS_StencilFunc, 3, "SetRenderState 56 3"},      {kRS_StencilRef, 4, "SetRenderState 57 4"},
      {kRS_StencilMask, 0xFF, "SetRenderState 58 255"}, {kRS_StencilWriteMask, 0, "SetRenderState 59 0"},
  };
  // The cache is reset and flushed before each row because some states occur in several rows. A
  // row's value must differ from the reset value, since a state equal to what the device has is
  // not sent.
  for (const Case& c : cases) {
    GPUState::Reset();
    GPUState::Flush();
    device_.Take();
    GPUState::SetRenderState(c.id, c.value);
    GPUState::Flush();
    EXPECT_EQ(device_.Take(), Calls{c.sent}) << "state " << c.id << " = " << c.value;
  }
}

TEST_F(state_GPUCache, SamplerStatesReachTheDeviceThroughTheMappingTable) {
  struct Case {
    int32_t stage, state;
    uint32_t value;
    const char* sent;
  };
  const Case cases[] = {
      {0, kSS_MagFilter, 0, "SetSamplerState 0 5 1"}, {3, kSS_MagFilter, 7, "SetSamplerState 3 5 1"},
      {1, kSS_MinFilter, 0, "SetSamplerState 1 6 1"}, {2, kSS_AddressU, 1, "SetSamplerState 2 1 3"},
      {6, kSS_AddressV, 9, "SetSamplerState 6 2 3"},
  };
  // No reset is needed here: the rows use five different stage and state pairs, so each flush has
  // exactly one change to send. The changes stay in place for the check after the loop.
  for (const Case& c : cases) {
    GPUState::SetSamplerState(c.stage, c.state, c.value);
    GPUState::Flush();
    EXPECT_EQ(device_.Take(), Calls{c.sent}) << c.stage << "/" << c.state;
  }
  // Back to the defaults: linear and wrap.
  GPUState::SetSamplerState(0, kSS_MagFilter, 1);
  GPUState::SetSamplerState(2, kSS_AddressU, 0);
  // Two changes made before one flush go out together, the lower stage first.
  GPUState::Flush();
  EXPECT_EQ(device_.Take(), (Calls{"SetSamplerState 0 5 2", "SetSamplerState 2 1 1"}));
}

TEST_F(state_GPUCache, TheFirstFlushAfterResetSendsEveryStateWithADeviceCounterpart) {
  GPUState::Reset();
  GPUState::Flush();
  const Calls calls = device_.Take();
  Calls render, sampler;
  // rfind with start position 0 can only match at the beginning, so this is a prefix test that
  // sorts the calls into two lists and keeps their order.
  for (const std::string& c : calls) (c.rfind("SetRenderState", 0) == 0 ? render : sampler).push_back(c);
  EXPECT_EQ(render.size(), 29u);  // 36 less the seven that are never sent
  // An assertion rather than an expectation, so that front and back are not called on an empty
  // sampler list.
  ASSERT_EQ(sampler.size(), 28u);  // states 0-3 of stages 0-6
  EXPECT_EQ(render.front(), "SetRenderState 7 0");
  EXPECT_EQ(render.back(), "SetRenderState 59 4294967295");
  EXPECT_EQ(sampler.front(), "SetSamplerState 0 5 2");
  EXPECT_EQ(sampler.back(), "SetSamplerState 6 2 1");
  EXPECT_EQ(g_GPUState.combinedDirty, 0u);
}

// The value 77 and the sampler values differ from the reset values, so these states do change in
// the cache. Reading them back shows the setters stored them, while the empty recording shows the
// flush passed over them.
TEST_F(state_GPUCache, StatesWithoutADeviceCounterpartAreKeptButNeverSent) {
  const int32_t unsent[] = {0, 14, 19, 22, kRS_SepAlphaEnable, kRS_SrcBlendAlpha, kRS_DestBlendAlpha};
  for (int32_t id : unsent) GPUState::SetRenderState(id, 77);
  GPUState::SetSamplerState(7, kSS_MagFilter, 0);
  GPUState::SetSamplerState(7, kSS_AddressU, 1);
  for (int32_t state = kSS_MipFilter; state <= kSS_MipEnable; ++state) {
    GPUState::SetSamplerState(0, state, 5);
    GPUState::SetSamplerState(6, state, 5);
  }
  GPUState::Flush();
  EXPECT_EQ(device_.Take(), Calls{});
  for (int32_t id : unsent) EXPECT_EQ(GPUState::GetRenderState(id), 77u) << id;
  EXPECT_EQ(GPUState::GetSamplerState(7, kSS_MagFilter), 0u);
  EXPECT_EQ(GPUState::GetSamplerState(6, kSS_MipEnable), 5u);
  // ApplyAll resends every render state and stage 0's samplers; still nothing of the above.
  GPUState::ApplyAll();
  // ApplyAll ignores whether a state changed, so it would bring out a state that the flush had
  // merely found unchanged.
  for (const std::string& c : device_.Take()) {
    EXPECT_NE(c.rfind("SetSamplerState 7", 0), 0u) << c;
    EXPECT_NE(c.rfind("SetSamplerState 6", 0), 0u) << c;
  }
  // Out-of-range reads answer 0.
  EXPECT_EQ(GPUState::GetRenderState(36), 0u);
  EXPECT_EQ(GPUState::GetSamplerState(8, 0), 0u);
  EXPECT_EQ(GPUState::GetSamplerState(0, 10), 0u);
}

// The setter compares the new value with the one the device holds, not with the previous one.
// Blending is 1 on the device, so setting 0 marks it dirty and setting 1 again takes the mark
// away.
TEST_F(state_GPUCache, AChangeUndoneBeforeTheFlushSendsNothing) {
  GPUState::SetRenderState(kRS_BlendEnable, 0);
  EXPECT_NE(g_GPUState.combinedDirty, 0u);
  GPUState::SetRenderState(kRS_BlendEnable, 1);
  EXPECT_EQ(g_GPUState.combinedDirty, 0u);
  GPUState::SetSamplerState(2, kSS_AddressV, 1);
  GPUState::SetSamplerState(2, kSS_AddressV, 0);
  GPUState::Flush();
  EXPECT_EQ(device_.Take(), Calls{});
}

// SetUp has already flushed, so nothing is dirty and a plain flush would be silent. The two
// sampler counts are both 4, which proves that no other stage is among them.
TEST_F(state_GPUCache, ApplyAllSendsRenderStatesAndStageZeroSamplersAgain) {
  GPUState::ApplyAll();
  EXPECT_EQ(device_.Matching("SetRenderState").size(), 29u);
  EXPECT_EQ(device_.Matching("SetSamplerState").size(), 4u);
  EXPECT_EQ(device_.Matching("SetSamplerState 0").size(), 4u);
}

TEST_F(state_GPUCache, TheStackHolds32SetsAndReportsOverflowAndUnderflow) {
  // Push number i saves the reference value i, so the pops further down can tell which set they
  // got back.
  for (int32_t i = 0; i < kGPUStateStackDepth; ++i) {
    GPUState::SetRenderState(kRS_AlphaTestRef, static_cast<uint32_t>(i));
    GPUState::Push();
  }
  testing::internal::CaptureStdout();
  GPUState::SetRenderState(kRS_AlphaTestRef, 99);
  GPUState::Push();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GPU state stack has run out of space\n");
  EXPECT_EQ(g_GPUState.stackDepth, 32);
  // The refused push saved nothing: the first pop brings back 31, not 99, and the values then
  // count down to 0.
  for (int32_t i = kGPUStateStackDepth - 1; i >= 0; --i) {
    GPUState::Pop();
    EXPECT_EQ(GPUState::GetRenderState(kRS_AlphaTestRef), static_cast<uint32_t>(i));
  }
  // A pop on an empty stack still overwrites the current values: 55 and 3 give way to 0 and 16.
  GPUState::SetRenderState(kRS_AlphaTestRef, 55);
  GPUState::SetSamplerState(7, kSS_MaxAniso, 3);
  testing::internal::CaptureStdout();
  GPUState::Pop();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Attempting to drop below bottom of GPU state stack\n");
  EXPECT_EQ(GPUState::GetRenderState(kRS_AlphaTestRef), 0u);  // the bottom set
  EXPECT_EQ(GPUState::GetSamplerState(7, kSS_MaxAniso), 16u);
}

// Nothing is flushed between push and pop, so the cull mode and address changes are still marked
// dirty when Pop runs. Only a restore that compares with the device values, as the setters do, can
// clear those marks.
TEST_F(state_GPUCache, PopRestoresThroughTheSetterRule) {
  GPUState::Push();
  GPUState::SetRenderState(kRS_CullMode, 1);
  GPUState::SetSamplerState(1, kSS_AddressU, 1);
  GPUState::Pop();  // everything back to what the device has: nothing to send
  EXPECT_EQ(g_GPUState.combinedDirty, 0u);
  GPUState::Flush();
  EXPECT_EQ(device_.Take(), Calls{});
}

TEST_F(state_GPUCache, NamedSettersWriteTheirStates) {
  struct Blend {
    int32_t mode;
    uint32_t source, destination;
  };
  const Blend blends[] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {9, 5, 6}};
  // The separate alpha switch is set to 1 before each mode so that a write to it would show. Mode
  // 9 is unknown and gets the factors of mode 0, 5 and 6.
  for (const Blend& b : blends) {
    GPUState::SetRenderState(kRS_SepAlphaEnable, 1);
    Graphics_SetBlendMode(b.mode);
    EXPECT_EQ(GPUState::GetRenderState(kRS_SrcBlend), b.source) << b.mode;
    EXPECT_EQ(GPUState::GetRenderState(kRS_DestBlend), b.destination) << b.mode;
    EXPECT_EQ(GPUState::GetRenderState(kRS_SrcBlendAlpha), b.source) << b.mode;
    EXPECT_EQ(GPUState::GetRenderState(kRS_DestBlendAlpha), b.destination) << b.mode;
    EXPECT_EQ(GPUState::GetRenderState(kRS_SepAlphaEnable), 1u) << "left alone";
  }
  // Red counts 1, green 2, blue 4 and alpha 8, so red and blue give 5.
  Graphics_SetColourWriteEnable(true, false, true, false);
  EXPECT_EQ(GPUState::GetRenderState(kRS_ColourWriteEnable), 5u);

  Graphics_SetTextureRepeat(false);
  Graphics_SetTextureInterpolation(false);
  for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) {
    EXPECT_EQ(GPUState::GetSamplerState(stage, kSS_AddressU), 1u);
    EXPECT_EQ(GPUState::GetSamplerState(stage, kSS_AddressV), 1u);
    EXPECT_EQ(GPUState::GetSamplerState(stage, kSS_MagFilter), 0u);
    EXPECT_EQ(GPUState::GetSamplerState(stage, kSS_MinFilter), 0u);
  }
  // All stages clamp and use point filtering by now, so the true answers below can only come from
  // the calls made for stage 0.
  Graphics_SetTextureRepeatExt(8, true);  // no such stage: nothing
  Graphics_SetTextureRepeatExt(0, true);
  Graphics_SetTextureInterpolationExt(0, true);
  EXPECT_TRUE(Graphics_GetTextureRepeat());
  EXPECT_TRUE(Graphics_GetTextureInterpolation());
  EXPECT_EQ(GPUState::GetSamplerState(0, kSS_AddressU), 0u);
  EXPECT_EQ(GPUState::GetSamplerState(1, kSS_AddressU), 1u);

  // The alpha test changes only while a device exists.
  g_Device = nullptr;
  Graphics_SetAlphaTest(true);
  EXPECT_FALSE(Graphics_GetAlphaTest());
  g_Device = &device_;
  Graphics_SetAlphaTest(true);
  EXPECT_TRUE(Graphics_GetAlphaTest());
}

// A flush without a device still copies the current values to the device values. The state then
// counts as sent, and the second flush finds no difference although the device never received it.
TEST_F(state_GPUCache, WithoutADeviceFlushSendsNothingButTheDeviceValuesFollow) {
  g_Device = nullptr;
  GPUState::SetRenderState(kRS_Lighting, 1);
  GPUState::Flush();
  EXPECT_EQ(g_GPUState.deviceRender[kRS_Lighting], 1u);
  g_Device = &device_;
  GPUState::Flush();
  EXPECT_EQ(device_.Take(), Calls{});
}

}  // namespace
