// The seams through which the start-up, the frame and the room flow reach subsystems that have not
// landed yet (graphics, drawing, audio, input, networking, physics, developer tools) or that live
// above the runner. Every hook has a default that does nothing (or answers success), so the runner
// runs headless without them; each subsystem installs its own routines at start-up.
#pragma once
#include <cstdint>

class CInstance;

struct RunnerHooks {
  // Graphics back end.
  void (*embeddedImageInit)();
  bool (*graphicsStartUp)();  // device, default textures; false: the game does not start
  void (*startFrame)();
  void (*endFrame)(bool present);
  void (*applyWindowSize)();
  void (*resetDevice)();
  void (*gpuStateApplyAll)();
  void (*gpuStateReset)();
  void (*setTextureInterpolation)(bool on);
  void (*vertexBuffersFree)();
  void (*vertexFormatsFree)();
  void (*displayFree)();
  void (*textureFreeAll)();
  void (*graphicsShutdown)();

  // Drawing and graphic assets.
  void (*drawResetCirclePrecision)();
  void (*particleInitTables)();
  void (*particleCreateTextures)();
  void (*particleUpdateAll)();
  void (*particleFreeAll)();
  void (*particleLayersDetach)();  // the particle systems' elements off the room's layers
  void (*particleLayersAttach)();  // automatic particle systems onto layers at room start
  void (*drawRoom)();
  void (*roomApplyScreenSize)();
  void (*effectClear)();
  void (*textStateReset)();
  void (*spriteShutdown)();
  void (*backgroundFreeAll)();
  void (*fontShutdown)();
  void (*splashShow)();  // nothing without a splash image or with -headless
  // Version2Mode image animation: the sprite's speed type (1 frames per game frame, else frames per
  // second) and speed; false when the sprite has none.
  bool (*spritePlaybackSpeed)(int32_t sprite, int32_t* type, float* speed);
  void (*applicationSurfaceReset)();  // the application surface's start values
  void (*restoreDrawColour)();        // Version2Mode game start: the "@@DrawColour" colour

  // Audio.
  void (*audioStart)();
  void (*soundTick)();
  void (*audioStopAll)();
  bool (*soundPrepare)();  // the legacy table's start, then the sounds
  void (*audioGroupStartLoading)();
  void (*legacySoundStop)();
  void (*soundFreeAll)();

  // Input, platform layer, highscores.
  void (*ioStart)();
  void (*ioUpdate)();
  void (*ioEnd)();
  void (*copyLivePointerInput)();  // live pointer block -> the frame's copy
  void (*virtualKeysDraw)();
  void (*virtualKeysClearAll)();
  void (*handleKeyboard)();
  void (*handleJoystick)();
  void (*handleMouse)();
  void (*platformStepTick)();
  void (*platformShutdown)();
  void (*gesturesRelease)();
  void (*gamepadPostDiscoveredAll)();
  void (*highscoreClear)();
  void (*highscoreSaveIfChanged)();
  void (*setCursor)(int32_t cursor);

  // Rooms: the parts of motion, collision and saved games that other Parts build.
  void (*applyFrictionGravity)(CInstance* instance);
  bool (*updatePath)(CInstance* instance);  // true when the path reached its end
  void (*setPosition)(CInstance* instance, float x, float y);
  void (*handleCollision)();
  bool (*physicsStep)(bool anyPath);  // true when the room's physics world stepped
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

  // Networking, asynchronous services, extensions.
  bool (*extensionPrepare)();
  bool (*extensionRunInit)();
  bool (*extensionRunFinal)();
  void (*networkPoll)();
  void (*steamUpdate)();
  void (*asyncProcessRequests)();
  void (*networkDestroyAll)();
  void (*steamShutdown)();

  // Runtime parts still to come.
  void (*variableInitBuiltins)();  // the builtin variables

  // Developer tools.
  void (*profilerInit)();
  void (*profilerFrameStart)();
  void (*profilerFrameEnd)();
  void (*profilerFree)();
  void (*profilerDump)();
  void (*tickDebugger)();
  void (*vmInit)();
};
extern RunnerHooks g_RunnerHooks;

// Puts every hook back to its default.
void RunnerHooks_Reset();

// The builtin groups registered by InitRZLFunctions, in their fixed order. Each group runs the
// registrars handed in for it, in the order they were handed in; a group without registrars is a
// gap its subsystem fills when it lands.
enum RZLFunctionGroup : int32_t {
  kRZLHighScore = 0,
  kRZLGame,
  kRZLMath,
  kRZLGraphic,
  kRZLAction,
  kRZLFile,
  kRZLResource,
  kRZLInteraction,
  kRZL3D,
  kRZLParticle,
  kRZLMisc,
  kRZLDs,
  kRZLSound,
  kRZLPhysics,
  kRZLGamepad,
  kRZLBuffers,
  kRZLNetworking,
  kRZLShaders,
  kRZLTavi,
  kRZLGroupCount,
};
using RZLRegistrar = void (*)();
// Appends a registrar to a group (a registrar already there is not added again).
void RZLFunctions_AddRegistrar(RZLFunctionGroup group, RZLRegistrar registrar);
// The label written before the group ("Math..").
const char* RZLFunctions_GroupLabel(RZLFunctionGroup group);
