// The draw state and the primitives against the recording device: what vertices each shape writes,
// the colour arithmetic, and the script-built primitive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "world/instance.h"
#include "draw/room_draw.h"
#include "archive/subsystem_loader.h"
#include "draw/draw_builtins.h"
#include "archive/options.h"
#include "draw/draw_install.h"
#include "draw/draw_state.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/recording_device.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "runtime/services.h"
#include "runtime/builtin.h"
#include "runtime/builtin_kit.h"
#include "runtime/draw_interface.h"
#include "world/motion_planning.h"
#include "world/path.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

namespace {

using Calls = std::vector<std::string>;

// Sixteen bytes with no padding, the vertex size at the end of the draws recorded as "42 16". Last
// copies raw bytes into it, so the field order and size must stay equal to what the batch writes.
struct CV {
  float x, y, z;
  uint32_t colour;
};
// The 24-byte layout of the draws recorded as "142 24": the same fields as CV followed by a
// texture coordinate. A test has to pick CV or TV by the stride it has just checked.
struct TV {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// A test draws through the C++ calls or the script builtins, calls Draws to flush and compare the
// recorded device calls, then calls Last to look at the vertices of the final one. The drawing
// code works on globals, so the fixture points them at its own recorder and puts them back
// afterwards.
class primitives_Draw : public testing::Test {
 protected:
  // The recorder goes in first so that the steps after it have a device to reach. The closing
  // flush and Take discard whatever the setup itself recorded, so a test's first Draws reports
  // just its own shapes.
  void SetUp() override {
    g_Device = &device_;
    GPUState::Reset();
    Graphics_Batch_FreeAll();
    const uint32_t white = 0xFFFFFFFF;
    g_Frame.whiteTexture = Texture_Create(1, 1, reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(&white)), 4);
    g_DrawState = DrawState{};
    g_TextureDrawState = TextureDrawState{};
    Draw_ResetCirclePrecision();
    BuiltinFunction_FreeAll();
    RegisterGraphicFunctions();
    GraphicsFlush();
    device_.Take();
  }
  // Batches and textures are released while g_Device still points at the recorder. The pointer is
  // cleared afterwards because device_ is a member and dies with the fixture.
  void TearDown() override {
    Graphics_Batch_FreeAll();
    Texture_FreeAll();
    g_Frame.whiteTexture = -1;
    BuiltinFunction_FreeAll();
    TextureRegion_ForgetHandles();
    g_Device = nullptr;
    g_DrawState = DrawState{};
  }
  // Flushes and gives the draw calls made since the last look.
  Calls Draws() {
    // Shapes wait in the batch until flushed, so without this the recorder would have nothing to
    // match. Matching has to come before Take, which empties the call list. The vertices in
    // lastVertices survive Take, which is why Last can be called after Draws.
    GraphicsFlush();
    Calls out = device_.Matching("DrawPrimitiveUP");
    device_.Take();
    return out;
  }
  template <typename V>
  std::vector<V> Last() const {
    // The vertex count follows from the byte size: the 72 CV vertices of a filled circle are 1152
    // bytes, and read as TV they would come out as 48 meaningless ones. After several draws just
    // the last one's vertices are here.
    std::vector<V> out(device_.lastVertices.size() / sizeof(V));
    // The empty case is skipped because memcpy may not be given a null pointer, even for zero
    // bytes.
    if (!out.empty()) std::memcpy(out.data(), device_.lastVertices.data(), out.size() * sizeof(V));
    return out;
  }
  RecordingDevice device_;
};

TEST_F(primitives_Draw, CirclePrecisionIsClampedToMultiplesOfFourWithFullTables) {
  // Pairs of requested and resulting precision. The value is held to 4..64 and rounded down to a
  // multiple of four: 30 becomes 28, 65 becomes 64, and both 3 and -5 become 4.
  const int32_t cases[][2] = {{3, 4}, {65, 64}, {30, 28}, {24, 24}, {-5, 4}, {1000, 64}};
  for (const auto& c : cases) {
    Draw_SetCirclePrecision(c[0]);
    EXPECT_EQ(g_DrawState.circlePrecision, c[1]) << c[0];
    const int32_t p = g_DrawState.circlePrecision;
    EXPECT_EQ(g_DrawState.cosTable[0], 1.0f);
    // The tables hold one entry more than the precision, so that index p closes the full turn. The
    // multiple of four makes p / 4 an exact quarter turn: with 28 segments that is index 7, where
    // the sine must reach 1.
    EXPECT_NEAR(g_DrawState.cosTable[p], 1.0f, 1e-6);
    EXPECT_NEAR(g_DrawState.sinTable[p / 4], 1.0f, 1e-6);  // angles grow toward +y
  }
  vm::CallBuiltin("draw_set_circle_precision", {vm::Num(30)});
  EXPECT_EQ(g_DrawState.circlePrecision, 28);
}

TEST_F(primitives_Draw, CirclesWriteThreeVerticesPerSegmentOrAClosedStrip) {
  // The default precision is 24 segments. Filled, each segment is a separate triangle of centre
  // and two rim points, 24 * 3 = 72 vertices; as an outline it is a line strip of 24 + 1 = 25.
  Draw_Circle(50, 50, 10, false);
  EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 4 24 42 16"});
  std::vector<CV> v = Last<CV>();
  ASSERT_EQ(v.size(), 72u);
  EXPECT_EQ(v[0].x, 51.0f);  // the centre, offset by one
  // Centre 50 plus the offset of 1 plus the radius of 10. The last triangle must end on this same
  // rim point or the disc would show a gap.
  EXPECT_EQ(v[1].x, 61.0f);
  EXPECT_EQ(v[71].x, v[1].x);

  Draw_Circle(50, 50, 10, true);
  EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 3 24 42 16"});
  v = Last<CV>();
  ASSERT_EQ(v.size(), 25u);
  EXPECT_EQ(v[0].x, 61.0f);
  EXPECT_NEAR(v[24].x, 61.0f, 1e-4);
  EXPECT_NEAR(v[24].y, 51.0f, 1e-4);
}

TEST_F(primitives_Draw, RectanglesCoverTheirCornerPixels) {
  // Corners given in reverse order have to produce the same vertices as the sorted ones.
  for (bool swapped : {false, true}) {
    if (swapped) {
      Draw_Rectangle(10, 10, 0, 0, false);
    } else {
      Draw_Rectangle(0, 0, 10, 10, false);
    }
    EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 4 2 142 24"});
    const std::vector<TV> v = Last<TV>();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[0].y, 0.0f);
    // The far corner is pushed out by one, from 10 to 11, so that pixel column and row 10 are
    // covered. The near corner stays at 0: this shape does not get the shift of one that circles
    // and lines have.
    EXPECT_EQ(v[2].x, 11.0f);
    EXPECT_EQ(v[2].y, 11.0f);
  }
  // An outline is a closed strip followed by its four corner points.
  Draw_Rectangle(0, 0, 10, 10, true);
  EXPECT_EQ(Draws(), (Calls{"DrawPrimitiveUP 3 4 142 24", "DrawPrimitiveUP 1 4 142 24"}));

  // Given far corner and the edge expected for it. A whole number gets 1 and a further 0.01, so 10
  // becomes 11.01; a fractional one gets just the 1, so 10.5 becomes 11.5.
  const float cases[][2] = {{10.0f, 11.01f}, {10.5f, 11.5f}};
  for (const auto& c : cases) {
    Draw_RectangleColour(0, 0, c[0], c[0], 0xFF, 0xFF, 0xFF, 0xFF, false);
    EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 6 3 142 24"});
    const std::vector<TV> v = Last<TV>();
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[2].x, c[1]);
    EXPECT_EQ(v[2].y, c[1]);
    // Script colours keep red in the low byte while vertices hold alpha, red, green, blue from the
    // top. 0xFF therefore turns into 0xFFFF0000, with the alpha byte taken from the default opaque
    // draw state.
    EXPECT_EQ(v[0].colour, 0xFFFF0000u);
  }
}

TEST_F(primitives_Draw, DegenerateLinesAndLongArrowHeads) {
  // With equal end points there is no direction to widen a line along or to point an arrow in, so
  // all three calls must leave nothing to draw.
  Draw_LineWidth(5, 5, 5, 5, 3);
  Draw_LineWidthColour(5, 5, 5, 5, 3, 0, 0);
  Draw_Arrow(5, 5, 5, 5, 3);
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(g_Batch.count, 0);

  // A head larger than the line is cut to the line's length: its base sits on the start point.
  Draw_Arrow(0, 0, 10, 0, 50);
  // The shaft and the head use different vertex layouts, so they arrive as two draws, and Last
  // sees the head alone.
  EXPECT_EQ(Draws(), (Calls{"DrawPrimitiveUP 2 1 42 16", "DrawPrimitiveUP 4 1 142 24"}));
  const std::vector<TV> head = Last<TV>();
  ASSERT_EQ(head.size(), 3u);
  // The tip is the end point shifted by one, 10 + 1. The requested size of 50 is cut to the length
  // of 10, which puts the base at 11 - 10 = 1, and the base reaches a third of that size to either
  // side: 1 + 3.33 and 1 - 3.33.
  EXPECT_EQ(head[1].x, 11.0f);
  EXPECT_EQ(head[0].x, 1.0f);
  EXPECT_NEAR(head[0].y, 1.0f + 10.0f / 3.0f, 1e-5);
  EXPECT_NEAR(head[2].y, 1.0f - 10.0f / 3.0f, 1e-5);

  Draw_LineWidth(0, 0, 10, 0, 4);
  EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 6 2 42 16"});
  const std::vector<CV> wide = Last<CV>();
  ASSERT_EQ(wide.size(), 4u);
  // Width 4 puts two pixels on either side of the shifted line at y = 1, giving 3 and -1.
  EXPECT_EQ(wide[0].y, 3.0f);
  EXPECT_EQ(wide[2].y, -1.0f);
}

TEST_F(primitives_Draw, HealthbarColoursAndExtent) {
  constexpr int32_t kMin = 0x0000FF, kMax = 0x00FF00;
  // This is also passed as the bar's middle colour, so a half-full bar must show exactly this
  // value whichever way the blend reaches it.
  const int32_t middle = Colour_Lerp(kMin, kMax, 0.5f);
  struct Case {
    float amount;
    int32_t direction;
    int32_t colour;
    float right;  // the bar's right edge before the 0.01 nudge
  };
  // At 50 the bar ends at 50 + 1; 150 is held to 100 and ends at 101 in the full colour. The
  // unknown direction 7 behaves like 0. Direction 1 fixes the bar to the right side, so its right
  // edge stays at 101 although it is half full.
  const Case cases[] = {{50, 0, middle, 51.0f}, {150, 0, kMax, 101.0f}, {50, 7, middle, 51.0f}, {50, 1, middle, 101.0f}};
  for (const Case& c : cases) {
    // With the back and border flags off, the bar is the sole draw and Last is sure to return it.
    Draw_Healthbar(0, 0, 100, 10, c.amount, 0x333333, kMin, middle, kMax, c.direction, false, false);
    EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 6 3 142 24"});
    const std::vector<TV> v = Last<TV>();
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].colour, Colour_ToARGB(c.colour, 255)) << c.amount;
    EXPECT_NEAR(v[1].x, c.right + 0.01f, 1e-4) << c.amount << " " << c.direction;
  }
  // Nothing but the back and its border at amount 0.
  Draw_Healthbar(0, 0, 100, 10, 0, 0x333333, kMin, middle, kMax, 0, true, true);
  // The fan is the back and the four-segment strip its border. This border has no separate corner
  // points, unlike the outline from Draw_Rectangle.
  EXPECT_EQ(Draws(), (Calls{"DrawPrimitiveUP 6 3 142 24", "DrawPrimitiveUP 3 4 142 24"}));
}

TEST_F(primitives_Draw, RoundRectsRunFourArcsAndClose) {
  Draw_RoundRect(0, 0, 100, 50, 10, 10, false);
  // At precision 24 a quarter arc has 6 segments and so 7 points, and four arcs give 28. With the
  // centre in front and the first rim point repeated at the end that is 30 vertices, or 28
  // triangles in a fan.
  EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 6 28 142 24"});
  std::vector<TV> v = Last<TV>();
  ASSERT_EQ(v.size(), 30u);
  EXPECT_NEAR(v[0].x, 51.005f, 1e-3);  // (1 + 101.01) / 2: offset, and 100 nudged to 100.01
  EXPECT_EQ(v[29].x, v[1].x);
  EXPECT_EQ(v[29].y, v[1].y);
  Draw_RoundRect(0, 0, 100, 50, 10, 10, true);
  // The outline also has 30 vertices, 29 segments as a strip. Its first vertex takes the place of
  // the centre and repeats the first rim point, as otherwise a line would run in from the middle.
  EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 3 29 142 24"});
  v = Last<TV>();
  EXPECT_EQ(v[0].x, v[1].x);
}

TEST_F(primitives_Draw, ColourAndAlphaBuiltins) {
  struct Rgb {
    double r, g, b, want;
  };
  // Components are not limited to a byte: red 256 passes through as 256, which is the lowest bit
  // of green. Blue sits in the top byte of the three, 255 * 65536 = 16711680.
  for (const Rgb& c : {Rgb{255, 0, 0, 255}, Rgb{0, 0, 255, 16711680}, Rgb{256, 0, 0, 256}, Rgb{300, 0, 0, 300}}) {
    EXPECT_EQ(vm::RealOf("make_colour_rgb", {vm::Num(c.r), vm::Num(c.g), vm::Num(c.b)}), c.want);
  }
  // A negative colour comes back as -1, not as the 255 that masking its low byte would give.
  EXPECT_EQ(vm::RealOf("colour_get_red", {vm::Num(-1)}), -1);
  EXPECT_EQ(vm::RealOf("colour_get_green", {vm::Num(65280)}), 255);
  // Halfway between 0 and 255 is 127.5, and merging rounds it up to 128, or 0x80. The alpha
  // conversion below truncates instead.
  EXPECT_EQ(vm::RealOf("merge_colour", {vm::Num(0), vm::Num(0xFFFFFF), vm::Num(0.5)}), 0x808080);
  EXPECT_EQ(vm::RealOf("colour_get_hue", {vm::Num(255)}), 0);
  EXPECT_EQ(vm::RealOf("colour_get_saturation", {vm::Num(255)}), 255);
  EXPECT_EQ(vm::RealOf("colour_get_value", {vm::Num(0x808080)}), 128);
  // Hue runs over 0..255 and its far end meets the start, so 255 gives pure red just as hue 0
  // does.
  EXPECT_EQ(vm::RealOf("make_colour_hsv", {vm::Num(255), vm::Num(255), vm::Num(255)}), 255);

  struct Alpha {
    double in;
    int32_t byte;
  };
  // Alpha is limited to 0..1 and then truncated to a byte: 0.5 * 255 = 127.5 becomes 127. NaN has
  // to end as 0, since converting it to an integer directly is undefined.
  for (const Alpha& a : {Alpha{2, 255}, Alpha{-1, 0}, Alpha{0.5, 127}, Alpha{1, 255}, Alpha{NAN, 0}}) {
    vm::CallBuiltin("draw_set_alpha", {vm::Num(a.in)});
    EXPECT_EQ(g_DrawState.alpha, a.byte) << a.in;
    // The byte is stored twice, on its own and as the top byte of the colour word, and both copies
    // must agree.
    EXPECT_EQ(g_DrawState.colour >> 24, static_cast<uint32_t>(a.byte));
  }
  vm::CallBuiltin("draw_set_colour", {vm::Num(0x00FF00)});
  // The loop above left alpha at 0, and after the next call it is 255. The same answer both times
  // shows that the getter leaves the alpha byte out.
  EXPECT_EQ(vm::RealOf("draw_get_colour", {}), 65280);
  vm::CallBuiltin("draw_set_alpha", {vm::Num(1)});
  EXPECT_EQ(vm::RealOf("draw_get_colour", {}), 65280);
  vm::CallBuiltin("draw_set_colour", {vm::Num(0x0000FF)});
  // Setting a colour replaces the lower three bytes and keeps the alpha byte of 255 set just
  // before.
  EXPECT_EQ(g_DrawState.colour, 0xFFFF0000u);

  vm::CallBuiltin("draw_set_swf_aa_level", {vm::Num(3)});
  // The getter does not echo the level that was asked for: 3 reads back as 1.
  EXPECT_EQ(vm::RealOf("draw_get_swf_aa_level", {}), 1);
}

TEST_F(primitives_Draw, ClearsAreOpaqueUnlessAnAlphaIsGiven) {
  g_Frame.sceneDepth = 1;  // the device clears only inside a scene
  vm::CallBuiltin("draw_clear", {vm::Num(0x0000FF)});
  vm::CallBuiltin("draw_clear_alpha", {vm::Num(0x00FF00), vm::Num(0)});
  vm::CallBuiltin("draw_clear_alpha", {vm::Num(0x00FF00), vm::Num(0.5)});
  // Plain draw_clear puts ff in the top byte, while the alpha form uses its argument, with 0.5
  // truncated to 7f. The colour is swapped from script order to red first, as for vertices.
  EXPECT_EQ(device_.Matching("Clear"), (Calls{"Clear 7 ffff0000 1 0", "Clear 7 0000ff00 1 0", "Clear 7 7f00ff00 1 0"}));
  // TearDown does not reset the scene depth, so it is put back here for the tests that follow.
  g_Frame.sceneDepth = 0;
}

TEST_F(primitives_Draw, ScriptPrimitiveKeepsAtMostOneThousandAndOneVertices) {
  vm::CallBuiltin("draw_primitive_begin", {vm::Num(1)});
  // One vertex more than the list holds. The last call must be dropped quietly, with the first
  // 1001 left as they were.
  for (int32_t i = 0; i < 1002; ++i) vm::CallBuiltin("draw_vertex", {vm::Num(i), vm::Num(0)});
  EXPECT_EQ(Draw_PrimitiveVertexCount(), 1001);
  vm::CallBuiltin("draw_primitive_end", {});
  EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 1 1001 142 24"});
  const std::vector<TV> v = Last<TV>();
  ASSERT_EQ(v.size(), 1001u);
  // Script vertices keep their exact coordinates, so the last one kept, number 1000, is at x =
  // 1000 and not 1001.
  EXPECT_EQ(v[1000].x, 1000.0f);  // no primitive offset

  // Two vertices make no triangle; a second end draws the same list again.
  Draw_PrimitiveBegin(4, -1);
  Draw_Vertex(0, 0);
  Draw_VertexColour(5, 0, 0x0000FF, 0.5f);
  Draw_PrimitiveEnd();
  EXPECT_TRUE(Draws().empty());
  // Ending a primitive neither closes nor empties its list, so this third vertex joins the two
  // from before and completes the triangle. Each of the two ends then writes it once, giving two
  // triangles.
  Draw_Vertex(0, 5);
  Draw_PrimitiveEnd();
  Draw_PrimitiveEnd();
  EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 4 2 142 24"});  // both ends share one batch
  EXPECT_EQ(Last<TV>()[1].colour, 0x7FFF0000u);
  // Other kinds draw nothing.
  Draw_PrimitiveBegin(9, -1);
  // Six vertices would be enough for any of the known kinds, so the empty result can come just
  // from the kind being 9.
  for (int32_t i = 0; i < 6; ++i) Draw_Vertex(0, 0);
  Draw_PrimitiveEnd();
  EXPECT_TRUE(Draws().empty());
}

TEST_F(primitives_Draw, PathsDrawAsALineStripEveryFourPixels) {
  // Path 2 runs 40 pixels right from (10, 10); paths 0 and 1 were deleted, 3 was never made.
  Path_InitTable();
  for (int32_t i = 0; i < 3; ++i) Path_Add();
  Path_Delete(0);
  Path_Delete(1);
  Path* path = Path_Data(2);
  path->SetClosed(false);
  path->AddPoint(10, 10, 100);
  path->AddPoint(50, 10, 100);
  // The last argument of 1 asks for absolute drawing: the position (100, 200) is ignored and the
  // strip begins at the path's own (10, 10).
  vm::CallBuiltin("draw_path", {vm::Num(2), vm::Num(100), vm::Num(200), vm::Num(1)});
  // A length of 40 at one step every 4 pixels is 10 segments, hence 11 vertices with the second at
  // x = 14.
  EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 3 10 142 24"});  // 11 vertices
  std::vector<TV> v = Last<TV>();
  ASSERT_EQ(v.size(), 11u);
  EXPECT_EQ(v[0].x, 10.0f);
  EXPECT_EQ(v[10].x, 50.0f);
  EXPECT_EQ(v[1].x, 14.0f);

  vm::CallBuiltin("draw_path", {vm::Num(2), vm::Num(100), vm::Num(200), vm::Num(0)});
  // Called for its flush; until then Last would still return the vertices of the absolute path.
  Draws();
  v = Last<TV>();
  ASSERT_EQ(v.size(), 11u);
  EXPECT_EQ(v[0].x, 100.0f);  // relative: the start moves to (x, y)
  EXPECT_EQ(v[0].y, 200.0f);
  EXPECT_EQ(v[10].x, 140.0f);

  ScriptErrorCatcher errors;
  // Path 3 was never added. The call must report a script error and add nothing to the batch.
  vm::CallBuiltin("draw_path", {vm::Num(3), vm::Num(0), vm::Num(0), vm::Num(1)});
  EXPECT_NE(vm::TakeReportedError().find("Trying to drawn non-existing path."), std::string::npos);
  EXPECT_TRUE(Draws().empty());
  // The path table is global and TearDown does not touch it.
  Path_FreeAll();
}

// The world's path table and grids behind the drawing: a real path's points, and grid cells as
// rectangles of their state's colour in the draw alpha.
TEST_F(primitives_Draw, RealPathsAndPathGridsReachTheBatcher) {
  Path_InitTable();
  Path* path = Path_Data(Path_Add());
  path->SetClosed(false);
  path->AddPoint(0, 0, 100);
  path->AddPoint(0, 8, 100);
  vm::CallBuiltin("draw_path", {vm::Num(0), vm::Num(0), vm::Num(0), vm::Num(1)});
  // The path is 8 pixels long, so steps of 4 give two segments, with the middle vertex at y = 4.
  EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 3 2 142 24"});
  const std::vector<TV> line = Last<TV>();
  ASSERT_EQ(line.size(), 3u);
  EXPECT_EQ(line[1].y, 4.0f);
  Path_FreeAll();

  // The grid reaches the renderer through this table of function pointers, so the real rectangle
  // call is hooked in for the test. The table is global, and the saved copy has to go back at the
  // end.
  const InstanceHooks savedHooks = g_InstanceHooks;
  g_InstanceHooks.drawRectangleColour = &Draw_RectangleColour;
  Draw_SetAlpha(0.5f);
  const int32_t grid = MpGrid_Create(10, 20, 1, 1, 4, 4);
  // Order matters, as both cases use the same grid and the cell stays blocked once added: the free
  // colour has to be checked first. The 7F on top is the draw alpha of 0.5, which shows that the
  // cells follow it.
  const struct {
    bool forbidden;
    uint32_t colour;
  } cases[] = {{false, 0x7F008000u}, {true, 0x7FFF0000u}};
  for (const auto& c : cases) {
    if (c.forbidden) MpGrid_Get(grid)->AddCell(0, 0);
    MpGrid_Get(grid)->Draw();
    EXPECT_EQ(Draws().size(), 1u);
    const std::vector<TV> v = Last<TV>();
    ASSERT_FALSE(v.empty());
    for (const TV& vertex : v) EXPECT_EQ(vertex.colour, c.colour) << c.forbidden;
  }
  MpGrid_FreeAll();
  g_InstanceHooks = savedHooks;
}

TEST_F(primitives_Draw, ScriptPrimitiveTexturesAreCheckedHandles) {
  ScriptErrorCatcher catcher;
  std::vector<uint32_t> pixels(64 * 32, 0xFFFFFFFF);
  const int32_t page = Texture_Create(64, 32, reinterpret_cast<uint8_t*>(pixels.data()), 64 * 32 * 4);
  ASSERT_GE(page, 0);
  TextureRegion r{};
  // The region covers 16..48 of the page's 64 columns and 8..24 of its 32 rows, that is 0.25 to
  // 0.75 both ways. The source size stays zero here, so the far edge must come from the target
  // size.
  r.sourceX = 16;
  r.sourceY = 8;
  r.targetWidth = 32;
  r.targetHeight = 16;
  r.page = static_cast<int16_t>(page);
  const int64_t handle = TextureRegion_Handle(&r);

  vm::CallBuiltin("draw_primitive_begin_texture", {vm::Num(5), vm::I64(handle)});
  vm::CallBuiltin("draw_vertex_texture", {vm::Num(0), vm::Num(0), vm::Num(0), vm::Num(0)});
  vm::CallBuiltin("draw_vertex_texture_colour",
                  {vm::Num(1), vm::Num(0), vm::Num(1), vm::Num(1), vm::Num(0xFF), vm::Num(1)});
  vm::CallBuiltin("draw_vertex_texture", {vm::Num(0), vm::Num(1), vm::Num(0.5), vm::Num(0.5)});
  vm::CallBuiltin("draw_primitive_end", {});
  EXPECT_EQ(Draws().size(), 1u);
  const std::vector<TV> v = Last<TV>();
  ASSERT_EQ(v.size(), 3u);
  // Script coordinates run from 0 to 1 inside the region and are mapped onto the page: 0 gives 16
  // / 64 = 0.25, and 1 gives (16 + 32) / 64 = 0.75.
  EXPECT_EQ(v[0].u, 0.25f);
  EXPECT_EQ(v[0].v, 0.25f);
  EXPECT_EQ(v[1].u, 0.75f);
  EXPECT_EQ(v[1].v, 0.75f);
  EXPECT_TRUE(catcher.Take().empty());

  // A missing id, a made-up handle and a negative value other than -1 all stop the game.
  for (int64_t bad : {int64_t{5}, handle + 1, int64_t{-7}, int64_t{20000}}) {
    // The previous case's text is released and cleared first; otherwise the null check below would
    // pass on an old error.
    SharedString_Drop(g_ErrorState.lastErrorText);
    g_ErrorState.lastErrorText = nullptr;
    vm::CallBuiltin("draw_primitive_begin_texture", {vm::Num(4), vm::I64(bad)});
    ASSERT_NE(g_ErrorState.lastErrorText, nullptr) << bad;
    EXPECT_NE(std::string(g_ErrorState.lastErrorText->m_text).find("FATAL ERROR"), std::string::npos);
    EXPECT_NE(std::string(g_ErrorState.lastErrorText->m_text).find("Illegal texture supplied."), std::string::npos);
    EXPECT_EQ(g_ErrorState.abortFlag, 1);
    // The abort flag is global and stays set until cleared, so it is lowered before the next value
    // is tried.
    g_ErrorState.abortFlag = 0;
  }
  // The refused value draws untextured.
  Draw_Vertex(0, 0);
  Draw_Vertex(1, 0);
  Draw_Vertex(0, 1);
  Draw_PrimitiveEnd();
  // The refused call still opened a list of kind 4, so three vertices make one triangle.
  EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 4 1 142 24"});
}

TEST_F(primitives_Draw, TextureBuiltins) {
  ScriptErrorCatcher catcher;
  std::vector<uint32_t> pixels(64 * 32, 0xFFFFFFFF);
  const int32_t page = Texture_Create(64, 32, reinterpret_cast<uint8_t*>(pixels.data()), 64 * 32 * 4);
  TextureRegion r{};
  r.sourceX = 16;
  r.sourceY = 8;
  r.sourceWidth = 30;
  r.sourceHeight = 16;
  r.targetX = 1;
  r.targetY = 2;
  r.targetWidth = 32;
  r.targetHeight = 16;
  r.frameWidth = 60;
  r.frameHeight = 32;
  r.page = static_cast<int16_t>(page);
  const int64_t handle = TextureRegion_Handle(&r);

  // Calls the builtin and copies row 0 of the array it returns into plain doubles, so that whole
  // results can be compared at once.
  auto uvs = [](RValue v) {
    std::vector<double> out;
    vm::Result res;
    vm::CallBuiltinInto(&res.v, "texture_get_uvs", {v});
    EXPECT_EQ(res.v.Kind(), VALUE_ARRAY);
    for (int32_t i = 0; i < res.v.arr->rows[0].length; ++i) out.push_back(res.v.arr->rows[0].cells[i].real);
    return out;
  };
  // The first four values are the region's edges on the page, then comes its target offset of 1
  // and 2. The last pair is source size over frame size, 30 / 60 and 16 / 32. The widths differ on
  // purpose: the target width of 32 would not give 0.5.
  EXPECT_EQ(uvs(vm::I64(handle)), (std::vector<double>{0.25, 0.25, 0.75, 0.75, 1, 2, 0.5, 0.5}));
  // A bare page id, and likewise -1, stands for a whole untrimmed texture: full range, no offset,
  // full size.
  EXPECT_EQ(uvs(vm::Num(page)), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
  EXPECT_EQ(uvs(vm::Num(-1)), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));

  EXPECT_EQ(vm::RealOf("texture_exists", {vm::Num(page)}), 1);
  // Existence is answered for page ids alone, so even a valid region handle gives 0. Its width is
  // likewise reported as 1 and not as the region's size.
  EXPECT_EQ(vm::RealOf("texture_exists", {vm::I64(handle)}), 0);
  EXPECT_EQ(vm::RealOf("texture_exists", {vm::Num(99)}), 0);
  EXPECT_EQ(vm::RealOf("texture_get_width", {vm::I64(handle)}), 1);
  EXPECT_EQ(vm::RealOf("texture_get_width", {vm::Num(page)}), Texture_GetWidth(page));

  vm::CallBuiltin("texture_global_scale", {vm::Num(4)});
  EXPECT_EQ(g_DrawSwitches.textureGlobalScale, 4);
  EXPECT_TRUE(catcher.Take().empty());
  // One value that is not a power of two and two that are not positive. Each must raise exactly
  // one error and leave the earlier scale of 4 in place.
  for (double bad : {3.0, 0.0, -2.0}) {
    vm::CallBuiltin("texture_global_scale", {vm::Num(bad)});
    const std::vector<std::string> raised = catcher.Take();
    ASSERT_EQ(raised.size(), 1u) << bad;
    EXPECT_NE(raised[0].find("texture global scale needs to be a positive power of 2 integer"), std::string::npos);
  }
  EXPECT_EQ(g_DrawSwitches.textureGlobalScale, 4);
  // SetUp does not reset these switches, so the scale of 4 would carry over into later tests.
  g_DrawSwitches = DrawSwitches{};
}

}  // namespace

namespace {

// Goes from name to id and from id to the registered record. An unknown name gives null and leaves
// argc untouched, so a caller should check the handler before using the count.
BuiltinHandler HandlerOf(const char* name, int32_t* argc = nullptr) {
  int32_t id = -1;
  if (!BuiltinFunction_FindId(name, &id)) return nullptr;
  const BuiltinFunction* record = nullptr;
  BuiltinHandler handler = nullptr;
  int32_t count = 0;
  uint8_t flag = 0;
  BuiltinFunction_GetInfo(id, &record, &handler, &count, &flag);
  if (argc != nullptr) *argc = count;
  return handler;
}

TEST_F(primitives_Draw, SpellingsShareAHandlerAndCountsAreRegistered) {
  const char* pairs[][2] = {{"draw_set_colour", "draw_set_color"},       {"make_colour_rgb", "make_color"},
                            {"make_colour_rgb", "make_colour"},          {"merge_colour", "merge_color"},
                            {"draw_rectangle_colour", "draw_rectangle_color"},
                            {"draw_vertex_texture_colour", "draw_vertex_texture_color"}};
  for (const auto& p : pairs) {
    // Checked before the comparison, because two unregistered names would both give null and count
    // as equal.
    ASSERT_NE(HandlerOf(p[0]), nullptr) << p[0];
    EXPECT_EQ(HandlerOf(p[0]), HandlerOf(p[1])) << p[1];
  }
  int32_t argc = 0;
  ASSERT_NE(HandlerOf("draw_healthbar", &argc), nullptr);
  // The script form takes one argument fewer than the twelve of Draw_Healthbar.
  EXPECT_EQ(argc, 11);
  ASSERT_NE(HandlerOf("draw_triangle_colour", &argc), nullptr);
  // Three points make six numbers, then three colours and the outline flag.
  EXPECT_EQ(argc, 10);
}

TEST_F(primitives_Draw, OutlineFlagsAreReadTwoWays) {
  // draw_triangle takes any positive value as an outline; draw_rectangle needs more than 0.5.
  vm::CallBuiltin("draw_triangle", {vm::Num(0), vm::Num(0), vm::Num(9), vm::Num(0), vm::Num(0), vm::Num(9), vm::Num(0.3)});
  // The same 0.3 gives two answers: the triangle above becomes a three-segment outline, while this
  // rectangle is filled with two triangles.
  vm::CallBuiltin("draw_rectangle", {vm::Num(0), vm::Num(0), vm::Num(9), vm::Num(9), vm::Num(0.3)});
  EXPECT_EQ(Draws(), (Calls{"DrawPrimitiveUP 3 3 142 24", "DrawPrimitiveUP 4 2 142 24"}));
  // draw_roundrect rounds with corners of 10: the first arc point sits 5 inside the right edge.
  vm::CallBuiltin("draw_roundrect", {vm::Num(0), vm::Num(0), vm::Num(100), vm::Num(50), vm::Num(0)});
  EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 6 28 142 24"});
  const std::vector<TV> v = Last<TV>();
  ASSERT_EQ(v.size(), 30u);
  // The right edge is 100 + 1 + 0.01. The first arc starts on it, half the corner size of 10 above
  // the bottom edge at 51.01.
  EXPECT_NEAR(v[1].x, 101.01f, 1e-3);
  EXPECT_NEAR(v[1].y, 51.01f - 5.0f, 1e-3);
}

TEST_F(primitives_Draw, TextureDrawersSeeTheAlphaAndCornerIdSwitch) {
  vm::CallBuiltin("draw_set_alpha", {vm::Num(0.5)});
  // The value passes through the byte form first, so the texture side holds 127 / 255, about
  // 0.498, and not 0.5.
  EXPECT_EQ(g_TextureDrawState.alpha, 127.0f / 255.0f);
  vm::CallBuiltin("shader_enable_corner_id", {vm::Num(1)});
  EXPECT_TRUE(g_TextureDrawState.cornerIds);
  EXPECT_TRUE(g_DrawState.cornerIds);
  vm::CallBuiltin("shader_enable_corner_id", {vm::Num(0)});
  EXPECT_FALSE(g_TextureDrawState.cornerIds);
}

}  // namespace

namespace {

TEST_F(primitives_Draw, GetPixelReadsThroughTheViewAndTheDrawEventSwitchReachesTheRunner) {
  DrawInterface_Reset();  // without a runner: room points are back-buffer pixels, rounded halves to even
  // The fixture does not restore the display and transform sizes, so they are saved here and
  // written back at the end.
  const int32_t savedWidth = g_Transform.drawWidth, savedHeight = g_Transform.drawHeight;
  const int32_t savedBackWidth = g_Display.backWidth, savedBackHeight = g_Display.backHeight;
  g_Transform.drawWidth = g_Display.backWidth = 64;
  g_Transform.drawHeight = g_Display.backHeight = 48;
  device_.readPixel = 0x80112233u;  // device order: alpha 80, red 11, green 22, blue 33
  device_.Take();

  struct Case {
    const char* fn;
    double x, y;
    bool readOk;
    double expected;
    const char* read;  // the read the device sees, null for none
  };
  // Both 10.5 and 3.5 round to the even neighbour, 10 and 4. The extended call returns alpha,
  // blue, green, red from the top byte down, and the plain one drops the alpha. (63, 47) is the
  // last pixel of the 64 by 48 buffer, so it is read and gives 0 because the read fails. 64 and -1
  // lie outside, and no read may reach the device.
  const Case cases[] = {
      {"draw_getpixel_ext", 10.5, 3.5, true, static_cast<double>(0x80332211u), "ReadBackBuffer 10,4 1x1"},
      {"draw_getpixel", 10.5, 3.5, true, static_cast<double>(0x332211), "ReadBackBuffer 10,4 1x1"},
      {"draw_getpixel_ext", 63, 47, false, 0, "ReadBackBuffer 63,47 1x1"},
      {"draw_getpixel", 64, 0, true, 0, nullptr},
      {"draw_getpixel_ext", -1, 0, true, 0, nullptr},
  };
  for (const Case& c : cases) {
    device_.readResult = c.readOk;
    EXPECT_EQ(vm::RealOf(c.fn, {vm::Num(c.x), vm::Num(c.y)}), c.expected) << c.fn << " " << c.x;
    EXPECT_EQ(device_.Matching("ReadBackBuffer"), c.read != nullptr ? Calls{c.read} : Calls{}) << c.fn << " " << c.x;
    device_.Take();
  }
  device_.readResult = true;

  // Through a view that halves room coordinates.
  const RuntimeServices savedServices = g_Services;
  // With a runner's conversion in place the builtin must use its result: room point (40, 20) has
  // to be read at pixel (10, 10 halved from 20), and not at its own coordinates.
  g_RoomDrawHooks.roomToBackBuffer = [](float x, float y, int32_t* px, int32_t* py) {
    *px = static_cast<int32_t>(x / 2);
    *py = static_cast<int32_t>(y / 2);
  };
  EXPECT_EQ(vm::RealOf("draw_getpixel", {vm::Num(40), vm::Num(20)}), static_cast<double>(0x332211));
  EXPECT_EQ(device_.Matching("ReadBackBuffer"), Calls{"ReadBackBuffer 20,10 1x1"});

  // Static so that the lambda below can write to it without a capture; a lambda with captures
  // would not convert to a plain function pointer.
  static int32_t drawEvent = -1;
  g_RoomDrawHooks.setDrawEventEnabled = [](bool on) { drawEvent = on ? 1 : 0; };
  // The switch counts as on above 0.5, so 0.4 turns drawing off and 0.6 turns it on.
  for (const auto& [arg, expected] : {std::pair{0.0, 0}, {1.0, 1}, {0.4, 0}, {0.6, 1}}) {
    vm::CallBuiltin("draw_enable_drawevent", {vm::Num(arg)});
    EXPECT_EQ(drawEvent, expected) << arg;
  }

  DrawInterface_Reset();
  g_Services = savedServices;
  g_Transform.drawWidth = savedWidth;
  g_Transform.drawHeight = savedHeight;
  g_Display.backWidth = savedBackWidth;
  g_Display.backHeight = savedBackHeight;
}

TEST(primitives_Install, FillsThePrecisionSlotAndRegistersTheGraphicGroup) {
  DrawInterface_Reset();
  Subsystem_Load(kDrawSubsystem);
  // Any value other than the default would do; it makes the return to 24 visible.
  g_DrawState.circlePrecision = 8;
  Draw_ResetCirclePrecision();
  EXPECT_EQ(g_DrawState.circlePrecision, 24);
  // The table is emptied first, so the names found below must come from InitRZLFunctions.
  BuiltinFunction_FreeAll();
  InitRZLFunctions();
  int32_t id = -1;
  EXPECT_TRUE(BuiltinFunction_FindId("draw_primitive_begin_texture", &id));
  EXPECT_TRUE(BuiltinFunction_FindId("texture_global_scale", &id));
  BuiltinFunction_FreeAll();
  DrawInterface_Reset();
  g_DrawState = DrawState{};
}

// A layer game's start puts the draw colour and alpha back to the options' "@@DrawColour" (alpha in
// the top byte), opaque white without one.
TEST(primitives_Install, TheGameStartColourComesFromTheOptions) {
  DrawInterface_Reset();
  Subsystem_Load(kDrawSubsystem);
  const GameOptions saved = g_Options;
  const struct {
    bool has;
    uint32_t word;
    uint32_t colour;  // what draw_get_colour and draw_get_alpha then give, as one word
  } cases[] = {{true, 0x80FF0010u, 0x80FF0010u}, {true, 0x00000000u, 0x00000000u}, {false, 0x12345678u, 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    // Colour and alpha are moved away from the expected results first, so a restore that did
    // nothing would fail in all three cases.
    Draw_SetColour(0x123456);
    Draw_SetAlpha(0.25f);
    g_Options.hasDrawColour = c.has;
    g_Options.drawColour = c.word;
    Draw_RestoreOptionsColour();
    // The flag decides, not the word: with it set, a word of zero is taken as it is and gives
    // transparent black, and without it the word 0x12345678 is ignored in favour of opaque white.
    EXPECT_EQ(Draw_GetColour(), c.colour) << std::hex << c.word;
  }
  g_Options = saved;
  DrawInterface_Reset();
  g_DrawState = DrawState{};
}

}  // namespace
