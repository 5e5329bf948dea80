// Small TrueType faces made in memory for the font tests and benchmarks: empty glyphs of one
// advance, a Unicode character map of ranges and a table of kerning pairs.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

namespace facemaker {

// Characters first..last: to glyph, glyph + 1, ... or, with sameGlyph, all to glyph.
struct CharRange {
  uint32_t first, last;
  uint16_t glyph;
  bool sameGlyph = false;
};
struct KernPair {
  uint16_t left, right;
  int16_t value;  // font units
};
struct FaceSpec {
  uint16_t unitsPerEm = 1000;
  uint16_t glyphCount = 2;  // glyph 0 is the missing glyph
  std::vector<CharRange> ranges;  // ascending, not overlapping
  std::vector<KernPair> kerning;
};

namespace detail {

inline void U16(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v >> 8));
  b->push_back(static_cast<uint8_t>(v));
}
inline void U32(std::vector<uint8_t>* b, uint32_t v) {
  U16(b, v >> 16);
  U16(b, v & 0xFFFF);
}

}  // namespace detail

inline std::vector<uint8_t> MakeFace(const FaceSpec& spec) {
  using detail::U16;
  using detail::U32;
  struct Table {
    const char* tag;
    std::vector<uint8_t> bytes;
  };
  std::vector<Table> tables;

  // cmap: one (3, 10) subtable; format 13 maps each range to one glyph, format 12 counts up.
  bool many = false;
  for (const CharRange& r : spec.ranges) many = many || (r.sameGlyph && r.last > r.first);
  std::vector<uint8_t> cmap;
  U16(&cmap, 0);
  U16(&cmap, 1);
  U16(&cmap, 3);
  U16(&cmap, 10);
  U32(&cmap, 12);
  U16(&cmap, many ? 13 : 12);
  U16(&cmap, 0);
  U32(&cmap, static_cast<uint32_t>(16 + 12 * spec.ranges.size()));
  U32(&cmap, 0);
  U32(&cmap, static_cast<uint32_t>(spec.ranges.size()));
  for (const CharRange& r : spec.ranges) {
    U32(&cmap, r.first);
    U32(&cmap, r.last);
    U32(&cmap, r.glyph);
  }
  tables.push_back({"cmap", cmap});

  tables.push_back({"glyf", std::vector<uint8_t>(4, 0)});

  std::vector<uint8_t> head;
  U32(&head, 0x00010000);
  U32(&head, 0x00010000);
  U32(&head, 0);
  U32(&head, 0x5F0F3CF5);
  U16(&head, 0);
  U16(&head, spec.unitsPerEm);
  for (int i = 0; i < 4; ++i) U32(&head, 0);  // created, modified
  U16(&head, 0);
  U16(&head, static_cast<uint16_t>(-200));
  U16(&head, 500);
  U16(&head, 800);
  U16(&head, 0);  // mac style
  U16(&head, 8);  // smallest readable size
  U16(&head, 2);
  U16(&head, 0);  // short offsets
  U16(&head, 0);
  tables.push_back({"head", head});

  std::vector<uint8_t> hhea;
  U32(&hhea, 0x00010000);
  U16(&hhea, spec.unitsPerEm * 8 / 10);
  U16(&hhea, static_cast<uint16_t>(-(spec.unitsPerEm * 2 / 10)));
  U16(&hhea, 0);
  U16(&hhea, spec.unitsPerEm / 2);
  for (int i = 0; i < 3; ++i) U16(&hhea, 0);
  U16(&hhea, 1);  // caret rise
  for (int i = 0; i < 7; ++i) U16(&hhea, 0);
  U16(&hhea, 1);  // one advance for every glyph
  tables.push_back({"hhea", hhea});

  std::vector<uint8_t> hmtx;
  U16(&hmtx, spec.unitsPerEm / 2);
  U16(&hmtx, 0);
  for (uint32_t g = 1; g < spec.glyphCount; ++g) U16(&hmtx, 0);
  tables.push_back({"hmtx", hmtx});

  // kern: version 0, horizontal format 0 subtables of at most 10000 sorted pairs each.
  std::vector<KernPair> pairs = spec.kerning;
  std::sort(pairs.begin(), pairs.end(), [](const KernPair& a, const KernPair& b) {
    return a.left != b.left ? a.left < b.left : a.right < b.right;
  });
  if (!pairs.empty()) {
    std::vector<uint8_t> kern;
    const size_t per = 10000;
    const size_t subtables = (pairs.size() + per - 1) / per;
    U16(&kern, 0);
    U16(&kern, static_cast<uint32_t>(subtables));
    for (size_t t = 0; t < subtables; ++t) {
      const size_t first = t * per, n = std::min(per, pairs.size() - first);
      U16(&kern, 0);
      U16(&kern, static_cast<uint32_t>(14 + 6 * n));
      U16(&kern, 0x0001);
      U16(&kern, static_cast<uint32_t>(n));
      uint32_t range = 1, selector = 0;
      while (range * 2 <= n) {
        range *= 2;
        ++selector;
      }
      U16(&kern, range * 6);
      U16(&kern, selector);
      U16(&kern, static_cast<uint32_t>(n * 6 - range * 6));
      for (size_t k = first; k < first + n; ++k) {
        U16(&kern, pairs[k].left);
        U16(&kern, pairs[k].right);
        U16(&kern, static_cast<uint16_t>(pairs[k].value));
      }
    }
    tables.push_back({"kern", kern});
  }

  tables.push_back({"loca", std::vector<uint8_t>((size_t{spec.glyphCount} + 1) * 2, 0)});

  std::vector<uint8_t> maxp;
  U32(&maxp, 0x00010000);
  U16(&maxp, spec.glyphCount);
  for (int i = 0; i < 13; ++i) U16(&maxp, 0);
  tables.push_back({"maxp", maxp});

  // The table directory, tags in order, each table on a four-byte boundary.
  std::vector<uint8_t> out;
  const auto n = static_cast<uint32_t>(tables.size());
  uint32_t range = 1, selector = 0;
  while (range * 2 <= n) {
    range *= 2;
    ++selector;
  }
  U32(&out, 0x00010000);
  U16(&out, n);
  U16(&out, range * 16);
  U16(&out, selector);
  U16(&out, n * 16 - range * 16);
  uint32_t at = 12 + 16 * n;
  for (const Table& t : tables) {
    out.insert(out.end(), t.tag, t.tag + 4);
    U32(&out, 0);
    U32(&out, at);
    U32(&out, static_cast<uint32_t>(t.bytes.size()));
    at += static_cast<uint32_t>((t.bytes.size() + 3) & ~size_t{3});
  }
  for (const Table& t : tables) {
    out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    out.resize((out.size() + 3) & ~size_t{3}, 0);
  }
  return out;
}

}  // namespace facemaker
