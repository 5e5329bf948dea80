// Surfaces against the recording device: ids, the target stacks with the viewport and view they
// save, the builtins' checks, and the colour maths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/batch.h"
#include "gfx/bitmap.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/render_state_cache.h"
#include "gfx/readback.h"
#include "gfx/recording_device.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "runtime/builtin.h"
#include "runtime/memory_manager.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

// Runs the surface code without a GPU. RecordingDevice stands in for g_Device, notes calls as text
// that tests fetch with Matching, and answers reads from its readPixel and readResult fields.
// Since the surface table, the target stacks and the transform are globals, TearDown has to empty
// them or one test would leak into the next.
class surface_Table : public testing::Test {
 protected:
  void SetUp() override {
    g_Device = &device_;
    GPUState::Reset();
    // The offsets, sizes and angle are all different and unusual, so a restore that mixes up two
    // fields, or falls back to zeros, shows up in the nesting test.
    Graphics_SetViewport(3, 4, 640, 480);
    Graphics_SetViewArea(10, 20, 320, 240, 15);
    BuiltinFunction_FreeAll();
    Surface_RegisterFunctions();
  }
  // Everything that may hold device objects is freed while g_Device still points at device_. The
  // pointer is cleared last, because device_ dies with the fixture.
  void TearDown() override {
    FreeAllSurfaces();
    Graphics_RenderTarget_PopAll();
    Texture_FreeAll();
    Graphics_Batch_FreeAll();
    BuiltinFunction_FreeAll();
    g_ApplicationSurface = ApplicationSurfaceState{};
    g_Device = nullptr;
  }
  RecordingDevice device_;
  ScriptErrorCatcher errors_;
};

TEST_F(surface_Table, IdsCountUpAndAreNeverReused) {
  const int32_t a = Surface_Create(8, 8, -1);
  const int32_t b = Surface_Create(8, 8, -1);
  ASSERT_GE(a, 0);
  EXPECT_EQ(b, a + 1);
  Surface_Free(a, false);
  EXPECT_FALSE(Surface_Exists(a));
  // The slot of a is free again, yet the new id continues after b. A script still holding a then
  // gets -1 from the queries instead of someone else's surface.
  const int32_t c = Surface_Create(4, 2, -1);
  EXPECT_EQ(c, b + 1);
  EXPECT_EQ(Surface_GetWidth(c), 4);
  EXPECT_EQ(Surface_GetHeight(c), 2);
  EXPECT_EQ(Surface_GetWidth(a), -1);
  EXPECT_EQ(Surface_GetTexture(a), -1);
  // A device reset loses them all, and the application surface id is forgotten.
  g_ApplicationSurface.id = b;
  FreeAllSurfaces();
  EXPECT_FALSE(Surface_Exists(b));
  EXPECT_FALSE(Surface_Exists(c));
  EXPECT_EQ(g_ApplicationSurface.id, kApplicationSurfaceNone);
  // Losing all surfaces does not restart the counter either, so ids from before the reset stay
  // dead.
  EXPECT_GT(Surface_Create(8, 8, -1), c);
}

TEST_F(surface_Table, TheApplicationSurfaceAnswersItsCachedSizeAndIsNotFreedByScripts) {
  EXPECT_EQ(Surface_GetWidth(kApplicationSurfaceNone), -1);
  const int32_t s = Surface_Create(16, 9, -1);
  g_ApplicationSurface.id = s;
  // The direct call resizes at once, and the size reported for the application surface must follow
  // it.
  EXPECT_TRUE(Surface_Resize(s, 32, 18));
  EXPECT_EQ(Surface_GetWidth(s), 32);
  EXPECT_EQ(Surface_GetHeight(s), 18);
  // With false the application surface is left alone; only the forced free at the end, with true,
  // removes it.
  Surface_Free(s, false);
  EXPECT_TRUE(Surface_Exists(s));
  // From a script the same resize is only noted: it answers 1, stores the requested size and sets
  // resizePending, while the surface itself stays 32 wide.
  EXPECT_EQ(RealOf("surface_resize", {Num(s), Num(800), Num(600)}), 1.0);
  EXPECT_TRUE(g_ApplicationSurface.resizePending);
  EXPECT_EQ(g_ApplicationSurface.requestedWidth, 800);
  EXPECT_EQ(Surface_GetWidth(s), 32);  // the room drawer applies it later
  Surface_Free(s, true);
  EXPECT_FALSE(Surface_Exists(s));
}

TEST_F(surface_Table, NestedSetAndResetRestoreViewportViewAndBindings) {
  const int32_t a = Surface_Create(128, 72, -1);
  const int32_t b = Surface_Create(20, 10, -1);
  // Each set saves the viewport and view in force and replaces them with ones of the surface's
  // size. The resets undo this in reverse order, first back to a, then to the values from SetUp.
  ASSERT_TRUE(Surface_SetTarget(a));
  EXPECT_EQ(g_Transform.viewportWidth, 128);
  EXPECT_EQ(g_Transform.viewportHeight, 72);
  EXPECT_EQ(Surface_BoundId(0), a);
  ASSERT_TRUE(Surface_SetTarget(b));
  EXPECT_EQ(g_Transform.viewportWidth, 20);
  EXPECT_EQ(g_Transform.viewWidth, 20.0f);
  EXPECT_EQ(Surface_TargetDepth(), 2);
  ASSERT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(g_Transform.viewportWidth, 128);
  EXPECT_EQ(g_Transform.viewportHeight, 72);
  EXPECT_EQ(Surface_BoundId(0), a);
  ASSERT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(g_Transform.viewportX, 3);
  EXPECT_EQ(g_Transform.viewportY, 4);
  EXPECT_EQ(g_Transform.viewportWidth, 640);
  EXPECT_EQ(g_Transform.viewportHeight, 480);
  EXPECT_EQ(g_Transform.viewX, 10.0f);
  EXPECT_EQ(g_Transform.viewY, 20.0f);
  EXPECT_EQ(g_Transform.viewWidth, 320.0f);
  EXPECT_EQ(g_Transform.viewAngle, 15.0f);
  EXPECT_EQ(Surface_BoundId(0), -1);
  // Nothing set: false, slot 0 stays unbound.
  EXPECT_FALSE(Surface_ResetTarget());
  EXPECT_EQ(Surface_BoundId(0), -1);
}

TEST_F(surface_Table, SetsBeyondTheDeviceStackAreRefusedAndTheStacksStayInStep) {
  std::vector<int32_t> ids;
  // Every surface has its own width, 4 + i, so the viewport width alone tells which target is in
  // force.
  for (int32_t i = 0; i < 37; ++i) ids.push_back(Surface_Create(4 + i, 4, -1));
  for (int32_t i = 0; i < kRenderTargetStackDepth; ++i) ASSERT_TRUE(Surface_SetTarget(ids[i])) << i;
  // The ninth up to the 37th are refused, and no saved state is left behind by them.
  for (int32_t i = kRenderTargetStackDepth; i < 37; ++i) EXPECT_FALSE(Surface_SetTarget(ids[i])) << i;
  EXPECT_EQ(Surface_TargetDepth(), kRenderTargetStackDepth);
  // The surface code and the device layer each keep a stack. A refused set that pushed onto only
  // one of them would make later resets restore the wrong state.
  EXPECT_EQ(Graphics_RenderTarget_Depth(), kRenderTargetStackDepth);
  // Each reset restores the target set before it.
  for (int32_t i = kRenderTargetStackDepth - 1; i > 0; --i) {
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Surface_BoundId(0), ids[i - 1]);
    EXPECT_EQ(g_Transform.viewportWidth, 4 + i - 1);
  }
  ASSERT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(g_Transform.viewportWidth, 640);
  EXPECT_EQ(Surface_TargetDepth(), 0);
}

TEST_F(surface_Table, FreeingTheBoundSurfaceResetsFirstAndARefusedFreeIsReleasedLater) {
  const int32_t a = Surface_Create(8, 8, -1);
  const int32_t b = Surface_Create(8, 8, -1);
  ASSERT_TRUE(Surface_SetTarget(a));
  // Freeing the current target has to undo its set first, or the device would go on drawing into a
  // texture that is gone.
  Surface_Free(a, false);
  EXPECT_EQ(Surface_TargetDepth(), 0);
  EXPECT_FALSE(Surface_Exists(a));
  // b's device texture is saved by the push of c: its free is refused at the device...
  ASSERT_TRUE(Surface_SetTarget(b));
  const int32_t c = Surface_Create(8, 8, -1);
  ASSERT_TRUE(Surface_SetTarget(c));
  // The pointer is fetched before the free, since afterwards the id no longer leads to the
  // texture. From then on it is only compared with list entries, never followed.
  DeviceTexture* kept = Texture_GetDeviceTexture(Surface_GetTexture(b));
  Surface_Free(b, false);
  EXPECT_FALSE(Surface_Exists(b));
  bool live = false;
  for (DeviceTexture* d = g_DeviceTextures; d != nullptr; d = d->next) live |= d == kept;
  EXPECT_TRUE(live);
  errors_.Take();
  // ...and released once nothing can restore it any more.
  ASSERT_TRUE(Surface_ResetTarget());
  // Ending c makes b's texture the target again, so it must still be alive here even though its
  // surface id is gone.
  live = false;
  for (DeviceTexture* d = g_DeviceTextures; d != nullptr; d = d->next) live |= d == kept;
  EXPECT_TRUE(live);
  ASSERT_TRUE(Surface_ResetTarget());
  // The list is looked at only after this empty reset, so the test requires the texture to be gone
  // by now without fixing which of the last two resets released it.
  EXPECT_FALSE(Surface_ResetTarget());
  live = false;
  for (DeviceTexture* d = g_DeviceTextures; d != nullptr; d = d->next) live |= d == kept;
  EXPECT_FALSE(live);
}

TEST_F(surface_Table, BuiltinChecksAndMessages) {
  const int32_t s = Call("surface_create", {Num(16), Num(16)}).Id();
  ASSERT_GE(s, 0);
  struct Case {
    const char* fn;
    std::vector<RValue> args;
    const char* message;
  };
  std::vector<Case> cases = {
      {"surface_resize", {Num(s), Num(0), Num(100)}, "Invalid surface dimensions"},
      {"surface_resize", {Num(s), Num(9000), Num(100)}, "Invalid surface dimensions"},
      {"surface_resize", {Num(s + 100), Num(10), Num(10)}, "Surface does not exist"},
      {"surface_create_ext", {Num(1), Num(1), Num(1)}, "surface_create_ext() not supported"},
      {"draw_surface", {Num(s + 100), Num(0), Num(0)}, "Trying to use non-existing surface."},
      {"draw_surface_part", {Num(s + 100), Num(0), Num(0), Num(1), Num(1), Num(0), Num(0)},
       "Trying to use non-existing surface."},
      {"surface_copy", {Num(s), Num(0), Num(0), Num(s + 100)}, "Trying to use non-existing surface."},
      {"surface_getpixel", {Num(s + 100), Num(0), Num(0)}, "Trying to use non-existing surface."},
  };
  for (Case& c : cases) {
    Result r = Call(c.fn, c.args);
    // Taking the message inside the loop empties the catcher, so each case is judged by its own
    // error. Only a part of the text has to match.
    EXPECT_NE(TakeReportedError().find(c.message), std::string::npos) << c.fn;
  }
  // The refused resizes must have left the surface untouched.
  EXPECT_EQ(Surface_GetWidth(s), 16);
  // 8192 is accepted where 9000 was refused above.
  EXPECT_EQ(RealOf("surface_resize", {Num(s), Num(8192), Num(4)}), 1.0);
  EXPECT_EQ(Surface_GetWidth(s), 8192);
  EXPECT_EQ(RealOf("surface_exists", {Num(s)}), 1.0);
  EXPECT_EQ(RealOf("surface_get_depth_disable", {}), 0.0);
  Call("surface_depth_disable", {Num(1)});
  EXPECT_EQ(RealOf("surface_get_depth_disable", {}), 1.0);
  // The flag is global and TearDown does not reset it, so it is put back here.
  Call("surface_depth_disable", {Num(0)});
}

TEST_F(surface_Table, PixelReadsSwapRedAndBlueAndCopiesClipAndRestoreTheTarget) {
  const int32_t a = Surface_Create(16, 16, -1);
  const int32_t b = Surface_Create(8, 8, -1);
  device_.readPixel = 0xFFFFFFFFu;
  EXPECT_EQ(RealOf("surface_getpixel_ext", {Num(a), Num(1), Num(1)}), 4294967295.0);
  EXPECT_EQ(RealOf("surface_getpixel", {Num(a), Num(1), Num(1)}), 16777215.0);
  device_.readPixel = 0x80112233u;
  // Red 0x11 and blue 0x33 change places while green and the alpha of 0x80 stay where they are.
  EXPECT_EQ(RealOf("surface_getpixel_ext", {Num(a), Num(1), Num(1)}), static_cast<double>(0x80332211u));
  device_.readResult = false;
  // A read the device fails gives 0 rather than the last pixel seen.
  EXPECT_EQ(RealOf("surface_getpixel_ext", {Num(a), Num(1), Num(1)}), 0.0);
  // Drops the calls recorded so far, so that the copy is the only one Matching can find.
  device_.Take();
  // The target x of -2 cuts two columns, moving the source x from 1 to 3. The source y of -1 cuts
  // one row, moving the target y from 12 to 13. The 8-wide source then has 8 - 3 = 5 columns left
  // and the 16-high target 16 - 13 = 3 rows, hence 5x3.
  Call("surface_copy_part", {Num(a), Num(-2), Num(12), Num(b), Num(1), Num(-1), Num(8), Num(8)});
  const auto copies = device_.Matching("CopyTextureRect");
  ASSERT_EQ(copies.size(), 1u);
  const uint32_t da = Texture_GetDeviceTexture(Surface_GetTexture(a))->texture;
  const uint32_t db = Texture_GetDeviceTexture(Surface_GetTexture(b))->texture;
  EXPECT_EQ(copies[0], "CopyTextureRect " + std::to_string(da) + " 0,13 <- " + std::to_string(db) + " 3,0 5x3");
  EXPECT_EQ(Surface_TargetDepth(), 0);
}

TEST_F(surface_Table, ReadsReachingOutsideGiveTransparentBlackThere) {
  const int32_t s = Surface_Create(64, 64, -1);
  DeviceTexture* t = Texture_GetDeviceTexture(Surface_GetTexture(s));
  device_.readPixel = 0xFF123456u;
  device_.Take();
  // Of the 8 x 4 block at (60, 62) only 4 columns and 2 rows lie inside the 64 x 64 surface. Just
  // those are asked of the device; the rest of the block must be zero.
  uint32_t* block = Graphics_Texture_ReadPixels(t, 60, 62, 8, 4);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(device_.Matching("ReadTexture")[0], "ReadTexture " + std::to_string(t->texture) + " 60,62 4x2");
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(block[y * 8 + x], x < 4 && y < 2 ? 0xFF123456u : 0u) << x << "," << y;
  }
  // The block belongs to the caller and came from the memory manager, so it goes back there.
  Memory_Free(block);
  // x = 64 is already past the last column, so nothing overlaps and no block is made.
  EXPECT_EQ(Graphics_Texture_ReadPixels(t, 64, 0, 4, 4), nullptr);

  // Starting at -5 puts the surface's corner at (5, 5) in the bitmap, so only the lower right
  // quarter holds surface pixels. The bitmap is the caller's to delete.
  TBitmap* bitmap = Surface_CopyToBitmap(s, -5, -5, 10, 10);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->GetWidth(), 10);
  EXPECT_EQ(bitmap->GetHeight(), 10);
  for (int32_t y = 0; y < 10; ++y) {
    uint8_t* row = nullptr;
    int32_t rowBytes = 0;
    bitmap->Lock(y, &row, &rowBytes);
    ASSERT_NE(row, nullptr);
    for (int32_t x = 0; x < 10; ++x) {
      uint32_t p;
      // Copying the bytes avoids reading a uint32_t through a uint8_t pointer, which need not be
      // aligned for it.
      std::memcpy(&p, row + x * 4, 4);
      EXPECT_EQ(p, x >= 5 && y >= 5 ? 0xFF123456u : 0u) << x << "," << y;
    }
  }
  delete bitmap;
  EXPECT_EQ(Surface_CopyToBitmap(s + 100, 0, 0, 1, 1), nullptr);
}

TEST(surface_Colour, HSVAndMerge) {
  struct HsvCase {
    uint32_t colour;
    uint8_t h, s, v;
  };
  // Colours hold red in the low byte, so 0x0000FF is red. A hue of 0 to 255 spans the circle:
  // green at 120 degrees is 255 / 3 = 85 and blue at 240 is 170. Grey and black have no hue and
  // report 0. Each case must also survive the way back.
  for (const HsvCase& c : {HsvCase{0x0000FF, 0, 255, 255}, HsvCase{0x808080, 0, 0, 128}, HsvCase{0x00FF00, 85, 255, 255},
                           HsvCase{0xFF0000, 170, 255, 255}, HsvCase{0, 0, 0, 0}}) {
    const ColourHSV hsv = Colour_ToHSV(c.colour);
    EXPECT_EQ(hsv.hue, c.h) << std::hex << c.colour;
    EXPECT_EQ(hsv.saturation, c.s) << std::hex << c.colour;
    EXPECT_EQ(hsv.value, c.v) << std::hex << c.colour;
    EXPECT_EQ(Colour_FromHSV(hsv), c.colour) << std::hex << c.colour;
  }
  // Hue 255 is 360 degrees, which is red again.
  EXPECT_EQ(Colour_FromHSV({255, 255, 255}), 0x0000FFu);
  // Halfway between 0 and 255 is 127.5, which rounds to 128, or 0x80, in each channel.
  EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 0.5), 0x808080u);
  // Merging a colour with itself changes nothing, but the top byte of the input must not reach the
  // result.
  EXPECT_EQ(Colour_Merge(0xFF000000u | 0x102030, 0x102030, 0.25), 0x102030u);
  EXPECT_EQ(Colour_Merge(0x000001, 0x000002, 0.5), 0x000002u);  // 1.5 to the even 2
  EXPECT_EQ(Colour_Merge(0x000003, 0x000004, 0.5), 0x000004u);  // 3.5 to the even 4
  ColourBytes bytes;
  ColourBytes_Set(&bytes, 1, 2, 3);
  // The first byte set is the lowest of the packed colour: 1, 2, 3 becomes 0x030201.
  EXPECT_EQ(ColourBytes_Pack(bytes), 3u * 65536 + 2 * 256 + 1);
}

}  // namespace
