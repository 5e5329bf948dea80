// The list plumbing the room code shares.
#pragma once

#include "room/room.h"

class CInstance;

// Unlinks the instance from the room list that holds it and deletes it (the id map is the caller's).
void Room_DeleteLinkedInstance(Room* room, CInstance* instance);
