/*
 * Turns a debugger's request into a change of the running game or a reply. ProcessDebugPacket
 * reads the command number and either runs a control command, which answers nothing, or goes to
 * Debug_ReplyCommand, which starts the reply, has Debug_ReadCommand append one body, or one per
 * entry of a batch, then patches the length and sends. The entries of a batch share one
 * DebugRequest and one reply, so a handler must read exactly its own fields or the next entry
 * starts in the wrong place. A status reply also empties what g_DebugLink has gathered since the
 * last one.
 */
#include "devtools/debug_packets.h"

#include "archive/archive_header.h"
#include "data/buffer.h"
#include "devtools/debug_dumps.h"
#include "devtools/debug_instance_record.h"
#include "devtools/debug_server.h"
#include "devtools/debug_structure.h"
#include "devtools/debug_values.h"
#include "devtools/debug_watch.h"
#include "devtools/debug_wire.h"
#include "devtools/profiler.h"
#include "sockets/server.h"
#include "sockets/socket.h"
#include "room/room_commands.h"
#include "runtime/builtin_variables.h"
#include "runtime/console.h"
#include "runtime/object.h"
#include "runtime/variables.h"
#include "vm/vm.h"
#include "vm/vm_debug_run.h"
#include "world/instance.h"

namespace {

// The reply header: magic, the length (patched last) and the command.
void BeginReply(IBuffer* reply, int32_t command) {
  // The same buffer takes one reply after another, so writing starts again at its front.
  reply->Seek(0, 0);
  DebugOut_U32(reply, kDebugMagic);
  DebugOut_U32(reply, 0);
  DebugOut_U32(reply, static_cast<uint32_t>(command));
}

void FinishAndSend(kwSocket* connection, IBuffer* reply) {
  // The write position serves as the length, header included, so nothing may seek between the last
  // write and this call. A heartbeat has 12 header bytes and a 4-byte id, so 16 goes into bytes 4
  // to 7, after the magic.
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
  // A value that is not a real counts as 0 frames, as do a missing variable and a failed getter
  // above.
  const int32_t frames = value.kind == VALUE_REAL ? static_cast<int32_t>(value.real) : 0;
  Value_Free(&value);
  return frames;
}

// Runs one of the inspection functions over the request's unread bytes and appends what it wrote;
// the request moves past what it read, so a batch's next sub-command follows.
template <typename Body>
void Through(IBuffer* reply, DebugRequest* request, Body body) {
  // The reader sees only the unread rest, and its position counts from there. With 20 bytes left
  // and a body that reads 12, Skip(12) leaves the last 8 for the next sub-command.
  DebugReader in(request->Here(), static_cast<size_t>(request->Remaining()));
  DebugWriter out;
  body(in, out);
  request->Skip(in.Position());
  DebugOut_Bytes(reply, out.Bytes().data(), static_cast<int32_t>(out.Size()));
}

void Append(IBuffer* reply, const DebugWriter& w) {
  DebugOut_Bytes(reply, w.Bytes().data(), static_cast<int32_t>(w.Size()));
}

}  // namespace

void ProcessDebugPacketFromServer(IBuffer* reply, const uint8_t* data, int32_t length) {
  kwServer* server = g_DebugLink.server;
  if (server == nullptr) return;
  for (kwSocket* client : server->live.clients) {
    // Compares the buffers by address, not by content. A packet whose buffer belongs to no client
    // is dropped, and the list is not walked further once a command has run.
    if (client != nullptr && client->packetBuffer == reply) {
      ProcessDebugPacket(client, reply, data, length);
      return;
    }
  }
}

void ProcessDebugPacket(kwSocket* connection, IBuffer* reply, const uint8_t* data, int32_t length) {
  // The command is the fourth 32-bit word: the magic, the 44 and the length fill bytes 0 to 11.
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
    // As a packet of its own the heartbeat builds its whole reply; inside a batch only the
    // instance id is appended.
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
    // This only notes the wish to quit. The server is serving this very packet, so TickDebugger
    // takes it down later.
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
    // The count sent is the one the loop runs to, so it matches the number of sub-replies that
    // follow.
    DebugOut_U32(reply, n);
    for (uint32_t i = 0; i < n; ++i) {
      const int32_t sub = request.S32();
      // Each sub-reply is led by its command number, which tells the receiver how to read what
      // follows.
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
      // A batch inside a batch ends here too, so batches do not nest. Nothing is read or appended,
      // and the sub-reply is just the number already written.
      DebugConsole.Output("Debug_ReadCommand: unknown command %d\n", command);
      return;
  }
}

void Debug_SendStatus(IBuffer* reply, DebugRequest* request) {
  const uint32_t token = request->U32();
  const int32_t flags = request->S32();
  DebugLinkState& link = g_DebugLink;
  DebugOut_U32(reply, g_VMDebug.paused ? 1 : 0);
  // The token goes back unchanged, so the debugger can match the reply to its request.
  DebugOut_U32(reply, token);
  if (Version2Mode) {
    DebugOut_U32(reply, static_cast<uint32_t>(link.frameSamples.size()));
    for (float sample : link.frameSamples) DebugOut_F32(reply, sample);
    DebugOut_S32(reply, FramesLastSecond());
    // Clearing a vector keeps its capacity, so TickDebugger need not reserve again.
    link.frameSamples.clear();
  } else {
    // Two status requests without a serviced frame between them send the plain frame rate.
    const int32_t mean =
        link.frameCount > 0 ? static_cast<int32_t>(link.frameSum / link.frameCount) : FramesLastSecond();
    // The mean is cut to a whole number: samples of 60 and 59 sum to 119 over 2 frames and are
    // sent as 59.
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
    // Tags are refused once the limit is reached, so this makes room again and lets the warning
    // appear once more.
    link.tags.clear();
    link.tagsWarned = false;
  }
  Debug_SendConsoleText(reply);
  // Bit 0 switches the profiler and bit 1 turns the frame sleep off. Both are set anew by every
  // status, so flags of 3 turn both on and a following 0 takes both back.
  g_Profiler.SetEnabled((flags & 1) != 0);
  link.frameSleepOff = (flags & 2) != 0;
  g_Profiler.WriteCapture(reply);
}

void Debug_SendCallStack(IBuffer* reply, DebugRequest* request) {
  const int32_t flags = request->S32();
  const bool paused = g_VMDebug.paused;
  DebugOut_U32(reply, paused ? 1 : 0);
  // A running game gets the short form, and the reply ends there. The leading word tells the
  // receiver which form it has.
  if (!paused) {
    DebugWriter running;
    Debug_WriteCallStackRunning(running, flags);
    Append(reply, running);
    return;
  }
  DebugOut_U32(reply, Debug_MemoryInUse(reply));
  DebugOut_U64(reply, 0);
  DebugWriter held;
  Debug_WriteCallStackContext(held, flags);
  Debug_WriteGlobals(held, (flags & 8) != 0);
  Append(reply, held);
  // The console text goes straight into the reply, so what was gathered before it must be appended
  // first and what comes after needs a second writer. With a single writer the fields would change
  // order.
  Debug_SendConsoleText(reply);
  DebugWriter rest;
  Debug_WriteDsCounts(rest);
  Debug_WriteInstanceList(rest, (flags & 1) != 0);
  Debug_WriteDrawState(rest, (flags & 2) != 0);
  Debug_WriteSurfaces(rest, (flags & 4) != 0);
  Append(reply, rest);
  Debug_WriteString(reply, VMDebug_TakePendingError().c_str());
}

void Debug_SendSelectedInstance(IBuffer* reply) { DebugOut_S32(reply, g_VMDebug.selectedInstance); }

void Debug_SendHeartbeat(kwSocket* connection, IBuffer* reply) {
  BeginReply(reply, kDebugCmdHeartbeat);
  Debug_SendSelectedInstance(reply);
  FinishAndSend(connection, reply);
}

void Debug_SendInstancesById(IBuffer* reply, DebugRequest* request) {
  // The inner call takes a reader and a writer, so it picks the overload that does the inspection
  // and does not call this function again.
  Through(reply, request, [](DebugReader& in, DebugWriter& out) { Debug_SendInstancesById(in, out); });
}

void Debug_SendInstancesByPointer(IBuffer* reply, DebugRequest* request) {
  Through(reply, request, [](DebugReader& in, DebugWriter& out) { Debug_SendObjectsByHandle(in, out); });
}

void Debug_SendArrayRows(IBuffer* reply, DebugRequest* request) {
  Through(reply, request, [](DebugReader& in, DebugWriter& out) { Debug_SendArrayRows(in, out); });
}

void Debug_SendDataStructures(IBuffer* reply, DebugRequest* request) {
  Through(reply, request, [](DebugReader& in, DebugWriter& out) { Debug_SendDataStructures(in, out); });
}

// The request is not a buffer of the table here, so every id names a buffer of the game's own.
void Debug_SendBufferPages(IBuffer* reply, DebugRequest* request) {
  Through(reply, request, [](DebugReader& in, DebugWriter& out) { Debug_SendBufferPages(in, out, -1); });
}

void Debug_SetVariable(IBuffer* reply, DebugRequest* request) {
  // Setting a variable appends a reply, so it runs as a read command and may stand in a batch.
  Through(reply, request, [](DebugReader& in, DebugWriter& out) { Debug_SetVariable(in, out); });
}

void Debug_SendSurfacePixels(IBuffer* reply, DebugRequest* request) {
  Through(reply, request, [](DebugReader& in, DebugWriter& out) { Debug_SendSurfacePixels(in, out); });
}

// The game runs on from here, so the handles of this hold go.
void Debug_SetStepMode(DebugRequest* request) {
  VMDebug_SetStepMode(request->S32());
  DebugHandles_Release();
}

void Debug_SetBreakpoints(DebugRequest* request) {
  // There is no reply to append to, so this does the reader's half of Through by hand, including
  // moving the request on.
  DebugReader in(request->Here(), static_cast<size_t>(request->Remaining()));
  Debug_SetBreakpoints(in);
  request->Skip(in.Position());
}

void Debug_Restart() { Command_GameRestart(); }
