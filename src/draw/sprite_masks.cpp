// Bounding boxes and radius, the three forms masks arrive in, shape masks, and the per-pixel tests
// the instance collisions call once their box test has passed. Every frame position is checked as a
// float against the frame before it becomes an integer, so a scale of 0 or a NaN never reaches a
// conversion and never addresses a cell.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "draw/sprite.h"
#include "gfx/bitmap.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

namespace {

SpriteMask* AllocMasks(int32_t count) {
  return count > 0 ? static_cast<SpriteMask*>(MEMORY_ALLOC(sizeof(SpriteMask) * static_cast<size_t>(count), true))
                   : nullptr;
}

// Asks for at least one byte, so that a frame of no area still gets a pointer and null can only
// mean that the allocation failed.
uint8_t* AllocCells(int32_t size) {
  return static_cast<uint8_t*>(MEMORY_ALLOC(size > 0 ? static_cast<size_t>(size) : 1, true));
}

// Length of (a, b) rounded up: (3, 4) gives 5 and (1, 1) gives 2. The squares are taken in 64
// bits, where 32-bit distances can't overflow.
int32_t CeilDistance(int64_t a, int64_t b) {
  const float sum = static_cast<float>(a * a) + static_cast<float>(b * b);
  return static_cast<int32_t>(std::ceil(std::sqrt(sum)));
}

// The rotation terms of an angle in degrees, y pointing down.
struct Turn {
  float s, c;
};
Turn TurnOf(float angle) {
  // The angle is negated because y points down. At 90 degrees s is -1 and c about 0, so a room
  // pixel 10 above the origin (dx 0, dy -10) maps to 10 columns right of the frame's origin: the
  // sprite appears turned anticlockwise.
  const float r = static_cast<float>(-static_cast<double>(angle) * 3.1415927410125732 / 180.0);
  return Turn{static_cast<float>(std::sin(static_cast<double>(r))), static_cast<float>(std::cos(static_cast<double>(r)))};
}

// The frame of one sprite in a test: its mask (null when it has none) and how room pixels map into it.
struct Frame {
  const SpriteMask* mask;
  int32_t width, height, ox, oy;

  // Cell at float frame position; outside (and NaN) is empty.
  bool SolidAtFloat(float u, float v) const {
    // Written as a negated "inside" test on purpose. Comparisons with NaN are false, so NaN is
    // rejected here, while a test for "outside" would let it through to the integer conversion.
    if (!(u >= 0.0f && u < static_cast<float>(width) && v >= 0.0f && v < static_cast<float>(height))) return false;
    return SolidAt(static_cast<int64_t>(std::floor(u)), static_cast<int64_t>(std::floor(v)));
  }
  bool SolidAt(int64_t u, int64_t v) const {
    if (u < 0 || u >= width || v < 0 || v >= height) return false;
    // Without a mask the whole frame is solid. PreciseCollision relies on this for sprites that
    // have no masks.
    if (mask == nullptr) return true;
    const int64_t at = v * width + u;
    // The index is checked against the mask's own size as well, since that is stored apart from
    // the frame's width and height.
    return at < mask->size && mask->cells[at] != 0;
  }
};

// The rotated mapping of the single-sprite tests: divides by the scale.
void MapRotated(const Frame& f, double dx, double dy, float xScale, float yScale, const Turn& t, float* u, float* v) {
  *u = static_cast<float>((dy * t.s + dx * t.c) / xScale + f.ox);
  *v = static_cast<float>((dy * t.c - dx * t.s) / yScale + f.oy);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bounds

void CSprite::ComputeRadius() {
  // The radius reaches from the origin to the farthest corner. A 32 by 16 sprite with its origin
  // at 0, 0 has corner distances 0, 32, 16 and 36, so it gets 36.
  const int64_t ox = m_xOrigin, oy = m_yOrigin, w = m_width, h = m_height;
  m_radius = std::max({CeilDistance(ox, oy), CeilDistance(w - ox, oy), CeilDistance(ox, h - oy),
                       CeilDistance(w - ox, h - oy)});
}

void CSprite::ComputeBounds() {
  // Depends on size and origin alone, so it comes before the returns below and is refreshed even
  // when the box is kept.
  ComputeRadius();
  // Mode 2 is a box set by hand, and sprites that aren't bitmaps keep the box they have; neither
  // is recomputed.
  if (m_bboxMode == 2 || m_kind != kSpriteBitmap) return;
  // Edges are inclusive, so a full frame 32 wide ends at column 31.
  if (m_bboxMode == 1 || !m_transparent) {
    m_bbox = SpriteBox{0, 0, m_width - 1, m_height - 1};
    return;
  }
  if (m_frameCount == 0) {
    m_bbox = SpriteBox{0, 0, 0, 0};
    return;
  }
  // A sprite drawing from texture pages has no pixels here: its box stays as read.
  if (m_bitmapCount == 0) return;
  // Starts inside out, with left and top at the far edge and right and bottom at 0, so that the
  // first bitmap's bounds can pull every side into place.
  SpriteBox box{m_width - 1, m_height - 1, 0, 0};
  for (int32_t i = 0; i < m_bitmapCount; ++i) {
    if (m_bitmaps[i] == nullptr) continue;
    int32_t* b = m_bitmaps[i]->GetOpaqueBounds();
    if (b == nullptr) continue;
    box.left = std::min(box.left, b[0]);
    box.top = std::min(box.top, b[1]);
    box.right = std::max(box.right, b[2]);
    box.bottom = std::max(box.bottom, b[3]);
    // The bounds array belongs to the caller and has to be released on each turn.
    Memory_Free(b);
  }
  m_bbox = box;
}

void CSprite::SetBBox(const SpriteBox& box) {
  if (m_bboxMode == 2) m_bbox = box;
}

void CSprite::SetBBoxMode(int32_t mode) {
  // The unsigned cast turns negative modes into huge values, so one comparison rejects both ends.
  // Changing to mode 2 keeps the current box, because ComputeBounds leaves that mode alone.
  if (static_cast<uint32_t>(mode) > 2 || mode == m_bboxMode) return;
  m_bboxMode = mode;
  ComputeBounds();
}

// ---------------------------------------------------------------------------------------------
// Masks

void CSprite::FreeMasks() {
  // Only masks marked as built are released. Code that fills masks must therefore set m_masksBuilt
  // when it is done, or the next FreeMasks would pass them over.
  if (!m_masksBuilt) return;
  for (int32_t i = 0; i < m_maskCount; ++i) Memory_Free(m_masks[i].cells);
  Memory_Free(m_masks);
  m_masks = nullptr;
  m_maskCount = 0;
  m_masksBuilt = false;
}

// Drops the old masks and allocates count new ones of size cells each. On success the cells still
// have to be filled and m_masksBuilt set by the caller; on failure the sprite is left with no
// masks. A count of 0 or less succeeds with nothing allocated.
bool CSprite::TakeMasks(int32_t count, int32_t size) {
  FreeMasks();
  if (count <= 0) return true;
  m_masks = AllocMasks(count);
  bool ok = m_masks != nullptr;
  for (int32_t k = 0; ok && k < count; ++k) {
    m_masks[k].size = size;
    m_masks[k].cells = AllocCells(size);
    if (m_masks[k].cells == nullptr) {
      // Entry k got no cells, so only the ones before it are released here; the array itself goes
      // below.
      for (int32_t j = 0; j < k; ++j) Memory_Free(m_masks[j].cells);
      ok = false;
    }
  }
  if (!ok) {
    Memory_Free(m_masks);
    m_masks = nullptr;
    m_maskCount = 0;
    const char* name = m_name != nullptr ? m_name : "";
    DebugConsole.Output("Out of memory making %d collision masks of %d bytes for sprite %s\n", count, size, name);
    char text[256];
    std::snprintf(text, sizeof text, "Out of memory making the collision masks of sprite %s", name);
    Console_HeadlessNotice(text);
    return false;
  }
  m_maskCount = count;
  return true;
}

void CSprite::UnpackMasks() {
  // Runs on the first precise test and does nothing once masks exist, so callers may call it every
  // time.
  if (m_masksBuilt || m_packedMasks == nullptr || m_packedMaskCount <= 0) return;
  // Packed rows are padded to whole bytes: a width of 10 takes 2 bytes.
  const int32_t rowBytes = (m_width + 7) / 8;
  const int32_t size = m_width * m_height;
  if (!TakeMasks(m_packedMaskCount, size)) {
    // Collisions fall back to the bounding box; the masks are not asked for again.
    m_packedMasks = nullptr;
    m_packedMaskCount = 0;
    return;
  }
  m_oneMaskPerFrame = m_packedMaskCount == m_frameCount;
  const uint8_t* p = m_packedMasks;
  for (int32_t k = 0; k < m_maskCount; ++k) {
    SpriteMask& m = m_masks[k];
    for (int32_t v = 0; v < m_height; ++v) {
      const uint8_t* row = p + static_cast<size_t>(v) * rowBytes;
      for (int32_t u = 0; u < m_width; ++u) {
        // The leftmost pixel is the highest bit. Column 10 is in byte 1, shifted right by 5.
        m.cells[v * m_width + u] = (row[u >> 3] >> (7 - (u & 7))) & 1;
      }
    }
    p += static_cast<size_t>(rowBytes) * m_height;
  }
  m_masksBuilt = true;
}

void CSprite::BuildMasks() {
  FreeMasks();
  if (!m_precise || !m_transparent || m_frameCount < 1 || m_kind != kSpriteBitmap || DrawsFromForeignRegions()) return;
  if (!TakeMasks(m_bitmapCount, m_width * m_height)) return;
  // Kind 0 with tolerance 0 makes every pixel that isn't fully transparent solid.
  for (int32_t k = 0; k < m_bitmapCount; ++k) MakeShapeMask(nullptr, &m_masks[k], m_bitmaps[k], 0, 0);
  // With no bitmaps nothing was allocated, so the masks don't count as built.
  m_masksBuilt = m_maskCount > 0;
}

void CSprite::LoadRunLengthMasks(const uint8_t* const* runs, const int32_t* runCounts, int32_t count) {
  FreeMasks();
  if (!m_precise || count <= 0) return;
  const int32_t size = m_width * m_height;
  if (!TakeMasks(count, size)) return;
  for (int32_t k = 0; k < count; ++k) {
    SpriteMask& m = m_masks[k];
    int32_t at = 0;
    // Runs carry on across row ends, and both the run count and the mask size stop the loop.
    for (int32_t r = 0; r < runCounts[k] && at < size; ++r) {
      const uint8_t b = runs[k][r];
      // The top bit is the cell value and the low seven bits hold the length less one: 0x83 is 4
      // solid cells and 0x05 is 6 empty ones. A run longer than the space left is cut, so the
      // memset stays inside the mask.
      const int32_t n = std::min((b & 0x7F) + 1, size - at);
      std::memset(m.cells + at, b >> 7, static_cast<size_t>(n));
      at += n;
    }
  }
  m_masksBuilt = true;
}

// Fills destination from the frame's alpha for kind 0, or from the bounding box as a rectangle for
// kind 1, an ellipse for 2 and a diamond for other values. The solid cells of source, if given,
// are then added. The shapes read m_bbox, so the box must be final before the call.
void CSprite::MakeShapeMask(const SpriteMask* source, SpriteMask* destination, const CBitmap32* frame, int32_t kind,
                            uint32_t tolerance) const {
  const int32_t w = m_width, h = m_height;
  uint8_t* cells = destination->cells;
  const int32_t size = destination->size;
  if (kind == 0) {
    if (frame != nullptr) {
      const BitmapData d = frame->GetData();
      // Copies only the area common to bitmap and sprite, as the two may differ in size; each side
      // is indexed with its own width.
      const int32_t fw = std::min(frame->GetWidth(), w), fh = std::min(frame->GetHeight(), h);
      for (int32_t v = 0; v < fh; ++v) {
        for (int32_t u = 0; u < fw; ++u) {
          const uint32_t px = d.pixels[v * frame->GetWidth() + u];
          // Alpha is compared while still in the top byte, so the tolerance must be on that scale:
          // 0x80000000 needs an alpha above 128, whereas 0x80 would already pass an alpha of 1.
          cells[v * w + u] = (px & 0xFF000000u) > tolerance ? 1 : 0;
        }
      }
    }
  } else {
    std::memset(cells, 0, static_cast<size_t>(size));
    const int32_t L = m_bbox.left, T = m_bbox.top, R = m_bbox.right, B = m_bbox.bottom;
    // Only the scan is clipped to the frame. Centre and radii below use the unclipped box, so a
    // box reaching outside is cut off and not squeezed.
    const int32_t u0 = std::max(L, 0), u1 = std::min(R, w - 1), v0 = std::max(T, 0), v1 = std::min(B, h - 1);
    const float cx = static_cast<float>((L + R) / 2), cy = static_cast<float>((T + B) / 2);
    // The extra half pixel lets the edge cells in. For a box from 0 to 10 the centre is 5 and the
    // radius 5.5, so column 0 on the middle row lies at -0.91 and is solid.
    const float rx = cx - static_cast<float>(L) + 0.5f, ry = cy - static_cast<float>(T) + 0.5f;
    for (int32_t v = v0; v <= v1; ++v) {
      for (int32_t u = u0; u <= u1; ++u) {
        uint8_t cell = 0;
        if (kind == 1) {
          cell = 1;
        } else if (rx > 0 && ry > 0) {
          const float du = (static_cast<float>(u) - cx) / rx, dv = (static_cast<float>(v) - cy) / ry;
          cell = kind == 2 ? (du * du + dv * dv < 1.0f) : (std::fabs(du) + std::fabs(dv) < 1.0f);
        }
        cells[v * w + u] = cell;
      }
    }
  }
  if (source != nullptr) {
    const int32_t n = std::min(size, source->size);
    for (int32_t i = 0; i < n; ++i) {
      if (source->cells[i] != 0) cells[i] = 1;
    }
  }
}

void CSprite::GenerateMasks(bool separate, int32_t bboxMode, const SpriteBox& rectangle, int32_t kind,
                            uint32_t tolerance) {
  // Returns before anything is released, so such a sprite keeps its masks, box and mode.
  if (m_kind != kSpriteBitmap || DrawsFromForeignRegions()) return;
  FreeMasks();
  const int32_t count = m_bitmapCount;
  if (bboxMode == 0) {
    // Tells a box that was found from one still at its inside-out start; with no pixel above the
    // tolerance the box becomes 0, 0, 0, 0.
    bool any = false;
    SpriteBox box{m_width - 1, m_height - 1, 0, 0};
    for (int32_t k = 0; k < count; ++k) {
      const CBitmap32* b = m_bitmaps[k];
      if (b == nullptr) continue;
      const BitmapData d = b->GetData();
      for (int32_t v = 0; v < b->GetHeight(); ++v) {
        for (int32_t u = 0; u < b->GetWidth(); ++u) {
          // The same alpha comparison as in MakeShapeMask, so box and kind 0 masks agree on which
          // pixels count.
          if ((d.pixels[v * b->GetWidth() + u] & 0xFF000000u) <= tolerance) continue;
          any = true;
          box.left = std::min(box.left, u);
          box.top = std::min(box.top, v);
          box.right = std::max(box.right, u);
          box.bottom = std::max(box.bottom, v);
        }
      }
    }
    m_bbox = any ? box : SpriteBox{0, 0, 0, 0};
  } else if (bboxMode == 1) {
    m_bbox = SpriteBox{0, 0, m_width - 1, m_height - 1};
  } else {
    m_bbox = SpriteBox{std::clamp(rectangle.left, 0, m_width - 1), std::clamp(rectangle.top, 0, m_height - 1),
                       std::clamp(rectangle.right, 0, m_width - 1), std::clamp(rectangle.bottom, 0, m_height - 1)};
  }
  // Stored directly and not through SetBBoxMode, whose ComputeBounds would replace the box just
  // found with one that ignores the tolerance.
  m_bboxMode = bboxMode;
  m_separateMasks = separate;
  m_precise = true;
  // If memory runs out the new box and mode still stand, and the radius is brought up to date.
  if (!TakeMasks(count, m_width * m_height)) {
    ComputeRadius();
    return;
  }
  for (int32_t k = 0; k < count; ++k) {
    const SpriteMask* source = separate || k == 0 ? nullptr : &m_masks[0];
    MakeShapeMask(source, &m_masks[k], m_bitmaps[k], kind, tolerance);
  }
  m_masksBuilt = true;
  ComputeRadius();
}

// ---------------------------------------------------------------------------------------------
// Precise tests

namespace {

// The common opening of the single-sprite tests: 1 true at once, 0 false at once, -1 go on with *out.
int32_t Open(CSprite* s, int32_t frame, Frame* out) {
  // Unpacking has to come before HasMasks, or the first test on a sprite with packed masks would
  // be answered as if it had none.
  s->UnpackMasks();
  // With no masks the caller's box test decides, so the answer is a hit.
  if (!s->HasMasks()) return 1;
  if (s->m_frameCount <= 0) return 0;
  // Wraps the frame into the mask count. The remainder keeps the sign in C++, so frame -1 of 4
  // gives -1 and is moved to 3.
  int32_t k = frame % s->m_maskCount;
  if (k < 0) k += s->m_maskCount;
  *out = Frame{&s->m_masks[k], s->m_width, s->m_height, s->m_xOrigin, s->m_yOrigin};
  return -1;
}

// Only angles near 0 count; a full turn of 360 still goes through the rotation.
bool Unrotated(float xScale, float yScale, float angle) {
  return xScale == 1.0f && yScale == 1.0f && std::fabs(angle) < 0.0001f;
}

// Whether room pixel (i, j) is solid in the frame placed at (x, y): a plain lookup when unrotated and
// unscaled, else through the inverse transform.
bool SolidAtRoomPixel(const Frame& f, bool plain, const Turn& t, int64_t i, int64_t j, int32_t x, int32_t y,
                      float xScale, float yScale) {
  // With origin 8 and the sprite at x 100, room column 95 is cell 3. The sums are in 64 bits
  // because i and j are, so far-off positions don't overflow.
  if (plain) return f.SolidAt(f.ox + i - x, f.oy + j - y);
  float u = 0, v = 0;
  MapRotated(f, static_cast<float>(i - x), static_cast<float>(j - y), xScale, yScale, t, &u, &v);
  return f.SolidAtFloat(u, v);
}

}  // namespace

// The box goes unused: a point outside the frame is found empty by SolidAtFloat.
bool CSprite::CollisionPoint(int32_t frame, const SpriteBox&, int32_t x, int32_t y, float xScale, float yScale,
                             float angle, int32_t px, int32_t py) {
  Frame f{};
  const int32_t open = Open(this, frame, &f);
  if (open >= 0) return open == 1;
  const double dx = static_cast<float>(px - x), dy = static_cast<float>(py - y);
  float u = 0, v = 0;
  if (std::fabs(angle) < 0.0001f) {
    // Undoes the scale around the origin: 10 pixels right at scale 2 with origin 8 is column 13,
    // and a negative scale mirrors. A scale of 0 gives an infinity or NaN, which SolidAtFloat
    // treats as empty.
    u = static_cast<float>(dx / xScale + f.ox);
    v = static_cast<float>(dy / yScale + f.oy);
  } else {
    MapRotated(f, dx, dy, xScale, yScale, TurnOf(angle), &u, &v);
  }
  return f.SolidAtFloat(u, v);
}

bool CSprite::CollisionRectangle(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xScale,
                                 float yScale, float angle, const SpriteBox& rect) {
  Frame f{};
  const int32_t open = Open(this, frame, &f);
  if (open >= 0) return open == 1;
  const bool plain = Unrotated(xScale, yScale, angle);
  const Turn t = TurnOf(angle);
  // Both boxes are inclusive, so the overlap is too. Boxes that don't meet leave the start past
  // the end and the loops never run.
  const int32_t i0 = std::max(box.left, rect.left), i1 = std::min(box.right, rect.right);
  const int32_t j0 = std::max(box.top, rect.top), j1 = std::min(box.bottom, rect.bottom);
  // A 64-bit counter can step past an edge at the largest 32-bit value, where a 32-bit one would
  // overflow.
  for (int64_t i = i0; i <= i1; ++i) {
    for (int64_t j = j0; j <= j1; ++j) {
      if (SolidAtRoomPixel(f, plain, t, i, j, x, y, xScale, yScale)) return true;
    }
  }
  return false;
}

bool CSprite::CollisionEllipse(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xScale, float yScale,
                               float angle, const SpriteBox& rect) {
  Frame f{};
  const int32_t open = Open(this, frame, &f);
  if (open >= 0) return open == 1;
  const bool plain = Unrotated(xScale, yScale, angle);
  const Turn t = TurnOf(angle);
  const float ex = static_cast<float>((rect.left + rect.right) / 2), ey = static_cast<float>((rect.top + rect.bottom) / 2);
  const float ax = static_cast<float>((rect.right - rect.left) / 2), ay = static_cast<float>((rect.bottom - rect.top) / 2);
  const int32_t i0 = std::max(box.left, rect.left), i1 = std::min(box.right, rect.right);
  const int32_t j0 = std::max(box.top, rect.top), j1 = std::min(box.bottom, rect.bottom);
  for (int64_t i = i0; i <= i1; ++i) {
    for (int64_t j = j0; j <= j1; ++j) {
      // When the rectangle is under two pixels across, the half axis is 0. On the centre column
      // this is 0 / 0, a NaN that fails the test below and keeps the pixel; any other column gives
      // infinity and is skipped.
      const float a = (static_cast<float>(i) - ex) / ax, b = (static_cast<float>(j) - ey) / ay;
      if (a * a + b * b > 1.0f) continue;
      if (SolidAtRoomPixel(f, plain, t, i, j, x, y, xScale, yScale)) return true;
    }
  }
  return false;
}

bool CSprite::CollisionLine(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xScale, float yScale,
                            float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Frame f{};
  const int32_t open = Open(this, frame, &f);
  if (open >= 0) return open == 1;
  // Straight lines are one-pixel-wide rectangles. Sending them off here also means neither slope
  // below can divide by 0.
  if (x1 == x2 || y1 == y2) {
    const SpriteBox r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return CollisionRectangle(frame, box, x, y, xScale, yScale, angle, r);
  }
  const Turn t = TurnOf(angle);
  auto hit = [&](double dx, double dy) {
    float u = 0, v = 0;
    MapRotated(f, dx, dy, xScale, yScale, t, &u, &v);
    return f.SolidAtFloat(u, v);
  };
  // Steps along the longer axis, one sample per row or column, so that the sampled line has no
  // gaps. Steep lines go by rows; an exact diagonal goes by columns.
  if (std::abs(int64_t{x2} - x1) < std::abs(int64_t{y2} - y1)) {
    const int32_t ylo = std::min(y1, y2), yhi = std::max(y1, y2);
    // The ends are ordered top to bottom, each x staying with its y. From (10, 0) to (14, 8) the
    // slope is 0.5 and row 4 is sampled at x 12.
    const int32_t xa = y1 < y2 ? x1 : x2, xb = y1 < y2 ? x2 : x1;
    const float w = static_cast<float>(xb - xa) / static_cast<float>(yhi - ylo);
    // The box shortens the walk, but the position is still measured from ylo, so clipping doesn't
    // shift the line.
    for (int64_t j = std::max(box.top, ylo); j <= std::min(box.bottom, yhi); ++j) {
      const float dx = static_cast<float>(j - ylo) * w + static_cast<float>(xa) - static_cast<float>(x);
      if (hit(dx, static_cast<float>(j - y))) return true;
    }
    return false;
  }
  if (x1 > x2) {
    // Both coordinates are swapped together, otherwise the slope would change sign.
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const float w = static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1);
  for (int64_t i = std::max(box.left, x1); i <= std::min(box.right, x2); ++i) {
    const float dy = static_cast<float>(i - x1) * w + static_cast<float>(y1) - static_cast<float>(y);
    if (hit(static_cast<float>(i - x), dy)) return true;
  }
  return false;
}

namespace {

// One sprite's half of a pair test, worked out once before the pixel loop. kx and ky are
// reciprocal scales, to be multiplied and not divided by.
struct Side {
  Frame f;
  int32_t x, y;
  float kx, ky;
  Turn t;
};

Side MakeSide(CSprite* s, int32_t frame, int32_t x, int32_t y, float xScale, float yScale, float angle) {
  s->UnpackMasks();
  // Stays null for a sprite without masks, which then takes part as a solid frame with its scale
  // and angle applied, unlike in the single-sprite tests, where it is a hit at once.
  const SpriteMask* mask = nullptr;
  if (s->HasMasks()) {
    int32_t k = frame % s->m_maskCount;
    if (k < 0) k += s->m_maskCount;
    mask = &s->m_masks[k];
  }
  return Side{Frame{mask, s->m_width, s->m_height, s->m_xOrigin, s->m_yOrigin},
              x,
              y,
              static_cast<float>(1.0 / static_cast<double>(xScale)),
              static_cast<float>(1.0 / static_cast<double>(yScale)),
              TurnOf(angle)};
}

// Truncation toward zero of a frame position known only as a double: inside when it lands in
// 0 .. size-1 (so -0.5 counts as column 0); NaN and infinities are outside.
bool TruncInside(double p, int32_t size, int64_t* out) {
  // The range is checked before the conversion, since converting a NaN or an out-of-range double
  // to an integer is undefined.
  if (!(p > -1.0 && p < static_cast<double>(size))) return false;
  *out = static_cast<int64_t>(p);
  return true;
}

}  // namespace

bool CSprite::PreciseCollision(int32_t frameA, const SpriteBox& boxA, int32_t xA, int32_t yA, float xScaleA,
                               float yScaleA, float angleA, CSprite* other, int32_t frameB, const SpriteBox& boxB,
                               int32_t xB, int32_t yB, float xScaleB, float yScaleB, float angleB) {
  if (other == nullptr || m_frameCount <= 0 || other->m_frameCount <= 0) return false;
  const Side a = MakeSide(this, frameA, xA, yA, xScaleA, yScaleA, angleA);
  const Side b = MakeSide(other, frameB, xB, yB, xScaleB, yScaleB, angleB);
  const bool unitScales = xScaleA == 1.0f && yScaleA == 1.0f && xScaleB == 1.0f && yScaleB == 1.0f;
  // Compared with exactly 0, without the small tolerance of the single-sprite tests, so even a
  // tiny angle on one side sends both through the rotation.
  const bool noAngles = angleA == 0.0f && angleB == 0.0f;

  // Whether room pixel (i, j) is solid on one side, by plain offset, by scale alone or by the full
  // inverse transform. Both sides take the same path, chosen from the pair's scales and angles
  // together.
  auto solid = [&](const Side& s, int64_t i, int64_t j) {
    if (noAngles && unitScales) return s.f.SolidAt(s.f.ox + i - s.x, s.f.oy + j - s.y);
    if (noAngles) {
      int64_t u = 0, v = 0;
      const double du = static_cast<double>(static_cast<float>(i - s.x)) * s.kx + s.f.ox;
      const double dv = static_cast<double>(static_cast<float>(j - s.y)) * s.ky + s.f.oy;
      // Edges differ between the paths: here a position of -0.5 falls in column 0, while the
      // rotated path below rejects anything under 0.
      return TruncInside(du, s.f.width, &u) && TruncInside(dv, s.f.height, &v) && s.f.SolidAt(u, v);
    }
    const double dx = static_cast<double>(i - s.x), dy = static_cast<double>(j - s.y);
    const float u = static_cast<float>((dy * s.t.s + dx * s.t.c) * s.kx + s.f.ox);
    const float v = static_cast<float>((dy * s.t.c - dx * s.t.s) * s.ky + s.f.oy);
    if (!(u >= 0.0f && u < static_cast<float>(s.f.width) && v >= 0.0f && v < static_cast<float>(s.f.height))) {
      return false;
    }
    return s.f.SolidAt(static_cast<int64_t>(u), static_cast<int64_t>(v));
  };

  // Only pixels in both boxes can be shared, so the scan is their inclusive overlap; with none the
  // result is false.
  const int32_t i0 = std::max(boxA.left, boxB.left), i1 = std::min(boxA.right, boxB.right);
  const int32_t j0 = std::max(boxA.top, boxB.top), j1 = std::min(boxA.bottom, boxB.bottom);
  for (int64_t i = i0; i <= i1; ++i) {
    for (int64_t j = j0; j <= j1; ++j) {
      // The second sprite is looked up only where the first is solid, and the first shared pixel
      // ends the search.
      if (solid(a, i, j) && solid(b, i, j)) return true;
    }
  }
  return false;
}
