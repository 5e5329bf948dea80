// The network_* builtins over the socket table.
#include <algorithm>
#include <cstdio>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "sockets/server.h"
#include "sockets/socket.h"
#include "sockets/socket_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/error.h"

namespace {

// The buffer's bytes, a size never past them: sends do not read beyond the block.
IBuffer* SendBuffer(const RValue* args, int32_t bufferArg, int32_t sizeArg, int32_t* size) {
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, bufferArg));
  // Asking for 100 bytes of a 64-byte buffer gives 64, and a negative size gives 0. Without a
  // buffer the size is left as the caller set it, so callers test the returned pointer first.
  if (buffer != nullptr) *size = std::clamp(Arg_GetInt32(args, sizeArg), 0, buffer->size);
  return buffer;
}

// Shared by both socket-creating builtins. The socket gets its id and receive buffer before it is
// put in the table, so a slot does not show a half-prepared one.
int32_t CreateSocket(int32_t type) {
  if (type == kSocketBluetooth) Error_Report("Error: Bluetooth not yet implemented", false);
  const int32_t id = Network_AllocSlot();
  if (id < 0) {
    Error_Report("Cannot allocate any more sockets", false);
    return -1;
  }
  auto* socket = new kwSocket(type);
  socket->socketId = id;
  socket->receive.assign(kSocketReceiveSize, 0);
  // The two UDP types get their handle at once; for other types it is left to a later step, such
  // as the explicit CreateHandle in F_NetworkCreateSocketExt.
  if (type == kSocketUdp || type == kSocketUdpLike) socket->CreateHandle();
  g_NetSlots[id].socket = socket;
  return id;
}

// Checks the client limit before taking a slot, so those early returns have nothing to undo.
// Limits from 1 to kServerMaxClients, both included, pass.
int32_t CreateServer(const RValue* args, bool raw) {
  const int32_t type = Arg_GetInt32(args, 0);
  const int32_t port = Arg_GetInt32(args, 1);
  const int32_t maximum = Arg_GetInt32(args, 2);
  if (maximum > kServerMaxClients) {
    char text[128];
    std::snprintf(text, sizeof text, "Maximum number of clients for server must be less than %d on this platform",
                  kServerMaxClients);
    Error_Report(text, false);
    return -1;
  }
  if (maximum < 1) {
    Error_Report("Maximum number of clients for server cannot be less than 1", false);
    return -1;
  }
  if (type == kSocketBluetooth) Error_Report("Error: Bluetooth not yet implemented", false);
  const int32_t id = Network_AllocSlot();
  if (id < 0) {
    Error_Report("Cannot allocate anymore sockets", false);
    return -1;
  }
  auto* server = new kwServer(raw);
  g_NetSlots[id].server = server;
  if (server->Open(type, port, maximum, false) != 0) {
    // The slot already points at the server while Open runs, so a failed Open has to empty the
    // slot before the delete; otherwise the table would keep a pointer to a freed object.
    g_NetSlots[id].server = nullptr;
    g_NetSlots[id].inUse = false;
    server->RecordFree();
    delete server;
    return -1;
  }
  server->SetId(id);
  return id;
}

// Serves both connect builtins, whose rows are registered with -1 instead of a number of
// arguments, so the count is checked here before args is read. A wrong count, a negative id or a
// slot without a socket gives 0; the last of these is not reported.
double Connect(int32_t argc, const RValue* args, bool handshake) {
  if (argc != 3) {
    Error_Report("Illegal argument count", false);
    return 0;
  }
  const int32_t id = Arg_GetInt32(args, 0);
  if (id < 0) {
    Error_Report("Illegal socket index", false);
    return 0;
  }
  kwSocket* socket = Network_SocketOf(id);
  if (socket == nullptr) return 0;
  const char* host = Arg_GetString(args, 1);
  const int32_t port = Arg_GetInt32(args, 2);
  return handshake ? socket->ConnectWithHandshake(host, port) : socket->Connect(host, port);
}

RZL_BUILTIN(F_NetworkCreateSocket) { Result_Real(result, CreateSocket(Arg_GetInt32(args, 0))); }

RZL_BUILTIN(F_NetworkCreateSocketExt) {
  const int32_t type = Arg_GetInt32(args, 0);
  const int32_t port = Arg_GetInt32(args, 1);
  const int32_t id = CreateSocket(type);
  if (id >= 0) {
    kwSocket* socket = g_NetSlots[id].socket;
    // Bind needs an existing handle, so this comes first. For kSocketTcpLike the port argument is
    // not used and no bind is tried.
    socket->CreateHandle();
    if (type != kSocketTcpLike && socket->Bind(port) != 0) {
      // A failed bind gives up the whole slot, so the script gets -1 and no id that it would have
      // to destroy.
      Network_DestroySocketSlot(id);
      Result_Real(result, -1);
      return;
    }
  }
  Result_Real(result, id);
}

RZL_BUILTIN(F_NetworkCreateServer) { Result_Real(result, CreateServer(args, false)); }
RZL_BUILTIN(F_NetworkCreateServerRaw) { Result_Real(result, CreateServer(args, true)); }
RZL_BUILTIN(F_NetworkConnect) { Result_Real(result, Connect(argc, args, true)); }
RZL_BUILTIN(F_NetworkConnectRaw) { Result_Real(result, Connect(argc, args, false)); }

RZL_BUILTIN(F_NetworkSendPacket) {
  kwSocket* socket = Network_SocketOf(Arg_GetInt32(args, 0));
  int32_t size = 0;
  IBuffer* buffer = SendBuffer(args, 1, 2, &size);
  Result_Real(result, socket != nullptr && buffer != nullptr ? socket->SendPacket(buffer->GetDataPtr(), size) : -1);
}

RZL_BUILTIN(F_NetworkSendRaw) {
  kwSocket* socket = Network_SocketOf(Arg_GetInt32(args, 0));
  int32_t size = 0;
  IBuffer* buffer = SendBuffer(args, 1, 2, &size);
  Result_Real(result, socket != nullptr && buffer != nullptr ? socket->Send(buffer->GetDataPtr(), size) : -1);
}

RZL_BUILTIN(F_NetworkSendBroadcast) {
  // Set first so that both early returns leave -1. The buffer is looked up before the socket, so a
  // bad buffer is reported even when the socket id is bad too.
  Result_Real(result, -1);
  int32_t size = 0;
  IBuffer* buffer = SendBuffer(args, 2, 3, &size);
  if (buffer == nullptr) {
    Error_Report("Illegal Buffer ID", false);
    return;
  }
  kwSocket* socket = Network_SocketOf(Arg_GetInt32(args, 0));
  if (socket == nullptr) return;
  const int32_t r = socket->SendBroadcast(Arg_GetInt32(args, 1), buffer->GetDataPtr(), size);
  // Success gives the clamped size, not the value SendBroadcast returned: 100 bytes asked of a
  // 64-byte buffer gives 64.
  Result_Real(result, r < 0 ? r : size);
}

// Unlike the sends above, this one neither looks up the buffer nor clamps the size; the arguments
// go on as given. The raw variant differs only in the last flag.
RZL_BUILTIN(F_NetworkSendUdp) {
  Result_Real(result, Network_SendUdp(Arg_GetInt32(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2),
                                      Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), true));
}

RZL_BUILTIN(F_NetworkSendUdpRaw) {
  Result_Real(result, Network_SendUdp(Arg_GetInt32(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2),
                                      Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), false));
}

RZL_BUILTIN(F_NetworkResolve) {
  // Sixteen bytes hold the longest dotted IPv4 address, 15 characters, and the terminating zero. A
  // name that does not resolve gives an empty string.
  char text[16];
  Result_String(result, Network_ResolveToText(Arg_GetString(args, 0), text) ? text : "");
}

RZL_BUILTIN(F_NetworkDestroy) {
  Network_DestroySocketSlot(Arg_GetInt32(args, 0));
  Result_Undefined(result);
}

RZL_BUILTIN(F_NetworkSetTimeout) {
  kwSocket* socket = Network_SocketOf(Arg_GetInt32(args, 0));
  Result_Real(result, socket != nullptr ? socket->SetTimeouts(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)) : 0);
}

// Parameters 0 and 1 change settings shared by all sockets, 2 to 4 act on one slot. The result
// stays 0 unless parameter 4 finds a socket or the parameter is unknown, so 2 and 3 on an empty
// slot do nothing and still give 0.
RZL_BUILTIN(F_NetworkSetConfig) {
  Result_Real(result, 0);
  const int32_t parameter = Arg_GetInt32(args, 0);
  // Parameters 2 to 4 name a slot that holds a socket.
  auto slotSocket = [args]() -> kwSocket* {
    const int32_t id = Arg_GetInt32(args, 1);
    // The range test must come before the table is indexed, since the id comes straight from the
    // script.
    if (id < 0 || id >= kNetSlotCount || !g_NetSlots[id].inUse) return nullptr;
    return g_NetSlots[id].socket;
  };
  switch (parameter) {
    case 0:
      g_NetworkSettings.connectTimeoutMs = Arg_GetInt32(args, 1);
      break;
    case 1:
      g_NetworkSettings.nonBlockingConnects = Arg_GetBool(args, 1);
      break;
    case 2:
    case 3:
      // Parameter 2 turns the reliable flag on and 3 turns it off.
      if (kwSocket* socket = slotSocket()) socket->reliable = parameter == 2;
      break;
    case 4:
      if (kwSocket* socket = slotSocket()) Result_Real(result, socket->SetAbortiveClose());
      break;
    default:
      Error_Report("network_set_config : unknown parameter", false);
      Result_Real(result, -1);
      break;
  }
}

}  // namespace

void Network_RegisterFunctions() {
  // Overwrites the slots without destroying what they refer to, so this has to run before the
  // first socket or server is created.
  for (NetSlot& slot : g_NetSlots) slot = NetSlot{};
  // The number after each handler is its argument count. Apart from the two connects the handlers
  // do not look at argc, so a row must cover the highest index its handler reads: network_send_udp
  // reads args 0 to 4 and has 5.
  static const BuiltinRow kRows[] = {
      {"network_create_socket", F_NetworkCreateSocket, 1, 0},
      {"network_create_socket_ext", F_NetworkCreateSocketExt, 2, 0},
      {"network_create_server", F_NetworkCreateServer, 3, 0},
      {"network_create_server_raw", F_NetworkCreateServerRaw, 3, 0},
      {"network_connect", F_NetworkConnect, -1, 0},
      {"network_connect_raw", F_NetworkConnectRaw, -1, 0},
      {"network_send_packet", F_NetworkSendPacket, 3, 0},
      {"network_send_raw", F_NetworkSendRaw, 3, 0},
      {"network_send_broadcast", F_NetworkSendBroadcast, 4, 0},
      {"network_send_udp", F_NetworkSendUdp, 5, 0},
      {"network_send_udp_raw", F_NetworkSendUdpRaw, 5, 0},
      {"network_resolve", F_NetworkResolve, 1, 0},
      {"network_destroy", F_NetworkDestroy, 1, 0},
      {"network_set_timeout", F_NetworkSetTimeout, 3, 0},
      {"network_set_config", F_NetworkSetConfig, 2, 0},
  };
  Builtin_AddRows(kRows);
}
