// The texture table and the region drawers: ids, texel sizes, and the vertices each drawer writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/subsystem_loader.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/gfx_install.h"
#include "gfx/render_state_cache.h"
#include "gfx/recording_device.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "image_fixtures.h"
#include "runtime/builtin.h"
#include "runtime/gfx_interface.h"
#include "runtime/subsystem_interfaces.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

namespace {

struct V {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

class batch_TextureTable : public testing::Test {
 protected:
  void SetUp() override {
    g_Device = &device_;
    GPUState::Reset();
    GraphicsFlush();
    device_.Take();
    g_TextureDrawState = TextureDrawState{};
    std::vector<uint32_t> pixels(300 * 20, 0xFFFFFFFF);
    page_ = Texture_Create(300, 20, reinterpret_cast<uint8_t*>(pixels.data()), 300 * 20 * 4);
    ASSERT_EQ(page_, 0);
  }
  void TearDown() override {
    Graphics_Batch_FreeAll();
    Texture_FreeAll();
    g_Device = nullptr;
  }
  // The vertices of the one batch the drawer made.
  std::vector<V> Drawn() {
    GraphicsFlush();
    const std::vector<uint8_t>& bytes = device_.lastVertices;
    std::vector<V> out(bytes.size() / sizeof(V));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
    device_.lastVertices.clear();
    return out;
  }
  static std::vector<std::pair<float, float>> Positions(const std::vector<V>& v) {
    std::vector<std::pair<float, float>> out;
    for (const V& x : v) out.emplace_back(x.x, x.y);
    return out;
  }
  TextureRegion Region() {
    TextureRegion r{};
    r.sourceX = 10;
    r.sourceY = 2;
    r.sourceWidth = 8;
    r.sourceHeight = 6;
    r.targetX = 1;
    r.targetY = 2;
    r.targetWidth = 8;
    r.targetHeight = 6;
    r.frameWidth = 10;
    r.frameHeight = 10;
    r.page = static_cast<int16_t>(page_);
    return r;
  }
  RecordingDevice device_;
  int32_t page_ = -1;
};

using P = std::vector<std::pair<float, float>>;

TEST_F(batch_TextureTable, IdsAreReusedAndTexelSizesFollowTheDeviceTexture) {
  EXPECT_FLOAT_EQ(Texture_Entry(page_)->texelWidth, 1.0f / 512.0f);
  EXPECT_FLOAT_EQ(Texture_GetWidth(page_), 300.0f / 512.0f);
  uint32_t white = 0xFFFFFFFF;
  const int32_t a = Texture_Create(1, 1, reinterpret_cast<uint8_t*>(&white), 4);
  EXPECT_EQ(a, 1);
  Texture_Free(a);
  EXPECT_FALSE(Texture_Exists(a));
  EXPECT_EQ(Texture_Create(1, 1, reinterpret_cast<uint8_t*>(&white), 4), a);
  // A RAW block's texel size is its own size, not the device texture's.
  std::vector<uint8_t> raw(16 + 3 * 1 * 4);
  const uint32_t header[4] = {0x20574152u, 3, 1, 0};
  std::memcpy(raw.data(), header, 16);
  const int32_t fromData = Texture_AddFromImageData(raw.data(), static_cast<int32_t>(raw.size()));
  EXPECT_FLOAT_EQ(Texture_Entry(fromData)->texelWidth, 1.0f / 3.0f);
  EXPECT_EQ(Texture_Entry(fromData)->texture->width, 4);
  // Bad ids draw nothing.
  EXPECT_FALSE(Texture_Draw(99, 0, 0));
  EXPECT_FALSE(TextureRegion_Draw(nullptr, 0, 0));
}

// On demand an archive's PNG pages enter the table at their header's size and are decoded only when a
// region on them is first drawn.
// The extra value a layer game's texture page carries is kept on its device texture and flagged;
// an unknown texture id changes nothing.
TEST_F(batch_TextureTable, APagesExtraValueIsKeptOnItsDeviceTexture) {
  Subsystem_Load(kGfxSubsystem);
  g_Gfx.textureSetExtra(page_, 0xCAFE);
  const DeviceTexture* t = Texture_GetDeviceTexture(page_);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->extra, 0xCAFEu);
  EXPECT_NE(t->flags & kTextureHasExtra, 0u);
  g_Gfx.textureSetExtra(page_ + 40, 7);
  SubsystemInterfaces_ResetAll();
}

TEST_F(batch_TextureTable, OnDemandPagesAreDecodedWhenARegionOnThemIsFirstDrawn) {
  device_.Take();
  g_TexturesOnDemand = true;
  imagefix::PngSpec spec;
  spec.width = 40;
  spec.height = 16;
  spec.rows.assign(40 * 16 * 3, 0x80);
  imagefix::Bytes first = imagefix::MakePng(spec);
  imagefix::Bytes second = imagefix::MakePng(spec);
  const int32_t a = Texture_AddFromImageData(first.data(), static_cast<int32_t>(first.size()));
  const int32_t b = Texture_AddFromImageData(second.data(), static_cast<int32_t>(second.size()));
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_FLOAT_EQ(Texture_Entry(b)->texelWidth, 1.0f / 40.0f);
  EXPECT_TRUE(device_.Matching("CreateTexture").empty());
  TextureRegion r = Region();
  r.page = static_cast<int16_t>(b);
  ASSERT_TRUE(TextureRegion_Draw(&r, 0, 0));
  const std::vector<V> v = Drawn();
  EXPECT_FLOAT_EQ(v[0].u, 10.0f / 40.0f);
  EXPECT_EQ(device_.Matching("CreateTexture"), std::vector<std::string>{"CreateTexture 40x16 -> 2"});
  EXPECT_EQ(Texture_GetDeviceTexture(a)->texture, 0u);
  EXPECT_NE(Texture_GetDeviceTexture(b)->texture, 0u);
  g_TexturesOnDemand = false;
}

TEST_F(batch_TextureTable, RegionDrawsPlaceTheCroppedImageAndFixAZeroTargetWidth) {
  TextureRegion r = Region();
  g_TextureDrawState.alpha = 0.5f;
  ASSERT_TRUE(TextureRegion_Draw(&r, 100, 50));
  std::vector<V> v = Drawn();
  EXPECT_EQ(Positions(v), (P{{101, 52}, {109, 52}, {109, 58}, {109, 58}, {101, 58}, {101, 52}}));
  EXPECT_EQ(v[0].colour, 0x7FFFFFFFu);
  EXPECT_FLOAT_EQ(v[0].u, 10.0f / 512.0f);
  EXPECT_FLOAT_EQ(v[2].v, 8.0f / 32.0f);
  r.targetWidth = 0;
  TextureRegion_Draw(&r, 0, 0);
  EXPECT_EQ(r.targetWidth, 1);
}

TEST_F(batch_TextureTable, DrawExtScalesAboutTheOriginAndIgnoresTinyAngles) {
  TextureRegion r = Region();
  TextureRegion_DrawExt(&r, 5, 5, 100, 100, 2, 1, 0.0005f, 0x0000FF, 1.0f);
  std::vector<V> v = Drawn();
  EXPECT_EQ(Positions(v), (P{{92, 97}, {108, 97}, {108, 103}, {108, 103}, {92, 103}, {92, 97}}));
  EXPECT_EQ(v[0].colour, 0xFFFF0000u);  // red in the low byte becomes ARGB red
  // A quarter turn: local (p, q) -> (x + q, y - p).
  TextureRegion_DrawExt(&r, 0, 0, 0, 0, 1, 1, 1.5707964f, 0xFFFFFF, 1.0f);
  v = Drawn();
  EXPECT_NEAR(v[0].x, 2.0f, 1e-5);
  EXPECT_NEAR(v[0].y, -1.0f, 1e-5);
  // The general drawer applies the same small angle.
  Texture_DrawGeneral(page_, 0, 0, 10, 10, 0, 0, 1, 1, 0.0005f, 1, 2, 3, 4, 1.0f);
  v = Drawn();
  EXPECT_NE(v[1].y, 0.0f);
  EXPECT_EQ(v[0].colour, 0xFF010000u);
  EXPECT_EQ(v[1].colour, 0xFF020000u);
  EXPECT_EQ(v[2].colour, 0xFF030000u);
  EXPECT_EQ(v[4].colour, 0xFF040000u);
}

// Upright quads carry the corner ids in their colours' low red and blue bits (top-left none,
// top-right red, bottom-right blue, bottom-left both) where the drawer marks corners at all.
TEST_F(batch_TextureTable, UprightQuadsMarkTheirCornersWhenAskedAndOnlyThen) {
  TextureRegion r = Region();
  struct Case {
    const char* drawer;
    bool (*draw)(TextureRegion* r, int32_t page);
    bool marks;
  };
  const Case cases[] = {
      {"region", [](TextureRegion* r, int32_t) { return TextureRegion_Draw(r, 3, 4); }, true},
      {"region ext", [](TextureRegion* r, int32_t) { return TextureRegion_DrawExt(r, 1, 1, 3, 4, 2, 1, 0, 0xFFFFFF, 1); },
       true},
      {"texture", [](TextureRegion*, int32_t page) { return Texture_Draw(page, 3, 4); }, true},
      {"texture ext",
       [](TextureRegion*, int32_t page) { return Texture_DrawExt(page, 1, 1, 3, 4, 2, 1, 0, 0xFFFFFF, 1); }, false},
  };
  const std::vector<uint32_t> marked = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFEFFFEu};
  const std::vector<uint32_t> plain(6, 0xFFFFFFFFu);
  for (const Case& c : cases) {
    for (const bool ids : {false, true}) {
      g_TextureDrawState.cornerIds = ids;
      ASSERT_TRUE(c.draw(&r, page_)) << c.drawer;
      std::vector<uint32_t> colours;
      for (const V& v : Drawn()) colours.push_back(v.colour);
      EXPECT_EQ(colours, ids && c.marks ? marked : plain) << c.drawer << (ids ? " with ids" : "");
    }
  }
}

TEST_F(batch_TextureTable, DrawPartClipsToTheCroppedImageAndOrdersItsVerticesItsOwnWay) {
  TextureRegion r = Region();
  // Entirely left of the cropped image: nothing, but true.
  EXPECT_TRUE(TextureRegion_DrawPart(&r, 0, 0, 1, 5, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f));
  EXPECT_TRUE(Drawn().empty());
  g_TextureDrawState.cornerIds = true;
  ASSERT_TRUE(TextureRegion_DrawPart(&r, 0, 0, 5, 5, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f));
  const std::vector<V> v = Drawn();
  // The part starts one pixel into the frame (the crop's offset), 4 x 3 of the cropped image.
  EXPECT_EQ(Positions(v), (P{{1, 2}, {5, 2}, {1, 5}, {5, 2}, {5, 5}, {1, 5}}));
  // Bottom-left vertices (positions 2 and 5) carry the bottom-left id: red 1, blue 1.
  EXPECT_EQ(v[2].colour & 0x010001u, 0x010001u);
  EXPECT_EQ(v[5].colour & 0x010001u, 0x010001u);
  EXPECT_EQ(v[0].colour & 0x010001u, 0u);
  EXPECT_EQ(v[1].colour & 0x010001u, 0x000001u);
  EXPECT_EQ(v[4].colour & 0x010001u, 0x010000u);
}

TEST_F(batch_TextureTable, TiledDrawsRefuseDegenerateTilesAndCoverTheView) {
  EXPECT_FALSE(Texture_DrawTiled(page_, 0, 0, 0, 0, 0.001f, 1, true, true, 0, 0, 100, 100, 0xFFFFFF, 1));
  TextureRegion r = Region();
  r.frameWidth = 0;
  EXPECT_FALSE(TextureRegion_DrawTiled(&r, 0, 0, 0, 0, 1, 1, true, false, 0xFFFFFF, 1));
  // Far too many tiles for one call are refused rather than looped over.
  EXPECT_FALSE(Texture_DrawTiled(page_, 0, 0, 0, 0, 0.01f, 0.05f, true, true, 0, 0, 1e9f, 1e9f, 0xFFFFFF, 1));

  // Whole texture tiles: one fan each, never merged.
  Texture_DrawTiled(page_, 0, 0, 5, 0, 1, 1, true, false, 0, 0, 600, 20, 0xFFFFFF, 1);
  GraphicsFlush();
  EXPECT_EQ(device_.Matching("DrawPrimitiveUP 6").size(), 3u);  // columns at -295, 5, 305

  g_Transform.visibleLeft = 0;
  g_Transform.visibleTop = 0;
  g_Transform.visibleRight = 20;
  g_Transform.visibleBottom = 10;
  r = Region();
  device_.Take();
  ASSERT_TRUE(TextureRegion_DrawTiled(&r, 0, 0, 3, 0, 1, 1, true, false, 0xFFFFFF, 1));
  const std::vector<V> v = Drawn();
  // Width 20, step 10: (20 + 9) / 10 + 2 = 4.9 steps -> 4 columns from x = 3 - 10.
  ASSERT_EQ(v.size(), 4u * 6u);
  EXPECT_EQ(Positions(std::vector<V>(v.begin(), v.begin() + 6)),
            (P{{-6, 8}, {-6, 2}, {2, 2}, {2, 2}, {2, 8}, {-6, 8}}));
}

TEST_F(batch_TextureTable, NamedImagesAreCheckedAgainstTheImage) {
  std::vector<uint8_t> image(64, 0);
  std::memcpy(image.data() + 8, "pt_shape_disk\0disk\0", 19);
  const uint32_t chunk[6] = {1, 2, 8, 40, 22, 0};
  ASSERT_TRUE(NamedImage_LoadChunk(image.data(), image.size(), reinterpret_cast<const uint8_t*>(chunk), sizeof chunk));
  ASSERT_NE(NamedImage_Find("shape_disk", true), nullptr);
  EXPECT_EQ(NamedImage_Find("shape_disk", false), nullptr);
  EXPECT_EQ(NamedImage_Find("disk", false)->region, nullptr);
  EXPECT_NE(NamedImage_Find("pt_shape_disk", false)->region, nullptr);
  // Another version, a count beyond the chunk, and offsets outside the image are refused.
  const uint32_t version2[2] = {2, 0};
  const uint32_t tooMany[4] = {1, 5, 8, 0};
  const uint32_t outside[4] = {1, 1, 8, 60};
  for (const uint32_t* c : {version2, tooMany, outside}) {
    EXPECT_FALSE(NamedImage_LoadChunk(image.data(), image.size(), reinterpret_cast<const uint8_t*>(c),
                                      c == version2 ? 8 : 16));
  }
  EXPECT_EQ(NamedImage_Find("disk", false), nullptr);
  NamedImage_Free();
}

TEST_F(batch_TextureTable, TextureArgumentsOfBuiltinsAreCheckedHandles) {
  BuiltinFunction_FreeAll();
  Texture_RegisterFunctions();
  ScriptErrorCatcher catcher;
  RValue r = vm::CallBuiltin("texture_get_texel_width", {vm::Num(page_)});
  EXPECT_EQ(r.real, 1.0 / 512.0);
  TextureRegion region = Region();
  const int64_t handle = TextureRegion_Handle(&region);
  r = vm::CallBuiltin("texture_get_texel_height", {vm::I64(handle)});
  EXPECT_EQ(r.real, 1.0 / 32.0);
  r = vm::CallBuiltin("texture_get_texel_width", {vm::I64(handle + 1)});
  EXPECT_EQ(r.real, 1.0);
  EXPECT_NE(vm::TakeReportedError().find("Illegal texture supplied."), std::string::npos);
  r = vm::CallBuiltin("texture_get_texel_width", {vm::Num(-1)});
  EXPECT_EQ(r.real, 1.0);
  BuiltinFunction_FreeAll();
  TextureRegion_ForgetHandles();
}

}  // namespace
