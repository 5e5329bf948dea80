/*
 * Runs the game frame by frame over the shared g_RunState. Run_InitState sets its start values and
 * Run_Start its clocks, so both belong before the first frame. Each Mainloop_Process waits out
 * what is left of the frame period, counts the frames and, unless the debugger has paused the
 * game, runs DoAStep between Frame_Begin and Frame_End. A room change, restart, load or end asked
 * for during the step is just a code in roomChange: it cuts the remaining phases short and is
 * carried out once the frame is closed.
 */
#include "runner/main_loop.h"
#include "runner/audio_pages.h"

#include "draw/room_draw.h"
#include "draw/particles.h"
#include "draw/sprite.h"
#include "draw/sprite_lookup.h"
#include "platform/timing.h"
#include "room/running_room.h"
#include "room/layers.h"
#include "room/saved_game.h"
#include "archive/archive_header.h"
#include "archive/archive.h"
#include "runner/command_line.h"
#include "http/async_requests.h"
#include "sockets/socket.h"
#include "sockets/socket_table.h"
#include "steam/steam_binding.h"
#include "world/collision_pass.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runner/room_flow.h"
#include "world/world_interface.h"
#include "runtime/subsystem_interfaces.h"
#include "runner/platform_layer.h"
#include "runner/startup.h"
#include "input/window.h"
#include "input/io_state.h"
#include "input/window_mapping.h"
#include "input/gamepad.h"
#include "input/input_events.h"
#include "input/legacy_joystick.h"
#include "input/virtual_keys.h"
#include "runtime/console.h"
#include "runtime/frame_clock.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/random.h"
#include "runtime/services.h"
#include "runtime/strings.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "audio/sound_hardware.h"
#include "devtools/debug_overlay.h"
#include "devtools/debug_server.h"
#include "devtools/profiler.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"

RunState g_RunState{};

namespace {

// Stores the request without acting on it; a later request in the same step replaces an earlier
// one.
void SetPendingRoomChange(int32_t code) { g_RunState.roomChange = code; }
void EndTheGame() { g_RunState.roomChange = kRoomChangeEndGame; }
int32_t ReadPendingRoomChange() { return g_RunState.roomChange; }

bool ChangePending() { return g_RunState.roomChange != kRoomChangeNone; }

void SetDrawEventEnabled(bool on) { g_RunState.drawEnabled = on ? 1 : 0; }
// Maps through the view held in viewCurrent, so the same room point can land on different window
// pixels from view to view.
void RoomToBackBuffer(float x, float y, int32_t* px, int32_t* py) {
  ViewPort_RoomToWindow(g_RunState.viewCurrent, x, y, px, py);
}

// A phase of the step followed by the list update; true when the step must stop.
template <typename Phase>
bool RunPhase(Phase phase) {
  // The lists are brought up to date before the check, so this also happens for a phase that asked
  // for a room change.
  phase();
  UpdateActiveLists();
  return ChangePending();
}

// The instances' update and the step's event phases; true when a room change ends the step.
bool StepUpdate();

// Over the finished frame, every frame: fps_real and the statistics come from it.
void DrawDebugOverlay() {
  DebugOverlayFrame frame;
  frame.released = IO_MouseReleased(1, 0);
  frame.mouseX = IO_DeviceWindowX(0);
  frame.mouseY = IO_DeviceWindowY(0);
  Window_GetClientSize(&frame.windowWidth, &frame.windowHeight);
  frame.debuggerPaused = g_RunState.debuggerPause != 0;
  DebugOverlay_Draw(&g_RunnerOptions.debugOverlayFlags, frame);
  DebugOverlay_DrawPage(Runner_AudioPages(g_RunnerOptions.debugOverlayFlags));
}

}  // namespace

// Room indices start at 0 and the special codes are negative, so a restart (-200) still shows its
// last frame, while a switch to room 3 holds the frame back.
bool Run_FramePresents() { return g_RunState.roomChange < 0 && g_RunState.drawEnabled != 0; }

const char* CaptionText(const SharedString* s) { return s != nullptr && s->m_text != nullptr ? s->m_text : ""; }

// The captions in the record point at the run state's own strings rather than at copies, so the
// record must be used before a caption is replaced.
void GetSavedRunState(SavedRunState* out) {
  const RunState& r = g_RunState;
  *out = SavedRunState{r.roomChange, r.transitionKind, r.score, r.showScore != 0, r.captionUpdate != 0,
                       CaptionText(r.scoreCaption), r.lives, r.showLives != 0, CaptionText(r.livesCaption),
                       r.health, r.showHealth != 0, CaptionText(r.healthCaption), r.cursorSprite, r.stepCount,
                       r.drawEnabled != 0};
}

// The pending room change is restored with the rest, so this call can itself leave a change
// waiting.
void SetSavedRunState(const SavedRunState* s) {
  RunState& r = g_RunState;
  r.roomChange = s->pendingRoomChange;
  r.transitionKind = s->transitionKind;
  r.score = s->score;
  r.showScore = s->showScore ? 1 : 0;
  r.captionUpdate = s->captionUpdate ? 1 : 0;
  r.lives = s->lives;
  r.showLives = s->showLives ? 1 : 0;
  r.health = s->health;
  r.showHealth = s->showHealth ? 1 : 0;
  r.cursorSprite = s->cursorSprite;
  r.stepCount = s->stepCount;
  r.drawEnabled = s->drawEnabled ? 1 : 0;
  // New texts first: a caption may be handed back its own text.
  SharedString* score = SharedString_New(s->scoreCaption != nullptr ? s->scoreCaption : "");
  SharedString* lives = SharedString_New(s->livesCaption != nullptr ? s->livesCaption : "");
  SharedString* health = SharedString_New(s->healthCaption != nullptr ? s->healthCaption : "");
  SharedString_Drop(r.scoreCaption);
  SharedString_Drop(r.livesCaption);
  SharedString_Drop(r.healthCaption);
  r.scoreCaption = score;
  r.livesCaption = lives;
  r.healthCaption = health;
}

void Run_InstallServices() {
  g_Services.gameEnd = &EndTheGame;
  g_Services.setPendingRoomChange = &SetPendingRoomChange;
  g_Services.pendingRoomChange = &ReadPendingRoomChange;
  g_Services.setTransitionKind = [](int32_t kind) { g_RunState.transitionKind = kind; };
  // True before Run_Start as well, since Run_InitState leaves running at 0.
  g_Services.runEnding = [] { return g_RunState.running == 0; };
  // Bit 1 of the overlay flag word shows the debug overlay.
  g_Services.setDebugOverlay = [](bool shown) {
    g_RunnerOptions.debugOverlayFlags = shown ? g_RunnerOptions.debugOverlayFlags | 2 : g_RunnerOptions.debugOverlayFlags & ~2;
  };
  g_RoomDrawHooks.setDrawEventEnabled = &SetDrawEventEnabled;
  g_RoomDrawHooks.roomToBackBuffer = &RoomToBackBuffer;
  g_Services.getSavedRunState = &GetSavedRunState;
  g_Services.startFirstRoom = &StartFirstRoom;
  g_Services.setSavedRunState = &SetSavedRunState;
}

// quitRequested tells a closed window from a game that ended itself: the end codes clear running
// but leave this flag alone.
void Run_QuitPumped() {
  g_RunState.running = 0;
  g_RunState.quitRequested = 1;
}

// The owned strings are released first, because assigning a fresh RunState overwrites their
// pointers. The state can thus be initialised again between games without leaking them.
void Run_InitState() {
  SharedString_Drop(g_RunState.scoreCaption);
  SharedString_Drop(g_RunState.livesCaption);
  SharedString_Drop(g_RunState.healthCaption);
  Memory_Free(g_RunState.requestedSaveName);
  g_RunState = RunState{};
  g_RunState.running = 0;
  // Must be set by hand: the zero a fresh RunState holds would be a request for room index 0.
  g_RunState.roomChange = kRoomChangeNone;
  g_RunState.lives = -1;
  g_RunState.health = 100;
  g_RunState.showScore = 1;
  g_RunState.scoreCaption = SharedString_New("Score: '");
  g_RunState.livesCaption = SharedString_New("Lives: ");
  g_RunState.healthCaption = SharedString_New("Health: ");
  g_RunState.cursorSprite = -1;
  g_RunState.drawEnabled = 1;
  g_RunState.speed = 60;
  g_RunState.frameWaitOn = 1;
  g_RunState.sleepMargin = 10;
  AppSurface_Reset();
}

void Run_Start() {
  if (g_RunState.running == 0) {
    g_RunState.running = 1;
    StartGame();
  }
  // Set again after StartGame, so the loop is entered whatever the start left in the flag.
  g_RunState.running = 1;
  g_RunState.debuggerPause = 0;
  Network_SetDebugDump(g_RunnerOptions.networkDebug);
  Run_EnterMainLoop();
  // The profiler is set up just for archives that allow debugging. Without a requested dump it
  // gets an empty file name and an interval of 0.
  if (g_ArchiveHeader.debuggingDisabled == 0) {
    Profiler_SetGamePath(g_Archive.gameFile != nullptr ? g_Archive.gameFile : "");
    g_Profiler.Init(g_RunnerOptions.hasProfileDump ? g_RunnerOptions.profileDumpFile : "",
                    g_RunnerOptions.hasProfileDump ? g_RunnerOptions.profileDumpInterval : 0);
  }
}

// One clock reading serves the frame wait, the fps second and the step time, so the time spent
// loading before this point counts towards none of them.
void Run_EnterMainLoop() {
  const int64_t now = Timing_Time();
  g_RunState.frameStart = now;
  g_RunState.fps = 0;
  g_RunState.frameCount = 0;
  g_RunState.fpsMark = now;
  ProcessMessages();
  StartupConsole.Output("**********************************.\n");
  StartupConsole.Output("Entering main loop.\n");
  StartupConsole.Output("**********************************.\n");
  g_RunState.previousStepTime = now;
}

// The wait is the period minus the time since frameStart. At speed 60 with 5000 microseconds used,
// 16666.67 - 5000 gives 11666; a frame that overran its period gets 0. Newer games take the speed
// from the game clock, older ones from the room, and without a room it is 60.
int64_t RoomSpeedSync_ComputeWait(int64_t now) {
  // If the clock ran backwards, elapsed would be negative and the wait longer than a period;
  // moving the start to now gives one full period instead.
  if (now < g_RunState.frameStart) g_RunState.frameStart = now;
  int32_t speed = 60;
  bool measured = false;
  if (Version2Mode) {
    g_GameClock.Tick();
    if (g_GameClock.m_rate > 0) {
      speed = static_cast<int32_t>(g_GameClock.GetSpeed());
    } else {
      // Without a positive rate there is no fixed period to fill, so the function returns 0
      // further down, after the speed has been stored.
      measured = true;
    }
  } else if (g_RunRoom != nullptr) {
    // The room keeps the raised speed.
    if (g_RunRoom->m_speed < 1) g_RunRoom->m_speed = 1;
    speed = g_RunRoom->m_speed;
  }
  // A clock speed of 0.5 truncates to 0, which would divide by zero below.
  if (speed < 1) speed = 1;
  g_RunState.speed = speed;
  int64_t elapsed = now - g_RunState.frameStart;
  // Time the profiler spent on itself is not charged to the game's frame.
  if (g_ProfilerRecording) elapsed -= static_cast<int64_t>(g_Profiler.LastFrameOverhead());
  if (measured) return 0;
  int64_t wait = static_cast<int64_t>(1000000.0 / speed - static_cast<double>(elapsed));
  if (wait < 0) wait = 0;
  // Taking off the overhead can turn elapsed negative and push the wait past the period; the cap
  // bounds it at one second.
  float limited = static_cast<float>(wait);
  if (limited > 1000000.0f) limited = 1000000.0f;
  return static_cast<int64_t>(limited);
}

void Mainloop_Process() {
  g_Profiler.FrameStart();
  MemoryManager::NextFrame();
  const int64_t now = Timing_Time();
  // Computed even when the wait is switched off, because the call also keeps the speed in the run
  // state current.
  g_RunState.wait = RoomSpeedSync_ComputeWait(now);
  bool waited = false;
  if (g_RunState.frameWaitOn && !g_DebugLink.frameSleepOff) {
    if (g_RunnerOptions.manualVSync) g_RunState.wait = 0;
    const DebugMarkerScope marker(0xFF804040u, "TimingWait");
    const ProfilerSection section(kSectionRoomSpeedSync);
    waited = g_RunState.wait > 0;
    Timing_SleepMicros(g_RunState.wait, g_Services.processMessages);
  }
  // The sleep is handed the message pump, so a quit may have arrived during the wait; no further
  // step runs then.
  if (g_RunState.running == 0) {
    g_Profiler.FrameEnd();
    return;
  }

  // Without a wait the reading above serves as the frame's start as well.
  const int64_t start = waited ? Timing_Time() : now;
  // Taken after the wait, so periods run from start to start: a step of 10000 microseconds at
  // speed 60 leaves about 6666 to wait.
  g_RunState.frameStart = start;
  if (start < g_RunState.fpsMark) g_RunState.fpsMark = start;
  // Compares whole clock seconds, not a second of elapsed time: from a mark at 1900000, a start at
  // 2010000 already closes the count. The first fps value may therefore cover part of a second.
  if (start / 1000000 > g_RunState.fpsMark / 1000000) {
    g_RunState.fps = g_RunState.frameCount;
    g_RunState.frameCount = 0;
    g_RunState.fpsMark = start;
  }
  ++g_RunState.frameCount;

  SoundTick();
  g_RunState.debuggerPause = Debug_IsPaused() ? 1 : 0;
  // A pause skips the step and the room change, so a pending code stays in place; the profiler's
  // frame end and the debugger's tick below still run.
  if (!g_RunState.debuggerPause) {
    // The window sets the countdown: 10 after a resize, 1 for a full-screen change.
    if (g_MainWindow.sizeCountdown > 1) {
      Window_ApplyPendingSize();
      Graphics_ApplyWindowSize();
      Window_StepSizeCountdown();
    } else if (g_MainWindow.sizeCountdown == 1) {
      Window_ApplyFullscreen();
      Graphics_ResetDevice();
      Window_EndSizeCountdown();
    }
    Frame_Begin();
    DebugOverlay_BeginFrame();
    // Paired by the flag at the start, so a pause inside the step still closes it.
    const bool stepTimed = g_ProfilerRecording;
    if (stepTimed) g_Profiler.BeginStep();
    DoAStep();
    if (stepTimed) g_Profiler.EndStep();
    VirtualKeys_Draw();
    DrawDebugOverlay();
    Frame_End(Run_FramePresents());
    // Starting another game overrides whatever room change the step asked for.
    if (Run_GameChangeRequested()) g_RunState.roomChange = kRoomChangeQuit;

    // Handled after Frame_End, so the room is not replaced while its frame is still open.
    const int32_t code = g_RunState.roomChange;
    switch (code) {
      case kRoomChangeEndGame:
      case kRoomChangeQuit:
        g_RunState.running = 0;
        return;
      case kRoomChangeLoad:
        Run_LoadRequested();
        break;
      case kRoomChangeRestart:
        EndGame();
        Gamepad_PostDiscoveredAll();
        StartGame();
        // Seeded after StartGame, so numbers drawn while starting do not shift the sequence the
        // first step sees.
        RuntimeRandom_Seed(kRuntimeRandomStartSeed);
        break;
      case kRoomChangeNone:
        break;
      default:
        SwitchRoom(code);
        break;
    }
  }
  g_Profiler.FrameEnd();
  TickDebugger();
}

void Run_LoadRequested() {
  // Cleared before the load, so a change the load itself leaves pending is not wiped.
  g_RunState.roomChange = kRoomChangeNone;
  IO_Clear();
  Game_Load(g_RunState.requestedSaveName != nullptr ? g_RunState.requestedSaveName : "");
}

// A repeated request replaces the earlier one. The name must not point at the stored request,
// which is freed before the copy is made.
void Run_RequestLoad(const char* name) {
  Memory_Free(g_RunState.requestedSaveName);
  g_RunState.requestedSaveName = String_Duplicate(name != nullptr ? name : "");
  g_RunState.roomChange = kRoomChangeLoad;
}

// With speed type 1 the sprite's playback speed counts images per step, otherwise images per
// second: 15 at a game speed of 60 and an image speed of 1 adds 0.25. Older games, and instances
// without a sprite, add the image speed alone. With 4 images, 3.9 + 0.25 wraps to 0.15, and
// running backwards -0.25 becomes 3.75. The wrap comes before the event, so its code sees the new
// index.
void Instance_AnimateImage(CInstance* instance) {
  double index = instance->m_imageIndex;
  const CSprite* sprite = Version2Mode ? Sprite_Get(instance->m_spriteIndex) : nullptr;
  if (sprite != nullptr) {
    if (sprite->m_speedType == 1) {
      index += static_cast<double>(instance->m_imageSpeed) * sprite->m_playbackSpeed;
    } else {
      const double fps = g_GameClock.GetSpeed();
      // At a game speed of 0 the image stands still instead of dividing by zero.
      if (fps != 0) index += (sprite->m_playbackSpeed / fps) * instance->m_imageSpeed;
    }
  } else {
    index += instance->m_imageSpeed;
  }
  instance->m_imageIndex = static_cast<float>(index);
  const int32_t n = instance->GetImageCount();
  if (static_cast<int32_t>(instance->m_imageIndex) >= n) {
    instance->m_imageIndex -= static_cast<float>(n);
    Perform_Event_Object(instance, instance, EVENT_OTHER, 7);
  } else if (instance->m_imageIndex < 0) {
    instance->m_imageIndex += static_cast<float>(n);
    Perform_Event_Object(instance, instance, EVENT_OTHER, 7);
  }
}

void DoAStep() {
  const int64_t now = Timing_Time();
  // Measured from step start to step start, in microseconds, so it includes the frame wait.
  g_RunState.deltaTime = now - g_RunState.previousStepTime;
  g_RunState.previousStepTime = now;

  {
    const DebugMarkerScope marker(0xFF808080u, "Garbage Collector");
    GC_Collect(nullptr);
  }
  GPUState::ApplyAll();
  GameLoad_PerformQueued();
  {
    const DebugMarkerScope marker(0xFF00FF00u, "IO&Tavi");
    IO_Update();
    Platform_StepTick();
  }
  // Input and the platform tick have already run, so a regained focus can be noticed.
  // previousStepTime has moved on too, so the first step after a freeze gets no huge deltaTime.
  if (g_RunState.freezeWhenInactive && !Window_IsActive()) return;
  // A pending room change also skips the drawing, the scrolling and the step count.
  if (StepUpdate()) return;
  {
    const DebugMarkerScope marker(0xFF00FFFFu, "Draw");
    if (g_RunRoom != nullptr) g_RunRoom->PurgeDeletedInstances();
    if (g_RunState.drawEnabled) {
      DrawRoom();
      UpdateActiveLists();
    }
  }
  const DebugMarkerScope marker(0xFF008080u, "Scroll");
  // Scrolled after the drawing, so the new offsets show in the next frame; this happens with
  // drawing switched off as well.
  if (g_RunRoom != nullptr) g_RunRoom->ScrollBackgrounds();
  UpdateActiveLists();
  ++g_RunState.stepCount;
}

namespace {

bool StepUpdate() {
  const DebugMarkerScope marker(0xFF0000FFu, "Update");

  bool anyTimeline = false;
  bool anyPath = false;
  if (g_RunRoom != nullptr) {
    for (CInstance* i = g_RunRoom->m_active.head; i != nullptr;) {
      // Read before the animation, whose event runs game code that may change this instance.
      CInstance* next = i->m_roomNext;
      // Taken before the instance's animation event and the phases, so movement made there counts
      // as this step's.
      i->m_xPrevious = i->m_x;
      i->m_yPrevious = i->m_y;
      i->m_pathPositionPrevious = i->m_pathPosition;
      Instance_AnimateImage(i);
      anyTimeline = anyTimeline || i->m_timelineRunning;
      anyPath = anyPath || i->m_pathIndex >= 0;
      i = next;
    }
  }
  Layer_UpdateRunningRoom();

  bool physicsStepped = false;
  // The three step events frame the rest: 1 comes first, 0 between input and movement, 2 after the
  // collisions. A phase that leaves a room change pending ends the step, and the later ones do not
  // run.
  if (RunPhase([] { HandleStep(1); })) return true;
  if (RunPhase([] {
        Network_Poll();
        Steam_Update();
      })) {
    return true;
  }
  if (RunPhase([anyTimeline] {
        if (anyTimeline) HandleTimeLines();
      })) {
    return true;
  }
  if (RunPhase([] { HandleAlarm(); })) return true;
  if (RunPhase([] { HandleKeyboard(); })) return true;
  if (RunPhase([] { HandleJoystick(); })) return true;
  if (RunPhase([] { HandleMouse(); })) return true;
  if (RunPhase([] { HandleStep(0); })) return true;
  if (RunPhase([&] { physicsStepped = HandleInstanceMovement(anyPath); })) return true;
  if (RunPhase([] { HandleOther(); })) return true;
  if (RunPhase([] { Async_ProcessRequests(); })) return true;
  // The movement phase reports whether physics stepped the room; the collision pass runs just when
  // it did not.
  if (RunPhase([physicsStepped] {
        if (!physicsStepped) HandleCollision();
      })) {
    return true;
  }
  if (RunPhase([] { HandleStep(2); })) return true;
  ParticleSystem_UpdateAll();
  return false;
}

}  // namespace
