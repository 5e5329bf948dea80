#include "devtools/debug_packets.h"

#include "archive/archive_header.h"
#include "data/buffer.h"
#include "devtools/debug_server.h"
#include "devtools/debug_structure.h"
#include "devtools/debug_watch.h"
#include "devtools/debug_wire.h"
#include "devtools/profiler.h"
#include "net/server.h"
#include "net/socket.h"
#include "room/room_commands.h"
#include "runtime/builtin_variables.h"
#include "runtime/console.h"
#include "runtime/object.h"
#include "runtime/variables.h"
#include "vm/vm.h"
#include "world/instance.h"

namespace {

constexpr uint32_t kHeaderFlagScriptObjects = 0x8000;

// The reply header: magic, the length (patched last) and the command.
void BeginReply(IBuffer* reply, int32_t command) {
  reply->Seek(0, 0);
  DebugOut_U32(reply, kDebugMagic);
  DebugOut_U32(reply, 0);
  DebugOut_U32(reply, static_cast<uint32_t>(command));
}

void FinishAndSend(kwSocket* connection, IBuffer* reply) {
  const int32_t length = reply->position;
  DebugOut_PatchU32(reply, 4, static_cast<uint32_t>(length));
  Debug_Send(connection, reply->GetDataPtr(), length);
}

// fps: the frame count of the last whole second, through the builtin variable that holds it.
int32_t FramesLastSecond() {
  const int32_t row = BuiltinVariable_Find("fps");
  if (row < 0 || BuiltinVariableTable.rows[row].getter == nullptr) return 0;
  RValue value;
  Value_Clear(&value);
  if (!BuiltinVariableTable.rows[row].getter(nullptr, static_cast<int32_t>(0x80000000u), &value)) return 0;
  const int32_t frames = value.kind == VALUE_REAL ? static_cast<int32_t>(value.real) : 0;
  Value_Free(&value);
  return frames;
}

int32_t InstanceId(KWObjectBase* object) {
  if (object == nullptr || object->m_objectKind != OBJECT_KIND_INSTANCE) return 0;
  return static_cast<CInstance*>(object)->m_id;
}

// The call stack's sections in the form they take while the tree holds no content for them.
void CallStackGlobals(IBuffer* reply) { DebugOut_U32(reply, 0); }
void CallStackDsCounts(IBuffer* reply) {
  for (int32_t i = 0; i < 6; ++i) DebugOut_U32(reply, 0);
}
void CallStackInstanceList(IBuffer* reply) { DebugOut_U32(reply, 0); }
void CallStackLocals(IBuffer* reply) { DebugOut_U32(reply, 0); }
void CallStackFrames(IBuffer* reply, int32_t flags) {
  DebugOut_U32(reply, (flags & 0x40) != 0 ? 0u : 0xFFFFFFFFu);
  if ((flags & 0x40) != 0) DebugOut_U32(reply, 0);
}

}  // namespace

void ProcessDebugPacketFromServer(IBuffer* reply, const uint8_t* data, int32_t length) {
  kwServer* server = g_DebugLink.server;
  if (server == nullptr) return;
  for (kwSocket* client : server->live.clients) {
    if (client != nullptr && client->packetBuffer == reply) {
      ProcessDebugPacket(client, reply, data, length);
      return;
    }
  }
}

void ProcessDebugPacket(kwSocket* connection, IBuffer* reply, const uint8_t* data, int32_t length) {
  DebugRequest header(data, length, 12);
  const auto command = static_cast<int32_t>(header.U32());
  switch (command) {
    case kDebugCmdStatus:
    case kDebugCmdInstancesById:
    case kDebugCmdInstancesByHandle:
    case kDebugCmdWatches:
    case kDebugCmdCallStack:
    case kDebugCmdArrayRows:
    case kDebugCmdDataStructures:
    case kDebugCmdBufferPages:
    case kDebugCmdSetVariable:
    case kDebugCmdSurfacePixels:
    case kDebugCmdBatch:
      Debug_ReplyCommand(command, connection, reply, data, length);
      return;
    case kDebugCmdGameStructure:
      Debug_SendGameStructure(connection, reply);
      return;
    case kDebugCmdDebugInfo:
      Debug_SendKWDebug(connection, reply);
      return;
    case kDebugCmdHeartbeat:
      Debug_SendHeartbeat(connection, reply);
      return;
    case kDebugCmdPause:
      Debug_SetPaused(true);
      return;
    case kDebugCmdContinue:
      Debug_SetPaused(false);
      return;
    case kDebugCmdStepMode: {
      DebugRequest request(data, length, kDebugRequestHeaderSize);
      Debug_SetStepMode(&request);
      return;
    }
    case kDebugCmdSetBreakpoints: {
      DebugRequest request(data, length, kDebugRequestHeaderSize);
      Debug_SetBreakpoints(&request);
      return;
    }
    case kDebugCmdRestart:
      Debug_Restart();
      return;
    case kDebugCmdQuit:
      Debug_QuitCommand();
      return;
    default:
      OutputConsole.Output("ProcessDebugPacket called with unknown command %d\n", command);
      return;
  }
}

void Debug_ReplyCommand(int32_t command, kwSocket* connection, IBuffer* reply, const uint8_t* data, int32_t length) {
  BeginReply(reply, command);
  DebugRequest request(data, length, kDebugRequestHeaderSize);
  if (command == kDebugCmdBatch) {
    // Every sub-command takes at least its own number.
    const uint32_t n = request.Count(4);
    DebugOut_U32(reply, n);
    for (uint32_t i = 0; i < n; ++i) {
      const int32_t sub = request.S32();
      DebugOut_U32(reply, static_cast<uint32_t>(sub));
      Debug_ReadCommand(sub, reply, &request);
    }
  } else {
    Debug_ReadCommand(command, reply, &request);
  }
  FinishAndSend(connection, reply);
}

void Debug_ReadCommand(int32_t command, IBuffer* reply, DebugRequest* request) {
  switch (command) {
    case kDebugCmdStatus:
      Debug_SendStatus(reply, request);
      return;
    case kDebugCmdInstancesById:
      Debug_SendInstancesById(reply, request);
      return;
    case kDebugCmdInstancesByHandle:
      Debug_SendInstancesByPointer(reply, request);
      return;
    case kDebugCmdWatches:
      Debug_SendWatches(reply, request);
      return;
    case kDebugCmdCallStack:
      Debug_SendCallStack(reply, request);
      return;
    case kDebugCmdArrayRows:
      Debug_SendArrayRows(reply, request);
      return;
    case kDebugCmdDataStructures:
      Debug_SendDataStructures(reply, request);
      return;
    case kDebugCmdHeartbeat:
      Debug_SendSelectedInstance(reply);
      return;
    case kDebugCmdBufferPages:
      Debug_SendBufferPages(reply, request);
      return;
    case kDebugCmdSetVariable:
      Debug_SetVariable(reply, request);
      return;
    case kDebugCmdSurfacePixels:
      Debug_SendSurfacePixels(reply, request);
      return;
    default:
      DebugConsole.Output("Debug_ReadCommand: unknown command %d\n", command);
      return;
  }
}

void Debug_SendStatus(IBuffer* reply, DebugRequest* request) {
  const uint32_t token = request->U32();
  const int32_t flags = request->S32();
  DebugLinkState& link = g_DebugLink;
  DebugOut_U32(reply, link.paused ? 1 : 0);
  DebugOut_U32(reply, token);
  if (Version2Mode) {
    DebugOut_U32(reply, static_cast<uint32_t>(link.frameSamples.size()));
    for (float sample : link.frameSamples) DebugOut_F32(reply, sample);
    DebugOut_S32(reply, FramesLastSecond());
    link.frameSamples.clear();
  } else {
    // Two status requests without a serviced frame between them send the plain frame rate.
    const int32_t mean =
        link.frameCount > 0 ? static_cast<int32_t>(link.frameSum / link.frameCount) : FramesLastSecond();
    DebugOut_S32(reply, mean);
    link.frameSum = 0;
    link.frameCount = 0;
  }
  DebugOut_U32(reply, Debug_MemoryInUse(reply));
  DebugOut_U64(reply, 0);
  if (Version2Mode) {
    DebugOut_U16(reply, static_cast<uint16_t>(link.tags.size()));
    for (const DebugTag& tag : link.tags) {
      DebugOut_U16(reply, static_cast<uint16_t>(tag.kind));
      Debug_WriteString(reply, tag.text.c_str());
    }
    link.tags.clear();
    link.tagsWarned = false;
  }
  Debug_SendConsoleText(reply);
  g_Profiler.SetEnabled((flags & 1) != 0);
  link.frameSleepOff = (flags & 2) != 0;
  g_Profiler.WriteCapture(reply);
}

void Debug_SendCallStack(IBuffer* reply, DebugRequest* request) {
  const int32_t flags = request->S32();
  DebugOut_U32(reply, g_DebugLink.paused ? 1 : 0);
  if (!g_DebugLink.paused) {
    CallStackGlobals(reply);
    CallStackDsCounts(reply);
    CallStackInstanceList(reply);
    return;
  }
  DebugOut_U32(reply, Debug_MemoryInUse(reply));
  DebugOut_U64(reply, 0);
  VMExec* ctx = g_VMCurrent;
  if (ctx != nullptr) {
    DebugOut_U64(reply, Debug_CodeHandle(ctx->unit, 0));
    DebugOut_U32(reply, static_cast<uint32_t>(ctx->pc));
    if ((g_ArchiveHeader.flags & kHeaderFlagScriptObjects) != 0) {
      // Two values of kind object, without handles until objects have them.
      DebugOut_U32(reply, VALUE_OBJECT);
      DebugOut_U64(reply, 0);
      DebugOut_U32(reply, VALUE_OBJECT);
      DebugOut_U64(reply, 0);
    } else {
      DebugOut_S32(reply, InstanceId(ctx->self));
      DebugOut_S32(reply, InstanceId(ctx->other));
    }
    CallStackLocals(reply);
    DebugOut_U32(reply, 0);  // no instance record of self
    CallStackFrames(reply, flags);
  } else {
    DebugOut_U64(reply, ~uint64_t{0});
  }
  CallStackGlobals(reply);
  Debug_SendConsoleText(reply);
  CallStackDsCounts(reply);
  CallStackInstanceList(reply);
  DebugOut_U32(reply, 0);  // draw state
  DebugOut_U32(reply, 0);  // surfaces
  Debug_WriteString(reply, g_DebugLink.hasPendingError ? g_DebugLink.pendingError.c_str() : "");
  g_DebugLink.pendingError.clear();
  g_DebugLink.hasPendingError = false;
}

void Debug_SendSelectedInstance(IBuffer* reply) { DebugOut_S32(reply, g_DebugLink.selectedInstance); }

void Debug_SendHeartbeat(kwSocket* connection, IBuffer* reply) {
  BeginReply(reply, kDebugCmdHeartbeat);
  Debug_SendSelectedInstance(reply);
  FinishAndSend(connection, reply);
}

// Each id answers "no such instance" until instance records go on the wire.
void Debug_SendInstancesById(IBuffer* reply, DebugRequest* request) {
  const uint32_t n = request->Count(4);
  DebugOut_U32(reply, n);
  for (uint32_t i = 0; i < n; ++i) {
    DebugOut_U32(reply, request->U32());
    DebugOut_U32(reply, 0);
  }
}

// No handle names a live object until objects are issued handles.
void Debug_SendInstancesByPointer(IBuffer* reply, DebugRequest* request) {
  const uint32_t n = request->Count(8);
  DebugOut_U32(reply, n);
  for (uint32_t i = 0; i < n; ++i) {
    DebugOut_U64(reply, request->U64());
    DebugOut_U32(reply, 0);
  }
}

// Every array reads as one without rows.
void Debug_SendArrayRows(IBuffer* reply, DebugRequest* request) {
  const uint32_t n = request->Count(12);
  DebugOut_U32(reply, n);
  for (uint32_t i = 0; i < n; ++i) {
    DebugOut_U64(reply, request->U64());
    request->S32();
    DebugOut_U32(reply, 0);
    DebugOut_U32(reply, 0);
    DebugOut_U32(reply, 0);
  }
}

// Every data structure reads as a missing one.
void Debug_SendDataStructures(IBuffer* reply, DebugRequest* request) {
  const uint32_t n = request->Count(12);
  DebugOut_U32(reply, n);
  for (uint32_t i = 0; i < n; ++i) {
    DebugOut_U32(reply, request->U32());
    DebugOut_U32(reply, request->U32());
    const int32_t start = request->S32();
    DebugOut_U32(reply, static_cast<uint32_t>(start < 0 ? 0 : start));
    DebugOut_U32(reply, 0xFFFFFFFFu);
  }
}

// Every buffer reads as a missing one.
void Debug_SendBufferPages(IBuffer* reply, DebugRequest* request) {
  const uint32_t n = request->Count(8);
  DebugOut_U32(reply, n);
  for (uint32_t i = 0; i < n; ++i) {
    DebugOut_U32(reply, request->U32());
    request->U32();
    DebugOut_U32(reply, 0xFFFFFFFFu);
  }
}

// Nothing is written: no target can be reached yet.
void Debug_SetVariable(IBuffer* reply, DebugRequest* request) {
  (void)request;
  DebugOut_U32(reply, 0);
}

// Every surface or texture reads as missing.
void Debug_SendSurfacePixels(IBuffer* reply, DebugRequest* request) {
  const uint32_t n = request->Count(8);
  DebugOut_U32(reply, n);
  for (uint32_t i = 0; i < n; ++i) {
    request->U32();
    request->U32();
    DebugOut_S32(reply, -1);
  }
}

void Debug_SetStepMode(DebugRequest* request) { g_DebugLink.stepMode = request->S32(); }

// The breakpoint table is not kept yet: the list is noted as received and otherwise left.
void Debug_SetBreakpoints(DebugRequest* request) {
  (void)request;
  g_DebugLink.breakpointsReceived = true;
}

void Debug_Restart() { Command_GameRestart(); }
