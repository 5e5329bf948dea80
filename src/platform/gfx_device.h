// The graphics device the back end draws through. Its calls are shaped like the device the engine
// was written against: render and sampler states by their device numbers and device values,
// transforms as row-vector matrices, a viewport, scenes, clears and presents. The GL implementation
// is in gl_device.cpp; tests use the recording device of the graphics library.
#pragma once
#include <cstdint>
#include <string>

// Render states by device number.
enum DeviceRenderState : uint32_t {
  kDevRS_ZEnable = 7,
  kDevRS_FillMode = 8,
  kDevRS_ShadeMode = 9,
  kDevRS_ZWriteEnable = 14,
  kDevRS_AlphaTestEnable = 15,
  kDevRS_SrcBlend = 19,
  kDevRS_DestBlend = 20,
  kDevRS_CullMode = 22,
  kDevRS_ZFunc = 23,
  kDevRS_AlphaRef = 24,
  kDevRS_AlphaFunc = 25,
  kDevRS_AlphaBlendEnable = 27,
  kDevRS_FogEnable = 28,
  kDevRS_FogColour = 34,
  kDevRS_FogTableMode = 35,
  kDevRS_FogStart = 36,
  kDevRS_FogEnd = 37,
  kDevRS_RangeFogEnable = 48,
  kDevRS_StencilEnable = 52,
  kDevRS_StencilFail = 53,
  kDevRS_StencilZFail = 54,
  kDevRS_StencilPass = 55,
  kDevRS_StencilFunc = 56,
  kDevRS_StencilRef = 57,
  kDevRS_StencilMask = 58,
  kDevRS_StencilWriteMask = 59,
  kDevRS_Lighting = 137,
  kDevRS_Ambient = 139,
  kDevRS_FogVertexMode = 140,
  kDevRS_NormalizeNormals = 143,
  kDevRS_ColourWriteEnable = 168,
};

// Sampler states by device number.
enum DeviceSamplerState : uint32_t {
  kDevSamp_AddressU = 1,
  kDevSamp_AddressV = 2,
  kDevSamp_MagFilter = 5,
  kDevSamp_MinFilter = 6,
};
// Values of the sampler states.
constexpr uint32_t kDevTexAddressWrap = 1;
constexpr uint32_t kDevTexAddressClamp = 3;
constexpr uint32_t kDevFilterPoint = 1;
constexpr uint32_t kDevFilterLinear = 2;

// Transform slots of SetTransform.
enum DeviceTransform : int32_t { kDevTransformView = 0, kDevTransformProjection = 1, kDevTransformWorld = 2 };

// Clear flags.
constexpr uint32_t kDevClearTarget = 1;
constexpr uint32_t kDevClearZBuffer = 2;
constexpr uint32_t kDevClearStencil = 4;

// Results of TestCooperativeLevel.
constexpr int32_t kDevOk = 0;
constexpr int32_t kDevDeviceLost = static_cast<int32_t>(0x88760868u);
constexpr int32_t kDevDeviceNotReset = static_cast<int32_t>(0x88760869u);

// Primitive kinds (named in gfx/vertex.h): 1 point list, 2 line list, 3 line strip, 4 triangle
// list, 5 triangle strip, 6 triangle fan.
constexpr int32_t kDevPrimitiveCount = 7;

// Vertex formats of the fixed pipeline: position and colour (16 bytes), with texture coordinates
// (24 bytes), with a normal before the colour (36 bytes). Colours are 0xAARRGGBB words.
constexpr uint32_t kDevFvfColour = 0x42;
constexpr uint32_t kDevFvfColourTexture = 0x142;
constexpr uint32_t kDevFvfNormalColourTexture = 0x152;

// One element of a script-made vertex layout: its byte offset in a vertex, its type (1..4 one to
// four floats, 5 a 0xAARRGGBB colour, 6 four unsigned bytes), its usage (1 position, 2 colour,
// 3 normal, 4 texture coordinate, 5 blend weight, 6 blend indices, 7 point size, 8 tangent,
// 9 binormal, 10 tessellation factor, 11 transformed position, 12 fog, 13 depth, 14 sample) and
// its index among the elements of the same usage.
struct DeviceVertexElement {
  int32_t offset = 0;
  int32_t type = 0;
  int32_t usage = 0;
  int32_t usageIndex = 0;
};

// A light of the fixed pipeline: type 1 point, 3 directional.
struct DeviceLight {
  int32_t type = 3;
  float diffuse[4] = {0, 0, 0, 0};
  float position[3] = {0, 0, 0};
  float direction[3] = {0, 0, 0};
  float range = 0;
  float attenuation[3] = {0, 0, 0};
};

struct DeviceViewport {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  float minZ = 0.0f;
  float maxZ = 1.0f;
};

// What a reset asks of the back buffer.
struct DevicePresentParams {
  int32_t backBufferWidth = 0;
  int32_t backBufferHeight = 0;
  int32_t backBufferCount = 1;
  int32_t presentInterval = 0;  // 1 waits for the vertical blank, 0 immediate
  int32_t multisample = 0;
  bool windowed = true;
};

// A uniform of a user shader program. Values reach it through 4-component constant registers: a
// uniform of `rows` registers per element and `elements` elements starts at `registerIndex`; each
// register fills `columns` components (a matrix's register is one of its rows). Samplers take no
// registers: their register index is the texture stage they read.
enum DeviceUniformType : uint32_t { kDevUniformFloat = 0, kDevUniformInt = 1, kDevUniformBool = 2, kDevUniformSampler = 3 };
enum DeviceUniformClass : uint32_t {
  kDevUniformScalar = 0,
  kDevUniformVector = 1,
  kDevUniformMatrixRows = 2,
  kDevUniformMatrixColumns = 3,
  kDevUniformObject = 4,
};
struct DeviceUniformDesc {
  std::string name;
  bool vertex = false;  // used by the vertex stage
  uint32_t registerIndex = 0;
  uint32_t registerCount = 0;
  uint32_t uniformClass = kDevUniformScalar;
  uint32_t type = kDevUniformFloat;
  uint32_t columns = 1;
  uint32_t rows = 1;
  uint32_t elements = 1;
  uint32_t bytes = 0;
};

// What a shader program build hands back when it fails: the log of the stage that failed.
struct DeviceShaderError {
  std::string text;
  bool fragment = false;
};

class GfxDevice {
 public:
  virtual ~GfxDevice() = default;

  virtual void SetRenderState(uint32_t state, uint32_t value) = 0;
  virtual void SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) = 0;
  // m: 16 floats, row-major for row vectors (translation in elements 12-14).
  virtual void SetTransform(int32_t which, const float* m) = 0;
  virtual void SetViewport(const DeviceViewport& viewport) = 0;
  // The fixed-function texture stage: texture times vertex colour, or the vertex colour alone.
  virtual void SetTextureStageMode(bool textured) = 0;

  virtual int32_t TestCooperativeLevel() = 0;
  virtual bool BeginScene() = 0;
  virtual bool EndScene() = 0;
  // Clears the viewport of the bound targets; argb is 0xAARRGGBB.
  virtual bool Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;
  virtual bool Present() = 0;
  virtual bool Reset(const DevicePresentParams& params) = 0;

  // Textures: 32-bit ARGB pixels, row 0 on top. Handles are never 0.
  virtual uint32_t CreateTexture(int32_t width, int32_t height) = 0;
  virtual bool UpdateTexture(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height,
                             const uint32_t* pixels, int32_t pitchPixels) = 0;
  virtual void ReleaseTexture(uint32_t texture) = 0;
  virtual void SetTexture(int32_t stage, uint32_t texture) = 0;  // 0: none
  // A texture that can also be drawn into, with a depth-stencil buffer of its own.
  virtual uint32_t CreateRenderTarget(int32_t width, int32_t height) = 0;
  // Draws into a render-target texture from now on (0: the back buffer). Only target 0 exists.
  virtual bool SetRenderTarget(int32_t index, uint32_t texture) = 0;
  // The largest texture side, 0 when unknown.
  virtual int32_t MaxTextureSize() = 0;

  virtual void SetLight(int32_t index, const DeviceLight& light) = 0;
  virtual void LightEnable(int32_t index, bool on) = 0;

  // Draws vertexCount vertices of the format in memory as primitives of the kind (the caller hands
  // whole primitives).
  virtual void DrawPrimitiveUP(int32_t kind, int32_t vertexCount, uint32_t fvf, const void* vertices,
                               int32_t stride) = 0;

  // Script-made vertex layouts: a handle (never 0) for the elements, 0 when the device cannot make
  // it. A device without them draws nothing through them.
  virtual uint32_t CreateVertexDeclaration(const DeviceVertexElement* elements, int32_t count) {
    (void)elements, (void)count;
    return 0;
  }
  virtual void ReleaseVertexDeclaration(uint32_t declaration) { (void)declaration; }
  // DrawPrimitiveUP with the layout of a declaration.
  virtual void DrawPrimitiveUPDecl(int32_t kind, int32_t vertexCount, uint32_t declaration, const void* vertices,
                                   int32_t stride) {
    (void)kind, (void)vertexCount, (void)declaration, (void)vertices, (void)stride;
  }
  // Vertex buffers in device memory, written whole and drawn as often as asked: a handle (never 0),
  // 0 when it cannot be made.
  virtual uint32_t CreateVertexBuffer(int64_t bytes) {
    (void)bytes;
    return 0;
  }
  // Writes size bytes from the buffer's start; false when the buffer is unknown or too small.
  virtual bool UploadVertexBuffer(uint32_t buffer, const void* bytes, int64_t size) {
    (void)buffer, (void)bytes, (void)size;
    return false;
  }
  virtual void ReleaseVertexBuffer(uint32_t buffer) { (void)buffer; }
  // Draws the first vertexCount vertices of the buffer (whole primitives) in the declaration's layout.
  virtual void DrawVertexBuffer(int32_t kind, int32_t vertexCount, uint32_t buffer, uint32_t declaration,
                                int32_t stride) {
    (void)kind, (void)vertexCount, (void)buffer, (void)declaration, (void)stride;
  }

  // Reads a rectangle of the back buffer as ARGB words, row 0 on top; false when it is not inside.
  virtual bool ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) = 0;
  // Reads a rectangle of a texture the same way; false when it is not inside. Render targets are read
  // from a copy kept until something draws into them again.
  virtual bool ReadTexture(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) = 0;
  // Copies a rectangle between two render-target textures; false when either is not one or the
  // rectangle is not inside both.
  virtual bool CopyTextureRect(uint32_t dst, int32_t dx, int32_t dy, uint32_t src, int32_t sx, int32_t sy,
                               int32_t width, int32_t height) = 0;

  // Whether user shader programs can be made.
  virtual bool ShadersSupported() { return false; }
  // User shader programs from a vertex and a fragment text. 0 when either stage or the link fails,
  // with the failing stage's log in *error. A device without shaders makes none.
  virtual uint32_t CreateShaderProgram(const char* vertexText, const char* fragmentText, DeviceShaderError* error) {
    (void)vertexText, (void)fragmentText;
    if (error != nullptr) *error = DeviceShaderError{"shaders are not supported", false};
    return 0;
  }
  virtual void ReleaseShaderProgram(uint32_t program) { (void)program; }
  // The program's uniforms in their fixed order; false past the last.
  virtual bool GetShaderUniform(uint32_t program, uint32_t index, DeviceUniformDesc* out) {
    (void)program, (void)index, (void)out;
    return false;
  }
  // Draws with the program from now on; 0 goes back to the default programs.
  virtual void SetShaderProgram(uint32_t program) { (void)program; }
  // Writes count registers of the current program from its register first: F as floats, I as
  // integers, B as booleans (component 0 of each register). Registers past the program's are dropped.
  virtual void SetShaderConstantF(bool vertex, uint32_t first, const float* values, uint32_t count) {
    (void)vertex, (void)first, (void)values, (void)count;
  }
  virtual void SetShaderConstantI(bool vertex, uint32_t first, const int32_t* values, uint32_t count) {
    (void)vertex, (void)first, (void)values, (void)count;
  }
  virtual void SetShaderConstantB(bool vertex, uint32_t first, const int32_t* values, uint32_t count) {
    (void)vertex, (void)first, (void)values, (void)count;
  }
};
