/*
 * Turns draw calls into coloured vertices and writes them straight into memory handed out by the
 * graphics batch; when the batch gives none, the shape is not drawn. The shapes share g_DrawState,
 * which holds the packed colour, the alpha, the offset and the sine and cosine tables that
 * ellipses and rounded rectangles read. Script colours keep red in the low byte, while vertices
 * want ARGB, so colours are converted on the way in. Script-built primitives take another path:
 * Draw_PrimitiveBegin resets a shared builder, the vertex calls fill it, and Draw_PrimitiveEnd
 * copies it to the batch.
 */
#include "draw/draw_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/batch.h"
#include "gfx/device_texture.h"
#include "gfx/frame.h"
#include "gfx/texture_table.h"
#include "gfx/vertex.h"
#include "runtime/error.h"

// The alpha is held twice, in its own field and in the top byte of colour; the setters below keep
// the two equal.
DrawState g_DrawState;

namespace {

// Holds one primitive between begin and end. A texture of -1 means none; region is set just when
// uvs need mapping onto a page, and the page sizes matter only then.
struct PrimitiveBuilder {
  int32_t count = 0;
  int32_t kind = 0;
  int64_t texture = -1;
  const TextureRegion* region = nullptr;
  float pageWidth = 1.0f, pageHeight = 1.0f;
  TexturedVertex staging[kPrimitiveMaxVertices];
};
// There is a single builder, so a second begin discards the vertices staged for the first.
PrimitiveBuilder g_builder;

float Depth() { return g_TextureDrawState.depth; }
// The sum is made in double and rounded to float once, at the end.
float OffX(float x) { return static_cast<float>(static_cast<double>(x) + g_DrawState.offsetX); }
float OffY(float y) { return static_cast<float>(static_cast<double>(y) + g_DrawState.offsetY); }
// For script colours, which carry no alpha of their own; g_DrawState.colour is already packed and
// must not pass through here.
uint32_t WithDrawAlpha(int32_t colour) { return Colour_ToARGB(colour, g_DrawState.alpha); }

// The device texture is created on demand, so the handle may be read only after EnsureCreated. No
// texture gives handle 0.
uint32_t HandleOf(DeviceTexture* t) {
  if (t == nullptr) return 0;
  Graphics_Texture_EnsureCreated(t);
  return t->texture;
}
// Every built-in shape draws with the white texture so that shapes and sprites share batches.
uint32_t WhiteTexture() { return HandleOf(Texture_GetDeviceTexture(g_Frame.whiteTexture)); }

// May return null, which callers check before writing. They must fill all count vertices, since
// the batch already counts them as part of the draw.
ColourVertex* ColourVerts(int32_t kind, int32_t count) {
  return static_cast<ColourVertex*>(Graphics_Batch_AllocVerts(kind, WhiteTexture(), kVertexFormatColour, count));
}
TexturedVertex* TexturedVerts(int32_t kind, int32_t count) {
  return static_cast<TexturedVertex*>(Graphics_Batch_AllocVerts(kind, WhiteTexture(), kVertexFormatTextured, count));
}
// The overloads let shape code stay the same for both vertex formats. The textured one writes uv
// 0, 0, as any point of a plain white texture will do.
void Put(ColourVertex* v, float x, float y, uint32_t colour) { *v = ColourVertex{x, y, Depth(), colour}; }
void Put(TexturedVertex* v, float x, float y, uint32_t colour) { *v = TexturedVertex{x, y, Depth(), colour, 0, 0}; }

// A whole number gains 0.01 so the last row and column of a shape are covered.
float NudgeWhole(float v) {
  // Converting a float outside the int32 range is undefined, so such values return unchanged. The
  // negated test catches NaN as well; 2147483520 is the largest float below 2^31.
  if (!(std::fabs(v) < 2147483520.0f)) return v;
  // 20.0 becomes 20.01, while 20.5 stays as it is.
  return static_cast<float>(static_cast<int32_t>(std::floor(v))) == v ? v + 0.01f : v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Colours

int32_t Colour_Make(int32_t red, int32_t green, int32_t blue) {
  // Each channel is cut to its low eight bits, so 256 wraps to 0. Red 255, green 128, blue 0 gives
  // 0x0080FF.
  return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}

// Swaps red and blue and sets the alpha on top: 0x0080FF with alpha 255 becomes 0xFFFF8000. The
// colour's own top byte is dropped; alpha is expected in 0 to 255.
uint32_t Colour_ToARGB(int32_t colour, int32_t alpha) {
  const auto c = static_cast<uint32_t>(colour);
  return static_cast<uint32_t>(alpha) << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// Works on an already packed colour, so red and blue are not swapped again.
uint32_t Colour_WithAlpha(uint32_t argb, int32_t alpha) {
  return (argb & 0xFFFFFFu) | static_cast<uint32_t>(alpha) << 24;
}

// Clamps to 0 to 1 and then truncates rather than rounds, so 0.5 gives 127.
int32_t Colour_FloatToByte(float value) {
  if (!(value > 0.0f)) return 0;  // NaN too
  if (value > 1.0f) value = 1.0f;
  return static_cast<int32_t>(value * 255.0f);
}

// Mixes the three low bytes one by one, so the byte order does not matter. Halfway from 0x0000FF
// to 0x00FF00, both channels reach 127.5 and round to 128, giving 0x008080.
int32_t Colour_Lerp(int32_t colour1, int32_t colour2, float amount) {
  int32_t out = 0;
  for (int32_t shift = 0; shift <= 16; shift += 8) {
    const float a = static_cast<float>(colour1 >> shift & 0xFF);
    const float b = static_cast<float>(colour2 >> shift & 0xFF);
    const float mixed = a * (1.0f - amount) + b * amount;
    // lround has no defined result for NaN or infinity, so those count as 0.
    const long r = std::isfinite(mixed) ? std::lround(mixed) : 0;
    // The amount is not clamped, so a channel can leave the byte range; the mask stops it from
    // spilling into its neighbour.
    out |= static_cast<int32_t>(r & 0xFF) << shift;
  }
  return out;
}

void Vec3_NormaliseInPlace(float* x, float* y, float* z) {
  // The length is a divisor, so it must not be zero. For (3, 0, 4) the factor is 1/5 and the
  // result (0.6, 0, 0.8).
  const float inv = 1.0f / std::sqrt(*x * *x + *y * *y + *z * *z);
  *x *= inv;
  *y *= inv;
  *z *= inv;
}

// ---------------------------------------------------------------------------------------------
// Draw state

void Draw_SetColour(int32_t colour) {
  // A colour change keeps the current alpha, and the packed result goes to the graphics layer too
  // so that both hold the same value.
  g_DrawState.colour = Colour_ToARGB(colour & 0xFFFFFF, g_DrawState.alpha);
  Graphics_SetDrawColour(g_DrawState.colour);
}

// Swaps red and blue back but leaves the alpha in the top byte: 0xFFFF8000 is returned as
// 0xFF0080FF, so a caller wanting a bare script colour has to mask it.
uint32_t Draw_GetColour() {
  const uint32_t c = g_DrawState.colour;
  return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
}

void Draw_SetAlpha(float alpha) {
  // Stored before anything else, because both the repacking and Draw_GetAlpha below read it. The
  // graphics layer therefore gets the byte-rounded alpha: 0.5 is passed on as 127/255.
  g_DrawState.alpha = Colour_FloatToByte(alpha);
  g_DrawState.colour = Colour_WithAlpha(g_DrawState.colour, g_DrawState.alpha);
  Graphics_SetDrawColour(g_DrawState.colour);
  Graphics_SetDrawAlpha(Draw_GetAlpha());
}

float Draw_GetAlpha() { return static_cast<float>(g_DrawState.alpha) / 255.0f; }

void Draw_SetCirclePrecision(int32_t precision) {
  // Clamped first, then rounded down to a multiple of four: 30 becomes 28, 3 becomes 4 and 100
  // becomes 64. Rounded rectangles rely on this to cut the table into four equal quarter arcs.
  precision = std::clamp(precision, 4, 64) / 4 * 4;
  g_DrawState.circlePrecision = precision;
  constexpr float kPi = 3.1415927f;
  // The loop runs one past the last step, so the entry at precision repeats the full circle's
  // start. Shapes can read i + 1 or close an outline without wrapping, and the tables need
  // precision + 1 entries.
  for (int32_t i = 0; i <= precision; ++i) {
    const auto angle = static_cast<float>(2.0 * i * static_cast<double>(kPi) / precision);
    g_DrawState.cosTable[i] = std::cos(angle);
    g_DrawState.sinTable[i] = std::sin(angle);
  }
}

void Draw_ResetCirclePrecision() { Draw_SetCirclePrecision(24); }

void Draw_SetCornerIds(bool on) {
  // Kept in the draw state as well as in the graphics layer, so both must change together.
  g_DrawState.cornerIds = on;
  Graphics_SetCornerIds(on);
}

void Draw_Clear(uint32_t colour) {
  // Shapes already batched belong before the clear; without the flush they would be drawn after
  // it, on top of the cleared target.
  GraphicsFlush();
  Frame_Clear(colour, 1.0f, 0, 7);
}

void Draw_ClearAlpha(int32_t colour, float alpha) {
  // The alpha is or-ed in, so the colour must come with an empty top byte. Its other bytes pass
  // through in the order given.
  Draw_Clear(static_cast<uint32_t>(colour) | static_cast<uint32_t>(Colour_FloatToByte(alpha)) << 24);
}

// ---------------------------------------------------------------------------------------------
// Points and lines

void Draw_Point(float x, float y) {
  if (ColourVertex* v = ColourVerts(kPrimitivePointList, 1)) Put(v, OffX(x), OffY(y), g_DrawState.colour);
}

void Draw_PointColour(float x, float y, int32_t colour) {
  if (ColourVertex* v = ColourVerts(kPrimitivePointList, 1)) Put(v, OffX(x), OffY(y), WithDrawAlpha(colour));
}

namespace {
// Takes colours already packed as ARGB; differing ends make the line blend from c1 to c2.
void LineCore(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
  ColourVertex* v = ColourVerts(kPrimitiveLineList, 2);
  if (v == nullptr) return;
  Put(&v[0], OffX(x1), OffY(y1), c1);
  Put(&v[1], OffX(x2), OffY(y2), c2);
}

// Builds a four-cornered fan by pushing both ends half the width to either side along the line's
// normal.
void WideLineCore(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float len = std::sqrt(dx * dx + dy * dy);
  // A line without length has no normal, and the division below would be by zero.
  if (len == 0.0f) return;
  const float half = width / 2.0f;
  // From (0, 0) to (10, 0) with width 4 this gives nx 0 and ny 2, so the corners lie at y 2 and y
  // -2.
  const float nx = -dy * half / len, ny = dx * half / len;
  ColourVertex* v = ColourVerts(kPrimitiveTriangleFan, 4);
  if (v == nullptr) return;
  // The corners go round the edge of the quad; a crossed order would make the fan's two triangles
  // overlap.
  Put(&v[0], OffX(x1 + nx), OffY(y1 + ny), c1);
  Put(&v[1], OffX(x2 + nx), OffY(y2 + ny), c2);
  Put(&v[2], OffX(x2 - nx), OffY(y2 - ny), c2);
  Put(&v[3], OffX(x1 - nx), OffY(y1 - ny), c1);
}
}  // namespace

void Draw_Line(float x1, float y1, float x2, float y2) {
  LineCore(x1, y1, x2, y2, g_DrawState.colour, g_DrawState.colour);
}

void Draw_LineColour(float x1, float y1, float x2, float y2, int32_t colour1, int32_t colour2) {
  LineCore(x1, y1, x2, y2, WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
  WideLineCore(x1, y1, x2, y2, width, g_DrawState.colour, g_DrawState.colour);
}

void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, int32_t colour1, int32_t colour2) {
  WideLineCore(x1, y1, x2, y2, width, WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

// ---------------------------------------------------------------------------------------------
// Triangles and rectangles

namespace {
void TriangleCore(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
                  bool outline) {
  // An outline needs a fourth vertex, a repeat of the first, because a line strip does not close
  // itself.
  TexturedVertex* v = TexturedVerts(outline ? kPrimitiveLineStrip : kPrimitiveTriangleList, outline ? 4 : 3);
  if (v == nullptr) return;
  Put(&v[0], OffX(x1), OffY(y1), c1);
  Put(&v[1], OffX(x2), OffY(y2), c2);
  Put(&v[2], OffX(x3), OffY(y3), c3);
  if (outline) Put(&v[3], OffX(x1), OffY(y1), c1);
}
}  // namespace

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  const uint32_t c = g_DrawState.colour;
  TriangleCore(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t colour1, int32_t colour2,
                         int32_t colour3, bool outline) {
  TriangleCore(x1, y1, x2, y2, x3, y3, WithDrawAlpha(colour1), WithDrawAlpha(colour2), WithDrawAlpha(colour3),
               outline);
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
  // The corners may come in either order; after the swaps x1, y1 is the low one.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const uint32_t c = g_DrawState.colour;
  const float X2 = OffX(x2), Y2 = OffY(y2);
  if (outline) {
    const float X1 = OffX(x1), Y1 = OffY(y1);
    // The fifth entry repeats the first, which closes the strip; the point loop further down stops
    // at four and so meets each corner once.
    const float xs[5] = {X1, X2, X2, X1, X1};
    const float ys[5] = {Y1, Y1, Y2, Y2, Y1};
    if (TexturedVertex* v = TexturedVerts(kPrimitiveLineStrip, 5)) {
      for (int32_t i = 0; i < 5; ++i) Put(&v[i], xs[i], ys[i], c);
    }
    // The strip leaves the corner pixels to the rasteriser's end rule; the points set them.
    if (TexturedVertex* v = TexturedVerts(kPrimitivePointList, 4)) {
      for (int32_t i = 0; i < 4; ++i) Put(&v[i], xs[i], ys[i], c);
    }
    return;
  }
  // Two separate triangles share the diagonal from the low corner to the high one, which is why
  // two corners appear twice.
  TexturedVertex* v = TexturedVerts(kPrimitiveTriangleList, 6);
  if (v == nullptr) return;
  Put(&v[0], x1, y1, c);
  Put(&v[1], X2, y1, c);
  Put(&v[2], X2, Y2, c);
  Put(&v[3], X2, Y2, c);
  Put(&v[4], x1, Y2, c);
  Put(&v[5], x1, y1, c);
}

void Draw_RectangleColour(float x1, float y1, float x2, float y2, int32_t colour1, int32_t colour2, int32_t colour3,
                          int32_t colour4, bool outline) {
  const float X2 = OffX(x2), Y2 = OffY(y2);
  // The edges are sorted but the colours are not: colour1 goes to the low x, low y corner and the
  // rest follow round, whichever way the corners were passed.
  const float xa = std::min(x1, X2), ya = std::min(y1, Y2);
  // Just the far edges are nudged, so the rectangle grows by 0.01 there and does not move.
  const float xb = NudgeWhole(std::max(x1, X2)), yb = NudgeWhole(std::max(y1, Y2));
  // Five vertices serve both kinds. The repeated corner closes the strip, and in the fan it adds a
  // triangle of no area.
  TexturedVertex* v = TexturedVerts(outline ? kPrimitiveLineStrip : kPrimitiveTriangleFan, 5);
  if (v == nullptr) return;
  const uint32_t c1 = WithDrawAlpha(colour1);
  Put(&v[0], xa, ya, c1);
  Put(&v[1], xb, ya, WithDrawAlpha(colour2));
  Put(&v[2], xb, yb, WithDrawAlpha(colour3));
  Put(&v[3], xa, yb, WithDrawAlpha(colour4));
  Put(&v[4], xa, ya, c1);
}

// ---------------------------------------------------------------------------------------------
// Ellipses, circles and rounded rectangles

void Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
  const float X1 = OffX(x1), X2 = OffX(x2), Y1 = OffY(y1), Y2 = OffY(y2);
  const auto cx = static_cast<float>((X1 + X2) * 0.5), cy = static_cast<float>((Y1 + Y2) * 0.5);
  // The absolute value makes the order of the box's corners irrelevant.
  const float rx = std::fabs(static_cast<float>((X1 - X2) * 0.5));
  const float ry = std::fabs(static_cast<float>((Y1 - Y2) * 0.5));
  const int32_t p = g_DrawState.circlePrecision;
  const float* cs = g_DrawState.cosTable;
  const float* sn = g_DrawState.sinTable;
  if (outline) {
    // One vertex more than the steps, as the last table entry brings the strip back to its start.
    ColourVertex* v = ColourVerts(kPrimitiveLineStrip, p + 1);
    if (v == nullptr) return;
    for (int32_t i = 0; i <= p; ++i) Put(&v[i], cs[i] * rx + cx, sn[i] * ry + cy, edge);
    return;
  }
  // One triangle per step, each with its own copy of the centre: precision 24 takes 72 vertices.
  // Differing centre and edge colours blend outwards.
  ColourVertex* v = ColourVerts(kPrimitiveTriangleList, 3 * p);
  if (v == nullptr) return;
  for (int32_t i = 0; i < p; ++i) {
    Put(&v[3 * i], cx, cy, centre);
    Put(&v[3 * i + 1], cs[i] * rx + cx, sn[i] * ry + cy, edge);
    Put(&v[3 * i + 2], cs[i + 1] * rx + cx, sn[i + 1] * ry + cy, edge);
  }
}

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  Draw_EllipseCore(x1, y1, x2, y2, g_DrawState.colour, g_DrawState.colour, outline);
}

void Draw_EllipseColour(float x1, float y1, float x2, float y2, int32_t centre, int32_t edge, bool outline) {
  Draw_EllipseCore(x1, y1, x2, y2, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

// The circle is an ellipse in a square box, so a negative radius draws the same circle as its
// positive value.
void Draw_Circle(float x, float y, float radius, bool outline) { Draw_Ellipse(x - radius, y - radius, x + radius, y + radius, outline); }

void Draw_CircleColour(float x, float y, float radius, int32_t centre, int32_t edge, bool outline) {
  Draw_EllipseColour(x - radius, y - radius, x + radius, y + radius, centre, edge, outline);
}

// Lays down the centre, four quarter arcs and a closing vertex in one run, which is a fan when
// filled and a strip when outlined.
void Draw_RoundRectCore(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, uint32_t centre,
                        uint32_t edge, bool outline) {
  const float X1 = OffX(x1), X2 = OffX(x2), Y1 = OffY(y1), Y2 = OffY(y2);
  const float w = std::fabs(X2 - X1), h = std::fabs(Y2 - Y1);
  // The corner sizes are full widths of the corner ellipse, not radii. Capping them to the box
  // keeps hx and hy from going negative: a box 100 wide with corners of 20 gives hx 40 and a
  // radius of 10, together the half width of 50.
  cornerWidth = std::min(cornerWidth, w);
  cornerHeight = std::min(cornerHeight, h);
  const float cx = (X1 + X2) * 0.5f, cy = (Y1 + Y2) * 0.5f;
  const float hx = w * 0.5f - cornerWidth * 0.5f, hy = h * 0.5f - cornerHeight * 0.5f;
  const int32_t p = g_DrawState.circlePrecision;
  // One centre, four arcs of p / 4 + 1 points and one closing vertex. With precision 24 that is 1
  // + 28 + 1 = 30.
  const int32_t count = p + 6;
  TexturedVertex* v = TexturedVerts(outline ? kPrimitiveLineStrip : kPrimitiveTriangleFan, count);
  if (v == nullptr) return;
  Put(&v[0], cx, cy, centre);
  // The arc centres follow the angle through the table: the first quarter has positive cosine and
  // sine, so it belongs to the high x, high y corner.
  const float ax[4] = {cx + hx, cx - hx, cx - hx, cx + hx};
  const float ay[4] = {cy + hy, cy + hy, cy - hy, cy - hy};
  int32_t n = 1;
  for (int32_t arc = 0; arc < 4; ++arc) {
    // Both ends are included, so neighbouring arcs share a table index but not a centre; the step
    // between those two points forms the straight side. At precision 24 the first arcs use 0 to 6
    // and 6 to 12.
    for (int32_t i = arc * p / 4; i <= (arc + 1) * p / 4; ++i) {
      Put(&v[n++], g_DrawState.cosTable[i] * cornerWidth * 0.5f + ax[arc],
          g_DrawState.sinTable[i] * cornerHeight * 0.5f + ay[arc], edge);
    }
  }
  // Here n is the last slot, and repeating the first arc point closes the shape.
  v[n] = v[1];
  // An outline has no centre, so that slot becomes a second copy of the first arc point. This must
  // wait until the arcs are written.
  if (outline) v[0] = v[1];
}

namespace {
void RoundRectOrdered(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t centre, uint32_t edge,
                      bool outline) {
  // Sorting comes first so that the nudge below falls on the far edges.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  Draw_RoundRectCore(x1, y1, NudgeWhole(x2), NudgeWhole(y2), cw, ch, centre, edge, outline);
}
}  // namespace

void Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline) {
  RoundRectOrdered(x1, y1, x2, y2, cornerWidth, cornerHeight, g_DrawState.colour, g_DrawState.colour, outline);
}

void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, int32_t centre,
                          int32_t edge, bool outline) {
  RoundRectOrdered(x1, y1, x2, y2, cornerWidth, cornerHeight, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

// ---------------------------------------------------------------------------------------------
// Arrows, buttons and healthbars

void Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float len = std::sqrt(dx * dx + dy * dy);
  // Without a length there is no direction for the head, and the division below would be by zero.
  if (len == 0.0f) return;
  // The head is never longer than the line itself.
  size = std::min(size, len);
  Draw_Line(x1, y1, x2, y2);
  // These are the head's length split into x and y. For a line from (0, 0) to (30, 0) and size 9,
  // l is 9 and g is 0, which puts the head at (21, 3), (30, 0) and (21, -3).
  const float l = size * dx / len, g = size * dy / len;
  TexturedVertex* v = TexturedVerts(kPrimitiveTriangleList, 3);
  if (v == nullptr) return;
  const uint32_t c = g_DrawState.colour;
  Put(&v[0], OffX(x2 - l - g / 3), OffY(y2 - g + l / 3), c);
  Put(&v[1], OffX(x2), OffY(y2), c);
  Put(&v[2], OffX(x2 - l + g / 3), OffY(y2 - g - l / 3), c);
}

void Draw_Button(float x1, float y1, float x2, float y2, bool up) {
  constexpr int32_t kWhite = 0xFFFFFF, kGrey = 0x808080;
  // Swapping the two shades is all that tells a raised button from a pressed one: the first
  // colours the top left half, the second the bottom right.
  const int32_t a = up ? kWhite : kGrey, b = up ? kGrey : kWhite;
  Draw_TriangleColour(x1, y1, x2, y1, x1, y2, a, a, a, false);
  Draw_TriangleColour(x1, y2, x2, y1, x2, y2, b, b, b, false);
  // The face uses the current draw colour and goes on last, covering all but a bevel two units
  // wide.
  Draw_Rectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, false);
}

void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t back, int32_t minimum, int32_t middle,
                    int32_t maximum, int32_t direction, bool showBack, bool showBorder) {
  // The back and its border need the full box, so they are drawn before the switch shortens it.
  if (showBack) {
    Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
    if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
  }
  if (!(amount >= 0.0f)) amount = 0.0f;  // NaN draws no bar either
  if (amount > 100.0f) amount = 100.0f;
  // An empty bar ends here, leaving just the back if that was asked for.
  if (amount == 0.0f) return;
  const float t = amount / 100.0f;
  // Moves one edge so the bar grows from the opposite one. By default, x from 10 to 110 at amount
  // 25 ends at 35; direction 1 grows from x2, 2 from y1 and 3 from y2.
  switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * t; break;
    case 2: y2 = y1 + (y2 - y1) * t; break;
    case 3: y1 = y2 - (y2 - y1) * t; break;
    default: x2 = x1 + (x2 - x1) * t; break;
  }
  // Each half of the range blends its own pair: 75 is halfway from middle to maximum. At 50 both
  // formulas meet at middle, so the colour does not jump.
  const int32_t c = amount > 50.0f ? Colour_Lerp(middle, maximum, (amount - 50.0f) / 50.0f)
                                   : Colour_Lerp(minimum, middle, amount / 50.0f);
  Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
  // This border follows the shortened bar, not the full box.
  if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

// ---------------------------------------------------------------------------------------------
// The script-built primitive

void Draw_PrimitiveBegin(int32_t kind, int64_t texture) {
  // Everything from the last primitive is reset first, so a stale region cannot remap the uvs of a
  // plain texture.
  PrimitiveBuilder& b = g_builder;
  b.count = 0;
  b.kind = kind;
  b.texture = texture;
  b.region = nullptr;
  if (texture == -1) return;
  // The range is tested before the cast, since a larger value would be cut down to some other id.
  if (texture >= 0 && texture <= INT32_MAX && Texture_Exists(static_cast<int32_t>(texture))) return;
  // Region values are handles checked against the regions handed out, never addresses.
  const TextureRegion* region = texture > kTextureIdLimit ? TextureRegion_FromHandle(texture) : nullptr;
  if (region == nullptr) {
    // The builder keeps the rejected value. If the report returns, vertices can still be staged,
    // and Draw_PrimitiveEnd checks the texture again.
    Error_Report("Illegal texture supplied.", true);
    return;
  }
  b.region = region;
  // From here on the page stands in for the region, because Draw_PrimitiveEnd binds plain texture
  // ids.
  b.texture = region->page;
  const DeviceTexture* page = Texture_GetDeviceTexture(region->page);
  // Without a page the size falls back to 1, which keeps the divisions in Stage from being by
  // zero.
  b.pageWidth = page != nullptr ? static_cast<float>(page->width) : 1.0f;
  b.pageHeight = page != nullptr ? static_cast<float>(page->height) : 1.0f;
}

namespace {
void Stage(float x, float y, uint32_t colour, float u, float v) {
  PrimitiveBuilder& b = g_builder;
  // Vertices beyond the staging array's capacity are dropped without an error.
  if (b.count >= kPrimitiveMaxVertices) return;
  if (b.region != nullptr) {
    // Maps 0 to 1 across the region onto its place on the page. With a target width of 64, source
    // x 128 and a page 256 wide, u 0.5 becomes (32 + 128) / 256 = 0.625.
    u = static_cast<float>(b.region->targetWidth * u + b.region->sourceX) / b.pageWidth;
    v = static_cast<float>(b.region->targetHeight * v + b.region->sourceY) / b.pageHeight;
  }
  b.staging[b.count++] = TexturedVertex{x, y, Depth(), colour, u, v};
}
}  // namespace

void Draw_Vertex(float x, float y) {
  PrimitiveBuilder& b = g_builder;
  if (b.count >= kPrimitiveMaxVertices) return;
  // The colour is taken when the vertex is added, so changing the draw colour between calls gives
  // a blend.
  b.staging[b.count++] = TexturedVertex{x, y, Depth(), g_DrawState.colour, 0, 0};
}

void Draw_VertexColour(float x, float y, int32_t colour, float alpha) {
  PrimitiveBuilder& b = g_builder;
  if (b.count >= kPrimitiveMaxVertices) return;
  // Uses the alpha passed in and ignores the current draw alpha.
  b.staging[b.count++] = TexturedVertex{x, y, Depth(), Colour_ToARGB(colour, Colour_FloatToByte(alpha)), 0, 0};
}

void Draw_VertexTexture(float x, float y, float u, float v) { Stage(x, y, g_DrawState.colour, u, v); }

void Draw_VertexTextureColour(float x, float y, float u, float v, int32_t colour, float alpha) {
  Stage(x, y, Colour_ToARGB(colour, Colour_FloatToByte(alpha)), u, v);
}

void Draw_PrimitiveEnd() {
  PrimitiveBuilder& b = g_builder;
  const int32_t n = b.count;
  // The kind is stored unchecked at begin, so a value outside the known range is turned away here.
  if (b.kind < kPrimitivePointList || b.kind > kPrimitiveTriangleFan) return;
  // Too few vertices for even one whole primitive draws nothing.
  if (Primitive_Count(b.kind, n) < 1) return;
  // Checked again because the texture may have gone since begin. A missing or illegal one leaves
  // handle 0, and the primitive goes out untextured.
  const bool textured = b.texture >= 0 && b.texture <= INT32_MAX && Texture_Exists(static_cast<int32_t>(b.texture));
  const uint32_t handle = textured ? HandleOf(Texture_GetDeviceTexture(static_cast<int32_t>(b.texture))) : 0;
  void* v = Graphics_Batch_AllocVerts(b.kind, handle, kVertexFormatTextured, n);
  // The staging array already has the batch's vertex layout, so one copy is enough.
  if (v != nullptr) std::memcpy(v, b.staging, static_cast<size_t>(n) * sizeof(TexturedVertex));
}

// Ending a primitive does not clear the count, so it can be read until the next begin resets it.
int32_t Draw_PrimitiveVertexCount() { return g_builder.count; }
