// The rooms' share of the process: the ROOM chunk reader and the rooms' reset step, the room order
// from the header, the running room's slots of the world, the room names for constants, the rooms'
// collector roots and runner globals, the room variables and the game, action and layer builtins.
#pragma once
#include "runtime/subsystem_record.h"

extern const SubsystemRecord kRoomSubsystem;
