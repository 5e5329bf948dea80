/*
 * Turns a set of sounds into the text of a list and reads such a list back. SoundList prints one
 * line per entry in the order given; ReadSoundFolder parses those lines, checks their order and
 * loads the bytes of each file they name. Reading stops at the first bad line, with its place in
 * the error text, and leaves the entries before it in the output.
 */
#include "tools/sound/sound_list.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tsynth {

std::string SoundList(const std::vector<SoundFile>& files) {
  std::ostringstream list;
  for (const SoundFile& f : files) {
    list << (f.isTrack ? "track " : "sound ") << f.index << ' ' << f.name << ' ' << f.path << '\n';
  }
  return list.str();
}

bool ReadSoundFolder(const std::string& folder, std::vector<SoundFile>* out, std::string* error) {
  out->clear();
  const std::filesystem::path root(folder);
  const std::filesystem::path listPath = root / "sounds.txt";
  std::ifstream list(listPath);
  if (!list) {
    *error = listPath.string() + ": cannot be read";
    return false;
  }
  // The next index due, sounds in slot 0 and tracks in slot 1. Sound 0, sound 1, track 0 passes;
  // sound 0, sound 2 fails because 1 was due.
  int32_t next[2] = {0, 0};
  int32_t number = 0;
  for (std::string line; std::getline(list, line);) {
    ++number;
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string kind, rest;
    SoundFile f;
    const std::string where = listPath.string() + ":" + std::to_string(number) + ": ";
    if (!(words >> kind >> f.index >> f.name >> f.path) || (words >> rest) || (kind != "sound" && kind != "track")) {
      *error = where + "expected 'sound|track <index> <name> <file>'";
      return false;
    }
    f.isTrack = kind == "track";
    if ((!f.isTrack && next[1] > 0) || f.index != next[f.isTrack ? 1 : 0]) {
      *error = where + kind + " " + std::to_string(f.index) + " out of order";
      return false;
    }
    ++next[f.isTrack ? 1 : 0];
    if (f.path.find("..") != std::string::npos || f.path.front() == '/') {
      *error = where + "the file must lie inside the folder";
      return false;
    }
    std::ifstream in(root / f.path, std::ios::binary);
    if (!in) {
      *error = where + (root / f.path).string() + " cannot be read";
      return false;
    }
    f.bytes.assign(std::istreambuf_iterator<char>(in), {});
    out->push_back(std::move(f));
  }
  return true;
}

}  // namespace tsynth
