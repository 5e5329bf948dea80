// A device that draws nothing and writes down every call as one line of text, so tests can check
// exactly what reaches the device ("SetRenderState 27 1", "SetTransform 1", "Clear 7 ff000000").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx_device.h"

class RecordingDevice : public GfxDevice {
 public:
  void SetRenderState(uint32_t state, uint32_t value) override;
  void SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) override;
  void SetTransform(int32_t which, const float* m) override;
  void SetViewport(const DeviceViewport& viewport) override;
  void SetTextureStageMode(bool textured) override;
  int32_t TestCooperativeLevel() override;
  bool BeginScene() override;
  bool EndScene() override;
  bool Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
  bool Present() override;
  bool Reset(const DevicePresentParams& params) override;
  uint32_t CreateTexture(int32_t width, int32_t height) override;
  bool UpdateTexture(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* pixels,
                     int32_t pitchPixels) override;
  void ReleaseTexture(uint32_t texture) override;
  void SetTexture(int32_t stage, uint32_t texture) override;
  uint32_t CreateRenderTarget(int32_t width, int32_t height) override;
  bool SetRenderTarget(int32_t index, uint32_t texture) override;
  int32_t MaxTextureSize() override { return maxTextureSize; }
  void SetLight(int32_t index, const DeviceLight& light) override;
  void LightEnable(int32_t index, bool on) override;
  void DrawPrimitiveUP(int32_t kind, int32_t vertexCount, uint32_t fvf, const void* vertices,
                       int32_t stride) override;
  uint32_t CreateVertexDeclaration(const DeviceVertexElement* elements, int32_t count) override;
  void ReleaseVertexDeclaration(uint32_t declaration) override;
  void DrawPrimitiveUPDecl(int32_t kind, int32_t vertexCount, uint32_t declaration, const void* vertices,
                           int32_t stride) override;
  uint32_t CreateVertexBuffer(int64_t bytes) override;
  bool UploadVertexBuffer(uint32_t buffer, const void* bytes, int64_t size) override;
  void ReleaseVertexBuffer(uint32_t buffer) override;
  void DrawVertexBuffer(int32_t kind, int32_t vertexCount, uint32_t buffer, uint32_t declaration,
                        int32_t stride) override;
  bool ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) override;
  bool ReadTexture(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) override;
  bool CopyTextureRect(uint32_t dst, int32_t dx, int32_t dy, uint32_t src, int32_t sx, int32_t sy, int32_t width,
                       int32_t height) override;

  bool ShadersSupported() override { return shadersSupported; }
  uint32_t CreateShaderProgram(const char* vertexText, const char* fragmentText, DeviceShaderError* error) override;
  void ReleaseShaderProgram(uint32_t program) override;
  bool GetShaderUniform(uint32_t program, uint32_t index, DeviceUniformDesc* out) override;
  void SetShaderProgram(uint32_t program) override;
  void SetShaderConstantF(bool vertex, uint32_t first, const float* values, uint32_t count) override;
  void SetShaderConstantI(bool vertex, uint32_t first, const int32_t* values, uint32_t count) override;
  void SetShaderConstantB(bool vertex, uint32_t first, const int32_t* values, uint32_t count) override;

  // The calls so far, oldest first; Take also forgets them.
  std::vector<std::string> calls;
  std::vector<std::string> Take();
  // Only the calls whose text begins with prefix.
  std::vector<std::string> Matching(const char* prefix) const;

  // The last transform set per slot, the last viewport and reset parameters.
  float transforms[3][16] = {};
  DeviceViewport viewport;
  DevicePresentParams lastReset;
  // The last light set per index.
  DeviceLight lights[8];
  // The vertices of the last draw, as bytes.
  std::vector<uint8_t> lastVertices;
  uint32_t nextTexture = 1;
  // Vertex declarations by handle - 1 (released ones emptied); false refuses new ones.
  std::vector<std::vector<DeviceVertexElement>> declarations;
  bool declarationResult = true;
  // Vertex buffers by handle - 1: their bytes (released ones emptied); false refuses new ones.
  std::vector<std::vector<uint8_t>> vertexBuffers;
  bool vertexBufferResult = true;
  int32_t maxTextureSize = 0;

  // What the scripted calls answer.
  int32_t cooperativeLevel = kDevOk;
  bool presentResult = true;
  bool resetResult = true;
  // Every pixel a texture or back-buffer read answers with; false makes the reads fail.
  uint32_t readPixel = 0;
  bool readResult = true;

  // Shader programs: every program made lists these uniforms; a program build fails with
  // shaderError while shaderResult is false.
  bool shadersSupported = true;
  std::vector<DeviceUniformDesc> programUniforms;
  bool shaderResult = true;
  DeviceShaderError shaderError;
  uint32_t nextProgram = 1;
  uint32_t currentProgram = 0;
  // Every constant write in full: 'F', 'I' or 'B', the stage, the first register and 4 values per
  // register (B: one per register).
  struct ConstantWrite {
    char kind;
    bool vertex;
    uint32_t first;
    std::vector<double> values;
  };
  std::vector<ConstantWrite> constantWrites;

 private:
  void Record(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
