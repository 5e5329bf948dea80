// worldcheck: refuses a room file that breaks the world's rules, and replays or plans the route.
//   worldcheck <EXPLORE.ini> [--route <route.txt>]   checks the world, then replays the route
//   worldcheck <EXPLORE.ini> --plan <route.txt>      writes a route from the start to the exit
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/world/world.h"
#include "tools/world/world_check.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: worldcheck <EXPLORE.ini> [--route <route.txt>]\n"
               "       worldcheck <EXPLORE.ini> --plan <route.txt>\n");
  // Status 2 marks a wrong command line; main returns 1 when reading, checking, planning, writing
  // or replaying fails.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // argc counts the program name: 2 is the room file alone, 4 adds an option and its route path,
  // so argv[2] and argv[3] exist only at 4.
  if (argc != 2 && argc != 4) return Usage();
  const std::string option = argc == 4 ? argv[2] : "";
  if (argc == 4 && option != "--route" && option != "--plan") return Usage();
  std::string text;
  if (!worldtool::ReadFile(argv[1], &text)) {
    std::fprintf(stderr, "worldcheck: cannot read %s\n", argv[1]);
    return 1;
  }
  worldtool::World world;
  std::vector<std::string> errors;
  worldtool::ReadIni(text, &world, &errors);
  // The assignment replaces the whole list, so the check runs only when reading left no errors to
  // lose.
  if (errors.empty()) errors = worldtool::CheckWorld(world);
  for (const std::string& e : errors) std::fprintf(stderr, "worldcheck: %s\n", e.c_str());
  if (!errors.empty()) {
    std::fprintf(stderr, "worldcheck: %s: the world is refused (%zu problems)\n", argv[1], errors.size());
    return 1;
  }
  if (option == "--plan") {
    std::string error;
    const std::string route = worldtool::PlanRoute(world, &error);
    // An empty route means planning failed; returning before the write leaves an earlier route
    // file as it was.
    if (route.empty()) {
      std::fprintf(stderr, "worldcheck: no route: %s\n", error.c_str());
      return 1;
    }
    if (!worldtool::WriteFile(argv[3], "; The play-through: the room, then the presses made in it.\n" + route)) {
      std::fprintf(stderr, "worldcheck: cannot write %s\n", argv[3]);
      return 1;
    }
  }
  // This covers --plan too: the file just written is read back and replayed, so a planned route
  // that misses the exit still ends with status 1, though its file stays on disk.
  if (argc == 4) {
    std::string route;
    if (!worldtool::ReadFile(argv[3], &route)) {
      std::fprintf(stderr, "worldcheck: cannot read %s\n", argv[3]);
      return 1;
    }
    const worldtool::RouteResult r = worldtool::ReplayRoute(world, route);
    for (const std::string& e : r.errors) std::fprintf(stderr, "worldcheck: %s\n", e.c_str());
    if (!r.reachedExit) return 1;
    std::printf("worldcheck: the route reaches the exit: %d presses, %d fights, %d room entries\n", r.presses, r.fights,
                r.rooms);
  }
  std::printf("worldcheck: %s passes\n", argv[1]);
  return 0;
}
