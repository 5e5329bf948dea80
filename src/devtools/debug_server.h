// The debugger link's connection side: its server on 127.0.0.1 (only when asked for), the login
// token of the run, the per-frame service, the ping that announces the runner, the poll thread
// that serves the debugger while a modal dialog holds the main thread, the console capture and the
// debug tags a status reply carries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class IBuffer;
class kwServer;
class kwSocket;
struct Thread;

constexpr int32_t kDebugFrameSampleLimit = 128;
constexpr int32_t kDebugTagLimit = 4096;
constexpr int32_t kDebugCaptureSize = 32768;
constexpr int64_t kDebugPingInterval = 500000;  // microseconds

struct DebugTag {
  int32_t kind;
  std::string text;
};

struct DebugLinkState {
  kwServer* server = nullptr;
  int32_t port = 0;
  uint32_t token = 0;
  bool connected = false;
  bool quitReceived = false;
  // The game waits for a debugger before its first room (pause, step and picking state are the
  // interpreter's, vm/vm_debug_run.h).
  bool waitingForDebugger = false;
  bool waitedAtStart = false;  // once a run: a restart starts its first room at once
  // The ping: UDP to 127.0.0.1 at the link's port until a debugger logs in.
  bool pinging = false;
  std::string pingAddress = "127.0.0.1";
  int32_t pingPort = 0;
  kwSocket* pingSocket = nullptr;
  int64_t lastPing = 0;
  // Frame-rate samples since the last status: new-style games keep each, others a sum.
  std::vector<float> frameSamples;
  double frameSum = 0;
  int32_t frameCount = 0;
  std::vector<DebugTag> tags;
  bool tagsWarned = false;
  // Console text since the last status; made on first use.
  std::vector<char> capture;
  int32_t captureUsed = 0;
  bool captureOn = false;
  bool frameSleepOff = false;
  Thread* pollThread = nullptr;
};
extern DebugLinkState g_DebugLink;

// Makes the debug server on 127.0.0.1 at the port (0: one the system picks) with a new login token,
// printed once on the output console, and starts the ping. False when it cannot listen or no random
// token can be had. A second call while a server exists changes nothing.
bool Debug_InitRemoteInterface(int32_t port);
// Destroys the server with its connections and forgets the link's state (shutdown, tests).
void Debug_ShutdownRemoteInterface();
// The port the server listens on; 0 without one.
int32_t Debug_ServerPort();

// Once per frame (and from the long-run and wait loops).
void TickDebugger();

void Debug_SetConnected(bool connected);
bool Debug_IsConnected();
void Debug_SetPaused(bool paused);
bool Debug_IsPaused();
// Picking with the mouse while paused (the window's last pointer state, in room coordinates).
void Debug_PickInstance();
// One round of the interpreter's wait loop: picking, the service stamp, the server's poll.
void Debug_WaitService();
// The wait for the debugger at start: with a server the game is paused and the first room waits
// for the first service after the debugger continues (true); false without a server and after the
// run's first wait.
bool Debug_HoldFirstRoom();
// The same wait where script objects run global code: served here until the debugger has
// continued and sent its breakpoints (or the program ends).
void Debug_AwaitBeforeGlobals();
void Debug_SendPing();
void Debug_StopPing();
void Debug_StartPollThread();
void Debug_StopPollThread();
int Debug_PollThreadMain(Thread* thread);
void Debug_QuitCommand();

// Console capture: every console line while the capture flag is on.
void Debug_AppendOutput(const char* text);
// The captured text as a runner string (an empty one when nothing was captured); empties it.
void Debug_SendConsoleText(IBuffer* out);

// A tag of the next status reply. Debug_AddTag formats; Debug_AddTagText takes the text as it is
// (script texts are never a format).
void Debug_AddTag(int32_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Debug_AddTagText(int32_t kind, const char* text);
// A tag from the game's own run (a room switch, a script's tag): kept only while a server runs.
void Debug_AddTagIfServing(int32_t kind, const char* text);

// Sends the whole of the bytes on a debugger connection (waiting a bounded time while the peer's
// window is full); the bytes sent.
int32_t Debug_Send(kwSocket* connection, const uint8_t* bytes, int32_t length);

// Heap bytes in use less the link's own buffers.
uint32_t Debug_MemoryInUse(const IBuffer* reply);
