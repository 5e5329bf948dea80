/*
 * Parses a vector sprite block into shapes, bitmaps and a timeline, and makes the textures they
 * need. VectorSprite_Load runs the steps in a fixed order: shared tables, items, gradient
 * textures, timeline, masks, then the budget check, and only after that the decoding of bitmaps.
 * Reading goes through one bounded reader whose failure sticks, and a refused block is deleted as
 * a whole. The sprite takes over the data once nothing more can be refused. Bitmap items keep
 * pointers into the block while loading, so the caller's bytes must stay in place until the load
 * returns.
 */
#include "draw/vector_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "data/byte_stream.h"
#include "data/file_layer.h"
#include "draw/sprite.h"
#include "gfx/bitmap.h"
#include "gfx/image_decode.h"
#include "gfx/texture_table.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

namespace {

// Twenty stored units make a pixel: a stored bound of 640 is 32 pixels.
constexpr float kTwips = 0.05f;

// Reads little-endian words from a block, refusing anything that would run past its end. Once a
// read fails every later one fails too, so callers may check once at the end of a record.
class BoundedReader {
 public:
  // Borrows the bytes without copying them, so the block must outlive the reader and the pointers
  // handed out by here().
  BoundedReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  // Reports 0 after a failure, so that size checks built on it fail as well.
  size_t left() const { return ok_ ? size_ - at_ : 0; }
  size_t at() const { return at_; }
  const uint8_t* here() const { return data_ + at_; }
  int32_t Word() {
    // A failed read gives 0 and leaves the position where it was; the value has no meaning until
    // ok() has been checked.
    if (!Fits(1, 4)) return 0;
    int32_t v;
    std::memcpy(&v, data_ + at_, 4);
    at_ += 4;
    return v;
  }
  float Float() {
    // Takes over the bit pattern, so infinities and NaN can come out; BoundsUsable sorts them out
    // for the bounds.
    const int32_t w = Word();
    float f;
    std::memcpy(&f, &w, 4);
    return f;
  }
  // A count of records of at least bytesEach that must all still fit; -1 (and failed) when not.
  int32_t Count(size_t bytesEach) {
    const int32_t n = Word();
    // The count word is already consumed here, so left() covers the records alone: with 100 bytes
    // left and 20 each, 5 passes and 6 fails. Dividing avoids a product that could overflow.
    if (!ok_ || n < 0 || (bytesEach > 0 && static_cast<size_t>(n) > left() / bytesEach)) {
      ok_ = false;
      return -1;
    }
    return n;
  }
  bool Fits(size_t n, size_t each) {
    // Failing a check marks the reader as failed although nothing was read, so a caller may simply
    // leave its loop and test ok() later.
    if (!ok_ || (each > 0 && n > left() / each)) ok_ = false;
    return ok_;
  }
  void Skip(size_t bytes) {
    if (Fits(bytes, 1)) at_ += bytes;
  }
  // Padding may be cut short at the very end of the block.
  void Align4() {
    // Measured from the start of the block: at 5 it moves 3 bytes, at 8 none.
    if (ok_) at_ += std::min((4 - at_ % 4) % 4, size_ - at_);
  }
  // For records that were read in full but hold values that cannot be used, such as an index past
  // its points.
  void Fail() { ok_ = false; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

uint32_t ArgbFromRgba(int32_t word) {
  const uint32_t w = static_cast<uint32_t>(word);
  // Red is the lowest byte of the stored word, so 0x80302010 becomes 0x80102030.
  const uint32_t r = w & 0xFF, g = (w >> 8) & 0xFF, b = (w >> 16) & 0xFF, a = w >> 24;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// A 2-D affine a, c, tx, b, d, ty as a row-vector 4 x 4 matrix.
void AffineMatrix(float out[16], float a, float c, float tx, float b, float d, float ty) {
  std::fill(out, out + 16, 0.0f);
  out[0] = a;
  out[1] = b;
  out[4] = c;
  out[5] = d;
  out[10] = 1.0f;
  // The translation sits in the fourth row, where Apply in the drawing code looks for it.
  out[12] = tx;
  out[13] = ty;
  out[15] = 1.0f;
}

void ReadFillMatrix(BoundedReader* r, float out[16]) {
  float m[9];
  // Nine floats are stored and six used; the last three are read all the same to leave the reader
  // at the next record.
  for (float& v : m) v = r->Float();
  AffineMatrix(out, m[0], m[1], m[2], m[3], m[4], m[5]);
}

// Finds the first object with the id among those read so far, or -1. A bitmap therefore has to
// stand before the shapes that fill with it.
int32_t FindIndex(const std::vector<VectorObject*>& objects, int32_t id) {
  for (size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]->id == id) return static_cast<int32_t>(i);
  }
  return -1;
}

VectorFillStyle* ReadFill(BoundedReader* r, int32_t version, const std::vector<VectorObject*>& objects) {
  const int32_t kind = r->Word();
  if (kind == kFillSolid) {
    auto* f = new VectorFillStyle;
    f->kind = kind;
    f->colour = ArgbFromRgba(r->Word());
    return f;
  }
  if (kind == kFillGradient) {
    auto* f = new VectorFillStyle;
    f->kind = kind;
    f->gradientType = r->Word();
    // A negative region index makes VectorSprite_Load build a texture from the stops; otherwise
    // the gradient is taken from a texture page.
    if (version >= 8) f->regionIndex = r->Word();
    ReadFillMatrix(r, f->matrix);
    const int32_t n = r->Count(8);
    // A refused count is -1, so the loop does not run and the failure shows up in the reader.
    for (int32_t i = 0; i < n; ++i) {
      // A ratio is a place on the gradient, 0 to 255: held there, the blend between stops stays small.
      const int32_t ratio = std::clamp(r->Word(), 0, 255);
      f->stops.push_back({ratio, ArgbFromRgba(r->Word())});
    }
    return f;
  }
  if (kind == kFillBitmap) {
    auto* f = new VectorFillStyle;
    f->kind = kind;
    f->fillType = r->Word();
    f->bitmapId = r->Word();
    // -1 when the bitmap is not known yet; the drawing code then leaves this fill out.
    f->bitmapIndex = FindIndex(objects, f->bitmapId);
    ReadFillMatrix(r, f->matrix);
    return f;
  }
  // An unknown kind yields null with just its kind word read. The caller stores the null, which
  // keeps the numbers of the following styles right.
  return nullptr;
}

// A run of count pairs or triples of words kept as floats or 16-bit indices; indices must name one
// of the limit points (a damaged index would read outside the point list).
bool ReadFloats(BoundedReader* r, int32_t count, int32_t per, std::vector<float>* out) {
  // The space is checked before the resize, so a damaged count cannot ask for more memory than the
  // block has data for.
  if (!r->Fits(static_cast<size_t>(count) * per, 4)) return false;
  out->resize(static_cast<size_t>(count) * per);
  for (float& v : *out) v = r->Float();
  return r->ok();
}

bool ReadIndices(BoundedReader* r, int32_t count, int32_t per, int64_t limit, std::vector<uint16_t>* out) {
  if (!r->Fits(static_cast<size_t>(count) * per, 4)) return false;
  out->resize(static_cast<size_t>(count) * per);
  for (uint16_t& v : *out) {
    const int32_t w = r->Word();
    v = static_cast<uint16_t>(w);
    // The test is made on the 16-bit value that is kept and later used as an index, so a word of
    // 65537 counts as 1. A negative limit switches the test off, and a limit of 0 refuses a list
    // that has entries.
    if (limit >= 0 && v >= limit) return false;
  }
  return r->ok();
}

bool ReadSubshape(BoundedReader* r, int32_t version, VectorSubshape* s) {
  s->fillStyle = r->Word();
  s->lineStyle = r->Word();
  s->extra = r->Word();
  int32_t counts[9] = {};  // points, pairs, triangles, line points, line triangles, then the fringes
  for (int32_t i = 0; i < 5; ++i) counts[i] = r->Word();
  // Older versions have no fringe data: their counts stay 0, the lists below come out empty and
  // the shape is drawn without a fringe.
  if (version >= 5) counts[5] = r->Word(), counts[6] = r->Word();
  if (version >= 6) counts[7] = r->Word(), counts[8] = r->Word();
  if (!r->ok()) return false;
  for (int32_t c : counts) {
    // Each counted record takes at least one word, so a count above the words left is wrong. This
    // also keeps the products in the readers small.
    if (c < 0 || static_cast<size_t>(c) > r->left() / 4) return false;
  }
  const int64_t fillPoints = counts[0], linePoints = counts[3];
  // The calls stand in the order the lists are stored, and the chain stops at the first failure.
  // Indices are checked against the point count of their own list: fills against the fill points,
  // lines against the line points.
  return ReadFloats(r, counts[0], 2, &s->fillPoints) && ReadIndices(r, counts[1], 2, -1, &s->extraPairs) &&
         ReadIndices(r, counts[2], 3, fillPoints, &s->fillTriangles) &&
         ReadFloats(r, counts[3], 2, &s->linePoints) &&
         ReadIndices(r, counts[4], 3, linePoints, &s->lineTriangles) &&
         ReadIndices(r, counts[5], 2, fillPoints, &s->fillEdges) && ReadFloats(r, counts[6], 2, &s->fillNormals) &&
         ReadIndices(r, counts[7], 2, linePoints, &s->lineEdges) && ReadFloats(r, counts[8], 2, &s->lineNormals) &&
         // Fringe points are fill points moved along their normals: one normal per point at most.
         s->fillNormals.size() <= s->fillPoints.size() && s->lineNormals.size() <= s->linePoints.size() &&
         (s->fillEdges.empty() || s->fillNormals.size() == s->fillPoints.size()) &&
         (s->lineEdges.empty() || s->lineNormals.size() == s->linePoints.size());
}

VectorShape* ReadShape(BoundedReader* r, int32_t version, const std::vector<VectorObject*>& objects) {
  auto* shape = new VectorShape;
  shape->kind = kVectorShape;
  for (int32_t& h : shape->header) h = r->Word();
  // Twelve bytes are the three count words that each group begins with.
  const int32_t groups = r->Count(12);
  if (groups < 0) {
    delete shape;
    return nullptr;
  }
  shape->groups.resize(static_cast<size_t>(groups));
  for (VectorStyleGroup& g : shape->groups) {
    const int32_t fills = r->Count(4);
    const int32_t lines = r->Count(4);
    // A subshape takes at least eight words, three styles and five counts, which is 32 bytes.
    const int32_t subshapes = r->Count(32);
    if (!r->ok()) break;
    for (int32_t i = 0; i < fills && r->ok(); ++i) g.fills.push_back(ReadFill(r, version, objects));
    // The counts were checked before the fills were read; the fills have used up part of the block
    // since, so what follows is checked again.
    if (!r->Fits(static_cast<size_t>(lines), 4)) break;
    for (int32_t i = 0; i < lines; ++i) g.lineColours.push_back(ArgbFromRgba(r->Word()));
    if (!r->Fits(static_cast<size_t>(subshapes), 32)) break;
    g.subshapes.resize(static_cast<size_t>(subshapes));
    for (VectorSubshape& s : g.subshapes) {
      if (!ReadSubshape(r, version, &s)) {
        // A subshape can be refused for its contents while the reader is still fine, so the
        // failure is passed on to reach the test below.
        r->Fail();
        break;
      }
    }
  }
  if (!r->ok()) {
    // The destructor also deletes the fill styles read up to this point.
    delete shape;
    return nullptr;
  }
  return shape;
}

// Pixels of a bitmap item of an old version, ARGB; empty when the type is unknown or nothing decodes.
std::vector<uint32_t> DecodeBitmap(int32_t type, int32_t width, int32_t height, const uint8_t* colour,
                                   size_t colourSize, const uint8_t* alpha, size_t alphaSize, const uint8_t* palette,
                                   size_t paletteSize, const uint8_t* tables, size_t tablesSize) {
  std::vector<uint32_t> out;
  // At most 2^26 pixels, which 8192 by 8192 just meets. The product is taken in 64 bits because
  // two large sides would overflow 32.
  if (width <= 0 || height <= 0 || int64_t{width} * height > (int64_t{1} << 26)) return out;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto fromDecoded = [&](uint32_t* decoded, int32_t w, int32_t h, bool png) {
    // Pixels of another size than the item declares are discarded, and the empty result tells the
    // caller that nothing was decoded.
    if (decoded != nullptr && w == width && h == height) out.assign(decoded, decoded + pixels);
    if (png) {
      ReadPNG_Release(decoded);
    } else if (decoded != nullptr) {
      MemoryManager::Release(decoded);
    }
  };
  int32_t w = 0, h = 0;
  switch (type) {
    case 0:
    case 1:
    case 2: {
      std::vector<uint8_t> jpeg;
      // Type 0 images leave their common tables out; putting the block's shared tables in front
      // makes one complete stream for the decoder.
      if (type == 0 && tablesSize > 0) jpeg.assign(tables, tables + tablesSize);
      jpeg.insert(jpeg.end(), colour, colour + colourSize);
      fromDecoded(JPEG_Decode(jpeg.data(), jpeg.size(), &w, &h), w, h, false);
      if (type == 2 && !out.empty()) {
        ByteStream source, inflated;
        source.Write(alpha, static_cast<int64_t>(alphaSize));
        source.SetPosition(0);
        // The alpha plane is compressed separately with one byte for each pixel. If it fails or
        // comes out short the whole image is given up, not shown without its alpha.
        if (ByteStream_Inflate(&source, &inflated, static_cast<int64_t>(pixels)) != 0 ||
            inflated.GetPosition() < pixels) {
          out.clear();
          break;
        }
        const uint8_t* a = inflated.GetData();
        for (size_t i = 0; i < pixels; ++i) out[i] = (out[i] & 0x00FFFFFFu) | (uint32_t{a[i]} << 24);
      }
      break;
    }
    case 3:
      fromDecoded(ReadPNG_FromMemory(colour, colourSize, &w, &h), w, h, true);
      break;
    case 4:
      fromDecoded(GIF_Decode(colour, colourSize, &w, &h), w, h, false);
      break;
    case 5:
    case 8: {
      // Rows of palette indices are padded to four bytes: a width of 5 takes 8 bytes per row.
      const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
      if (colourSize / stride < static_cast<size_t>(height)) break;
      out.resize(pixels);
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          const size_t entry = colour[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
          int32_t rgba = 0;
          // An index past the end of the palette leaves 0, a fully transparent black. Entry 3
          // needs a palette of at least 16 bytes.
          if (entry * 4 + 4 <= paletteSize) std::memcpy(&rgba, palette + entry * 4, 4);
          out[static_cast<size_t>(y) * width + x] = ArgbFromRgba(rgba);
        }
      }
      break;
    }
    case 6:
    case 7:
    case 9:
      if (colourSize / 4 < pixels) break;
      out.resize(pixels);
      for (size_t i = 0; i < pixels; ++i) {
        int32_t rgba;
        std::memcpy(&rgba, colour + i * 4, 4);
        out[i] = ArgbFromRgba(rgba);
      }
      break;
    default:
      break;
  }
  return out;
}

// An old-version bitmap item's encoded bytes, decoded only once the whole block is read and what
// it declares fits the budget.
struct PendingBitmap {
  // Owned by the VectorData list, not by this record; the byte pointers lead into the block being
  // loaded.
  VectorBitmap* bitmap;
  int32_t type;
  const uint8_t* colour;
  size_t colourSize;
  const uint8_t* alpha;
  size_t alphaSize;
  const uint8_t* palette;
  size_t paletteSize;
};

VectorBitmap* ReadBitmap(BoundedReader* r, int32_t version, std::vector<PendingBitmap>* pending) {
  auto* b = new VectorBitmap;
  b->kind = kVectorBitmap;
  const int32_t type = r->Word();
  b->width = r->Word();
  b->height = r->Word();
  if (version >= 8) {
    // From version 8 the pixels are on a texture page, so there is nothing to decode and no
    // pending entry.
    b->regionIndex = r->Word();
  } else {
    const int32_t colourSize = r->Word(), alphaSize = r->Word(), paletteSize = r->Word();
    // The three sizes are added in 64 bits, as their sum could pass the int32 range and appear to
    // fit.
    if (!r->ok() || colourSize < 0 || alphaSize < 0 || paletteSize < 0 ||
        int64_t{colourSize} + alphaSize + paletteSize > static_cast<int64_t>(r->left())) {
      delete b;
      return nullptr;
    }
    const uint8_t* colour = r->here();
    const uint8_t* alpha = colour + colourSize;
    const uint8_t* palette = alpha + alphaSize;
    r->Skip(static_cast<size_t>(colourSize) + alphaSize + paletteSize);
    r->Align4();
    pending->push_back({b, type, colour, static_cast<size_t>(colourSize), alpha, static_cast<size_t>(alphaSize),
                        palette, static_cast<size_t>(paletteSize)});
  }
  if (!r->ok()) {
    // Takes back the entry that points at b before b is deleted, so that no later step can follow
    // it.
    if (!pending->empty() && pending->back().bitmap == b) pending->pop_back();
    delete b;
    return nullptr;
  }
  return b;
}

// The side an encoded image declares in its header, read without decoding: the decoders give the
// size they find, and pixels of another size than the item declares would be made for nothing.
bool EncodedImageSize(int32_t type, const uint8_t* data, size_t size, const uint8_t* tables, size_t tablesSize,
                      int32_t* width, int32_t* height) {
  if (type == 3) return ReadPNG_GetSizeQuietly(data, size, width, height);
  if (type == 4) {
    // The width and height follow the six signature bytes, low byte first, so ten bytes are
    // needed.
    if (size < 10 || std::memcmp(data, "GIF8", 4) != 0) return false;
    *width = data[6] | data[7] << 8;
    *height = data[8] | data[9] << 8;
    return true;
  }
  // JPEG: the first start-of-frame segment, in the shared tables or the image's own bytes.
  for (const auto& [bytes, length] : {std::pair{tables, type == 0 ? tablesSize : 0}, std::pair{data, size}}) {
    size_t at = 0;
    while (at + 4 <= length && bytes[at] == 0xFF) {
      const uint8_t marker = bytes[at + 1];
      // These markers stand alone without a length, so they are stepped over by their two bytes. A
      // second 0xFF is padding in front of a marker and moves on by one.
      if (marker == 0xD8 || marker == 0xD9 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
        at += marker == 0xFF ? 1 : 2;
        continue;
      }
      const size_t segment = size_t{bytes[at + 2]} << 8 | bytes[at + 3];
      // The range C0 to CF holds the frame headers, except for C4, C8 and CC, which mark other
      // segments.
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        // Height comes before width, high byte first; the last byte read is at + 8, hence the nine
        // bytes.
        if (segment < 7 || at + 9 > length) return false;
        *height = bytes[at + 5] << 8 | bytes[at + 6];
        *width = bytes[at + 7] << 8 | bytes[at + 8];
        return true;
      }
      // The length counts its own two bytes but not the marker: a length of 16 moves on by 18.
      at += 2 + segment;
    }
  }
  return false;
}

void DecodePending(const PendingBitmap& p, const uint8_t* tables, size_t tablesSize) {
  VectorBitmap* b = p.bitmap;
  // Types 0 to 4 carry an encoded header to compare with the item's size; the raw types have none,
  // and DecodeBitmap checks their byte counts instead.
  if (p.type <= 4) {
    int32_t w = -1, h = -1;
    if (!EncodedImageSize(p.type, p.colour, p.colourSize, tables, tablesSize, &w, &h) || w != b->width ||
        h != b->height) {
      return;
    }
  }
  std::vector<uint32_t> px = DecodeBitmap(p.type, b->width, b->height, p.colour, p.colourSize, p.alpha, p.alphaSize,
                                          p.palette, p.paletteSize, tables, tablesSize);
  // If nothing was decoded no texture is made. The item stays in the list, so the indices of the
  // others still hold.
  if (!px.empty()) {
    b->texture = Texture_Create(b->width, b->height, reinterpret_cast<uint8_t*>(px.data()),
                                static_cast<int32_t>(px.size() * 4));
  }
}

// Timeline and frame bounds are untrusted floats: non-finite ones refuse the block, the rest are
// held to the sides an image may have so that the sprite's sizes and frame boxes stay integers.
bool BoundsUsable(const VectorTimeline& t) {
  const auto finite = [](float v) { return std::isfinite(v); };
  if (!finite(t.left) || !finite(t.right) || !finite(t.top) || !finite(t.bottom)) return false;
  for (const VectorFrame& f : t.frames) {
    if (!std::all_of(std::begin(f.bounds), std::end(f.bounds), finite)) return false;
  }
  return true;
}

float HoldToImage(float v) {
  constexpr float kSide = static_cast<float>(kImageMaxSide);
  return std::clamp(v, -kSide, kSide);
}

// The fraction is cut off towards zero: 12.9 gives 12 and -3.7 gives -3. Holding the value first
// keeps the cast within the range of an int.
int32_t BoundToPixel(float v) { return static_cast<int32_t>(HoldToImage(v)); }

bool ReadTimeline(BoundedReader* r, VectorTimeline* t, int32_t* maskCount, int32_t* maskWidth, int32_t* maskHeight) {
  t->header = r->Word();
  const int32_t frames = r->Count(20);
  t->left = r->Float() * kTwips;
  t->right = r->Float() * kTwips;
  t->top = r->Float() * kTwips;
  t->bottom = r->Float() * kTwips;
  *maskCount = r->Count(4);
  *maskWidth = r->Word();
  *maskHeight = r->Word();
  if (!r->ok() || frames < 0) return false;
  // The count was checked before the bounds and mask words were read, so it is checked again
  // against what is left now.
  if (!r->Fits(static_cast<size_t>(frames), 20)) return false;
  t->frames.resize(static_cast<size_t>(frames));
  for (VectorFrame& f : t->frames) {
    const int32_t objects = r->Count(20);
    for (float& b : f.bounds) b = r->Float() * kTwips;
    // One object is 100 bytes: four words of header, four each for multiply, add and bounds, six
    // matrix floats and 12 bytes that are skipped.
    if (objects < 0 || !r->Fits(static_cast<size_t>(objects), 100)) return false;
    f.objects.resize(static_cast<size_t>(objects));
    for (VectorDisplayObject& o : f.objects) {
      o.present = r->Word();
      o.index = r->Word();
      o.depth = r->Word();
      o.clipDepth = r->Word();
      for (int32_t& m : o.multiply) m = r->Word();
      for (int32_t& a : o.add) a = r->Word();
      // The alpha is copied too, so an object that adds alpha keeps that amount at the outer edge
      // of its fringe.
      std::copy(o.add, o.add + 4, o.fringeAdd);
      for (float& b : o.bounds) b = r->Float() * kTwips;
      float m[6];
      for (float& v : m) v = r->Float();
      // The matrix stays in stored units, translation included; the drawing code scales shape and
      // matrix together by 0.05.
      AffineMatrix(o.matrix, m[0], m[1], m[2], m[3], m[4], m[5]);
      r->Skip(12);
    }
  }
  return r->ok();
}

}  // namespace

VectorShape::~VectorShape() {
  for (VectorStyleGroup& g : groups) {
    for (VectorFillStyle* f : g.fills) {
      // Gradients that lie on a texture page have no texture of their own and leave the page
      // alone.
      if (f != nullptr && f->kind == kFillGradient && f->texture >= 0) Texture_Free(f->texture);
      delete f;
    }
  }
}

VectorBitmap::~VectorBitmap() {
  if (texture >= 0) Texture_Free(texture);
}

VectorData::~VectorData() {
  for (VectorObject* o : objects) delete o;
  delete timeline;
}

bool VectorSprite_Load(CSprite* sprite, const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin,
                       bool fromArchive, VectorBudget* budget) {
  if (sprite == nullptr || data == nullptr) return false;
  // The old data goes before the new block is looked at, so a refused block leaves the sprite
  // without vector data.
  sprite->FreeVectorData();
  BoundedReader r(data, size);
  int32_t version = 4;
  const int32_t head = r.Word();
  // The top bit of the first word says that a version word follows, and the rest is the size of
  // the shared tables. 0x80000010 means a version word and 16 bytes of tables; 0x00000010 means
  // version 4 and the same tables.
  size_t tablesSize = static_cast<uint32_t>(head) & 0x7FFFFFFFu;
  if (head < 0) version = r.Word();
  if (!r.ok() || tablesSize > r.left()) return false;
  const uint8_t* tables = r.here();
  r.Skip(tablesSize);
  r.Align4();

  auto* vd = new VectorData;
  vd->fromArchive = fromArchive;
  auto refuse = [&vd]() {
    // Deleting vd also releases the objects, the timeline and the gradient textures made so far,
    // which makes this the one way out for the failures below.
    delete vd;
    return false;
  };
  const int32_t items = r.Count(8);
  if (items < 0) return refuse();
  std::vector<PendingBitmap> pending;
  for (int32_t i = 0; i < items; ++i) {
    const int32_t kind = r.Word(), id = r.Word();
    if (!r.ok()) return refuse();
    VectorObject* o = nullptr;
    if (kind == kVectorShape) {
      o = ReadShape(&r, version, vd->objects);
    } else if (kind == kVectorBitmap) {
      o = ReadBitmap(&r, version, &pending);
    } else {
      // An unknown kind still takes a place in the list, because display objects name their shape
      // by position.
      o = new VectorObject;
    }
    if (o == nullptr) return refuse();
    o->id = id;
    vd->objects.push_back(o);
  }
  for (VectorObject* o : vd->objects) {
    if (o->kind != kVectorShape) continue;
    for (VectorStyleGroup& g : static_cast<VectorShape*>(o)->groups) {
      for (VectorFillStyle* f : g.fills) {
        if (f != nullptr && f->kind == kFillGradient && f->regionIndex < 0) VectorGradient_CreateTexture(f);
      }
    }
  }

  // Handed to vd before it is filled, so that refuse() frees it when the reading fails halfway.
  vd->timeline = new VectorTimeline;
  int32_t maskCount = 0, maskWidth = 0, maskHeight = 0;
  if (!ReadTimeline(&r, vd->timeline, &maskCount, &maskWidth, &maskHeight)) return refuse();
  std::vector<const uint8_t*> runs;
  std::vector<int32_t> runCounts;
  for (int32_t i = 0; i < maskCount; ++i) {
    const int32_t n = r.Count(1);
    if (n < 0) return refuse();
    // Points into the block; the runs are expanded later by LoadRunLengthMasks, after the budget
    // has been charged.
    runs.push_back(r.here());
    runCounts.push_back(n);
    r.Skip(static_cast<size_t>(n));
    r.Align4();
  }
  if (!r.ok()) return refuse();
  // The mask size matters only when there are masks; without them the two words may hold anything.
  if (maskCount > 0 && (maskWidth <= 0 || maskHeight <= 0 || int64_t{maskWidth} * maskHeight > (int64_t{1} << 26))) {
    return refuse();
  }
  if (!BoundsUsable(*vd->timeline)) return refuse();
  for (VectorFrame& f : vd->timeline->frames) {
    for (float& b : f.bounds) b = HoldToImage(b);
  }

  // What the masks and bitmaps would make, charged before any of it is made.
  uint64_t declared = uint64_t{static_cast<uint32_t>(maskCount)} * static_cast<uint32_t>(maskWidth) *
                      static_cast<uint32_t>(maskHeight);
  for (const PendingBitmap& p : pending) {
    const int32_t w = p.bitmap->width, h = p.bitmap->height;
    // A bitmap is charged four bytes per pixel, so 256 by 256 costs 262144, and a mask one byte
    // per pixel. Sizes that DecodeBitmap would turn down cost nothing.
    if (w > 0 && h > 0 && int64_t{w} * h <= (int64_t{1} << 26)) declared += uint64_t{static_cast<uint32_t>(w)} * h * 4;
  }
  VectorBudget own;
  if (budget == nullptr) budget = &own;
  if (declared > budget->left) {
    // Tells the caller how much was asked for, and so sets a block that is too large apart from a
    // damaged one.
    budget->refused = declared;
    return refuse();
  }
  // Taken from the caller's budget, so several sprites loaded with the same one share its limit.
  budget->left -= declared;
  for (const PendingBitmap& p : pending) DecodePending(p, tables, tablesSize);

  // From here on the load cannot fail, so the sprite may take ownership of vd.
  sprite->m_vector = vd;
  sprite->m_kind = kSpriteVector;
  const VectorTimeline& t = *vd->timeline;
  if (maskCount > 0) {
    sprite->m_width = maskWidth;
    sprite->m_height = maskHeight;
    if (!fromArchive) sprite->m_separateMasks = true;
    sprite->m_precise = true;
    sprite->LoadRunLengthMasks(runs.data(), runCounts.data(), maskCount);
  } else {
    // Without masks the size comes from the right and bottom bounds alone; left and top go into
    // the box below.
    sprite->m_width = BoundToPixel(t.right);
    sprite->m_height = BoundToPixel(t.bottom);
    if (!fromArchive) sprite->m_separateMasks = false;
  }
  // An archive sprite without separate masks keeps the box and origin it already has, and the
  // origin arguments are not used.
  if (!fromArchive || sprite->m_separateMasks) {
    sprite->m_bboxMode = 0;
    sprite->m_preload = true;
    sprite->m_bbox = SpriteBox{BoundToPixel(t.left), BoundToPixel(t.top), BoundToPixel(t.right),
                               BoundToPixel(t.bottom)};
    sprite->m_xOrigin = xOrigin;
    sprite->m_yOrigin = yOrigin;
  }
  sprite->m_frameCount = t.FrameCount();
  sprite->m_transparent = true;
  sprite->ComputeRadius();
  return true;
}

namespace {

// A block that is not an archive's: over the budget of its own, it is refused with a message.
bool LoadOwnBlock(CSprite* sprite, const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin) {
  VectorBudget budget;
  const bool ok = VectorSprite_Load(sprite, data, size, xOrigin, yOrigin, false, &budget);
  // A damaged block leaves refused at 0 and fails without this message.
  if (!ok && budget.refused > 0) {
    DebugConsole.Output("Vector sprite refused: its masks and bitmaps need %llu MiB, more than the %llu MiB allowed\n",
                        static_cast<unsigned long long>(budget.refused >> 20),
                        static_cast<unsigned long long>(kVectorMadeBytes >> 20));
  }
  return ok;
}

}  // namespace

bool CSprite::LoadVectorData(const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin) {
  return LoadOwnBlock(this, data, size, xOrigin, yOrigin);
}

bool CSprite::LoadVectorFile(const char* path, int32_t xOrigin, int32_t yOrigin) {
  int64_t size = 0;
  uint8_t* data = LoadSave_ReadWholeFile(path, &size);
  if (data == nullptr) return false;
  const bool ok = LoadOwnBlock(this, data, static_cast<size_t>(size), xOrigin, yOrigin);
  // Bitmaps are decoded before the load returns, so the file's bytes can be freed whether it
  // worked or not.
  Memory_Free(data);
  return ok;
}

void CSprite::FreeVectorData() {
  delete m_vector;
  // Clearing the pointer lets the drawing functions see that there is nothing to draw and makes a
  // second call do nothing.
  m_vector = nullptr;
}

const VectorObject* VectorSprite_FindObject(const CSprite* sprite, int32_t id) {
  if (sprite == nullptr || sprite->m_vector == nullptr) return nullptr;
  for (const VectorObject* o : sprite->m_vector->objects) {
    if (o->id == id) return o;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Gradients

uint32_t VectorGradient_ColourAt(const VectorFillStyle& g, int32_t ratio) {
  ratio = std::clamp(ratio, 0, 255);
  const std::vector<VectorGradientStop>& s = g.stops;
  if (s.empty()) return 0;
  // Below the first stop the colour does not change, and the same goes for ratios past the last
  // one.
  if (ratio < s[0].ratio) return s[0].colour;
  size_t i = 1;
  while (i < s.size() && s[i].ratio < ratio) ++i;
  if (i >= s.size()) return s.back().colour;
  const int32_t r0 = s[i - 1].ratio, r1 = s[i].ratio;
  // t runs from 0 to 256, so a ratio on the second stop gives exactly its colour. Between stops at
  // 0 and 255, ratio 128 gives t = 128. Two stops at the same ratio would divide by zero and take
  // t = 0 instead.
  const int32_t t = r0 == r1 ? 0 : ((ratio - r0) * 256) / (r1 - r0);
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 32; shift += 8) {
    const int32_t a = static_cast<int32_t>((s[i - 1].colour >> shift) & 0xFF);
    const int32_t b = static_cast<int32_t>((s[i].colour >> shift) & 0xFF);
    // Both halves are rounded down separately, so a blend can come out one lower than its ends:
    // 255 with 255 at t = 128 gives 127 + 127 = 254.
    const int32_t v = ((a * (256 - t)) >> 8) + ((b * t) >> 8);
    out |= static_cast<uint32_t>(v & 0xFF) << shift;
  }
  return out;
}

bool VectorGradient_Pixels(const VectorFillStyle& g, std::vector<uint32_t>* pixels, int32_t* width,
                           int32_t* height) {
  // A linear gradient varies along one axis, so a single row with one pixel per ratio holds it
  // completely.
  if (g.gradientType == 0) {
    *width = 256;
    *height = 1;
    pixels->resize(256);
    for (int32_t i = 0; i < 256; ++i) (*pixels)[static_cast<size_t>(i)] = VectorGradient_ColourAt(g, i);
    return true;
  }
  if (g.gradientType == 1) {
    *width = *height = 64;
    pixels->resize(64 * 64);
    for (int32_t i = 0; i < 64; ++i) {
      for (int32_t j = 0; j < 64; ++j) {
        const float d = std::sqrt(static_cast<float>((j - 31) * (j - 31) + (i - 31) * (i - 31)));
        // Pixel (31, 31) is the centre with ratio 0, and 31 pixels away the ratio reaches 255; 15
        // pixels away it is 123. The corners lie further out and give more than 255, which
        // VectorGradient_ColourAt holds at the last value.
        const int32_t ratio = static_cast<int32_t>(d / 31.0 * 255.0);
        (*pixels)[static_cast<size_t>(i * 64 + j)] = VectorGradient_ColourAt(g, ratio);
      }
    }
    return true;
  }
  return false;
}

void VectorGradient_CreateTexture(VectorFillStyle* g) {
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  // An unknown gradient type makes no pixels and leaves g->texture as it was. A texture made here
  // is freed by the destructor of the shape that owns the fill.
  if (g == nullptr || !VectorGradient_Pixels(*g, &px, &w, &h)) return;
  g->texture = Texture_Create(w, h, reinterpret_cast<uint8_t*>(px.data()), static_cast<int32_t>(px.size() * 4));
}
