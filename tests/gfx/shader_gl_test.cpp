// Shaders on the GL device: texts of both kinds compile with the default programs' rz_ uniforms,
// a colour-swap shader draws pixel-exact against a golden, uniform values arrive as packed, and a
// failed compile keeps its log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/shader.h"
#include "gfx/texture_table.h"
#include "gl_fixture.h"
#include "runtime/builtin.h"
#include "runtime/value.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"
#include "tools/archive_writer.h"

using namespace vm;

namespace {

// Compiles five shaders on the GL device and checks what they draw by reading pixels back. SetUp
// writes the shader texts into an archive in memory, hands its SHDR chunk to the loader and opens
// a cleared frame; the tests then drive the shader builtins through Call, draw small textures and
// flush before they read. The device is opened once for the suite, while shaders, builtins and the
// frame are renewed for each test. Shader ids are places in the list SetUp builds, so that list
// and the enum of ids must keep the same order.
constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 24;

const char* const kCoreVertex = R"(#version 330 core
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TextureCoord;
uniform mat4 rz_Matrices[5];
out vec4 v_colour;
out vec2 v_uv;
void main() {
  gl_Position = rz_Matrices[4] * vec4(in_Position, 1.0);
  v_colour = in_Colour;
  v_uv = in_TextureCoord;
}
)";

// The .bgra swizzle exchanges the texture's red and blue. With white vertex colours the result is
// exactly what SwapRedBlue computes.
const char* const kCoreFragment = R"(#version 330 core
uniform sampler2D rz_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 colour;
void main() {
  colour = v_colour * texture(rz_BaseTexture, v_uv).bgra;
}
)";

// The older spelling, reading the rz_ uniforms without declaring them.
const char* const kCompatVertex = R"(#version 120
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec4 v_colour;
varying vec2 v_uv;
void main() {
  gl_Position = rz_Matrices[4] * vec4(in_Position, 1.0);
  v_colour = in_Colour;
  v_uv = in_TextureCoord;
}
)";

// This text has no #version line and does not declare rz_BaseTexture, so it compiles only if the
// loader supplies what is missing.
const char* const kCompatFragment = R"(precision mediump float;
varying vec4 v_colour;
varying vec2 v_uv;
void main() {
  gl_FragColor = v_colour * texture2D(rz_BaseTexture, v_uv).bgra; // red and blue swap places
}
)";

// Moves the quad by u_move and colours it from the uniform u_mode picks.
const char* const kUniformVertex = R"(#version 330 core
in vec3 in_Position;
uniform mat4 rz_Matrices[5];
uniform mat4 u_move;
void main() {
  gl_Position = rz_Matrices[4] * (u_move * vec4(in_Position, 1.0));
}
)";

// Modes 0 to 2 force alpha to 1 so that colours can be compared exactly; mode 4 passes u_tint's
// own alpha through for the alpha test. The last branch reads both samplers, which keeps them
// active: a GLSL compiler may drop a uniform that no path uses, and its lookup would then fail.
const char* const kUniformFragment = R"(#version 330 core
uniform sampler2D rz_BaseTexture;
uniform sampler2D u_palette;
uniform vec4 u_tint;
uniform vec3 u_pair[2];
uniform int u_mode;
out vec4 colour;
void main() {
  if (u_mode == 0) colour = vec4(u_tint.xyz + vec3(u_tint.w), 1.0);
  else if (u_mode == 1) colour = vec4(u_pair[0], 1.0);
  else if (u_mode == 2) colour = vec4(u_pair[1], 1.0);
  else if (u_mode == 4) colour = u_tint;
  else colour = texture(u_palette, vec2(0.0)) + texture(rz_BaseTexture, vec2(0.0));
}
)";

enum : int32_t { kSwapCore = 0, kSwapCompat, kUniforms, kBrokenFragment, kBrokenVertex };

lumarc::ShaderSpec Spec(const char* name, const char* vertex, const char* fragment) {
  lumarc::ShaderSpec s;
  s.name = name;
  s.texts[kShaderGLSLVertex] = vertex;
  s.texts[kShaderGLSLFragment] = fragment;
  return s;
}

// Exchanges bits 16-23 with bits 0-7 and leaves alpha and green in place: 0xFF102030 becomes
// 0xFF302010.
uint32_t SwapRedBlue(uint32_t argb) {
  return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16;
}

class shader_GL : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(GLTest_Open(kWidth, kHeight)); }
  static void TearDownTestSuite() {
    // Shaders go before the device closes, because their programs belong to it.
    Shader_FreeAll();
    GLTest_Close();
  }
  void SetUp() override {
    ASSERT_NE(g_Device, nullptr);
    BuiltinFunction_FreeAll();
    Shader_RegisterFunctions();
    lumarc::ArchiveWriter w;
    w.Shaders({Spec("swap_core", kCoreVertex, kCoreFragment), Spec("swap_compat", kCompatVertex, kCompatFragment),
               Spec("uniforms", kUniformVertex, kUniformFragment),
               Spec("broken_fragment", kCoreVertex, "#version 330 core\nout vec4 c;\nvoid main() { c = 1.0 }\n"),
               Spec("broken_vertex", "#version 330 core\nvoid main() { gl_Position = nothing; }\n", kCoreFragment)});
    w.Strings();
    std::string error;
    ASSERT_TRUE(w.Build(&archive_, &error)) << error;
    const uint32_t at = archive_.DataOffset("SHDR");
    uint32_t size = 0;
    // DataOffset gives the chunk's position but not its length, so the size comes from the
    // placement list. If no SHDR entry were found, size would stay 0.
    for (const lumarc::ChunkPlacement& c : archive_.chunks) {
      if (c.tag == "SHDR") size = c.size;
    }
    // The whole image is passed beside the chunk because the chunk's entries are found by offsets
    // from the start of the image.
    ASSERT_TRUE(Shader_LoadChunk(archive_.bytes.data() + at, size, archive_.bytes.data(), archive_.bytes.size()));
    Frame_Begin();
    // Without interpolation a quad drawn at its own size takes one texel per pixel, which the
    // exact comparisons need.
    Graphics_SetTextureInterpolation(false);
    Frame_Clear(0xFF000000u, 1.0f, 0, 7);
  }
  void TearDown() override {
    // The shader is reset while the frame is still open and before Shader_FreeAll, so no freed
    // shader is left current.
    Call("shader_reset");
    Frame_End(false);
    Shader_FreeAll();
    BuiltinFunction_FreeAll();
  }
  uint32_t Pixel(int32_t x, int32_t y) {
    // Starting from 0 makes a failed read visible: the colours expected by the tests all have
    // alpha 0xFF.
    uint32_t p = 0;
    EXPECT_TRUE(g_Device->ReadBackBuffer(x, y, 1, 1, &p));
    return p;
  }

  ScriptErrorCatcher errors_;
  lumarc::BuiltArchive archive_;
};

TEST_F(shader_GL, BothTextKindsCompileAndFailuresKeepTheirLog) {
  for (int32_t id : {kSwapCore, kSwapCompat, kUniforms}) {
    EXPECT_EQ(Call("shader_is_compiled", {Num(id)}).Real(), 1) << Shader_Get(id)->errorText;
  }
  // Stage 0 is the vertex text and 1 the fragment text. Each broken shader pairs one bad text with
  // a good one, so the stage shows which of the two was blamed.
  struct Case {
    int32_t id;
    uint8_t stage;
  } failures[] = {{kBrokenFragment, 1}, {kBrokenVertex, 0}};
  for (const Case& c : failures) {
    const Shader* s = Shader_Get(c.id);
    EXPECT_EQ(Call("shader_is_compiled", {Num(c.id)}).Real(), 0);
    EXPECT_TRUE(s->hasError);
    EXPECT_FALSE(s->errorText.empty());
    EXPECT_EQ(s->errorStage, c.stage) << s->errorText;
    EXPECT_EQ(s->program, nullptr);
    // kCoreVertex does declare rz_Matrices, yet the lookup gives -1 for the shader with the broken
    // fragment: without a linked program there is no uniform list.
    EXPECT_EQ(Call("shader_get_uniform", {Num(c.id), Str("rz_Matrices")}).Real(), -1);
  }
}

TEST_F(shader_GL, UniformsAreListedByNameAndSamplersGetTheirUnits) {
  const double mode = Call("shader_get_uniform", {Num(kUniforms), Str("u_mode")}).Real();
  const double pair = Call("shader_get_uniform", {Num(kUniforms), Str("u_pair")}).Real();
  const double tint = Call("shader_get_uniform", {Num(kUniforms), Str("u_tint")}).Real();
  EXPECT_GE(mode, 0);
  // Ids follow the names' alphabetical order, not the order of declaration, in which u_tint comes
  // first.
  EXPECT_LT(mode, pair);
  EXPECT_LT(pair, tint);
  EXPECT_EQ(Call("shader_get_sampler_index", {Num(kUniforms), Str("rz_BaseTexture")}).Real(), 0);
  EXPECT_EQ(Call("shader_get_sampler_index", {Num(kUniforms), Str("u_palette")}).Real(), 1);
  const Shader* s = Shader_Get(kUniforms);
  ASSERT_NE(s->program, nullptr);
  // The id returned by the builtin is also the index into the program's uniform list. A vec3[2]
  // takes one register per element, so it has 2 registers.
  const ShaderUniform& p = s->program->uniforms[static_cast<size_t>(pair)];
  EXPECT_EQ(p.columns, 3u);
  EXPECT_EQ(p.rows, 1u);
  EXPECT_EQ(p.elements, 2u);
  EXPECT_EQ(p.registerCount, 2u);
  EXPECT_FALSE(p.vertex);
  const ShaderUniform& m = s->program->uniforms[static_cast<size_t>(s->builtin[kShaderMatrices])];
  // Five mat4 values of four registers each make 20.
  EXPECT_EQ(m.registerCount, 20u);
  EXPECT_TRUE(m.vertex);
}

TEST_F(shader_GL, AColourSwapShaderDrawsPixelExact) {
  // An 8 x 8 page of distinct opaque colours.
  std::vector<uint32_t> page(64);
  for (uint32_t y = 0; y < 8; ++y) {
    // Red is always larger than blue, so a missing swap shows at every texel. At x = 3, y = 2 the
    // texel is 0xFF70401B and its swapped form 0xFF1B4070.
    for (uint32_t x = 0; x < 8; ++x) page[y * 8 + x] = 0xFF000000u | (x * 32 + 16) << 16 | (y * 32) << 8 | (x * 8 + 3);
  }
  const int32_t tex = Texture_Create(8, 8, reinterpret_cast<uint8_t*>(page.data()), 64 * 4);
  ASSERT_GE(tex, 0);
  // Three draws under different shaders share one flush, so each quad must come out with the
  // shader that was current when it was drawn. The last, with no user shader, is the control.
  Call("shader_set", {Num(kSwapCore)});
  EXPECT_TRUE(Texture_Draw(tex, 4, 4));
  Call("shader_set", {Num(kSwapCompat)});
  EXPECT_TRUE(Texture_Draw(tex, 20, 4));
  Call("shader_reset");
  EXPECT_TRUE(Texture_Draw(tex, 36, 4));
  GraphicsFlush();
  EXPECT_EQ(TakeReportedError(), "");

  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const uint32_t texel = page[static_cast<size_t>(y * 8 + x)];
      ASSERT_EQ(Pixel(4 + x, 4 + y), SwapRedBlue(texel)) << x << "," << y;
      ASSERT_EQ(Pixel(20 + x, 4 + y), SwapRedBlue(texel)) << x << "," << y;
      ASSERT_EQ(Pixel(36 + x, 4 + y), texel) << x << "," << y;
    }
  }
  // The golden covers the whole target, so it also catches stray pixels outside the three quads.
  GoldenImage got;
  ASSERT_TRUE(GLTest_ReadBack(kWidth, kHeight, &got));
  EXPECT_EQ(Golden_Compare("shader_colour_swap", got), "");
  Texture_Free(tex);
}

TEST_F(shader_GL, UniformValuesArriveAsPacked) {
  std::vector<uint32_t> white(4, 0xFFFFFFFFu);
  const int32_t tex = Texture_Create(2, 2, reinterpret_cast<uint8_t*>(white.data()), 16);
  ASSERT_GE(tex, 0);
  Call("shader_set", {Num(kUniforms)});
  const double move = Call("shader_get_uniform", {Num(kUniforms), Str("u_move")}).Real();
  const double mode = Call("shader_get_uniform", {Num(kUniforms), Str("u_mode")}).Real();
  const double tint = Call("shader_get_uniform", {Num(kUniforms), Str("u_tint")}).Real();
  const double pair = Call("shader_get_uniform", {Num(kUniforms), Str("u_pair")}).Real();

  // A row-vector translation by (10, 5): the type-1 transposition makes it move the quad.
  RValue m = Undef();
  // Indices 0, 5, 10 and 15 are the diagonal; 12 and 13 below are the x and y of the last row.
  for (int32_t i = 0; i < 16; ++i) Put(&m, i, Num(i % 5 == 0 ? 1 : 0));
  Put(&m, 12, Num(10));
  Put(&m, 13, Num(5));
  Call("shader_set_uniform_matrix_array", {Num(move), m});

  struct Case {
    int32_t mode;
    int32_t x;
    uint32_t expected;
  } cases[] = {
      {0, 0, 0xFF339966u},  // the tint: (0.2, 0.6, 0.4, 0) with the fourth value left 0
      {1, 8, 0xFFFF3300u},  // u_pair[0]
      {2, 16, 0xFF0033FFu},  // u_pair[1]
  };
  // Mode 0 adds the fourth component to the other three, so anything but 0 there would brighten
  // the expected 0x33, 0x99, 0x66.
  Call("shader_set_uniform_f", {Num(tint), Num(0.2), Num(0.6), Num(0.4)});
  RValue values = Undef();
  // The values split into threes: (1, 0.2, 0) gives 0xFF3300 and (0, 0.2, 1) gives 0x0033FF.
  const double six[] = {1, 0.2, 0, 0, 0.2, 1};
  for (int32_t i = 0; i < 6; ++i) Put(&values, i, Num(six[i]));
  Call("shader_set_uniform_f_array", {Num(pair), values});
  for (const Case& c : cases) {
    Call("shader_set_uniform_i", {Num(mode), Num(c.mode)});
    EXPECT_TRUE(Texture_Draw(tex, c.x, 0));
    // Flushing inside the loop issues each draw while u_mode still holds its case's value.
    GraphicsFlush();
  }
  EXPECT_EQ(TakeReportedError(), "");
  for (const Case& c : cases) {
    // The two reads are opposite corners of the moved 2 x 2 quad.
    EXPECT_EQ(Pixel(c.x + 10, 5), c.expected) << c.mode;
    EXPECT_EQ(Pixel(c.x + 11, 6), c.expected) << c.mode;
    EXPECT_EQ(Pixel(c.x, 0), 0xFF000000u) << c.mode;  // nothing where the quad was without the move
  }
  Texture_Free(tex);
}

TEST_F(shader_GL, TheAlphaTestAppliesToWhatAUserShaderWrites) {
  std::vector<uint32_t> white(4, 0xFFFFFFFFu);
  const int32_t tex = Texture_Create(2, 2, reinterpret_cast<uint8_t*>(white.data()), 16);
  ASSERT_GE(tex, 0);
  Graphics_SetAlphaTest(true);
  Graphics_SetAlphaTestRef(128);
  Call("shader_set", {Num(kUniforms)});
  const double mode = Call("shader_get_uniform", {Num(kUniforms), Str("u_mode")}).Real();
  const double tint = Call("shader_get_uniform", {Num(kUniforms), Str("u_tint")}).Real();
  const double move = Call("shader_get_uniform", {Num(kUniforms), Str("u_move")}).Real();
  RValue identity = Undef();
  for (int32_t i = 0; i < 16; ++i) Put(&identity, i, Num(i % 5 == 0 ? 1 : 0));
  // GL uniforms start at zero, and a zero u_move would collapse the quad to nothing, so the
  // identity has to be set.
  Call("shader_set_uniform_matrix_array", {Num(move), identity});
  Call("shader_set_uniform_i", {Num(mode), Num(4)});
  // 0.25 * 255 rounds to 64, below the reference of 128; the second quad's alpha of 255 passes.
  Call("shader_set_uniform_f", {Num(tint), Num(1), Num(1), Num(1), Num(0.25)});
  EXPECT_TRUE(Texture_Draw(tex, 0, 0));
  GraphicsFlush();
  Call("shader_set_uniform_f", {Num(tint), Num(1), Num(1), Num(1), Num(1)});
  EXPECT_TRUE(Texture_Draw(tex, 4, 0));
  GraphicsFlush();
  // The test is switched off only after both quads are flushed, since they have to be issued while
  // it is on.
  Graphics_SetAlphaTest(false);
  GraphicsFlush();
  EXPECT_EQ(TakeReportedError(), "");
  EXPECT_EQ(Pixel(0, 0), 0xFF000000u);  // alpha 64 fails the test
  EXPECT_EQ(Pixel(4, 0), 0xFFFFFFFFu);
  Texture_Free(tex);
}

}  // namespace
