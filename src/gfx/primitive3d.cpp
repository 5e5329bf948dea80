/*
 * Collects 3-D vertices into primitives and builds six ready-made shapes on top of the same path.
 * A begin chooses the kind and texture, each vertex call appends to g_Prim3D, and an end hands the
 * buffer to the batcher or to the active recording. The builder is shared global state, so
 * primitives do not nest: a shape drawn between a caller's begin and end throws away what was
 * collected. Shapes also hold texture repeat on while they draw, which is why they flush the batch
 * on both sides.
 */
#include "gfx/primitive3d.h"

#include <cmath>
#include <cstring>

#include "gfx/batch.h"
#include "gfx/device_texture.h"
#include "gfx/render_state_cache.h"
#include "gfx/graphics_recording.h"
#include "gfx/texture_table.h"
#include "runtime/error.h"

// A begin resets the fields of this one builder except recording, which therefore stays in force
// over any number of begins and ends.
PrimitiveBuilder3D g_Prim3D;

namespace {

// Indexed by kind. Entry 4 is 999, a multiple of three, so a list of triangles is never cut inside
// a triangle; 1000 is even, so pairs of line ends stay whole too.
constexpr int32_t kLimits[] = {0, 1000, 1000, 1000, 999, 1000, 1000};
// The float value widened to double: angles are computed in double but carry the float's rounding
// of pi.
constexpr double kPi = static_cast<double>(3.1415927f);

// Starts empty and drops any vertices not yet ended. The page size stays 1 x 1 unless the region's
// page has a device texture with a real size, so MapUV never divides by zero.
void BeginWith(int32_t kind, const TextureChoice& choice) {
  PrimitiveBuilder3D& b = g_Prim3D;
  b.count = 0;
  b.kind = kind;
  b.texture = choice.texture;
  b.region = choice.region;
  b.pageWidth = b.pageHeight = 1.0f;
  if (b.region != nullptr) {
    const DeviceTexture* page = Texture_GetDeviceTexture(b.region->page);
    if (page != nullptr && page->width > 0 && page->height > 0) {
      b.pageWidth = static_cast<float>(page->width);
      b.pageHeight = static_cast<float>(page->height);
    }
  }
  // Kept in the builder so that Put needs no table lookup for each vertex.
  b.limit = Graphics_Prim_Limit(kind);
}

// Texture coordinates through the region, computed in double and narrowed once.
void MapUV(float* u, float* v) {
  const PrimitiveBuilder3D& b = g_Prim3D;
  // Without a region the coordinates pass unchanged. With sourceX 64, targetWidth 32 and a page
  // 256 wide, u 0.5 becomes (32 * 0.5 + 64) / 256 = 0.3125.
  if (b.region == nullptr) return;
  *u = static_cast<float>((b.region->targetWidth * static_cast<double>(*u) + b.region->sourceX) / b.pageWidth);
  *v = static_cast<float>((b.region->targetHeight * static_cast<double>(*v) + b.region->sourceY) / b.pageHeight);
}

// The common end of all the public vertex calls; coordinates must already be mapped and the colour
// already in device form.
void Put(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
  PrimitiveBuilder3D& b = g_Prim3D;
  // The flush comes before the append, so a primitive of exactly the limit is submitted once, by
  // its end. Only vertex 1001 of a strip forces an early submission.
  if (b.count >= b.limit) Graphics_Prim_FlushFull();
  // The flush leaves at most three vertices; a limit of 0 leaves none.
  if (b.count >= kPrim3DMaxVertices) return;
  b.buffer[b.count++] = NormalTexturedVertex{x, y, z, nx, ny, nz, colour, u, v};
}

// The block's writer: no limit check (36 vertices after a begin always fit).
void ShapeVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  PrimitiveBuilder3D& b = g_Prim3D;
  if (b.count >= kPrim3DMaxVertices) return;
  MapUV(&u, &v);
  b.buffer[b.count++] = NormalTexturedVertex{x, y, z, nx, ny, nz, Graphics_Prim_DrawColour(), u, v};
}

// What every shape does around its primitives: the open batch drawn, repeat on, then restored.
class ShapeScope {
 public:
  // Resolves the texture once for the whole shape, so a bad value is reported once even when a
  // closed cylinder begins three primitives. The result is ignored because a refused value leaves
  // choice_ at no texture.
  explicit ShapeScope(int64_t texture) {
    // Vertices already batched must be drawn under the old repeat setting before it changes.
    GraphicsFlush();
    repeat_ = Graphics_GetTextureRepeat();
    Graphics_SetTextureRepeat(true);
    Texture3D_Resolve(texture, &choice_);
  }
  // Runs on early returns as well. The flush has to precede the restore, or the shape's own
  // vertices would be drawn with the caller's repeat setting.
  ~ShapeScope() {
    GraphicsFlush();
    Graphics_SetTextureRepeat(repeat_);
  }
  // A copy would flush and restore a second time when destroyed.
  ShapeScope(const ShapeScope&) = delete;
  ShapeScope& operator=(const ShapeScope&) = delete;
  void Begin(int32_t kind) const { BeginWith(kind, choice_); }

 private:
  bool repeat_ = false;
  TextureChoice choice_;
};

// The values the curved shapes share.
struct Rim {
  int32_t steps;
  float cx, cy, rx, ry;
  // One more entry than the 128 steps allowed, for the point that closes the circle.
  float cosA[129], sinA[129], u[129];
};

// Precomputes the circle once so that caps and sides use identical rim points and meet without
// gaps.
void MakeRim(Rim* r, float x1, float y1, float x2, float y2, float hrepeat, int32_t steps) {
  // Fewer than 3 steps enclose no area, and more than 128 would overrun the arrays.
  r->steps = steps < 3 ? 3 : steps > 128 ? 128 : steps;
  // The last point lies on the first but has u equal to hrepeat instead of 0, so the texture ends
  // at the seam rather than running backwards across the last step.
  for (int32_t i = 0; i <= r->steps; ++i) {
    const auto angle = static_cast<float>(i * 2.0 * kPi / r->steps);
    r->cosA[i] = std::cos(angle);
    r->sinA[i] = std::sin(angle);
    // With hrepeat 2 and 8 steps, point 4 gets u 1.
    r->u[i] = static_cast<float>(i * static_cast<double>(hrepeat) / r->steps);
  }
  // Centre and half extent of the box: x1 0 and x2 10 give cx 5 and rx 5. If x2 is less than x1,
  // rx is negative and the outline is mirrored.
  r->cx = static_cast<float>((static_cast<double>(x1) + x2) / 2);
  r->rx = static_cast<float>((static_cast<double>(x2) - x1) / 2);
  r->cy = static_cast<float>((static_cast<double>(y1) + y2) / 2);
  r->ry = static_cast<float>((static_cast<double>(y2) - y1) / 2);
}

float RimX(const Rim& r, int32_t i) { return r.cx + r.cosA[i] * r.rx; }
float RimY(const Rim& r, int32_t i) { return r.cy + r.sinA[i] * r.ry; }

void BottomCap(const ShapeScope& shape, const Rim& r, float z1) {
  shape.Begin(kPrimitiveTriangleFan);
  Graphics_Prim_VertexNormalTexture(r.cx, r.cy, z1, 0, 0, -1, 0, 0);
  // The rim is walked from last to first, opposite to the cylinder's top cap, so that this fan
  // winds to face down.
  for (int32_t i = r.steps; i >= 0; --i) Graphics_Prim_VertexNormalTexture(RimX(r, i), RimY(r, i), z1, 0, 0, -1, 0, 0);
  Graphics_Prim_End();
}

}  // namespace

// The range is checked before indexing, as the kind can come straight from a script.
int32_t Graphics_Prim_Limit(int32_t kind) { return kind >= 0 && kind <= 6 ? kLimits[kind] : 0; }

bool Texture3D_Resolve(int64_t value, TextureChoice* out) {
  *out = TextureChoice{};
  // No texture is a valid choice, so it is not reported.
  if (value == -1) return true;
  // Region values are handles checked against the regions handed out, never addresses.
  if (const TextureRegion* region = TextureRegion_FromHandle(value)) {
    // The page becomes the texture to bind, while the region is kept so that MapUV can place
    // coordinates inside it.
    out->region = region;
    out->texture = region->page;
    return true;
  }
  // The range test precedes the narrowing; otherwise 4294967297 would be cut to 1 and pass as
  // texture 1.
  if (value >= 0 && value <= INT32_MAX && Texture_Exists(static_cast<int32_t>(value))) {
    out->texture = static_cast<int32_t>(value);
    return true;
  }
  Error_Report("Illegal texture supplied.", false);
  return false;
}

// Clears the lowest bit: 0xFFFFFFFF gives 0xFFFFFFFE. Graphics_Prim_OwnColour sets its marker bit
// instead, and the two together tell the kinds of vertex apart.
uint32_t Graphics_Prim_DrawColour() { return g_TextureDrawState.colour & ~1u; }

// The bit is set before conversion, while red is still the low byte, so red 254 becomes 255 and
// 255 is unchanged.
uint32_t Graphics_Prim_OwnColour(int32_t colour, float alpha) {
  return Colour_ToARGBFloatAlpha(static_cast<uint32_t>(colour) | 1u, alpha);
}

// Unlike the shapes, this neither flushes the batch nor touches texture repeat. A refused texture
// still begins the primitive, untextured.
void Graphics_Prim_Begin(int32_t kind, int64_t texture) {
  TextureChoice choice;
  Texture3D_Resolve(texture, &choice);
  BeginWith(kind, choice);
}

// Forms without texture coordinates skip MapUV, so their 0, 0 is the corner of the page, not of a
// region.
void Graphics_Prim_Vertex(float x, float y, float z) { Put(x, y, z, 0, 0, 0, Graphics_Prim_DrawColour(), 0, 0); }

void Graphics_Prim_VertexColour(float x, float y, float z, int32_t colour, float alpha) {
  Put(x, y, z, 0, 0, 0, Graphics_Prim_OwnColour(colour, alpha), 0, 0);
}

// MapUV rewrites the local parameters, so the mapping must come before Put.
void Graphics_Prim_VertexTexture(float x, float y, float z, float u, float v) {
  MapUV(&u, &v);
  Put(x, y, z, 0, 0, 0, Graphics_Prim_DrawColour(), u, v);
}

void Graphics_Prim_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha) {
  MapUV(&u, &v);
  Put(x, y, z, 0, 0, 0, Graphics_Prim_OwnColour(colour, alpha), u, v);
}

void Graphics_Prim_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
  Put(x, y, z, nx, ny, nz, Graphics_Prim_DrawColour(), 0, 0);
}

void Graphics_Prim_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha) {
  Put(x, y, z, nx, ny, nz, Graphics_Prim_OwnColour(colour, alpha), 0, 0);
}

void Graphics_Prim_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  MapUV(&u, &v);
  Put(x, y, z, nx, ny, nz, Graphics_Prim_DrawColour(), u, v);
}

void Graphics_Prim_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                       int32_t colour, float alpha) {
  MapUV(&u, &v);
  Put(x, y, z, nx, ny, nz, Graphics_Prim_OwnColour(colour, alpha), u, v);
}

void Graphics_Prim_End() {
  PrimitiveBuilder3D& b = g_Prim3D;
  // Unknown kinds and empty primitives end silently, which lets FlushFull call this without
  // checks.
  if (b.kind < kPrimitivePointList || b.kind > kPrimitiveTriangleFan || b.count < 1) return;
  // A recording receives the kind and the mapped vertices but not the texture, and nothing reaches
  // the batcher.
  if (b.recording != nullptr) {
    GraphicsRecording_Add(b.recording, b.kind, b.count, b.buffer);
    return;
  }
  DeviceTexture* t = b.texture >= 0 ? Texture_GetDeviceTexture(b.texture) : nullptr;
  uint32_t handle = 0;
  if (t != nullptr) {
    // The handle is read only after creation, since the device texture may not exist until then.
    Graphics_Texture_EnsureCreated(t);
    handle = t->texture;
  }
  void* v = Graphics_Batch_AllocVerts(b.kind, handle, kVertexFormatNormalTextured, b.count);
  // When the batcher gives no room the primitive is dropped; the builder keeps its vertices either
  // way.
  if (v != nullptr) std::memcpy(v, b.buffer, static_cast<size_t>(b.count) * sizeof(NormalTexturedVertex));
}

// Submits what is there, then moves the vertices that the next part shares to the front. Lists of
// points, lines and triangles share none and restart empty.
void Graphics_Prim_FlushFull() {
  Graphics_Prim_End();
  PrimitiveBuilder3D& b = g_Prim3D;
  NormalTexturedVertex* v = b.buffer;
  const int32_t n = b.count;
  switch (b.kind) {
    // The last point starts the next part, so the line across the cut is still drawn.
    case kPrimitiveLineStrip:
      if (n >= 1) {
        v[0] = v[n - 1];
        b.count = 1;
        return;
      }
      break;
    case kPrimitiveTriangleStrip:
      if (n >= 2) {
        // Both are copied out first because the slots written below may be the ones being read.
        const NormalTexturedVertex a = v[n - 2], c = v[n - 1];
        // An odd count repeats A so the following triangles keep their winding.
        if (n % 2 == 0) {
          // For 1000 vertices, numbers 998 and 999 are kept, and the next vertex forms the
          // triangle that would have followed.
          v[0] = a;
          v[1] = c;
          b.count = 2;
        } else {
          // Put flushes strips at 1000, an even count, so this case needs a direct call. A, A, C
          // is an empty triangle that shifts the next one to an odd position.
          v[0] = a;
          v[1] = a;
          v[2] = c;
          b.count = 3;
        }
        return;
      }
      break;
    case kPrimitiveTriangleFan:
      // The centre is already in slot 0, so only the last rim vertex has to move.
      if (n >= 2) {
        v[1] = v[n - 1];
        b.count = 2;
        return;
      }
      break;
    default:
      break;
  }
  b.count = 0;
}

// ---------------------------------------------------------------------------------------------
// Shapes

void Graphics_Draw_Block(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr) {
  ShapeScope shape(texture);
  shape.Begin(kPrimitiveTriangleList);
  struct Corner {
    float x, y, z, u, v;
  };
  // All six corners share one normal, which gives each face flat lighting.
  struct Face {
    float nx, ny, nz;
    Corner c[6];
  };
  // Six faces of two triangles make 36 vertices. Every face runs its coordinates from 0 to hr and
  // vr, so the texture repeats per face and does not wrap round the block.
  const Face faces[6] = {
      {0, 0, -1, {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, vr}, {x2, y2, z1, hr, vr},
                  {x2, y2, z1, hr, vr}, {x2, y1, z1, hr, 0}, {x1, y1, z1, 0, 0}}},
      {0, 0, 1, {{x1, y1, z2, 0, 0}, {x2, y1, z2, hr, 0}, {x2, y2, z2, hr, vr},
                 {x2, y2, z2, hr, vr}, {x1, y2, z2, 0, vr}, {x1, y1, z2, 0, 0}}},
      {0, 1, 0, {{x1, y2, z1, 0, 0}, {x1, y2, z2, 0, vr}, {x2, y2, z2, hr, vr},
                 {x2, y2, z2, hr, vr}, {x2, y2, z1, hr, 0}, {x1, y2, z1, 0, 0}}},
      {1, 0, 0, {{x2, y2, z1, 0, 0}, {x2, y2, z2, 0, vr}, {x2, y1, z2, hr, vr},
                 {x2, y1, z2, hr, vr}, {x2, y1, z1, hr, 0}, {x2, y2, z1, 0, 0}}},
      {0, -1, 0, {{x2, y1, z1, 0, 0}, {x2, y1, z2, 0, vr}, {x1, y1, z2, hr, vr},
                  {x1, y1, z2, hr, vr}, {x1, y1, z1, hr, 0}, {x2, y1, z1, 0, 0}}},
      {-1, 0, 0, {{x1, y1, z1, 0, 0}, {x1, y1, z2, 0, vr}, {x1, y2, z2, hr, vr},
                  {x1, y2, z2, hr, vr}, {x1, y2, z1, hr, 0}, {x1, y1, z1, 0, 0}}},
  };
  for (const Face& f : faces) {
    for (const Corner& c : f.c) ShapeVertex(c.x, c.y, c.z, f.nx, f.ny, f.nz, c.u, c.v);
  }
  // Must happen inside the scope, whose closing flush draws it with repeat on.
  Graphics_Prim_End();
}

void Graphics_Draw_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                      float vrepeat, bool closed, int32_t steps) {
  ShapeScope shape(texture);
  Rim r;
  MakeRim(&r, x1, y1, x2, y2, hrepeat, steps);
  if (closed) {
    shape.Begin(kPrimitiveTriangleFan);
    // Cap vertices all use one texture coordinate, so a cap takes a single spot of the texture.
    Graphics_Prim_VertexNormalTexture(r.cx, r.cy, z2, 0, 0, 1, 0, vrepeat);
    for (int32_t i = 0; i <= r.steps; ++i) Graphics_Prim_VertexNormalTexture(RimX(r, i), RimY(r, i), z2, 0, 0, 1, 0, vrepeat);
    Graphics_Prim_End();
  }
  // Top and bottom points alternate round the rim. At 128 steps that is 258 vertices, well below a
  // flush.
  shape.Begin(kPrimitiveTriangleStrip);
  for (int32_t i = 0; i <= r.steps; ++i) {
    Graphics_Prim_VertexNormalTexture(RimX(r, i), RimY(r, i), z2, r.cosA[i], r.sinA[i], 0, r.u[i], vrepeat);
    Graphics_Prim_VertexNormalTexture(RimX(r, i), RimY(r, i), z1, r.cosA[i], r.sinA[i], 0, r.u[i], 0);
  }
  Graphics_Prim_End();
  if (closed) BottomCap(shape, r, z1);
}

void Graphics_Draw_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat, bool closed, int32_t steps) {
  ShapeScope shape(texture);
  Rim r;
  MakeRim(&r, x1, y1, x2, y2, hrepeat, steps);
  shape.Begin(kPrimitiveTriangleStrip);
  for (int32_t i = 0; i <= r.steps; ++i) {
    // The tip is repeated at each step so that every side can have its own u there.
    Graphics_Prim_VertexNormalTexture(r.cx, r.cy, z2, 0, 0, 1, r.u[i], vrepeat);
    Graphics_Prim_VertexNormalTexture(RimX(r, i), RimY(r, i), z1, r.cosA[i], r.sinA[i], 0, r.u[i], 0);
  }
  Graphics_Prim_End();
  if (closed) BottomCap(shape, r, z1);
}

void Graphics_Draw_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                       float vrepeat, int32_t steps) {
  ShapeScope shape(texture);
  Rim r;
  MakeRim(&r, x1, y1, x2, y2, hrepeat, steps);
  const auto cz = static_cast<float>((static_cast<double>(z1) + z2) / 2);
  const auto rz = static_cast<float>((static_cast<double>(z2) - z1) / 2);
  // Half as many bands as steps, rounded up: 24 steps give 12 bands, 5 give 3, and the minimum of
  // 3 gives 2.
  const int32_t rings = (r.steps + 1) / 2;
  for (int32_t ring = 0; ring < rings; ++ring) {
    // Angles run from the z2 pole, where the cosine is 1, to the z1 pole. So v is 0 at z2 and
    // vrepeat at z1, the reverse of the cylinder.
    const auto a0 = static_cast<float>(ring * kPi / rings);
    const auto a1 = static_cast<float>((ring + 1) * kPi / rings);
    const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    const auto v0 = static_cast<float>(ring * static_cast<double>(vrepeat) / rings);
    const auto v1 = static_cast<float>((ring + 1) * static_cast<double>(vrepeat) / rings);
    // Each band is its own strip, so no triangles are needed to join one band to the next.
    shape.Begin(kPrimitiveTriangleStrip);
    for (int32_t i = 0; i <= r.steps; ++i) {
      const float ci = r.cosA[i], si = r.sinA[i];
      Graphics_Prim_VertexNormalTexture(r.cx + ci * s0 * r.rx, r.cy + si * s0 * r.ry, cz + c0 * rz, ci * s0, si * s0, c0,
                                  r.u[i], v0);
      Graphics_Prim_VertexNormalTexture(r.cx + ci * s1 * r.rx, r.cy + si * s1 * r.ry, cz + c1 * rz, ci * s1, si * s1, c1,
                                  r.u[i], v1);
    }
    Graphics_Prim_End();
  }
}

void Graphics_Draw_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat) {
  ShapeScope shape(texture);
  const float dx = x2 - x1, dy = y2 - y1;
  // Measured in x and y only; the height does not affect the normal.
  const float length = std::sqrt(dy * dy + dx * dx);
  // A wall with no length has no direction, and the normal would divide by zero.
  if (length == 0.0f) return;
  // The direction turned a quarter in the plane: a wall from 0, 0 to 10, 0 gets normal 0, -1.
  const float nx = dy / length, ny = -dx / length;
  shape.Begin(kPrimitiveTriangleFan);
  Graphics_Prim_VertexNormalTexture(x1, y1, z1, nx, ny, 0, 0, 0);
  Graphics_Prim_VertexNormalTexture(x2, y2, z1, nx, ny, 0, hrepeat, 0);
  Graphics_Prim_VertexNormalTexture(x2, y2, z2, nx, ny, 0, hrepeat, vrepeat);
  Graphics_Prim_VertexNormalTexture(x1, y1, z2, nx, ny, 0, 0, vrepeat);
  Graphics_Prim_End();
}

void Graphics_Draw_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat) {
  ShapeScope shape(texture);
  // The floor slopes along x only: the x1 edge lies at z1 and the x2 edge at z2, while y is level.
  const float dx = x2 - x1, dz = z2 - z1;
  const float length = std::sqrt(dz * dz + dx * dx);
  if (length == 0.0f) return;
  // With dx 3 and dz 4 the length is 5 and the normal -0.8, 0, 0.6. If x2 is less than x1, nz is
  // negative and the normal points down.
  const float nx = -dz / length, nz = dx / length;
  shape.Begin(kPrimitiveTriangleFan);
  Graphics_Prim_VertexNormalTexture(x1, y1, z1, nx, 0, nz, 0, 0);
  Graphics_Prim_VertexNormalTexture(x1, y2, z1, nx, 0, nz, 0, vrepeat);
  Graphics_Prim_VertexNormalTexture(x2, y2, z2, nx, 0, nz, hrepeat, vrepeat);
  Graphics_Prim_VertexNormalTexture(x2, y1, z2, nx, 0, nz, hrepeat, 0);
  Graphics_Prim_End();
}
