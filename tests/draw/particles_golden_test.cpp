// Particle systems drawn by an old-style room on the GL device (offscreen): every built-in shape,
// blends, turns and scales, an effect in front, and the depth below which the room's merge draws
// no system.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "draw/draw_state.h"
#include "draw/effects.h"
#include "draw/particles.h"
#include "draw/room_draw.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/gl_fixture.h"
#include "gfx/image_pack.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "room/running_room.h"
#include "runtime/random.h"
#include "world/objects_fixture.h"

namespace {

constexpr int32_t kNavy = 0x401010;

class ParticleDrawGL : public ::testing::Test {
 protected:
  void Open(int32_t width, int32_t height) {
    ASSERT_TRUE(GLTest_Open(width, height));
    RoomDrawHooks_Reset();
    g_RoomDraw = RoomDrawState{};
    g_ApplicationSurface = ApplicationSurfaceState{};
    g_ApplicationSurface.width = width;
    g_ApplicationSurface.height = height;
    g_DrawState = DrawState{};
    size_t size = 0;
    const uint8_t* pack = ImagePack_Runner(&size);
    ASSERT_TRUE(EmbeddedImage_Init(pack, size));
    Particle_InitTables();
    ParticleShapes_CreateTextures();
    Random_Seed(4242);
    Frame_Begin();
    open_ = true;
  }
  void TearDown() override {
    RoomDrawHooks_Reset();
    Particle_FreeAll();  // before the textures go
    if (!open_) return;
    Frame_End(false);
    FreeAllSurfaces();
    GLTest_Close();
  }
  GoldenImage DrawAndRead(int32_t width, int32_t height) {
    DrawRoom();
    GraphicsFlush();
    GoldenImage got;
    EXPECT_TRUE(GLTest_ReadBack(width, height, &got));
    Frame_End(true);
    Frame_Begin();
    return got;
  }
  static uint32_t Rgb(const GoldenImage& image, int32_t x, int32_t y) {
    return image.pixels[static_cast<size_t>(y) * image.width + x] & 0xFFFFFFu;
  }

  objfix::GameScope game_;
  bool open_ = false;
};

// Row one: the fourteen shapes in their order, white on the room's colour. Row two: a turned,
// stretched and additive set, and a black-cored explosion of the below system inside a ring of
// the above system.
TEST_F(ParticleDrawGL, particle_GoldenOfShapesAndAnEffectInARoom) {
  constexpr int32_t kW = 128, kH = 96;
  Open(kW, kH);
  Room* room = game_.StartRoom(kW, kH);
  room->m_colour = kNavy;

  const int32_t shapes = ParticleSystem_Create(-1, true);
  for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetShape(t, shape);
    ParticleType_SetSize(t, 0.25f, 0.25f, 0, 0);
    ParticleSystem_CreateParticles(shapes, 10.0f + 18 * (shape % 7), 10.0f + 18 * (shape / 7), t, 1);
  }

  const int32_t looks = ParticleSystem_Create(-1, true);
  ParticleSystem_SetDepth(looks, -10);
  ParticleSystem_SetPosition(looks, 4, 0);  // the draw offset moves the whole set
  const int32_t star = ParticleType_Create();
  ParticleType_SetShape(star, 4);
  ParticleType_SetSize(star, 0.4f, 0.4f, 0, 0);
  ParticleType_SetOrientation(star, 36, 36, 0, 0, false);
  ParticleType_SetColour1(star, 0x00FFFF);
  const int32_t bar = ParticleType_Create();
  ParticleType_SetShape(bar, 2);
  ParticleType_SetScale(bar, 1, 0.25f);
  ParticleType_SetSize(bar, 0.4f, 0.4f, 0, 0);
  ParticleType_SetOrientation(bar, 30, 30, 0, 0, false);
  ParticleType_SetColour1(bar, 0x00FF00);
  ParticleType_SetAlpha1(bar, 0.5f);
  const int32_t glow = ParticleType_Create();
  ParticleType_SetShape(glow, 7);
  ParticleType_SetSize(glow, 0.5f, 0.5f, 0, 0);
  ParticleType_SetColour1(glow, 0x2040FF);
  ParticleType_SetBlend(glow, true);
  ParticleSystem_CreateParticles(looks, 14, 62, star, 1);
  ParticleSystem_CreateParticles(looks, 40, 62, bar, 1);
  ParticleSystem_CreateParticles(looks, 54, 62, glow, 1);
  ParticleSystem_CreateParticles(looks, 64, 62, glow, 1);

  Effect_Create(true, 0, 100, 62, 0, 0x00A0FF);  // small explosion, behind everything
  Effect_Create(false, 1, 100, 62, 0, 0xFFFFFF);  // small ring, in front of everything
  for (int32_t step = 0; step < 6; ++step) ParticleSystem_UpdateAll();

  // A system past the depth merge's floor is never drawn in an old-style room.
  const int32_t deep = ParticleSystem_Create(-1, true);
  ParticleSystem_SetDepth(deep, -5e8f);
  const int32_t big = ParticleType_Create();
  ParticleType_SetShape(big, 2);
  ParticleType_SetColour1(big, 0x0000FF);
  ParticleSystem_CreateParticles(deep, 64, 88, big, 1);

  const GoldenImage got = DrawAndRead(kW, kH);
  EXPECT_EQ(Golden_Compare("particles_room", got), "");
}

TEST_F(ParticleDrawGL, particle_ASystemBelowTheMergeFloorIsNotDrawnInAnOldStyleRoom) {
  constexpr int32_t kW = 32, kH = 32;
  Open(kW, kH);
  Room* room = game_.StartRoom(kW, kH);
  room->m_colour = kNavy;
  const int32_t s = ParticleSystem_Create(-1, true);
  const int32_t t = ParticleType_Create();
  ParticleType_SetShape(t, 2);
  ParticleType_SetColour1(t, 0x0000FF);
  ParticleSystem_CreateParticles(s, 16, 16, t, 1);
  struct Case {
    float depth;
    bool drawn;
  };
  const Case cases[] = {{-5e8f, false}, {-1e8f + 100, true}, {0, true}, {5e8f, true}};
  for (const Case& c : cases) {
    ParticleSystem_SetDepth(s, c.depth);
    const GoldenImage got = DrawAndRead(kW, kH);
    EXPECT_EQ(Rgb(got, 16, 16), c.drawn ? 0xFF0000u : 0x101040u) << c.depth;
  }
  // Without automatic drawing the room's walk does not see it at all.
  ParticleSystem_SetDepth(s, -5e8f);
  ParticleSystem_SetAutoDraw(s, false);
  EXPECT_EQ(ParticleSystem_MaxDepth(), kNoParticleDepth);
}

// A named image of the archive called after a shape replaces that shape's texture.
TEST_F(ParticleDrawGL, particle_ANamedImageReplacesItsShape) {
  constexpr int32_t kW = 48, kH = 48;
  Open(kW, kH);
  Room* room = game_.StartRoom(kW, kH);
  room->m_colour = kNavy;
  const int32_t page = GLTest_CheckerTexture();
  ASSERT_GE(page, 0);
  TextureRegion region{};
  region.sourceWidth = region.sourceHeight = region.targetWidth = region.targetHeight = 32;
  region.frameWidth = region.frameHeight = 32;
  region.page = static_cast<int16_t>(page);
  std::vector<uint8_t> image(64, 0);
  std::memcpy(image.data() + 8, "pt_shape_square", 16);
  std::memcpy(image.data() + 40, &region, sizeof region);
  const uint32_t chunk[4] = {1, 1, 8, 40};
  ASSERT_TRUE(NamedImage_LoadChunk(image.data(), image.size(), reinterpret_cast<const uint8_t*>(chunk), sizeof chunk));
  ParticleShapes_Find();

  const int32_t s = ParticleSystem_Create(-1, true);
  const int32_t t = ParticleType_Create();
  ParticleType_SetShape(t, 2);
  // The named image hangs from its point (32, 32): it lies up and to the left of the particle.
  ParticleSystem_CreateParticles(s, 40, 40, t, 1);
  GoldenImage got = DrawAndRead(kW, kH);
  const uint32_t named = Rgb(got, 20, 20);
  EXPECT_NE(named, 0xFFFFFFu);
  EXPECT_NE(named, 0x101040u);
  EXPECT_EQ(Rgb(got, 44, 44), 0x101040u);

  NamedImage_Free();
  ParticleShapes_Find();
  got = DrawAndRead(kW, kH);
  EXPECT_EQ(Rgb(got, 20, 20), 0xFFFFFFu) << "the built-in square again";
  EXPECT_EQ(Rgb(got, 44, 44), 0xFFFFFFu);
}

}  // namespace
