/*
 * Keeps surfaces in a map by id, each with an entry in the texture table, and draws or reads them
 * through that texture. Making a surface the target in slot 0 saves the viewport, view area,
 * culling flag and bound ids, and pushes the device's own target stack; Surface_ResetTarget pops
 * both, so the two stacks must move together. Freeing or resizing flushes the batch first and
 * resets the target if the surface is bound. A device texture that outlives its table entry waits
 * in a list until the device stack is empty. The application surface is an ordinary map entry
 * whose size is mirrored in g_ApplicationSurface.
 */
#include "gfx/surface.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <vector>

#include "runtime/draw_interface.h"
#include "gfx/batch.h"
#include "gfx/bitmap.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/frame.h"
#include "gfx/readback.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"

ApplicationSurfaceState g_ApplicationSurface;
bool g_SurfaceDepth = true;

void Graphics_SetApplicationSurfaceSize(int32_t width, int32_t height) {
  g_ApplicationSurface.width = width;
  g_ApplicationSurface.height = height;
}

void Graphics_ResetApplicationSurfaceSize(int32_t width, int32_t height) {
  Graphics_SetApplicationSurfaceSize(width, height);
  g_ApplicationSurface.resizePending = false;
}

void Graphics_KeepApplicationSurface(int32_t fallbackWidth, int32_t fallbackHeight) {
  ApplicationSurfaceState& a = g_ApplicationSurface;
  // The size is -1 until someone sets it, so the fallback applies only while no usable size is
  // known.
  if (a.width < 1 || a.height < 1) {
    a.width = fallbackWidth;
    a.height = fallbackHeight;
  }
  // The id can be set and yet stale, when the surface behind it has been freed, so the map is
  // asked as well.
  if (a.id < 0 || !Surface_Exists(a.id)) {
    const int32_t id = Surface_Create(a.width, a.height, -1);
    if (id >= 0) {
      a.id = id;
      a.width = Surface_GetWidth(id);
      a.height = Surface_GetHeight(id);
    }
  }
  if (a.resizePending) {
    // Cleared before the attempt, so a resize that fails is dropped and not tried again on the
    // next call.
    a.resizePending = false;
    if (Surface_Resize(a.id, a.requestedWidth, a.requestedHeight)) {
      a.width = a.requestedWidth;
      a.height = a.requestedHeight;
    }
  }
}

void Graphics_DropApplicationSurface(int32_t width, int32_t height) {
  ApplicationSurfaceState& a = g_ApplicationSurface;
  a.width = width;
  a.height = height;
  // The free must be forced, because an unforced Surface_Free returns at once for the application
  // surface's id.
  if (a.id >= 0 && Surface_Exists(a.id)) Surface_Free(a.id, true);
  a.id = kApplicationSurfaceNone;
}

namespace {

// What switching slot 0 to another surface overwrites, kept so that the matching reset can put it
// back.
struct TargetState {
  int32_t viewport[4];
  float view[5];
  bool noCulling;
  int32_t bound[4];
};

std::map<int32_t, Surface*> g_surfaces;
// The next id to try. It is not lowered when surfaces are freed, so a script's old id does not
// soon name a different surface.
int32_t g_nextId = 0;
int32_t g_bound[4] = {-1, -1, -1, -1};
TargetState g_states[kSurfaceTargetStackDepth];
// The number of saved states, and so also the index in g_states where the next one goes.
int32_t g_stateDepth = 0;
// Device textures whose free was refused while a saved target binding held them; released once
// nothing can restore them any more.
std::vector<DeviceTexture*> g_orphans;

// Compares addresses along the device's texture list and never reads through t, so it can be asked
// about a pointer whose texture may already be gone.
bool IsLive(const DeviceTexture* t) {
  for (const DeviceTexture* d = g_DeviceTextures; d != nullptr; d = d->next) {
    if (d == t) return true;
  }
  return false;
}

// With nothing saved any more (or at the end, all bindings dropped) the kept textures go.
void ReleaseOrphans(bool all) {
  if (g_orphans.empty()) return;
  if (all) Graphics_RenderTarget_PopAll();
  // While the device still has saved targets, one of them may restore a kept texture, so nothing
  // is released yet.
  if (Graphics_RenderTarget_Depth() > 0) return;
  for (DeviceTexture* t : g_orphans) {
    // A kept texture may have been freed by another path in the meantime; only those still in the
    // device list are freed.
    if (IsLive(t)) Graphics_Texture_Free(t);
  }
  g_orphans.clear();
}

// Frees a surface's texture; a device texture a saved binding still needs is kept for later.
void FreeSurfaceTexture(int32_t texture) {
  // The device texture has to be looked up before Texture_Free gives up the table entry that leads
  // to it. If it is still in the device list afterwards, the free was refused and it joins
  // g_orphans.
  DeviceTexture* dt = Texture_GetDeviceTexture(texture);
  Texture_Free(texture);
  if (dt != nullptr && IsLive(dt)) g_orphans.push_back(dt);
}

int32_t CreateWithKind(int32_t width, int32_t height, int32_t id, bool special, int32_t kind) {
  // The limit is on the area, not on each side: 16384 x 4096 equals 8192 x 8192 and passes. The
  // 64-bit product keeps large sides from overflowing.
  if (width < 1 || height < 1 || int64_t{width} * height > int64_t{8192} * 8192) return -1;
  Surface* s = nullptr;
  // A negative id asks for a new surface. Any other id must already exist and gets a new texture
  // in its old record; the caller must have released the previous texture, as Surface_Resize does,
  // because the field is simply overwritten.
  if (id < 0) {
    for (;;) {
      auto it = g_surfaces.find(g_nextId);
      if (it == g_surfaces.end() || it->second == nullptr) break;
      ++g_nextId;
    }
    s = new Surface();
    s->id = g_nextId++;
    g_surfaces[s->id] = s;
  } else {
    s = Surface_Get(id);
    if (s == nullptr) return -1;
  }
  s->texture = Texture_CreateForSurface(width, height, true, special ? kind : 0);
  s->width = width;
  s->height = height;
  // Keeps the mirrored size right when the application surface is recreated under its own id.
  if (s->id == g_ApplicationSurface.id) {
    g_ApplicationSurface.width = width;
    g_ApplicationSurface.height = height;
  }
  return s->id;
}

DeviceTexture* DeviceOf(const Surface* s) { return s != nullptr ? Texture_GetDeviceTexture(s->texture) : nullptr; }

}  // namespace

int32_t Surface_Create(int32_t width, int32_t height, int32_t id) { return CreateWithKind(width, height, id, false, 0); }

int32_t Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t kind) {
  return CreateWithKind(width, height, id, true, kind);
}

Surface* Surface_Get(int32_t id) {
  auto it = g_surfaces.find(id);
  return it != g_surfaces.end() ? it->second : nullptr;
}

bool Surface_Exists(int32_t id) { return Surface_Get(id) != nullptr; }

int32_t Surface_ListIds(int32_t* ids, int32_t capacity) {
  int32_t n = 0;
  for (const auto& [id, surface] : g_surfaces) {
    if (surface == nullptr) continue;
    // Counting goes on past capacity, so a call with a null list and capacity 0 answers how much
    // room is needed.
    if (n < capacity && ids != nullptr) ids[n] = id;
    ++n;
  }
  return n;
}

int32_t Surface_GetWidth(int32_t id) {
  // The application surface answers from the mirrored size without a look at the map; for other
  // ids a missing surface gives -1.
  if (id == g_ApplicationSurface.id) return g_ApplicationSurface.width;
  const Surface* s = Surface_Get(id);
  return s != nullptr ? s->width : -1;
}

int32_t Surface_GetHeight(int32_t id) {
  if (id == g_ApplicationSurface.id) return g_ApplicationSurface.height;
  const Surface* s = Surface_Get(id);
  return s != nullptr ? s->height : -1;
}

int32_t Surface_GetTexture(int32_t id) {
  const Surface* s = Surface_Get(id);
  return s != nullptr ? s->texture : -1;
}

// Gives up the texture but leaves the record in the map, still holding the old texture id. The
// caller must then delete the record, as Surface_Free does, or fill it again, as Surface_Resize
// does.
Surface* Surface_ReleaseTexture(int32_t id) {
  Surface* s = Surface_Get(id);
  if (s == nullptr) return nullptr;
  for (int32_t b : g_bound) {
    if (b == id) {
      // The reset copies the saved bindings over g_bound, the array being walked, so the loop ends
      // right after it.
      Surface_ResetTarget();
      break;
    }
  }
  FreeSurfaceTexture(s->texture);
  return s;
}

void Surface_Free(int32_t id, bool force) {
  if (!force && id == g_ApplicationSurface.id) return;
  // Batched drawing may still use this texture or be bound for it, so it goes out before the
  // texture does.
  GraphicsFlush();
  Surface_ReleaseTexture(id);
  auto it = g_surfaces.find(id);
  if (it == g_surfaces.end()) return;
  delete it->second;
  g_surfaces.erase(it);
}

bool Surface_Resize(int32_t id, int32_t width, int32_t height) {
  GraphicsFlush();
  Surface* s = Surface_ReleaseTexture(id);
  if (s == nullptr) return false;
  // Emptied before the new texture is made. If Surface_Create then refuses the size, the surface
  // keeps its id but has no texture and measures 0 x 0.
  s->texture = -1;
  s->width = 0;
  s->height = 0;
  if (id == g_ApplicationSurface.id) {
    g_ApplicationSurface.width = 1;
    g_ApplicationSurface.height = 1;
  }
  return Surface_Create(width, height, id) >= 0;
}

void FreeAllSurfaces() {
  // The records are deleted in a second pass, because Surface_ReleaseTexture looks each id up in
  // the map while this one runs.
  for (auto& [id, s] : g_surfaces) {
    if (s != nullptr) Surface_ReleaseTexture(id);
  }
  for (auto& [id, s] : g_surfaces) delete s;
  g_surfaces.clear();
  g_ApplicationSurface.id = kApplicationSurfaceNone;
  // States left over from targets never reset are dropped here; ReleaseOrphans(true) does the same
  // to the device's stack before it frees kept textures.
  g_stateDepth = 0;
  for (int32_t& b : g_bound) b = -1;
  ReleaseOrphans(true);
}

bool Surface_SetTargetExt(int32_t slot, int32_t id) {
  if (slot < 0 || slot > 3 || g_Device == nullptr) return false;
  GraphicsFlush();
  const Surface* s = Surface_Get(id);
  DeviceTexture* dt = DeviceOf(s);
  // A missing surface, or one without a device texture, is turned away before any state is saved.
  if (dt == nullptr) return false;
  if (g_stateDepth >= kSurfaceTargetStackDepth) return false;
  // Slots 1 to 3 save nothing themselves. Their bindings are part of the state saved by the next
  // switch of slot 0, and they go back to older values when a slot 0 state is restored.
  if (slot != 0) {
    g_bound[slot] = id;
    return Graphics_RenderTarget_Set(slot, dt);
  }
  TargetState& st = g_states[g_stateDepth];
  st.viewport[0] = g_Transform.viewportX;
  st.viewport[1] = g_Transform.viewportY;
  st.viewport[2] = g_Transform.viewportWidth;
  st.viewport[3] = g_Transform.viewportHeight;
  st.view[0] = g_Transform.viewX;
  st.view[1] = g_Transform.viewY;
  st.view[2] = g_Transform.viewWidth;
  st.view[3] = g_Transform.viewHeight;
  st.view[4] = g_Transform.viewAngle;
  st.noCulling = g_Transform.noCulling;
  std::memcpy(st.bound, g_bound, sizeof g_bound);
  if (!Graphics_RenderTarget_Push()) {
    // The state is not kept: the two stacks stay in step, so the next reset restores the right one.
    Error_Display("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().",
                  false);
    return false;
  }
  // Raised only once the device has pushed too, which keeps one saved state for each device entry.
  ++g_stateDepth;
  if (!Graphics_RenderTarget_Set(0, dt)) return false;
  // The viewport and view area both cover the whole surface, so one unit is one pixel: a 320 x 240
  // surface gets a view of 320 x 240 at 0, 0 without rotation.
  Graphics_SetViewport(0, 0, s->width, s->height);
  Graphics_SetViewArea(0, 0, static_cast<float>(s->width), static_cast<float>(s->height), 0);
  g_bound[0] = id;
  Graphics_MarkViewDirty();
  return true;
}

bool Surface_SetTarget(int32_t id) { return Surface_SetTargetExt(0, id); }

bool Surface_ResetTarget() {
  if (g_Device == nullptr) return false;
  GraphicsFlush();
  if (!Graphics_RenderTarget_Pop()) return false;
  // The device had an entry but no state was saved here, so there is no viewport or view to put
  // back; slot 0 just counts as unbound.
  if (g_stateDepth == 0) {
    g_bound[0] = -1;
    return false;
  }
  // The depth drops first, so the state read is the last one saved. The reference stays usable
  // because g_states is a fixed array.
  const TargetState& st = g_states[--g_stateDepth];
  std::memcpy(g_bound, st.bound, sizeof g_bound);
  g_Transform.noCulling = st.noCulling;
  Graphics_SetViewport(st.viewport[0], st.viewport[1], st.viewport[2], st.viewport[3]);
  Graphics_SetViewArea(st.view[0], st.view[1], st.view[2], st.view[3], st.view[4]);
  Graphics_MarkViewDirty();
  // Must come after the device pop, which may have removed the last binding that held a kept
  // texture.
  ReleaseOrphans(false);
  if (g_stateDepth == 0) g_Draw.surfaceTargetsEmptied();
  return true;
}

int32_t Surface_TargetDepth() { return g_stateDepth; }

// A slot out of range answers -1, the same as an unbound slot.
int32_t Surface_BoundId(int32_t slot) { return slot >= 0 && slot < 4 ? g_bound[slot] : -1; }

bool Surface_Draw(int32_t id, float x, float y) {
  const Surface* s = Surface_Get(id);
  return s != nullptr && Texture_Draw(s->texture, x, y);
}

bool Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                     float alpha) {
  const Surface* s = Surface_Get(id);
  // The angle comes in degrees and the factor turns it into radians: 90 becomes about 1.5708.
  return s != nullptr && Texture_DrawExt(s->texture, 0, 0, x, y, xScale, yScale,
                                         static_cast<float>(angle * 0.01745329238474369), colour, alpha);
}

bool Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha) {
  const Surface* s = Surface_Get(id);
  // The surface's own sides are divisors below, and they are 0 after a failed resize, so such a
  // surface is refused.
  if (s == nullptr || width <= 0 || height <= 0 || s->width <= 0 || s->height <= 0) return false;
  // The wanted size becomes a scale: 200 wide from a surface 50 wide gives 4.
  return Texture_DrawExt(s->texture, 0, 0, x, y, width / static_cast<float>(s->width),
                         height / static_cast<float>(s->height), 0, colour, alpha);
}

bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                      float yScale, uint32_t colour, float alpha) {
  const Surface* s = Surface_Get(id);
  // Reports a missing surface itself, where the other draw functions here just answer false.
  if (s == nullptr) {
    Error_Report("Trying to use non-existing surface.", false);
    return false;
  }
  return Texture_DrawPart(s->texture, left, top, width, height, x, y, xScale, yScale, 0, colour, alpha);
}

bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha) {
  const Surface* s = Surface_Get(id);
  return s != nullptr &&
         Texture_DrawGeneral(s->texture, left, top, width, height, x, y, xScale, yScale,
                             static_cast<float>(angle * 0.01745329238474369), c1, c2, c3, c4, alpha);
}

bool Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileX, bool tileY,
                       float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
  const Surface* s = Surface_Get(id);
  return s != nullptr && Texture_DrawTiled(s->texture, 0, 0, x, y, xScale, yScale, tileX, tileY, areaLeft, areaTop,
                                           areaWidth, areaHeight, colour, alpha);
}

TBitmap* Surface_CopyToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (g_Device == nullptr) return nullptr;
  GraphicsFlush();
  DeviceTexture* dt = DeviceOf(Surface_Get(id));
  // The size in bytes, four for each pixel, must fit a signed 32-bit number; the 64-bit product
  // makes the test itself free of overflow.
  if (dt == nullptr || width < 1 || height < 1 || int64_t{width} * height * 4 > int64_t{INT32_MAX}) return nullptr;
  uint32_t* block = nullptr;
  if (x < 0 || y < 0 || int64_t{x} + width > dt->width || int64_t{y} + height > dt->height) {
    DebugConsole.Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                        width, height);
    block = static_cast<uint32_t*>(Memory_Alloc(static_cast<size_t>(width) * static_cast<size_t>(height) * 4));
    if (block == nullptr) return nullptr;
    // Pixels that lie outside the surface stay 0, which is transparent black.
    std::memset(block, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Clips the wanted area to the texture. With x = -10, width 50 and a texture 32 wide, left is
    // 0 and right is 32, so 32 columns are read.
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + width, dt->width);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + height, dt->height);
    if (right > left && bottom > top) {
      const auto cw = static_cast<int32_t>(right - left), ch = static_cast<int32_t>(bottom - top);
      uint32_t* part = Graphics_Texture_ReadPixels(dt, static_cast<int32_t>(left), static_cast<int32_t>(top), cw, ch);
      if (part != nullptr) {
        for (int32_t r = 0; r < ch; ++r) {
          // The part is packed at cw pixels a row while the block has width pixels a row. The
          // offset top - y, left - x puts the part where it belongs: x = -10 leaves the first 10
          // columns empty.
          std::memcpy(block + static_cast<size_t>(top - y + r) * width + (left - x), part + static_cast<size_t>(r) * cw,
                      static_cast<size_t>(cw) * 4);
        }
        Memory_Free(part);
      }
    }
  } else {
    block = Graphics_Texture_ReadPixels(dt, x, y, width, height);
  }
  if (block == nullptr) return nullptr;
  TBitmap* bitmap = TBitmap_Create();
  bitmap->SetPixelFormat(kPixelFormat32);
  bitmap->SetWidth(width);
  bitmap->SetHeight(height);
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* row = nullptr;
    int32_t rowBytes = 0;
    // The bitmap gives its row addresses through Lock, so the block is copied one row at a time; a
    // row that gives no address is skipped.
    bitmap->Lock(r, &row, &rowBytes);
    if (row != nullptr) std::memcpy(row, block + static_cast<size_t>(r) * width, static_cast<size_t>(width) * 4);
    bitmap->Unlock(row);
  }
  Memory_Free(block);
  return bitmap;
}

void Pixels_SwapRB(uint32_t* pixels, int32_t width, int32_t height) {
  if (pixels == nullptr || width < 1 || height < 1) return;
  const int64_t n = int64_t{width} * height;
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t p = pixels[i];
    // Alpha and green stay, red and blue trade places: 0x80112233 becomes 0x80332211. A second
    // call restores the original.
    pixels[i] = (p & 0xFF00FF00u) | (p >> 16 & 0xFF) | (p & 0xFF) << 16;
  }
}

void Pixels_SetOpaque(uint32_t* pixels, int32_t width, int32_t height) {
  if (pixels == nullptr || width < 1 || height < 1) return;
  const int64_t n = int64_t{width} * height;
  // Sets alpha to 255 and leaves the colour bytes as they are.
  for (int64_t i = 0; i < n; ++i) pixels[i] |= 0xFF000000u;
}
