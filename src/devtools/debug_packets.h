// The debugger link's packets: the entry for every request of a logged-in debugger, the reply
// header, the command dispatch with its batches, and the replies of the link itself (status,
// heartbeat, the call stack) and its control commands (pause, continue, step mode, breakpoints,
// restart, quit). The inspection commands hand their requests to the value, instance and dump
// writers.
#pragma once
#include <cstdint>

class IBuffer;
class kwSocket;
class DebugRequest;

enum : int32_t {
  kDebugCmdStatus = 1,
  kDebugCmdGameStructure = 2,
  kDebugCmdPause = 3,
  kDebugCmdContinue = 4,
  kDebugCmdStepMode = 6,
  kDebugCmdInstancesById = 7,
  kDebugCmdInstancesByHandle = 8,
  kDebugCmdSetBreakpoints = 9,
  kDebugCmdWatches = 10,
  kDebugCmdCallStack = 11,
  kDebugCmdArrayRows = 12,
  kDebugCmdDataStructures = 13,
  kDebugCmdRestart = 14,
  kDebugCmdHeartbeat = 15,
  kDebugCmdBufferPages = 16,
  kDebugCmdSetVariable = 17,
  kDebugCmdSurfacePixels = 18,
  kDebugCmdBatch = 19,
  kDebugCmdQuit = 20,
  kDebugCmdDebugInfo = 21,
};

// A whole request packet (magic, 44, length, command, data) from a debugger connection; the reply
// is built in `reply` from position 0 and sent on the connection.
void ProcessDebugPacket(kwSocket* connection, IBuffer* reply, const uint8_t* data, int32_t length);
// The slot servers call: finds the connection by its packet buffer.
void ProcessDebugPacketFromServer(IBuffer* reply, const uint8_t* data, int32_t length);

// Header, the command's reply (a batch's sub-replies), length, send.
void Debug_ReplyCommand(int32_t command, kwSocket* connection, IBuffer* reply, const uint8_t* data, int32_t length);
// One read command: reads its request from the request's position and appends its reply.
void Debug_ReadCommand(int32_t command, IBuffer* reply, DebugRequest* request);

// The read commands.
void Debug_SendStatus(IBuffer* reply, DebugRequest* request);
void Debug_SendCallStack(IBuffer* reply, DebugRequest* request);
void Debug_SendSelectedInstance(IBuffer* reply);
void Debug_SendInstancesById(IBuffer* reply, DebugRequest* request);
void Debug_SendInstancesByPointer(IBuffer* reply, DebugRequest* request);
void Debug_SendArrayRows(IBuffer* reply, DebugRequest* request);
void Debug_SendDataStructures(IBuffer* reply, DebugRequest* request);
void Debug_SendBufferPages(IBuffer* reply, DebugRequest* request);
void Debug_SetVariable(IBuffer* reply, DebugRequest* request);
void Debug_SendSurfacePixels(IBuffer* reply, DebugRequest* request);

// The control commands (no reply).
void Debug_SetStepMode(DebugRequest* request);
void Debug_SetBreakpoints(DebugRequest* request);
void Debug_Restart();

// The heartbeat's own packet: magic, 16, 15, the selected instance id.
void Debug_SendHeartbeat(kwSocket* connection, IBuffer* reply);
