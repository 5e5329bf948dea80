/*
 * Serialises a vector description into one flat byte buffer, in the order the fields are pushed.
 * VectorData_Write emits the header, the items, the timeline's counts and sizes, the frames and
 * then the masks, and hands fills and subshapes to Fill and Subshape. Each list's length goes out
 * ahead of its contents, and spec.version decides which fields exist, so a reader must follow the
 * same order and version tests to stay in step.
 */
#include "tools/vector_block.h"

#include <cstring>

namespace lumarc {

namespace {

struct Out {
  std::vector<uint8_t> bytes;
  // Copies the value in the host's byte order; U32 and F32 pass their bits through here unchanged,
  // so a float is stored as its bit pattern.
  void I32(int32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    bytes.insert(bytes.end(), b, b + 4);
  }
  void U32(uint32_t v) { I32(static_cast<int32_t>(v)); }
  void F32(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    I32(v);
  }
  void Raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  // Pads with zeros to a multiple of four counted from the start of the buffer, so 10 bytes become
  // 12.
  void Align() {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
  }
};

void Fill(Out* o, const VectorFillSpec& f, int32_t version) {
  o->I32(f.kind);
  if (f.kind == 1) {
    o->U32(f.rgba);
  } else if (f.kind == 2) {
    o->I32(f.gradientType);
    if (version >= 8) o->I32(f.regionIndex);
    for (float v : f.matrix) o->F32(v);
    // Three zeros follow the six matrix values, making nine words in both the gradient and the
    // bitmap form.
    for (int32_t i = 0; i < 3; ++i) o->F32(0);
    o->I32(static_cast<int32_t>(f.stops.size()));
    for (const auto& s : f.stops) {
      o->I32(s.first);
      o->U32(s.second);
    }
  } else if (f.kind == 3) {
    o->I32(f.fillType);
    o->I32(f.bitmapId);
    for (float v : f.matrix) o->F32(v);
    for (int32_t i = 0; i < 3; ++i) o->F32(0);
  }
}

void Subshape(Out* o, const VectorSubshapeSpec& s, int32_t version) {
  o->I32(s.fillStyle);
  o->I32(s.lineStyle);
  o->I32(s.third);
  // The counts are in elements, not numbers: 8 floats in points are 4 points, and 6 triangle
  // indices are 2 triangles.
  o->I32(static_cast<int32_t>(s.points.size() / 2));
  o->I32(static_cast<int32_t>(s.pairs.size() / 2));
  o->I32(static_cast<int32_t>(s.triangles.size() / 3));
  o->I32(static_cast<int32_t>(s.linePoints.size() / 2));
  o->I32(static_cast<int32_t>(s.lineTriangles.size() / 3));
  if (version >= 5) {
    o->I32(static_cast<int32_t>(s.fillEdges.size() / 2));
    o->I32(static_cast<int32_t>(s.fillNormals.size() / 2));
  }
  if (version >= 6) {
    o->I32(static_cast<int32_t>(s.lineEdges.size() / 2));
    o->I32(static_cast<int32_t>(s.lineNormals.size() / 2));
  }
  for (float v : s.points) o->F32(v);
  for (int32_t v : s.pairs) o->I32(v);
  for (int32_t v : s.triangles) o->I32(v);
  for (float v : s.linePoints) o->F32(v);
  for (int32_t v : s.lineTriangles) o->I32(v);
  // These tests must match the ones around the counts above, or a count would stand without its
  // data.
  if (version >= 5) {
    for (int32_t v : s.fillEdges) o->I32(v);
    for (float v : s.fillNormals) o->F32(v);
  }
  if (version >= 6) {
    for (int32_t v : s.lineEdges) o->I32(v);
    for (float v : s.lineNormals) o->F32(v);
  }
}

}  // namespace

std::vector<uint8_t> VectorData_Write(const VectorDataSpec& spec) {
  Out o;
  // The top bit is set beside the table length: 16 bytes of tables give 0x80000010.
  o.U32(0x80000000u | static_cast<uint32_t>(spec.jpegTables.size()));
  o.I32(spec.version);
  o.Raw(spec.jpegTables);
  o.Align();
  o.I32(static_cast<int32_t>(spec.items.size()));
  for (const VectorItemSpec& item : spec.items) {
    o.I32(item.kind);
    o.I32(item.id);
    if (item.kind == 1) {
      for (int32_t i = 0; i < 4; ++i) o.I32(0);
      o.I32(static_cast<int32_t>(item.groups.size()));
      for (const VectorStyleGroupSpec& g : item.groups) {
        o.I32(static_cast<int32_t>(g.fills.size()));
        o.I32(static_cast<int32_t>(g.lineColours.size()));
        o.I32(static_cast<int32_t>(g.subshapes.size()));
        for (const VectorFillSpec& f : g.fills) Fill(&o, f, spec.version);
        for (uint32_t c : g.lineColours) o.U32(c);
        for (const VectorSubshapeSpec& s : g.subshapes) Subshape(&o, s, spec.version);
      }
    } else if (item.kind == 2) {
      o.I32(item.bitmapType);
      o.I32(item.width);
      o.I32(item.height);
      if (spec.version >= 8) {
        o.I32(item.regionIndex);
      } else {
        o.I32(static_cast<int32_t>(item.colourData.size()));
        o.I32(static_cast<int32_t>(item.alphaData.size()));
        o.I32(static_cast<int32_t>(item.palette.size()));
        // The three arrays lie end to end and share one padding, so only their lengths above tell
        // where each begins.
        o.Raw(item.colourData);
        o.Raw(item.alphaData);
        o.Raw(item.palette);
        o.Align();
      }
    }
  }
  o.I32(spec.timelineWord);
  o.I32(static_cast<int32_t>(spec.frames.size()));
  for (float b : spec.bounds) o.F32(b);
  o.I32(static_cast<int32_t>(spec.masks.size()));
  o.I32(spec.maskWidth);
  o.I32(spec.maskHeight);
  for (const VectorFrameSpec& f : spec.frames) {
    o.I32(static_cast<int32_t>(f.objects.size()));
    for (float b : f.bounds) o.F32(b);
    for (const VectorPlacedSpec& p : f.objects) {
      o.I32(p.present);
      o.I32(p.index);
      o.I32(p.depth);
      o.I32(p.clipDepth);
      for (int32_t v : p.multiply) o.I32(v);
      for (int32_t v : p.add) o.I32(v);
      for (float v : p.bounds) o.F32(v);
      for (float v : p.matrix) o.F32(v);
      for (int32_t i = 0; i < 3; ++i) o.I32(0);
    }
  }
  for (const std::vector<uint8_t>& m : spec.masks) {
    // The length leaves out the padding: a 5-byte mask writes 5, its bytes and 3 zeros.
    o.I32(static_cast<int32_t>(m.size()));
    o.Raw(m);
    o.Align();
  }
  return o.bytes;
}

}  // namespace lumarc
