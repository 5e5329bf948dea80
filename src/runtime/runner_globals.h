// The runner's process-wide objects: one explicit start-up order before the game runs and the
// reverse order at exit, instead of static construction spread over files.
//
// Each slot of the order belongs to one subsystem. The runtime fills its own slots; a subsystem
// built on top of it hands in its init and exit routines for its slot (RunnerGlobals_SetEntry)
// before RunnerGlobals_Start, so the order stays fixed whoever links. The memory manager is set up
// before all of them by its own start-up routine.
#pragma once
#include <cstdint>

enum RunnerGlobalSlot : int32_t {
  kGlobalsInstanceIdMap = 0,    // runtime: InstanceIdTable
  kGlobalsObjectTable,          // runtime: ObjectTable
  kGlobalsGCGenerations,        // runtime: the four generation records
  kGlobalsGlobalFlags,          // runtime: global flag bytes (exit only)
  kGlobalsSurfaceMap,           // graphics
  kGlobalsMemoryProbeHash,      // unused by any operation: left empty
  kGlobalsVMBufferCache,        // interpreter
  kGlobalsLayers,               // room layers: the pools
  kGlobalsConsoles,             // DebugConsole and OutputConsole: nothing to release
  kGlobalsRenderState,          // graphics (no exit)
  kGlobalsNameArrays,           // runtime: variable name arrays
  kGlobalsInstanceQueues,       // instances: object-, depth- and activation-change queues
  kGlobalsPersistentInstances,  // rooms (exit only)
  kGlobalsRoomCopies,           // rooms (exit only)
  kGlobalsFrameTimer,           // runtime: g_GameClock reset (no exit)
  kGlobalsCameras,              // cameras
  kGlobalsSpriteNames,          // sprites
  kGlobalsExtensions,           // extensions (exit only)
  kGlobalsPhysicsFixtures,      // physics
  kGlobalsStartupConsole,       // StartupConsole: nothing to release
  kGlobalsRandomSeed,           // runtime: Random_Seed (0) (no exit)
  kGlobalsRoomTables,           // rooms (exit only)
  kGlobalsAudioArrays,          // audio
  kGlobalsSoundTables,          // sounds (exit only)
  kGlobalsHighscoreTexts,       // highscore table (no exit)
  kGlobalsGestures,             // touch gestures (exit only)
  kGlobalsRenderTargets,        // graphics (no exit)
  kGlobalsVertexFormats,        // graphics
  kGlobalsActionNumbers,        // action library (no exit)
  kGlobalsPhysicsJoints,        // physics
  kGlobalsPhysicsContacts,      // physics (exit only)
  kGlobalsSlotCount,
};

using RunnerGlobalFn = void (*)();

struct RunnerGlobalEntry {
  const char* label;
  RunnerGlobalFn init;  // null: nothing to set up
  RunnerGlobalFn exit;  // null: no exit routine
};

// Replaces the routines of a slot (the label stays). Takes effect at the next RunnerGlobals_Start.
void RunnerGlobals_SetEntry(RunnerGlobalSlot slot, RunnerGlobalFn init, RunnerGlobalFn exit);
const RunnerGlobalEntry* RunnerGlobals_GetEntry(RunnerGlobalSlot slot);

// Runs every slot's init in order; each exit routine becomes due as its slot starts. Nothing when
// already started.
void RunnerGlobals_Start();
// Runs the exit routines that became due, last first. Nothing when not started; Start may follow.
void RunnerGlobals_Exit();
bool RunnerGlobals_Started();
