// worldgen: writes the room file EXPLORE.ini from the room texts.
//   worldgen <folder> -o <EXPLORE.ini>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/world/world.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[2], "-o") != 0) {
    std::fprintf(stderr, "usage: worldgen <room text folder> -o <EXPLORE.ini>\n");
    return 2;
  }
  worldtool::World world;
  std::string error;
  if (!worldtool::ReadSources(argv[1], &world, &error)) {
    std::fprintf(stderr, "worldgen: %s\n", error.c_str());
    return 1;
  }
  if (!worldtool::WriteFile(argv[3], worldtool::WriteIni(world))) {
    std::fprintf(stderr, "worldgen: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
