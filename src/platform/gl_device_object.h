// The GL device object, seen only by its sources: gl_device.cpp (device state, textures and draws),
// gl_device_uniforms.cpp (its states as the default programs' uniforms), gl_present_path.cpp (the
// present path's steps). It owns its program cache (gl_program_cache.h) and stream ring
// (gl_stream_ring.h) and is built on its present path's state (gl_present_path.h).
#pragma once
#include <SDL2/SDL.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx_device.h"
#include "platform/gl_device.h"
#include "platform/gl_present_path.h"
#include "platform/gl_program_cache.h"
#include "platform/gl_stream_ring.h"

namespace gldevice {

// Where one element of a vertex layout goes: its attribute location and how GL reads it.
struct AttributeSlot {
  GLuint location;
  GLint size;
  GLenum type;
  GLboolean normalised;
  size_t offset;
  bool colour;  // read from the colour base (the end points of flat-shaded lines take the first colour)
};
struct VertexLayout {
  std::vector<AttributeSlot> slots;
  bool live = false;
};
constexpr GLuint kAttributeLocations = 16;

inline void ColourOf(uint32_t argb, float* out) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
  out[3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
}

constexpr int32_t kStages = 8;

class GLDevice final : public GfxDevice, private GLPresentPath {
 public:
  bool Init(const GLDeviceDesc& desc, std::string* error);
  ~GLDevice() override;

  void SetRenderState(uint32_t state, uint32_t value) override;
  void SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) override;
  void SetTransform(int32_t which, const float* m) override;
  void SetViewport(const DeviceViewport& viewport) override;
  void SetTextureStageMode(bool textured) override { textured_ = textured; }
  int32_t TestCooperativeLevel() override { return kDevOk; }
  bool BeginScene() override { return true; }
  bool EndScene() override { return true; }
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
  int32_t MaxTextureSize() override {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
  }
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
  // The benchmark's reference: the buffer's positions and colours straight into glDrawArrays as triangles.
  void DrawBufferOnly(uint32_t buffer, int32_t vertexCount, int32_t stride);
  void Finish() { glFinish(); }
  void AllowDirect(bool on) {
    EndDirect(0);
    directAllowed_ = on;
    directPause_ = 0;
    directCandidate_ = 0;
  }
  bool DirectPossible() const { return directPossible_ && directAllowed_; }
  bool DrawingDirect() const { return direct_ != 0; }
  // Every swap of the window goes through here, so the tests' watch sees each one.
  void SwapWindow();
  bool ReadWindow(int32_t width, int32_t height, uint32_t* out) {
    std::vector<uint32_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height));
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (width > w || height > h) return false;
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(0, h - height, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    Rebind();
    for (int32_t r = 0; r < height; ++r) {
      std::memcpy(out + static_cast<size_t>(r) * width, rows.data() + static_cast<size_t>(height - 1 - r) * width,
                  static_cast<size_t>(width) * 4);
    }
    return glGetError() == GL_NO_ERROR;
  }
  bool ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) override;
  bool ReadTexture(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) override;
  bool CopyTextureRect(uint32_t dst, int32_t dx, int32_t dy, uint32_t src, int32_t sx, int32_t sy, int32_t width,
                       int32_t height) override;
  bool ShadersSupported() override { return true; }
  uint32_t CreateShaderProgram(const char* vertexText, const char* fragmentText, DeviceShaderError* error) override {
    return programCache_.Create(vertexText, fragmentText, error);
  }
  void ReleaseShaderProgram(uint32_t program) override {
    programCache_.Release(program);
    if (program_ == program) program_ = 0;
  }
  bool GetShaderUniform(uint32_t program, uint32_t index, DeviceUniformDesc* out) override {
    return programCache_.Uniform(program, index, out);
  }
  void SetShaderProgram(uint32_t program) override {
    program_ = UserProgramOf(program) != nullptr ? program : 0;
  }
  void SetShaderConstantF(bool, uint32_t first, const float* values, uint32_t count) override {
    WriteRegisters(first, values, count, false);
  }
  void SetShaderConstantI(bool, uint32_t first, const int32_t* values, uint32_t count) override {
    WriteRegisters(first, values, count, true);
  }
  void SetShaderConstantB(bool, uint32_t first, const int32_t* values, uint32_t count) override;

  std::string renderer;
  std::string vendor;
  SDL_Window* window = nullptr;

 private:
  bool MakeBackBuffer(int32_t width, int32_t height);
  void MeasureTieRule(bool window);
  void ApplyStencil();
  void ApplyBlend();
  void UploadUniforms(const Program& p, bool matrices);
  float SampleShiftY() const;
  // Draws count vertices from `base` bytes into the GL buffer in the layout (whole primitives).
  void DrawFrom(int32_t kind, int32_t count, GLuint buffer, size_t base, const VertexLayout& layout, int32_t stride);
  const VertexLayout* DeclarationOf(uint32_t handle) const {
    return handle != 0 && handle <= declarations_.size() && declarations_[handle - 1].live ? &declarations_[handle - 1]
                                                                                          : nullptr;
  }
  struct DeviceBuffer {
    GLuint id;
    int64_t bytes;
  };
  const DeviceBuffer* BufferOf(uint32_t handle) const {
    return handle != 0 && handle <= buffers_.size() && buffers_[handle - 1].id != 0 ? &buffers_[handle - 1] : nullptr;
  }
  std::vector<VertexLayout> declarations_;  // handle - 1
  std::vector<DeviceBuffer> buffers_;       // handle - 1; id 0 for a released slot
  VertexLayout fixedLayouts_[3];            // colour, textured, normal-textured
  UserProgram* UserProgramOf(uint32_t handle) { return programCache_.Find(handle); }
  // Copies count registers of 4 words into the current program, dropping those past its last.
  void WriteRegisters(uint32_t first, const void* values, uint32_t count, bool ints) {
    programCache_.WriteRegisters(program_, first, values, count, ints);
  }
  GLProgramCache programCache_;
  uint32_t program_ = 0;  // the current user program, 0 for the default ones
  GLuint TextureId(uint32_t handle) const {
    return handle != 0 && handle <= textures_.size() ? textures_[handle - 1] : 0;
  }

  SDL_GLContext context_ = nullptr;
  GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
  int32_t backWidth_ = 0, backHeight_ = 0;
  GLuint samplers_[kStages] = {};
  GLuint vao_ = 0;
  GLStreamRing ring_;
  bool quadDraw_ = false;     // the draw at hand is StreamQuads' output (its count still six a quad)
  // Every triangle of the draw at hand has one colour and w is 1: the flat variant gives the same
  // colours without interpolating them (at the sample offset too).
  bool flatColour_ = false;
  bool rectDraw_ = false;  // the draw at hand is quads upright on the screen (w the same everywhere)
  const Program* DefaultProgram();
  bool windowTies_ = false;  // the draw under way goes into the window as a target
  float windowTieX_ = 0.0f, windowTieY_ = 0.0f;  // the tie shifts for drawing into the window
  bool InWindow() const { return direct_ != 0 && DirectHandle(boundTarget_) == direct_; }
  bool DirectFits(uint32_t texture);
  bool DirectDrawSafe(int32_t kind) const;
  void ProbeWindow();
  // The window's back buffer cleared to black, so that no measurement drawn there is ever shown.
  void ClearWindow();
  void ApplyViewport();
  // The window's pixels into the direct target's texture, when it lacks them.
  void ResolveDirect();
  // The direct target back into its own texture, and no drawing in the window for a while.
  void EndDirect(int32_t pause);
  // The texture as drawn so far: its waiting clear made, and the window's pixels when it is drawn there.
  void FreshTexture(uint32_t texture) {
    if (texture == 0) return;
    if (!colourClears_.empty()) FlushColourClear(texture);
    if (texture == direct_ && directNewer_) ResolveDirect();
  }

  // The draw at hand is two opaque-white triangles on either side of a shared edge (no pixel twice).
  bool whiteQuad_ = false;
  // The default program works out the blend over a waiting clear (kVariantOverClear).
  bool overClear_ = false;
  bool DrawsOverClear(float* clearAlpha);
  void KeepHeldTexture();
  GLint sampler0_[4] = {GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT};  // stage 0: min, mag, wrap s, t
  bool TryHold(int32_t kind, int32_t count, uint32_t fvf, const void* vertices, int32_t stride);
  bool StretchesWholeTarget(const uint8_t* vertices, int32_t stride) const;
  // Draws the held pass into the back buffer (or the window) with the states it was made with.
  void DrawHeld(bool toWindow);
  void DrawHeldIfLive() {
    if (held_.live) DrawHeld(false);
  }
  void SetSampler0(const GLint* values);
  // Before a draw into the bound target: the held pass goes where that draw would change it. Called
  // before the draw's vertices are streamed, as drawing the pass streams its own.
  void BeforeDraw() {
    if (!held_.live) return;
    if (boundTarget_ == 0) {
      DrawHeld(false);
    } else if (boundTarget_ == held_.texture) {
      KeepHeldTexture();
    }
  }
  void ApplyFixedStates();
  uint32_t rs_[256] = {};
  float transforms_[3][16] = {};
  float matrices_[5][16] = {};
  DeviceViewport viewport_;
  // How far every vertex moves up and left, in pixels, so that centres on an edge go to the
  // device's side: one step of the rasteriser's sub-pixel grid on an axis where it breaks ties the
  // other way and mirroring rows (below) does not help, 0 where it agrees.
  float tieShiftX_ = 0.0f, tieShiftY_ = 0.0f;
  // Rows can reach the same window positions two ways: the clip origin at one corner and clip
  // space as the matrices leave it, or the origin at the other corner with the programs mirroring
  // y. The pixels are the same; which edges a driver counts as top ones may not be. Whether
  // render targets (tieFlip_) and the window (windowTieFlip_) take the mirrored way.
  bool tieFlip_ = false, windowTieFlip_ = false;
  // Points and lines (and fill modes drawing them) keep the way they always had: the clip origin
  // at the rows' own corner and, where that breaks horizontal ties the other way, the row shift
  // (plainTieY_, windowPlainTieY_), which their own rules were settled against.
  float plainTieY_ = 0.0f, windowPlainTieY_ = 0.0f;
  bool plainWay_ = false;
  // The way of the draw under way, and the clip origin GL has.
  bool flipNow_ = false;
  GLenum clipOrigin_ = GL_UPPER_LEFT;
  void UseRowWay(bool window, bool flipped);
  void ApplyFrontFace();
  DeviceLight lights_[8];
  bool lightOn_[8] = {};
  bool textured_ = true;
  uint32_t stageTexture_[kStages] = {};
  std::vector<GLuint> textures_;  // handle - 1; 0 for a released slot
  struct Target {
    uint32_t texture;
    GLuint fbo, depth;
    int32_t width, height;
  };
  std::vector<Target> targets_;  // render-target textures with their framebuffers
  void FlushColourClear(uint32_t target);
  void ClearDepthNow(const DepthClear& c);
  // Before a draw: the bound target's waiting depth and stencil clear, when the draw would see it.
  void DepthBeforeDraw() {
    if (depthClears_.empty() || (rs_[kDevRS_ZEnable] == 0 && rs_[kDevRS_StencilEnable] == 0)) return;
    for (size_t i = 0; i < depthClears_.size(); ++i) {
      if (depthClears_[i].target != boundTarget_) continue;
      const DepthClear c = depthClears_[i];
      depthClears_.erase(depthClears_.begin() + static_cast<std::ptrdiff_t>(i));
      ClearDepthNow(c);
      return;
    }
  }
  const Target* FindTarget(uint32_t texture) const {
    for (const Target& t : targets_) {
      if (t.texture == texture) return &t;
    }
    return nullptr;
  }
  // Like KeepHeldTexture for a target about to be cleared whole or released: the pass keeps the
  // target's texture and the target takes the spare one, so no pixel is copied. False when it cannot.
  bool HandHeldTextureOver();
  bool SpareFits(const Target& t);
  void Rebind() {
    if (InWindow()) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
      const Target* t = FindTarget(boundTarget_);
      glBindFramebuffer(GL_FRAMEBUFFER, t != nullptr ? t->fbo : fbo_);
    }
    ApplyViewport();
  }
  // Anything drawn into the bound target makes its read-back copy stale.
  void TargetWritten() {
    if (boundTarget_ == cacheTexture_) cacheTexture_ = 0;
  }
  uint32_t boundTarget_ = 0;  // 0: the back buffer
  uint32_t cacheTexture_ = 0;  // the render target whose pixels cache_ holds, 0 when none
  std::vector<uint32_t> cache_;
};

}  // namespace gldevice
