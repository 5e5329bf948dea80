// Asynchronous saves and loads of buffers, alone or in named groups; each request ends in
// asynchronous event 72 with a map {"id", "status", "error"}.
//
// A started request becomes a record of the request list of http (g_Http), whose pump
// runs its files and delivers its event.
#pragma once
#include <cstdint>

struct AsyncSaveLoadEntry {
  AsyncSaveLoadEntry* next;
  int32_t bufferId;  // loads: the target, looked up when the request runs
  char* name;        // owned
  uint8_t* data;     // saves: an owned copy of the bytes taken when the save was asked for
  int32_t size;
  int32_t offset;
};

struct AsyncSaveLoadRequest {
  int32_t id;
  AsyncSaveLoadEntry* entries;  // owned
  char* groupName;              // owned
  int32_t save;    // 1 save, 0 load
  int32_t status;  // 1 until a file fails
  int32_t error;   // always 0
  int32_t group;   // 1 when started by buffer_async_group_end
  bool complete;
};

constexpr int32_t kAsyncEventSaveLoad = 72;

// Takes the entry list; -1 when the request cannot start (a load group mixing program-folder and
// save-area files, a fatal error; no request list).
int32_t AsyncSaveLoad_Start(bool save, AsyncSaveLoadEntry* entries, const char* groupName, int32_t groupFlag);
// Writes or reads every file of the request at once and marks it complete.
void AsyncSaveLoad_Process(AsyncSaveLoadRequest* request);
// Builds the result map into *mapId and gives the event number.
int32_t AsyncSaveLoad_Result(AsyncSaveLoadRequest* request, int32_t* mapId);
void AsyncSaveLoad_Delete(AsyncSaveLoadRequest* request);

// Forgets the open group, the pending entries and the options.
void BufferAsync_Reset();

// The builtins' side.
bool BufferAsync_GroupOpen();
void BufferAsync_GroupBegin(const char* name);
int32_t BufferAsync_GroupEnd();
int32_t BufferAsync_Save(int32_t bufferId, const char* name, int32_t offset, int32_t size);
int32_t BufferAsync_Load(int32_t bufferId, const char* name, int32_t offset, int32_t size);
struct RValue;
int32_t BufferAsync_GroupOption(const char* option, RValue* value);

// The stored group options (this platform uses none of them).
struct BufferAsyncOptions {
  char* subtitle;
  char* slotTitle;
  int32_t showDialog;
  int32_t savePadIndex;
  int32_t saveSlotSize;
  int32_t outOfSpaceMessage;
};
extern BufferAsyncOptions g_BufferAsyncOptions;
