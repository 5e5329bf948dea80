/*
 * Runs the debugger's link: it opens a listener guarded by a random login token, announces it with
 * UDP pings, serves it, and gathers the frame rates, tags and console text that the status reply
 * sends. The functions share g_DebugLink, where a null server means that the link is closed.
 * TickDebugger is the regular service, Debug_WaitService serves a hold inside game code, and
 * Debug_AwaitBeforeGlobals loops on TickDebugger before the run begins. Polling can run commands
 * that change the pause and the link, so both are read again afterwards. Shutdown must stop the
 * poll thread first, because that thread polls the server.
 */
#include "devtools/debug_server.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "data/buffer.h"
#include "devtools/debug_overlay.h"
#include "devtools/debug_values.h"
#include "devtools/profiler.h"
#include "sockets/server.h"
#include "sockets/socket.h"
#include "platform/sockets.h"
#include "platform/stop_signal.h"
#include "platform/system_info.h"
#include "platform/threads.h"
#include "platform/timing.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/input_interface.h"
#include "runtime/services.h"
#include "vm/vm_breakpoints.h"
#include "vm/vm_debug_run.h"

DebugLinkState g_DebugLink;

namespace {

constexpr char kPingText[] = "RZS:Ping";
// The eight characters without the closing zero.
constexpr int32_t kPingTextSize = 8;
// With the closing zero a text fills the 512 bytes of the buffer in Debug_AddTag.
constexpr int32_t kTagTextLimit = 511;
constexpr int64_t kSendWaitLimit = 5000000;  // microseconds a reply may wait for the peer's window

// Console lines may come from worker threads while the main thread reads the capture.
std::mutex g_captureLock;

void DestroyServer() {
  kwServer* server = g_DebugLink.server;
  if (server == nullptr) return;
  // Cleared before the clients go, so code that runs during the teardown already finds the link
  // closed.
  g_DebugLink.server = nullptr;
  VMDebug_SetServer(false);
  // Debugger clients hold no socket slot: nobody else deletes them.
  for (kwSocket* client : server->live.clients) {
    if (client == nullptr || client == server->listening) continue;
    server->RemoveClient(client);
    delete client;
  }
  delete server;
}

// Nothing can reach the link again: the listener closed after the wrong logins and no debugger is
// logged in. A hold then would last for ever.
bool LinkClosedForGood() {
  const kwServer* server = g_DebugLink.server;
  // A null server answers false, so a link that was never opened, or that EndClosedLink has
  // already ended, does not end a second time.
  return server != nullptr && !server->Listening() && !g_DebugLink.connected;
}

constexpr char kClosedForGoodText[] =
    "Debugger: the link is closed for the run after too many failed logins; the game runs on without a "
    "debugger\n";

// Lets the game go and ends the link: its breakpoints and pause go with it, and a first room held
// for the debugger starts.
void EndClosedLink() {
  OutputConsole.Output("%s", kClosedForGoodText);
  Console_HeadlessNotice(kClosedForGoodText);
  // Remembered here because the flag must be down before the pause ends: TickDebugger takes a
  // raised flag without a pause as its cue to start the first room.
  const bool firstRoomHeld = g_DebugLink.waitingForDebugger;
  g_DebugLink.waitingForDebugger = false;
  // The real instructions must be back in the code before the breakpoints that recorded them are
  // cleared.
  Breakpoint_RestoreAll();
  Breakpoint_ClearAll();
  VMDebug_SetStepMode(kStepNone);
  Debug_SetPaused(false);
  Debug_StopPing();
  DestroyServer();
  // Script objects wait in their own loop, which ends with the server.
  if (firstRoomHeld && !g_GCEnabled) g_Services.startFirstRoom();
}

}  // namespace

bool Debug_InitRemoteInterface(int32_t port) {
  // A second call keeps the running link and ignores the port it was given.
  if (g_DebugLink.server != nullptr) return true;
  uint32_t token = 0;
  // The token is drawn before the listener opens, so a failure here leaves no socket behind.
  if (!Platform_RandomBytes(&token, sizeof token)) {
    OutputConsole.Output("Debugger: no random source for the login token; the link stays closed\n");
    Console_HeadlessNotice("Debugger: no random source for the login token; the link stays closed\n");
    return false;
  }
  auto* server = new kwServer(false);
  if (server->Open(kSocketTcp, port, kServerMaxClients, true) != 0) {
    OutputConsole.Output("Debugger: cannot listen on 127.0.0.1:%d\n", port);
    Console_HeadlessNotice("Debugger: cannot listen on the asked port\n");
    delete server;
    return false;
  }
  // Set before the server is put into g_DebugLink, where TickDebugger could poll it.
  server->checkLoginToken = true;
  server->loginToken = token;
  g_DebugLink.server = server;
  VMDebug_SetServer(true);
  g_DebugLink.token = token;
  // Taken from the listening socket and not from the argument, so the notice, the pings and
  // Debug_ServerPort name the port in use.
  g_DebugLink.port = server->listening->port;
  char line[96];
  std::snprintf(line, sizeof line, "Debugger listening on 127.0.0.1:%d, login token %08x\n", g_DebugLink.port, token);
  OutputConsole.Output("%s", line);
  Console_HeadlessNotice(line);
  g_DebugLink.pingPort = g_DebugLink.port;
  g_DebugLink.pingSocket = new kwSocket(kSocketUdp);
  g_DebugLink.pingSocket->CreateHandle();
  g_DebugLink.pinging = true;
  // Zero stands for no ping yet, so the first one does not wait for the interval.
  g_DebugLink.lastPing = 0;
  return true;
}

void Debug_ShutdownRemoteInterface() {
  Debug_StopPollThread();
  Debug_StopPing();
  DestroyServer();
  // Resets waitedAtStart too, so a link opened later can hold the start again.
  g_DebugLink = DebugLinkState{};
}

int32_t Debug_ServerPort() { return g_DebugLink.server != nullptr ? g_DebugLink.port : 0; }

void TickDebugger() {
  if (g_DebugLink.server == nullptr) return;
  VMDebug_MarkServed(Timing_Time());
  // Breakpoints change while the code holds its own words, so each records the real instruction.
  Breakpoint_RestoreAll();
  g_DebugLink.server->Poll();
  // Comes before the early returns below, so none of them leaves the breakpoints out of the code.
  Breakpoint_PatchAll();
  if (g_DebugLink.server == nullptr) return;
  if (LinkClosedForGood()) {
    EndClosedLink();
    return;
  }
  // Both start holds set the flag together with the pause, so a raised flag without a pause means
  // that the game was told to continue.
  if (g_DebugLink.waitingForDebugger && !g_VMDebug.paused) {
    g_DebugLink.waitingForDebugger = false;
    // Script objects waited before their global code; their first room starts as any other.
    if (!g_GCEnabled) g_Services.startFirstRoom();
  }
  if (g_DebugLink.server == nullptr) return;
  if (g_DebugLink.pinging) Debug_SendPing();
  if (g_VMDebug.paused) Debug_PickInstance();
  // Held frames give no samples, so a pause does not distort the rates.
  if (!g_VMDebug.paused) {
    const float fps = g_DebugOverlay.fpsReal;
    if (Version2Mode) {
      // At the limit new samples are dropped and the oldest stay, until a status reply clears the
      // list.
      if (static_cast<int32_t>(g_DebugLink.frameSamples.size()) < kDebugFrameSampleLimit) {
        if (g_DebugLink.frameSamples.capacity() == 0) g_DebugLink.frameSamples.reserve(kDebugFrameSampleLimit);
        g_DebugLink.frameSamples.push_back(fps);
      }
    } else {
      g_DebugLink.frameSum += fps;
      ++g_DebugLink.frameCount;
    }
  }
  // The server outlives the quit command until the debugger has gone. The command arrives from
  // inside Poll, where deleting the server would pull it from under its own call.
  if (g_DebugLink.quitReceived && !g_DebugLink.connected) {
    OutputConsole.Output("Killing debug server\n");
    g_DebugLink.quitReceived = false;
    Debug_StopPing();
    DestroyServer();
  }
}

void Debug_SetConnected(bool connected) {
  g_DebugLink.connected = connected;
  if (connected) {
    OutputConsole.Output("Debugger connected\n");
    g_DebugLink.captureOn = true;
    return;
  }
  g_DebugLink.captureOn = false;
  OutputConsole.Output("Debugger disconnected\n");
  // The status flags may have turned these on, and with the debugger gone no further status would
  // turn them off.
  g_DebugLink.frameSleepOff = false;
  g_Profiler.SetEnabled(false);
}

bool Debug_IsConnected() { return g_DebugLink.connected; }
// The interpreter keeps the hold; handles die when the game runs on.
void Debug_SetPaused(bool paused) {
  if (paused) {
    VMDebug_Pause();
    return;
  }
  VMDebug_Continue();
  DebugHandles_Release();
}
bool Debug_IsPaused() { return g_VMDebug.paused; }

void Debug_PickInstance() {
  float x = 0;
  float y = 0;
  const bool down = g_Input.debugPointer(&x, &y);
  VMDebug_PickInstance(down, x, y);
}

void Debug_WaitService() {
  Debug_PickInstance();
  VMDebug_MarkServed(Timing_Time());
  if (g_DebugLink.server != nullptr) g_DebugLink.server->Poll();
  // A hold inside game code ends once nobody can reach the link; the frame's service then ends the
  // link itself (the break words are in the code here).
  if (LinkClosedForGood() && g_VMDebug.paused) {
    VMDebug_SetStepMode(kStepNone);
    Debug_SetPaused(false);
    return;
  }
  // The hold is a loop: a short sleep keeps it from taking a whole core.
  Timing_SleepMs(1);
}

bool Debug_HoldFirstRoom() {
  // Both start holds test and set waitedAtStart, so the game waits at its start once per link,
  // whichever comes first.
  if (g_DebugLink.server == nullptr || g_DebugLink.waitedAtStart) return false;
  g_DebugLink.waitedAtStart = true;
  g_DebugLink.waitingForDebugger = true;
  Debug_SetPaused(true);
  OutputConsole.Output("...Waiting for debugger to connect...\n");
  return true;
}

void Debug_AwaitBeforeGlobals() {
  if (g_DebugLink.server == nullptr || g_DebugLink.waitedAtStart) return;
  g_DebugLink.waitedAtStart = true;
  g_DebugLink.waitingForDebugger = true;
  Debug_SetPaused(true);
  OutputConsole.Output("...Waiting for debugger to connect...\n");
  // The run has not begun here, so the debugger ends the wait: it continues and sends its
  // breakpoints, or it goes (then no breakpoints can come). A stop signal ends it too.
  bool seen = false;
  while (g_DebugLink.server != nullptr && !StopSignal_Requested()) {
    TickDebugger();
    ProcessMessages();
    // Remembers that a debugger was ever there; otherwise the time before the first login would
    // look like a debugger that had left.
    seen = seen || g_DebugLink.connected;
    const bool gone = seen && !g_DebugLink.connected;
    // A continue alone is not enough. If it arrives before the breakpoints, the flag is down but
    // the loop goes on until they come or the debugger leaves.
    if (!g_DebugLink.waitingForDebugger && (g_VMDebug.breakpointsReceived || gone)) break;
    Timing_SleepMs(1);
  }
}

void Debug_SendPing() {
  const int64_t now = Timing_Time();
  if (g_DebugLink.lastPing != 0 && now - g_DebugLink.lastPing < kDebugPingInterval) return;
  // Stamped before the socket is tested, so the line above the test keeps to the interval even
  // when there is no usable socket.
  g_DebugLink.lastPing = now;
  OutputConsole.Output("PingIP %s Port:%d\n", g_DebugLink.pingAddress.c_str(), g_DebugLink.pingPort);
  if (g_DebugLink.pingSocket == nullptr || g_DebugLink.pingSocket->handle < 0) return;
  const int32_t sent = SocketSendToFramed(g_DebugLink.pingSocket, g_DebugLink.pingAddress.c_str(),
                                          g_DebugLink.pingPort, kPingText, kPingTextSize, true);
  DebugConsole.Output("---sent= %d\n", sent);
}

void Debug_StopPing() {
  if (g_DebugLink.pingSocket != nullptr) {
    OutputConsole.Output("DebuggerDestroyIPSocket %d\n", g_DebugLink.pingSocket->handle);
    g_DebugLink.pingSocket->Close();
    delete g_DebugLink.pingSocket;
    g_DebugLink.pingSocket = nullptr;
  }
  g_DebugLink.pinging = false;
}

int Debug_PollThreadMain(Thread* thread) {
  for (;;) {
    if (g_DebugLink.server != nullptr) g_DebugLink.server->Poll();
    // Tested after the poll, so one more poll may follow a stop request, and the answer can take a
    // sleep of 16 ms.
    if (thread->StopRequested()) return 0;
    Timing_SleepMs(16);
  }
}

void Debug_StartPollThread() {
  // Comes before the test for a running thread, so the profiler pauses even if no thread is
  // started. Debug_StopPollThread lifts the pause in the same way.
  g_Profiler.SetPaused(true);
  if (g_DebugLink.pollThread != nullptr) return;
  auto* thread = new Thread();
  if (!thread->Start(&Debug_PollThreadMain, nullptr)) {
    delete thread;
    return;
  }
  // Stored only once the thread has started, so Debug_StopPollThread never waits for one that did
  // not.
  g_DebugLink.pollThread = thread;
}

void Debug_StopPollThread() {
  g_Profiler.SetPaused(false);
  Thread* thread = g_DebugLink.pollThread;
  if (thread == nullptr) return;
  thread->RequestStop();
  // The thread reads its Thread object until it returns, so the object may be deleted only after
  // this wait.
  Event_Wait(thread);
  delete thread;
  g_DebugLink.pollThread = nullptr;
}

void Debug_QuitCommand() {
  OutputConsole.Output("Got Debugger quit command\n");
  g_DebugLink.quitReceived = true;
}

void Debug_AppendOutput(const char* text) {
  if (!g_DebugLink.captureOn || text == nullptr) return;
  const std::lock_guard<std::mutex> hold(g_captureLock);
  if (g_DebugLink.capture.empty()) g_DebugLink.capture.assign(kDebugCaptureSize, '\0');
  const size_t n = std::strlen(text);
  // A text that does not fit is dropped whole, and a shorter one may still fit later. The margin
  // keeps the closing zero inside the buffer.
  if (static_cast<size_t>(g_DebugLink.captureUsed) + n > static_cast<size_t>(kDebugCaptureSize - 2)) return;
  // Copies the closing zero as well, but the count grows by n alone, so the next text overwrites
  // it.
  std::memcpy(g_DebugLink.capture.data() + g_DebugLink.captureUsed, text, n + 1);
  g_DebugLink.captureUsed += static_cast<int32_t>(n);
}

void Debug_SendConsoleText(IBuffer* out) {
  const std::lock_guard<std::mutex> hold(g_captureLock);
  const int32_t used = g_DebugLink.capture.empty() ? 0 : g_DebugLink.captureUsed;
  // The length counts the closing zero: 299 captured bytes give 300, sent low byte first as 2C 01
  // 00 00. Without any text it is 1, followed by the lone zero.
  const uint32_t length = static_cast<uint32_t>(used) + 1;
  const uint8_t b[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                        static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  out->WriteBytes(b, 4, 1);
  if (used > 0) out->WriteBytes(g_DebugLink.capture.data(), used, 1);
  const uint8_t zero = 0;
  out->WriteBytes(&zero, 1, 1);
  g_DebugLink.captureUsed = 0;
}

void Debug_AddTagText(int32_t kind, const char* text) {
  if (static_cast<int32_t>(g_DebugLink.tags.size()) >= kDebugTagLimit) {
    if (!g_DebugLink.tagsWarned) {
      OutputConsole.Output("Tag name array exceeds max length of %i per frame (reduce calls to debug_event)\n",
                           kDebugTagLimit);
      g_DebugLink.tagsWarned = true;
    }
    return;
  }
  // Grows ahead of need: the first tag reserves 64 places, and with 63 tags held, 63 + 1 reaches
  // 64 and the room doubles to 128.
  if (g_DebugLink.tags.size() + 1 >= g_DebugLink.tags.capacity()) {
    g_DebugLink.tags.reserve(std::max<size_t>(64, g_DebugLink.tags.capacity() * 2));
  }
  std::string kept(text != nullptr ? text : "");
  if (kept.size() > kTagTextLimit) kept.resize(kTagTextLimit);
  g_DebugLink.tags.push_back(DebugTag{kind, std::move(kept)});
}

void Debug_AddTagIfServing(int32_t kind, const char* text) {
  // Without a server no status reply would empty the list, so nothing is gathered.
  if (g_DebugLink.server != nullptr) Debug_AddTagText(kind, text);
}

void Debug_AddTag(int32_t kind, const char* format, ...) {
  char text[kTagTextLimit + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Debug_AddTagText(kind, text);
}

int32_t Debug_Send(kwSocket* connection, const uint8_t* bytes, int32_t length) {
  if (connection == nullptr || connection->handle < 0) return 0;
  int32_t sent = 0;
  const int64_t start = Timing_Time();
  while (sent < length) {
    const int32_t n = Sock_Send(connection->handle, bytes + sent, length - sent);
    if (n > 0) {
      sent += n;
      continue;
    }
    // A full send window is not an error, so the loop waits and tries again; other errors end it
    // with what was sent so far.
    if (n < 0 && Sock_LastError() != kSockErrWouldBlock) break;
    // Five seconds counted from the start of the call, not from the last progress, and tested only
    // when a send took nothing.
    if (Timing_Time() - start > kSendWaitLimit) break;
    SockPollEntry entry{connection->handle, false, true, false, false};
    Sock_Poll(&entry, 1, 50);
  }
  // Falls short of length after an error or when the wait ran out.
  return sent;
}

uint32_t Debug_MemoryInUse(const IBuffer* reply) {
  // The link's own buffers are taken off, so the figure is closer to what the game itself uses.
  // The sum is signed, so a negative rest can be raised to 0, and a heap beyond 32 bits is sent as
  // 4294967295 instead of wrapping round.
  int64_t bytes = static_cast<int64_t>(Platform_HeapBytesInUse());
  if (g_DebugLink.server != nullptr) bytes -= static_cast<int64_t>(g_DebugLink.server->receive.size());
  if (reply != nullptr) bytes -= reply->size;
  bytes -= static_cast<int64_t>(g_DebugLink.capture.size());
  if (bytes < 0) bytes = 0;
  if (bytes > UINT32_MAX) bytes = UINT32_MAX;
  return static_cast<uint32_t>(bytes);
}
