// The debugger link's fuzz target: what a debugger may send, over arbitrary bytes. Built with
// -fsanitize=fuzzer as debug_packet_fuzzer (clang, LUMENAR_FUZZ); the devtools tests replay its
// saved inputs (tests/devtools/fuzz_corpus/debug_packet) through the same function under another
// name.
//
// First byte even: the rest is one request after its header (magic, 44, length), handed to the
// dispatch as the server hands a logged-in debugger's packet. Odd: the rest is a stream that comes
// on a connection of the link's server (over a socket pair) in pieces of (first byte >> 2) + 1
// bytes; bit 1 puts the run's login in front of it.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "archive/subsystem_loader.h"
#include "data/buffer.h"
#include "devtools/debug_packets.h"
#include "devtools/debug_server.h"
#include "devtools/devtools_install.h"
#include "devtools/debug_values.h"
#include "devtools/debug_watch.h"
#include "devtools/debug_wire.h"
#include "sockets/net_packet.h"
#include "sockets/server.h"
#include "sockets/socket.h"
#include "platform/stop_signal.h"
#include "runtime/console.h"
#include "runtime/devtools_interface.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/variable_names.h"
#include "scriptobj/object_model.h"
#include "scriptobj/operator_builtins.h"
#include "scriptobj/scriptobj_install.h"
#include "vm/vm_breakpoints.h"
#include "vm/vm_debug_run.h"
#include "vm/vm_install.h"
#include "vm/fuzz/vm_fuzz_setup.h"

#ifdef LUMENAR_FUZZ_REPLAY
#define LUMENAR_FUZZ_ENTRY DevtoolsFuzz_DebugPacket
#else
#define LUMENAR_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

int32_t g_budget = 0;
// Watch expressions are bytecode: their loops end through the stop a signal would ask for.
void Spend() {
  if (++g_budget >= 8) g_StopSignalState.store(1, std::memory_order_relaxed);
}


void Put(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t w[4];
  NetWriteU32(w, v);
  out->insert(out->end(), w, w + 4);
}

// What the link wrote back is read and dropped, so its sends never wait.
void Drain(int fd) {
  uint8_t sink[65536];
  while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
}

void Stream(const uint8_t* data, size_t size, uint8_t flags) {
  kwServer* server = g_DebugLink.server;
  int pair[2];
  if (server == nullptr || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  auto* client = new kwSocket(pair[0], kSocketTcp, true);
  client->debugger = true;
  client->state = kClientAwaitingLogin;
  client->MakePacketBuffer();
  ++server->clientCount;
  server->live.Add(client);
  const uint64_t serial = client->serial;
  std::vector<uint8_t> bytes;
  if ((flags & 2) != 0) {
    Put(&bytes, kNetLoginWord1);
    Put(&bytes, kNetLoginWord2);
    Put(&bytes, static_cast<uint32_t>(kNetLoginSize));
    Put(&bytes, g_DebugLink.token);
  }
  bytes.insert(bytes.end(), data, data + size);
  const size_t piece = static_cast<size_t>(flags >> 2) + 1;
  for (size_t at = 0; at < bytes.size() && Socket_Alive(serial) && g_DebugLink.server == server; at += piece) {
    const size_t n = std::min(piece, bytes.size() - at);
    if (send(pair[1], bytes.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
    server->Poll();
    Drain(pair[1]);
  }
  // The debugger goes: the server's poll sees its end.
  close(pair[1]);
  if (Socket_Alive(serial) && g_DebugLink.server == server) server->Poll();
  if (Socket_Alive(serial)) {
    if (g_DebugLink.server == server) server->RemoveClient(client);
    delete client;
  }
}

}  // namespace

extern "C" int LUMENAR_FUZZ_ENTRY(const uint8_t* data, size_t size) {
  VMFuzz_SetupOnce();
  if (size == 0 || size > 65536) return 0;
  const ErrorState savedErrors = g_ErrorState;
  const RuntimeServices savedServices = g_Services;
  g_ErrorState.captureFlag = 1;
  Subsystem_Load(kDevToolsSubsystem);
  g_Services.processMessages = &Spend;
  g_Services.runEnding = [] { return false; };
  g_DevTools.tickDebugger = &Spend;
  // A break word in a watch expression holds the game as a breakpoint does; the debugger here
  // continues at once.
  g_DevTools.debugWaitService = [] { VMDebug_Continue(); };
  g_budget = 0;
  g_StopSignalState.store(0, std::memory_order_relaxed);
  const std::unordered_set<KWObjectBase*> before = VMFuzz_LiveObjects();
  if (g_DebugLink.server == nullptr && Debug_InitRemoteInterface(0)) Debug_StopPing();
  if (g_DebugLink.server != nullptr) g_DebugLink.server->loginFailures = 0;

  const uint8_t flags = data[0];
  if ((flags & 1) == 0) {
    std::vector<uint8_t> packet;
    Put(&packet, kDebugMagic);
    Put(&packet, kNetDebugHeaderSize);
    Put(&packet, static_cast<uint32_t>(size - 1 + 12));
    packet.insert(packet.end(), data + 1, data + size);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
      kwSocket connection(pair[0], kSocketTcp, true);
      connection.debugger = true;
      connection.MakePacketBuffer();
      connection.packetBuffer->Seek(0, 0);
      ProcessDebugPacket(&connection, connection.packetBuffer, packet.data(), static_cast<int32_t>(packet.size()));
      close(pair[1]);
    }
  } else {
    Stream(data + 1, size - 1, flags);
  }
  // Whatever the debugger asked, the game runs on and the next input starts alike.
  Breakpoint_RestoreAll();
  Breakpoint_ClearAll();
  DebugHandles_Release();
  Debug_SetPaused(false);
  g_VMDebug.stepMode = kStepNone;
  // The watches' neutral instance goes with its owner; what else the input made goes.
  Debug_FreeNeutralInstance();
  JS_ExceptionState_Reset();
  VMFuzz_ReleaseMadeSince(before);
  g_StopSignalState.store(0, std::memory_order_relaxed);
  g_ErrorState = savedErrors;
  g_Services = savedServices;
  return 0;
}
