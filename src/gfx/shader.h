// Shaders from the archive's SHDR chunk: the table, compilation into device programs, uniform and
// sampler lookups by name, the uniform setters on the current shader, and the shader builtins.
//
// Uniform values travel as 4-component constant registers (see DeviceUniformDesc): a setter fills
// the registers of a uniform and the device turns them into the program's uniform values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Matrix;

struct ShaderUniform {
  std::string name;
  bool vertex = false;
  uint32_t registerIndex = 0;
  uint32_t registerCount = 0;
  uint32_t uniformClass = 0;
  uint32_t type = 0;
  uint32_t bytes = 0;
  uint32_t columns = 1;
  uint32_t rows = 1;
  uint32_t size = 1;  // columns x rows
  uint32_t elements = 1;
};

struct ShaderProgram {
  uint32_t device = 0;  // the device's program handle
  std::vector<ShaderUniform> uniforms;
};

// The source texts an SHDR entry carries, in entry order.
enum ShaderText : int32_t {
  kShaderGLSLESVertex = 0,
  kShaderGLSLESFragment,
  kShaderGLSLVertex,
  kShaderGLSLFragment,
  kShaderHLSLVertex,
  kShaderHLSLFragment,
  kShaderFurther1,
  kShaderFurther2,
  kShaderTextCount,
};

// The uniforms every shader may declare and the runner fills when it becomes current.
enum ShaderBuiltinUniform : int32_t {
  kShaderMatrices = 0,
  kShaderLightsDirection,
  kShaderLightsPosRange,
  kShaderLightsColour,
  kShaderAmbientColour,
  kShaderLightingEnabled,
  kShaderBuiltinCount,
};

struct Shader {
  int32_t index = -1;
  const char* name = nullptr;
  int32_t type = 1;
  const char* texts[kShaderTextCount] = {};
  const uint8_t* precompiled[4] = {};
  int32_t precompiledSize[4] = {};
  const uint8_t* further[2] = {};
  bool hasError = false;  // the error text below is set: the shader cannot be used
  std::string errorText;
  uint8_t errorStage = 0;  // 0 vertex, 1 fragment
  std::vector<const char*> attributes;
  ShaderProgram* program = nullptr;
  int32_t baseSampler = -1;  // the register of rz_BaseTexture
  int32_t builtin[kShaderBuiltinCount] = {-1, -1, -1, -1, -1, -1};
};

// The SHDR chunk reader (an archive chunk reader): replaces the table with the chunk's shaders and
// compiles each. False only when the chunk does not fit the image (the archive is damaged then).
bool Shader_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
struct ShaderSource {
  const char* name = nullptr;
  int32_t type = 1;
  const char* texts[kShaderTextCount] = {};
  const uint8_t* precompiled[4] = {};
  int32_t precompiledSize[4] = {};
  const uint8_t* further[2] = {};
  std::vector<const char*> attributes;
};
Shader* Shader_Add(const ShaderSource& source);
bool Shader_Compile(Shader* s);
// Deletes every shader and its device program; nothing is current afterwards.
void Shader_FreeAll();

int32_t Shader_Count();
Shader* Shader_Get(int32_t id);
bool Shader_Exists(int32_t id);
int32_t Shader_FindByName(const char* name);

void Shader_Request(Shader* s);
void Shader_Apply();
void Shader_Bind(Shader* s);
Shader* Shader_Current();
Shader* Shader_Requested();
bool Shader_Pending();

int32_t Shader_FindUniform(const Shader* s, const char* name);
int32_t Shader_FindSampler(const Shader* s, const char* name);

// Setters on the current shader: false for a negative or unknown uniform id or without a current
// shader with a program. Writes never reach past the uniform's own registers.
bool ShaderSetUniformF(int32_t uniform, int32_t count, const double values[4]);
bool ShaderSetUniformI(int32_t uniform, int32_t count, const double values[4]);
bool ShaderSetUniformB(int32_t uniform, int32_t count, const double values[4]);
bool ShaderSetUniformFArray(int32_t uniform, int32_t count, const float* values);
bool ShaderSetUniformIArray(int32_t uniform, int32_t count, const int32_t* values);
bool ShaderSetUniformMatrix(int32_t uniform, int32_t matrices, const float* values);

// The sampler register the batcher binds each batch's texture to: the current shader's
// rz_BaseTexture register, 0 without a shader.
int32_t Shader_BaseSamplerRegister();

// What a shader becomes current with besides the matrices: the eight lights, the ambient colour and
// the lighting switch. The lights install their source; without one everything is off and black.
struct ShaderLights {
  float direction[32] = {};  // 8 x {x, y, z, w}
  float posRange[32] = {};   // 8 x {x, y, z, range}
  float colour[32] = {};     // 8 x {r, g, b, a}
  bool on[8] = {};
  uint32_t ambient = 0;  // red in the low byte, then green, blue, alpha
  bool enabled = false;
};

// Registers the shader builtins, then texture_set_stage and the texel sizes.
void Shader_RegisterFunctions();
// The current shader's matrix uniforms get all five matrices, whenever one changes.
void Shader_UploadMatrices(const Matrix* five);
// A shader's name ("" when none), for the "resource" object.
const char* Shader_NameOf(int32_t id);
