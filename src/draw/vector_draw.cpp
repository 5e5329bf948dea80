// Drawing vector sprites: shapes with anti-aliasing fringes, frames with stencil masks, draw_shape's
// persistent mask stack and collision_shape.
#include <algorithm>
#include <cmath>
#include <vector>

#include "draw/draw_builtins.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "draw/vector_sprite.h"
#include "gfx/batch.h"
#include "gfx/device_texture.h"
#include "gfx/render_state_cache.h"
#include "runtime/matrix.h"
#include "gfx/shader.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "room/geometry_builtins.h"
#include "runtime/console.h"

namespace {

constexpr uint32_t kCompareEqual = 3, kCompareAlways = 8;
constexpr uint32_t kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;
constexpr uint32_t kAddressRepeat = 0, kAddressClamp = 1;
// 65535 vertices are exactly 21845 triangles of three, so a run cut at this limit by Flush ends on
// a whole triangle.
constexpr int32_t kMaxFillRun = 21845 * 3;   // vertices of one fill run
// 65532 vertices are 10922 edges of six: the two triangles that make up one edge's fringe stay in
// the same run.
constexpr int32_t kMaxFringeRun = 10922 * 6;  // vertices of one fringe run

// Channel groups in the order blue, green, red, alpha.
struct Channels {
  int32_t c[4];
};

// For example 0x80FF4020 comes out as {32, 64, 255, 128}. Index times 8 is the channel's shift,
// which WordOf relies on when it packs the bytes again.
Channels BytesOf(uint32_t argb) {
  return Channels{{static_cast<int32_t>(argb & 0xFF), static_cast<int32_t>((argb >> 8) & 0xFF),
                   static_cast<int32_t>((argb >> 16) & 0xFF), static_cast<int32_t>(argb >> 24)}};
}

// The channels are worked out in 64 bits: a display object's multiply and add are any int32 the
// archive holds, and the word keeps each one held to a byte.
uint32_t WordOf(const int64_t c[4]) {
  uint32_t w = 0;
  // The clamp has to come before the cast and shift: a sum of -5 would otherwise set bits in the
  // channels above it, and 300 would spill into the next byte instead of stopping at 255.
  for (int32_t i = 0; i < 4; ++i) w |= static_cast<uint32_t>(std::clamp<int64_t>(c[i], 0, 255)) << (8 * i);
  return w;
}

// Group 2 is the draw colour with alpha 0: the fringe's outer edge fades out.
void ColourGroups(int32_t colour, float alpha, Channels* g1, Channels* g2) {
  *g1 = BytesOf(Colour_ToARGBFloatAlpha(static_cast<uint32_t>(colour), alpha));
  // The draw colour keeps red in its lowest byte, the reverse of an ARGB word, so bits 16 to 23 go
  // first as blue. A colour of 0x0000FF gives {0, 0, 255, 0}.
  const uint32_t c = static_cast<uint32_t>(colour);
  *g2 = Channels{{static_cast<int32_t>((c >> 16) & 0xFF), static_cast<int32_t>((c >> 8) & 0xFF),
                  static_cast<int32_t>(c & 0xFF), 0}};
}

// Points are row vectors, so the result applies a first and then b. The order matters wherever a
// translation is involved: scaling after a move also scales the move.
Matrix Mul(const Matrix& a, const Matrix& b) {
  Matrix out;
  Matrix_Multiply(&out, a, b);
  return out;
}

Matrix Scale(float sx, float sy) {
  Matrix m;
  Matrix_Identity(&m);
  m.m[0] = sx;
  m.m[5] = sy;
  return m;
}

Matrix Translate(float x, float y) {
  Matrix m;
  Matrix_Identity(&m);
  m.m[12] = x;
  m.m[13] = y;
  return m;
}

Matrix FromArray(const float a[16]) {
  Matrix m;
  std::copy(a, a + 16, m.m);
  return m;
}

Matrix Rotation(float angle) {
  Matrix m;
  Matrix_BuildRotationZ(&m, angle);
  return m;
}

// The gradient square -16384 .. 16384 maps to 0 .. 1.
Matrix GradientUV() { return Mul(Scale(1.0f / 32768.0f, 1.0f / 32768.0f), Translate(0.5f, 0.5f)); }

struct Point {
  float x, y;
};

// Treats the point as (x, y, 0, 1) and ignores the w column, which is enough for the affine
// matrices built here; FringeWidth does its own divide because it includes the projection.
Point Apply(const Matrix& m, float x, float y) {
  return Point{m.m[0] * x + m.m[4] * y + m.m[12], m.m[1] * x + m.m[5] * y + m.m[13]};
}

// Scratch points shared by every vector draw (not re-entrant): fill, fill fringe, line, line fringe.
struct Scratch {
  std::vector<Point> points[4];
  std::vector<TexturedVertex> vertices;
  Scratch() {
    // The point lists get their full size once and the draws do not grow them, so a caller must
    // hold its count to kVectorMaxPoints before it writes.
    for (auto& p : points) p.resize(kVectorMaxPoints);
  }
};
Scratch& Shared() {
  // One instance serves the whole program. VectorSprite_CollideShape borrows the fill list too, so
  // the contents hold only until the next shape draw or collision test.
  static Scratch s;
  return s;
}

// What one shape draw needs besides the shape.
struct ShapeDraw {
  Matrix matrix;
  // Measured in object units, before the matrix is applied, so that the same width can move both
  // the drawn points and the points used for texture coordinates.
  float fringe = 1.0f;
  bool antiAlias = false;
  bool textured = false;  // solid fills and lines from the sprite's first page with a constant UV
  int32_t pageTexture = -1;
  float pageU = 0, pageV = 0;
  Matrix uv;
  // g1 colours the shape itself and g2 the outer edge of the fringe; add goes with g1 and
  // fringeAdd with g2.
  Channels g1, g2, multiply, add, fringeAdd;
};

// Sends the collected vertices as triangle lists in runs the batcher accepts.
void Flush(std::vector<TexturedVertex>* verts, bool textured, int32_t texture, int32_t maxRun) {
  const int32_t total = static_cast<int32_t>(verts->size());
  // The handle stays 0 when the texture has no entry, and the vertices are still sent.
  uint32_t handle = 0;
  if (textured) {
    DeviceTexture* t = Texture_GetDeviceTexture(texture);
    if (t != nullptr) {
      Graphics_Texture_EnsureCreated(t);
      handle = t->texture;
    }
  }
  // A fill of 65538 vertices goes out as runs of 65535 and 3.
  for (int32_t at = 0; at < total;) {
    const int32_t run = std::min(total - at, maxRun);
    if (textured) {
      auto* v = static_cast<TexturedVertex*>(
          Graphics_Batch_AllocVerts(kPrimitiveTriangleList, handle, kVertexFormatTextured, run));
      // When no space is given the run is dropped, but the position still moves on, so the loop
      // ends.
      if (v != nullptr) std::copy(verts->begin() + at, verts->begin() + at + run, v);
    } else {
      auto* v = static_cast<ColourVertex*>(Graphics_Batch_AllocVerts(kPrimitiveTriangleList, 0, kVertexFormatColour, run));
      if (v != nullptr) {
        for (int32_t i = 0; i < run; ++i) {
          const TexturedVertex& s = (*verts)[static_cast<size_t>(at + i)];
          // Vertices are collected in the textured layout in both cases; the plain format takes
          // them over without their texture coordinates.
          v[i] = ColourVertex{s.x, s.y, s.z, s.colour};
        }
      }
    }
    at += run;
  }
  verts->clear();
}

// F and E of a solid colour (fill or line).
void SolidColours(const ShapeDraw& d, uint32_t colour, uint32_t* inner, uint32_t* outer) {
  const Channels c = BytesOf(colour);
  int64_t f[4], e[4];
  for (int32_t i = 0; i < 4; ++i) {
    // Each product is cut back by 8 bits, so 255 acts as slightly less than one. With style and
    // draw colour at 255, multiply 256 and add 0 the byte is 254; with multiply 255, as draw_shape
    // passes, it is 253. A negative add may take the sum below zero, which WordOf holds at 0.
    f[i] = ((int64_t{d.multiply.c[i]} * ((c.c[i] * d.g1.c[i]) >> 8)) >> 8) + d.add.c[i];
    // Alpha in g2 is 0, so the outer edge's alpha comes from fringeAdd alone.
    e[i] = ((int64_t{d.multiply.c[i]} * ((c.c[i] * d.g2.c[i]) / 256)) >> 8) + d.fringeAdd.c[i];
  }
  *inner = WordOf(f);
  *outer = WordOf(e);
}

// Transforms count points; the fringe points are the points moved along their normals by the fringe
// width, through the matrix's linear part.
void TransformPoints(const ShapeDraw& d, const std::vector<float>& src, int32_t count, const std::vector<float>& normals,
                     int32_t normalCount, Point* out, Point* fringe) {
  const Matrix& m = d.matrix;
  for (int32_t k = 0; k < count; ++k) out[k] = Apply(m, src[2 * k], src[2 * k + 1]);
  if (fringe == nullptr) return;
  for (int32_t k = 0; k < normalCount && k < count; ++k) {
    const float nx = normals[2 * k] * d.fringe, ny = normals[2 * k + 1] * d.fringe;
    // out[k] already includes the translation, so the offset goes through the linear part only; a
    // full Apply would add the move twice.
    fringe[k] = Point{out[k].x + m.m[0] * nx + m.m[4] * ny, out[k].y + m.m[1] * nx + m.m[5] * ny};
  }
}

// Builds fringe then triangle vertices for one part of a subshape; returns triangles emitted.
// uvOf gives the UV of an untransformed point (and of a fringe point); null for a constant UV.
struct Part {
  // Kept in untransformed form next to the transformed copy because texture coordinates are worked
  // out from the object's own points.
  const std::vector<float>* points;
  const std::vector<uint16_t>* triangles;
  const std::vector<uint16_t>* edges;
  const std::vector<float>* normals;
  int32_t count;
  // Callers pass 0 here when anti-aliasing is off, since the fringe list is then not filled.
  int32_t normalCount;
  Point* transformed;
  Point* fringe;
};

int32_t EmitPart(const ShapeDraw& d, const Part& p, bool textured, int32_t texture, const Matrix* uvMatrix, float u,
                 float v, uint32_t inner, uint32_t outer) {
  // Flush empties this list, so it is empty at the start of each part and can change between
  // fringe and fill without mixing the two.
  std::vector<TexturedVertex>& out = Shared().vertices;
  const float z = g_TextureDrawState.depth;
  int32_t triangles = 0;
  auto uvAt = [&](int32_t k, bool onFringe, float* tu, float* tv) {
    if (uvMatrix == nullptr) {
      *tu = u;
      *tv = v;
      return;
    }
    float x = (*p.points)[2 * k], y = (*p.points)[2 * k + 1];
    if (onFringe) {
      // The same step that TransformPoints takes, but in object space: a gradient or bitmap
      // carries on into the fringe instead of stretching its edge value.
      x += (*p.normals)[2 * k] * d.fringe;
      y += (*p.normals)[2 * k + 1] * d.fringe;
    }
    const Point q = Apply(*uvMatrix, x, y);
    *tu = q.x;
    *tv = q.y;
  };
  auto put = [&](int32_t k, bool onFringe) {
    TexturedVertex t;
    const Point& q = onFringe ? p.fringe[k] : p.transformed[k];
    t.x = q.x;
    t.y = q.y;
    t.z = z;
    t.colour = onFringe ? outer : inner;
    uvAt(k, onFringe, &t.u, &t.v);
    out.push_back(t);
  };
  if (d.antiAlias && p.edges != nullptr) {
    const std::vector<uint16_t>& e = *p.edges;
    for (size_t i = 0; i + 1 < e.size(); i += 2) {
      const int32_t i0 = e[i], i1 = e[i + 1];
      // Fringe points beyond normalCount were not written for this part and may still hold those
      // of an earlier shape, so such an edge is passed over.
      if (i0 >= p.normalCount || i1 >= p.normalCount) continue;
      // The strip between the edge and its moved copy is split along the diagonal from i1 to the
      // fringe point of i0. The inner colour sits on the shape's edge and the outer colour on the
      // far side, so blending across the strip gives the fade.
      put(i0, false), put(i1, false), put(i0, true);
      put(i0, true), put(i1, false), put(i1, true);
      triangles += 2;
    }
    // The fringe is sent separately from the fill because its runs must be cut at multiples of
    // six, not three.
    Flush(&out, textured, texture, kMaxFringeRun);
  }
  const std::vector<uint16_t>& t = *p.triangles;
  for (size_t i = 0; i + 2 < t.size(); i += 3) {
    // A line's point count may have been cut to the scratch size, which leaves triangles naming
    // points that were not transformed; those are left out.
    if (t[i] >= p.count || t[i + 1] >= p.count || t[i + 2] >= p.count) continue;
    put(t[i], false), put(t[i + 1], false), put(t[i + 2], false);
    ++triangles;
  }
  Flush(&out, textured, texture, kMaxFillRun);
  return triangles;
}

// Both results are written whatever happens, and *page is null when the region or its page is
// missing.
bool PageOf(const CSprite* s, int32_t regionIndex, const TextureRegion** region, TextureEntry** page) {
  *region = s->FrameRegion(regionIndex);
  *page = *region != nullptr ? Texture_Entry((*region)->page) : nullptr;
  return *page != nullptr;
}

// The fill's texture, UV matrix and address mode; false when the fill draws nothing, and *endGroup
// when a missing page ends the style group.
bool FillTexture(const CSprite* s, const VectorFillStyle& f, const Matrix& uvBase, int32_t* texture, Matrix* uv,
                 uint32_t* address, bool* endGroup) {
  *endGroup = false;
  const Matrix fill = FromArray(f.matrix);
  if (f.kind == kFillGradient) {
    *address = kAddressClamp;
    // Without a region the gradient has a texture of its own, and uvBase alone maps the gradient
    // square onto it.
    if (f.regionIndex < 0) {
      *texture = f.texture;
      *uv = Mul(fill, uvBase);
    } else {
      const TextureRegion* r;
      TextureEntry* page;
      if (!PageOf(s, f.regionIndex, &r, &page)) {
        *endGroup = true;
        return false;
      }
      *texture = r->page;
      // Squeezes the 0 to 1 square into the region's part of the page. A region 64 wide at x 128
      // on a page 256 wide runs from 0.5 to 0.5 + 63/256; the minus one stops the range at the
      // start of the last texel.
      const float pw = page->width, ph = page->height;
      *uv = Mul(Mul(Mul(fill, uvBase), Scale((r->sourceWidth - 1) / pw, (r->sourceHeight - 1) / ph)),
                Translate(r->sourceX / pw, r->sourceY / ph));
    }
    if (!Texture_Exists(*texture)) {
      *endGroup = true;
      return false;
    }
    return true;
  }
  // Bitmap fill.
  *address = (f.fillType == 0 || f.fillType == 2) ? kAddressRepeat : kAddressClamp;
  const VectorData* vd = s->m_vector;
  // An index that names no bitmap fails without setting *endGroup: the fill is left out, but the
  // subshape's line and the rest of the group are still drawn.
  if (f.bitmapIndex < 0 || f.bitmapIndex >= static_cast<int32_t>(vd->objects.size())) return false;
  const VectorObject* o = vd->objects[static_cast<size_t>(f.bitmapIndex)];
  if (o->kind != kVectorBitmap) return false;
  const auto* b = static_cast<const VectorBitmap*>(o);
  // The fill matrix yields bitmap pixels, so for a bitmap with its own texture a division by the
  // texture's size is all that is left to do.
  if (b->regionIndex < 0) {
    TextureEntry* e = Texture_Entry(b->texture);
    if (e == nullptr) return false;
    *texture = b->texture;
    *uv = Mul(fill, Scale(1.0f / e->width, 1.0f / e->height));
    return true;
  }
  const TextureRegion* r;
  TextureEntry* page;
  if (!PageOf(s, b->regionIndex, &r, &page) || r->frameWidth <= 0 || r->frameHeight <= 0) {
    *endGroup = true;
    return false;
  }
  *texture = r->page;
  // The ratio of the stored size to the frame size. With 50 stored for a frame of 100, sx is 0.5;
  // at sourceX 64, pixel 20 becomes (20 + 128) * 0.5 = 74, which is 10 stored pixels into the
  // region, and is then divided by the page width.
  const float sx = static_cast<float>(r->sourceWidth) / r->frameWidth;
  const float sy = static_cast<float>(r->sourceHeight) / r->frameHeight;
  *uv = Mul(Mul(fill, Translate(r->sourceX / sx, r->sourceY / sy)), Scale(sx / page->width, sy / page->height));
  return true;
}

// Draws groups and subshapes in stored order, each subshape's fill before its line, so later ones
// cover earlier ones. The fills change the address mode of sampler 0, which is why it is read here
// and put back at the end.
int32_t DrawShapeObject(const CSprite* s, const VectorShape& shape, const ShapeDraw& d) {
  Scratch& sc = Shared();
  int32_t triangles = 0;
  const uint32_t savedU = GPUState::GetSamplerState(0, kSS_AddressU);
  const uint32_t savedV = GPUState::GetSamplerState(0, kSS_AddressV);
  for (const VectorStyleGroup& g : shape.groups) {
    bool endGroup = false;
    for (const VectorSubshape& sub : g.subshapes) {
      if (endGroup) break;
      const int32_t fills = static_cast<int32_t>(g.fills.size());
      if (sub.fillStyle >= 0 && !sub.fillTriangles.empty()) {
        const int32_t count = sub.FillPointCount();
        const int32_t normals = static_cast<int32_t>(sub.fillNormals.size() / 2);
        if (count > kVectorMaxPoints) {
          DebugConsole.Output("SWF subshape has too many verts!!\n");
          // Skips the whole subshape, its line included, because writing more points would run
          // past the scratch lists.
          continue;
        }
        if (d.antiAlias && normals > kVectorMaxPoints) {
          DebugConsole.Output("SWF subshape has too many aa verts!!\n");
          continue;
        }
        TransformPoints(d, sub.fillPoints, count, sub.fillNormals, normals, sc.points[0].data(),
                        d.antiAlias ? sc.points[1].data() : nullptr);
        // A style number past the list gives null, and so does a fill whose kind ReadFill did not
        // know; the fill is then skipped and the line still drawn.
        const VectorFillStyle* f = sub.fillStyle < fills ? g.fills[static_cast<size_t>(sub.fillStyle)] : nullptr;
        const Part part{&sub.fillPoints, &sub.fillTriangles, &sub.fillEdges, &sub.fillNormals,
                        count,           d.antiAlias ? normals : 0, sc.points[0].data(), sc.points[1].data()};
        if (f != nullptr && f->kind == kFillSolid) {
          uint32_t inner, outer;
          SolidColours(d, f->colour, &inner, &outer);
          triangles += EmitPart(d, part, d.textured, d.pageTexture, nullptr, d.pageU, d.pageV, inner, outer);
        } else if (f != nullptr && (f->kind == kFillGradient || f->kind == kFillBitmap)) {
          int32_t texture = -1;
          Matrix uv;
          uint32_t address = kAddressClamp;
          if (FillTexture(s, *f, d.uv, &texture, &uv, &address, &endGroup)) {
            GPUState::SetSamplerState(0, kSS_AddressU, address);
            GPUState::SetSamplerState(0, kSS_AddressV, address);
            int64_t in[4], out[4];
            for (int32_t i = 0; i < 4; ++i) {
              // The same mix as SolidColours but without a style colour, since the texture
              // supplies it: multiply 256, draw colour 128 and add 0 give 128.
              in[i] = int64_t{d.add.c[i]} + int64_t{d.multiply.c[i]} * d.g1.c[i] / 256;
              out[i] = int64_t{d.fringeAdd.c[i]} + int64_t{d.g2.c[i]} * d.multiply.c[i] / 256;
            }
            triangles += EmitPart(d, part, true, texture, &uv, 0, 0, WordOf(in), WordOf(out));
          }
          if (endGroup) break;
        }
      }
      const int32_t lineStyles = static_cast<int32_t>(g.lineColours.size());
      // The line does not depend on the fill: a subshape may have either, both or neither.
      if (sub.lineStyle >= 0 && sub.lineStyle < lineStyles && !sub.lineTriangles.empty()) {
        // Lines are clamped to the scratch size without a message.
        const int32_t count = std::min(static_cast<int32_t>(sub.linePoints.size() / 2), kVectorMaxPoints);
        const int32_t normals = std::min(static_cast<int32_t>(sub.lineNormals.size() / 2), kVectorMaxPoints);
        TransformPoints(d, sub.linePoints, count, sub.lineNormals, normals, sc.points[2].data(),
                        d.antiAlias ? sc.points[3].data() : nullptr);
        uint32_t inner, outer;
        SolidColours(d, g.lineColours[static_cast<size_t>(sub.lineStyle)], &inner, &outer);
        const Part part{&sub.linePoints, &sub.lineTriangles, &sub.lineEdges, &sub.lineNormals,
                        count,           d.antiAlias ? normals : 0, sc.points[2].data(), sc.points[3].data()};
        triangles += EmitPart(d, part, d.textured, d.pageTexture, nullptr, d.pageU, d.pageV, inner, outer);
      }
    }
  }
  GPUState::SetSamplerState(0, kSS_AddressU, savedU);
  GPUState::SetSamplerState(0, kSS_AddressV, savedV);
  return triangles;
}

// About aaLevel pixels on screen: the larger image of a unit step in object space.
float FringeWidth(const Matrix& object) {
  Matrix world, view, projection;
  Transform_GetMatrix(kMatrixWorld, &world);
  Transform_GetMatrix(kMatrixView, &view);
  Transform_GetMatrix(kMatrixProjection, &projection);
  // The object matrix goes first and the projection last, so t takes a shape's own point straight
  // to clip space.
  const Matrix t = Mul(Mul(Mul(object, world), view), projection);
  const float z = g_TextureDrawState.depth;
  auto map = [&](float x, float y) {
    const float X = x * t.m[0] + y * t.m[4] + z * t.m[8] + t.m[12];
    const float Y = x * t.m[1] + y * t.m[5] + z * t.m[9] + t.m[13];
    const float W = x * t.m[3] + y * t.m[7] + z * t.m[11] + t.m[15];
    // A w of zero would divide by zero; it counts as 1 instead.
    const float iw = W != 0.0f ? 1.0f / W : 1.0f;
    return Point{X * iw * g_Transform.viewportWidth, Y * iw * g_Transform.viewportHeight};
  };
  const Point o = map(0, 0), a = map(1, 0), b = map(0, 1);
  const float ka = std::hypot(a.x - o.x, a.y - o.y), kb = std::hypot(b.x - o.x, b.y - o.y);
  // Clip space is two units wide across the viewport, so lengths scaled by the full viewport size
  // are twice the pixel length.
  const float l = std::max(ka, kb) / 2.0f;
  // If one object unit covers 0.05 pixels, level 1 gives a width of 20 units, which is one pixel
  // again on screen. A shape scaled to nothing has length 0 and takes the level unchanged.
  return g_DrawSwitches.swfAntiAliasLevel * (l > 0.0f ? 1.0f / l : 1.0f);
}

void TexturedMode(const CSprite* s, ShapeDraw* d) {
  d->textured = false;
  const TextureRegion* r = s->FrameRegion(0);
  TextureEntry* page = r != nullptr ? Texture_Entry(r->page) : nullptr;
  // The textured route needs a current shader and a usable page for the sprite's first region.
  // Otherwise solid parts go out in the plain colour format.
  if (Shader_Current() == nullptr || page == nullptr || page->width <= 0 || page->height <= 0) return;
  d->textured = true;
  d->pageTexture = r->page;
  d->pageU = static_cast<float>(r->sourceX) / page->width;
  d->pageV = static_cast<float>(r->sourceY) / page->height;
}

const VectorShape* ShapeAt(const CSprite* s, int32_t index) {
  const VectorData* vd = s->m_vector;
  if (vd == nullptr || index < 0 || index >= static_cast<int32_t>(vd->objects.size())) return nullptr;
  const VectorObject* o = vd->objects[static_cast<size_t>(index)];
  // The kind is tested before the cast because the object list also holds bitmaps and items of
  // unknown kind.
  return o->kind == kVectorShape ? static_cast<const VectorShape*>(o) : nullptr;
}

int32_t DrawDisplayObject(const CSprite* s, const VectorDisplayObject& o, const Matrix& frame, const Matrix& uv,
                          const Channels& g1, const Channels& g2, bool antiAlias) {
  ShapeDraw d;
  d.matrix = Mul(FromArray(o.matrix), frame);
  d.antiAlias = antiAlias;
  // Depends on d.matrix, so it has to follow the line that builds it; masks are drawn without a
  // fringe and skip the work.
  d.fringe = antiAlias ? FringeWidth(d.matrix) : 1.0f;
  TexturedMode(s, &d);
  d.uv = uv;
  d.g1 = g1;
  d.g2 = g2;
  std::copy(o.multiply, o.multiply + 4, d.multiply.c);
  std::copy(o.add, o.add + 4, d.add.c);
  std::copy(o.fringeAdd, o.fringeAdd + 4, d.fringeAdd.c);
  const VectorShape* shape = ShapeAt(s, o.index);
  if (o.present == 0 || shape == nullptr) return 0;
  return DrawShapeObject(s, *shape, d);
}

// The stencil and write states a mask draw changes.
struct MaskStates {
  uint32_t ref, enable, func, pass, colourWrite, depthWrite;
  // Must run before the first BeginMaskDraw, which switches colour and depth writes off;
  // EndMaskDraw takes their normal values from here between masks.
  void Save() {
    ref = GPUState::GetRenderState(kRS_StencilRef);
    enable = GPUState::GetRenderState(kRS_StencilEnable);
    func = GPUState::GetRenderState(kRS_StencilFunc);
    pass = GPUState::GetRenderState(kRS_StencilPass);
    colourWrite = GPUState::GetRenderState(kRS_ColourWriteEnable);
    depthWrite = GPUState::GetRenderState(kRS_ZWriteEnable);
  }
  void Restore() const {
    GPUState::SetRenderState(kRS_StencilRef, ref);
    GPUState::SetRenderState(kRS_StencilEnable, enable);
    GPUState::SetRenderState(kRS_StencilFunc, func);
    GPUState::SetRenderState(kRS_StencilPass, pass);
    GPUState::SetRenderState(kRS_ColourWriteEnable, colourWrite);
    GPUState::SetRenderState(kRS_ZWriteEnable, depthWrite);
  }
};

// Before a mask draw: count it into (increment) or out of (decrement) the stencil, writing nothing.
void BeginMaskDraw(uint32_t pass) {
  GPUState::SetRenderState(kRS_StencilEnable, 1);
  // Passing the test everywhere makes the count change at each pixel the mask's triangles cover,
  // whatever the masks before it left there.
  GPUState::SetRenderState(kRS_StencilFunc, kCompareAlways);
  GPUState::SetRenderState(kRS_StencilPass, pass);
  GPUState::SetRenderState(kRS_ColourWriteEnable, 0);
  GPUState::SetRenderState(kRS_ZWriteEnable, 0);
}

// After it: draw only where every stacked mask covers.
void EndMaskDraw(const MaskStates& saved, size_t depth) {
  // Each mask adds one where it covers, so with two on the stack a pixel inside both holds 2 and
  // passes, while one inside a single mask holds 1 and fails.
  GPUState::SetRenderState(kRS_StencilRef, static_cast<uint32_t>(depth));
  GPUState::SetRenderState(kRS_StencilFunc, kCompareEqual);
  GPUState::SetRenderState(kRS_StencilPass, kStencilKeep);
  GPUState::SetRenderState(kRS_ColourWriteEnable, saved.colourWrite);
  GPUState::SetRenderState(kRS_ZWriteEnable, saved.depthWrite);
}

// draw_shape's stack between the begin (-1) and end (-2) calls.
struct ShapeMask {
  const CSprite* sprite;
  int32_t spriteIndex;
  const VectorShape* shape;
  int32_t depth, clipDepth;
  // A full copy of the settings the mask was drawn with, so that taking it out covers the same
  // pixels as putting it in.
  ShapeDraw draw;
};
struct ShapeMaskStack {
  std::vector<ShapeMask> masks;
  // Filled by the begin call. EndMaskDraw restores colour and depth writes from it, so begin has
  // to come before the first mask.
  MaskStates saved{};
  bool reportedFull = false;
};
ShapeMaskStack g_shapeMasks;

// A stacked shape may only be drawn again while its sprite still holds it.
bool StillThere(const ShapeMask& m) {
  // The table is asked first: if that index now holds another sprite, the stored pointer must not
  // be followed.
  if (m.spriteIndex >= 0 && Sprite_Get(m.spriteIndex) != m.sprite) return false;
  const VectorData* vd = m.sprite->m_vector;
  if (vd == nullptr) return false;
  // Loading new vector data into the sprite deletes its old shapes, so the pointer is looked up in
  // the current list before it is used.
  return std::find(vd->objects.begin(), vd->objects.end(), m.shape) != vd->objects.end();
}

void RedrawShapeMask(const ShapeMask& m) {
  if (StillThere(m)) DrawShapeObject(m.sprite, *m.shape, m.draw);
}

}  // namespace

// Walks the frame's objects in order with a local stack of masks. A mask is drawn once to count it
// into the stencil and once more to count it out, and both draws are part of the returned triangle
// count.
int32_t VectorSprite_DrawFrame(CSprite* s, int32_t frame, float xOrigin, float yOrigin, float x, float y,
                               float xScale, float yScale, float angle, int32_t colour, float alpha) {
  if (s == nullptr || s->m_vector == nullptr || s->m_vector->objects.empty() || s->m_vector->timeline == nullptr) {
    return 0;
  }
  const VectorTimeline& t = *s->m_vector->timeline;
  if (t.FrameCount() < 1) return 0;
  MaskStates saved;
  saved.Save();
  const uint32_t savedU = GPUState::GetSamplerState(0, kSS_AddressU);
  const uint32_t savedV = GPUState::GetSamplerState(0, kSS_AddressV);
  // The remainder keeps the sign of the frame, so -1 of 10 frames gives -1 and then 9, the last
  // frame.
  int32_t f = frame % t.FrameCount();
  if (f < 0) f += t.FrameCount();
  Channels g1, g2;
  ColourGroups(colour, alpha, &g1, &g2);
  // Shapes are stored at 20 units to the pixel, so the origin is turned into those units before
  // the 0.05 scale: an origin of 10 pixels moves the shape by 200 units. Doing it first makes
  // scaling and rotation turn about the origin.
  const Matrix m = Mul(Mul(Mul(Translate(-xOrigin / 0.05f, -yOrigin / 0.05f), Scale(0.05f * xScale, 0.05f * yScale)),
                           Rotation(angle)),
                       Translate(x, y));
  const Matrix uv = GradientUV();
  const bool aa = g_DrawSwitches.swfAntiAlias;
  int32_t triangles = 0;
  std::vector<const VectorDisplayObject*> stack;
  for (const VectorDisplayObject& o : t.frames[static_cast<size_t>(f)].objects) {
    for (size_t i = 0; i < stack.size();) {
      // A mask with clipDepth 5 still applies to an object at depth 5 and comes off before one at
      // depth 6.
      if (stack[i]->clipDepth < o.depth) {
        BeginMaskDraw(kStencilDecrement);
        triangles += DrawDisplayObject(s, *stack[i], m, uv, g1, g2, false);
        // The next mask slides into place i, so i is not advanced. EndMaskDraw follows the erase
        // because it needs the new stack size as its reference.
        stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(i));
        EndMaskDraw(saved, stack.size());
      } else {
        ++i;
      }
    }
    // An object with a clip depth serves purely as a mask and shows no pixels of its own. It goes
    // on the stack before EndMaskDraw, so the reference already counts it.
    if (o.clipDepth > 0) {
      stack.push_back(&o);
      BeginMaskDraw(kStencilIncrement);
      triangles += DrawDisplayObject(s, o, m, uv, g1, g2, false);
      EndMaskDraw(saved, stack.size());
      continue;
    }
    // With no mask left nothing limits the drawing; BeginMaskDraw switches the test on again for
    // the next one.
    if (stack.empty()) GPUState::SetRenderState(kRS_StencilEnable, 0);
    triangles += DrawDisplayObject(s, o, m, uv, g1, g2, aa);
  }
  // Masks still open at the end of the frame are counted out, so that their counts do not remain
  // in the stencil for later draws.
  for (const VectorDisplayObject* o : stack) {
    BeginMaskDraw(kStencilDecrement);
    triangles += DrawDisplayObject(s, *o, m, uv, g1, g2, false);
  }
  saved.Restore();
  GPUState::SetSamplerState(0, kSS_AddressU, savedU);
  GPUState::SetSamplerState(0, kSS_AddressV, savedV);
  return triangles;
}

int32_t VectorSprite_DrawShape(CSprite* s, int32_t shapeId, int32_t depth, int32_t clipDepth, float x, float y,
                               float xScale, float yScale, float angle, int32_t colour, int32_t addColour,
                               float alpha) {
  ShapeMaskStack& st = g_shapeMasks;
  if (shapeId == -1) {
    st.saved.Save();
    st.reportedFull = false;
    return 0;
  }
  if (shapeId == -2) {
    // Order is of no importance here: each redraw lowers the count where that mask raised it, and
    // no visible drawing happens in between.
    for (const ShapeMask& m : st.masks) {
      BeginMaskDraw(kStencilDecrement);
      RedrawShapeMask(m);
    }
    st.masks.clear();
    st.saved.Restore();
    st.reportedFull = false;
    return 0;
  }
  const VectorObject* o = VectorSprite_FindObject(s, shapeId);
  if (o == nullptr || o->kind != kVectorShape) return 0;
  const auto* shape = static_cast<const VectorShape*>(o);
  const uint32_t savedU = GPUState::GetSamplerState(0, kSS_AddressU);
  const uint32_t savedV = GPUState::GetSamplerState(0, kSS_AddressV);
  ShapeDraw d;
  // Unlike a frame draw there is no origin step: the shape's own zero point lands on x, y.
  d.matrix = Mul(Mul(Scale(0.05f * xScale, 0.05f * yScale), Rotation(angle)), Translate(x, y));
  ColourGroups(colour, alpha, &d.g1, &d.g2);
  d.multiply = Channels{{255, 255, 255, 255}};
  d.add = BytesOf(Colour_ToARGBFloatAlpha(static_cast<uint32_t>(addColour), alpha));
  const uint32_t a = static_cast<uint32_t>(addColour);
  // The added colour's alpha is left at 0 here, otherwise the outer edge of the fringe would not
  // fade out.
  d.fringeAdd = Channels{{static_cast<int32_t>((a >> 16) & 0xFF), static_cast<int32_t>((a >> 8) & 0xFF),
                          static_cast<int32_t>(a & 0xFF), 0}};
  d.uv = GradientUV();
  TexturedMode(s, &d);
  int32_t triangles = 0;
  for (size_t i = 0; i < st.masks.size();) {
    // Masks that end before this depth come off before the new shape is handled, be it a mask
    // itself or a visible shape.
    if (st.masks[i].clipDepth < depth) {
      BeginMaskDraw(kStencilDecrement);
      RedrawShapeMask(st.masks[i]);
      st.masks.erase(st.masks.begin() + static_cast<std::ptrdiff_t>(i));
      EndMaskDraw(st.saved, st.masks.size());
    } else {
      ++i;
    }
  }
  if (clipDepth >= 1) {
    if (static_cast<int32_t>(st.masks.size()) >= kShapeMaskStackLimit) {
      // Stencil counts past this would wrap; the mask is left out.
      if (!st.reportedFull) DebugConsole.Output("draw_shape: more than 256 masks stacked, mask not drawn\n");
      // Holds the message to one until the next begin or end call clears the flag.
      st.reportedFull = true;
    } else {
      // Has to be set before the copy goes on the stack, so that the later redraw leaves out the
      // fringe as this draw does.
      d.antiAlias = false;
      st.masks.push_back(ShapeMask{s, s->m_index, shape, depth, clipDepth, d});
      BeginMaskDraw(kStencilIncrement);
      triangles = DrawShapeObject(s, *shape, d);
      EndMaskDraw(st.saved, st.masks.size());
    }
  } else {
    if (st.masks.empty()) GPUState::SetRenderState(kRS_StencilEnable, 0);
    d.antiAlias = g_DrawSwitches.swfAntiAlias;
    // The width is worked out from the finished matrix, and only for visible shapes.
    d.fringe = d.antiAlias ? FringeWidth(d.matrix) : 1.0f;
    triangles = DrawShapeObject(s, *shape, d);
  }
  GPUState::SetSamplerState(0, kSS_AddressU, savedU);
  GPUState::SetSamplerState(0, kSS_AddressV, savedV);
  return triangles;
}

int32_t VectorSprite_ShapeMaskDepth() { return static_cast<int32_t>(g_shapeMasks.masks.size()); }

// Tests the point against the fill triangles, placed as VectorSprite_DrawShape places them; lines
// and fringes do not count. The first triangle that holds the point ends the search.
bool VectorSprite_CollideShape(CSprite* s, int32_t shapeId, float x, float y, float angle, float xScale,
                               float yScale, float px, float py) {
  const VectorObject* o = VectorSprite_FindObject(s, shapeId);
  if (o == nullptr || o->kind != kVectorShape) return false;
  const Matrix m = Mul(Mul(Scale(0.05f * xScale, 0.05f * yScale), Rotation(angle)), Translate(x, y));
  std::vector<Point>& pts = Shared().points[0];
  for (const VectorStyleGroup& g : static_cast<const VectorShape*>(o)->groups) {
    for (const VectorSubshape& sub : g.subshapes) {
      if (sub.fillStyle < 0 || sub.fillTriangles.empty()) continue;
      // Points past the scratch size are dropped without a message, and the triangles that use
      // them are skipped below.
      const int32_t count = std::min(sub.FillPointCount(), kVectorMaxPoints);
      for (int32_t k = 0; k < count; ++k) pts[static_cast<size_t>(k)] = Apply(m, sub.fillPoints[2 * k], sub.fillPoints[2 * k + 1]);
      const std::vector<uint16_t>& t = sub.fillTriangles;
      for (size_t i = 0; i + 2 < t.size(); i += 3) {
        if (t[i] >= count || t[i + 1] >= count || t[i + 2] >= count) continue;
        const Point &a = pts[t[i]], &b = pts[t[i + 1]], &c = pts[t[i + 2]];
        if (Geometry_PointInTriangle(px, py, a.x, a.y, b.x, b.y, c.x, c.y) != 0) return true;
      }
    }
  }
  return false;
}

void VectorSprite_DrawShapeString(CSprite* s, int32_t shapeId, const char* text) {
  // The shape font's glyphs are looked up but never drawn: the call has no visible effect.
  (void)s;
  (void)shapeId;
  (void)text;
}
