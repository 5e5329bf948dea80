// The present path's steps: the tie rule's measurement, the held pass, drawing straight into the
// window and the clears that wait for a target's first use (their state in gl_present_path.h).
#include "platform/gl_device_object.h"


#include <algorithm>
#include <cmath>

namespace gldevice {

namespace {
GLSwapWatch g_swapWatch = nullptr;
}  // namespace

}  // namespace gldevice

void GLDevice_WatchSwaps(GLSwapWatch watch) { gldevice::g_swapWatch = watch; }

namespace gldevice {

void GLDevice::SwapWindow() {
  if (g_swapWatch != nullptr) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!pixels.empty() && ReadWindow(w, h, pixels.data())) g_swapWatch(pixels.data(), w, h);
  }
  SDL_GL_SwapWindow(window);
}

// A pixel centre exactly on a shape's edge belongs to the shape when the edge is a top or left one.
// GL leaves that choice to the driver, and which horizontal edges a driver counts as top ones can
// hang on the corner the clip origin is in. A square from one pixel centre to the next lights
// exactly one pixel: which one tells, per axis, whether the rasteriser agrees. Where rows disagree,
// they are reached the other way (UseRowWay), which moves no vertex. Where that does not help
// either, every vertex moves up or left by one step of its sub-pixel grid: a centre on a horizontal
// or vertical edge then lies inside a top or left edge and outside a bottom or right one (centres on
// sloped edges can then go the wrong way: the last resort).
// Drawing into the window mirrors rows, so the window gets a measurement of its own.
void GLDevice::MeasureTieRule(bool window) {
  GLint bits = 0;
  glGetIntegerv(GL_SUBPIXEL_BITS, &bits);
  if (bits < 1 || bits > 16) bits = 8;
  const float step = 1.0f / static_cast<float>(1 << bits);
  int windowHeight = 0, windowWidth = 0;
  SDL_GL_GetDrawableSize(this->window, &windowWidth, &windowHeight);
  DeviceViewport v;
  v.width = 4;
  v.height = 4;
  SetViewport(v);
  // Clip space with identity matrices; the pixel-centre shift of the programs moves the square by
  // half a pixel onto the centres of pixels (1, 1) and (2, 2).
  struct Vertex {
    float x, y, z;
    uint32_t colour;
  };
  const Vertex square[6] = {{-0.5f, 0.5f, 0, ~0u}, {0, 0.5f, 0, ~0u}, {0, 0, 0, ~0u},
                            {0, 0, 0, ~0u},        {-0.5f, 0, 0, ~0u}, {-0.5f, 0.5f, 0, ~0u}};
  // The whole back buffer rather than the corner: the software renderer makes a clear of part of a
  // buffer by drawing it, with programs built for that alone.
  auto clearBack = [this]() {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  };
  // The index of the first lit pixel of the 4 x 4 corner, -1 when none is or the read failed.
  auto litPixel = [&]() -> int32_t {
    if (window) {
      measuringWindow_ = true;
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glViewport(0, windowHeight - 4, 4, 4);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
    } else {
      clearBack();
    }
    DrawPrimitiveUP(4, 6, kDevFvfColour, square, sizeof(Vertex));
    uint32_t pixels[16] = {};
    bool read = false;
    if (window) {
      // The window's rows come bottom first.
      uint32_t rows[16] = {};
      glFinish();  // as for every read of drawn pixels
      glReadPixels(0, windowHeight - 4, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE, rows);
      for (int32_t r = 0; r < 4; ++r) std::memcpy(pixels + r * 4, rows + (3 - r) * 4, 16);
      read = glGetError() == GL_NO_ERROR;
      measuringWindow_ = false;
      Rebind();
    } else {
      read = ReadBackBuffer(0, 0, 4, 4, pixels);
    }
    for (int32_t i = 0; read && i < 16; ++i) {
      if (pixels[i] != 0) return i;
    }
    return -1;
  };
  bool& flip = window ? windowTieFlip_ : tieFlip_;
  flip = false;
  int32_t lit = litPixel();
  (window ? windowPlainTieY_ : plainTieY_) = lit / 4 == 2 ? step : 0.0f;
  if (lit >= 0 && lit / 4 != 1) {
    flip = true;
    const int32_t mirrored = litPixel();
    if (mirrored >= 0 && mirrored / 4 == 1) {
      lit = mirrored;
    } else {
      flip = false;
    }
  }
  if (lit >= 0) {
    (window ? windowTieX_ : tieShiftX_) = lit % 4 == 2 ? step : 0.0f;
    (window ? windowTieY_ : tieShiftY_) = lit / 4 == 2 ? step : 0.0f;
  }
  if (!window) clearBack();
}

// Whether the window can stand in for a render target: 8 bits in each of its four channels, and
// pixels that are still there after a swap (two different colours, each across a swap).
void GLDevice::ProbeWindow() {
  directPossible_ = false;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLint bits[4] = {};
  const GLenum names[4] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                           GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
  bool eight = true;
  for (int32_t i = 0; i < 4; ++i) {
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, names[i], &bits[i]);
    eight = eight && bits[i] == 8;
  }
  bool kept = eight && glGetError() == GL_NO_ERROR;
  // Black that differs in alpha alone: the window is shown without its alpha (or not at all), so a
  // player sees two black frames.
  for (const uint32_t colour : {0x80000000u, 0x10000000u}) {
    if (!kept) break;
    float c[4];
    ColourOf(colour, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    SwapWindow();
    uint32_t pixel = 0;
    glFinish();
    glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
    kept = glGetError() == GL_NO_ERROR && pixel == colour;
  }
  directPossible_ = kept;
  Rebind();
}

void GLDevice::ClearWindow() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  Rebind();
}

// Holds a draw that lights every pixel of the back buffer from a texture with nothing of what was
// there before showing: two triangles of one rectangle whose edges lie at least half a pixel past
// the outermost pixel centres, no blending, tests, fog, lighting or write mask, the default programs.
bool GLDevice::TryHold(int32_t kind, int32_t count, uint32_t fvf, const void* vertices, int32_t stride) {
  if (kind != 4 || count != 6 || fvf != kDevFvfColourTexture || boundTarget_ != 0 || program_ != 0) return false;
  if (!textured_ || stageTexture_[0] == 0) return false;
  for (uint32_t state : {kDevRS_AlphaBlendEnable, kDevRS_ZEnable, kDevRS_StencilEnable, kDevRS_AlphaTestEnable,
                         kDevRS_FogEnable, kDevRS_Lighting}) {
    if (rs_[state] != 0) return false;
  }
  if ((rs_[kDevRS_ColourWriteEnable] & 0xF) != 0xF || rs_[kDevRS_CullMode] == 2 || rs_[kDevRS_CullMode] == 3 ||
      rs_[kDevRS_FillMode] == 1 || rs_[kDevRS_FillMode] == 2) {
    return false;
  }
  if (viewport_.x != 0 || viewport_.y != 0 || viewport_.width != backWidth_ || viewport_.height != backHeight_) {
    return false;
  }
  const float* m = matrices_[4];
  const float w = static_cast<float>(backWidth_), h = static_cast<float>(backHeight_);
  const float centreX = (1.0f - 2.0f * tieShiftX_) / w, centreY = (2.0f * tieShiftY_ - 1.0f) / h;
  int32_t corner[6];
  for (int32_t i = 0; i < 6; ++i) {
    float p[3];
    std::memcpy(p, static_cast<const uint8_t*>(vertices) + static_cast<size_t>(i) * static_cast<size_t>(stride),
                sizeof p);
    float c[4];
    for (int32_t j = 0; j < 4; ++j) c[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
    if (!(c[3] > 0.0f) || !(c[2] >= 0.0f) || !(c[2] <= c[3])) return false;
    const float x = c[0] / c[3] + centreX, y = c[1] / c[3] + centreY;
    // Half a pixel is 1 / size in these units; the outermost centres are that far inside.
    const int32_t column = x <= -1.0f + 0.5f / w ? 0 : x >= 1.0f - 0.5f / w ? 1 : -1;
    const int32_t row = y >= 1.0f - 0.5f / h ? 0 : y <= -1.0f + 0.5f / h ? 2 : -1;
    if (column < 0 || row < 0) return false;
    corner[i] = column | row;
  }
  // Each triangle takes three corners; the ones they leave out are opposite, so they share a diagonal.
  int32_t missing[2];
  for (int32_t t = 0; t < 2; ++t) {
    const int32_t* k = corner + t * 3;
    if (k[0] == k[1] || k[1] == k[2] || k[0] == k[2]) return false;
    missing[t] = 6 - k[0] - k[1] - k[2];
  }
  if ((missing[0] ^ missing[1]) != 3) return false;

  if (direct_ == kBackBufferInWindow) {
    // Nothing drawn in the window so far shows under the pass: no copy back is owed.
    direct_ = 0;
    directNewer_ = false;
    Rebind();
  }
  HeldPass& held = held_;
  held.live = true;
  held.shown = false;
  heldParked_ = false;
  DropColourClear(0);
  held.vertices.assign(static_cast<const uint8_t*>(vertices),
                       static_cast<const uint8_t*>(vertices) + static_cast<size_t>(count) * static_cast<size_t>(stride));
  held.stride = stride;
  std::memcpy(held.rs, rs_, sizeof held.rs);
  std::memcpy(held.matrices, matrices_, sizeof held.matrices);
  held.viewport = viewport_;
  held.texture = stageTexture_[0];
  held.glTexture = TextureId(stageTexture_[0]);
  held.copyFrom = 0;
  const Target* source = FindTarget(held.texture);
  // Filtering blends nothing when every pixel centre falls on a texel centre: with linear filtering
  // the corners must lie on the back buffer's within the tie shift (which only settles edges).
  const bool nearest = sampler0_[0] == GL_NEAREST && sampler0_[1] == GL_NEAREST;
  const float slack = nearest ? 0.02f : 0.01f;
  if (source != nullptr && source->width == backWidth_ && source->height == backHeight_) {
    // Corners on the back buffer's corners to a hundredth of a pixel, texture coordinates on the
    // texture's and every colour opaque white: each pixel shows its own texel unchanged.
    bool exact = true;
    for (int32_t i = 0; i < 6 && exact; ++i) {
      const uint8_t* v = static_cast<const uint8_t*>(vertices) + static_cast<size_t>(i) * static_cast<size_t>(stride);
      float p[3], uv[2];
      uint32_t colour;
      std::memcpy(p, v, sizeof p);
      std::memcpy(&colour, v + 12, sizeof colour);
      std::memcpy(uv, v + 16, sizeof uv);
      float c[4];
      for (int32_t j = 0; j < 4; ++j) c[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
      const float x = c[0] / c[3] + centreX, y = c[1] / c[3] + centreY;
      const float wantX = (corner[i] & 1) != 0 ? 1.0f : -1.0f, wantY = (corner[i] & 2) != 0 ? -1.0f : 1.0f;
      exact = colour == 0xFFFFFFFFu && std::fabs(x - wantX) * w <= slack && std::fabs(y - wantY) * h <= slack &&
              uv[0] == ((corner[i] & 1) != 0 ? 1.0f : 0.0f) && uv[1] == ((corner[i] & 2) != 0 ? 1.0f : 0.0f);
    }
    if (exact) held.copyFrom = source->fbo;
  }
  std::memcpy(held.sampler, sampler0_, sizeof held.sampler);
  return true;
}

void GLDevice::DrawHeld(bool toWindow) {
  if (!held_.live) return;
  if (heldParked_) {
    // Its pixels are gone: the back buffer keeps what it had, and the window stops standing in
    // for a target until frames stop needing this.
    held_.live = false;
    heldParked_ = false;
    directPause_ = std::max(directPause_, kDirectPause);
    return;
  }
  FreshTexture(held_.texture);
  if (!toWindow) DropColourClear(0);  // the pass covers the whole back buffer
  if (held_.copyFrom != 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, held_.copyFrom);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, toWindow ? 0 : fbo_);
    const int32_t w = backWidth_, h = backHeight_;
    glBlitFramebuffer(0, 0, w, h, 0, toWindow ? h : 0, w, toWindow ? 0 : h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    Rebind();
    held_.shown = toWindow;
    held_.live = toWindow;
    return;
  }
  held_.live = false;  // the draw below must not come back here
  uint32_t rs[256];
  std::memcpy(rs, rs_, sizeof rs);
  float matrices[5][16];
  std::memcpy(matrices, matrices_, sizeof matrices);
  const DeviceViewport viewport = viewport_;
  const uint32_t texture = stageTexture_[0];
  const bool textured = textured_;
  const uint32_t program = program_;
  GLint sampler[4];
  std::memcpy(sampler, sampler0_, sizeof sampler);

  std::memcpy(rs_, held_.rs, sizeof rs_);
  std::memcpy(matrices_, held_.matrices, sizeof matrices_);
  textured_ = true;
  program_ = 0;
  ApplyFixedStates();
  SetViewport(held_.viewport);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, held_.glTexture);
  SetSampler0(held_.sampler);
  glBindFramebuffer(GL_FRAMEBUFFER, toWindow ? 0 : fbo_);
  flipY_ = toWindow;
  drawingHeld_ = true;
  const int64_t base = ring_.Stream(held_.vertices.data(), held_.vertices.size());
  if (base >= 0) DrawFrom(4, 6, ring_.Buffer(), static_cast<size_t>(base), fixedLayouts_[1], held_.stride);
  drawingHeld_ = false;
  flipY_ = false;

  std::memcpy(rs_, rs, sizeof rs_);
  std::memcpy(matrices_, matrices, sizeof matrices_);
  textured_ = textured;
  program_ = program;
  ApplyFixedStates();
  SetViewport(viewport);
  SetTexture(0, texture);
  SetSampler0(sampler);
  Rebind();
  if (toWindow) {
    held_.live = true;
    held_.shown = true;
  }
}

// The spare texture at the target's size, made or remade as needed.
bool GLDevice::SpareFits(const Target& t) {
  if (spareTexture_ != 0 && spareWidth_ == t.width && spareHeight_ == t.height) return true;
  if (spareTexture_ == 0) {
    glGenTextures(1, &spareTexture_);
    glGenFramebuffers(1, &spareFbo_);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, spareTexture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, TextureId(stageTexture_[0]));
  glBindFramebuffer(GL_FRAMEBUFFER, spareFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, spareTexture_, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  Rebind();
  spareWidth_ = complete ? t.width : 0;
  spareHeight_ = complete ? t.height : 0;
  return complete;
}

bool GLDevice::HandHeldTextureOver() {
  FreshTexture(held_.texture);
  const Target* t = FindTarget(held_.texture);
  if (t == nullptr || !SpareFits(*t)) return false;
  GLuint& slot = textures_[held_.texture - 1];
  std::swap(slot, spareTexture_);
  glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, slot, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, spareFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, spareTexture_, 0);
  Rebind();
  for (int32_t stage = 0; stage < kStages; ++stage) {
    if (stageTexture_[stage] != held_.texture) continue;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    glBindTexture(GL_TEXTURE_2D, slot);
  }
  glActiveTexture(GL_TEXTURE0);
  held_.texture = 0;
  held_.glTexture = spareTexture_;
  if (held_.copyFrom != 0) held_.copyFrom = spareFbo_;
  return true;
}

void GLDevice::KeepHeldTexture() {
  FreshTexture(held_.texture);
  const Target* t = FindTarget(held_.texture);
  if (t == nullptr || !SpareFits(*t)) {
    DrawHeld(false);
    return;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t->fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, spareFbo_);
  glBlitFramebuffer(0, 0, t->width, t->height, 0, 0, t->width, t->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  Rebind();
  held_.texture = 0;
  held_.glTexture = spareTexture_;
  if (held_.copyFrom != 0) held_.copyFrom = spareFbo_;
}

bool GLDevice::DirectFits(uint32_t texture) {
  if (!directPossible_ || !directAllowed_ || directPause_ > 0) return false;
  if (texture != 0) {
    const Target* t = FindTarget(texture);
    if (t == nullptr || t->width != backWidth_ || t->height != backHeight_) return false;
  }
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  return w == backWidth_ && h == backHeight_;
}

bool GLDevice::DirectDrawSafe(int32_t kind) const {
  if (kind < 4 || kind > 6 || program_ != 0) return false;
  if (rs_[kDevRS_ZEnable] != 0 || rs_[kDevRS_StencilEnable] != 0) return false;
  return rs_[kDevRS_CullMode] != 2 && rs_[kDevRS_CullMode] != 3 && rs_[kDevRS_FillMode] != 1 &&
         rs_[kDevRS_FillMode] != 2;
}

void GLDevice::ResolveDirect() {
  if (direct_ == 0 || !directNewer_) return;
  const bool back = direct_ == kBackBufferInWindow;
  FlushColourClear(back ? 0 : direct_);
  const Target* t = back ? nullptr : FindTarget(direct_);
  if (!back && t == nullptr) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, back ? fbo_ : t->fbo);
  // The target has the window's size (DirectFits).
  const int32_t w = backWidth_, h = backHeight_;
  glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  directNewer_ = false;
  Rebind();
}

void GLDevice::EndDirect(int32_t pause) {
  if (pause > directPause_) directPause_ = pause;
  if (direct_ == 0) return;
  ResolveDirect();
  direct_ = 0;
  directNewer_ = false;
  Rebind();
}

bool GLDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  GLbitfield mask = 0;
  if ((flags & kDevClearTarget) != 0) mask |= GL_COLOR_BUFFER_BIT;
  if ((flags & kDevClearZBuffer) != 0) mask |= GL_DEPTH_BUFFER_BIT;
  if ((flags & kDevClearStencil) != 0) mask |= GL_STENCIL_BUFFER_BIT;
  const GLbitfield depthStencil = mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (depthStencil != 0) {
    const DepthClear next{boundTarget_, depthStencil, viewport_, z, stencil};
    for (size_t i = 0; i < depthClears_.size(); ++i) {
      const DepthClear& waiting = depthClears_[i];
      if (waiting.target != boundTarget_) continue;
      // A later clear of the same parts and area makes the waiting one moot; anything else keeps
      // the order of the two.
      const bool same = waiting.mask == depthStencil && waiting.rect.x == viewport_.x &&
                        waiting.rect.y == viewport_.y && waiting.rect.width == viewport_.width &&
                        waiting.rect.height == viewport_.height;
      const DepthClear earlier = waiting;
      depthClears_.erase(depthClears_.begin() + static_cast<std::ptrdiff_t>(i));
      if (!same) ClearDepthNow(earlier);
      break;
    }
    depthClears_.push_back(next);
    mask &= ~depthStencil;
  }
  if (mask == 0) return true;
  const Target* bound = FindTarget(boundTarget_);
  const bool wholeTarget = bound != nullptr && (mask & GL_COLOR_BUFFER_BIT) != 0 && viewport_.x == 0 &&
                           viewport_.y == 0 && viewport_.width == bound->width && viewport_.height == bound->height;
  if (held_.live) {
    // A colour clear of the whole back buffer leaves nothing of the held pass to see.
    const bool whole = viewport_.x == 0 && viewport_.y == 0 && viewport_.width == backWidth_ &&
                       viewport_.height == backHeight_;
    if (boundTarget_ == 0 && whole && (mask & GL_COLOR_BUFFER_BIT) != 0) {
      held_.live = false;
      heldParked_ = false;
    } else if (boundTarget_ == 0) {
      DrawHeld(false);
    } else if (boundTarget_ == held_.texture) {
      if (wholeTarget && held_.texture == direct_ && directNewer_) {
        // The pass's pixels are only in the window, which this clear starts the next frame in.
        held_.texture = 0;
        held_.glTexture = 0;
        held_.copyFrom = 0;
        heldParked_ = true;
      } else if (!wholeTarget || !HandHeldTextureOver()) {
        KeepHeldTexture();
      }
    }
  }
  const bool wholeBack = boundTarget_ == 0 && viewport_.x == 0 && viewport_.y == 0 &&
                         viewport_.width == backWidth_ && viewport_.height == backHeight_;
  const bool wholeBackColour = wholeBack && (mask & GL_COLOR_BUFFER_BIT) != 0;
  if (wholeBackColour && direct_ == kBackBufferInWindow && !DirectFits(0)) {
    // The window no longer has the back buffer's size; what it held is cleared away anyway.
    direct_ = 0;
    directNewer_ = false;
    Rebind();
  }
  if ((wholeTarget || wholeBackColour) && direct_ == 0 && DirectHandle(boundTarget_) == directCandidate_ &&
      DirectFits(boundTarget_)) {
    direct_ = directCandidate_;
    Rebind();
  }
  if (InWindow()) directNewer_ = true;
  TargetWritten();
  if (wholeTarget || wholeBack) {
    // Waits for the target's first use, so that it and the drawing after it make one pass.
    DropColourClear(boundTarget_);
    ColourClear pending{boundTarget_, {}};
    ColourOf(argb, pending.colour);
    colourClears_.push_back(pending);
    return true;
  }
  FlushColourClear(boundTarget_);
  float c[4];
  ColourOf(argb, c);
  glClearColor(c[0], c[1], c[2], c[3]);
  // A clear covers the viewport and ignores the write masks.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_SCISSOR_TEST);
  glScissor(viewport_.x, InWindow() ? backHeight_ - viewport_.y - viewport_.height : viewport_.y, viewport_.width,
            viewport_.height);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  const uint32_t cw = rs_[kDevRS_ColourWriteEnable];
  glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);
  return true;
}

// The states under which the default program gives what source-alpha blending over the target's
// waiting clear would: a clear to black with alpha 0 or 1, no lighting or fog (the colour stays the
// white of the vertices times a texel) and nearest sampling (texels are whole 255ths).
bool GLDevice::DrawsOverClear(float* clearAlpha) {
  if (UserProgramOf(program_) != nullptr || rs_[kDevRS_AlphaBlendEnable] == 0 || rs_[kDevRS_SrcBlend] != 5 ||
      rs_[kDevRS_DestBlend] != 6 || rs_[kDevRS_Lighting] != 0 || rs_[kDevRS_FogEnable] != 0) {
    return false;
  }
  if (textured_ && stageTexture_[0] != 0 && (sampler0_[0] != GL_NEAREST || sampler0_[1] != GL_NEAREST)) return false;
  for (const ColourClear& c : colourClears_) {
    if (c.target != boundTarget_) continue;
    if (c.colour[0] != 0 || c.colour[1] != 0 || c.colour[2] != 0 || (c.colour[3] != 0 && c.colour[3] != 1)) return false;
    *clearAlpha = c.colour[3];
    return true;
  }
  return false;
}

void GLDevice::FlushColourClear(uint32_t target) {
  for (size_t i = 0; i < colourClears_.size(); ++i) {
    if (colourClears_[i].target != target) continue;
    const ColourClear c = colourClears_[i];
    colourClears_.erase(colourClears_.begin() + static_cast<std::ptrdiff_t>(i));
    // Into the target's storage: the window for the one drawn there.
    if (direct_ != 0 && DirectHandle(c.target) == direct_) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
      const Target* t = FindTarget(c.target);
      glBindFramebuffer(GL_FRAMEBUFFER, t != nullptr ? t->fbo : fbo_);
    }
    glClearColor(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT);
    const uint32_t cw = rs_[kDevRS_ColourWriteEnable];
    glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);
    Rebind();
    return;
  }
}

void GLDevice::ClearDepthNow(const DepthClear& c) {
  glClearDepth(c.z);
  glClearStencil(static_cast<GLint>(c.stencil));
  glDepthMask(GL_TRUE);
  glStencilMask(0xFFFFFFFFu);
  glEnable(GL_SCISSOR_TEST);
  glScissor(c.rect.x, c.rect.y, c.rect.width, c.rect.height);
  // The target's own framebuffer even while it is drawn in the window (the window has no stencil).
  const Target* t = FindTarget(c.target);
  glBindFramebuffer(GL_FRAMEBUFFER, t != nullptr ? t->fbo : fbo_);
  glClear(c.mask);
  Rebind();
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(rs_[kDevRS_ZWriteEnable] != 0 ? GL_TRUE : GL_FALSE);
  glStencilMask(rs_[kDevRS_StencilWriteMask]);
}

bool GLDevice::Present() {
  if (directPause_ > 0) --directPause_;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  if (held_.live && !held_.shown && w == backWidth_ && h == backHeight_) {
    if (held_.copyFrom != 0 && held_.texture != 0 && held_.texture == direct_) {
      // The window already shows the target the pass copies.
      held_.shown = true;
      directCandidate_ = direct_;
      FlushColourClear(direct_);
      SwapWindow();
      return glGetError() == GL_NO_ERROR;
    }
    EndDirect(0);
    DrawHeld(true);
    directCandidate_ = held_.copyFrom != 0 && held_.texture != 0 ? held_.texture : 0;
    SwapWindow();
    return glGetError() == GL_NO_ERROR;
  }
  const bool windowSized = w == backWidth_ && h == backHeight_;
  if (direct_ == kBackBufferInWindow && windowSized && !held_.live) {
    // The frame was drawn in the window.
    FlushColourClear(0);
    directCandidate_ = kBackBufferInWindow;
    SwapWindow();
    return glGetError() == GL_NO_ERROR;
  }
  EndDirect(0);
  directCandidate_ = 0;
  DrawHeldIfLive();
  FlushColourClear(0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The window's framebuffer has its first row at the bottom: the one flip of the whole pipeline.
  const GLenum filter = windowSized ? GL_NEAREST : GL_LINEAR;
  glBlitFramebuffer(0, 0, backWidth_, backHeight_, 0, h, w, 0, GL_COLOR_BUFFER_BIT, filter);
  Rebind();
  // The next frame's drawing on the back buffer may go straight into the window.
  if (windowSized) directCandidate_ = kBackBufferInWindow;
  SwapWindow();
  return glGetError() == GL_NO_ERROR;
}

}  // namespace gldevice
