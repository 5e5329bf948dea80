// The passes the exploration's environment runs over the explore objects and the effects: logic once
// a step, drawing once a frame in the order of a priority queue.
#pragma once
#include <vector>

namespace gameworld {

// User event 0 of every effect, then of every explore object; then user event 1 of both the same way.
void ExploreLogicPass();
// User event 2 of every explore object and effect, highest priority first: an object's `z` less its
// `y` (tiles, bricks, walls, the item, then the explorer and the monster by row), effects at -1000.
// `order`, when given, receives the ids in the order they were drawn.
void ExploreDrawPass(std::vector<double>* order = nullptr);

}  // namespace gameworld
