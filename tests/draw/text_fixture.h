// Shared by the text tests: fonts loaded from a FONT chunk the archive writer builds, and a small
// stand-in for the sprite table behind the sprite-font seam.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/font.h"
#include "font_sprites_double.h"
#include "gfx/texture_table.h"
#include "tools/archive_writer.h"

namespace textfix {

// Glyphs of characters [first, last], each `width` x `height` at (x, 0) on the page, advancing by
// `advance`.
inline std::vector<lumarc::FontGlyphSpec> Glyphs(int first, int last, int16_t width, int16_t height, int16_t advance) {
  std::vector<lumarc::FontGlyphSpec> out;
  for (int c = first; c <= last; ++c) {
    lumarc::FontGlyphSpec g;
    g.character = static_cast<uint16_t>(c);
    g.x = static_cast<int16_t>((c - first) * width);
    g.width = width;
    g.height = height;
    g.advance = advance;
    out.push_back(g);
  }
  return out;
}

// A font of printable ASCII whose every glyph advances 8 and is 10 high.
inline lumarc::FontSpec MonoFont(const char* name = "mono") {
  lumarc::FontSpec f;
  f.name = name;
  f.glyphs = Glyphs(32, 126, 6, 10, 8);
  return f;
}

// Builds an archive of the regions and fonts and loads its FONT chunk into the table; the image is
// kept until the next load. False (with a test failure) when the writer or the reader refuses.
inline std::vector<uint8_t>& Image() {
  static std::vector<uint8_t> image;
  return image;
}

inline lumarc::BuiltArchive Build(const std::vector<lumarc::FontSpec>& fonts,
                                  const std::vector<lumarc::TextureRegionSpec>& regions = {},
                                  const std::vector<uint16_t>& codeTable = {}) {
  lumarc::ArchiveWriter w;
  lumarc::HeaderSpec header;
  w.Header(header);
  if (!regions.empty()) w.TexturePages(regions);
  w.Fonts(fonts, codeTable);
  lumarc::BuiltArchive built;
  std::string error;
  EXPECT_TRUE(w.Build(&built, &error)) << error;
  return built;
}

inline bool LoadChunk(const lumarc::BuiltArchive& built) {
  Image() = built.bytes;
  for (const lumarc::ChunkPlacement& c : built.chunks) {
    if (c.tag == "FONT") {
      return Font_LoadChunk(Image().data() + c.dataOffset, c.size, Image().data(), Image().size());
    }
  }
  return false;
}

inline bool Load(const std::vector<lumarc::FontSpec>& fonts, const std::vector<lumarc::TextureRegionSpec>& regions = {},
                 const std::vector<uint16_t>& codeTable = {}) {
  Font_ResetTable();
  return LoadChunk(Build(fonts, regions, codeTable));
}

// A region of `width` x `height` at (x, y) on the page with texture id `page`.
inline lumarc::TextureRegionSpec Region(int x, int y, int width, int height, int page) {
  lumarc::TextureRegionSpec r;
  const uint16_t f[10] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(width),
                          static_cast<uint16_t>(height), 0, 0, static_cast<uint16_t>(width),
                          static_cast<uint16_t>(height), static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
  for (int i = 0; i < 10; ++i) r.fields[i] = f[i];
  r.page = static_cast<int16_t>(page);
  return r;
}

// The sprite table's stand-in: sprites by index, each with its frames' regions.
struct FakeSprite {
  int32_t frameCount = 0;
  int32_t width = 0, height = 0;
  std::vector<TextureRegion> frames;  // empty: no page frames
  std::vector<TextureRegion*> pointers;
};
inline std::vector<FakeSprite>& Sprites() {
  static std::vector<FakeSprite> sprites;
  return sprites;
}
inline bool Lookup(int32_t sprite, FontSpriteInfo* out) {
  if (sprite < 0 || sprite >= static_cast<int32_t>(Sprites().size())) return false;
  FakeSprite& s = Sprites()[static_cast<size_t>(sprite)];
  out->frameCount = s.frameCount;
  out->width = s.width;
  out->height = s.height;
  out->regions = s.frames.empty() ? nullptr : s.pointers.data();
  return true;
}
// Adds a sprite of `frames` frames of width x height; with a page, frame i is at (x0 + i * width,
// y0) with its ink `inkLeft[i]`..`inkLeft[i] + inkWidth[i]` (cropped regions).
inline int32_t AddSprite(int32_t frames, int32_t width, int32_t height, int32_t page = -1, int32_t x0 = 0,
                         int32_t y0 = 0, const std::vector<int16_t>& inkLeft = {},
                         const std::vector<int16_t>& inkWidth = {}) {
  FakeSprite s;
  s.frameCount = frames;
  s.width = width;
  s.height = height;
  if (page >= 0) {
    for (int32_t i = 0; i < frames; ++i) {
      const int16_t left = i < static_cast<int32_t>(inkLeft.size()) ? inkLeft[static_cast<size_t>(i)] : 0;
      const int16_t w = i < static_cast<int32_t>(inkWidth.size()) ? inkWidth[static_cast<size_t>(i)]
                                                                   : static_cast<int16_t>(width);
      TextureRegion r{};
      r.sourceX = static_cast<int16_t>(x0 + i * width + left);
      r.sourceY = static_cast<int16_t>(y0);
      r.sourceWidth = w;
      r.sourceHeight = static_cast<int16_t>(height);
      r.targetX = left;
      r.targetY = 0;
      r.targetWidth = w;
      r.targetHeight = static_cast<int16_t>(height);
      r.frameWidth = static_cast<int16_t>(width);
      r.frameHeight = static_cast<int16_t>(height);
      r.page = static_cast<int16_t>(page);
      s.frames.push_back(r);
    }
  }
  Sprites().push_back(std::move(s));
  FakeSprite& back = Sprites().back();
  for (TextureRegion& r : back.frames) back.pointers.push_back(&r);
  return static_cast<int32_t>(Sprites().size() - 1);
}
inline void InstallSprites() {
  Sprites().clear();
  FontSpritesDouble_Use(&Lookup);
}

// A zero-terminated 16-bit copy of an ASCII text.
inline std::vector<uint16_t> U16(const char* text) {
  std::vector<uint16_t> out;
  for (; *text != 0; ++text) out.push_back(static_cast<uint8_t>(*text));
  out.push_back(0);
  return out;
}

}  // namespace textfix
