// The six 3-D shapes lit by a directional light on the GL device, drawn at once and again through a
// model, whose recording draws them from device vertex buffers: both compared with PNG goldens to
// the pixel.
#include <gtest/gtest.h>

#include <functional>

#include "gfx/batch.h"
#include "gfx/scene3d_state.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/lights.h"
#include "gfx/model.h"
#include "gfx/primitive3d.h"
#include "gfx/texture_table.h"
#include "gl_fixture.h"

namespace {

constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 96;

// Each shape in a draw colour of its own; texture -1 throughout.
struct Shape {
  uint32_t colour;
  std::function<void(Model*)> add;  // as model commands
  std::function<void()> draw;       // drawn at once
};

ModelCommand Command(int32_t kind, std::initializer_list<float> values) {
  ModelCommand c;
  c.kind = kind;
  int32_t n = 1;
  for (float v : values) {
    if (ModelCommand_IsIntSlot(kind, n)) {
      c.SetInt(n, static_cast<int32_t>(v));
    } else {
      c.SetFloat(n, v);
    }
    ++n;
  }
  return c;
}

const Shape kShapes[] = {
    {0xFFE04040u, [](Model* m) { Model_AddCommand(m, Command(kModelBlock, {0, 0, 0, 20, 20, 20, 1, 1})); },
     [] { Graphics_Draw_Block(0, 0, 0, 20, 20, 20, -1, 1, 1); }},
    {0xFF40E040u,
     [](Model* m) { Model_AddCommand(m, Command(kModelCylinder, {40, 0, 0, 60, 20, 20, 1, 1, 1, 24})); },
     [] { Graphics_Draw_Cylinder(40, 0, 0, 60, 20, 20, -1, 1, 1, true, 24); }},
    {0xFF4040E0u, [](Model* m) { Model_AddCommand(m, Command(kModelCone, {80, 0, 0, 100, 20, 24, 1, 1, 1, 24})); },
     [] { Graphics_Draw_Cone(80, 0, 0, 100, 20, 24, -1, 1, 1, true, 24); }},
    {0xFFE0E040u, [](Model* m) { Model_AddCommand(m, Command(kModelEllipsoid, {0, 40, 0, 20, 60, 20, 1, 1, 24})); },
     [] { Graphics_Draw_Ellipsoid(0, 40, 0, 20, 60, 20, -1, 1, 1, 24); }},
    {0xFFE040E0u, [](Model* m) { Model_AddCommand(m, Command(kModelWall, {40, 56, 0, 62, 44, 18, 1, 1})); },
     [] { Graphics_Draw_Wall(40, 56, 0, 62, 44, 18, -1, 1, 1); }},
    {0xFF40E0E0u, [](Model* m) { Model_AddCommand(m, Command(kModelFloor, {80, 40, 0, 104, 60, 8, 1, 1})); },
     [] { Graphics_Draw_Floor(80, 40, 0, 104, 60, 8, -1, 1, 1); }},
};

// The 3-D scene: a camera above and in front of the two rows, one light from above-left-front, a
// dim ambient.
void StartScene() {
  Frame_Begin();
  Frame_Clear(0xFF101828, 1.0f, 0, 7);
  Graphics_Set3DMode(true);
  Graphics_SetProjectionExt(50, -70, 90, 50, 30, 0, 0, 0, 1, 45, static_cast<float>(kWidth) / kHeight, 1, 1000);
  Light_SetAmbient(0x303030);
  Light_DefineDirection(0, -0.4f, 0.5f, -1.0f, 0xFFFFFF);
  Light_EnableIndex(0, true);
  Graphics_SetLighting(true);
}

void EndScene(GoldenImage* got) {
  GraphicsFlush();
  ASSERT_TRUE(GLTest_ReadBack(kWidth, kHeight, got));
  Frame_End(true);
  Graphics_SetLighting(false);
  Light_EnableIndex(0, false);
  Graphics_Set3DMode(false);
  Graphics_TransformSetIdentity();
  g_TextureDrawState = TextureDrawState{};
}

TEST(model_Golden, TheSixShapesLitDrawnAtOnceAndThroughAModel) {
  ASSERT_TRUE(GLTest_Open(kWidth, kHeight));

  GoldenImage immediate;
  StartScene();
  for (const Shape& s : kShapes) {
    g_TextureDrawState.colour = s.colour;
    s.draw();
  }
  EndScene(&immediate);
  EXPECT_EQ(Golden_Compare("model_shapes_lit", immediate), "");

  // One model per shape, so each keeps its colour; drawn twice, the second time from the buffers
  // the first draw made, moved by the offset.
  int32_t ids[6];
  for (int32_t i = 0; i < 6; ++i) {
    ids[i] = Model_Create();
    kShapes[i].add(Model_Get(ids[i]));
  }
  for (int32_t pass = 0; pass < 2; ++pass) {
    GoldenImage recorded;
    StartScene();
    for (int32_t i = 0; i < 6; ++i) {
      g_TextureDrawState.colour = kShapes[i].colour;
      Model_Draw(Model_Get(ids[i]), pass * 4.0f, 0, 0, -1);
    }
    EndScene(&recorded);
    // The recording turns strips and fans into lists of the same triangles: not one pixel differs.
    EXPECT_EQ(Golden_Compare(pass == 0 ? "model_shapes_lit" : "model_shapes_recorded_moved", recorded), "");
  }
  Model_FreeAll();
  GLTest_Close();
}

}  // namespace
