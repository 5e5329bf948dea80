// Saved games: the whole running game (run state, globals, cameras, every running room with its
// tiles, layers and instances, the virtual keys) written into a buffer, and read back at the start
// of a step through a one-entry queue.
//
// Layout, every value little-endian through the buffer's typed writes:
//   header        s32 851, game id, current room index, pending room change, transition kind,
//                 score, show score, caption changed, score caption (string), lives, show lives,
//                 lives caption, health (f64), show health, health caption, cursor sprite,
//                 step counter, draw event enabled
//   globals       s32 n, n values, s32 m, m flag bytes as s32
//   cameras       the camera manager's block
//   rooms         s32 slot count, last instance id, last tile id; per slot s32 present and the block
//   virtual keys  the input's block (s32 851 first)
// A load is parsed whole into staging objects first and replaces the running game only when every
// part was read and checked; otherwise the debug console says so and nothing changes.
#pragma once
#include <cstdint>

class IBuffer;
class Room;

constexpr int32_t kSavedGameMagic = 851;

// Writes the saved game at the buffer's position; false for a null buffer.
bool GameSave_Write(IBuffer* buffer);
// game_save: the saved game as a file of the save area. False (and a debug-console line) when the
// file could not be written.
bool GameSave_ToFile(const char* name);
// game_save_buffer: into a buffer of the table at its position; false when there is no such buffer.
bool GameSave_ToBuffer(int32_t buffer);

// A room's block and its reader. The reader fills a fresh room that nobody sees yet: its instances
// join no object list, id map or layer. False when the block is damaged (what was read stays in
// the room, which the caller throws away with Room_DiscardStaged).
void Room_Serialise(Room* room, IBuffer* buffer);
bool Room_DeserialiseStaged(Room* room, IBuffer* buffer);
// Deletes a room that was never made current without any event, leaving alone the cameras its
// views name.
void Room_DiscardStaged(Room* room);

// Reads a whole saved game at the buffer's position and makes it the running game; false (and the
// buffer's position put back) when anything in it is damaged, forged or from another game.
bool GameLoad_FromBuffer(IBuffer* buffer);

// The queue. game_load_buffer: the buffer is loaded at the start of the next step.
bool GameLoad_Queue(int32_t buffer);
// game_load: the file (save area first, then the program folder) is read into a buffer of its own,
// queued, and deleted after the load; a refused queue deletes it at once.
bool Game_Load(const char* name);
// The step's call: performs the queued load, if any; true when a load was made.
bool GameLoad_PerformQueued();
// Forgets the queue, deleting a file load's buffer (game start and tests).
void GameLoad_ResetQueue();
int32_t GameLoad_QueuedBuffer();
