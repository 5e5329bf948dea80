/*
 * Measures and draws text in the current font. A UTF-8 text is turned into 16-bit characters and
 * split into lines, either at its breaks or to a wrap width; a layout function then places each
 * line by the current alignment and hands it to a run drawer. A run goes glyph by glyph, as frames
 * for sprite fonts or as textured quads for the others. Font and alignment live in g_TextState,
 * while the plain drawing calls take colour and alpha from the draw state. Line buffers come from
 * a small pool for each thread.
 */
#include "draw/text.h"

#include <cmath>
#include <cstring>

#include "data/line_breaks.h"
#include "draw/draw_state.h"
#include "draw/font.h"
#include "gfx/batch.h"
#include "gfx/device_texture.h"
#include "gfx/readback.h"
#include "gfx/texture_table.h"
#include "gfx/vertex.h"
#include "runtime/memory_manager.h"
#include "runtime/utf8.h"
#include "runtime/devtools_interface.h"

TextDrawState g_TextState;

namespace {

constexpr uint16_t kCR = 13, kLF = 10, kSpace = 32;

// Corner ids of top-left, top-right, bottom-right, bottom-left.
constexpr uint32_t kCornerIds[4] = {0x000000, 0x000001, 0x010000, 0x010001};

// Swaps the lowest and the third byte of the colour and puts alpha on top: colour 0x0000FF with
// alpha 0.5 gives 0x7FFF0000. Alpha is clamped after scaling, so values outside 0 to 1 do not
// spill into other bits.
uint32_t VertexColour(int32_t colour, float alpha) {
  int32_t a = static_cast<int32_t>(alpha * 255.0f);
  if (a > 255) a = 255;
  if (a < 0) a = 0;
  const auto c = static_cast<uint32_t>(colour);
  return static_cast<uint32_t>(a) << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// Split texts borrow their buffers from here and give them back, so a frame's texts allocate
// nothing once the first has grown them. A borrower may nest (a width inside a draw); each takes
// its own. A buffer grown by a huge text is not kept.
class ScratchLines {
 public:
  // A borrowed set still holds its last text; Text_SplitLines clears it and keeps the capacity.
  // With an empty pool the new, empty set is used.
  ScratchLines() {
    if (!Pool().empty()) {
      lines_ = std::move(Pool().back());
      Pool().pop_back();
    }
  }
  ~ScratchLines() {
    constexpr size_t kKeepChars = 16384;
    // At most four sets are kept, and none whose buffer has grown past 16384 characters, which
    // bounds the memory a thread holds on to.
    if (lines_.buffer.capacity() <= kKeepChars && Pool().size() < 4) Pool().push_back(std::move(lines_));
  }
  ScratchLines(const ScratchLines&) = delete;
  ScratchLines& operator=(const ScratchLines&) = delete;
  TextLines& operator*() { return lines_; }
  TextLines* operator->() { return &lines_; }

 private:
  static std::vector<TextLines>& Pool() {
    // One pool for each thread, so borrowing needs no lock.
    static thread_local std::vector<TextLines> pool;
    return pool;
  }
  TextLines lines_;
};

uint32_t DeviceHandle(DeviceTexture* t) {
  if (t == nullptr) return 0;
  // The handle is read only after this call, since the device texture may not have been created
  // yet.
  Graphics_Texture_EnsureCreated(t);
  return t->texture;
}

// What a run draws from: the page of the font's region, else its own texture.
struct RunTexture {
  TextureEntry* entry = nullptr;
  // Where the font starts on its page, in pixels; stays 0 when the font has a texture of its own.
  float rx = 0, ry = 0;
  bool region = false;
};
// False when the font has neither a region nor a texture, or no entry is found for it; the caller
// must then not use `entry`. A region wins over the font's own texture.
bool ResolveTexture(const CFontRZ* font, RunTexture* out) {
  if (font->region != nullptr) {
    out->entry = Texture_Entry(font->region->page);
    out->rx = font->region->sourceX;
    out->ry = font->region->sourceY;
    out->region = true;
  } else if (font->texture >= 0) {
    out->entry = Texture_Entry(font->texture);
  }
  return out->entry != nullptr;
}

// Six vertices of one glyph quad with corners p[0..3] = top-left, top-right, bottom-right,
// bottom-left; false when the batcher has no room.
bool EmitQuad(const RunTexture& tex, const float px[4], const float py[4], float u0, float v0, float u1, float v1,
              const uint32_t colour) {
  auto* v = static_cast<TexturedVertex*>(
      Graphics_Batch_AllocVerts(kPrimitiveTriangleList, DeviceHandle(tex.entry->texture), kVertexFormatTextured, 6));
  if (v == nullptr) return false;
  const float us[4] = {u0, u1, u1, u0};
  const float vs[4] = {v0, v0, v1, v1};
  // Two triangles, 0-1-2 and 2-3-0, which share the diagonal from top-left to bottom-right.
  constexpr int32_t kOrder[6] = {0, 1, 2, 2, 3, 0};
  const bool ids = g_TextureDrawState.cornerIds;
  for (int32_t k = 0; k < 6; ++k) {
    const int32_t c = kOrder[k];
    // The corner id takes bits 0 and 16, the lowest bit of two colour channels, so these are
    // cleared first. White 0xFFFFFFFF at the top-right corner becomes 0xFFFEFFFF.
    const uint32_t col = ids ? (colour & ~0x010001u) | kCornerIds[c] : colour;
    v[k] = TexturedVertex{px[c], py[c], g_TextureDrawState.depth, col, us[c], vs[c]};
  }
  return true;
}

// Turns the glyph's pixel box into texture coordinates. On a page the font's position is added and
// the box widened by the inset: a page offset of 100, x of 10 and inset of 0.5 start at pixel
// 109.5. A font texture of its own uses the bare box.
void GlyphUV(const RunTexture& tex, const FontGlyph* g, float inset, float* u0, float* v0, float* u1, float* v1) {
  const float tw = tex.entry->texelWidth, th = tex.entry->texelHeight;
  if (tex.region) {
    *u0 = (tex.rx + g->x - inset) * tw;
    *u1 = (tex.rx + g->x + g->width + inset) * tw;
    *v0 = (tex.ry + g->y - inset) * th;
    *v1 = (tex.ry + g->y + g->height + inset) * th;
  } else {
    *u0 = g->x * tw;
    *u1 = (g->x + g->width) * tw;
    *v0 = g->y * th;
    *v1 = (g->y + g->height) * th;
  }
}

// Sprite fonts draw frames through the sprite table.
void SpriteFrame(const CFontRZ* font, const FontGlyph* g, float x, float y, float xs, float ys, float angleDegrees,
                 int32_t colour, float alpha) {
  // For a sprite font the glyph's `width` field holds the frame to draw, not a width in pixels.
  FontSprite_DrawFrame(font->sprite, g->width, x, y, xs, ys, angleDegrees, static_cast<uint32_t>(colour), alpha);
}

void SpriteFrameColour(const CFontRZ* font, const FontGlyph* g, float x, float y, float xs, float ys,
                       float angleDegrees, const int32_t c[4], float alpha) {
  FontSprite_DrawFrameColour(font->sprite, g->width, x, y, xs, ys, angleDegrees, static_cast<uint32_t>(c[0]),
                             static_cast<uint32_t>(c[1]), static_cast<uint32_t>(c[2]), static_cast<uint32_t>(c[3]),
                             alpha);
}

// Keeps one 16-bit unit for each character, so no surrogate pairs arise and indices count
// characters. Anything above 0xFFFF, such as U+1F600, becomes the replacement character U+FFFD.
uint16_t Narrow(int32_t c) { return static_cast<uint16_t>(c > 0xFFFF ? 0xFFFD : c); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// State

void Text_SetFont(int32_t font) {
  // An unknown font selects -1 and makes sure that the default font exists.
  if (Font_Exists(font)) {
    g_TextState.font = font;
  } else {
    Font_CreateDefault();
    g_TextState.font = -1;
  }
}
void Text_SetHalign(int32_t align) { g_TextState.halign = align >= 0 && align <= 2 ? align : 0; }
void Text_SetValign(int32_t align) { g_TextState.valign = align >= 0 && align <= 2 ? align : 0; }

CFontRZ* Text_FontInUse() {
  // Looked up on each call and not cached, so a font deleted since Text_SetFont leads to the
  // default one.
  if (CFontRZ* f = Font_Get(g_TextState.font)) return f;
  return Font_CreateDefault();
}

int32_t Utf16_Length(const uint16_t* text) {
  int32_t n = 0;
  if (text == nullptr) return 0;
  while (text[n] != 0) ++n;
  return n;
}

void Text_ResetDrawState() {
  g_TextState = TextDrawState{};
  Draw_SetColour(0);
  Draw_SetAlpha(1.0f);
}

void Text_Shutdown() {
  Font_DeleteDefault();
  Text_ResetDrawState();
}

// ---------------------------------------------------------------------------------------------
// Lines

void Text_SplitLines(const char* text, int32_t wrapWidth, CFontRZ* font, TextLines* out) {
  // The output is one buffer holding the text, plus a start and an end index for each line. It is
  // emptied first because it may be reused; a null text returns with no lines.
  out->buffer.clear();
  out->starts.clear();
  out->ends.clear();
  if (text == nullptr) return;
  // The caller's text is never changed: the "#" conversion works on a copy, made only when there
  // is a "#" to convert.
  const size_t bytes = std::strlen(text);
  // A character takes at least one byte, so the byte count plus a terminator is enough and the
  // buffer need not grow while it is filled.
  out->buffer.reserve(bytes + 1);
  char* copy = nullptr;
  if (!LayerGame && std::memchr(text, '#', bytes) != nullptr) {
    copy = static_cast<char*>(MEMORY_ALLOC(bytes + 1, false));
    std::memcpy(copy, text, bytes + 1);
    String_ConvertHashNewlines(copy);
  }
  const char* cursor = copy != nullptr ? copy : text;
  while (*cursor != 0) {
    const auto c = static_cast<unsigned char>(*cursor);
    if (c < 0x80) {
      out->buffer.push_back(c);
      ++cursor;
    } else {
      out->buffer.push_back(Narrow(Utf8_Decode(&cursor)));
    }
  }
  // Only now, since `cursor` has been reading from the copy until here.
  Memory_Free(copy);
  const auto n = static_cast<int32_t>(out->buffer.size());
  // Not counted in n. It gives a line that ends at n a place for its terminator.
  out->buffer.push_back(0);
  if (n == 0) return;
  std::vector<uint16_t>& b = out->buffer;
  const auto addLine = [out](int32_t start, int32_t end) {
    out->starts.push_back(start);
    out->ends.push_back(end);
  };

  // Without wrapping, lines end at breaks only: "a", CR, LF, "b", LF gives the two lines "a" and
  // "b". Two equal breaks in a row leave an empty line between them.
  if (wrapWidth < 0 || wrapWidth == kTextNoWrap) {
    int32_t pos = 0;
    for (;;) {
      int32_t e = pos;
      while (e < n && b[e] != kCR && b[e] != kLF) ++e;
      addLine(pos, e);
      if (e >= n) break;
      int32_t next = e + 1;
      // CR LF and LF CR are one break.
      if (next < n && (b[next] == kCR || b[next] == kLF) && b[next] != b[e]) ++next;
      if (next >= n) break;  // a break at the very end adds no empty line
      pos = next;
    }
  } else {
    const int32_t w = wrapWidth;
    int32_t pos = 0;
    while (pos < n) {
      // Spaces at the start are left out of the measuring, yet the line itself still begins at
      // `pos`.
      int32_t s = pos;
      while (s < n && b[s] == kSpace) ++s;
      int32_t e = s;
      int32_t sum = 0;
      // Adds characters until the width is reached. CR is the hard break here; the unwrapped
      // branch also takes LF.
      while (sum < w && e < n && b[e] != kCR) {
        sum += font->GlyphAdvance(b[e]);
        ++e;
      }
      // The last character went over the width and is given back: with w = 50 and advances of 20
      // the sums are 20, 40, 60, so two characters stay. A sum of exactly w keeps it.
      if (sum > w) --e;
      // A hard break ends the line where it stands, trailing spaces included, and two in a row
      // give an empty line.
      if (e < n && b[e] == kCR) {
        addLine(pos, e);
        pos = e + 1;
        continue;
      }
      if (e == s) break;  // the first character cannot fit: the rest makes no lines
      int32_t brk = e;
      // The line stopped inside a word, so the last space before it is sought. With "ab cd",
      // advances of 10 and w = 40, e is 4 (the "d"); the space at 2 is found, giving "ab" and then
      // "cd".
      if (e < n && b[e] != kSpace) {
        brk = -1;
        for (int32_t k = e - 1; k >= pos; --k) {
          if (b[k] == kSpace) {
            brk = k;
            break;
          }
        }
        if (brk < 0) {
          // An over-long word stands alone on its line, whole.
          brk = e;
          while (brk < n && b[brk] != kSpace) ++brk;
        }
      }
      int32_t end = brk;
      while (end > pos && b[end - 1] == kSpace) --end;
      // When the only space found lies in front of the first word, nothing is left after trimming.
      // No line is added, and the next pass starts behind that space.
      if (end > pos) addLine(pos, end);
      // Steps over the space at the break. At the end of the text this gives n + 1, which ends the
      // loop too.
      pos = brk + 1;
    }
  }
  // Each line ends where a break, a dropped space or the end of the text was: none of them belongs
  // to a line, so the lines are terminated in place.
  for (const int32_t end : out->ends) b[static_cast<size_t>(end)] = 0;
}

// The width of the widest line, in the font's own units; a text without lines gives 0.
int32_t Text_Width(const char* text, int32_t wrapWidth) {
  CFontRZ* font = Text_FontInUse();
  ScratchLines scratch;
  TextLines& lines = *scratch;
  Text_SplitLines(text, wrapWidth, font, &lines);
  int32_t widest = 0;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    const int32_t w = font->TextWidth(lines.Line(i));
    if (w > widest) widest = w;
  }
  return widest;
}

int32_t Text_Height(const char* text, int32_t separation, int32_t wrapWidth) {
  CFontRZ* font = Text_FontInUse();
  ScratchLines scratch;
  TextLines& lines = *scratch;
  Text_SplitLines(text, wrapWidth, font, &lines);
  if (lines.Count() == 0) return 0;
  if (separation < 0) separation = font->LineHeight();
  return font->LineHeight() + separation * (lines.Count() - 1);
}

// ---------------------------------------------------------------------------------------------
// Runs

void FontRun_Draw(CFontRZ* font, float x, float y, const uint16_t* text, int32_t colour, float alpha) {
  // The font's own scales are used here. Scales given to FontRun_DrawTransformed directly replace
  // them and are not multiplied by them.
  FontRun_DrawTransformed(font, x, y, text, font->xScale, font->yScale, 0.0f, colour, alpha);
}

void FontRun_DrawTransformed(CFontRZ* font, float x, float y, const uint16_t* text, float sx, float sy, float angle,
                             int32_t colour, float alpha) {
  if (text == nullptr || text[0] == 0) return;
  // Angles under a thousandth of a degree count as straight, with c and s exactly 1 and 0, so the
  // quads stay aligned to the axes.
  const bool rotated = std::fabs(angle) >= 0.001f;
  const float rad = angle * 0.017453292f;
  const float c = rotated ? std::cos(rad) : 1.0f, s = rotated ? std::sin(rad) : 0.0f;
  if (font->sprite >= 0) {
    for (; *text != 0; ++text) {
      const FontGlyph* g = font->FindGlyph(*text);
      // A character without a glyph is not drawn and takes no room either.
      if (g == nullptr) continue;
      if (*text != kSpace) {
        SpriteFrame(font, g, x + c * sx * g->offset, y - s * sx * g->offset, sx, sy, angle, colour, alpha);
      }
      // The pen moves along the turned baseline. Since y is subtracted, positive angles turn the
      // text upwards: at 90 degrees an advance of 10 takes 10 off y.
      x += g->advance * sx * c;
      y -= g->advance * sx * s;
    }
    return;
  }
  RunTexture tex;
  if (!ResolveTexture(font, &tex)) return;
  const uint32_t argb = VertexColour(colour, alpha);
  const float i = font->texelInset;
  for (; *text != 0; ++text) {
    const FontGlyph* g = font->FindGlyph(*text);
    if (g == nullptr) continue;
    // A glyph whose x and y are both negative has no picture; the pen still advances past it.
    if (g->x >= 0 || g->y >= 0) {
      float px[4], py[4];
      if (!rotated) {
        // The quad is widened by the inset on each side, as GlyphUV does with the part of the page
        // it covers.
        const float left = x + g->offset * sx - i, top = y - i;
        const float right = x + g->offset * sx + g->width * sx + i, bottom = y + g->height * sy + i;
        px[0] = px[3] = left;
        px[1] = px[2] = right;
        py[0] = py[1] = top;
        py[2] = py[3] = bottom;
      } else {
        // The corners are built from the turned top-left point by adding the width along (c, -s)
        // and the height along (s, c).
        const float tlx = x + c * sx * g->offset, tly = y - s * sx * g->offset;
        const float w = g->width * sx, h = g->height * sy;
        px[0] = tlx - i;
        py[0] = tly - i;
        px[1] = tlx + w * c - i;
        py[1] = tly - w * s - i;
        px[2] = tlx + w * c + h * s + i;
        py[2] = tly - w * s + h * c + i;
        px[3] = tlx + h * s + i;
        py[3] = tly + h * c + i;
      }
      float u0, v0, u1, v1;
      GlyphUV(tex, g, i, &u0, &v0, &u1, &v1);
      // No room in the batcher ends the run, so the remaining glyphs are not drawn.
      if (!EmitQuad(tex, px, py, u0, v0, u1, v1, argb)) return;
    }
    x += g->advance * sx * c;
    y -= g->advance * sx * s;
  }
}

namespace {

// The four corner colours of a glyph spanning [t, t + advance] of a line of width w.
void GlyphColours(int32_t t, int32_t advance, int32_t w, const int32_t c[4], int32_t out[4]) {
  // The glyph's left and right edges as fractions of the line: start 25 and advance 10 in a width
  // of 100 give 0.25 and 0.35. A line of no width uses 0, which avoids a division by zero.
  const double a0 = w != 0 ? static_cast<double>(t) / w : 0.0;
  const double a1 = w != 0 ? static_cast<double>(t + advance) / w : 0.0;
  const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
  out[0] = static_cast<int32_t>(Colour_Merge(u(c[0]), u(c[1]), a0));
  out[1] = static_cast<int32_t>(Colour_Merge(u(c[0]), u(c[1]), a1));
  // The bottom edge runs from c[3] to c[2], because the corners are listed clockwise from the
  // top-left.
  out[2] = static_cast<int32_t>(Colour_Merge(u(c[3]), u(c[2]), a1));
  out[3] = static_cast<int32_t>(Colour_Merge(u(c[3]), u(c[2]), a0));
}

// Draws a run with the four colours spread over the whole line. Each glyph gets the part of the
// gradient that it covers, so neighbouring glyphs meet in the same colours.
void ColourRun(CFontRZ* font, float x, float y, const uint16_t* text, float sx, float sy, float angle,
               const int32_t colours[4], float alpha) {
  if (text == nullptr || text[0] == 0) return;
  const int32_t w = font->TextWidth(text);
  const float rad = angle * 0.017453292f;
  const float c = std::cos(rad), s = std::sin(rad);
  int32_t t = 0;
  for (; *text != 0; ++text) {
    const FontGlyph* g = font->FindGlyph(*text);
    if (g == nullptr) continue;
    int32_t corner[4];
    GlyphColours(t, g->advance, w, colours, corner);
    const float gx = x + c * sx * g->offset, gy = y - s * sx * g->offset;
    const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    if (font->sprite >= 0) {
      if (*text != kSpace) SpriteFrameColour(font, g, gx, gy, sx, sy, angle, corner, alpha);
    } else if (g->x >= 0 || g->y >= 0) {
      if (font->region != nullptr) {
        // The texture calls take the angle in radians, while the sprite frames above take it in
        // degrees.
        TextureRegion_DrawGeneral(font->region, g->x, g->y, g->width, g->height, gx, gy, sx, sy, rad, u(corner[0]),
                                  u(corner[1]), u(corner[2]), u(corner[3]), alpha);
      } else {
        Texture_DrawGeneral(font->texture, g->x, g->y, g->width, g->height, gx, gy, sx, sy, rad, u(corner[0]),
                            u(corner[1]), u(corner[2]), u(corner[3]), alpha);
      }
    }
    // Counted without the scale, like the width w that it is divided by, so scaling the text does
    // not shift the gradient.
    t += g->advance;
    x += g->advance * sx * c;
    y -= g->advance * sx * s;
  }
}

}  // namespace

void FontRun_DrawColour(CFontRZ* font, float x, float y, const uint16_t* text, int32_t c1, int32_t c2, int32_t c3,
                        int32_t c4, float alpha) {
  // In the order top-left, top-right, bottom-right, bottom-left, which GlyphColours relies on.
  const int32_t colours[4] = {c1, c2, c3, c4};
  ColourRun(font, x, y, text, font->xScale, font->yScale, 0.0f, colours, alpha);
}

void FontRun_DrawColourTransformed(CFontRZ* font, float x, float y, const uint16_t* text, float xScale, float yScale,
                                   float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) {
  const int32_t colours[4] = {c1, c2, c3, c4};
  ColourRun(font, x, y, text, xScale, yScale, angle, colours, alpha);
}

// ---------------------------------------------------------------------------------------------
// Texts

namespace {

int32_t AlignedX(int32_t width) {
  if (g_TextState.halign == 1) return -(width / 2);
  if (g_TextState.halign == 2) return -width;
  return 0;
}

// Lays out a text in straight lines and hands each non-empty line to the run drawer.
template <typename DrawLine>
void StraightLines(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, DrawLine draw) {
  CFontRZ* font = Text_FontInUse();
  ScratchLines scratch;
  TextLines& lines = *scratch;
  Text_SplitLines(text, wrapWidth, font, &lines);
  if (separation < 0) separation = font->LineHeight();
  const int32_t n = lines.Count();
  if (g_TextState.valign == 1) y -= static_cast<float>(separation * n / 2);
  if (g_TextState.valign == 2) y -= static_cast<float>(separation * n);
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t* line = lines.Line(i);
    // Empty lines draw nothing but still take their step down below.
    if (line[0] != 0) {
      // Left-aligned lines need no width.
      const int32_t dx = g_TextState.halign == 0 ? 0 : AlignedX(font->TextWidth(line));
      draw(font, x + static_cast<float>(dx), y, line);
    }
    y += static_cast<float>(separation);
  }
}

// The counterpart of StraightLines for scaled and turned text. Alignment and line steps are worked
// out along the turned axes, so the block turns around the given point as a whole.
template <typename DrawLine>
void TurnedLines(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xScale,
                 float yScale, float angle, DrawLine draw) {
  CFontRZ* font = Text_FontInUse();
  ScratchLines scratch;
  TextLines& lines = *scratch;
  Text_SplitLines(text, wrapWidth, font, &lines);
  if (separation < 0) separation = font->LineHeight();
  const float rad = angle * 3.1415927f / 180.0f;
  const float s = std::sin(rad), c = std::cos(rad);
  // The step from line to line, at right angles to the baseline: at 0 degrees it goes straight
  // down, at 90 degrees to the right.
  const float stepX = s * yScale * static_cast<float>(separation), stepY = c * yScale * static_cast<float>(separation);
  const int32_t n = lines.Count();
  if (g_TextState.valign == 1) {
    x -= stepX * static_cast<float>(n) / 2.0f;
    y -= stepY * static_cast<float>(n) / 2.0f;
  } else if (g_TextState.valign == 2) {
    x -= stepX * static_cast<float>(n);
    y -= stepY * static_cast<float>(n);
  }
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t* line = lines.Line(i);
    if (line[0] != 0) {
      const auto width = static_cast<float>(font->TextWidth(line));
      // The shift along the baseline, scaled like the glyphs. A centred line of width 40 at xScale
      // 2 gives -40, which at 90 degrees moves the start 40 further down.
      float d = 0.0f;
      if (g_TextState.halign == 1) d = -(width * xScale * 0.5f);
      if (g_TextState.halign == 2) d = -(width * xScale);
      draw(font, x + d * c, y - d * s, line);
    }
    x += stepX;
    y += stepY;
  }
}

int32_t DrawColour() { return static_cast<int32_t>(Draw_GetColour() & 0xFFFFFF); }

}  // namespace

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth) {
  const DebugMarkerScope marker(0x00FFFF00u, "Text");
  // Colour and alpha are read once, so the lines of one text share them.
  const int32_t colour = DrawColour();
  const float alpha = Draw_GetAlpha();
  StraightLines(x, y, text, separation, wrapWidth, [&](CFontRZ* f, float lx, float ly, const uint16_t* line) {
    FontRun_Draw(f, lx, ly, line, colour, alpha);
  });
}

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xScale,
                          float yScale, float angle) {
  const DebugMarkerScope marker(0x00FFFF00u, "Text");
  const int32_t colour = DrawColour();
  const float alpha = Draw_GetAlpha();
  // The scales and angle go to the layout and to the run drawer alike; if they differed, the lines
  // would no longer fit their alignment.
  TurnedLines(x, y, text, separation, wrapWidth, xScale, yScale, angle,
              [&](CFontRZ* f, float lx, float ly, const uint16_t* line) {
                FontRun_DrawTransformed(f, lx, ly, line, xScale, yScale, angle, colour, alpha);
              });
}

void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, int32_t c1, int32_t c2,
                     int32_t c3, int32_t c4, float alpha) {
  // Colours and alpha come from the arguments, not from the draw state. The gradient starts anew
  // on each line, since the run drawer measures lines one at a time.
  StraightLines(x, y, text, separation, wrapWidth, [&](CFontRZ* f, float lx, float ly, const uint16_t* line) {
    FontRun_DrawColour(f, lx, ly, line, c1, c2, c3, c4, alpha);
  });
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                float xScale, float yScale, float angle, int32_t c1, int32_t c2, int32_t c3,
                                int32_t c4, float alpha) {
  TurnedLines(x, y, text, separation, wrapWidth, xScale, yScale, angle,
              [&](CFontRZ* f, float lx, float ly, const uint16_t* line) {
                FontRun_DrawColourTransformed(f, lx, ly, line, xScale, yScale, angle, c1, c2, c3, c4, alpha);
              });
}
