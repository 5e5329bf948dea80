// The GL device: its context, back buffer, render and sampler states, textures, render targets,
// vertex layouts and buffers, and the draws.
#include "platform/gl_device.h"

#include "platform/gl_device_object.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace gldevice {

GLenum CompareFunc(uint32_t d) { return d >= 1 && d <= 8 ? static_cast<GLenum>(GL_NEVER + d - 1) : GL_ALWAYS; }

GLenum BlendFactor(uint32_t d) {
  switch (d) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return GL_CONSTANT_COLOR;
    case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

GLenum StencilOp(uint32_t d) {
  switch (d) {
    case 2: return GL_ZERO;
    case 3: return GL_REPLACE;
    case 4: return GL_INCR;
    case 5: return GL_DECR;
    case 6: return GL_INVERT;
    case 7: return GL_INCR_WRAP;
    case 8: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum PrimitiveMode(int32_t kind) {
  switch (kind) {
    case 2: return GL_LINES;
    case 3: return GL_LINE_STRIP;
    case 4: return GL_TRIANGLES;
    case 5: return GL_TRIANGLE_STRIP;
    case 6: return GL_TRIANGLE_FAN;
    default: return GL_POINTS;
  }
}

// The attribute a script layout's element feeds, by usage and usage index: the default programs'
// four, further texture coordinates and colours, blend weights and indices, tangents and binormals
// (user shaders name them in_TextureCoord1..7, in_Colour1, in_BlendWeight, in_BlendIndices,
// in_Tangent, in_Binormal). -1: no attribute (point sizes, fog, depth and the like are dropped).
int32_t LocationOf(int32_t usage, int32_t index) {
  switch (usage) {
    case 1: return index == 0 ? 0 : -1;
    case 3: return index == 0 ? 1 : -1;
    case 2: return index == 0 ? 2 : index == 1 ? 11 : -1;
    case 4: return index == 0 ? 3 : index <= 7 ? 3 + index : -1;
    case 5: return index == 0 ? 12 : -1;
    case 6: return index == 0 ? 13 : -1;
    case 8: return index == 0 ? 14 : -1;
    case 9: return index == 0 ? 15 : -1;
    default: return -1;
  }
}

VertexLayout LayoutOf(const DeviceVertexElement* elements, int32_t count) {
  VertexLayout layout;
  layout.live = true;
  bool taken[kAttributeLocations] = {};
  for (int32_t i = 0; i < count; ++i) {
    const DeviceVertexElement& e = elements[i];
    const int32_t location = LocationOf(e.usage, e.usageIndex);
    if (location < 0 || taken[location] || e.offset < 0) continue;
    AttributeSlot slot{static_cast<GLuint>(location), 0, GL_FLOAT, GL_FALSE, static_cast<size_t>(e.offset), false};
    if (e.type >= 1 && e.type <= 4) {
      slot.size = e.type;
    } else if (e.type == 5) {
      slot = {slot.location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, slot.offset, true};
    } else if (e.type == 6) {
      slot = {slot.location, 4, GL_UNSIGNED_BYTE, GL_FALSE, slot.offset, false};
    } else {
      continue;  // a type of no size feeds nothing
    }
    taken[location] = true;
    layout.slots.push_back(slot);
  }
  return layout;
}

// The fixed formats as layouts: position, [normal,] colour, [texture coordinates].
// Six vertices of a triangle list with a colour at byte 12: two triangles of opaque white in one
// plane that share an edge and lie on either side of it, so that no pixel is drawn twice.
bool IsWhiteQuad(const uint8_t* v, int32_t stride) {
  float p[6][3];
  for (int32_t i = 0; i < 6; ++i) {
    uint32_t colour = 0;
    std::memcpy(p[i], v + i * stride, sizeof p[i]);
    std::memcpy(&colour, v + i * stride + 12, sizeof colour);
    if (colour != 0xFFFFFFFFu || p[i][2] != p[0][2]) return false;
  }
  auto same = [&](int32_t a, int32_t b) { return p[a][0] == p[b][0] && p[a][1] == p[b][1]; };
  int32_t shared[2], lone = -1, count = 0;
  for (int32_t i = 0; i < 3; ++i) {
    bool found = false;
    for (int32_t j = 3; j < 6; ++j) found = found || same(i, j);
    if (!found) lone = i;
    else if (count < 2) shared[count++] = i;
  }
  if (count != 2 || lone < 0) return false;
  int32_t other = -1;
  for (int32_t j = 3; j < 6; ++j) {
    if (!same(j, shared[0]) && !same(j, shared[1])) other = j;
  }
  if (other < 0) return false;
  const double ex = p[shared[1]][0] - p[shared[0]][0], ey = p[shared[1]][1] - p[shared[0]][1];
  auto side = [&](int32_t k) { return ex * (p[k][1] - p[shared[0]][1]) - ey * (p[k][0] - p[shared[0]][0]); };
  const double a = side(lone), b = side(other);
  return (a > 0 && b < 0) || (a < 0 && b > 0);
}

VertexLayout FixedLayout(uint32_t fvf) {
  const bool normals = fvf == kDevFvfNormalColourTexture;
  const bool uvs = fvf == kDevFvfColourTexture || normals;
  const size_t colourAt = normals ? 24 : 12;
  VertexLayout layout;
  layout.live = true;
  layout.slots.push_back({kAttrPosition, 3, GL_FLOAT, GL_FALSE, 0, false});
  if (normals) layout.slots.push_back({kAttrNormal, 3, GL_FLOAT, GL_FALSE, 12, false});
  layout.slots.push_back({kAttrColour, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, colourAt, true});
  if (uvs) layout.slots.push_back({kAttrTexture, 2, GL_FLOAT, GL_FALSE, colourAt + 4, false});
  return layout;
}

void Multiply(float* out, const float* a, const float* b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r * 4 + c] =
          a[r * 4] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c] + a[r * 4 + 3] * b[12 + c];
    }
  }
}

// A software renderer frees several megabytes of binning memory after every frame and takes them
// again for the next. Left to its defaults, the C library hands the top of the heap back to the
// system once that much is free (and serves large blocks with fresh mappings), so every frame
// faulted its memory in anew, zeroed page by page, costing more than the drawing itself at 10,000
// small sprites; how often it happened hung on where earlier frees had left the heap's top. The
// heap now keeps what it has up to this much, and blocks below the mapping size come from it.
void KeepFrameMemoryMapped() {
  constexpr int kKeptBytes = 256 << 20, kMappedFrom = 32 << 20;
  mallopt(M_TRIM_THRESHOLD, kKeptBytes);
  mallopt(M_MMAP_THRESHOLD, kMappedFrom);
}

bool GLDevice::Init(const GLDeviceDesc& desc, std::string* error) {
  window = static_cast<SDL_Window*>(desc.window);
  if (window == nullptr) {
    *error = "no window for the graphics device";
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  context_ = SDL_GL_CreateContext(window);
  if (context_ == nullptr) {
    *error = std::string("Failed to create an OpenGL 3.3 core context: ") + SDL_GetError();
    return false;
  }
  GL_KeepDriverLoaded();
  SDL_GL_MakeCurrent(window, context_);
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  const bool clipControl = major > 4 || (major == 4 && minor >= 5) ||
                           SDL_GL_ExtensionSupported("GL_ARB_clip_control") == SDL_TRUE;
  if (!clipControl) {
    *error = "The OpenGL driver lacks clip control (OpenGL 4.5 or GL_ARB_clip_control), which the graphics "
             "device needs to draw with row 0 at the top.";
    return false;
  }
  const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  renderer = name != nullptr ? name : "";
  const char* maker = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  vendor = maker != nullptr ? maker : "";
  KeepFrameMemoryMapped();

  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  clipOrigin_ = GL_UPPER_LEFT;
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  SDL_GL_SetSwapInterval(desc.vsync ? 1 : 0);

  // Only the variant the tie measurement draws with is built here, as the check that the driver
  // takes the default programs; a frame's own variants are built as it first draws with them.
  if (!programCache_.BuildNow(kVariantFlat, error)) return false;
  if (!MakeBackBuffer(desc.width, desc.height)) {
    *error = "Failed to create the back buffer";
    return false;
  }
  glGenSamplers(kStages, samplers_);
  for (int32_t i = 0; i < kStages; ++i) {
    glBindSampler(static_cast<GLuint>(i), samplers_[i]);
    glSamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  ring_.Init(vao_);
  fixedLayouts_[0] = FixedLayout(kDevFvfColour);
  fixedLayouts_[1] = FixedLayout(kDevFvfColourTexture);
  fixedLayouts_[2] = FixedLayout(kDevFvfNormalColourTexture);

  // The device's own defaults.
  rs_[kDevRS_ZEnable] = 0;
  rs_[kDevRS_ZWriteEnable] = 1;
  rs_[kDevRS_ZFunc] = 4;
  rs_[kDevRS_SrcBlend] = 2;
  rs_[kDevRS_DestBlend] = 1;
  rs_[kDevRS_ShadeMode] = 2;
  rs_[kDevRS_FogTableMode] = 0;
  rs_[kDevRS_FogEnd] = 0x3F800000u;
  rs_[kDevRS_ColourWriteEnable] = 0xF;
  rs_[kDevRS_StencilFunc] = 8;
  rs_[kDevRS_StencilFail] = rs_[kDevRS_StencilZFail] = rs_[kDevRS_StencilPass] = 1;
  rs_[kDevRS_StencilMask] = rs_[kDevRS_StencilWriteMask] = 0xFFFFFFFFu;
  rs_[kDevRS_AlphaFunc] = 8;
  ApplyBlend();
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_DEPTH_TEST);
  for (float* m : transforms_) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
  }
  for (float* m : matrices_) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
  }
  MeasureTieRule(false);
  ProbeWindow();
  if (directPossible_) MeasureTieRule(true);
  ClearWindow();
  viewport_ = DeviceViewport{};
  viewport_.width = desc.width;
  viewport_.height = desc.height;
  glViewport(0, 0, desc.width, desc.height);
  glDepthRange(0.0, 1.0);
  return glGetError() == GL_NO_ERROR;
}

GLDevice::~GLDevice() {
  if (context_ == nullptr) return;
  SDL_GL_MakeCurrent(window, context_);
  for (GLuint t : textures_) {
    if (t != 0) glDeleteTextures(1, &t);
  }
  programCache_.DeleteAll();
  if (samplers_[0] != 0) glDeleteSamplers(kStages, samplers_);
  for (const DeviceBuffer& b : buffers_) {
    if (b.id != 0) glDeleteBuffers(1, &b.id);
  }
  ring_.DeleteAll();
  if (vao_ != 0) glDeleteVertexArrays(1, &vao_);
  for (const Target& t : targets_) {
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteRenderbuffers(1, &t.depth);
  }
  DeleteSpare();
  if (fbo_ != 0) glDeleteFramebuffers(1, &fbo_);
  if (colour_ != 0) glDeleteRenderbuffers(1, &colour_);
  if (depth_ != 0) glDeleteRenderbuffers(1, &depth_);
  SDL_GL_MakeCurrent(window, nullptr);
  SDL_GL_DeleteContext(context_);
}

bool GLDevice::MakeBackBuffer(int32_t width, int32_t height) {
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (fbo_ == 0) {
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &colour_);
    glGenRenderbuffers(1, &depth_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, colour_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
  backWidth_ = width;
  backHeight_ = height;
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GLDevice::ApplyBlend() {
  glBlendFunc(BlendFactor(rs_[kDevRS_SrcBlend]), BlendFactor(rs_[kDevRS_DestBlend]));
}

// Window positions run from the top row of a target but from the bottom row of the window. With the
// clip origin in the corner where those rows start, clip space goes in as the matrices leave it;
// with the origin in the other corner the programs mirror y, which reaches the same positions.
void GLDevice::UseRowWay(bool window, bool flipped) {
  const GLenum origin = window != flipped ? GL_LOWER_LEFT : GL_UPPER_LEFT;
  if (origin != clipOrigin_) {
    glClipControl(origin, GL_ZERO_TO_ONE);
    clipOrigin_ = origin;
  }
  if (flipped != flipNow_) {
    flipNow_ = flipped;
    ApplyFrontFace();
  }
}

// GL sees the winding as the screen shows it, except where rows are mirrored in clip space.
void GLDevice::ApplyFrontFace() {
  const uint32_t cull = rs_[kDevRS_CullMode];
  if (cull == 2 || cull == 3) glFrontFace((cull == 2) != flipNow_ ? GL_CW : GL_CCW);
}

void GLDevice::ApplyStencil() {
  glStencilFunc(CompareFunc(rs_[kDevRS_StencilFunc]), static_cast<GLint>(rs_[kDevRS_StencilRef]),
                rs_[kDevRS_StencilMask]);
  glStencilOp(StencilOp(rs_[kDevRS_StencilFail]), StencilOp(rs_[kDevRS_StencilZFail]),
              StencilOp(rs_[kDevRS_StencilPass]));
}

void GLDevice::SetRenderState(uint32_t state, uint32_t value) {
  if (state >= 256) return;
  rs_[state] = value;
  switch (state) {
    case kDevRS_ZEnable:
      if (value != 0) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
      break;
    case kDevRS_ZWriteEnable:
      glDepthMask(value != 0 ? GL_TRUE : GL_FALSE);
      break;
    case kDevRS_ZFunc:
      glDepthFunc(CompareFunc(value));
      break;
    case kDevRS_FillMode:
      glPolygonMode(GL_FRONT_AND_BACK, value == 1 ? GL_POINT : value == 2 ? GL_LINE : GL_FILL);
      break;
    case kDevRS_CullMode:
      // 2 culls triangles clockwise on the screen, 3 counter-clockwise ones.
      if (value == 2 || value == 3) {
        glEnable(GL_CULL_FACE);
        ApplyFrontFace();
        glCullFace(GL_FRONT);
      } else {
        glDisable(GL_CULL_FACE);
      }
      break;
    case kDevRS_AlphaBlendEnable:
      if (value != 0) glEnable(GL_BLEND); else glDisable(GL_BLEND);
      break;
    case kDevRS_SrcBlend:
    case kDevRS_DestBlend:
      ApplyBlend();
      break;
    case kDevRS_ColourWriteEnable:
      glColorMask((value & 1) != 0, (value & 2) != 0, (value & 4) != 0, (value & 8) != 0);
      break;
    case kDevRS_StencilEnable:
      if (value != 0) glEnable(GL_STENCIL_TEST); else glDisable(GL_STENCIL_TEST);
      break;
    case kDevRS_StencilFail:
    case kDevRS_StencilZFail:
    case kDevRS_StencilPass:
    case kDevRS_StencilFunc:
    case kDevRS_StencilRef:
    case kDevRS_StencilMask:
      ApplyStencil();
      break;
    case kDevRS_StencilWriteMask:
      glStencilMask(value);
      break;
    default:
      break;  // read by the programs at the next draw
  }
}

void GLDevice::SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= kStages) return;
  GLint values[4];
  std::memcpy(values, sampler0_, sizeof values);
  const GLint filter = value == kDevFilterLinear ? GL_LINEAR : GL_NEAREST;
  const GLint wrap = value == kDevTexAddressWrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  int32_t slot = -1;
  switch (type) {
    case kDevSamp_MinFilter: slot = 0; values[0] = filter; break;
    case kDevSamp_MagFilter: slot = 1; values[1] = filter; break;
    case kDevSamp_AddressU: slot = 2; values[2] = wrap; break;
    case kDevSamp_AddressV: slot = 3; values[3] = wrap; break;
    default: return;
  }
  if (stage == 0) {
    SetSampler0(values);
    return;
  }
  static constexpr GLenum kNames[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                       GL_TEXTURE_WRAP_T};
  glSamplerParameteri(samplers_[stage], kNames[slot], values[slot]);
}

void GLDevice::SetSampler0(const GLint* values) {
  static constexpr GLenum kNames[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                       GL_TEXTURE_WRAP_T};
  for (int32_t i = 0; i < 4; ++i) {
    if (sampler0_[i] == values[i]) continue;
    sampler0_[i] = values[i];
    glSamplerParameteri(samplers_[0], kNames[i], values[i]);
  }
}

// Puts the GL state the render states stand for back after a held pass was drawn.
void GLDevice::ApplyFixedStates() {
  for (uint32_t state : {kDevRS_ZEnable, kDevRS_ZWriteEnable, kDevRS_ZFunc, kDevRS_FillMode, kDevRS_CullMode,
                         kDevRS_AlphaBlendEnable, kDevRS_SrcBlend, kDevRS_ColourWriteEnable, kDevRS_StencilEnable,
                         kDevRS_StencilFunc, kDevRS_StencilWriteMask}) {
    SetRenderState(state, rs_[state]);
  }
}

void GLDevice::SetTransform(int32_t which, const float* m) {
  if (which < 0 || which > 2) return;
  std::memcpy(transforms_[which], m, sizeof transforms_[which]);
  std::memcpy(matrices_[which], m, sizeof matrices_[which]);
  Multiply(matrices_[3], matrices_[2], matrices_[0]);
  Multiply(matrices_[4], matrices_[3], matrices_[1]);
}

void GLDevice::SetViewport(const DeviceViewport& v) {
  viewport_ = v;
  ApplyViewport();
  glDepthRange(v.minZ, v.maxZ);
}

// The window's rows run bottom up: a viewport there is mirrored (the target has the window's size).
void GLDevice::ApplyViewport() {
  const DeviceViewport& v = viewport_;
  glViewport(v.x, InWindow() ? backHeight_ - v.y - v.height : v.y, v.width, v.height);
}

bool GLDevice::Reset(const DevicePresentParams& params) {
  SDL_GL_SetSwapInterval(params.presentInterval != 0 ? 1 : 0);
  EndDirect(0);
  directCandidate_ = 0;
  held_.live = false;  // the new back buffer starts without it
  heldParked_ = false;
  DropColourClear(0);
  DropDepthClear(0);
  return MakeBackBuffer(params.backBufferWidth, params.backBufferHeight);
}

uint32_t GLDevice::CreateTexture(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 0;
  GLuint t = 0;
  glGenTextures(1, &t);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, TextureId(stageTexture_[0]));
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &t);
    return 0;
  }
  for (size_t i = 0; i < textures_.size(); ++i) {
    if (textures_[i] == 0) {
      textures_[i] = t;
      return static_cast<uint32_t>(i + 1);
    }
  }
  textures_.push_back(t);
  return static_cast<uint32_t>(textures_.size());
}

bool GLDevice::UpdateTexture(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height,
                             const uint32_t* pixels, int32_t pitchPixels) {
  const GLuint t = TextureId(texture);
  if (t == 0 || pixels == nullptr) return false;
  if (texture == cacheTexture_) cacheTexture_ = 0;
  if (held_.live && texture == held_.texture) KeepHeldTexture();
  if (texture == direct_) EndDirect(kDirectPause);
  FlushColourClear(texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitchPixels);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, TextureId(stageTexture_[0]));
  return glGetError() == GL_NO_ERROR;
}

void GLDevice::ReleaseTexture(uint32_t texture) {
  if (TextureId(texture) == 0) return;
  if (held_.live && texture == held_.texture && !HandHeldTextureOver()) KeepHeldTexture();
  if (texture == direct_) {
    direct_ = 0;  // what the window holds of it goes with it
    directNewer_ = false;
  }
  if (texture == directCandidate_) directCandidate_ = 0;
  DropColourClear(texture);
  const GLuint t = TextureId(texture);  // the spare one when the held pass took the texture
  if (texture == cacheTexture_) cacheTexture_ = 0;
  DropDepthClear(texture);
  if (texture == boundTarget_) {
    boundTarget_ = 0;
    Rebind();
  }
  for (size_t i = 0; i < targets_.size(); ++i) {
    if (targets_[i].texture != texture) continue;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    if (static_cast<GLuint>(bound) == targets_[i].fbo) glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glDeleteFramebuffers(1, &targets_[i].fbo);
    glDeleteRenderbuffers(1, &targets_[i].depth);
    targets_.erase(targets_.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  for (uint32_t& s : stageTexture_) {
    if (s == texture) s = 0;
  }
  glDeleteTextures(1, &t);
  textures_[texture - 1] = 0;
}

void GLDevice::SetTexture(int32_t stage, uint32_t texture) {
  if (stage < 0 || stage >= kStages) return;
  stageTexture_[stage] = TextureId(texture) != 0 ? texture : 0;
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
  glBindTexture(GL_TEXTURE_2D, TextureId(stageTexture_[stage]));
  glActiveTexture(GL_TEXTURE0);
}

uint32_t GLDevice::CreateRenderTarget(int32_t width, int32_t height) {
  const uint32_t texture = CreateTexture(width, height);
  if (texture == 0) return 0;
  Target target{texture, 0, 0, width, height};
  glGenFramebuffers(1, &target.fbo);
  glGenRenderbuffers(1, &target.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, TextureId(texture), 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target.depth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  targets_.push_back(target);
  if (!complete) {
    ReleaseTexture(texture);
    return 0;
  }
  return texture;
}

bool GLDevice::SetRenderTarget(int32_t index, uint32_t texture) {
  if (index != 0) return texture == 0;
  if (texture != 0 && FindTarget(texture) == nullptr) return false;
  boundTarget_ = texture;
  Rebind();
  return true;
}

void GLDevice::SetLight(int32_t index, const DeviceLight& light) { lights_[index & 7] = light; }

void GLDevice::LightEnable(int32_t index, bool on) { lightOn_[index & 7] = on; }

void GLDevice::DrawPrimitiveUP(int32_t kind, int32_t vertexCount, uint32_t fvf, const void* vertices,
                               int32_t stride) {
  if (vertexCount < 1 || vertices == nullptr || stride < 16) return;
  if (TryHold(kind, vertexCount, fvf, vertices, stride)) return;
  BeforeDraw();
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  const ListShape shape =
      kind == 4 ? ShapeOfList(bytes, vertexCount, stride, fvf == kDevFvfNormalColourTexture ? 24 : 12) : ListShape{};
  const int64_t base =
      shape.quads ? ring_.StreamQuads(bytes, vertexCount / 6, stride)
                  : ring_.Stream(vertices, static_cast<size_t>(vertexCount) * static_cast<size_t>(stride));
  if (base < 0) return;
  const VertexLayout& layout = fvf == kDevFvfNormalColourTexture ? fixedLayouts_[2]
                               : fvf == kDevFvfColourTexture     ? fixedLayouts_[1]
                                                                 : fixedLayouts_[0];
  whiteQuad_ = kind == 4 && vertexCount == 6 && fvf != kDevFvfNormalColourTexture && IsWhiteQuad(bytes, stride);
  quadDraw_ = shape.quads;
  // w stays 1 only where the matrices' last column is (0, 0, 0, 1): elsewhere interpolating one colour
  // divides by a w that varies and can round differently from the flat value.
  const float* m = matrices_[4];
  flatColour_ = shape.oneColour && rs_[kDevRS_Lighting] == 0 && m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f &&
                m[15] == 1.0f;
  const bool rects = shape.rects && (shape.quads || (flatColour_ && fvf == kDevFvfColourTexture &&
                                                     StretchesWholeTarget(bytes, stride)));
  rectDraw_ = rects && m[1] == 0.0f && m[4] == 0.0f && m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f;
  DrawFrom(kind, vertexCount, ring_.Buffer(), static_cast<size_t>(base), layout, stride);
  whiteQuad_ = false;
  quadDraw_ = false;
  flatColour_ = false;
  rectDraw_ = false;
}

// A lone quad over the whole viewport that magnifies a target's texels by whole numbers, sampled by
// nearest texel: every pixel centre lies at least half a pixel inside its texel, so where in the pixel
// its attributes are read changes nothing.
bool GLDevice::StretchesWholeTarget(const uint8_t* v, int32_t stride) const {
  if (!textured_ || stageTexture_[0] == 0 || sampler0_[0] != GL_NEAREST || sampler0_[1] != GL_NEAREST) return false;
  const Target* t = FindTarget(stageTexture_[0]);
  if (t == nullptr || viewport_.width < t->width || viewport_.height < t->height || viewport_.width % t->width != 0 ||
      viewport_.height % t->height != 0) {
    return false;
  }
  const float* m = matrices_[4];
  const float w = static_cast<float>(viewport_.width), h = static_cast<float>(viewport_.height);
  float uAt[2] = {-1, -1}, vAt[2] = {-1, -1};
  for (const int32_t i : {0, 1, 2, 4}) {
    float p[3], uv[2];
    std::memcpy(p, v + static_cast<size_t>(i) * static_cast<size_t>(stride), sizeof p);
    std::memcpy(uv, v + static_cast<size_t>(i) * static_cast<size_t>(stride) + 16, sizeof uv);
    float c[4];
    for (int32_t j = 0; j < 4; ++j) c[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
    if (!(c[3] > 0.0f)) return false;
    // Where the programs' shift onto pixel centres takes the corner (less the tie shift, a few
    // thousandths of a pixel at most).
    const float x = c[0] / c[3] + 1.0f / w, y = c[1] / c[3] - 1.0f / h;
    // Corners on the viewport's to a fiftieth of a pixel, texture coordinates on the texture's.
    if (!(std::fabs(std::fabs(x) - 1.0f) * w <= 0.02f) || !(std::fabs(std::fabs(y) - 1.0f) * h <= 0.02f)) return false;
    if ((uv[0] != 0.0f && uv[0] != 1.0f) || (uv[1] != 0.0f && uv[1] != 1.0f)) return false;
    float& u = uAt[x > 0.0f ? 1 : 0];
    float& vv = vAt[y > 0.0f ? 1 : 0];
    if ((u >= 0.0f && u != uv[0]) || (vv >= 0.0f && vv != uv[1])) return false;
    u = uv[0];
    vv = uv[1];
  }
  return uAt[0] >= 0.0f && uAt[1] >= 0.0f && vAt[0] >= 0.0f && vAt[1] >= 0.0f && uAt[0] != uAt[1] && vAt[0] != vAt[1];
}

void GLDevice::DrawPrimitiveUPDecl(int32_t kind, int32_t vertexCount, uint32_t declaration, const void* vertices,
                                   int32_t stride) {
  const VertexLayout* layout = DeclarationOf(declaration);
  if (layout == nullptr || vertexCount < 1 || vertices == nullptr || stride < 1) return;
  BeforeDraw();
  const int64_t base = ring_.Stream(vertices, static_cast<size_t>(vertexCount) * static_cast<size_t>(stride));
  if (base < 0) return;
  DrawFrom(kind, vertexCount, ring_.Buffer(), static_cast<size_t>(base), *layout, stride);
}

uint32_t GLDevice::CreateVertexDeclaration(const DeviceVertexElement* elements, int32_t count) {
  if (elements == nullptr || count < 0) return 0;
  VertexLayout layout = LayoutOf(elements, count);
  for (size_t i = 0; i < declarations_.size(); ++i) {
    if (!declarations_[i].live) {
      declarations_[i] = std::move(layout);
      return static_cast<uint32_t>(i + 1);
    }
  }
  declarations_.push_back(std::move(layout));
  return static_cast<uint32_t>(declarations_.size());
}

void GLDevice::ReleaseVertexDeclaration(uint32_t declaration) {
  if (DeclarationOf(declaration) != nullptr) declarations_[declaration - 1] = VertexLayout{};
}

uint32_t GLDevice::CreateVertexBuffer(int64_t bytes) {
  if (bytes < 0 || bytes > INT32_MAX) return 0;
  GLuint id = 0;
  glGenBuffers(1, &id);
  if (id == 0) return 0;
  glBindBuffer(GL_ARRAY_BUFFER, id);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
  const bool ok = glGetError() == GL_NO_ERROR;
  glBindBuffer(GL_ARRAY_BUFFER, ring_.Buffer());
  if (!ok) {
    glDeleteBuffers(1, &id);
    return 0;
  }
  const DeviceBuffer b{id, bytes};
  for (size_t i = 0; i < buffers_.size(); ++i) {
    if (buffers_[i].id == 0) {
      buffers_[i] = b;
      return static_cast<uint32_t>(i + 1);
    }
  }
  buffers_.push_back(b);
  return static_cast<uint32_t>(buffers_.size());
}

bool GLDevice::UploadVertexBuffer(uint32_t buffer, const void* bytes, int64_t size) {
  const DeviceBuffer* b = BufferOf(buffer);
  if (b == nullptr || size < 0 || size > b->bytes || (size > 0 && bytes == nullptr)) return false;
  glBindBuffer(GL_ARRAY_BUFFER, b->id);
  if (size > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size), bytes);
  const bool ok = glGetError() == GL_NO_ERROR;
  glBindBuffer(GL_ARRAY_BUFFER, ring_.Buffer());
  return ok;
}

void GLDevice::ReleaseVertexBuffer(uint32_t buffer) {
  if (BufferOf(buffer) == nullptr) return;
  glDeleteBuffers(1, &buffers_[buffer - 1].id);
  buffers_[buffer - 1] = DeviceBuffer{0, 0};
}

void GLDevice::DrawVertexBuffer(int32_t kind, int32_t vertexCount, uint32_t buffer, uint32_t declaration,
                                int32_t stride) {
  const DeviceBuffer* b = BufferOf(buffer);
  const VertexLayout* layout = DeclarationOf(declaration);
  if (b == nullptr || layout == nullptr || vertexCount < 1 || stride < 1) return;
  // Never past the buffer's end.
  if (int64_t{vertexCount} * stride > b->bytes) vertexCount = static_cast<int32_t>(b->bytes / stride);
  BeforeDraw();
  DrawFrom(kind, vertexCount, b->id, 0, *layout, stride);
}

void GLDevice::DrawBufferOnly(uint32_t buffer, int32_t vertexCount, int32_t stride) {
  const DeviceBuffer* b = BufferOf(buffer);
  if (b == nullptr) return;
  if (InWindow()) EndDirect(kDirectPause);
  BeforeDraw();
  DepthBeforeDraw();
  FlushColourClear(boundTarget_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, b->id);
  for (GLuint l = 0; l < kAttributeLocations; ++l) glDisableVertexAttribArray(l);
  glEnableVertexAttribArray(kAttrPosition);
  glVertexAttribPointer(kAttrPosition, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(kAttrColour);
  glVertexAttribPointer(kAttrColour, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(12));
  const Program* plain = programCache_.Default(0);
  if (plain == nullptr) return;
  glUseProgram(plain->id);
  UseRowWay(false, tieFlip_);
  glUniform1i(plain->flipY, flipNow_ ? 1 : 0);
  glDrawArrays(GL_TRIANGLES, 0, vertexCount);
}

void GLDevice::DrawFrom(int32_t kind, int32_t count, GLuint buffer, size_t base, const VertexLayout& layout,
                        int32_t stride) {
  if (count < 1) return;
  if (InWindow() && !DirectDrawSafe(kind)) EndDirect(kDirectPause);
  // (The held pass saw to its own texture before binding its framebuffer.)
  float clearAlpha = 0;
  bool overClear = false;
  if (!drawingHeld_ && (!colourClears_.empty() || (direct_ != 0 && directNewer_))) {
    for (uint32_t texture : stageTexture_) FreshTexture(texture);
    // A blended quad over a whole clear to black needs nothing of what is under it: blending,
    // which reads every pixel back, is left off for it.
    overClear = whiteQuad_ && DrawsOverClear(&clearAlpha);
    FlushColourClear(boundTarget_);
  }
  TargetWritten();
  DepthBeforeDraw();
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  const bool intoWindow = !drawingHeld_ && (InWindow() || measuringWindow_);
  if (InWindow()) directNewer_ = true;
  // A target's own draws take its measured way of reaching rows; the held pass into the window
  // mirrors rows in the programs (ties do not matter to it).
  plainWay_ = kind < 4 || kind > 6 || rs_[kDevRS_FillMode] == 1 || rs_[kDevRS_FillMode] == 2;
  // Upright rectangles have no sloped edge but the diagonal their two triangles share, so the plain
  // way lights the same pixels; it also reads attributes at the centres, where the mirrored way pays
  // for reading them off the centre on every fragment.
  if (rectDraw_ && !drawingHeld_) {
    plainWay_ = plainWay_ || (intoWindow ? windowPlainTieY_ != windowTieY_ : plainTieY_ != tieShiftY_);
  }
  if (intoWindow) {
    UseRowWay(true, windowTieFlip_ && !plainWay_);
  } else if (drawingHeld_ && flipY_) {
    UseRowWay(true, true);
  } else {
    UseRowWay(false, tieFlip_ && !plainWay_);
  }
  windowTies_ = intoWindow;
  struct Restore {
    GLDevice* d;
    ~Restore() {
      d->windowTies_ = false;
      d->plainWay_ = false;
    }
  } restore{this};

  // Points the attributes at the vertex `first` bytes into the buffer and every `step` bytes after
  // it, taking the colours from `colourFirst` on. What the layout lacks reads a constant: no normal,
  // an opaque white colour, texture coordinates 0.
  auto pointAttributes = [&](size_t first, size_t colourFirst, GLsizei step) {
    auto at = [base](size_t offset) { return reinterpret_cast<const void*>(base + offset); };
    for (GLuint l = 0; l < kAttributeLocations; ++l) glDisableVertexAttribArray(l);
    glVertexAttrib3f(kAttrNormal, 0, 0, 0);
    glVertexAttrib4f(kAttrColour, 1, 1, 1, 1);
    glVertexAttrib2f(kAttrTexture, 0, 0);
    for (const AttributeSlot& a : layout.slots) {
      glEnableVertexAttribArray(a.location);
      glVertexAttribPointer(a.location, a.size, a.type, a.normalised, step,
                            at((a.colour ? colourFirst : first) + a.offset));
    }
  };
  pointAttributes(0, 0, stride);
  const Program* uniforms = nullptr;
  if (UserProgram* user = UserProgramOf(program_)) {
    // A user program gets the default programs' values except the matrices, which the shader
    // layer writes into its registers.
    glUseProgram(user->id);
    UploadUniforms(user->builtin, false);
    UploadRegisters(user);
    uniforms = &user->builtin;
  } else {
    overClear_ = overClear;
    const Program* p = DefaultProgram();
    overClear_ = false;
    if (p == nullptr) return;
    glUseProgram(p->id);
    UploadUniforms(*p, true);
    if (overClear) glUniform1f(p->clearAlpha, clearAlpha);
    uniforms = p;
  }
  if (overClear) glDisable(GL_BLEND);
  if (quadDraw_) {
    ring_.DrawQuads(count / 6);
  } else {
    glDrawArrays(PrimitiveMode(kind), 0, count);
  }
  if (overClear) glEnable(GL_BLEND);
  if (kind != 2 && kind != 3) return;

  // Lines also draw their last pixel, which GL leaves out: each line's end vertex is drawn once more
  // as a point. The programs drop an end that the line already covered (one outside the diamond of
  // its pixel, which the line has crossed), so no pixel is drawn twice. A flat-shaded line has its
  // first vertex's colour throughout, its end pixel too.
  const bool flat = program_ == 0 && rs_[kDevRS_ShadeMode] == 1;
  const size_t s = static_cast<size_t>(stride);
  glUniform3f(uniforms->lineEnds, 1.0f, static_cast<float>(viewport_.width), static_cast<float>(viewport_.height));
  if (kind == 2) {
    pointAttributes(s, flat ? 0 : s, stride * 2);
    glDrawArrays(GL_POINTS, 0, count / 2);
  } else {
    const size_t last = static_cast<size_t>(count - 1) * s;
    pointAttributes(last, flat ? last - s : last, stride);
    glDrawArrays(GL_POINTS, 0, 1);
  }
  glUniform3f(uniforms->lineEnds, 0.0f, 0.0f, 0.0f);
}

bool GLDevice::ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
  if (x < 0 || y < 0 || width < 1 || height < 1 || x + width > backWidth_ || y + height > backHeight_) return false;
  DrawHeldIfLive();
  FlushColourClear(0);
  if (direct_ == kBackBufferInWindow) ResolveDirect();
  glFinish();  // as for a target's pixels
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
  return glGetError() == GL_NO_ERROR;
}

bool GLDevice::ReadTexture(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
  const Target* t = FindTarget(texture);
  if (t == nullptr || out == nullptr || x < 0 || y < 0 || width < 1 || height < 1 || x > t->width - width ||
      y > t->height - height) {
    return false;
  }
  FreshTexture(texture);
  // One read of the whole target serves every pixel query until it is drawn into again.
  if (cacheTexture_ != texture) {
    cache_.resize(static_cast<size_t>(t->width) * static_cast<size_t>(t->height));
    // The software renderer can hand back a target's pixels before drawing queued into it ends.
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t->fbo);
    glReadPixels(0, 0, t->width, t->height, GL_BGRA, GL_UNSIGNED_BYTE, cache_.data());
    Rebind();
    if (glGetError() != GL_NO_ERROR) return false;
    cacheTexture_ = texture;
  }
  for (int32_t row = 0; row < height; ++row) {
    const uint32_t* src = cache_.data() + static_cast<size_t>(y + row) * static_cast<size_t>(t->width) + x;
    std::memcpy(out + static_cast<size_t>(row) * static_cast<size_t>(width), src, static_cast<size_t>(width) * 4);
  }
  return true;
}

bool GLDevice::CopyTextureRect(uint32_t dst, int32_t dx, int32_t dy, uint32_t src, int32_t sx, int32_t sy,
                               int32_t width, int32_t height) {
  const Target* d = FindTarget(dst);
  const Target* s = FindTarget(src);
  if (d == nullptr || s == nullptr || width < 1 || height < 1 || dx < 0 || dy < 0 || sx < 0 || sy < 0 ||
      dx > d->width - width || dy > d->height - height || sx > s->width - width || sy > s->height - height) {
    return false;
  }
  if (dst == cacheTexture_) cacheTexture_ = 0;
  if (held_.live && dst == held_.texture) KeepHeldTexture();
  FreshTexture(src);
  if (dst == direct_) EndDirect(kDirectPause);
  FlushColourClear(dst);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s->fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d->fbo);
  glBlitFramebuffer(sx, sy, sx + width, sy + height, dx, dy, dx + width, dy + height, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  Rebind();
  return glGetError() == GL_NO_ERROR;
}

}  // namespace gldevice

namespace {

using gldevice::GLDevice;

}  // namespace

GfxDevice* GLDevice_Create(const GLDeviceDesc& desc, std::string* error) {
  auto* device = new GLDevice();
  if (!device->Init(desc, error)) {
    delete device;
    return nullptr;
  }
  return device;
}

void GLDevice_Destroy(GfxDevice* device) { delete device; }

std::string GLDevice_RendererName(GfxDevice* device) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  return gl != nullptr ? gl->renderer : std::string();
}

std::string GLDevice_VendorName(GfxDevice* device) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  return gl != nullptr ? gl->vendor : std::string();
}

void GLDevice_SwapWindowOnly(GfxDevice* device) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  if (gl != nullptr) SDL_GL_SwapWindow(gl->window);
}

void GLDevice_DrawBufferOnly(GfxDevice* device, uint32_t buffer, int32_t vertexCount, int32_t stride) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  if (gl != nullptr) gl->DrawBufferOnly(buffer, vertexCount, stride);
}

void GLDevice_Finish(GfxDevice* device) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  if (gl != nullptr) gl->Finish();
}

void GLDevice_AllowDirectDrawing(GfxDevice* device, bool on) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  if (gl != nullptr) gl->AllowDirect(on);
}

bool GLDevice_CanDrawDirect(GfxDevice* device) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  return gl != nullptr && gl->DirectPossible();
}

bool GLDevice_DrawingDirect(GfxDevice* device) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  return gl != nullptr && gl->DrawingDirect();
}

bool GLDevice_ReadWindow(GfxDevice* device, int32_t width, int32_t height, uint32_t* out) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  return gl != nullptr && out != nullptr && width > 0 && height > 0 && gl->ReadWindow(width, height, out);
}
