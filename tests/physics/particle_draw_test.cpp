// The particles drawn with a sprite frame on the GL window: which particles are drawn, their six
// vertices, and a debug-drawn room holding a particle group compared with its PNG golden.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/sprite_lookup.h"
#include "draw/sprite_table.h"
#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/gl_fixture.h"
#include "gfx/vertex.h"
#include "physics/particle_operations.h"
#include "physics/physics_install.h"
#include "physics/physics_world.h"
#include "physics_game.h"
#include "support/builtin_call.h"
#include "world/instance.h"

using phyfix::PhysicsGame;
using vm::Call;
using vm::Num;

namespace {

constexpr int32_t kSize = 128;

// A 4 x 4 white sprite with its origin at (2, 2) and the GL window it draws on.
class ParticleCanvas {
 public:
  ParticleCanvas() : game(0.1f, 60, 60) {
    opened = GLTest_Open(kSize, kSize);
    Physics_RegisterFunctions();
    g_DrawState = DrawState{};
    Draw_ResetCirclePrecision();
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    sprite = Sprite_CreateEmpty();
    CSprite* s = Sprite_Get(sprite);
    if (s != nullptr && s->LoadFromPixels(white.data(), 4, 4, 1, false, false, false, 2, 2, true) &&
        s->FrameRegion(0) == nullptr) {
      s->CreateFrameRegions();
    }
  }
  ~ParticleCanvas() {
    Sprite_ClearAll();
    GLTest_Close();
  }
  // The vertices waiting in the open batch.
  std::vector<TexturedVertex> Pending() const {
    std::vector<TexturedVertex> out;
    if (g_Batch.format != kVertexFormatTextured) return out;
    out.resize(g_Batch.count);
    std::memcpy(out.data(), g_Batch.array, out.size() * sizeof(TexturedVertex));
    return out;
  }
  double Particle(double x, double y, double flags, double category, double colour = 0xFFFFFF, double alpha = 1) {
    return Call("physics_particle_create",
                {Num(flags), Num(x), Num(y), Num(0), Num(0), Num(colour), Num(alpha), Num(category)})
        .Real();
  }
  PhysicsGame game;
  testing::AssertionResult opened = testing::AssertionFailure();
  int32_t sprite = -1;
};

TEST(physics_particles_draw, TheTypeMaskAndCategoryChooseTheParticles) {
  ParticleCanvas c;
  ASSERT_TRUE(c.opened);
  ASSERT_NE(Sprite_Get(c.sprite), nullptr);
  ASSERT_NE(Sprite_Get(c.sprite)->FrameRegion(0), nullptr);
  c.Particle(10, 10, 0, 1);
  c.Particle(20, 10, 1, 1);
  c.Particle(30, 10, 2, 2);
  c.Particle(40, 10, 3, 2);
  const struct {
    double typeMask, category;
    std::vector<float> xs;  // left edges of the particles drawn
  } cases[] = {
      {0, 0, {8}},                   // only flags 0
      {1, 0, {8, 18, 38}},           // flags 0, and any flag in the mask
      {2, 0, {8, 28, 38}},
      {3, 2, {28, 38}},              // category 2 only
      {0, 2, {}},
  };
  for (const auto& k : cases) {
    Frame_Begin();
    Call("physics_particle_draw", {Num(k.typeMask), Num(k.category), Num(c.sprite), Num(0)});
    const std::vector<TexturedVertex> v = c.Pending();
    ASSERT_EQ(v.size(), k.xs.size() * 6) << k.typeMask << " " << k.category;
    for (size_t i = 0; i < k.xs.size(); ++i) EXPECT_FLOAT_EQ(v[i * 6].x, k.xs[i]) << k.typeMask << " " << i;
    GraphicsFlush();
    Frame_End(true);
  }
}

TEST(physics_particles_draw, EachParticleIsTwoTrianglesInItsColourOrTheGivenOne) {
  ParticleCanvas c;
  ASSERT_TRUE(c.opened);
  c.Particle(50, 60, 0, 0, 0x336699, 0.5);
  Frame_Begin();
  Call("physics_particle_draw", {Num(0), Num(0), Num(c.sprite), Num(-1)});  // frame -1 wraps to 0
  std::vector<TexturedVertex> v = c.Pending();
  ASSERT_EQ(v.size(), 6u);
  const float expected[6][2] = {{48, 58}, {52, 58}, {52, 62}, {52, 62}, {48, 62}, {48, 58}};
  for (int32_t k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(v[k].x, expected[k][0]) << k;
    EXPECT_FLOAT_EQ(v[k].y, expected[k][1]) << k;
    EXPECT_EQ(v[k].colour, 0x7F996633u) << k;
  }
  EXPECT_LT(v[0].u, v[1].u);
  EXPECT_LT(v[0].v, v[2].v);
  GraphicsFlush();

  // Scaled by 2 and 3, turned a quarter counter-clockwise, in blue at alpha 1.
  Call("physics_particle_draw_ext",
       {Num(0), Num(0), Num(c.sprite), Num(0), Num(2), Num(3), Num(90), Num(0xFF0000), Num(1)});
  v = c.Pending();
  ASSERT_EQ(v.size(), 6u);
  // The top-left corner (-4, -6) goes to (50 - 6, 60 + 4).
  EXPECT_NEAR(v[0].x, 44, 1e-4);
  EXPECT_NEAR(v[0].y, 64, 1e-4);
  EXPECT_EQ(v[0].colour, 0xFF0000FFu);
  GraphicsFlush();
  Frame_End(true);

  // An unknown sprite draws nothing.
  Frame_Begin();
  Call("physics_particle_draw", {Num(0), Num(0), Num(c.sprite + 7), Num(0)});
  EXPECT_TRUE(c.Pending().empty());
  Frame_End(true);
}

// A floor, a falling box and a group of particles come to rest; the world is debug-drawn with its
// shapes, joints and centres, and the particles over it.
TEST(physics_particles_draw, ADebugDrawnRoomWithAParticleGroupMatchesItsGolden) {
  ParticleCanvas c;
  ASSERT_TRUE(c.opened);
  CInstance* floor = c.game.Make(phyfix::kFloor, 64, 120);
  c.game.BindBox(floor, 60, 4, 0);
  CInstance* box = c.game.Make(phyfix::kBox, 100, 60);
  c.game.BindBox(box, 8, 8, 1);
  Call("physics_particle_set_radius", {Num(2)});
  Call("physics_particle_group_begin", {Num(0), Num(0), Num(40), Num(70), Num(0), Num(0), Num(0), Num(0),
                                        Num(0x00FFFF), Num(1), Num(1), Num(0)});
  Call("physics_particle_group_box", {Num(14), Num(10), Num(0)});
  ASSERT_EQ(Call("physics_particle_group_end").Real(), 0);
  for (int32_t i = 0; i < 90; ++i) c.game.Step();

  Frame_Begin();
  Draw_Clear(0xFF000000u);
  Call("physics_world_draw_debug", {Num(1 | 2 | 4 | 8)});
  Call("physics_particle_draw", {Num(0), Num(0), Num(c.sprite), Num(0)});
  Draw_SetColour(0xFFFFFF);
  Call("physics_draw_debug", {}, box);
  GraphicsFlush();

  GoldenImage got;
  ASSERT_TRUE(GLTest_ReadBack(kSize, kSize, &got));
  Frame_End(true);
  EXPECT_EQ(Golden_Compare("physics_debug_room", got), "");
}

}  // namespace
