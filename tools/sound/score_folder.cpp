/*
 * Loads a folder of scores in two passes, effects from the folder itself and then tracks from its
 * "music" subfolder. Each file is read whole, parsed with ParseScore and held against its place
 * and file name. The collected scores are then sorted by kind and index, which CheckRun relies on
 * to find gaps and duplicates. The first fault ends the load, and `out` may then hold part of the
 * scores.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/sound/score.h"

namespace tsynth {

namespace {

namespace fs = std::filesystem;

bool ReadText(const fs::path& path, std::string* out) {
  // Binary mode keeps the bytes as they are; a '\r' before a line break does no harm, as the
  // parser's >> skips it as whitespace.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

std::string TwoDigits(int32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

std::vector<fs::path> ScoresIn(const fs::path& folder) {
  std::vector<fs::path> paths;
  std::error_code ec;
  // A missing folder counts as empty, so a project without "music" simply has no tracks.
  if (!fs::is_directory(folder, ec)) return paths;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    if (e.is_regular_file() && e.path().extension() == ".score") paths.push_back(e.path());
  }
  // Directory order is unspecified; sorting makes the files load, and the first fault appear, in
  // the same order each time.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Needs scores sorted by index within their kind. Indices 0, 1, 1 fail at the second 1, where 2 is
// expected; no scores of the kind at all is fine.
bool CheckRun(const std::vector<Score>& scores, bool tracks, std::string* error) {
  int32_t expected = 0;
  for (const Score& s : scores) {
    if (s.isTrack != tracks) continue;
    if (s.index != expected) {
      *error = s.fileName + ": " + (tracks ? "track " : "sound ") + std::to_string(s.index) + " where " +
               std::to_string(expected) + " comes next (numbers run from 0 without a gap)";
      return false;
    }
    ++expected;
  }
  return true;
}

}  // namespace

bool LoadScores(const std::string& folder, std::vector<Score>* out, std::string* error) {
  out->clear();
  const fs::path root(folder);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    *error = folder + ": no such folder";
    return false;
  }
  for (int pass = 0; pass < 2; ++pass) {
    const bool tracks = pass == 1;
    for (const fs::path& p : ScoresIn(tracks ? root / "music" : root)) {
      std::string text;
      if (!ReadText(p, &text)) {
        *error = p.string() + ": cannot be read";
        return false;
      }
      Score s;
      if (!ParseScore(text, p.string(), &s, error)) return false;
      const std::string stem = p.stem().string();
      // Track 3 named "cave" must be in 03-cave.score, an effect named "cave" in cave.score.
      const std::string expected = tracks ? TwoDigits(s.index) + "-" + s.name : s.name;
      if (s.isTrack != tracks) {
        *error = p.string() + (tracks ? ": a 'sound' among the tracks" : ": a 'track' among the effects");
        return false;
      }
      if (stem != expected) {
        *error = p.string() + ": the file should be named " + expected + ".score";
        return false;
      }
      out->push_back(std::move(s));
    }
  }
  // Effect file names carry no index, so path order isn't index order. Equal indices keep their
  // path order, so CheckRun names the later file of a duplicate pair.
  std::stable_sort(out->begin(), out->end(), [](const Score& a, const Score& b) {
    if (a.isTrack != b.isTrack) return !a.isTrack;
    return a.index < b.index;
  });
  return CheckRun(*out, false, error) && CheckRun(*out, true, error);
}

}  // namespace tsynth
