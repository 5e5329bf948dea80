// game_archive: builds the game's archive from its manifest, game/assets/archive.txt, supplying the
// chunks the manifest marks "supplied": the sprites with their regions and pages, the sounds with
// their data, and the script table of game/scripts.list. It also writes the music folder.
//   game_archive <assets folder> <scripts.list> -o <archive> -music <program folder>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/archive_manifest.h"
#include "tools/archive_writer.h"
#include "tools/art_set.h"
#include "tools/art_convert.h"
#include "tools/placeholder_sound.h"

namespace {

// The art the archive carries: the text-grid sprites of the art folder.
bool MakeArt(const std::string& assets, lumarc::ArtSet* art, std::string* error) {
  return lumarc::Art_Convert(assets + "/art", art, error);
}

// The script table: every "script <index> <name> <argument count>" line at its index, code = index.
bool ReadScripts(const std::string& path, std::vector<lumarc::ScriptSpec>* out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, name;
    int index = -1;
    if (!(words >> kind) || kind != "script") continue;
    if (!(words >> index >> name) || index < 0 || index > 99999) {
      *error = path + ": a script line without index and name: " + line;
      return false;
    }
    if (out->size() <= static_cast<size_t>(index)) {
      lumarc::ScriptSpec empty;
      empty.present = false;
      out->resize(static_cast<size_t>(index) + 1, empty);
    }
    lumarc::ScriptSpec& s = (*out)[static_cast<size_t>(index)];
    s.present = true;
    s.name = name;
    s.code = static_cast<uint32_t>(index);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7 || std::strcmp(argv[3], "-o") != 0 || std::strcmp(argv[5], "-music") != 0) {
    std::fprintf(stderr, "usage: game_archive <assets folder> <scripts.list> -o <archive> -music <program folder>\n");
    return 2;
  }
  const std::string assets = argv[1];
  std::string error;
  lumarc::ArtSet art;
  std::vector<std::string> soundNames;
  std::vector<lumarc::ScriptSpec> scripts;
  if (!MakeArt(assets, &art, &error) || !lumarc::SoundNames_Read(assets + "/sounds.txt", &soundNames, &error) ||
      !ReadScripts(argv[2], &scripts, &error)) {
    std::fprintf(stderr, "game_archive: %s\n", error.c_str());
    return 1;
  }
  const lumarc::SoundSet sounds = lumarc::PlaceholderSounds_Make(soundNames);

  const lumarc::ChunkSupplier supplier = [&](const std::string& tag, lumarc::ArchiveWriter* w, std::string* why) {
    if (tag == "SPRT") {
      w->Sprites(art.sprites);
    } else if (tag == "TPAG") {
      w->TexturePages(art.regions);
    } else if (tag == "TXTR") {
      w->Textures(art.textures);
    } else if (tag == "SOND") {
      w->Sounds(sounds.sounds);
    } else if (tag == "AUDO") {
      w->AudioData(sounds.data);
    } else if (tag == "SCPT") {
      w->Scripts(scripts);
    } else {
      *why = "nothing supplies it";
      return false;
    }
    return true;
  };
  lumarc::ArchiveWriter writer;
  lumarc::BuiltArchive built;
  if (!lumarc::Manifest_Read(assets, &writer, &error, &supplier) || !writer.Build(&built, &error)) {
    std::fprintf(stderr, "game_archive: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(built.bytes.data()), static_cast<std::streamsize>(built.bytes.size()));
  if (!out) {
    std::fprintf(stderr, "game_archive: cannot write %s\n", argv[4]);
    return 1;
  }
  if (!lumarc::PlaceholderMusic_Write(argv[6], &error)) {
    std::fprintf(stderr, "game_archive: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
