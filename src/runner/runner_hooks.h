// The seams through which the start-up, the frame and the room flow reach subsystems that have not
// landed yet (graphics, drawing, audio, input, networking, physics, developer tools) or that live
// above the runner. Every hook has a default that does nothing (or answers success), so the runner
// runs headless without them; each subsystem installs its own routines at start-up.
#pragma once
#include <cstdint>

class CInstance;

struct RunnerHooks {
  // Rooms: the parts of motion, collision and saved games that other Parts build.
  void (*applyFrictionGravity)(CInstance* instance);
  bool (*updatePath)(CInstance* instance);  // true when the path reached its end
  void (*setPosition)(CInstance* instance, float x, float y);
  void (*handleCollision)();
  void (*gameLoadPerformQueued)();
  void (*gameLoad)(const char* name);
  void (*mpGridFreeAll)();
  void (*roomUpdateLayers)();        // per step: layer motion and element animation
  void (*pathInitTable)();
  void (*cameraRegisterFunctions)();
  void (*layerInitRoomElements)();   // room start (current room)
  void (*layerResetRoomElements)();  // room end (current room)
  void (*cameraDummyCreate)();       // Version2Mode: the camera manager's helper instance
  void (*cameraDummyDestroy)();

  // Runtime parts still to come.
  void (*variableInitBuiltins)();  // the builtin variables
};
extern RunnerHooks g_RunnerHooks;

// Puts every hook back to its default.
void RunnerHooks_Reset();
