#include "tools/monster_stamp.h"

#include <sstream>

namespace lumarc {

namespace {

bool ParseSmall(const std::string& s, int32_t high, int32_t* out) {
  if (s.empty() || s.size() > 2) return false;
  int32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > high) return false;
  *out = v;
  return true;
}

// "...../..#../..." to 25 cells, rows top to bottom; "" when it is not five rows of five.
std::string ParsePattern(const std::string& s) {
  if (s.size() != 29) return "";
  std::string cells;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i % 6 == 5) {
      if (c != '/') return "";
    } else if (c == '#' || c == '.') {
      cells.push_back(c);
    } else {
      return "";
    }
  }
  return cells;
}

}  // namespace

bool MonsterStamp_Parse(const std::string& file, const std::string& text, std::vector<MonsterData>* out,
                        std::string* error) {
  out->clear();
  std::vector<int> seenAt;  // the line that gave each monster, 0 for none yet
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    *error = file + ":" + std::to_string(lineNo) + ": " + why;
    out->clear();
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line.find_first_not_of(" \t") == std::string::npos) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    int32_t monster = 0;
    MonsterData d;
    if (w.size() < 3) return fail("expected \"<monster> <speed> <hit points> <pattern> ...\"");
    if (!ParseSmall(w[0], 99, &monster)) return fail("monster \"" + w[0] + "\" is not a number from 0 to 99");
    if (!ParseSmall(w[1], 5, &d.speed)) return fail("speed \"" + w[1] + "\" is not a number from 0 to 5");
    if (!ParseSmall(w[2], 10, &d.hitPoints)) return fail("hit points \"" + w[2] + "\" is not a number from 0 to 10");
    if (w.size() - 3 > size_t(kMonsterPatterns)) return fail("more than nine patterns");
    for (size_t p = 3; p < w.size(); ++p) {
      d.patterns.push_back(ParsePattern(w[p]));
      if (d.patterns.back().empty()) {
        return fail("pattern " + std::to_string(p - 3) + " is not five rows of five '#' or '.' joined by '/'");
      }
    }
    if (size_t(monster) >= out->size()) {
      out->resize(monster + 1);
      seenAt.resize(monster + 1, 0);
    }
    if (seenAt[monster] != 0) return fail("monster " + std::to_string(monster) + " again (first on line " + std::to_string(seenAt[monster]) + ")");
    seenAt[monster] = lineNo;
    (*out)[monster] = d;
  }
  for (size_t m = 0; m < seenAt.size(); ++m) {
    if (seenAt[m] == 0) return fail("no row for monster " + std::to_string(m));
  }
  if (out->empty()) return fail("no monsters");
  return true;
}

bool MonsterStamp_IsArt(int32_t x, int32_t y) {
  const bool figure = x < 48 && y < 48;
  const bool portrait = x >= 56 && x < 128 && y < 64;
  return figure || portrait;
}

char MonsterStamp_Pixel(const MonsterData& d, int32_t x, int32_t y) {
  if (x >= 20 && x <= 52 && (x - 20) % 8 == 0) {
    const int32_t i = (x - 20) / 8;
    if (y == 52) return i < d.speed ? 'w' : 'b';
    // Hit points count down each column first: (20, 60), (20, 68), (28, 60), ...
    if (y == 60 || y == 68) return i * 2 + (y - 60) / 8 < d.hitPoints ? 'w' : 'b';
  }
  if (y >= 64 && y < 69 && x >= 56) {
    const int32_t p = (x - 56) / 8, cx = (x - 56) % 8, cy = y - 64;
    if (p < kMonsterPatterns && cx < 5) {
      if (size_t(p) >= d.patterns.size()) return 'k';
      return d.patterns[p][size_t(cy) * 5 + cx] == '#' ? 'w' : 'b';
    }
  }
  return '.';
}

bool MonsterStamp_Apply(const std::vector<MonsterData>& table, ArtSprite* s, std::string* error) {
  const std::string at = s->file + ": ";
  if (s->width != kMonsterFrameWidth || s->height != kMonsterFrameHeight) {
    *error = at + "a monster frame is 128 x 72, not " + std::to_string(s->width) + " x " + std::to_string(s->height);
    return false;
  }
  if (table.size() != s->frames.size()) {
    *error = at + std::to_string(s->frames.size()) + " frames, but the fighting data has " +
             std::to_string(table.size()) + " monsters";
    return false;
  }
  for (size_t f = 0; f < s->frames.size(); ++f) {
    std::string& pixels = s->frames[f];
    for (int32_t y = 0; y < s->height; ++y) {
      for (int32_t x = 0; x < s->width; ++x) {
        if (MonsterStamp_IsArt(x, y)) continue;
        char& c = pixels[size_t(y) * s->width + x];
        if (c != '.') {
          *error = at + "frame " + std::to_string(f) + ": art at (" + std::to_string(x) + ", " + std::to_string(y) +
                   ") outside the figure and the portrait, where the fighting data goes";
          return false;
        }
        c = MonsterStamp_Pixel(table[f], x, y);
      }
    }
  }
  return true;
}

}  // namespace lumarc
