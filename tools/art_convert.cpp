/*
 * Turns a folder of text-drawn sprites into the texture pages, regions and sprite records of an
 * ArtSet. Art_Convert reads the .txt files, has Art_ParseSprite check each one into letter grids,
 * lets StampMonsters write the monster table into its sprite, and hands the result to Art_Build.
 * Stamping has to come before the build, because Art_Build draws both the page pixels and the
 * collision masks from the same grids. The first failure stops the run with false and a message in
 * error, and out may by then be partly filled.
 */
#include "tools/art_convert.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tools/art_png.h"
#include "tools/monster_stamp.h"

namespace lumarc {

namespace {

constexpr int32_t kMaxSide = 1024;   // a frame side, and a page side
constexpr int32_t kMaxFrames = 256;
constexpr int32_t kMaxIndex = 1023;
constexpr int32_t kGap = 1;          // between regions on a page

std::string Where(const std::string& file, int line) { return file + ":" + std::to_string(line) + ": "; }

// Splits on spaces and tabs.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Reads a plain decimal with an optional minus and no plus sign or spaces. The limit of six
// characters, sign included, keeps v at 999999 or less, so the multiplication cannot overflow. On
// failure *out keeps its old value.
bool ParseInt(const std::string& s, int32_t low, int32_t high, int32_t* out) {
  if (s.empty() || s.size() > 6) return false;
  size_t i = 0;
  bool negative = false;
  if (s[0] == '-') {
    negative = true;
    i = 1;
    if (s.size() == 1) return false;
  }
  int32_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  if (negative) v = -v;
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// A ';' starts a comment only in the first column; after an indent the line is read as a key and
// refused as unknown.
bool Skippable(const std::string& line) {
  return line.empty() || line[0] == ';' || line.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

// For an unknown letter this returns false and leaves rgba untouched, so callers can use it purely
// as a validity test.
bool Art_PixelColour(char c, uint8_t rgba[4]) {
  auto set = [rgba](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    rgba[0] = r;
    rgba[1] = g;
    rgba[2] = b;
    rgba[3] = a;
  };
  switch (c) {
    case '.': set(0, 0, 0, 0); return true;
    case 'k': set(0, 0, 0, 255); return true;
    case 'b': set(0, 0, 255, 255); return true;
    case 'r': set(255, 0, 0, 255); return true;
    case 'm': set(255, 0, 255, 255); return true;
    case 'w': set(255, 255, 255, 255); return true;
    default: return false;
  }
}

// Alternates between two states: header and "frame" lines while inFrame is false, pixel rows while
// it is true. On success every grid holds exactly width * height letters, row by row, which
// Art_Build relies on when it indexes them.
bool Art_ParseSprite(const std::string& file, const std::string& text, ArtSprite* out, std::string* error) {
  *out = ArtSprite{};
  out->file = file;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  int32_t declaredFrames = -1;
  bool haveSize = false, haveOrigin = false;
  std::string grid;    // the frame being read
  int32_t rows = 0;    // rows of it read so far
  bool inFrame = false;
  auto fail = [&](int at, const std::string& why) {
    *error = Where(file, at) + why;
    return false;
  };
  // The unfinished frame is not in out->frames yet, so the size of that list is its number.
  auto shortFrame = [&](int at) {
    return fail(at, "frame " + std::to_string(out->frames.size()) + " has " + std::to_string(rows) +
                        " rows, the sprite is " + std::to_string(out->height) + " high");
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // The text arrives unconverted from a binary stream, so a CRLF file would otherwise have one
    // extra character in each row.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (inFrame) {
      // Blank and comment lines are not allowed between the rows of a frame. No pixel letter is
      // 'f', so a line starting with "frame" can only mean that the previous frame ended early.
      if (Skippable(line) || line.rfind("frame", 0) == 0) return shortFrame(lineNo);
      if (static_cast<int32_t>(line.size()) != out->width) {
        return fail(lineNo, "row has " + std::to_string(line.size()) + " pixels, the frame is " +
                                std::to_string(out->width) + " wide");
      }
      uint8_t rgba[4];
      for (size_t c = 0; c < line.size(); ++c) {
        if (!Art_PixelColour(line[c], rgba)) {
          const unsigned char u = static_cast<unsigned char>(line[c]);
          // Unprintable bytes are shown by value, so a stray tab is reported as "byte 9".
          std::string shown = u >= 32 && u < 127 ? std::string("'") + line[c] + "'" : "byte " + std::to_string(u);
          return fail(lineNo, "unknown pixel character " + shown + " in column " + std::to_string(c + 1));
        }
      }
      grid += line;
      // The last row closes the frame by itself; there is no end marker. Height is at least 1, so
      // the count is always reached if the rows are there.
      if (++rows == out->height) {
        out->frames.push_back(grid);
        grid.clear();
        inFrame = false;
      }
      continue;
    }
    if (Skippable(line)) continue;
    const std::vector<std::string> w = Words(line);
    const std::string& key = w[0];
    if (key == "frame") {
      if (out->name.empty() || out->index < 0 || !haveSize || !haveOrigin || declaredFrames < 0) {
        return fail(lineNo, "the header (sprite, index, size, origin, frames) must come before the first frame");
      }
      int32_t n = -1;
      if (w.size() < 2 || !ParseInt(w[1], 0, kMaxFrames, &n)) return fail(lineNo, "expected \"frame <number>\"");
      // Frames are numbered from 0 without gaps. With "frames 3" the numbers 0, 1 and 2 pass, and
      // a following "frame 3" is in order but is refused by the next check.
      if (n != static_cast<int32_t>(out->frames.size())) {
        return fail(lineNo, "frame " + w[1] + " out of order, expected frame " + std::to_string(out->frames.size()));
      }
      if (n >= declaredFrames) return fail(lineNo, "more frames than the " + std::to_string(declaredFrames) + " declared");
      inFrame = true;
      rows = 0;
      continue;
    }
    // Locks the header once a frame is complete, so width and height cannot change under grids
    // already read. Before the first frame a key may be repeated, and the last value holds.
    if (!out->frames.empty()) return fail(lineNo, "\"" + key + "\" after the frames");
    auto args = [&](size_t n) { return w.size() == n + 1; };
    if (key == "sprite") {
      if (!args(1)) return fail(lineNo, "expected \"sprite <name>\"");
      for (char c : w[1]) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return fail(lineNo, "bad sprite name");
      }
      out->name = w[1];
    } else if (key == "index") {
      if (!args(1) || !ParseInt(w[1], 0, kMaxIndex, &out->index)) {
        return fail(lineNo, "expected \"index <0.." + std::to_string(kMaxIndex) + ">\"");
      }
    } else if (key == "size") {
      if (!args(2) || !ParseInt(w[1], 1, kMaxSide, &out->width) || !ParseInt(w[2], 1, kMaxSide, &out->height)) {
        return fail(lineNo, "expected \"size <width> <height>\", each 1.." + std::to_string(kMaxSide));
      }
      haveSize = true;
    } else if (key == "origin") {
      if (!args(2) || !ParseInt(w[1], -kMaxSide, kMaxSide, &out->xOrigin) ||
          !ParseInt(w[2], -kMaxSide, kMaxSide, &out->yOrigin)) {
        return fail(lineNo, "expected \"origin <x> <y>\"");
      }
      haveOrigin = true;
    } else if (key == "frames") {
      if (!args(1) || !ParseInt(w[1], 1, kMaxFrames, &declaredFrames)) {
        return fail(lineNo, "expected \"frames <1.." + std::to_string(kMaxFrames) + ">\"");
      }
    } else {
      return fail(lineNo, "unknown key \"" + key + "\"");
    }
  }
  if (inFrame) return shortFrame(lineNo + 1);
  // At least one frame must be declared, and a frame is only accepted after a full header, so
  // passing this test also proves that the header was complete.
  if (declaredFrames < 0 || static_cast<int32_t>(out->frames.size()) != declaredFrames) {
    return fail(lineNo + 1, std::to_string(out->frames.size()) + " frames, " +
                                (declaredFrames < 0 ? std::string("none declared") :
                                                      std::to_string(declaredFrames) + " declared"));
  }
  return true;
}

// Expects sprites as Art_ParseSprite leaves them, with an index of 0 or more and sides from 1 to
// kMaxSide. The pointers kept here refer into the caller's vector, which must not change during
// the call.
bool Art_Build(const std::vector<ArtSprite>& sprites, ArtSet* out, std::string* error) {
  *out = ArtSet{};
  std::vector<const ArtSprite*> byIndex;
  std::map<std::string, const ArtSprite*> names;
  for (const ArtSprite& s : sprites) {
    if (static_cast<size_t>(s.index) >= byIndex.size()) byIndex.resize(s.index + 1, nullptr);
    if (byIndex[s.index] != nullptr) {
      *error = s.file + ": index " + std::to_string(s.index) + " is also " + byIndex[s.index]->file;
      return false;
    }
    if (!names.emplace(s.name, &s).second) {
      *error = s.file + ": name " + s.name + " is also " + names[s.name]->file;
      return false;
    }
    byIndex[s.index] = &s;
  }

  // Regions in sprite-index and frame order; their place on the pages from a shelf packing of the
  // tallest frames first (ties by the same order), so the layout depends only on the sprites.
  struct Item {
    const ArtSprite* sprite;
    int32_t frame, region;
  };
  std::vector<Item> items;
  for (const ArtSprite* s : byIndex) {
    if (s == nullptr) continue;
    for (size_t f = 0; f < s->frames.size(); ++f) {
      // The region number is the item's position in this list. It travels with the item through
      // the sort below, so the packing order never affects which region a frame gets.
      items.push_back({s, static_cast<int32_t>(f), static_cast<int32_t>(items.size())});
    }
  }
  out->regions.resize(items.size());
  std::vector<Item> order = items;
  // Among equal heights the wider frame goes first. The sort must be stable, or frames of the same
  // size could swap places between library implementations.
  std::stable_sort(order.begin(), order.end(), [](const Item& a, const Item& b) {
    if (a.sprite->height != b.sprite->height) return a.sprite->height > b.sprite->height;
    return a.sprite->width > b.sprite->width;
  });
  struct Page {
    int32_t used = 0;  // height in use
    // Starts as a full page of transparent pixels, 4 MiB, and is cut to the used height before
    // encoding.
    std::vector<uint8_t> rgba = std::vector<uint8_t>(size_t(kMaxSide) * kMaxSide * 4, 0);
  };
  std::vector<Page> pages(1);
  int32_t x = 0, y = 0, shelf = 0;
  for (const Item& it : order) {
    const int32_t w = it.sprite->width, h = it.sprite->height;
    // Starts a new shelf when the frame would cross the right edge. Frames 300 wide land at x 0,
    // 301 and 602; the fourth would end at 903 + 300 = 1203, past 1024, so it goes to x 0 below
    // the shelf and its gap.
    if (x + w > kMaxSide) {
      x = 0;
      y += shelf + kGap;
      shelf = 0;
    }
    // Only the newest page is filled, and earlier ones are not revisited. No side exceeds
    // kMaxSide, so a frame always fits on a fresh page.
    if (y + h > kMaxSide) {
      pages.emplace_back();
      x = y = shelf = 0;
    }
    Page& page = pages.back();
    const std::string& grid = it.sprite->frames[it.frame];
    for (int32_t v = 0; v < h; ++v) {
      for (int32_t u = 0; u < w; ++u) {
        Art_PixelColour(grid[size_t(v) * w + u], &page.rgba[(size_t(y + v) * kMaxSide + (x + u)) * 4]);
      }
    }
    TextureRegionSpec& r = out->regions[it.region];
    // The frame is stored whole, so its size stands unchanged in all three pairs. No value exceeds
    // 1024, so the casts lose nothing.
    const uint16_t fields[10] = {uint16_t(x), uint16_t(y), uint16_t(w), uint16_t(h), 0, 0,
                                 uint16_t(w), uint16_t(h), uint16_t(w), uint16_t(h)};
    std::copy(fields, fields + 10, r.fields);
    r.page = static_cast<int16_t>(pages.size() - 1);
    page.used = std::max(page.used, y + h);
    x += w + kGap;
    shelf = std::max(shelf, h);
  }
  for (Page& page : pages) {
    // Only the first page can be unused, and only when there are no frames at all, since each
    // later page is opened for a frame. Skipping it therefore never shifts the page numbers
    // already written into the regions.
    if (page.used == 0) continue;
    // Rows are stored top down, so shortening the buffer drops just the unused bottom. Shelves of
    // 64 and 32 rows give 64 + 1 + 32 = 97, a page of 1024 by 97.
    page.rgba.resize(size_t(page.used) * kMaxSide * 4);
    TextureSpec t;
    if (!ArtPng_Encode(page.rgba, kMaxSide, page.used, &t.data)) {
      *error = "encoding a texture page failed";
      return false;
    }
    out->textures.push_back(std::move(t));
  }

  // Slots follow the sprite index, gaps included: indices 0 and 3 give four slots, with 1 and 2
  // marked as not present.
  out->sprites.resize(byIndex.size());
  size_t region = 0;
  for (size_t i = 0; i < byIndex.size(); ++i) {
    SpriteSpec& spec = out->sprites[i];
    const ArtSprite* s = byIndex[i];
    if (s == nullptr) {
      spec.present = false;
      spec.name = std::nullopt;
      continue;
    }
    spec.name = s->name;
    spec.width = s->width;
    spec.height = s->height;
    spec.xOrigin = s->xOrigin;
    spec.yOrigin = s->yOrigin;
    spec.separateMasks = 1;
    // The box around every opaque pixel of every frame; one collision mask per frame.
    int32_t left = s->width, top = s->height, right = -1, bottom = -1;
    // Mask rows are padded to whole bytes, so a sprite 17 wide takes 3 bytes per row.
    const int32_t rowBytes = (s->width + 7) / 8;
    for (const std::string& grid : s->frames) {
      std::vector<uint8_t> mask(size_t(rowBytes) * s->height, 0);
      for (int32_t v = 0; v < s->height; ++v) {
        for (int32_t u = 0; u < s->width; ++u) {
          if (grid[size_t(v) * s->width + u] == '.') continue;
          // The leftmost pixel is the highest bit: u = 10 sets 0x80 >> 2 = 0x20 in byte 1 of the
          // row.
          mask[size_t(v) * rowBytes + u / 8] |= uint8_t(0x80 >> (u % 8));
          left = std::min(left, u);
          right = std::max(right, u);
          top = std::min(top, v);
          bottom = std::max(bottom, v);
        }
      }
      spec.masks.push_back(std::move(mask));
      // Walks sprites and frames in the same order as the item list above, so this counter meets
      // the same region numbers. Changing either loop's order alone would give frames the wrong
      // pictures.
      spec.frames.push_back(static_cast<int32_t>(region++));
    }
    // With no opaque pixel the edges still hold their inverted start values, so the box becomes
    // all zeros. Otherwise the right and bottom edges are inclusive.
    if (right < 0) left = top = right = bottom = 0;
    spec.bboxLeft = left;
    spec.bboxRight = right;
    spec.bboxTop = top;
    spec.bboxBottom = bottom;
  }
  return true;
}

namespace {

// The monsters' fighting data lives in its own table beside the grids and is stamped into their
// frames here, so every conversion carries exactly the table.
bool StampMonsters(const std::string& art_folder, std::vector<ArtSprite>* sprites, std::string* error) {
  const std::filesystem::path path = std::filesystem::path(art_folder) / kMonsterTableFile;
  std::error_code ec;
  // The table is optional: without it the sprites go on unstamped. Once it exists, a missing
  // target sprite is an error.
  if (!std::filesystem::exists(path, ec)) return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path.string() + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<MonsterData> table;
  if (!MonsterStamp_Parse(path.string(), text.str(), &table, error)) return false;
  for (ArtSprite& s : *sprites) {
    // Only the first sprite of that name is stamped; a second one makes Art_Build fail on the
    // duplicate name.
    if (s.name == kMonsterSprite) return MonsterStamp_Apply(table, &s, error);
  }
  *error = path.string() + ": no sprite " + kMonsterSprite + " to stamp the fighting data into";
  return false;
}

}  // namespace

bool Art_Convert(const std::string& art_folder, ArtSet* out, std::string* error) {
  *out = ArtSet{};
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // Looks at this folder only, not at subfolders. A failure to open or advance ends the loop and
  // is reported below.
  for (std::filesystem::directory_iterator it(art_folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".txt" && it->is_regular_file(ec)) files.push_back(it->path());
  }
  if (ec) {
    *error = art_folder + ": " + ec.message();
    return false;
  }
  // Directory order is unspecified. Sorting fixes which file's error is reported first; the layout
  // itself follows the sprite indices.
  std::sort(files.begin(), files.end());
  std::vector<ArtSprite> sprites(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string name = files[i].string();
    std::ifstream in(files[i], std::ios::binary);
    if (!in) {
      *error = name + ": cannot be read";
      return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!Art_ParseSprite(name, text.str(), &sprites[i], error)) return false;
  }
  if (!StampMonsters(art_folder, &sprites, error)) return false;
  return Art_Build(sprites, out, error);
}

}  // namespace lumarc
