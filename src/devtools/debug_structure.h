// What a debugger learns first: the game's structure (code units with their bytecode, objects and
// their event handlers, scripts, names, room and instance creation code, timelines) and the
// debug-information image loaded beside the game. Code places go out as code handles
// (debug_wire.h), never as addresses.
#pragma once
#include <cstdint>

class IBuffer;
class kwSocket;

constexpr uint32_t kDebugStructureVersion = 8;
constexpr uint32_t kDebugOsType = 0;

// Command 2 and command 21 (whose reply has no command word).
void Debug_SendGameStructure(kwSocket* connection, IBuffer* reply);
void Debug_SendKWDebug(kwSocket* connection, IBuffer* reply);

// The whole structure packet into the buffer from position 0, its length patched in.
void Debug_WriteGameStructure(IBuffer* out);

// The sections, each appended at the buffer's position.
void Debug_WriteCodeUnits(IBuffer* out);
void Debug_WriteObjects(IBuffer* out);
void Debug_WriteScripts(IBuffer* out);
void Debug_WriteNames(IBuffer* out);
void Debug_WriteRoomCode(IBuffer* out);
void Debug_WriteTimelines(IBuffer* out);
