/*
 * Keeps the table of shaders, builds them into device programs and feeds their uniforms.
 * Shader_LoadChunk parses the chunk and passes its entries through Shader_Add and, when there is a
 * device, Shader_Compile, which lists the uniforms the device reports. Choosing a shader takes two
 * steps: Shader_Request notes it, and Shader_Apply flushes, makes it current, binds it and fills
 * the built-in matrices and lights. Setters take an index into the uniform list of the current
 * shader, not of the requested one, so values for a new shader have to wait for Shader_Apply.
 */
#include "gfx/shader.h"
#include "gfx/lights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "archive/chunk_image.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/transform.h"
#include "runtime/console.h"
#include "runtime/constants.h"
#include "runtime/error.h"
#include "runtime/services.h"


namespace {

// Owns its shaders. A shader's id is its place here, and entries go away only all together in
// Shader_FreeAll, so ids hold until then.
std::vector<Shader*> g_Shaders;
Shader* g_Current = nullptr;
Shader* g_Requested = nullptr;
bool g_Pending = false;
int32_t g_BaseSampler = 0;

// The order has to match the indices used on builtin, because BuildUniforms stores the result for
// name b in builtin[b].
constexpr const char* kBuiltinNames[kShaderBuiltinCount] = {
    "rz_Matrices", "rz_Lights_Direction", "rz_Lights_PosRange", "rz_Lights_Colour", "rz_AmbientColour",
    "rz_LightingEnabled",
};

void FreeProgram(Shader* s) {
  if (s->program == nullptr) return;
  if (g_Device != nullptr && s->program->device != 0) g_Device->ReleaseShaderProgram(s->program->device);
  delete s->program;
  s->program = nullptr;
}

// The uniform a setter writes, or null when it cannot be written.
const ShaderUniform* WritableUniform(int32_t uniform) {
  // Refuses the -1 of a failed lookup, so setting a built-in the shader does not declare writes
  // nothing. The pointer reaches into the uniform list and holds until the program is rebuilt or
  // freed.
  if (uniform < 0 || g_Current == nullptr || g_Current->program == nullptr) return nullptr;
  const std::vector<ShaderUniform>& all = g_Current->program->uniforms;
  if (static_cast<size_t>(uniform) >= all.size()) return nullptr;
  return &all[static_cast<size_t>(uniform)];
}

// Reals to integers as the device's conversion does: toward zero, out of range to INT32_MIN.
int32_t Truncate(double d) {
  // The test is written so that NaN fails it as well. The lower bound lies one below INT32_MIN
  // because -2147483648.5 still truncates to a value that fits.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

void WriteF(const ShaderUniform& u, uint32_t registers, const float* values) {
  registers = std::min(registers, u.registerCount);
  if (registers > 0 && g_Device != nullptr) g_Device->SetShaderConstantF(u.vertex, u.registerIndex, values, registers);
}

void WriteI(const ShaderUniform& u, uint32_t registers, const int32_t* values) {
  registers = std::min(registers, u.registerCount);
  if (registers > 0 && g_Device != nullptr) g_Device->SetShaderConstantI(u.vertex, u.registerIndex, values, registers);
}

// Transposes each element's rows x rows block of registers in place.
template <typename T>
void TransposeBlocks(T* registers, uint32_t count, uint32_t n) {
  // Each register holds four values, so a 3 x 3 block swaps values 1 and 4, 2 and 8, 6 and 9 and
  // leaves the fourth column alone. Only cells above the diagonal start a swap, or each pair would
  // be swapped back; a partial block at the end is skipped.
  for (uint32_t base = 0; base + n <= count; base += n) {
    T* block = registers + static_cast<size_t>(base) * 4;
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t j = i + 1; j < n; ++j) std::swap(block[i * 4 + j], block[j * 4 + i]);
    }
  }
}

// The array setters' packing: groups of `columns` values fill the first components of consecutive
// registers, whole elements at a time, zeros elsewhere. The count is first clamped to what the
// uniform holds, so a long script array never writes past it.
template <typename T>
bool SetArray(int32_t uniform, int32_t count, const T* values, void (*write)(const ShaderUniform&, uint32_t, const T*)) {
  const ShaderUniform* u = WritableUniform(uniform);
  if (u == nullptr) return false;
  if (count <= 0 || values == nullptr || u->registerCount == 0) return true;
  const uint64_t capacity = uint64_t{u->columns} * u->rows * u->elements;
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(count), capacity));
  if (n == 0) return true;
  // Whole four-wide vectors already have the register layout, so they go out without a copy. A
  // count such as 6 needs its last register padded and takes the path below.
  if (u->columns == 4 && u->rows == 1 && n % 4 == 0) {
    write(*u, n / 4, values);
    return true;
  }
  const uint32_t perElement = u->columns * u->rows;
  // Rounded up to whole elements: 10 values for a 3 x 3 uniform make 2 elements and 6 registers,
  // of which 4 groups get values and the rest stay zero.
  const uint32_t elements = (n + perElement - 1) / perElement;
  const uint32_t registers = u->rows * elements;
  std::vector<T> packed(static_cast<size_t>(registers) * 4, T{});
  const uint32_t groups = (n + u->columns - 1) / u->columns;
  for (uint32_t g = 0; g < groups; ++g) {
    for (uint32_t c = 0; c < u->columns && g * u->columns + c < n; ++c) {
      packed[static_cast<size_t>(g) * 4 + c] = values[g * u->columns + c];
    }
  }
  // Square matrices of a type 1 shader are transposed after packing, when each group of values
  // sits in its own register.
  if (g_Current->type == 1 && u->rows == u->columns && u->rows >= 2) TransposeBlocks(packed.data(), registers, u->rows);
  write(*u, registers, packed.data());
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The table

void Shader_FreeAll() {
  if (g_Current != nullptr && g_Device != nullptr) g_Device->SetShaderProgram(0);
  for (Shader* s : g_Shaders) {
    FreeProgram(s);
    delete s;
  }
  g_Shaders.clear();
  g_Current = g_Requested = nullptr;
  g_Pending = false;
  g_BaseSampler = 0;
}

// Copies the text and data pointers, not what they point to, so that memory has to outlive the
// shader. The index is taken before the push, which makes it equal to the table position.
Shader* Shader_Add(const ShaderSource& source) {
  auto* s = new Shader();
  s->name = source.name;
  s->type = source.type;
  std::memcpy(s->texts, source.texts, sizeof s->texts);
  std::memcpy(s->precompiled, source.precompiled, sizeof s->precompiled);
  std::memcpy(s->precompiledSize, source.precompiledSize, sizeof s->precompiledSize);
  std::memcpy(s->further, source.further, sizeof s->further);
  s->attributes = source.attributes;
  s->index = static_cast<int32_t>(g_Shaders.size());
  g_Shaders.push_back(s);
  return s;
}

int32_t Shader_Count() { return static_cast<int32_t>(g_Shaders.size()); }

Shader* Shader_Get(int32_t id) {
  return id >= 0 && id < Shader_Count() ? g_Shaders[static_cast<size_t>(id)] : nullptr;
}

bool Shader_Exists(int32_t id) { return Shader_Get(id) != nullptr; }

int32_t Shader_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (const Shader* s : g_Shaders) {
    if (s->name != nullptr && std::strcmp(s->name, name) == 0) return s->index;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Compilation

namespace {

void BuildUniforms(Shader* s) {
  ShaderProgram* p = s->program;
  p->uniforms.clear();
  DeviceUniformDesc d;
  // The device is asked for uniforms from 0 until it returns false, and that order becomes the
  // handle the setters take.
  for (uint32_t i = 0; g_Device->GetShaderUniform(p->device, i, &d); ++i) {
    ShaderUniform u;
    u.name = d.name;
    u.vertex = d.vertex;
    u.registerIndex = d.registerIndex;
    u.registerCount = d.registerCount;
    u.uniformClass = d.uniformClass;
    u.type = d.type;
    u.bytes = d.bytes;
    // At least 1, because SetArray divides by columns and by columns times rows.
    u.columns = std::max<uint32_t>(d.columns, 1);
    u.rows = std::max<uint32_t>(d.rows, 1);
    u.size = u.columns * u.rows;
    u.elements = std::max<uint32_t>(d.elements, 1);
    p->uniforms.push_back(std::move(u));
  }
  s->baseSampler = Shader_FindSampler(s, "rz_BaseTexture");
  for (int32_t b = 0; b < kShaderBuiltinCount; ++b) s->builtin[b] = Shader_FindUniform(s, kBuiltinNames[b]);
}

}  // namespace

bool Shader_Compile(Shader* s) {
  if (s == nullptr || g_Device == nullptr) return false;
  const char* vertex = s->texts[kShaderGLSLVertex];
  const char* fragment = s->texts[kShaderGLSLFragment];
  // Leaves hasError as it was, unlike a failed compile; Shader_LoadChunk uses that to tell the two
  // apart.
  if (vertex == nullptr || vertex[0] == '\0' || fragment == nullptr || fragment[0] == '\0') return false;
  // The old program goes before the new one is tried, so a shader whose recompile fails has none.
  FreeProgram(s);
  DeviceShaderError error;
  const uint32_t program = g_Device->CreateShaderProgram(vertex, fragment, &error);
  if (program == 0) {
    s->hasError = true;
    s->errorText = error.text.empty() ? "Compile failed - result\n" : error.text;
    s->errorStage = error.fragment ? 1 : 0;
    DebugConsole.Output(error.fragment ? "Error in fragment shader \"%s\"\n\n %s\n" : "Error in vertex shader \"%s\":\n\n %s\n",
                        s->name != nullptr ? s->name : "", s->errorText.c_str());
    return false;
  }
  s->hasError = false;
  s->errorText.clear();
  s->program = new ShaderProgram();
  s->program->device = program;
  BuildUniforms(s);
  return true;
}

// The old table is emptied first, so an empty chunk or a malformed one does not leave earlier
// shaders in place. If an entry is bad, the load stops with false and the shaders added before it
// remain.
bool Shader_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  Shader_FreeAll();
  if (size == 0) return true;
  const ChunkImage img{image, imageSize};
  const uint64_t at = img.OffsetOf(data);
  uint32_t count = 0;
  if (at == UINT64_MAX || size < 4 || !img.U32(at, &count)) return false;
  if (count > (size - 4) / 4) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = 0;
    img.U32(at + 4 + 4ull * i, &entry);
    if (entry == 0) continue;
    ShaderSource src;
    uint32_t name = 0, type = 0, texts[kShaderTextCount] = {}, attributes = 0;
    // An entry holds the name at 0, the type at 4, the text offsets from 8, the attribute count at
    // 40 and the attribute offsets from 44. Offsets count from the start of the image, not of the
    // chunk.
    bool ok = img.U32(entry, &name) && img.U32(entry + 4ull, &type) && img.Text(name, &src.name);
    for (int32_t t = 0; ok && t < kShaderTextCount; ++t) {
      ok = img.U32(entry + 8ull + 4ull * t, &texts[t]) && img.Text(texts[t], &src.texts[t]);
    }
    ok = ok && img.U32(entry + 40ull, &attributes) && img.Fits(entry + 44ull, 4ull * attributes);
    for (uint32_t a = 0; ok && a < attributes; ++a) {
      uint32_t text = 0;
      const char* attribute = nullptr;
      ok = img.U32(entry + 44ull + 4ull * a, &text) && img.Text(text, &attribute);
      src.attributes.push_back(attribute);
    }
    // The top bit of type announces an extra block after the attributes: with 3 of them it starts
    // at entry + 56. Version 1 adds four offset and size pairs, version 2 two further pairs after
    // those; the bit is masked off before the type is stored.
    if (ok && (type & 0x80000000u) != 0) {
      const uint64_t ext = entry + 44ull + 4ull * attributes;
      uint32_t version = 0;
      ok = img.U32(ext, &version);
      for (int32_t k = 0; ok && version >= 1 && k < 4; ++k) {
        uint32_t offset = 0, bytes = 0;
        ok = img.U32(ext + 4 + 8ull * k, &offset) && img.U32(ext + 8 + 8ull * k, &bytes) && bytes <= INT32_MAX &&
             (offset == 0 || img.Fits(offset, bytes));
        src.precompiled[k] = offset != 0 ? image + offset : nullptr;
        src.precompiledSize[k] = static_cast<int32_t>(bytes);
      }
      for (int32_t k = 0; ok && version >= 2 && k < 2; ++k) {
        uint32_t offset = 0, kept = 0;
        ok = img.U32(ext + 36 + 8ull * k, &offset) && img.U32(ext + 40 + 8ull * k, &kept) && offset < imageSize;
        src.further[k] = offset != 0 ? image + offset : nullptr;
      }
    }
    if (!ok) return false;
    src.type = static_cast<int32_t>(type & 0x7FFFFFFFu);
    Shader* s = Shader_Add(src);
    // Without a device (-headless) nothing draws: the shader stays uncompiled but usable.
    if (g_Device == nullptr) continue;
    // A failure without hasError means a text is missing or empty; marking it here lets
    // Shader_Bind report it on use.
    if (!Shader_Compile(s) && !s->hasError) {
      DebugConsole.Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                          s->name != nullptr ? s->name : "");
      s->hasError = true;
      s->errorText = "Invalid shader";
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lookups

namespace {

int32_t FindUniformIndex(const Shader* s, const char* name) {
  if (s == nullptr || s->program == nullptr || name == nullptr) return -1;
  // A name declared with a leading underscore answers for the plain name first.
  char prefixed[1024];
  prefixed[0] = '_';
  const size_t n = strnlen(name, sizeof prefixed - 2);
  std::memcpy(prefixed + 1, name, n);
  prefixed[n + 1] = '\0';
  const std::vector<ShaderUniform>& all = s->program->uniforms;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].name == prefixed) return static_cast<int32_t>(i);
  }
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

int32_t Shader_FindUniform(const Shader* s, const char* name) { return FindUniformIndex(s, name); }

int32_t Shader_FindSampler(const Shader* s, const char* name) {
  const int32_t i = FindUniformIndex(s, name);
  return i < 0 ? -1 : static_cast<int32_t>(s->program->uniforms[static_cast<size_t>(i)].registerIndex);
}

// ---------------------------------------------------------------------------------------------
// Current shader

Shader* Shader_Current() { return g_Current; }
Shader* Shader_Requested() { return g_Requested; }
bool Shader_Pending() { return g_Pending; }
int32_t Shader_BaseSamplerRegister() { return g_BaseSampler; }

// Touches no device state. Asking for the current shader again clears pending, so a request that
// is taken back leaves nothing to apply.
void Shader_Request(Shader* s) {
  g_Requested = s;
  g_Pending = s != g_Current;
}

void Shader_Bind(Shader* s) {
  if (s != nullptr && s->hasError) {
    // A broken shader is reported under its own context, with the event context set aside and put
    // back afterwards. It returns before the device call, so the program bound earlier stays
    // bound.
    Error_SetShaderContext(ShaderErrorContext{s->name, s->errorStage == 1});
    const EventContext saved = Event_PushContext(EventContext{-1, -1, 0});
    Error_Report(s->errorText.c_str(), true);
    Event_PopContext(saved);
    return;
  }
  if (g_Device == nullptr) return;
  g_Device->SetShaderProgram(s != nullptr && s->program != nullptr ? s->program->device : 0);
}

void Shader_Apply() {
  // The order matters: the flush draws what is batched with the old shader, and g_Current has to
  // change before the setters below, which write to it. A shader without a program still becomes
  // current, and each setter then returns false.
  GraphicsFlush();
  g_Current = g_Requested;
  g_Pending = false;
  Shader_Bind(g_Current);
  if (g_Current == nullptr) {
    g_BaseSampler = 0;
    return;
  }
  const Shader* s = g_Current;
  ShaderSetUniformMatrix(s->builtin[kShaderMatrices], kMatrixCount, &g_Transform.matrices[0].m[0]);
  g_BaseSampler = s->baseSampler;
  ShaderLights lights;
  Lights_FillShaderLights(&lights);
  float colours[32];
  for (int32_t i = 0; i < 8; ++i) {
    // A light that is off gets its four colour components multiplied by 0, so the shader needs no
    // on flag.
    for (int32_t c = 0; c < 4; ++c) colours[i * 4 + c] = lights.colour[i * 4 + c] * (lights.on[i] ? 1.0f : 0.0f);
  }
  float ambient[4];
  // The lowest byte fills component 0: an ambient of 0x80FF gives 1.0, about 0.502, 0, 0.
  for (int32_t c = 0; c < 4; ++c) ambient[c] = static_cast<float>((lights.ambient >> (8 * c)) & 0xFF) / 255.0f;
  ShaderSetUniformFArray(s->builtin[kShaderAmbientColour], 4, ambient);
  ShaderSetUniformFArray(s->builtin[kShaderLightsDirection], 32, lights.direction);
  ShaderSetUniformFArray(s->builtin[kShaderLightsColour], 32, colours);
  ShaderSetUniformFArray(s->builtin[kShaderLightsPosRange], 32, lights.posRange);
  const double enabled[4] = {lights.enabled ? 1.0 : 0.0, 0, 0, 0};
  ShaderSetUniformB(s->builtin[kShaderLightingEnabled], 1, enabled);
}

// ---------------------------------------------------------------------------------------------
// Setters

namespace {

void FourValues(int32_t count, const double in[4], double out[4]) {
  for (int32_t i = 0; i < 4; ++i) out[i] = i < count && in != nullptr ? in[i] : 0.0;
}

}  // namespace

bool ShaderSetUniformF(int32_t uniform, int32_t count, const double values[4]) {
  const ShaderUniform* u = WritableUniform(uniform);
  if (u == nullptr) return false;
  double v[4];
  FourValues(count, values, v);
  const float f[4] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                      static_cast<float>(v[3])};
  WriteF(*u, 1, f);
  return true;
}

bool ShaderSetUniformI(int32_t uniform, int32_t count, const double values[4]) {
  const ShaderUniform* u = WritableUniform(uniform);
  if (u == nullptr) return false;
  double v[4];
  FourValues(count, values, v);
  const int32_t n[4] = {Truncate(v[0]), Truncate(v[1]), Truncate(v[2]), Truncate(v[3])};
  WriteI(*u, 1, n);
  return true;
}

bool ShaderSetUniformB(int32_t uniform, int32_t count, const double values[4]) {
  const ShaderUniform* u = WritableUniform(uniform);
  if (u == nullptr) return false;
  double v[4];
  FourValues(count, values, v);
  const int32_t n[4] = {Truncate(v[0]), Truncate(v[1]), Truncate(v[2]), Truncate(v[3])};
  // Here each value has a register of its own, so up to four registers are written, where the real
  // and integer setters put four values in one.
  const uint32_t registers = std::min<uint32_t>(u->registerCount, 4);
  if (registers > 0 && g_Device != nullptr) g_Device->SetShaderConstantB(u->vertex, u->registerIndex, n, registers);
  return true;
}

bool ShaderSetUniformFArray(int32_t uniform, int32_t count, const float* values) {
  return SetArray<float>(uniform, count, values, &WriteF);
}

bool ShaderSetUniformIArray(int32_t uniform, int32_t count, const int32_t* values) {
  return SetArray<int32_t>(uniform, count, values, &WriteI);
}

bool ShaderSetUniformMatrix(int32_t uniform, int32_t matrices, const float* values) {
  const ShaderUniform* u = WritableUniform(uniform);
  if (u == nullptr) return false;
  if (matrices <= 0 || values == nullptr) return true;
  // Only as many registers as the uniform has are copied and written.
  const uint32_t registers = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{4} * static_cast<uint32_t>(matrices),
                                                                      u->registerCount));
  if (registers == 0) return true;
  // The caller's values are const and the transpose works in place, so it runs on a copy. Five
  // matrices ask for 20 registers; a uniform with 16 takes the first four.
  std::vector<float> copy(values, values + static_cast<size_t>(registers) * 4);
  if (g_Current->type == 1 && u->rows == 4 && u->columns == 4) TransposeBlocks(copy.data(), registers, 4);
  WriteF(*u, registers, copy.data());
  return true;
}

// ---------------------------------------------------------------------------------------------

void Shader_UploadMatrices(const Matrix* five) {
  if (g_Current == nullptr) return;
  ShaderSetUniformMatrix(g_Current->builtin[kShaderMatrices], kMatrixCount, &five[0].m[0]);
}

// An unknown id and a nameless shader both give an empty string, so the result is not null.
const char* Shader_NameOf(int32_t id) {
  Shader* s = Shader_Get(id);
  return s != nullptr && s->name != nullptr ? s->name : "";
}
