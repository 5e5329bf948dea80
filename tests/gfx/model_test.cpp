// The 3-D primitive builder, the shapes, models and graphics recordings against the recording
// device: batch cutting and continuation, the limit of kinds outside the drawn ones, vertex
// colours and region-mapped coordinates, the model text in files and buffers, recordings and what
// their draws send to the device.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/file_layer.h"
#include "gfx/batch.h"
#include "gfx/scene3d_state.h"
#include "gfx/device.h"
#include "gfx/render_state_cache.h"
#include "gfx/graphics_recording.h"
#include "gfx/model.h"
#include "gfx/primitive3d.h"
#include "gfx/recording_device.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "runtime/builtin.h"
#include "runtime/console.h"
#include "runtime/value.h"
#include "support/builtin_call.h"
#include "support/value_makers.h"

using namespace vm;
namespace fs = std::filesystem;

namespace {

// Shared by the tests here, directly or through model_Files. The builder, the batcher, the
// textures, the models and the current device are globals, so SetUp brings them to a known state
// and TearDown frees what a test made. Script calls go through the builtin table filled here, end
// up as text lines in device_, and the tests compare those lines.
class ModelFixture : public testing::Test {
 protected:
  void SetUp() override {
    g_Device = &device_;
    GPUState::Reset();
    Graphics_Batch_FreeAll();
    BuiltinFunction_FreeAll();
    Prim3D_AddRows();
    Model_AddRows();
    g_TextureDrawState = TextureDrawState{};
    g_Prim3D.kind = 0;
    g_Prim3D.count = 0;
    // Drops what the steps above may have logged, and the next line does the same for errors, so a
    // test sees only its own.
    device_.Take();
    TakeReportedError();
  }
  void TearDown() override {
    // Models and textures own device objects, so they are freed while g_Device still points to the
    // recording device; the pointer is cleared only afterwards.
    Model_FreeAll();
    Graphics_Batch_FreeAll();
    Texture_FreeAll();
    BuiltinFunction_FreeAll();
    g_Device = nullptr;
    GPUState::Reset();
  }
  // The draw calls the device got since the last look.
  std::vector<std::string> Draws() {
    // Finished primitives wait in the batcher, so without the flush the last ones would be missing
    // from the log.
    GraphicsFlush();
    std::vector<std::string> out = device_.Matching("Draw");
    device_.Take();
    return out;
  }
  // Tests number their vertices through x, so a list of x values tells which vertices were kept
  // and in what order.
  static std::vector<float> Xs(const NormalTexturedVertex* v, int32_t n) {
    std::vector<float> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(v[i].x);
    return out;
  }
  std::vector<float> LastXs() const {
    // The device keeps the last vertices as raw bytes; they are copied into typed ones. 72 bytes
    // with a 36-byte vertex make two. An empty log is skipped, as there is nothing to copy.
    std::vector<NormalTexturedVertex> v(device_.lastVertices.size() / sizeof(NormalTexturedVertex));
    if (!v.empty()) std::memcpy(v.data(), device_.lastVertices.data(), device_.lastVertices.size());
    return Xs(v.data(), static_cast<int32_t>(v.size()));
  }
  // Returns what fn writes to stdout. Headless mode is off only while fn runs and then gets its
  // old value back, whatever it was.
  static std::string Printed(const std::function<void()>& fn) {
    const bool headless = g_ConsoleSettings.headless;
    g_ConsoleSettings.headless = false;
    testing::internal::CaptureStdout();
    fn();
    g_ConsoleSettings.headless = headless;
    return testing::internal::GetCapturedStdout();
  }

  RecordingDevice device_;
};

// ---------------------------------------------------------------------------------------------
// The builder

using model_Builder = ModelFixture;

// Checks what stays in the builder when a primitive outgrows one buffer. A strip or fan must carry
// on with the vertices its next piece shares with the last one, or a gap would open where the
// buffer was cut.
TEST_F(model_Builder, AFullBufferIsSubmittedAndConnectedPrimitivesGoOn) {
  struct Case {
    int32_t kind;
    int32_t vertices;
    int32_t firstSubmission;       // in the batch once the last vertex was added
    std::vector<float> carriedOn;  // the builder's vertices then, by x
  };
  // A line strip goes on from its last vertex, a triangle strip from its last two, and a fan from
  // its hub and its last vertex. A triangle list submits 999 of 1000 vertices, the largest
  // multiple of three, and vertex 999 opens the next triangle.
  const Case cases[] = {
      {kPrimitiveLineStrip, 1001, 1000, {999, 1000}},
      {kPrimitiveTriangleStrip, 1001, 1000, {998, 999, 1000}},
      {kPrimitiveTriangleFan, 1001, 1000, {0, 999, 1000}},
      {kPrimitiveTriangleList, 1000, 999, {999}},
      {kPrimitiveLineList, 1001, 1000, {1000}},
      {kPrimitivePointList, 1001, 1000, {1000}},
  };
  for (const Case& c : cases) {
    Graphics_Prim_Begin(c.kind, -1);
    for (int32_t i = 0; i < c.vertices; ++i) Graphics_Prim_Vertex(static_cast<float>(i), 0, 0);
    // Read before Graphics_Prim_End, which would add the remaining vertices to the batch.
    EXPECT_EQ(g_Batch.count, c.firstSubmission) << c.kind;
    EXPECT_EQ(Xs(g_Prim3D.buffer, g_Prim3D.count), c.carriedOn) << c.kind;
    Graphics_Prim_End();
    // Called for its flush: it empties the batch, so the count of the next case starts from zero.
    Draws();
  }
  // Strips and fans draw as batches of their own: 1000 vertices, then the rest.
  Graphics_Prim_Begin(kPrimitiveLineStrip, -1);
  for (int32_t i = 0; i < 1001; ++i) Graphics_Prim_Vertex(static_cast<float>(i), 0, 0);
  Graphics_Prim_End();
  GraphicsFlush();
  // The second number counts primitives: 1000 strip vertices make 999 lines, and the two left over
  // make one more.
  EXPECT_EQ(device_.Matching("DrawPrimitiveUP"),
            (std::vector<std::string>{"DrawPrimitiveUP 3 999 152 36", "DrawPrimitiveUP 3 1 152 36"}));
  EXPECT_EQ(LastXs(), (std::vector<float>{999, 1000}));
}

TEST_F(model_Builder, KindsThatAreNotDrawnNeverHoldMoreThanOneVertex) {
  // None of these kinds is one that is drawn. 2500 vertices would fill a 1000-vertex buffer more
  // than twice, so the count has to be held down at each vertex and not only at the end.
  for (int32_t kind : {0, 7, -1, 1000000}) {
    Graphics_Prim_Begin(kind, -1);
    for (int32_t i = 0; i < 2500; ++i) {
      Graphics_Prim_Vertex(static_cast<float>(i), 0, 0);
      ASSERT_LE(g_Prim3D.count, 1) << kind;
    }
    Graphics_Prim_End();
    EXPECT_TRUE(Draws().empty()) << kind;
  }
}

TEST_F(model_Builder, EndingTwiceSubmitsTwiceAndLaterVerticesExtend) {
  Call("d3d_primitive_begin", {Num(kPrimitiveTriangleList)});
  for (int32_t i = 0; i < 3; ++i) Call("d3d_vertex", {Num(i), Num(0), Num(0)});
  // Ending submits the vertices but keeps them in the builder. The second end therefore sends the
  // same three again, and both triangles leave in one batch, since lists can be joined.
  Call("d3d_primitive_end");
  Call("d3d_primitive_end");
  EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawPrimitiveUP 4 2 152 36"}));
  EXPECT_EQ(LastXs(), (std::vector<float>{0, 1, 2, 0, 1, 2}));
  // Comes after the end and without a new begin, so it becomes the fourth vertex. Only whole
  // triangles are submitted: four vertices give one triangle, and x = 3 is left out.
  Call("d3d_vertex", {Num(3), Num(0), Num(0)});
  Call("d3d_primitive_end");
  EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawPrimitiveUP 4 1 152 36"}));
  EXPECT_EQ(LastXs(), (std::vector<float>{0, 1, 2}));
}

TEST_F(model_Builder, VertexColoursAreTheDrawColourWithBit0ClearOrTheirOwnWithBit16Set) {
  struct Case {
    uint32_t drawColour;
    const char* fn;
    std::vector<double> args;
    uint32_t stored;
  };
  // A vertex without a colour of its own takes the draw colour with bit 0 cleared, as in
  // 0x80123457 to 0x80123456. A given colour has its red and blue swapped and bit 16 set: 0xFF0000
  // with alpha 0.5 becomes 0x0000FF, then 0x0100FF, with 0.5 * 255 cut to 0x7F on top. An alpha of
  // 2 is held at 0xFF.
  const Case cases[] = {
      {0xFF000000u, "d3d_vertex_colour", {0, 0, 0, 0, 1}, 0xFF010000u},
      {0xFF000000u, "d3d_vertex_color", {0, 0, 0, 0xFF0000, 0.5}, 0x7F0100FFu},
      {0xFF000000u, "d3d_vertex", {0, 0, 0}, 0xFF000000u},
      {0xFF0000FFu, "d3d_vertex", {0, 0, 0}, 0xFF0000FEu},
      {0x80123457u, "d3d_vertex_normal_texture", {0, 0, 0, 0, 0, 1, 0, 0}, 0x80123456u},
      {0xFF000000u, "d3d_vertex_normal_texture_colour", {0, 0, 0, 0, 0, 1, 0, 0, 0x00FF00, 2}, 0xFF01FF00u},
  };
  for (const Case& c : cases) {
    g_TextureDrawState.colour = c.drawColour;
    Call("d3d_primitive_begin", {Num(kPrimitivePointList)});
    std::vector<RValue> args;
    for (double a : c.args) args.push_back(Num(a));
    Call(c.fn, args);
    EXPECT_EQ(g_Prim3D.buffer[0].colour, c.stored) << c.fn;
  }
}

TEST_F(model_Builder, RegionsMapTextureCoordinatesOntoTheirPageAndBadValuesAreRefused) {
  std::vector<uint32_t> pixels(32 * 16, 0xFFFFFFFF);
  const int32_t page = Texture_Create(32, 16, reinterpret_cast<uint8_t*>(pixels.data()), 32 * 16 * 4);
  ASSERT_GE(page, 0);
  TextureRegion region{};
  region.sourceX = 4;
  region.sourceY = 2;
  region.targetWidth = 16;
  region.targetHeight = 8;
  region.page = static_cast<int16_t>(page);
  const int64_t handle = TextureRegion_Handle(&region);

  Call("d3d_primitive_begin_texture", {Num(kPrimitivePointList), I64(handle)});
  Call("d3d_vertex_texture", {Num(0), Num(0), Num(0), Num(0.5), Num(1)});
  Call("d3d_vertex", {Num(0), Num(0), Num(0)});  // no coordinates given: not mapped
  // Region coordinates become page coordinates: u = (16 * 0.5 + 4) / 32 = 0.375 and v = (8 * 1 +
  // 2) / 16 = 0.625.
  EXPECT_FLOAT_EQ(g_Prim3D.buffer[0].u, (16 * 0.5f + 4) / 32);
  EXPECT_FLOAT_EQ(g_Prim3D.buffer[0].v, (8 * 1.0f + 2) / 16);
  // Mapping would have turned this 0 into 4 / 32 = 0.125.
  EXPECT_EQ(g_Prim3D.buffer[1].u, 0.0f);
  EXPECT_EQ(g_Prim3D.texture, page);
  EXPECT_EQ(TakeReportedError(), "");

  // A texture id draws with its texture unmapped; a number that is neither is refused.
  Call("d3d_primitive_begin_texture", {Num(kPrimitivePointList), Num(page)});
  Call("d3d_vertex_texture", {Num(0), Num(0), Num(0), Num(0.5), Num(1)});
  EXPECT_EQ(g_Prim3D.buffer[0].u, 0.5f);
  EXPECT_EQ(TakeReportedError(), "");
  // An id with no texture behind it, a number far outside the table, an address one byte off a
  // real region, and a negative other than the -1 that means no texture.
  for (int64_t bad : {int64_t{page + 7}, int64_t{20000}, handle + 1, int64_t{-2}}) {
    Call("d3d_primitive_begin_texture", {Num(kPrimitivePointList), I64(bad)});
    EXPECT_NE(TakeReportedError().find("Illegal texture supplied."), std::string::npos) << bad;
    // A refused value leaves the builder untextured and does not keep the page or region of an
    // earlier begin.
    EXPECT_EQ(g_Prim3D.texture, -1);
    EXPECT_EQ(g_Prim3D.region, nullptr);
  }
}

TEST_F(model_Builder, ShapesClampTheirStepsAndRestoreTextureRepeat) {
  struct Case {
    const char* fn;
    std::vector<double> args;  // the texture argument is -1
    std::vector<std::string> draws;
  };
  const std::string fan128 = "DrawPrimitiveUP 6 128 152 36", fan3 = "DrawPrimitiveUP 6 3 152 36";
  // A ring around the shape takes two triangles per step, so 24 steps give 48 and 3 steps give 6.
  const std::string ring24 = "DrawPrimitiveUP 5 48 152 36", ring3 = "DrawPrimitiveUP 5 6 152 36";
  // Steps are held between 3 and 128: asking for 200 gives caps of 128 triangles and a side of
  // 256, asking for 1 gives 3 and 6. The 0 before the step count leaves out the caps. An ellipsoid
  // of 24 steps is 12 rings and one of 3 steps is 2. A wall or floor with no length draws nothing.
  const Case cases[] = {
      {"d3d_draw_cylinder", {0, 0, 0, 4, 4, 4, -1, 1, 1, 1, 200}, {fan128, "DrawPrimitiveUP 5 256 152 36", fan128}},
      {"d3d_draw_cylinder", {0, 0, 0, 4, 4, 4, -1, 1, 1, 0, 1}, {"DrawPrimitiveUP 5 6 152 36"}},
      {"d3d_draw_cone", {0, 0, 0, 4, 4, 4, -1, 1, 1, 1, 1}, {"DrawPrimitiveUP 5 6 152 36", fan3}},
      {"d3d_draw_ellipsoid", {0, 0, 0, 4, 4, 4, -1, 1, 1, 24}, std::vector<std::string>(12, ring24)},
      {"d3d_draw_ellipsoid", {0, 0, 0, 4, 4, 4, -1, 1, 1, 3}, {ring3, ring3}},
      {"d3d_draw_block", {0, 0, 0, 4, 4, 4, -1, 1, 1}, {"DrawPrimitiveUP 4 12 152 36"}},
      {"d3d_draw_wall", {0, 0, 0, 4, 0, 4, -1, 1, 1}, {"DrawPrimitiveUP 6 2 152 36"}},
      {"d3d_draw_wall", {3, 3, 0, 3, 3, 4, -1, 1, 1}, {}},
      {"d3d_draw_floor", {0, 0, 0, 4, 4, 0, -1, 1, 1}, {"DrawPrimitiveUP 6 2 152 36"}},
      {"d3d_draw_floor", {2, 0, 5, 2, 4, 5, -1, 1, 1}, {}},
  };
  // Both settings are tried, because a shape that merely left repeat on or off at its end would
  // pass with one of them.
  for (bool repeat : {false, true}) {
    for (const Case& c : cases) {
      Graphics_SetTextureRepeat(repeat);
      std::vector<RValue> args;
      for (double a : c.args) args.push_back(Num(a));
      Call(c.fn, args);
      EXPECT_EQ(Draws(), c.draws) << c.fn << " " << c.args.back();
      EXPECT_EQ(Graphics_GetTextureRepeat(), repeat) << c.fn;
    }
  }
}

TEST_F(model_Builder, WallAndFloorNormalsFaceAsTheirEndsSay) {
  Call("d3d_draw_wall", {Num(0), Num(0), Num(0), Num(10), Num(0), Num(5), Num(-1), Num(1), Num(1)});
  std::vector<NormalTexturedVertex> v(4);
  // The shape's vertices are still in the builder after the draw, so its corners can be read from
  // there.
  std::memcpy(v.data(), g_Prim3D.buffer, sizeof(NormalTexturedVertex) * 4);
  EXPECT_EQ(v[0].nx, 0.0f);
  // A wall running along +x faces -y.
  EXPECT_EQ(v[0].ny, -1.0f);
  EXPECT_EQ(v[2].x, 10.0f);
  EXPECT_EQ(v[2].z, 5.0f);
  // A level floor with x2 > x1 faces +z; z1 belongs to x1 and z2 to x2.
  Call("d3d_draw_floor", {Num(0), Num(0), Num(1), Num(10), Num(20), Num(1), Num(-1), Num(2), Num(3)});
  EXPECT_EQ(g_Prim3D.buffer[0].nz, 1.0f);
  // Vertex 2 is the corner opposite the first, so it carries the full repeat counts, 2 across and
  // 3 down.
  EXPECT_EQ(g_Prim3D.buffer[2].u, 2.0f);
  EXPECT_EQ(g_Prim3D.buffer[2].v, 3.0f);
}

// ---------------------------------------------------------------------------------------------
// Recordings

using model_Recording = ModelFixture;

TEST_F(model_Recording, StripsAndFansBecomeListsThatKeepTheirWinding) {
  NormalTexturedVertex v[5] = {};
  for (int32_t i = 0; i < 5; ++i) v[i].x = static_cast<float>(i);
  struct Case {
    int32_t kind;
    int32_t n;
    int32_t list;
    std::vector<float> got;
  };
  // A fan repeats its hub in each triangle. Every second strip triangle has to be turned round to
  // face the same way as the others, so 1, 2, 3 is stored as 3, 2, 1. A kind that is not known is
  // kept as points, and too few vertices for one primitive store nothing.
  const Case cases[] = {
      {kPrimitiveTriangleFan, 5, kRecordTriangles, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {kPrimitiveTriangleStrip, 5, kRecordTriangles, {0, 1, 2, 3, 2, 1, 2, 3, 4}},
      {kPrimitiveLineStrip, 4, kRecordLines, {0, 1, 1, 2, 2, 3}},
      {kPrimitiveTriangleList, 3, kRecordTriangles, {0, 1, 2}},
      {kPrimitiveLineList, 4, kRecordLines, {0, 1, 2, 3}},
      {kPrimitivePointList, 2, kRecordPoints, {0, 1}},
      {9, 2, kRecordPoints, {0, 1}},
      {kPrimitiveTriangleFan, 2, kRecordTriangles, {}},
      {kPrimitiveLineStrip, 1, kRecordLines, {}},
  };
  for (const Case& c : cases) {
    GraphicsRecording r;
    GraphicsRecording_Add(&r, c.kind, c.n, v);
    const std::vector<NormalTexturedVertex>& got = r.lists[c.list].vertices;
    EXPECT_EQ(Xs(got.data(), static_cast<int32_t>(got.size())), c.got) << c.kind;
    // The sum over the lists shows that no vertex went into a list other than the expected one.
    size_t total = 0;
    for (const RecordingList& l : r.lists) total += l.vertices.size();
    EXPECT_EQ(total, c.got.size()) << c.kind;
    GraphicsRecording_Free(&r);
  }
}

// A model of one triangle in the draw colour and one point of its own colour.
int32_t TriangleAndPoint() {
  const int32_t m = Call("d3d_model_create").Id();
  Call("d3d_model_primitive_begin", {Num(m), Num(kPrimitiveTriangleList)});
  for (int32_t i = 0; i < 3; ++i) Call("d3d_model_vertex", {Num(m), Num(i), Num(i * 2), Num(0)});
  Call("d3d_model_primitive_end", {Num(m)});
  Call("d3d_model_primitive_begin", {Num(m), Num(kPrimitivePointList)});
  // The script colour has red in its low byte; alpha 1 and the swap make it 0xFFFE0000, and
  // setting bit 16 turns that into 0xFFFF0000.
  Call("d3d_model_vertex_colour", {Num(m), Num(5), Num(5), Num(0), Num(0x0000FE), Num(1)});
  Call("d3d_model_primitive_end", {Num(m)});
  return m;
}

TEST_F(model_Recording, AModelIsRecordedOncePerTextureAndDrawnFromDeviceBuffers) {
  const int32_t m = TriangleAndPoint();
  Call("d3d_model_draw", {Num(m), Num(1), Num(2), Num(3), Num(-1)});
  // One buffer per list that has vertices: three of 36 bytes make 108, and the point takes 36.
  EXPECT_EQ(device_.Matching("CreateVertexBuffer"),
            (std::vector<std::string>{"CreateVertexBuffer 108", "CreateVertexBuffer 36"}));
  EXPECT_EQ(device_.Matching("DrawVertexBuffer").size(), 2u);
  EXPECT_TRUE(device_.Matching("DrawPrimitiveUP").empty());  // past the batcher
  device_.Take();

  // Another offset, yet no new buffers: the offset goes into the world matrix and not into the
  // recorded vertices.
  Call("d3d_model_draw", {Num(m), Num(0), Num(0), Num(0), Num(-1)});
  EXPECT_TRUE(device_.Matching("CreateVertexBuffer").empty());
  const std::vector<std::string> draws = device_.Matching("DrawVertexBuffer");
  ASSERT_EQ(draws.size(), 2u);
  // rfind with position 0 asks whether the line starts with this text; the rest of it is left
  // open.
  EXPECT_EQ(draws[0].rfind("DrawVertexBuffer 4 3 ", 0), 0u) << draws[0];
  EXPECT_EQ(draws[1].rfind("DrawVertexBuffer 1 1 ", 0), 0u) << draws[1];
  EXPECT_EQ(Model_Get(m)->recordings.size(), 1u);

  std::vector<uint32_t> white(4, 0xFFFFFFFF);
  const int32_t t = Texture_Create(2, 2, reinterpret_cast<uint8_t*>(white.data()), 16);
  Call("d3d_model_draw", {Num(m), Num(0), Num(0), Num(0), Num(t)});
  // One recording for no texture and one for t; the next draw with t has to find the second
  // instead of adding a third.
  EXPECT_EQ(Model_Get(m)->recordings.size(), 2u);
  Call("d3d_model_draw", {Num(m), Num(0), Num(0), Num(0), Num(t)});
  EXPECT_EQ(Model_Get(m)->recordings.size(), 2u);
}

TEST_F(model_Recording, ATextureIdThatNowHoldsAnotherTextureIsRecordedAgain) {
  const int32_t m = TriangleAndPoint();
  std::vector<uint32_t> white(4, 0xFFFFFFFF);
  const int32_t t = Texture_Create(2, 2, reinterpret_cast<uint8_t*>(white.data()), 16);
  Call("d3d_model_draw", {Num(m), Num(0), Num(0), Num(0), Num(t)});
  ASSERT_EQ(Model_Get(m)->recordings.size(), 1u);
  EXPECT_EQ(Model_Get(m)->recordings[0]->texture, Texture_GetDeviceTexture(t));

  Texture_Free(t);
  std::vector<uint32_t> grey(16, 0xFF808080);
  // The test depends on the new texture getting the id just freed. Without that the old recording
  // would not be put to the test, hence the ASSERT.
  ASSERT_EQ(Texture_Create(4, 4, reinterpret_cast<uint8_t*>(grey.data()), 64), t);
  device_.Take();
  Call("d3d_model_draw", {Num(m), Num(0), Num(0), Num(0), Num(t)});
  // Still one: the recording made for the old texture is replaced, not kept beside the new one.
  ASSERT_EQ(Model_Get(m)->recordings.size(), 1u);
  EXPECT_EQ(Model_Get(m)->recordings[0]->texture, Texture_GetDeviceTexture(t));
  EXPECT_EQ(device_.Matching("CreateVertexBuffer").size(), 2u);

  // A freed id is no texture at all: refused, and the recording is left alone.
  Texture_Free(t);
  Call("d3d_model_draw", {Num(m), Num(0), Num(0), Num(0), Num(t)});
  EXPECT_NE(TakeReportedError().find("Illegal texture supplied."), std::string::npos);
  EXPECT_EQ(Model_Get(m)->recordings.size(), 1u);
}

TEST_F(model_Recording, ANewDrawColourRecoloursTheDrawColourVerticesOnly) {
  const int32_t m = TriangleAndPoint();
  g_TextureDrawState.colour = 0xFF102030u;
  Call("d3d_model_draw", {Num(m), Num(0), Num(0), Num(0), Num(-1)});
  device_.Take();
  g_TextureDrawState.colour = 0xFF405061u;
  // Bit 0 is cleared here too, so 0xFF405061 is recorded as 0xFF405060. Only the triangle took its
  // colour from the draw colour; the point keeps the one it was given.
  Call("d3d_model_draw", {Num(m), Num(0), Num(0), Num(0), Num(-1)});
  // The buffers are made again with the new colours.
  EXPECT_EQ(device_.Matching("CreateVertexBuffer").size(), 2u);
  const GraphicsRecording* r = Model_Get(m)->recordings[0];
  EXPECT_EQ(r->drawColour, 0xFF405060u);
  for (const NormalTexturedVertex& v : r->lists[kRecordTriangles].vertices) EXPECT_EQ(v.colour, 0xFF405060u);
  EXPECT_EQ(r->lists[kRecordPoints].vertices[0].colour, 0xFFFF0000u);  // red 0xFE with its bit 0 set
  device_.Take();
  // The same colour again: the recording already matches, so its buffers stay.
  Call("d3d_model_draw", {Num(m), Num(0), Num(0), Num(0), Num(-1)});
  EXPECT_TRUE(device_.Matching("CreateVertexBuffer").empty());
}

TEST_F(model_Recording, TheWorldMatrixIsTheSameAfterAModelDrawAndTheOffsetComesFirst) {
  // Scaling unevenly and then turning gives a world matrix far from the identity, so a draw that
  // left the identity behind would be noticed.
  Graphics_TransformSetScaling(2, 3, 1);
  Graphics_TransformAddRotationZ(90);
  Matrix before;
  Transform_GetMatrix(kMatrixWorld, &before);
  const int32_t m = TriangleAndPoint();
  device_.Take();
  Call("d3d_model_draw", {Num(m), Num(1), Num(0), Num(0), Num(-1)});
  Matrix after;
  Transform_GetMatrix(kMatrixWorld, &after);
  // Compared byte for byte, which a matrix moved there and back by arithmetic could miss through
  // rounding.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  // The device has to hold the old matrix again too, or whatever is drawn next would still be
  // shifted.
  EXPECT_EQ(std::memcmp(device_.transforms[kDevTransformWorld], before.m, sizeof before.m), 0);
  EXPECT_EQ(device_.Matching("SetTransform 2").size(), 2u);  // moved for the draw, then given back
  // The transform is global, so later tests would inherit the scaling and the turn.
  Graphics_TransformSetIdentity();
}

TEST_F(model_Recording, AVertexBufferTheDeviceRefusesSkipsItsListUntilRebuilt) {
  const int32_t m = TriangleAndPoint();
  // Makes the recording device refuse vertex buffers until this is set to true again below.
  device_.vertexBufferResult = false;
  Call("d3d_model_draw", {Num(m), Num(0), Num(0), Num(0), Num(-1)});
  EXPECT_TRUE(device_.Matching("DrawVertexBuffer").empty());
  const GraphicsRecording* r = Model_Get(m)->recordings[0];
  EXPECT_TRUE(r->lists[kRecordTriangles].bufferFailed);
  device_.Take();
  Call("d3d_model_draw", {Num(m), Num(0), Num(0), Num(0), Num(-1)});
  EXPECT_TRUE(device_.Matching("CreateVertexBuffer").empty());  // noted, not tried every frame
  device_.vertexBufferResult = true;
  g_TextureDrawState.colour = 0xFF00FF00u;  // a recolour releases and rebuilds
  Call("d3d_model_draw", {Num(m), Num(0), Num(0), Num(0), Num(-1)});
  EXPECT_EQ(device_.Matching("DrawVertexBuffer").size(), 2u);
}

TEST_F(model_Recording, ModelIdsTakeTheLowestFreeSlotAndBadIdsChangeNothing) {
  EXPECT_EQ(Call("d3d_model_create").Id(), 0);
  EXPECT_EQ(Call("d3d_model_create").Id(), 1);
  Call("d3d_model_destroy", {Num(0)});
  EXPECT_EQ(Model_Get(0), nullptr);
  EXPECT_EQ(Call("d3d_model_create").Id(), 0);
  // One id below the range, the first past the two models, and one far beyond.
  for (double bad : {-1.0, 2.0, 99.0}) {
    Call("d3d_model_vertex", {Num(bad), Num(0), Num(0), Num(0)});
    Call("d3d_model_draw", {Num(bad), Num(0), Num(0), Num(0), Num(-1)});
    Call("d3d_model_clear", {Num(bad)});
    Call("d3d_model_destroy", {Num(bad)});
  }
  EXPECT_TRUE(Model_Get(0)->commands.empty());
  EXPECT_TRUE(Model_Get(1)->commands.empty());
  // A bad model id is ignored without a report, unlike a bad texture.
  EXPECT_EQ(TakeReportedError(), "");
}

// ---------------------------------------------------------------------------------------------
// The model text

class model_Files : public ModelFixture {
 protected:
  void SetUp() override {
    // The base comes first, since the builtins it registers are needed to build models; TearDown
    // runs in the opposite order and frees them last.
    ModelFixture::SetUp();
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Carries the test's name, so tests running side by side do not remove each other's folders.
    root_ = fs::path(testing::TempDir()) / (std::string("lumenar_model_") + info->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "program");
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    LoadSave_SetRoamingSaveArea(false);
    LoadSave_SetGameName("Models");
    LoadSave_SetProgramFolder((root_ / "program").c_str());
  }
  void TearDown() override {
    LoadSave_SetGameName("Models");
    fs::remove_all(root_);
    ModelFixture::TearDown();
  }
  fs::path Saved(const char* name) const { return root_ / "data" / "Models" / name; }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Places a file in the program folder without going through the save code, so a load can be
  // given text that d3d_model_save would never write.
  void WriteProgramFile(const char* name, const std::string& text) const {
    std::ofstream out(root_ / "program" / name, std::ios::binary);
    out << text;
  }
  // One command of each kind, with int slots that a float would not keep exactly.
  static int32_t EveryKind() {
    const int32_t m = Call("d3d_model_create").Id();
    // Puts the model id in front, the first argument of these builtins.
    auto call = [m](const char* fn, std::vector<double> rest) {
      std::vector<RValue> args{Num(m)};
      for (double a : rest) args.push_back(Num(a));
      Call(fn, args);
    };
    call("d3d_model_primitive_begin", {5});
    call("d3d_model_vertex", {1.5, -2.25, 3});
    call("d3d_model_vertex_colour", {1, 2, 3, 0xFFFFFF, 0.5});
    call("d3d_model_vertex_texture", {1, 2, 3, 0.125, 0.75});
    call("d3d_model_vertex_texture_colour", {1, 2, 3, 0.5, 0.5, 0x123456, 1});
    call("d3d_model_vertex_normal", {1, 2, 3, 0, 0, -1});
    call("d3d_model_vertex_normal_colour", {1, 2, 3, 0, 1, 0, 0xABCDEF, 0.25});
    call("d3d_model_vertex_normal_texture", {1, 2, 3, 1, 0, 0, 2, 3});
    call("d3d_model_vertex_normal_texture_colour", {1, 2, 3, 1, 0, 0, 2, 3, 0x010203, 0.75});
    call("d3d_model_primitive_end", {});
    call("d3d_model_block", {0, 0, 0, 10, 20, 30, 2, 3});
    call("d3d_model_cylinder", {-1, -1, 0, 1, 1, 2, 1, 1, 1, 24});
    call("d3d_model_cone", {-1, -1, 0, 1, 1, 2, 1, 1, 0, 7});
    call("d3d_model_ellipsoid", {-1, -1, -1, 1, 1, 1, 1, 1, 16});
    call("d3d_model_wall", {0, 0, 0, 10, 0, 5, 1, 1});
    call("d3d_model_floor", {0, 0, 0, 10, 20, 0, 2, 3});
    return m;
  }
  static void ExpectSameCommands(int32_t a, int32_t b) {
    const std::vector<ModelCommand>& x = Model_Get(a)->commands;
    const std::vector<ModelCommand>& y = Model_Get(b)->commands;
    // Has to be an ASSERT, because the loop below indexes both lists with the length of the first.
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) {
      EXPECT_EQ(x[i].kind, y[i].kind) << i;
      // Slots are numbered from 1 and stored from 0. The stored values themselves are compared, so
      // slots holding integers are checked as well.
      for (int32_t n = 1; n <= 10; ++n) EXPECT_EQ(x[i].value[n - 1], y[i].value[n - 1]) << i << " value " << n;
    }
  }
  fs::path root_;
};

TEST_F(model_Files, AOneVertexModelIsThreeLinesOfRightAlignedValues) {
  const int32_t m = Call("d3d_model_create").Id();
  Call("d3d_model_vertex", {Num(m), Num(1), Num(-2.5), Num(1234567)});
  Call("d3d_model_save", {Num(m), Str("one.txt")});
  // Line one is the format number, line two the number of commands, and then each command has its
  // kind and ten values, with unused ones as 0. A value gets a space and at least ten places with
  // four decimals; 1234567.0000 needs twelve and widens its column instead of being cut.
  EXPECT_EQ(Read(Saved("one.txt")),
            "100\n1\n2     1.0000    -2.5000 1234567.0000     0.0000     0.0000     0.0000     0.0000     0.0000"
            "     0.0000     0.0000\n");
}

TEST_F(model_Files, SavedAndLoadedThroughAFileOrABufferTheCommandsAreTheSame) {
  const int32_t m = EveryKind();
  // The sub folder does not exist yet, so saving has to create it.
  Call("d3d_model_save", {Num(m), Str("sub/every.txt")});
  const int32_t fromFile = Call("d3d_model_create").Id();
  EXPECT_EQ(Call("d3d_model_load", {Num(fromFile), Str("sub/every.txt")}).Real(), 1);
  ExpectSameCommands(m, fromFile);
  // The twelfth command EveryKind adds is the cylinder. Its slots 9 and 10, the closed flag and
  // the steps, are integers and must come back as such.
  const ModelCommand& cylinder = Model_Get(fromFile)->commands[11];
  EXPECT_EQ(cylinder.Int(9), 1);
  EXPECT_EQ(cylinder.Int(10), 24);

  // Starts at 16 bytes, far too small for the text, so saving has to grow it.
  const int32_t buffer = Buffer_Create(16, kBufferGrow, 1);
  Call("d3d_model_save_buffer", {Num(m), Num(buffer)});
  // Saving leaves the position at the start, so the load below can read without a seek.
  EXPECT_EQ(Buffer_Get(buffer)->position, 0);
  const int32_t fromBuffer = Call("d3d_model_create").Id();
  // Loading from a buffer writes a line to the console; Printed catches it to keep the test output
  // clear.
  Printed([&] { Call("d3d_model_load_buffer", {Num(fromBuffer), Num(buffer)}); });
  ExpectSameCommands(m, fromBuffer);
  // Each line lies in the buffer with its terminating NUL.
  const uint8_t* data = Buffer_Get(buffer)->GetDataPtr();
  // The length 9 is given because the text contains NULs, 5 bytes for the first line and 4 for the
  // second. The literal is split so that \0 followed by 16 is not read as one longer octal escape.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 9), std::string("100\n\0" "16\n\0", 9));
  Buffer_DeleteIndex(buffer);
}

TEST_F(model_Files, LoadingReadsEitherLineEndAndRefusesWhatIsNotWhole) {
  const std::string line = "2 1.0 2.0 3.0 0 0 0 0 0 0 0";
  struct Case {
    // Points into the strings below, which therefore have to outlive the table.
    const char* text;
    double result;
    size_t commands;
  };
  const std::string lf = "100\n2\n" + line + "\n" + line + "\n";
  const std::string crlf = "100\r\n2\r\n" + line + "\r\n" + line;  // the last line unterminated
  const std::string spaced = "100 \n1\n" + line + "\n";
  const std::string version = "101\n1\n" + line + "\n";
  const std::string shortOf = "100\n5\n" + line + "\n" + line + "\n";
  const std::string huge = "100\n2000000000\n" + line + "\n";
  const std::string broken = "100\n3\n" + line + "\n2 1.0 two\n" + line + "\n";
  const std::string empty = "";
  const std::string none = "100\n0\n";
  // Success needs as many whole commands as the count line promises. Commands read before the
  // trouble stay in the model although the result is 0: two when five were promised, and one when
  // the second line is broken, with the good line after it not read. A wrong format line, even one
  // with a trailing space, gives no commands.
  const Case cases[] = {
      {lf.c_str(), 1, 2},    {crlf.c_str(), 1, 2},    {spaced.c_str(), 0, 0}, {version.c_str(), 0, 0},
      {shortOf.c_str(), 0, 2}, {huge.c_str(), 0, 1}, {broken.c_str(), 0, 1},  {empty.c_str(), 0, 0},
      {none.c_str(), 1, 0},
  };
  const int32_t m = Call("d3d_model_create").Id();
  for (const Case& c : cases) {
    // Without this vertex the cases that expect no commands could not tell a cleared model from
    // one the load never touched.
    Call("d3d_model_vertex", {Num(m), Num(9), Num(9), Num(9)});  // a load clears first
    WriteProgramFile("case.txt", c.text);
    EXPECT_EQ(Call("d3d_model_load", {Num(m), Str("case.txt")}).Real(), c.result) << c.text;
    EXPECT_EQ(Model_Get(m)->commands.size(), c.commands) << c.text;
    EXPECT_LE(Model_Get(m)->commands.capacity(), 3u) << c.text;  // never sized by the count alone
    if (c.commands > 0) {
      // The second value is 2 in the file and 9 in the vertex added above, so the command came
      // from the file.
      EXPECT_EQ(Model_Get(m)->commands[0].Float(2), 2.0f) << c.text;
    }
  }
}

TEST_F(model_Files, AMissingFileIsNamedOnTheDebugConsole) {
  const int32_t m = Call("d3d_model_create").Id();
  double result = -1;
  // Printed returns only the text, so the builtin's result leaves through the captured variable.
  EXPECT_EQ(Printed([&] { result = Call("d3d_model_load", {Num(m), Str("nowhere.txt")}).Real(); }),
            "d3d_model_load - unable to find file nowhere.txt\n");
  EXPECT_EQ(result, 0);
  // A bad id still looks the name up.
  EXPECT_EQ(Printed([&] { Call("d3d_model_load", {Num(m + 3), Str("nowhere.txt")}); }),
            "d3d_model_load - unable to find file nowhere.txt\n");
  EXPECT_EQ(Printed([&] { Call("d3d_model_load_buffer", {Num(m), Num(77)}); }), "Calling d3d_model_load_buffer");
  // Names outside the save area are refused, not written.
  Call("d3d_model_vertex", {Num(m), Num(0), Num(0), Num(0)});
  Printed([&] { Call("d3d_model_save", {Num(m), Str("../escape.txt")}); });
  // Saves go to data/Models, so a name that climbs one folder would have ended up here.
  EXPECT_FALSE(fs::exists(root_ / "data" / "escape.txt"));
}

}  // namespace
