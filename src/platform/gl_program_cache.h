// The GL device's programs: the default programs by variant, each built on first use, and the user
// shader programs with their uniform lists and constant registers. Uniforms are listed sorted by
// name; every non-sampler uniform owns rows x elements consecutive constant registers (a register
// is one row of a matrix), samplers own texture units: rz_BaseTexture unit 0, the others from 1 in
// list order. Every call wants the device's context current.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx_device.h"

namespace gldevice {

enum Attribute : GLuint { kAttrPosition = 0, kAttrNormal = 1, kAttrColour = 2, kAttrTexture = 3 };

struct Program {
  GLuint id = 0;
  GLint matrices = -1, pixelCentre = -1, lighting = -1, ambient = -1;
  GLint lightOn = -1, lightType = -1, lightColour = -1, lightPosition = -1, lightDirection = -1,
        lightAttenuation = -1;
  GLint fogSource = -1, baseTexture = -1, textured = -1, alphaTest = -1, alphaFunc = -1, alphaRef = -1;
  GLint fog = -1, fogColour = -1, fogStart = -1, fogEnd = -1;
  GLint lineEnds = -1, flipY = -1, sampleShift = -1;
  GLint clearAlpha = -1;
};

// The features a default program is built for.
enum Variant : uint32_t {
  kVariantFlat = 1,
  kVariantLighting = 2,
  kVariantFogDepth = 4,
  kVariantFogRange = 8,
  kVariantAlphaTest = 16,
  kVariantTextured = 32,
  kVariantOverClear = 64,
  kVariantSampleShift = 128,
  kVariantCount = 256
};

struct UserUniform {
  DeviceUniformDesc desc;
  GLint location = -1;
  GLenum glType = 0;
  bool dirty = false;
};

struct UserProgram {
  GLuint id = 0;  // 0: a released slot
  Program builtin;  // where the default programs' uniforms are, for those the texts use
  std::vector<UserUniform> uniforms;
  std::vector<uint32_t> words;  // 4 per register
  std::vector<uint8_t> isInt;   // per register: last written as integers
};

// A register word as the float it holds.
inline float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Sends a user program's registers written since its last draw.
void UploadRegisters(UserProgram* p);

class GLProgramCache {
 public:
  // The default program of a variant, built on first use; null when its build failed (said once on
  // standard error, and its draws are left out).
  const Program* Default(uint32_t variant);
  // Builds a variant now (the start-up's check that the driver takes the default texts): false with
  // the driver's words in *error. The other variants wait for their first draw.
  bool BuildNow(uint32_t variant, std::string* error);

  // A user program from the shader texts: its handle, 0 with the failure in *error.
  uint32_t Create(const char* vertexText, const char* fragmentText, DeviceShaderError* error);
  void Release(uint32_t program);
  UserProgram* Find(uint32_t handle) {
    if (handle == 0 || handle > programs_.size() || programs_[handle - 1].id == 0) return nullptr;
    return &programs_[handle - 1];
  }
  bool Uniform(uint32_t program, uint32_t index, DeviceUniformDesc* out);
  // Copies count registers of 4 words into the program, dropping those past its last.
  void WriteRegisters(uint32_t program, uint32_t first, const void* values, uint32_t count, bool ints);
  // Every program, at the device's end.
  void DeleteAll();

 private:
  std::vector<UserProgram> programs_;  // handle - 1
  Program variants_[kVariantCount];
  bool variantFailed_[kVariantCount] = {};
};

}  // namespace gldevice
