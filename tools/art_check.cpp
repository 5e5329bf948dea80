/*
 * Checks a set of sprite art against a fixed table of expected sprites, rebuilds such a set from a
 * built archive image, and draws a set as a labelled contact sheet. Both the check and the sheet
 * first decode the texture pages to RGBA with ArtCheck_DecodePages, then ask ArtCheck_Frame for a
 * frame as a string of one letter per pixel, row by row. Judgements about colour, opacity, masks
 * and monster data are made on those letters, not on raw pixels. The decoded pages must come from
 * the same set as the sprites, because regions name pages by index. No state is kept between calls
 * apart from constant tables.
 */
#include "tools/art_check.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "tools/art_convert.h"
#include "tools/art_png.h"
#include "tools/monster_stamp.h"

namespace lumarc {

// The numbers after the name are width, height, x origin, y origin and frame count; the last text
// lists the letters, as Letter gives them, that opaque pixels may have. Indices 6 to 9 and 11 have
// no row, so ArtCheck_Run reports a sprite present there as not belonging to the game.
const std::vector<ExpectedSprite>& ArtCheck_Table() {
  static const std::vector<ExpectedSprite> table = {
      {0, "spr_font_big", 6, 8, 0, 0, 94, "w"},
      {1, "spr_treasure_screen", 128, 128, 0, 0, 15, "kbrmw"},
      {2, "spr_font_thin", 6, 8, 0, 0, 94, "w"},
      {3, "spr_fx_smoke", 8, 8, 4, 4, 4, "kbrmw"},
      {4, "spr_font_tiny", 4, 6, 0, 0, 95, "w"},
      {5, "spr_title", 128, 128, 0, 0, 9, "kbrmw"},
      {10, "spr_palette", 16, 16, 8, 8, 1, "w"},
      {12, "spr_cursor_menu", 8, 8, 0, 0, 6, "kbrmw"},
      {13, "spr_treasures", 32, 32, 16, 16, 13, "kbrmw"},
      {14, "spr_hero_paras", 64, 56, 32, 56, 4, "kbrmw"},
      {15, "spr_hero_swim", 64, 56, 32, 56, 4, "kbrmw"},
      {16, "spr_monsters", 128, 72, 0, 0, 20, "kbrmw"},
      {17, "spr_combat_hp", 8, 40, 0, 0, 11, "kbrmw"},
      {18, "spr_combat_clock", 24, 24, 12, 12, 2, "kbrmw"},
      {19, "spr_combat_brick", 8, 8, 0, 0, 2, "kbrmw"},
      {20, "spr_combat_cursor", 8, 8, 0, 0, 2, "kbrmw"},
      {21, "spr_combat_frame", 48, 88, 0, 0, 1, "kbrmw"},
      {22, "spr_combat_mbrick", 2, 2, 0, 0, 1, "kbrmw"},
      {23, "spr_exp_hero", 96, 96, 0, 0, 2, "kbrmw"},
      {24, "spr_exp_jacket", 24, 24, 12, 24, 2, "kbrmw"},
      // Tiles are black, blue and red only: the palette keeps them apart from white effects.
      {25, "spr_exp_bricks", 64, 128, 0, 0, 1, "kbr"},
      {26, "spr_map_cursor", 16, 16, 4, 4, 3, "kbrmw"},
      {27, "spr_exp_doorway", 16, 16, 0, 0, 1, "kbrmw"},
  };
  return table;
}

namespace {

// Reduces one RGBA pixel to a letter. The colour match is exact: (0, 0, 254) is not 'b' but '?'. A
// fully transparent pixel is '.' whatever its colour bytes hold.
char Letter(const uint8_t* p) {
  if (p[3] == 0) return '.';
  // Tested before the colours, so a half-transparent white counts as an alpha problem and not as
  // 'w'.
  if (p[3] != 255) return '!';
  static const struct {
    uint8_t r, g, b;
    char c;
  } colours[] = {{0, 0, 0, 'k'}, {0, 0, 255, 'b'}, {255, 0, 0, 'r'}, {255, 0, 255, 'm'}, {255, 255, 255, 'w'}};
  for (const auto& c : colours) {
    if (p[0] == c.r && p[1] == c.g && p[2] == c.b) return c.c;
  }
  return '?';
}

// A monster's frame carries its fighting data in fixed pixels and nothing else outside its figure
// and portrait: five speed dots at (20 + 8i, 52)
// and ten hit-point dots at (20 + 8i, 60 + 8j), white counting and blue not; nine 5 x 5 pattern
// blocks from (56 + 8p, 64), blue and white when used, black when not, used from block 0 on
// without gaps. "" when the frame holds readable data.
std::string MonsterDataProblem(const std::string& letters, int32_t width) {
  // The letters are row-major: in a frame 128 wide, (20, 52) is letter 52 * 128 + 20 = 6676. There
  // is no bounds check here; the caller has already compared the sprite's size with the table and
  // passes letters of a frame that was read in full.
  auto at = [&](int32_t x, int32_t y) { return letters[size_t(y) * width + x]; };
  // Outside the figure and the portrait only the data's own pixels may be opaque.
  const MonsterData none;
  // A default MonsterData is enough to learn where data may lie: what counts is whether
  // MonsterStamp_Pixel gives '.' at a position, not which letter it gives. A change to the stamp's
  // layout must therefore be matched by the fixed coordinates below.
  for (int32_t y = 0; y < kMonsterFrameHeight; ++y) {
    for (int32_t x = 0; x < kMonsterFrameWidth; ++x) {
      if (!MonsterStamp_IsArt(x, y) && at(x, y) != '.' && MonsterStamp_Pixel(none, x, y) == '.') {
        return "art at (" + std::to_string(x) + ", " + std::to_string(y) + ") outside the figure and the portrait";
      }
    }
  }
  int32_t hp = 0;
  for (int32_t i = 0; i < 5; ++i) {
    if (at(20 + 8 * i, 52) != 'w' && at(20 + 8 * i, 52) != 'b') return "speed dot not white or blue";
    for (int32_t j = 0; j < 2; ++j) {
      const char c = at(20 + 8 * i, 60 + 8 * j);
      if (c != 'w' && c != 'b') return "hit-point dot not white or blue";
      // Adds 1 for a white dot and 0 for a blue one, so five columns of two dots give 0 to 10, and
      // 0 is refused below.
      hp += c == 'w';
    }
  }
  if (hp == 0) return "no hit points";
  // Set by the first black block; from then on a used block is an error. With blocks 0 to 2 used,
  // 3 black and 4 used, block 4 fails the first test below because of this flag, is not black
  // either, and is reported.
  bool ended = false;
  for (int32_t p = 0; p < 9; ++p) {
    int32_t black = 0, data = 0;
    for (int32_t y = 0; y < 5; ++y) {
      for (int32_t x = 0; x < 5; ++x) {
        const char c = at(56 + 8 * p + x, 64 + y);
        black += c == 'k';
        data += c == 'w' || c == 'b';
      }
    }
    if (data == 25 && !ended) continue;
    // Block 0 may not be black, so a monster has at least one attack pattern. A mixed block, say
    // 24 data pixels and 1 black, reaches neither count of 25 and is reported.
    if (black == 25 && p > 0) {
      ended = true;
      continue;
    }
    return "attack pattern " + std::to_string(p) + " is neither whole blue and white after the ones before it nor black";
  }
  return "";
}

}  // namespace

// Decodes the textures in order, so that a region's page number indexes rgba, width and height
// alike. The first page that fails ends the work; the pages before it stay in the result.
bool ArtCheck_DecodePages(const ArtSet& set, ArtPages* pages, std::string* error) {
  *pages = ArtPages{};
  for (size_t i = 0; i < set.textures.size(); ++i) {
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    std::string why;
    if (!ArtPng_Decode(set.textures[i].data, &rgba, &w, &h, &why)) {
      *error = "page " + std::to_string(i) + ": " + why;
      return false;
    }
    // The three lists are extended together and after a successful decode, which keeps them the
    // same length.
    pages->rgba.push_back(std::move(rgba));
    pages->width.push_back(w);
    pages->height.push_back(h);
  }
  return true;
}

// Fills letters with width * height letters for one frame, or leaves it empty and gives a reason.
// Every index on the way (sprite, frame, region, page) is checked before it is used, so a caller
// may pass a set that is inconsistent in itself.
bool ArtCheck_Frame(const ArtSet& set, const ArtPages& pages, int32_t sprite, int32_t frame, std::string* letters,
                    std::string* error) {
  letters->clear();
  if (sprite < 0 || static_cast<size_t>(sprite) >= set.sprites.size() || !set.sprites[sprite].present) {
    *error = "no sprite " + std::to_string(sprite);
    return false;
  }
  const SpriteSpec& s = set.sprites[sprite];
  if (frame < 0 || static_cast<size_t>(frame) >= s.frames.size()) {
    *error = "no frame " + std::to_string(frame);
    return false;
  }
  // ArtCheck_ReadArchive stores -1 for a frame whose offset matches no region; such a frame is
  // refused here.
  const int32_t r = s.frames[frame];
  if (r < 0 || static_cast<size_t>(r) >= set.regions.size()) {
    *error = "frame " + std::to_string(frame) + " names no region";
    return false;
  }
  const TextureRegionSpec& region = set.regions[r];
  // Fields 0 to 3 are the rectangle on the page, 4 and 5 its place in the frame, 8 and 9 the full
  // frame size. Widening from 16 to 32 bits keeps sx + sw from wrapping: at most 65535 + 65535 =
  // 131070.
  const int32_t sx = region.fields[0], sy = region.fields[1], sw = region.fields[2], sh = region.fields[3];
  const int32_t tx = region.fields[4], ty = region.fields[5], fw = region.fields[8], fh = region.fields[9];
  // Trimmed or scaled regions are refused, so a pixel's position in the region is also its
  // position in the frame. Callers rely on this when they index letters with v * width + u.
  if (fw != s.width || fh != s.height || sw != fw || sh != fh || tx != 0 || ty != 0) {
    *error = "frame " + std::to_string(frame) + ": region is not the whole " + std::to_string(s.width) + " x " +
             std::to_string(s.height) + " frame";
    return false;
  }
  if (region.page < 0 || static_cast<size_t>(region.page) >= pages.rgba.size() ||
      sx + sw > pages.width[region.page] || sy + sh > pages.height[region.page]) {
    *error = "frame " + std::to_string(frame) + ": region lies outside its page";
    return false;
  }
  const std::vector<uint8_t>& page = pages.rgba[region.page];
  for (int32_t v = 0; v < sh; ++v) {
    for (int32_t u = 0; u < sw; ++u) {
      // Four bytes per pixel. On a page 256 wide with the region at (8, 16), pixel u = 1, v = 2
      // starts at byte (18 * 256 + 9) * 4 = 18468.
      letters->push_back(Letter(&page[(size_t(sy + v) * pages.width[region.page] + sx + u) * 4]));
    }
  }
  return true;
}

// Gathers as many problems as it can instead of stopping at the first, and returns true when there
// are none. A page that does not decode ends the run at once, since frames could not be read
// without it.
bool ArtCheck_Run(const ArtSet& set, std::vector<std::string>* problems) {
  problems->clear();
  ArtPages pages;
  std::string error;
  if (!ArtCheck_DecodePages(set, &pages, &error)) {
    problems->push_back(error);
    return false;
  }
  std::vector<bool> known(set.sprites.size(), false);
  for (const ExpectedSprite& e : ArtCheck_Table()) {
    auto problem = [&](const std::string& what) { problems->push_back(std::string(e.name) + ": " + what); };
    if (static_cast<size_t>(e.index) >= set.sprites.size() || !set.sprites[e.index].present) {
      problem("missing at index " + std::to_string(e.index));
      continue;
    }
    // Marked before the name is compared, so a wrongly named sprite at an expected index is
    // reported once and not again by the last loop.
    known[e.index] = true;
    const SpriteSpec& s = set.sprites[e.index];
    if (s.name != e.name) {
      problem("index " + std::to_string(e.index) + " holds \"" + s.name.value_or("") + "\"");
      continue;
    }
    auto pair = [](int32_t a, int32_t b) { return std::to_string(a) + ", " + std::to_string(b); };
    // A wrong size ends the checks of this sprite, because the monster data positions below assume
    // the table's size. A wrong origin or frame count does not, and the frames are still examined.
    if (s.width != e.width || s.height != e.height) {
      problem("size " + pair(s.width, s.height) + ", expected " + pair(e.width, e.height));
      continue;
    }
    if (s.xOrigin != e.xOrigin || s.yOrigin != e.yOrigin) {
      problem("origin " + pair(s.xOrigin, s.yOrigin) + ", expected " + pair(e.xOrigin, e.yOrigin));
    }
    if (static_cast<int32_t>(s.frames.size()) != e.frames) {
      problem(std::to_string(s.frames.size()) + " frames, expected " + std::to_string(e.frames));
    }
    if (!s.masks.empty() && s.masks.size() != s.frames.size()) problem("mask count is not the frame count");
    // Mask rows are rounded up to whole bytes: a width of 6 takes 1 byte, a width of 48 takes 6.
    const int32_t rowBytes = (s.width + 7) / 8;
    for (size_t f = 0; f < s.frames.size(); ++f) {
      const std::string at = "frame " + std::to_string(f) + ": ";
      std::string letters;
      if (!ArtCheck_Frame(set, pages, e.index, static_cast<int32_t>(f), &letters, &error)) {
        problem(error);
        continue;
      }
      size_t opaque = 0;
      std::string bad;
      for (char c : letters) {
        if (c == '.') continue;
        ++opaque;
        // Each offending letter is kept once, so a frame with a thousand bad pixels of one colour
        // gives one problem.
        if (std::strchr(e.colours, c) == nullptr && bad.find(c) == std::string::npos) bad += c;
      }
      if (opaque == 0) problem(at + "empty");
      if (bad.find('!') != std::string::npos) problem(at + "alpha other than 0 and 1");
      if (bad.find('?') != std::string::npos) problem(at + "a colour outside the five");
      // What remains after this are colours of the game that this sprite may not use, such as 'w'
      // in spr_exp_bricks, whose list is "kbr". The other two letters have just been reported in
      // words of their own.
      bad.erase(std::remove_if(bad.begin(), bad.end(), [](char c) { return c == '!' || c == '?'; }), bad.end());
      if (!bad.empty()) problem(at + "colours \"" + bad + "\" where only \"" + e.colours + "\" belong");
      if (std::strcmp(e.name, "spr_monsters") == 0) {
        const std::string why = MonsterDataProblem(letters, s.width);
        if (!why.empty()) problem(at + why);
      }
      if (f < s.masks.size()) {
        const std::vector<uint8_t>& mask = s.masks[f];
        // The size is compared first, and same is tested in both loop conditions, so a mask of the
        // wrong length is never indexed.
        bool same = mask.size() == size_t(rowBytes) * s.height;
        for (int32_t v = 0; same && v < s.height; ++v) {
          for (int32_t u = 0; same && u < s.width; ++u) {
            // The leftmost pixel is the highest bit of its byte: u = 10 reads byte 1 of the row,
            // shifted right by 5.
            const bool bit = (mask[size_t(v) * rowBytes + u / 8] >> (7 - u % 8)) & 1;
            same = bit == (letters[size_t(v) * s.width + u] != '.');
          }
        }
        if (!same) problem(at + "mask differs from the frame's opaque pixels");
      }
    }
  }
  // The reverse direction: sprites the set holds but the table does not know.
  for (size_t i = 0; i < set.sprites.size(); ++i) {
    if (set.sprites[i].present && !known[i]) {
      problems->push_back(set.sprites[i].name.value_or("") + ": index " + std::to_string(i) + " is not a game sprite");
    }
  }
  return problems->empty();
}

// ---------------------------------------------------------------------------------------------
// Reading a built archive

namespace {

// Bounds-checked little-endian reads over an image it refers to but does not own, so the bytes
// must outlive it. A failed number read leaves the target as it was.
struct Reader {
  const std::vector<uint8_t>& b;
  bool U32(size_t at, uint32_t* v) const {
    // Testing at against the size first keeps the unsigned subtraction from wrapping. With 10
    // bytes, a read at 8 finds 2 left and fails.
    if (at > b.size() || b.size() - at < 4) return false;
    *v = uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
    return true;
  }
  bool I32(size_t at, int32_t* v) const {
    uint32_t u = 0;
    if (!U32(at, &u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }
  // Reads up to a zero byte; false when the image ends before one, with the bytes read so far left
  // in out.
  bool Text(size_t at, std::string* out) const {
    out->clear();
    for (size_t i = at; i < b.size(); ++i) {
      if (b[i] == 0) return true;
      out->push_back(static_cast<char>(b[i]));
    }
    return false;
  }
};

bool IsPng(const std::vector<uint8_t>& b, size_t at) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return at <= b.size() && b.size() - at >= 8 && std::memcmp(&b[at], sig, 8) == 0;
}

// The length of the PNG at `at`: its chunks up to and including IEND.
bool PngLength(const std::vector<uint8_t>& b, size_t at, size_t* length) {
  // Skips the 8-byte signature, which the caller has already matched with IsPng. A chunk is a
  // big-endian length, a 4-byte type, the data and a 4-byte CRC, 12 + n bytes in all: an IHDR with
  // n = 13 moves p from 8 to 33 for a PNG at 0. The CRCs are not compared.
  size_t p = at + 8;
  while (p + 12 <= b.size()) {
    const uint32_t n = uint32_t{b[p]} << 24 | uint32_t{b[p + 1]} << 16 | uint32_t{b[p + 2]} << 8 | b[p + 3];
    // The loop condition guarantees p + 12 <= size, so this subtraction cannot wrap, and p stays
    // within the image after the step below.
    if (n > b.size() - p - 12) return false;
    const bool end = std::memcmp(&b[p + 4], "IEND", 4) == 0;
    p += 12 + n;
    if (end) {
      *length = p - at;
      return true;
    }
  }
  return false;
}

}  // namespace

// Rebuilds regions, textures and sprites from an image. The chunks may come in any order in the
// file, but TPAG is read before SPRT because frames refer to regions by image offset and regionAt
// turns those into indices. On failure out can hold the parts read until then.
bool ArtCheck_ReadArchive(const std::vector<uint8_t>& image, ArtSet* out, std::string* error) {
  *out = ArtSet{};
  const Reader r{image};
  if (image.size() < 8 || std::memcmp(image.data(), "FORM", 4) != 0) {
    *error = "not an archive (no FORM)";
    return false;
  }
  std::map<std::string, std::pair<size_t, size_t>> chunks;  // tag: data start, size
  // Starts after "FORM" and its size word, and ends at the image's end. The condition leaves room
  // for a tag and a size, so neither the read nor the subtraction below can go out of range.
  for (size_t at = 8; at + 8 <= image.size();) {
    uint32_t size = 0;
    r.U32(at + 4, &size);
    if (size > image.size() - at - 8) {
      *error = "chunk at " + std::to_string(at) + " runs past the end";
      return false;
    }
    // A second chunk with the same tag replaces the first.
    chunks[std::string(reinterpret_cast<const char*>(&image[at]), 4)] = {at + 8, size};
    at += 8 + size;
  }
  for (const char* tag : {"SPRT", "TPAG", "TXTR"}) {
    if (chunks.count(tag) == 0) {
      *error = std::string("no ") + tag + " chunk";
      return false;
    }
  }
  // Returns false itself, so a failing step can set the reason and leave in one statement.
  auto bad = [error](const std::string& what) {
    *error = what;
    return false;
  };
  // TPAG: regions by offset.
  std::map<uint32_t, int32_t> regionAt;
  {
    const size_t at = chunks["TPAG"].first;
    uint32_t count = 0;
    // A region takes 22 bytes, ten 16-bit fields and the page, so a larger count cannot be genuine
    // and is refused before the loop.
    if (!r.U32(at, &count) || count > image.size() / 22) return bad("TPAG count");
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t offset = 0;
      if (!r.U32(at + 4 + 4 * size_t(i), &offset) || offset > image.size() || image.size() - offset < 22) {
        return bad("TPAG region " + std::to_string(i));
      }
      TextureRegionSpec spec;
      for (int k = 0; k < 10; ++k) spec.fields[k] = uint16_t(image[offset + 2 * k] | image[offset + 2 * k + 1] << 8);
      spec.page = static_cast<int16_t>(image[offset + 20] | image[offset + 21] << 8);
      // Taken before the push, so the current size is the index the region is about to get.
      regionAt[offset] = static_cast<int32_t>(out->regions.size());
      out->regions.push_back(spec);
    }
  }
  // TXTR: each entry's data is a PNG; the entry holds one extra word in newer archives, so the
  // data offset is the word that points at a PNG.
  {
    const size_t at = chunks["TXTR"].first;
    uint32_t count = 0;
    if (!r.U32(at, &count) || count > image.size() / 8) return bad("TXTR count");
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t entry = 0, data = 0;
      if (!r.U32(at + 4 + 4 * size_t(i), &entry)) return bad("TXTR entry " + std::to_string(i));
      // The word at entry + 4 is tried first, then the one at entry + 8. Both tries write to data,
      // so once this test is passed it holds the offset that led to a PNG.
      if (!(r.U32(entry + 4, &data) && IsPng(image, data)) && !(r.U32(entry + 8, &data) && IsPng(image, data))) {
        return bad("TXTR entry " + std::to_string(i) + " holds no PNG");
      }
      size_t length = 0;
      if (!PngLength(image, data, &length)) return bad("TXTR entry " + std::to_string(i) + ": PNG cut short");
      TextureSpec t;
      t.data.assign(image.begin() + data, image.begin() + data + length);
      out->textures.push_back(std::move(t));
    }
  }
  // SPRT: the fixed words, the frame regions and the packed masks.
  {
    const size_t at = chunks["SPRT"].first;
    uint32_t count = 0;
    if (!r.U32(at, &count) || count > image.size() / 4) return bad("SPRT count");
    // Sized up front so that position i is sprite index i, empty positions included, and the
    // reference s stays valid while the entry is filled.
    out->sprites.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      SpriteSpec& s = out->sprites[i];
      uint32_t entry = 0, nameAt = 0;
      if (!r.U32(at + 4 + 4 * size_t(i), &entry)) return bad("SPRT entry " + std::to_string(i));
      if (entry == 0) {
        s.present = false;
        continue;
      }
      std::string name;
      if (!r.U32(entry, &nameAt) || !r.Text(nameAt, &name)) return bad("SPRT entry " + std::to_string(i) + " name");
      s.name = name;
      // Thirteen fields and the frame count, at bytes 4 to 59 of the entry, after the name's
      // offset.
      int32_t w[14];
      for (int k = 0; k < 14; ++k) {
        if (!r.I32(entry + 4 + 4 * size_t(k), &w[k])) return bad("SPRT entry " + std::to_string(i) + " cut short");
      }
      s.width = w[0];
      s.height = w[1];
      s.bboxLeft = w[2];
      s.bboxRight = w[3];
      s.bboxBottom = w[4];
      s.bboxTop = w[5];
      s.transparent = w[6];
      s.smooth = w[7];
      s.preload = w[8];
      s.bboxMode = w[9];
      s.separateMasks = w[10];
      s.xOrigin = w[11];
      s.yOrigin = w[12];
      const int32_t frames = w[13];
      // A versioned entry stores -1 as its frame count and is turned away here. The size limits
      // also keep one mask to at most 4096 * 512 bytes.
      if (frames < 0 || frames > 4096 || s.width <= 0 || s.height <= 0 || s.width > 4096 || s.height > 4096) {
        return bad("SPRT entry " + std::to_string(i) + ": not a plain bitmap sprite");
      }
      // The frame list follows the name offset and the 14 words: 4 + 14 * 4 = 60. From here p
      // moves over the frames, the mask count and the masks, which lie directly behind one
      // another.
      size_t p = entry + 60;
      for (int32_t f = 0; f < frames; ++f, p += 4) {
        uint32_t offset = 0;
        if (!r.U32(p, &offset)) return bad("SPRT entry " + std::to_string(i) + " frames cut short");
        auto found = regionAt.find(offset);
        s.frames.push_back(found == regionAt.end() ? -1 : found->second);
      }
      int32_t masks = 0;
      if (!r.I32(p, &masks) || masks < 0 || masks > 4096) return bad("SPRT entry " + std::to_string(i) + " masks");
      p += 4;
      // A 64 x 56 sprite has 8 bytes per row and 448 bytes per mask.
      const size_t maskBytes = size_t(s.height) * size_t((s.width + 7) / 8);
      for (int32_t m = 0; m < masks; ++m, p += maskBytes) {
        if (p > image.size() || image.size() - p < maskBytes) return bad("SPRT entry " + std::to_string(i) + " masks cut short");
        s.masks.emplace_back(image.begin() + p, image.begin() + p + maskBytes);
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Contact sheet

namespace {

constexpr int32_t kSheetWidth = 2048;
constexpr int32_t kScale = 4;
constexpr int32_t kGapPx = 6;

// An RGBA image of fixed width that gets taller on demand. Put drops pixels outside the current
// height, so Grow must be called before drawing in new rows.
struct Canvas {
  int32_t width = kSheetWidth, height = 0;
  std::vector<uint8_t> rgba;
  void Grow(int32_t h) {
    if (h <= height) return;
    rgba.resize(size_t(width) * h * 4);
    // Just the new rows get the background colour. Because the width is fixed, resizing leaves the
    // earlier rows where they were.
    for (size_t i = size_t(width) * height; i < size_t(width) * h; ++i) {
      rgba[i * 4] = 24, rgba[i * 4 + 1] = 24, rgba[i * 4 + 2] = 36, rgba[i * 4 + 3] = 255;
    }
    height = h;
  }
  void Put(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
  }
};

// The default palette: black, light blue, pink, white (magenta shows as white).
void PaletteOf(char c, int32_t checker, uint8_t* r, uint8_t* g, uint8_t* b) {
  switch (c) {
    case 'k': *r = 0, *g = 0, *b = 0; return;
    case 'b': *r = 120, *g = 190, *b = 255; return;
    case 'r': *r = 255, *g = 160, *b = 220; return;
    case 'm':
    case 'w': *r = 255, *g = 255, *b = 255; return;
    case '.': *r = *g = *b = checker ? 70 : 54; return;
    // Reached by '!' and '?', and so by frames that could not be read.
    default: *r = 0, *g = 255, *b = 0; return;  // not a game colour: loud green
  }
}

}  // namespace

// Draws the sprites in index order, a label and then the frames, and encodes the result as a PNG.
// A text in only is a comma-separated list of name parts, one of which must occur in the name; an
// empty one selects all. Unlike ArtCheck_Run it goes on when a frame is unreadable.
bool ArtCheck_ContactSheet(const ArtSet& set, const std::string& only, std::vector<uint8_t>* png, std::string* error) {
  ArtPages pages;
  if (!ArtCheck_DecodePages(set, &pages, error)) return false;
  // Labels in the big font when it is there: glyph k is character 33 + k.
  std::vector<std::string> glyphs;
  int32_t gw = 0, gh = 0;
  for (size_t i = 0; i < set.sprites.size(); ++i) {
    if (!set.sprites[i].present || set.sprites[i].name != std::string("spr_font_big")) continue;
    gw = set.sprites[i].width, gh = set.sprites[i].height;
    for (size_t f = 0; f < set.sprites[i].frames.size(); ++f) {
      std::string letters, why;
      // An unreadable glyph is kept as an empty string, so later glyphs keep their character
      // positions. The size test while drawing labels skips it.
      glyphs.push_back(ArtCheck_Frame(set, pages, int32_t(i), int32_t(f), &letters, &why) ? letters : "");
    }
  }
  Canvas c;
  int32_t y = kGapPx, used = 0;  // used: the widest row, so a small selection gives a small sheet
  for (size_t i = 0; i < set.sprites.size(); ++i) {
    const SpriteSpec& s = set.sprites[i];
    if (!s.present) continue;
    const std::string name = s.name.value_or("");
    if (!only.empty()) {
      bool wanted = false;
      // For "font,hero" the parts start at 0 and 5, and from = 10 then ends the loop. A trailing
      // comma gives an empty part, which matches nothing.
      for (size_t from = 0; from <= only.size();) {
        size_t comma = only.find(',', from);
        if (comma == std::string::npos) comma = only.size();
        const std::string part = only.substr(from, comma - from);
        wanted = wanted || (!part.empty() && name.find(part) != std::string::npos);
        from = comma + 1;
      }
      if (!wanted) continue;
    }
    // Label: "<index> <name>" at 2x.
    const std::string label = std::to_string(i) + " " + name;
    const int32_t labelH = (gh > 0 ? gh : 8) * 2;
    c.Grow(y + labelH + kGapPx);
    int32_t lx = kGapPx;
    for (char ch : label) {
      // 'A' (65) is glyph 32; a space gives -1 and is left blank, though the position still
      // advances.
      const int32_t k = static_cast<unsigned char>(ch) - 33;
      if (k >= 0 && static_cast<size_t>(k) < glyphs.size() && glyphs[k].size() == size_t(gw) * gh) {
        for (int32_t v = 0; v < gh; ++v) {
          for (int32_t u = 0; u < gw; ++u) {
            if (glyphs[k][size_t(v) * gw + u] == '.') continue;
            // The four values of d cover a 2 x 2 square: (0, 0), (1, 0), (0, 1), (1, 1).
            for (int32_t d = 0; d < 4; ++d) c.Put(lx + 2 * u + d % 2, y + 2 * v + d / 2, 255, 220, 120);
          }
        }
      }
      lx += (gw > 0 ? gw + 1 : 7) * 2;
    }
    used = std::max(used, lx);
    y += labelH + kGapPx;
    // Frames, left to right, wrapping at the sheet's width.
    const int32_t fw = s.width * kScale, fh = s.height * kScale;
    int32_t x = kGapPx;
    for (size_t f = 0; f < s.frames.size(); ++f) {
      // Frames 128 wide take 512 pixels and a gap of 6, so three fit and the fourth, at x = 1560,
      // wraps. The second condition keeps a frame wider than the sheet from leaving an empty row
      // before it.
      if (x + fw > kSheetWidth && x > kGapPx) {
        x = kGapPx;
        y += fh + kGapPx;
      }
      c.Grow(y + fh + kGapPx);
      std::string letters, why;
      if (!ArtCheck_Frame(set, pages, int32_t(i), int32_t(f), &letters, &why)) letters.assign(size_t(s.width) * s.height, '?');
      for (int32_t v = 0; v < fh; ++v) {
        for (int32_t u = 0; u < fw; ++u) {
          uint8_t r, g, b;
          // Dividing by kScale repeats a sprite pixel over 4 x 4 sheet pixels. The checker squares
          // are also 4 wide, so they coincide with sprite pixels.
          PaletteOf(letters[size_t(v / kScale) * s.width + u / kScale], ((u / 4) + (v / 4)) % 2, &r, &g, &b);
          c.Put(x + u, y + v, r, g, b);
        }
      }
      x += fw + kGapPx;
      used = std::max(used, x);
    }
    // Adds the height of the last row of frames, which the wrapping above has not counted.
    y += fh + kGapPx * 3;
  }
  c.Grow(y);
  // Long labels can push used past the canvas, hence the upper limit. When no sprite was selected,
  // used is 0 and the sheet is 1 pixel wide.
  const int32_t width = std::min(std::max(used, 1), c.width);
  std::vector<uint8_t> cropped;
  for (int32_t v = 0; v < c.height; ++v) {
    const auto row = c.rgba.begin() + ptrdiff_t(v) * c.width * 4;
    cropped.insert(cropped.end(), row, row + ptrdiff_t(width) * 4);
  }
  if (!ArtPng_Encode(cropped, width, c.height, png)) {
    *error = "encoding the contact sheet failed";
    return false;
  }
  return true;
}

}  // namespace lumarc
