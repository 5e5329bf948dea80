// Copying an instance's whole state into another: persistent instances carried from room to room,
// running copies of rooms that hold instances, and instance_copy.
#pragma once

class CInstance;

// Makes `instance` a copy of `source`: leaves its object's lists, then copies the id, the image,
// position and motion fields, the box, the flags, the object binding (joining the object's lists
// when joinLists and bound), the alarms, every variable, the path and timeline state, the creation
// codes and the layer. Not copied: the physics body, the previous object, the on-a-layer flag, the
// creation serial, the path origin and the list links. The carried-over mark is cleared.
void Instance_CopyFrom(CInstance* instance, const CInstance* source, bool joinLists);
