#include "tools/placeholder_art.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace lumarc {

namespace {

constexpr int32_t kPageSize = 1024;

struct Rgba {
  uint8_t r, g, b, a;
};
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

// 3 x 5 digits, one row per 3 bits (bit 2 the left pixel).
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

class Page {
 public:
  Page() : pixels_(static_cast<size_t>(kPageSize) * kPageSize * 4, 0) {}
  void Put(int32_t x, int32_t y, Rgba c) {
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * kPageSize + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
  }
  const std::vector<uint8_t>& Pixels() const { return pixels_; }

 private:
  std::vector<uint8_t> pixels_;
};

// A box of the frame's size: white rim, blue inside, the frame number in red where it fits and a
// black corner mark at the origin's side so turned frames show.
void DrawBox(Page* page, int32_t left, int32_t top, int32_t w, int32_t h, int32_t frame) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const bool rim = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      page->Put(left + x, top + y, rim ? kWhite : kBlue);
    }
  }
  if (w >= 4 && h >= 4) page->Put(left + 1, top + 1, kBlack);
  const std::string digits = std::to_string(frame);
  const int32_t textWidth = static_cast<int32_t>(digits.size()) * 4 - 1;
  if (w < textWidth + 4 || h < 5 + 4) return;
  for (size_t d = 0; d < digits.size(); ++d) {
    const uint8_t* glyph = kDigits[digits[d] - '0'];
    for (int32_t y = 0; y < 5; ++y) {
      for (int32_t x = 0; x < 3; ++x) {
        if (glyph[y] & (4 >> x)) page->Put(left + 2 + static_cast<int32_t>(d) * 4 + x, top + 2 + y, kRed);
      }
    }
  }
}

void Chunk(std::vector<uint8_t>* out, const char* tag, const std::vector<uint8_t>& data) {
  const uint32_t size = static_cast<uint32_t>(data.size());
  for (int i = 3; i >= 0; --i) out->push_back(static_cast<uint8_t>(size >> (8 * i)));
  std::vector<uint8_t> body(tag, tag + 4);
  body.insert(body.end(), data.begin(), data.end());
  out->insert(out->end(), body.begin(), body.end());
  const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  for (int i = 3; i >= 0; --i) out->push_back(static_cast<uint8_t>(crc >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> Png_Encode(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  for (uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) {
    for (int i = 3; i >= 0; --i) header.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  for (uint8_t b : {8, 6, 0, 0, 0}) header.push_back(b);  // 8 bits, RGBA, deflate, no filter, no interlace
  Chunk(&out, "IHDR", header);
  std::vector<uint8_t> raw;
  const size_t row = static_cast<size_t>(width) * 4;
  raw.reserve((row + 1) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + static_cast<std::ptrdiff_t>(row * y),
               rgba.begin() + static_cast<std::ptrdiff_t>(row * (y + 1)));
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(packedSize);
  Chunk(&out, "IDAT", packed);
  Chunk(&out, "IEND", {});
  return out;
}

bool SpriteSizes_Read(const std::string& path, std::vector<SpriteSize>* out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    SpriteSize s;
    if (!(words >> s.index)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      *error = path + ":" + std::to_string(number) + ": expected an index";
      return false;
    }
    std::string rest;
    if (!(words >> s.name >> s.width >> s.height >> s.frames >> s.xOrigin >> s.yOrigin) || (words >> rest) ||
        s.index < 0 || s.index > 4095 || s.width < 1 || s.height < 1 || s.width > kPageSize - 2 ||
        s.height > kPageSize - 2 || s.frames < 1 || s.frames > 1024) {
      *error = path + ":" + std::to_string(number) + ": expected \"index name width height frames xorigin yorigin\"";
      return false;
    }
    for (const SpriteSize& other : *out) {
      if (other.index == s.index) {
        *error = path + ":" + std::to_string(number) + ": index " + std::to_string(s.index) + " is taken";
        return false;
      }
    }
    out->push_back(s);
  }
  return true;
}

ArtSet PlaceholderArt_Make(const std::vector<SpriteSize>& sprites) {
  ArtSet art;
  int32_t count = 0;
  for (const SpriteSize& s : sprites) count = std::max(count, s.index + 1);
  art.sprites.resize(static_cast<size_t>(count));
  for (SpriteSpec& spec : art.sprites) spec.present = false;

  std::vector<Page> pages(1);
  int32_t x = 0, y = 0, rowHeight = 0;
  for (const SpriteSize& s : sprites) {
    SpriteSpec& spec = art.sprites[static_cast<size_t>(s.index)];
    spec = SpriteSpec{};
    spec.name = s.name;
    spec.width = s.width;
    spec.height = s.height;
    spec.bboxLeft = 0;
    spec.bboxTop = 0;
    spec.bboxRight = s.width - 1;
    spec.bboxBottom = s.height - 1;
    spec.xOrigin = s.xOrigin;
    spec.yOrigin = s.yOrigin;
    for (int32_t f = 0; f < s.frames; ++f) {
      // Shelves across the page, a pixel apart so filtering never bleeds between frames.
      if (x + s.width > kPageSize) {
        x = 0;
        y += rowHeight + 1;
        rowHeight = 0;
      }
      if (y + s.height > kPageSize) {
        pages.emplace_back();
        x = y = rowHeight = 0;
      }
      const int16_t page = static_cast<int16_t>(pages.size() - 1);
      DrawBox(&pages.back(), x, y, s.width, s.height, f);
      TextureRegionSpec r;
      const uint16_t fields[10] = {static_cast<uint16_t>(x),       static_cast<uint16_t>(y),
                                   static_cast<uint16_t>(s.width), static_cast<uint16_t>(s.height),
                                   0,                              0,
                                   static_cast<uint16_t>(s.width), static_cast<uint16_t>(s.height),
                                   static_cast<uint16_t>(s.width), static_cast<uint16_t>(s.height)};
      for (int i = 0; i < 10; ++i) r.fields[i] = fields[i];
      r.page = page;
      spec.frames.push_back(static_cast<int32_t>(art.regions.size()));
      art.regions.push_back(r);
      x += s.width + 1;
      rowHeight = std::max(rowHeight, s.height);
    }
  }
  for (const Page& p : pages) {
    TextureSpec t;
    t.data = Png_Encode(kPageSize, kPageSize, p.Pixels());
    art.textures.push_back(std::move(t));
  }
  return art;
}

}  // namespace lumarc
