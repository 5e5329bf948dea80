// soundsynth: renders the game's scores into its sound files.
//   soundsynth <score folder> -o <out folder> [--levels]
// writes <name>.wav per effect, music/NN-<name>.ogg per track and sounds.txt (what was made, in
// order); --levels also prints each file's length, peak, loudness and loop step.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/sound/sound_set.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: soundsynth <score folder> -o <out folder> [--levels]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string in, out;
  bool levels = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--levels") == 0) {
      levels = true;
    } else if (argv[i][0] != '-' && in.empty()) {
      in = argv[i];
    } else {
      return Usage();
    }
  }
  if (in.empty() || out.empty()) return Usage();
  std::vector<tsynth::SoundFile> made;
  std::string error;
  if (!tsynth::BuildSoundSet(in, out, &made, &error)) {
    std::fprintf(stderr, "soundsynth: %s\n", error.c_str());
    return 1;
  }
  if (levels) {
    std::printf("%-28s %7s %8s %8s %8s %6s %6s\n", "file", "seconds", "peak dB", "rms dB", "bytes", "step", "loop");
    for (const tsynth::SoundFile& f : made) {
      const tsynth::Levels l = tsynth::MeasureLevels(f.samples, f.isTrack ? 2 : 1);
      std::printf("%-28s %7.3f %8.2f %8.2f %8zu %6d %6d\n", f.path.c_str(), l.seconds, l.peakDb, l.rmsDb, f.bytes.size(),
                  l.largestStep, f.isTrack ? l.loopStep : 0);
    }
  }
  return 0;
}
