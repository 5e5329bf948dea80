// game_archive: builds the game's archive from its manifest, game/assets/archive.txt, supplying the
// chunks the manifest marks "supplied": the sprites with their regions and pages, the sounds with
// their data, and the script table of game/scripts.list. The sounds are the rendered effects of the
// sound folder (soundsynth's output, read through its sounds.txt); its tracks become the music
// folder beside the program.
//   game_archive <assets folder> <scripts.list> -sounds <sound folder> -o <archive> -music <program folder>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/archive_manifest.h"
#include "tools/archive_writer.h"
#include "tools/art_set.h"
#include "tools/art_convert.h"
#include "tools/sound/sound_list.h"

namespace {

namespace fs = std::filesystem;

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


// The archive's sound table, sounds.txt of the assets: "index name" lines ('#' starts a comment),
// indices from 0 without gaps.
bool ReadSoundNames(const std::string& path, std::vector<std::string>* out, std::string* error) {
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
    int index = 0;
    std::string name, rest;
    if (!(words >> index)) continue;
    if (!(words >> name) || (words >> rest) || index != static_cast<int>(out->size())) {
      *error = path + ":" + std::to_string(number) + ": expected \"" + std::to_string(out->size()) + " <name>\"";
      return false;
    }
    out->push_back(name);
  }
  return true;
}

// The SOND and AUDO chunks: sound i is the rendered effect i and plays AUDO entry i (WAV data,
// kind 0, volume 1, group 0). The rendered effects must be the table's sounds, in its order.
bool MakeSounds(const std::vector<std::string>& names, const std::vector<tsynth::SoundFile>& rendered,
                std::vector<lumarc::SoundSpec>* sounds, std::vector<lumarc::AudioDataSpec>* data, std::string* error) {
  std::vector<const tsynth::SoundFile*> effects;
  for (const tsynth::SoundFile& f : rendered) {
    if (!f.isTrack) effects.push_back(&f);
  }
  if (effects.size() != names.size()) {
    *error = "the sound folder holds " + std::to_string(effects.size()) + " effects, the archive's table names " +
             std::to_string(names.size());
    return false;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const tsynth::SoundFile& e = *effects[i];
    if (e.name != names[i] || fs::path(e.path).extension() != ".wav") {
      *error = "sound " + std::to_string(i) + " is " + names[i] + " in the archive's table but " + e.name + " (" +
               e.path + ") in the sound folder";
      return false;
    }
    lumarc::SoundSpec s;
    s.name = names[i];
    s.kind = 0;
    s.extension = ".wav";
    s.fileName = names[i] + ".wav";
    s.volume = 1.0f;
    s.pitch = 1.0f;
    s.group = 0;
    s.audioIndex = static_cast<int32_t>(i);
    sounds->push_back(s);
    lumarc::AudioDataSpec d;
    d.data = e.bytes;
    data->push_back(std::move(d));
  }
  return true;
}

// Copies the rendered tracks into <program folder>/music (made when missing) and removes any other
// Ogg file there: the game numbers its tracks by the sorted names of the folder.
bool WriteMusic(const std::vector<tsynth::SoundFile>& rendered, const std::string& programFolder, std::string* error) {
  std::error_code ec;
  const fs::path music = fs::path(programFolder) / "music";
  fs::create_directories(music, ec);
  if (ec) {
    *error = "cannot make " + music.string() + ": " + ec.message();
    return false;
  }
  std::set<std::string> written;
  for (const tsynth::SoundFile& f : rendered) {
    if (!f.isTrack) continue;
    const fs::path to = music / fs::path(f.path).filename();
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    if (!out) {
      *error = "cannot write " + to.string();
      return false;
    }
    written.insert(to.filename().string());
  }
  std::vector<fs::path> stale;
  for (const fs::directory_entry& e : fs::directory_iterator(music, ec)) {
    if (e.path().extension() == ".ogg" && written.count(e.path().filename().string()) == 0) stale.push_back(e.path());
  }
  if (ec) {
    *error = "cannot list " + music.string() + ": " + ec.message();
    return false;
  }
  for (const fs::path& p : stale) {
    if (!fs::remove(p, ec) && ec) {
      *error = "cannot remove " + p.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9 || std::strcmp(argv[3], "-sounds") != 0 || std::strcmp(argv[5], "-o") != 0 ||
      std::strcmp(argv[7], "-music") != 0) {
    std::fprintf(stderr,
                 "usage: game_archive <assets folder> <scripts.list> -sounds <sound folder> -o <archive> "
                 "-music <program folder>\n");
    return 2;
  }
  const std::string assets = argv[1];
  const char* archivePath = argv[6];
  std::string error;
  lumarc::ArtSet art;
  std::vector<std::string> soundNames;
  std::vector<tsynth::SoundFile> rendered;
  std::vector<lumarc::SoundSpec> sounds;
  std::vector<lumarc::AudioDataSpec> audioData;
  std::vector<lumarc::ScriptSpec> scripts;
  if (!MakeArt(assets, &art, &error) || !ReadSoundNames(assets + "/sounds.txt", &soundNames, &error) ||
      !tsynth::ReadSoundFolder(argv[4], &rendered, &error) ||
      !MakeSounds(soundNames, rendered, &sounds, &audioData, &error) || !ReadScripts(argv[2], &scripts, &error)) {
    std::fprintf(stderr, "game_archive: %s\n", error.c_str());
    return 1;
  }

  const lumarc::ChunkSupplier supplier = [&](const std::string& tag, lumarc::ArchiveWriter* w, std::string* why) {
    if (tag == "SPRT") {
      w->Sprites(art.sprites);
    } else if (tag == "TPAG") {
      w->TexturePages(art.regions);
    } else if (tag == "TXTR") {
      w->Textures(art.textures);
    } else if (tag == "SOND") {
      w->Sounds(sounds);
    } else if (tag == "AUDO") {
      w->AudioData(audioData);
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
  std::ofstream out(archivePath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(built.bytes.data()), static_cast<std::streamsize>(built.bytes.size()));
  if (!out) {
    std::fprintf(stderr, "game_archive: cannot write %s\n", archivePath);
    return 1;
  }
  if (!WriteMusic(rendered, argv[8], &error)) {
    std::fprintf(stderr, "game_archive: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
