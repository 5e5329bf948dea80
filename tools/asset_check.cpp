// asset_check: converts the game's art folder, checks every sprite against the game's table
// (and, given an archive, the sprites that archive carries), prints the table and writes a
// contact sheet of every frame.
//
//   asset_check <art folder> [--archive <file>] [--sheet <out.png>] [--only <name part>]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/art_check.h"
#include "tools/art_convert.h"

namespace {

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Prints the problems of one set; true when there are none.
bool Check(const char* what, const lumarc::ArtSet& set) {
  std::vector<std::string> problems;
  const bool ok = lumarc::ArtCheck_Run(set, &problems);
  for (const std::string& p : problems) std::fprintf(stderr, "asset_check: %s: %s\n", what, p.c_str());
  return ok;
}

// The archive must carry exactly the converted frames.
bool SameFrames(const lumarc::ArtSet& a, const lumarc::ArtSet& b) {
  lumarc::ArtPages pa, pb;
  std::string error;
  if (!lumarc::ArtCheck_DecodePages(a, &pa, &error) || !lumarc::ArtCheck_DecodePages(b, &pb, &error)) return false;
  bool same = true;
  for (const lumarc::ExpectedSprite& e : lumarc::ArtCheck_Table()) {
    for (int32_t f = 0; f < e.frames; ++f) {
      std::string fa, fb;
      const bool ra = lumarc::ArtCheck_Frame(a, pa, e.index, f, &fa, &error);
      const bool rb = lumarc::ArtCheck_Frame(b, pb, e.index, f, &fb, &error);
      if (ra && rb && fa != fb) {
        std::fprintf(stderr, "asset_check: archive: %s frame %d differs from the art\n", e.name, f);
        same = false;
        break;
      }
    }
  }
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder, archive, sheet, only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--archive" || a == "--sheet" || a == "--only") && i + 1 < argc) {
      (a == "--archive" ? archive : a == "--sheet" ? sheet : only) = argv[++i];
    } else if (folder.empty() && a.rfind("--", 0) != 0) {
      folder = a;
    } else {
      std::fprintf(stderr, "usage: asset_check <art folder> [--archive <file>] [--sheet <out.png>] [--only <name>]\n");
      return 2;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: asset_check <art folder> [--archive <file>] [--sheet <out.png>] [--only <name>]\n");
    return 2;
  }
  lumarc::ArtSet set;
  std::string error;
  if (!lumarc::Art_Convert(folder, &set, &error)) {
    std::fprintf(stderr, "asset_check: %s\n", error.c_str());
    return 1;
  }
  std::printf("%5s  %-20s %9s %8s %6s\n", "index", "sprite", "size", "origin", "frames");
  for (size_t i = 0; i < set.sprites.size(); ++i) {
    const lumarc::SpriteSpec& s = set.sprites[i];
    if (!s.present) continue;
    std::printf("%5zu  %-20s %4d x%3d %3d,%3d %6zu\n", i, s.name.value_or("").c_str(), s.width, s.height, s.xOrigin,
                s.yOrigin, s.frames.size());
  }
  bool ok = Check("art", set);
  if (!archive.empty()) {
    std::vector<uint8_t> bytes;
    lumarc::ArtSet built;
    if (!ReadFile(archive, &bytes)) {
      std::fprintf(stderr, "asset_check: %s: cannot be read\n", archive.c_str());
      ok = false;
    } else if (!lumarc::ArtCheck_ReadArchive(bytes, &built, &error)) {
      std::fprintf(stderr, "asset_check: %s: %s\n", archive.c_str(), error.c_str());
      ok = false;
    } else {
      ok = Check("archive", built) && SameFrames(set, built) && ok;
    }
  }
  if (!sheet.empty()) {
    std::vector<uint8_t> png;
    if (!lumarc::ArtCheck_ContactSheet(set, only, &png, &error) || !WriteFile(sheet, png)) {
      std::fprintf(stderr, "asset_check: contact sheet %s: %s\n", sheet.c_str(), error.empty() ? "write failed" : error.c_str());
      ok = false;
    }
  }
  std::printf("%s\n", ok ? "asset_check: all sprites pass" : "asset_check: FAILED");
  return ok ? 0 : 1;
}
