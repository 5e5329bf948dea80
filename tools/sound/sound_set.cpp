/*
 * Renders scores to samples, packs them as WAV or Ogg Vorbis bytes and writes the results to a
 * folder. BuildSoundSet loads the scores and runs MakeSoundFile on each before it touches the
 * output folder, so a score that fails leaves the earlier output as it was. It then writes the
 * sound files, clears stale tracks and writes the list last, by which time the files it names are
 * in place.
 */
#include "tools/sound/sound_set.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tools/sound/ogg_vorbis_writer.h"

namespace tsynth {

namespace {

namespace fs = std::filesystem;

// Tracks carry serial numbers of their own, fixed by their number.
constexpr uint32_t kSerialBase = 0x54570000u;

// Pads to at least two digits: 3 gives 03, and 120 stays 120.
std::string TwoDigits(int32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

}  // namespace

bool MakeSoundFile(const Score& score, SoundFile* out, std::string* error) {
  out->isTrack = score.isTrack;
  out->index = score.index;
  out->name = score.name;
  out->samples = Render(score);
  if (out->samples.empty()) {
    *error = score.fileName + ": renders no sound";
    return false;
  }
  if (!score.isTrack) {
    out->path = score.name + ".wav";
    out->bytes = WaveImage(out->samples);
    return true;
  }
  out->path = "music/" + TwoDigits(score.index) + "-" + score.name + ".ogg";
  // Track 3 gets serial 0x54570003, the same on each run.
  return EncodeOggVorbis(out->samples, Channels(score), kSampleRate, kSerialBase + static_cast<uint32_t>(score.index), score.name,
                         &out->bytes, error);
}

bool BuildSoundSet(const std::string& scoreFolder, const std::string& outFolder, std::vector<SoundFile>* made,
                   std::string* error) {
  std::vector<Score> scores;
  if (!LoadScores(scoreFolder, &scores, error)) return false;
  std::vector<SoundFile> files(scores.size());
  for (size_t i = 0; i < scores.size(); ++i) {
    if (!MakeSoundFile(scores[i], &files[i], error)) return false;
  }
  const fs::path root(outFolder);
  std::error_code ec;
  fs::create_directories(root / "music", ec);
  if (ec) {
    *error = (root / "music").string() + ": " + ec.message();
    return false;
  }
  auto write = [&](const fs::path& path, const void* data, size_t size) {
    // Written aside and renamed, so a failed run never leaves half a file under the real name.
    const fs::path part = path.string() + ".part";
    {
      // The inner block closes the stream before the rename: the buffered bytes must reach the
      // file first, and Windows will not rename a file that is open this way.
      std::ofstream o(part, std::ios::binary | std::ios::trunc);
      o.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
      if (!o) {
        *error = part.string() + ": cannot be written";
        return false;
      }
    }
    fs::rename(part, path, ec);
    if (ec) {
      *error = path.string() + ": " + ec.message();
      return false;
    }
    return true;
  };
  for (const SoundFile& f : files) {
    if (!write(root / f.path, f.bytes.data(), f.bytes.size())) return false;
  }
  // The game numbers whatever Ogg files the music folder holds: one left from a renamed or removed
  // score would shift every track after it.
  for (const fs::directory_entry& e : fs::directory_iterator(root / "music", ec)) {
    if (e.path().extension() != ".ogg") continue;
    const std::string relative = "music/" + e.path().filename().string();
    // This made is a local flag that hides the made parameter until the loop body ends.
    bool made = false;
    for (const SoundFile& f : files) made = made || f.path == relative;
    if (!made) fs::remove(e.path(), ec);
  }
  const std::string list = SoundList(files);
  if (!write(root / "sounds.txt", list.data(), list.size())) return false;
  // Moving empties files, so this comes after the last use of it.
  if (made != nullptr) *made = std::move(files);
  return true;
}

}  // namespace tsynth
