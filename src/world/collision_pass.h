// The step's collision pass: the collision events of every overlapping pair of instances whose
// objects have a collision event with each other, and solid pairs put back where they were. With
// the collision-tree option it searches the tree from the instances that moved or met something;
// without it it walks the object pairs of the collision pair table.
#pragma once

void HandleCollision();
