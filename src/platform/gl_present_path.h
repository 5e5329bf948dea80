// The GL device's present path, what it keeps between draws: the held pass (a pass covering the
// whole back buffer, drawn straight into the window at the present), a render target drawn straight
// into the window, the spare texture that keeps a held pass's pixels, and the clears that wait for a
// target's first use. The device is built on it; its steps, which read the device's draw states,
// are the device's own (gl_present_path.cpp).
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx_device.h"

namespace gldevice {

// Presents without drawing in the window after that had to stop in the middle of a frame.
constexpr int32_t kDirectPause = 120;

class GLPresentPath {
 protected:
  bool flipY_ = false;  // the held pass draws into the window

  // A render target whose every frame is shown whole and unchanged (the application surface at the
  // window's size) is drawn straight into the window, which spares the full-window copy at each
  // present. Only where the window keeps its pixels across a swap and has an alpha channel, so that
  // the target's pixels can always be fetched back from it: sampling, reading or copying the target
  // first copies the window into its texture, and anything the window cannot do like the target
  // (depth or stencil tests, user programs, culling, points and lines, fill modes) puts the target
  // back into its own texture for a while.
  // The back buffer itself, when a frame draws straight on it, is drawn in the window the same way
  // (it is the copy at the present that is spared), under this handle, which no texture has.
  bool directPossible_ = false;
  bool directAllowed_ = true;
  static constexpr uint32_t kBackBufferInWindow = 0xFFFFFFFFu;
  // The handle direct drawing knows a target by (0: the back buffer).
  static uint32_t DirectHandle(uint32_t target) { return target == 0 ? kBackBufferInWindow : target; }
  uint32_t directCandidate_ = 0;  // the target the last present showed by a copy
  uint32_t direct_ = 0;           // the target now drawn in the window; 0 none
  bool directNewer_ = false;      // the window holds drawing the target's texture lacks
  // The held pass shown at the last present lived only in the window, which the target's next frame
  // overwrote: a later use of the back buffer before a whole clear or a new held pass cannot have it.
  bool heldParked_ = false;
  int32_t directPause_ = 0;  // presents to go before drawing in the window again
  bool measuringWindow_ = false;

  // A pass that covers the whole back buffer opaquely (the application surface's stretch) is held
  // back: Present draws it straight into the window, which spares the back buffer's copy to the
  // window, and whatever else needs the back buffer, or writes the texture the pass shows, has it
  // drawn into the back buffer first, exactly as it would have been.
  struct HeldPass {
    bool live = false;
    bool shown = false;  // already in the window; still owed to the back buffer
    std::vector<uint8_t> vertices;
    int32_t stride = 0;
    uint32_t rs[256] = {};
    float matrices[5][16] = {};
    DeviceViewport viewport;
    uint32_t texture = 0;   // the handle it shows; 0 once it shows the copy below
    GLuint glTexture = 0;   // what it samples
    GLint sampler[4] = {};
    // Texel for pixel, nearest, untinted: the pass is a copy of its render target (this framebuffer).
    GLuint copyFrom = 0;
  };
  HeldPass held_;
  bool drawingHeld_ = false;
  // A copy of the held pass's texture, taken when a render target it shows is about to change: far
  // cheaper than drawing the pass into the back buffer in case something needs it there later.
  GLuint spareTexture_ = 0, spareFbo_ = 0;
  int32_t spareWidth_ = 0, spareHeight_ = 0;

  // Depth and stencil clears wait until a draw into their target tests depth or stencil, which a
  // 2-D frame never does: clearing them costs as much as clearing the colour. One per target (0:
  // the back buffer), made in the bound target's framebuffer with the viewport of the clear.
  struct DepthClear {
    uint32_t target;
    GLbitfield mask;
    DeviceViewport rect;
    float z;
    uint32_t stencil;
  };
  std::vector<DepthClear> depthClears_;
  // Colour clears of a whole target (0: the back buffer) wait for the target's first use: drawn
  // into, sampled, read, copied or shown. A clear followed at once by drawing then costs the
  // renderer one pass rather than two, and one the held pass covers costs nothing.
  struct ColourClear {
    uint32_t target;
    float colour[4];
  };
  std::vector<ColourClear> colourClears_;
  void DropColourClear(uint32_t target) {
    for (size_t i = 0; i < colourClears_.size(); ++i) {
      if (colourClears_[i].target == target) {
        colourClears_.erase(colourClears_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }
  void DropDepthClear(uint32_t target) {
    for (size_t i = 0; i < depthClears_.size(); ++i) {
      if (depthClears_[i].target == target) {
        depthClears_.erase(depthClears_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }
  // The spare texture and its framebuffer, at the device's end.
  void DeleteSpare() {
    if (spareFbo_ != 0) glDeleteFramebuffers(1, &spareFbo_);
    if (spareTexture_ != 0) glDeleteTextures(1, &spareTexture_);
  }
};

}  // namespace gldevice
