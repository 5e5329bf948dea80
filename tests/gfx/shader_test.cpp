// Shaders against the recording device: the SHDR chunk, compile results, lookups by name, the
// register packing of every setter and the shader builtins' checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/lights.h"
#include "gfx/render_state_cache.h"
#include "gfx/recording_device.h"
#include "gfx/lights.h"
#include "gfx/shader.h"
#include "gfx/transform.h"
#include "runtime/builtin.h"
#include "runtime/constants.h"
#include "runtime/value.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"
#include "tools/archive_writer.h"

using namespace vm;

namespace {

// Checks the shader table and the shader builtins against a device that records calls and constant
// writes instead of drawing. Tests build an archive from shader specs, load its SHDR chunk, act
// through Call and compare the recorded registers and values. Uniform describes one uniform as the
// device would report it after a compile, and TestUniforms gives the same sixteen to each program,
// so a uniform's id is its index there and its register is the number written in its entry. The
// device pointer, current shader and light table are global, so the fixture and the light tests
// reset what they touch. Recorded writes must be cleared before a step whose own writes are
// counted.
DeviceUniformDesc Uniform(const char* name, uint32_t reg, uint32_t type, uint32_t columns, uint32_t rows,
                          uint32_t elements) {
  DeviceUniformDesc d;
  d.name = name;
  d.vertex = true;
  d.registerIndex = reg;
  // A sampler takes one register per element, other types one per row and element: rz_Matrices
  // takes 4 * 5 = 20, which is why u_colour starts at 20.
  d.registerCount = type == kDevUniformSampler ? elements : rows * elements;
  d.type = type;
  // The order of the checks matters: samplers are sorted out first, then more than one row makes a
  // matrix, and only a single row is judged by its columns.
  d.uniformClass = type == kDevUniformSampler ? kDevUniformObject
                   : rows > 1                  ? kDevUniformMatrixRows
                   : columns > 1               ? kDevUniformVector
                                               : kDevUniformScalar;
  d.columns = columns;
  d.rows = rows;
  d.elements = elements;
  // Bytes count the bare components without register padding: u_pair has 3 * 1 * 2 * 4 = 24 bytes
  // although it occupies two four-component registers.
  d.bytes = columns * rows * elements * 4;
  return d;
}

// Uniform ids are their places in this list.
enum : int32_t { kMatrices = 0, kColour, kPair, kMat, kTintPrefixed, kTint, kCount, kOn, kBase, kMat3, kPalette };

// Samplers are numbered apart from the constants, so rz_BaseTexture can sit at 2 inside the range
// of rz_Matrices. Constant registers must not overlap: each eight-element light array starts 8
// after the one before. Inserting an entry shifts the ids after it, so the enum and the literal
// ids in the tests must follow.
std::vector<DeviceUniformDesc> TestUniforms() {
  return {
      Uniform("rz_Matrices", 0, kDevUniformFloat, 4, 4, 5),
      Uniform("u_colour", 20, kDevUniformFloat, 4, 1, 1),
      Uniform("u_pair", 21, kDevUniformFloat, 3, 1, 2),
      Uniform("u_mat", 23, kDevUniformFloat, 4, 4, 1),
      Uniform("_u_tint", 27, kDevUniformFloat, 4, 1, 1),
      Uniform("u_tint", 28, kDevUniformFloat, 4, 1, 1),
      Uniform("u_count", 29, kDevUniformInt, 1, 1, 1),
      Uniform("u_on", 30, kDevUniformBool, 1, 1, 1),
      Uniform("rz_BaseTexture", 2, kDevUniformSampler, 1, 1, 1),
      Uniform("u_mat3", 31, kDevUniformFloat, 3, 3, 1),
      Uniform("u_palette", 3, kDevUniformSampler, 1, 1, 1),
      Uniform("rz_AmbientColour", 40, kDevUniformFloat, 4, 1, 1),
      Uniform("rz_Lights_Colour", 41, kDevUniformFloat, 4, 1, 8),
      Uniform("rz_Lights_Direction", 49, kDevUniformFloat, 4, 1, 8),
      Uniform("rz_Lights_PosRange", 57, kDevUniformFloat, 4, 1, 8),
      Uniform("rz_LightingEnabled", 65, kDevUniformBool, 1, 1, 1),
  };
}

// A one-row array of the values; with none, an array whose row is empty.
RValue MakeArray(std::initializer_list<double> values) {
  RValue v = Undef();
  if (values.size() == 0) {
    // The value is tagged as an array by hand, since there are no elements to store that would
    // turn it into one.
    v.kind = VALUE_ARRAY;
    v.arr = Array_Create(&v);
    return v;
  }
  MakeRow(&v, values);
  return v;
}

// The message of the last reported error without the report around it; "" when none.
std::string Reported() {
  const std::string text = TakeReportedError();
  // The marker is four characters long, hence the + 4. Text without the marker is taken from its
  // start, and text without a closing "\n#" runs to its end, so an unfamiliar report still shows
  // up in a failed comparison.
  size_t start = text.find(":\n\n\n");
  start = start == std::string::npos ? 0 : start + 4;
  const size_t end = text.find("\n#", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Fills both GLSL texts and one HLSL text and leaves the other slots as they are, so tests can
// tell a stored text from an absent one.
lumarc::ShaderSpec Spec(const char* name, uint32_t type = 1) {
  lumarc::ShaderSpec s;
  s.name = name;
  s.type = type;
  s.texts[kShaderGLSLVertex] = "void main() {}";
  s.texts[kShaderGLSLFragment] = "void main() {}";
  s.texts[kShaderHLSLVertex] = "hlsl vertex";
  return s;
}

// Installs the recording device as the global one for each test and offers the steps the tests
// share: Load builds and reads an archive, UseOne goes on to a current shader with empty
// recordings, and OnlyWrite takes the single write that followed.
class shader_Table : public testing::Test {
 protected:
  void SetUp() override {
    g_Device = &device_;
    GPUState::Reset();
    // The uniform list must be in place before a Load, because programs are created while the
    // chunk is read.
    device_.programUniforms = TestUniforms();
    BuiltinFunction_FreeAll();
    // With this lookup installed, Constant_ResolveName can turn a shader's name into its id.
    Constant_SetAssetLookup(kAssetShader, &Shader_FindByName);
    Shader_RegisterFunctions();
  }
  void TearDown() override {
    // Shaders are freed while g_Device still points at the recorder, so releasing their programs
    // has a device to go to. The pointer is cleared last because device_ ends with the fixture.
    Shader_FreeAll();
    Graphics_Batch_FreeAll();
    BuiltinFunction_FreeAll();
    g_Device = nullptr;
  }
  // Builds an archive holding the shaders and hands its SHDR chunk to the reader.
  bool Load(const std::vector<lumarc::ShaderSpec>& shaders) {
    lumarc::ArchiveWriter w;
    w.Shaders(shaders);
    w.Strings();
    std::string error;
    // Starting from an empty archive keeps a second Load from mixing with the first. The result
    // stays in the member so that a test can copy and alter its bytes.
    archive_ = lumarc::BuiltArchive{};
    EXPECT_TRUE(w.Build(&archive_, &error)) << error;
    return LoadChunk(archive_.bytes);
  }
  // Takes the chunk's place from archive_ but the bytes from the argument, so a changed copy can
  // be read as long as its layout is the same. Without a SHDR chunk the result is false.
  bool LoadChunk(const std::vector<uint8_t>& image) {
    for (const lumarc::ChunkPlacement& c : archive_.chunks) {
      if (c.tag == "SHDR") return Shader_LoadChunk(image.data() + c.dataOffset, c.size, image.data(), image.size());
    }
    return false;
  }
  // Loads one type-1 shader and makes it current.
  void UseOne(uint32_t type = 1) {
    ASSERT_TRUE(Load({Spec("shd", type)}));
    Call("shader_set", {Num(0)});
    ASSERT_EQ(Shader_Current(), Shader_Get(0));
    // Making the shader current has already uploaded matrices and lights. Dropping those records
    // lets OnlyWrite see just what the test causes.
    device_.constantWrites.clear();
    device_.calls.clear();
  }
  // The values of the only constant write since the last clear.
  std::vector<double> OnlyWrite(char kind, uint32_t first) {
    EXPECT_EQ(device_.constantWrites.size(), 1u);
    // EXPECT_EQ does not stop the function, so this return keeps a wrong count from indexing an
    // empty list.
    if (device_.constantWrites.size() != 1) return {};
    // The write is copied because the clear on the next line destroys the recorded one. Clearing
    // here lets tests chain setter and check without any step between them.
    const RecordingDevice::ConstantWrite w = device_.constantWrites[0];
    device_.constantWrites.clear();
    EXPECT_EQ(w.kind, kind);
    EXPECT_EQ(w.first, first);
    return w.values;
  }

  RecordingDevice device_;
  ScriptErrorCatcher errors_;
  lumarc::BuiltArchive archive_;
};

TEST_F(shader_Table, ChunkEntriesBecomeShadersInOrderSkippingEmptySlots) {
  lumarc::ShaderSpec absent = Spec("gone");
  // The absent slot gets no id: "plain" moves up to 1 and "v1" to 2.
  absent.present = false;
  lumarc::ShaderSpec plain = Spec("plain", 3);
  plain.extensionVersion = -1;
  plain.attributes = {"in_Position"};
  lumarc::ShaderSpec v1 = Spec("v1");
  v1.extensionVersion = 1;
  ASSERT_TRUE(Load({Spec("first"), absent, plain, v1}));
  ASSERT_EQ(Shader_Count(), 3);
  EXPECT_STREQ(Shader_Get(0)->name, "first");
  EXPECT_STREQ(Shader_Get(1)->name, "plain");
  EXPECT_EQ(Shader_Get(1)->type, 3);
  EXPECT_EQ(Shader_Get(0)->type, 1);  // bit 31 marks the extension block only
  ASSERT_EQ(Shader_Get(1)->attributes.size(), 1u);
  EXPECT_STREQ(Shader_Get(1)->attributes[0], "in_Position");
  // Spec sets no attributes, so the three come from the defaults of ShaderSpec.
  EXPECT_EQ(Shader_Get(0)->attributes.size(), 3u);
  EXPECT_STREQ(Shader_Get(2)->texts[kShaderHLSLVertex], "hlsl vertex");
  EXPECT_EQ(Shader_Get(2)->texts[kShaderGLSLESVertex], nullptr);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Shader_Get(i)->index, i);
  EXPECT_EQ(Shader_FindByName("v1"), 2);
  EXPECT_EQ(Shader_FindByName("gone"), -1);
  // Names are matched with case.
  EXPECT_EQ(Shader_FindByName("V1"), -1);
  RValue found = Undef();
  EXPECT_TRUE(Constant_ResolveName("plain", &found));
  EXPECT_EQ(found.real, 1);
  EXPECT_FALSE(Shader_Exists(3));
  // One program is created per present shader; the empty slot causes no device call.
  EXPECT_EQ(device_.Matching("CreateShaderProgram").size(), 3u);

  // A new chunk replaces the table and releases the programs.
  ASSERT_TRUE(Load({Spec("only")}));
  EXPECT_EQ(Shader_Count(), 1);
  EXPECT_EQ(device_.Matching("ReleaseShaderProgram").size(), 3u);
}

// Each case overwrites one 32-bit word in a fresh copy of a good image and expects the loader to
// refuse it. Starting from an image that has just loaded shows that the changed word is the cause.
TEST_F(shader_Table, ChunksThatDoNotFitTheImageAreRefused) {
  ASSERT_TRUE(Load({Spec("a"), Spec("b")}));
  uint32_t at = 0;
  for (const lumarc::ChunkPlacement& c : archive_.chunks) {
    if (c.tag == "SHDR") at = c.dataOffset;
  }
  ASSERT_NE(at, 0u);
  // Words are stored with the low byte first: 0x01020304 becomes 04 03 02 01. The get below reads
  // them back the same way.
  auto put = [](std::vector<uint8_t>* image, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*image)[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto get = [](const std::vector<uint8_t>& image, size_t offset) {
    return uint32_t{image[offset]} | uint32_t{image[offset + 1]} << 8 | uint32_t{image[offset + 2]} << 16 |
           uint32_t{image[offset + 3]} << 24;
  };
  // The chunk starts with its entry count, followed by the entries' offsets, so at + 4 holds the
  // offset of the first entry, measured from the start of the image.
  const uint32_t entry = get(archive_.bytes, at + 4);
  const uint32_t past = static_cast<uint32_t>(archive_.bytes.size());
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
  } cases[] = {
      {"a count beyond the chunk", at, 1000},
      {"an entry outside the image", at + 4, past + 16},
      {"a name outside the image", entry, past + 1},
      {"a source text outside the image", entry + 16, past},
      {"an attribute count beyond the image", entry + 40, 0x40000000u},
      {"a precompiled block outside the image", entry + 48 + 12 + 4, 64},  // size of pair 1 with offset 0 is fine
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = archive_.bytes;
    put(&image, c.offset, c.value);
    // This case needs two words: the size of 64 from the table and an offset that leaves 8 bytes
    // before the end. Only together do they run past the image.
    if (std::string(c.what) == "a precompiled block outside the image") {
      put(&image, entry + 48 + 12, past - 8);  // pair 1's offset: 8 bytes before the end, 64 long
    }
    EXPECT_FALSE(LoadChunk(image)) << c.what;
  }
  // An empty chunk holds no shaders.
  const uint8_t none[1] = {0};
  EXPECT_TRUE(Shader_LoadChunk(none, 0, none, 1));
  EXPECT_EQ(Shader_Count(), 0);
}

TEST_F(shader_Table, FailedCompilesKeepTheirErrorAndApplyingThemIsFatal) {
  // The device now refuses every compile. The flag beside the message puts the error in the
  // fragment text, which the shader keeps as stage 1.
  device_.shaderResult = false;
  device_.shaderError = DeviceShaderError{"0:3(1): error: syntax error\n", true};
  lumarc::ShaderSpec empty = Spec("empty");
  empty.texts[kShaderGLSLFragment] = "";
  ASSERT_TRUE(Load({Spec("broken"), empty}));
  const Shader* broken = Shader_Get(0);
  EXPECT_TRUE(broken->hasError);
  EXPECT_EQ(broken->errorText, "0:3(1): error: syntax error\n");
  EXPECT_EQ(broken->errorStage, 1);
  EXPECT_EQ(broken->program, nullptr);
  EXPECT_EQ(Call("shader_get_uniform", {Num(0), Str("u_colour")}).Real(), -1);
  // The message differs from the device's, which shows that an empty text is caught before the
  // device's result is used.
  EXPECT_EQ(Shader_Get(1)->errorText, "Invalid shader");
  EXPECT_EQ(Call("shader_is_compiled", {Num(0)}).Real(), 0);
  EXPECT_EQ(Call("shader_is_compiled", {Num(1)}).Real(), 0);
  // Loading, querying and looking up report nothing for a broken shader; the error surfaces when
  // shader_set tries to apply it.
  EXPECT_EQ(Reported(), "");

  Call("shader_set", {Num(0)});
  // The full report is searched here, not the part Reported() cuts out.
  const std::string report = TakeReportedError();
  EXPECT_NE(report.find("FATAL ERROR in Fragment Shader compilation"), std::string::npos) << report;
  EXPECT_NE(report.find("ShaderName: broken"), std::string::npos) << report;
  EXPECT_NE(report.find("syntax error"), std::string::npos) << report;
  // The broken shader never reaches the device as a program.
  EXPECT_TRUE(device_.Matching("SetShaderProgram").empty());
}

TEST_F(shader_Table, WithoutADeviceShadersLoadUncompiledAndUsable) {
  // The device is missing only while the chunk is read, so the shader is left without a program
  // and without a compile error.
  g_Device = nullptr;
  ASSERT_TRUE(Load({Spec("a")}));
  g_Device = &device_;
  EXPECT_EQ(Call("shader_is_compiled", {Num(0)}).Real(), 1);
  Call("shader_set", {Num(0)});
  EXPECT_EQ(Reported(), "");
  EXPECT_EQ(Call("shader_current").Real(), 0);
  // The shader counts as compiled and can become current, but with no program there are no
  // uniforms to find.
  EXPECT_EQ(Call("shader_get_uniform", {Num(0), Str("u_colour")}).Real(), -1);
}

TEST_F(shader_Table, LookupsTryTheUnderscoreNameFirst) {
  ASSERT_TRUE(Load({Spec("a")}));
  // The name with an underscore in front is tried before the name itself, so "u_tint" gives id 4
  // and not 5. For "_u_tint" the first try, "__u_tint", finds nothing and the exact name then
  // gives 4 as well. The uniform lookup answers an id, the sampler lookup a register.
  struct Case {
    const char* builtin;
    const char* name;
    double expected;
  } cases[] = {
      {"shader_get_uniform", "u_tint", kTintPrefixed},
      {"shader_get_uniform", "_u_tint", kTintPrefixed},
      {"shader_get_uniform", "u_colour", kColour},
      {"shader_get_uniform", "u_missing", -1},
      {"shader_get_uniform", "U_COLOUR", -1},
      {"shader_get_sampler_index", "rz_BaseTexture", 2},
      {"shader_get_sampler_index", "u_palette", 3},
      {"shader_get_sampler_index", "u_colour", 20},  // any uniform answers its register
      {"shader_get_sampler_index", "u_missing", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.builtin, {Num(0), Str(c.name)}).Real(), c.expected) << c.builtin << " " << c.name;
  }
  EXPECT_EQ(Shader_Get(0)->baseSampler, 2);
  EXPECT_EQ(Shader_Get(0)->builtin[kShaderMatrices], kMatrices);
  // 15 is the place of rz_LightingEnabled, the last entry of TestUniforms, for which the enum has
  // no name.
  EXPECT_EQ(Shader_Get(0)->builtin[kShaderLightingEnabled], 15);
  // A name too long for the lookup buffer is cut, not overrun.
  const std::string longName(5000, 'x');
  EXPECT_EQ(Call("shader_get_uniform", {Num(0), Str(longName.c_str())}).Real(), -1);
}

// With one shader loaded, 0 is the sole valid handle. Lookups answer a bad handle with -1, while
// shader_is_compiled answers 0, and both report it.
TEST_F(shader_Table, BadHandlesReportAndGiveTheDefault) {
  ASSERT_TRUE(Load({Spec("a")}));
  struct Case {
    const char* builtin;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"shader_get_uniform", {1}, -1},
      {"shader_get_uniform", {-1}, -1},
      {"shader_get_sampler_index", {7}, -1},
      {"shader_is_compiled", {-1}, 0},
      {"shader_is_compiled", {1}, 0},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double a : c.args) args.push_back(Num(a));
    // The lookups take a name after the handle. Passing a valid one leaves the handle as the thing
    // to refuse.
    if (c.args.size() == 1 && std::string(c.builtin) != "shader_is_compiled") args.push_back(Str("u_colour"));
    EXPECT_EQ(Call(c.builtin, args).Real(), c.expected) << c.builtin;
    EXPECT_EQ(Reported(), "Illegal shader handle") << c.builtin;
  }
  Call("shader_set", {Num(1)});
  EXPECT_EQ(Reported(), "Illegal shader handle");
  // shader_set takes -1 as a request for no shader, so the negative value that must be refused is
  // -2.
  Call("shader_set", {Num(-2)});
  EXPECT_EQ(Reported(), "Illegal shader handle");
  EXPECT_EQ(Call("shader_current").Real(), -1);
}

TEST_F(shader_Table, SetResetAndTheCurrentShader) {
  ASSERT_TRUE(Load({Spec("a"), Spec("b")}));
  Call("shader_set", {Num(1)});
  EXPECT_EQ(Call("shader_current").Real(), 1);
  // The log numbers the programs from 1 in order of creation, so shader 1 appears as program 2,
  // and 0 means no program.
  EXPECT_EQ(device_.Matching("SetShaderProgram"), std::vector<std::string>{"SetShaderProgram 2"});

  // Setting the current shader again does nothing at all.
  device_.calls.clear();
  device_.constantWrites.clear();
  Call("shader_set", {Num(1)});
  EXPECT_TRUE(device_.calls.empty());

  // shader_reset takes no argument: with one it reports and keeps the shader.
  Call("shader_reset", {Num(0)});
  EXPECT_EQ(Reported(), "shader_set: Illegal argument count");
  EXPECT_EQ(Shader_Current(), Shader_Get(1));

  Call("shader_set", {Num(-1)});
  EXPECT_EQ(Shader_Current(), nullptr);
  EXPECT_EQ(Call("shader_current").Real(), -1);
  EXPECT_EQ(device_.Matching("SetShaderProgram"), std::vector<std::string>{"SetShaderProgram 0"});
  // With no shader current the base sampler register falls back to 0; with one of these shaders it
  // would be 2.
  EXPECT_EQ(Shader_BaseSamplerRegister(), 0);

  Call("shader_set", {Num(0)});
  device_.calls.clear();
  Call("shader_reset");
  EXPECT_EQ(Reported(), "");
  EXPECT_EQ(Shader_Current(), nullptr);
  EXPECT_EQ(device_.Matching("SetShaderProgram"), std::vector<std::string>{"SetShaderProgram 0"});
}

// Follows one view matrix through three stages: the upload when the shader is set, the repeat when
// the matrix changes, and a batch that has to find the shader's own sampler.
TEST_F(shader_Table, ApplyingUploadsTheMatricesAndBindsBatchesToTheBaseSampler) {
  ASSERT_TRUE(Load({Spec("a")}));
  Matrix view;
  Matrix_Identity(&view);
  view.at(3, 0) = 7;  // a translation: row 3 of the row-vector matrix
  Graphics_SetViewport(0, 0, 64, 32);
  Transform_SetMatrix(kMatrixView, view);
  Call("shader_set", {Num(0)});
  ASSERT_FALSE(device_.constantWrites.empty());
  // The matrices are the first thing written when a shader is applied, and the view is the first
  // of the five, so the translation is looked for in the leading 16 values.
  const RecordingDevice::ConstantWrite first = device_.constantWrites[0];
  EXPECT_EQ(first.kind, 'F');
  EXPECT_EQ(first.first, 0u);
  ASSERT_EQ(first.values.size(), 80u);  // five matrices of four registers
  // A type-1 shader receives each matrix transposed: the translation ends in component 3.
  EXPECT_EQ(first.values[0 * 4 + 3], 7.0);
  EXPECT_EQ(first.values[3 * 4 + 0], 0.0);
  EXPECT_EQ(Shader_BaseSamplerRegister(), 2);

  // A matrix change while the shader is current uploads all five again.
  device_.constantWrites.clear();
  view.at(3, 0) = 9;
  // The upload happens inside this call, with no draw or flush needed to trigger it.
  Transform_SetMatrix(kMatrixView, view);
  ASSERT_EQ(device_.constantWrites.size(), 1u);
  EXPECT_EQ(device_.constantWrites[0].values[3], 9.0);

  // The batch texture goes to the shader's base sampler register.
  device_.calls.clear();
  // Texture 5 goes in with the batch, and the flush must bind it to register 2, where
  // rz_BaseTexture sits, and not to 0.
  void* v = Graphics_Batch_AllocVerts(4, 5, 24, 3);
  ASSERT_NE(v, nullptr);
  GraphicsFlush();
  EXPECT_EQ(device_.Matching("SetTexture"), std::vector<std::string>{"SetTexture 2 5"});
}

// Light 0 on in grey, light 1 off in white, light 7 with a range.
void SetTestLights() {
  LightTable_Reset();
  LightTable& t = g_LightTable;
  t.enabled[0] = 1;
  t.enabled[1] = 0;
  // Each direction and range component gets its own value, 1 to 4 and 10 to 13, so a wrong offset
  // in the upload would change the numbers.
  for (int32_t c = 0; c < 4; ++c) {
    t.colour[0][c] = 0.5f;
    t.colour[1][c] = 1.0f;
    t.direction[1][c] = static_cast<float>(c + 1);
    t.positionRange[7][c] = static_cast<float>(10 + c);
  }
  // Four different bytes make the channel order visible: the low byte 0x10 must arrive as the
  // first component and the high byte 0x80 as the last.
  t.ambient = static_cast<int32_t>(0x80402010u);
  t.lightingOn = 1;
}

TEST_F(shader_Table, ApplyingUploadsTheLightSetWithDisabledLightsBlack) {
  ASSERT_TRUE(Load({Spec("a")}));
  SetTestLights();
  Call("shader_set", {Num(0)});
  // The upload took place in shader_set, so the global table can be reset at once without changing
  // the recorded values.
  LightTable_Reset();
  // The light set is written as ambient, direction, colour, position with range, then the enabled
  // flag. Directions at 49 therefore come before colours at 41, and the indices below follow the
  // order of writing, not of registers.
  ASSERT_EQ(device_.constantWrites.size(), 6u);  // the matrices, then the light set in order
  const auto& w = device_.constantWrites;
  EXPECT_EQ(w[1].first, 40u);
  EXPECT_EQ(w[1].values, (std::vector<double>{0x10 / 255.0f, 0x20 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f}));
  EXPECT_EQ(w[2].first, 49u);
  // Index 4 is the first component of light 1. Its direction is sent even though the light is off;
  // switching a light off blackens its colour alone.
  EXPECT_EQ(w[2].values[4], 1.0);
  EXPECT_EQ(w[3].first, 41u);
  ASSERT_EQ(w[3].values.size(), 32u);
  EXPECT_EQ(w[3].values[0], 0.5);
  EXPECT_EQ(w[3].values[4], 0.0);  // light 1 is off
  EXPECT_EQ(w[4].first, 57u);
  // Light 7 starts at 7 * 4 = 28, so index 31 is its fourth component, set to 10 + 3.
  EXPECT_EQ(w[4].values[31], 13.0);
  EXPECT_EQ(w[5].kind, 'B');
  EXPECT_EQ(w[5].values, (std::vector<double>{1}));
}

TEST_F(shader_Table, TheLightTableIsWhatAShaderBecomesCurrentWith) {
  ASSERT_TRUE(Load({Spec("a")}));
  LightTable_Reset();
  Light_DefineDirection(2, 0, 0, 1, 0x0000FF);
  Light_EnableIndex(2, true);
  Light_SetAmbient(0x11223344);
  ShaderLights lights;
  Lights_FillShaderLights(&lights);
  EXPECT_TRUE(lights.on[2]);
  EXPECT_FALSE(lights.on[1]);
  // Lights are laid out flat with four values each, so light 2 starts at index 8. Comparing with
  // the table and not with literals leaves the colour conversion to the Light_ functions.
  EXPECT_EQ(lights.colour[2 * 4 + 0], g_LightTable.colour[2][0]);
  EXPECT_EQ(lights.direction[2 * 4 + 2], g_LightTable.direction[2][2]);
  EXPECT_EQ(lights.ambient, 0x11223344u);
  LightTable_Reset();
}

TEST_F(shader_Table, VectorSettersFillOneRegisterWithZerosBeyondTheCount) {
  UseOne();
  Call("shader_set_uniform_f", {Num(kColour), Num(0.5), Num(0.25)});
  EXPECT_EQ(OnlyWrite('F', 20), (std::vector<double>{0.5, 0.25, 0, 0}));
  // The fifth value is dropped, because a register holds four.
  Call("shader_set_uniform_f", {Num(kColour), Num(1), Num(2), Num(3), Num(4), Num(5)});
  EXPECT_EQ(OnlyWrite('F', 20), (std::vector<double>{1, 2, 3, 4}));
  // Values are cut towards zero, so -2.9 becomes -2 and not -3. The second value is sent although
  // the uniform is a scalar, since the setter fills a whole register.
  Call("shader_set_uniform_i", {Num(kCount), Num(2.9), Num(-2.9)});
  EXPECT_EQ(OnlyWrite('I', 29), (std::vector<double>{2, -2, 0, 0}));
  // 1e12 does not fit 32 bits and must arrive as the lowest int32 value.
  Call("shader_set_uniform_i", {Num(kCount), Num(1e12)});
  EXPECT_EQ(OnlyWrite('I', 29), (std::vector<double>{-2147483648.0, 0, 0, 0}));
  // Called directly, not through a builtin. The 3 has to arrive as it is, not reduced to 1.
  ASSERT_TRUE(ShaderSetUniformB(kOn, 1, std::vector<double>{3, 1, 1, 1}.data()));
  EXPECT_EQ(OnlyWrite('B', 30), (std::vector<double>{3}));  // one register: the uniform's size
  // Bad uniform ids write nothing.
  for (double bad : {-1.0, 16.0, 1000.0}) {
    Call("shader_set_uniform_f", {Num(bad), Num(1)});
    Call("shader_set_uniform_f_array", {Num(bad), MakeArray({1, 2, 3, 4})});
    Call("shader_set_uniform_matrix", {Num(bad)});
  }
  EXPECT_TRUE(device_.constantWrites.empty());
  EXPECT_EQ(Reported(), "");
}

TEST_F(shader_Table, ArraySettersPackGroupsIntoRegisters) {
  UseOne();
  // A vec3 fills three components of its register and the fourth is padded with 0, so the second
  // element starts at value 4 of the write, not 3.
  Call("shader_set_uniform_f_array", {Num(kPair), MakeArray({1, 2, 3, 4, 5, 6})});
  EXPECT_EQ(OnlyWrite('F', 21), (std::vector<double>{1, 2, 3, 0, 4, 5, 6, 0}));
  // Four values make one full group and a started one, whose missing components are sent as 0.
  Call("shader_set_uniform_f_array", {Num(kPair), MakeArray({1, 2, 3, 4})});
  EXPECT_EQ(OnlyWrite('F', 21), (std::vector<double>{1, 2, 3, 0, 4, 0, 0, 0}));
  Call("shader_set_uniform_i_array", {Num(kPair), MakeArray({7.9, 8, 9})});
  EXPECT_EQ(OnlyWrite('I', 21), (std::vector<double>{7, 8, 9, 0}));
  // Four values on a float4 go straight through.
  Call("shader_set_uniform_f_array", {Num(kColour), MakeArray({1, 2, 3, 4})});
  EXPECT_EQ(OnlyWrite('F', 20), (std::vector<double>{1, 2, 3, 4}));
  // A square matrix uniform of a type-1 shader gets its block transposed.
  Call("shader_set_uniform_f_array", {Num(kMat3), MakeArray({1, 2, 3, 4, 5, 6, 7, 8, 9})});
  // The nine values are three rows; each register receives a column, such as 1, 4, 7, padded to
  // four.
  EXPECT_EQ(OnlyWrite('F', 31), (std::vector<double>{1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0}));
}

TEST_F(shader_Table, ArraySettersAndMatricesNeverWritePastTheUniform) {
  UseOne();
  // u_pair has room for two groups of three, so of the hundred values only the first six may be
  // written.
  std::vector<double> many(100);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<double>(i + 1);
  RValue big = Undef();
  for (size_t i = 0; i < many.size(); ++i) Put(&big, static_cast<int32_t>(i), Num(many[i]));
  Call("shader_set_uniform_f_array", {Num(kPair), big});
  EXPECT_EQ(OnlyWrite('F', 21), (std::vector<double>{1, 2, 3, 0, 4, 5, 6, 0}));

  // Three matrices into a single float4x4: only its four registers are written.
  RValue three = Undef();
  for (int32_t i = 0; i < 48; ++i) Put(&three, i, Num(i));
  Call("shader_set_uniform_matrix_array", {Num(kMat), three});
  // Four registers of four values make 16; the 32 values of the other two matrices must not spill
  // into the uniforms that follow u_mat.
  EXPECT_EQ(OnlyWrite('F', 23).size(), 16u);
  // A whole matrix into a float4: one register.
  Call("shader_set_uniform_matrix", {Num(kColour)});
  EXPECT_EQ(OnlyWrite('F', 20).size(), 4u);
}

TEST_F(shader_Table, MatricesAreTransposedForTypeOneShadersOnly) {
  std::vector<double> m(16);
  for (int32_t i = 0; i < 16; ++i) m[static_cast<size_t>(i)] = i;
  std::vector<double> transposed(16);
  for (int32_t r = 0; r < 4; ++r) {
    // The element at row r and column c moves to row c and column r: 3, at row 0 and column 3,
    // ends at index 12.
    for (int32_t c = 0; c < 4; ++c) transposed[static_cast<size_t>(c * 4 + r)] = r * 4 + c;
  }
  for (uint32_t type : {1u, 2u}) {
    SCOPED_TRACE(type);
    UseOne(type);
    RValue a = Undef();
    // The four extra elements hold 99, so a stray one would stand out in the comparison.
    for (int32_t i = 0; i < 20; ++i) Put(&a, i, Num(i < 16 ? i : 99));  // 20 elements: one matrix
    Call("shader_set_uniform_matrix_array", {Num(kMat), a});
    EXPECT_EQ(OnlyWrite('F', 23), type == 1 ? transposed : m);
    // Freeing here lets the second type start with no shader left from the first.
    Shader_FreeAll();
  }
}

TEST_F(shader_Table, ArrayBuiltinsCheckTheirArray) {
  UseOne();
  // Something other than an array is refused for its type, an array without elements for its
  // count. A matrix needs 16 elements, so 15 is the longest array that must still be refused.
  struct Case {
    const char* builtin;
    RValue arg;
    const char* message;
  } cases[] = {
      {"shader_set_uniform_f_array", Num(3), "Illegal argument type"},
      {"shader_set_uniform_i_array", Str("x"), "Illegal argument type"},
      {"shader_set_uniform_matrix_array", Num(1), "Illegal argument type"},
      {"shader_set_uniform_f_array", MakeArray({}), "Illegal array count"},
      {"shader_set_uniform_i_array", MakeArray({}), "Illegal array count"},
      {"shader_set_uniform_matrix_array", MakeArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
       "Illegal array count"},
  };
  for (Case& c : cases) {
    // The uniform id is valid, so a refusal can come only from the array argument.
    Call(c.builtin, {Num(kColour), c.arg});
    EXPECT_EQ(Reported(), c.message) << c.builtin;
  }
  EXPECT_TRUE(device_.constantWrites.empty());
}

TEST_F(shader_Table, AUniformBuiltinAppliesAPendingShaderFirst) {
  ASSERT_TRUE(Load({Spec("a")}));
  // Requesting a shader leaves it pending and not yet current. The uniform call has to apply it
  // first, or the value would go to whichever shader was in force before.
  Shader_Request(Shader_Get(0));
  ASSERT_TRUE(Shader_Pending());
  Call("shader_set_uniform_f", {Num(kColour), Num(1)});
  EXPECT_FALSE(Shader_Pending());
  EXPECT_EQ(Shader_Current(), Shader_Get(0));
  ASSERT_FALSE(device_.constantWrites.empty());
  // Applying the shader writes matrices and lights of its own, so the uniform's register is looked
  // for in the last write.
  EXPECT_EQ(device_.constantWrites.back().first, 20u);
  EXPECT_EQ(Call("shaders_are_supported").Real(), 1);
  // The answer follows the device's present state and is not kept from the earlier call.
  device_.shadersSupported = false;
  EXPECT_EQ(Call("shaders_are_supported").Real(), 0);
}

}  // namespace
