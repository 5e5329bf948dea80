// The frame: the run state the step, the builtin variables and the saved game share, the frame wait
// at the room's speed, one step with its phases in their fixed order, and the pending room change.
#pragma once
#include <cstdint>

class CInstance;
struct SharedString;

// Room-change codes besides a room index.
constexpr int32_t kRoomChangeNone = -1;
constexpr int32_t kRoomChangeEndGame = -100;
constexpr int32_t kRoomChangeRestart = -200;
constexpr int32_t kRoomChangeLoad = -300;
constexpr int32_t kRoomChangeQuit = -400;

struct RunState {
  uint8_t running;         // 1 while the game runs; the loop of Runner_Main runs while it is 1
  int32_t roomChange;      // kRoomChange* or a room index
  uint8_t debuggerPause;   // frames skip the step while set
  uint8_t quitRequested;   // the window was closed
  int32_t score;
  int32_t lives;
  double health;
  uint8_t showScore;
  uint8_t showLives;
  uint8_t showHealth;
  uint8_t captionUpdate;
  SharedString* scoreCaption;
  SharedString* livesCaption;
  SharedString* healthCaption;
  int32_t transitionKind;
  int32_t cursorSprite;
  int32_t viewCurrent;
  int32_t stepCount;
  uint8_t drawEnabled;
  int32_t gameId;
  int32_t fps;
  int32_t frameCount;
  int64_t fpsMark;
  int64_t frameStart;
  int32_t speed;
  uint8_t frameWaitOn;
  int64_t wait;
  int32_t windowSizeCountdown;
  int64_t previousStepTime;
  int64_t deltaTime;
  int32_t sleepMargin;
  bool freezeWhenInactive; // the options chunk's freeze flag
  char* requestedSaveName; // the saved game -300 loads (owned)
};
extern RunState g_RunState;

// Start values of the run state (also the application-surface fields through the drawing hook).
void Run_InitState();
// Installs the run state as the runtime's pending-room-change service and event-dispatch reader.
void Run_InstallServices();
// A quit was pumped (the window closed, a stop signal): the loop stops, and the quit is recorded.
void Run_QuitPumped();

// Enters the game and the loop (called by PrepareGame).
void Run_Start();
void Run_EnterMainLoop();
// One frame: the wait, the step between the graphics frame's start and end, the room change.
void Mainloop_Process();
// The frame wait: the period of the game speed since the previous frame's start, as microseconds;
// also keeps the speed in the run state. Exposed for the frame bench and tests.
int64_t RoomSpeedSync_ComputeWait(int64_t now);
// Whether the frame's end shows it: not when the step asked for another room, nor while drawing is off.
bool Run_FramePresents();
// One step.
void DoAStep();
// -300: loads the requested saved game.
void Run_LoadRequested();
// The image animation of one instance in the step.
void Instance_AnimateImage(CInstance* instance);
// Asks for a saved game to be loaded at the end of the frame (the name is copied).
void Run_RequestLoad(const char* name);
