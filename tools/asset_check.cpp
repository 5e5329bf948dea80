// asset_check: converts the game's art folder, checks every sprite against the game's table
// (and, given an archive, the sprites that archive carries), prints the table and writes a
// contact sheet of every frame. Given the rendered sounds, it also measures the loudest stacks a
// fight plays over its music and fails when one peaks above -1 dBFS.
//
//   asset_check <art folder> [--archive <file>] [--sheet <out.png>] [--only <name part>]
//               [--sounds <soundsynth output folder>]
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/art_check.h"
#include "tools/art_convert.h"
#include "tools/sound/headroom.h"
#include "tools/sound/sound_list.h"

namespace {

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Writes to a ".part" file beside the target and renames it at the end, so a write reported as
// failed leaves an existing file at the path as it was.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".part";
  {
    // The inner block ends the stream's life before the rename, so buffered bytes are flushed and
    // the file is closed by then.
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
  // Both sets are decoded to pages first and compared frame by frame, so the two may pack or
  // compress their pages differently and still match.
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
        // One report per sprite is enough: if frames 1 and 3 differ, only frame 1 is named, and
        // the loop goes on with the next sprite.
        break;
      }
    }
  }
  return same;
}

// The 16-bit samples of a WAV image's data chunk (every channel, interleaved).
bool WaveSamples(const std::vector<uint8_t>& b, std::vector<int16_t>* out) {
  // WAV numbers are little-endian, so the bytes are joined by hand whatever the host's order. The
  // caller must make sure that four bytes exist at the offset.
  auto u32 = [&](size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
  };
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
    return false;
  // Walks the RIFF chunks, which start after the 12-byte file header. Each has a 4-byte id, a
  // 4-byte size and then its payload; chunks other than "data" are skipped.
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = u32(at + 4);
    // The loop condition guarantees at + 8 <= b.size(), so this subtraction cannot wrap. A chunk
    // that claims more bytes than remain ends the search with false.
    if (size > b.size() - at - 8) return false;
    if (std::string(b.begin() + long(at), b.begin() + long(at) + 4) == "data") {
      out->resize(size / 2);
      // Low byte first: bytes 01 80 join to 0x8001, which as a signed sample is -32767. An odd
      // last byte is dropped by the size / 2 above.
      for (size_t i = 0; i < out->size(); ++i) (*out)[i] = int16_t(b[at + 8 + 2 * i] | b[at + 9 + 2 * i] << 8);
      return true;
    }
    // Chunks are padded to an even length and the pad byte is not counted in the size: a 5-byte
    // payload moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return false;
}

// The largest sample of a decoded Ogg Vorbis file, against full scale; negative when it cannot be read.
double OggPeak(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return -1.0;
  OggVorbis_File vf;
  if (ov_open(file, &vf, nullptr, 0) != 0) {
    // A failed ov_open leaves the file with the caller. After a successful one the decoder owns
    // it, and ov_clear closes it below.
    std::fclose(file);
    return -1.0;
  }
  int32_t peak = 0;
  std::vector<int16_t> block(4096);
  int bitstream = 0;
  long n = 0;
  // Tremor's ov_read gives 16-bit samples and returns a count of bytes, hence n / 2 samples. Zero
  // is the end of the stream and a negative value an error, which makes the whole file count as
  // unreadable.
  while ((n = ov_read(&vf, reinterpret_cast<char*>(block.data()), int(block.size() * 2), &bitstream)) > 0) {
    // Widened to 32 bits before abs, because 32768, the magnitude of the lowest sample, does not
    // fit in int16_t. That sample gives a peak of exactly 1.0.
    for (long i = 0; i < n / 2; ++i) peak = std::max(peak, std::abs(int32_t(block[size_t(i)])));
  }
  ov_clear(&vf);
  return n < 0 ? -1.0 : peak / 32768.0;
}

// The fight's stacks over the loudest track; prints them and answers whether all stay below -1 dBFS.
bool CheckHeadroom(const std::string& folder) {
  std::vector<tsynth::SoundFile> files;
  std::string error;
  if (!tsynth::ReadSoundFolder(folder, &files, &error)) {
    std::fprintf(stderr, "asset_check: sounds: %s\n", error.c_str());
    return false;
  }
  // Effects are kept as samples under their names, for MeasureStacks to look up. Tracks are
  // reduced to one number, the highest peak among them.
  std::map<std::string, std::vector<int16_t>> effects;
  double musicPeak = 0.0;
  std::string loudestTrack;
  for (const tsynth::SoundFile& f : files) {
    if (!f.isTrack) {
      if (!WaveSamples(f.bytes, &effects[f.name])) {
        std::fprintf(stderr, "asset_check: sounds: %s is not a 16-bit WAV\n", f.path.c_str());
        return false;
      }
      continue;
    }
    const double peak = OggPeak(folder + "/" + f.path);
    if (peak < 0) {
      std::fprintf(stderr, "asset_check: sounds: %s cannot be decoded\n", f.path.c_str());
      return false;
    }
    // Strictly greater, so among equally loud tracks the first in the list is the one named.
    if (peak > musicPeak) {
      musicPeak = peak;
      loudestTrack = f.name;
    }
  }
  std::vector<tsynth::StackPeak> peaks;
  if (!tsynth::MeasureStacks(tsynth::FightStacks(), effects, musicPeak, tsynth::kDefaultMusicGain, &peaks, &error)) {
    std::fprintf(stderr, "asset_check: sounds: %s\n", error.c_str());
    return false;
  }
  constexpr double kCeilingDb = -1.0;
  std::printf("loudest track %s: %.2f dBFS, %.2f dBFS at the default music volume\n", loudestTrack.c_str(),
              tsynth::PeakDb(musicPeak), tsynth::PeakDb(musicPeak * tsynth::kDefaultMusicGain));
  bool ok = true;
  for (const tsynth::StackPeak& p : peaks) {
    const double db = tsynth::PeakDb(p.peak);
    std::printf("%7.2f dBFS  %-44s %s\n", db, p.what.c_str(), p.loudest.c_str());
    // A stack at exactly -1 dBFS, about 0.891 of full scale, still passes. The loop carries on
    // after a failure so that every stack is printed.
    if (db > kCeilingDb) {
      std::fprintf(stderr, "asset_check: sounds: %s peaks at %.2f dBFS, above %.0f dBFS\n", p.what.c_str(), db,
                   kCeilingDb);
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder, archive, sheet, only, sounds;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last, without its value, fails this test and the next one, which refuses a
    // leading "--", and so ends in the usage message. A second folder ends there too.
    if ((a == "--archive" || a == "--sheet" || a == "--only" || a == "--sounds") && i + 1 < argc) {
      (a == "--archive" ? archive : a == "--sheet" ? sheet : a == "--only" ? only : sounds) = argv[++i];
    } else if (folder.empty() && a.rfind("--", 0) != 0) {
      folder = a;
    } else {
      std::fprintf(stderr,
                   "usage: asset_check <art folder> [--archive <file>] [--sheet <out.png>] [--only <name>] [--sounds "
                   "<folder>]\n");
      return 2;
    }
  }
  if (folder.empty()) {
    std::fprintf(
        stderr,
        "usage: asset_check <art folder> [--archive <file>] [--sheet <out.png>] [--only <name>] [--sounds <folder>]\n");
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
    // Unused indices are skipped, but the printed number stays the sprite's index in the set, not
    // a running count.
    if (!s.present) continue;
    std::printf("%5zu  %-20s %4d x%3d %3d,%3d %6zu\n", i, s.name.value_or("").c_str(), s.width, s.height, s.xOrigin,
                s.yOrigin, s.frames.size());
  }
  // From here on failures only clear ok, so one run reports on the art, the archive, the sheet and
  // the sounds together.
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
      // The frames are compared only once the archive's own sprites pass. The earlier result comes
      // last, so bad art does not keep the archive from being checked.
      ok = Check("archive", built) && SameFrames(set, built) && ok;
    }
  }
  if (!sheet.empty()) {
    std::vector<uint8_t> png;
    // The sheet is made even when checks have failed, which lets the faulty frames be looked at.
    if (!lumarc::ArtCheck_ContactSheet(set, only, &png, &error) || !WriteFile(sheet, png)) {
      std::fprintf(stderr, "asset_check: contact sheet %s: %s\n", sheet.c_str(),
                   error.empty() ? "write failed" : error.c_str());
      ok = false;
    }
  }
  // CheckHeadroom stands first so that it runs, and prints its table, even when ok is already
  // false.
  if (!sounds.empty()) ok = CheckHeadroom(sounds) && ok;
  std::printf("%s\n",
              ok ? (sounds.empty() ? "asset_check: all sprites pass" : "asset_check: all sprites and sounds pass")
                 : "asset_check: FAILED");
  // Exit codes: 0 when everything passed, 1 for a failed conversion or check, 2 for wrong
  // arguments.
  return ok ? 0 : 1;
}
