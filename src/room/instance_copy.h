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

class IBuffer;

// The instance's record in a saved game: 64 four-byte items (ids, image, position and motion, the
// box after a refresh, flags, alarms, path and timeline state, layer), then, when it has variable
// slots, their count and each value.
void Instance_Serialise(CInstance* instance, IBuffer* buffer);
// Reads a record back: binds the object (joining its lists when joinLists and not deactivated),
// stores every field, and reads all saved values so the buffer stays in step, keeping as many as
// the instance has slots. A different count is warned about on the debug console. False when the
// record ran out; what was read so far stays.
bool Instance_Deserialise(CInstance* instance, IBuffer* buffer, bool joinLists);
