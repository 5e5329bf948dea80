// The world's rules as the game plays them, on a model of its own: one room at a time, rebuilt from
// the file on every entry; the explorer steps, pushes bricks one cell into cells with nothing in
// them, takes treasures, opens the world map at doorways and meets monsters; lines of two or more
// bricks closed by walls break after every push. worldcheck refuses a world that breaks the rules or
// hides a treasure, a doorway, a monster or the exit; it replays the play-through route and can plan
// one.
#pragma once
#include <string>
#include <vector>

#include "tools/world/world.h"

namespace worldtool {

// Every problem of the world, each as one line; empty when the world passes.
std::vector<std::string> CheckWorld(const World& world);

struct RouteResult {
  bool reachedExit = false;
  int presses = 0;  // explorer presses, map choices and treasure confirmations
  int fights = 0;
  std::vector<int> fightMonsters;  // the monster of each fight, in the route's order
  int rooms = 0;  // room entries, the start room included
  std::vector<std::string> errors;
};

// A route is lines "X Y: tokens" naming the room the explorer is in when the line begins; tokens
// L R U D (a press of a direction), "fight" (the press before met a monster and the fight is won),
// "A" (the press before took a treasure; the treasure screen is closed), "map X Y" (the press before
// reached a doorway; the cursor goes to room X Y, which is chosen). ';' starts a comment.
struct RouteLine {
  int lineNo = 0;
  int roomX = 0, roomY = 0;
  std::vector<std::string> tokens;  // "map X Y" is one token
};
bool ParseRoute(const std::string& route, std::vector<RouteLine>* lines, std::string* error);

// Replays a route on the model, from the start to the exit.
RouteResult ReplayRoute(const World& world, const std::string& route);

// A route from the start through every treasure and monster 18 to the exit, in the replay's form;
// empty with *error set when none is found.
std::string PlanRoute(const World& world, std::string* error);

}  // namespace worldtool
