/*
 * Queues buffer saves and loads as requests that run later and report through an async event map.
 * A save or load call builds an entry and puts it on a pending list; outside a group it is
 * submitted at once under "default", while inside one the entries gather until the group ends and
 * go out as one request. Submitting hands the entries to the request, processing does the file
 * work and sets the status, and the result step turns that into a map. The pending lists, the open
 * group's name and the options are globals that the reset clears.
 */
#include "data/buffer_async.h"

#include <cstring>
#include <string>

#include "data/buffer.h"
#include "data/buffer_file.h"
#include "data/buffer_table.h"
#include "data/ds_builders.h"
#include "runtime/console.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/http_interface.h"
#include "runtime/strings.h"

// BufferAsync_Reset assigns the same defaults, so a change here has to be made there too.
BufferAsyncOptions g_BufferAsyncOptions = {nullptr, nullptr, 1, -1, -1, 0};

namespace {

// Newest first; at most one of the two lists holds entries at a time.
AsyncSaveLoadEntry* g_pendingSaves = nullptr;
AsyncSaveLoadEntry* g_pendingLoads = nullptr;
// Doubles as the group state: non-null means a group is open.
char* g_groupName = nullptr;

// Takes the whole chain; null is an empty one. Name, data and entry come from different
// allocators, so each needs its own release call.
void FreeEntries(AsyncSaveLoadEntry* e) {
  while (e != nullptr) {
    AsyncSaveLoadEntry* next = e->next;
    Memory_Free(e->name);
    if (e->data != nullptr) MemoryManager::Release(e->data);
    delete e;
    e = next;
  }
}

AsyncSaveLoadEntry* NewEntry(int32_t bufferId, const char* name, int32_t size, int32_t offset) {
  auto* e = new AsyncSaveLoadEntry;
  e->next = nullptr;
  e->bufferId = bufferId;
  e->name = String_Duplicate(name != nullptr ? name : "");
  e->data = nullptr;
  e->size = size;
  e->offset = offset;
  return e;
}

// Reads a file from the save area, else the program folder.
uint8_t* ReadEither(const std::string& name, int64_t* length) {
  *length = 0;
  // A file in the save area hides one of the same name in the program folder.
  if (BufferFile_SaveExists(name.c_str())) return BufferFile_ReadSave(name.c_str(), length);
  return BufferFile_ReadBundle(name.c_str(), length);
}

// The old text is freed before the new one is copied, so text must not point into *field.
void ReplaceText(char** field, const char* text) {
  Memory_Free(*field);
  *field = String_Duplicate(text);
}

}  // namespace

// Takes ownership of the entries whatever the outcome: they end up in the request or are freed
// here. Returns the request id, or -1.
int32_t AsyncSaveLoad_Start(bool save, AsyncSaveLoadEntry* entries, const char* groupName, int32_t groupFlag) {
  // The chain now belongs to this call. Left on a list, it would be freed a second time by
  // BufferAsync_Reset.
  g_pendingSaves = nullptr;
  g_pendingLoads = nullptr;
  if (!save) {
    int32_t files = 0;
    int32_t bundled = 0;
    for (AsyncSaveLoadEntry* e = entries; e != nullptr; e = e->next) {
      DebugConsole.Output("LOAD: checking file %s\n", e->name);
      ++files;
      if (BufferFile_BundleExists(e->name)) ++bundled;
    }
    DebugConsole.Output("LOAD: numFiles %d, numBundleFiles %d\n", files, bundled);
    // All or none may be bundled. With 3 files, 0 or 3 bundled pass, while 1 or 2 free the entries
    // and raise the error.
    if (bundled > 0 && bundled < files) {
      FreeEntries(entries);
      Error_Raise("Do not mix buffer loads from bundle and savedata in one group.");
      return -1;
    }
  }
  auto* request = new AsyncSaveLoadRequest;
  request->id = -1;
  request->entries = entries;
  request->groupName = String_Duplicate(groupName != nullptr ? groupName : "default");
  request->save = save ? 1 : 0;
  request->status = 1;
  request->error = 0;
  request->group = groupFlag;
  request->complete = false;
  const int32_t id = g_Http.asyncSubmitSaveLoad(request);
  // Without a request list nothing would ever run it; the list owns it otherwise.
  if (id < 0) {
    AsyncSaveLoad_Delete(request);
    return -1;
  }
  request->id = id;
  return id;
}

// Runs every entry even after one fails; a single failure sets the status of the whole request to
// 0. The complete flag makes a second call do nothing.
void AsyncSaveLoad_Process(AsyncSaveLoadRequest* request) {
  if (request == nullptr || request->complete) return;
  const std::string group = request->groupName != nullptr ? request->groupName : "default";
  for (AsyncSaveLoadEntry* e = request->entries; e != nullptr; e = e->next) {
    const std::string inGroup = group + "/" + e->name;
    if (request->save != 0) {
      // An entry without data still writes a file, of 0 bytes, and this gives the write a non-null
      // pointer.
      static const uint8_t kNothing = 0;
      const void* bytes = e->data != nullptr ? e->data : &kNothing;
      if (!BufferFile_WriteSave(inGroup.c_str(), bytes, e->data != nullptr ? e->size : 0)) request->status = 0;
      continue;
    }
    int64_t length = 0;
    uint8_t* file = ReadEither(inGroup, &length);
    // For group "default" and name "a.txt", "default/a.txt" is tried in the save area and the
    // program folder, then plain "a.txt" in both.
    if (file == nullptr) file = ReadEither(e->name, &length);
    // Looked up by id only now, since the buffer may have been deleted after the load was queued;
    // that counts as a failure.
    IBuffer* buffer = Buffer_Get(e->bufferId);
    // A negative size copies the whole file. Growth is requested whatever the buffer's type, so
    // the destination is resized to hold the bytes.
    if (file == nullptr || buffer == nullptr ||
        IBuffer_CopyIn(buffer, file, length, 0, e->size, e->offset, true, false, false) < 0) {
      request->status = 0;
    }
    if (file != nullptr) MemoryManager::Release(file);
  }
  request->complete = true;
}

// Each map item is a key, a number and a text, with a null text for numeric items. Status is 1
// when every entry succeeded, else 0.
int32_t AsyncSaveLoad_Result(AsyncSaveLoadRequest* request, int32_t* mapId) {
  *mapId = CreateDsMap(3, "id", static_cast<double>(request->id), static_cast<const char*>(nullptr), "status",
                       static_cast<double>(request->status), static_cast<const char*>(nullptr), "error",
                       static_cast<double>(request->error), static_cast<const char*>(nullptr));
  return kAsyncEventSaveLoad;
}

void AsyncSaveLoad_Delete(AsyncSaveLoadRequest* request) {
  if (request == nullptr) return;
  FreeEntries(request->entries);
  Memory_Free(request->groupName);
  delete request;
}

// Drops entries not yet submitted and any open group. Requests already submitted are not touched,
// as the pending lists no longer hold their entries.
void BufferAsync_Reset() {
  FreeEntries(g_pendingSaves);
  FreeEntries(g_pendingLoads);
  g_pendingSaves = nullptr;
  g_pendingLoads = nullptr;
  Memory_Free(g_groupName);
  g_groupName = nullptr;
  Memory_Free(g_BufferAsyncOptions.subtitle);
  Memory_Free(g_BufferAsyncOptions.slotTitle);
  g_BufferAsyncOptions = {nullptr, nullptr, 1, -1, -1, 0};
}

bool BufferAsync_GroupOpen() { return g_groupName != nullptr; }

void BufferAsync_GroupBegin(const char* name) {
  if (g_groupName != nullptr) {
    Error_Raise("only one buffer group at a time");
    return;
  }
  // The name becomes the folder part of "group/name" in AsyncSaveLoad_Process, so a slash would
  // add another level.
  if (name == nullptr || std::strpbrk(name, " \t\r\n\\/") != nullptr) {
    Error_Raise("Group name should not contain whitespace or slash characters.");
    return;
  }
  g_groupName = String_Duplicate(name);
}

int32_t BufferAsync_GroupEnd() {
  if (g_groupName == nullptr) {
    Error_Raise("no matching buffer_group_begin");
    return -1;
  }
  int32_t id = -1;
  // At most one list is filled, because BufferAsync_Save and BufferAsync_Load each refuse while
  // the other's list has entries.
  if (g_pendingLoads != nullptr) {
    id = AsyncSaveLoad_Start(false, g_pendingLoads, g_groupName, 1);
  } else if (g_pendingSaves != nullptr) {
    id = AsyncSaveLoad_Start(true, g_pendingSaves, g_groupName, 1);
  } else {
    Error_Raise("no content in group to save");
  }
  Memory_Free(g_groupName);
  g_groupName = nullptr;
  return id;
}

// Inside a group -1 is also the normal result, as the id comes from BufferAsync_GroupEnd.
int32_t BufferAsync_Save(int32_t bufferId, const char* name, int32_t offset, int32_t size) {
  if (g_pendingLoads != nullptr) {
    Error_Raise("mixing async save and loads in the same group");
    return -1;
  }
  IBuffer* buffer = Buffer_Get(bufferId);
  if (buffer == nullptr) {
    Error_Report("Illegal Buffer Index", false);
    return -1;
  }
  // The size starts at 0 and GetDataCopy sets it to the length really copied, which may be less
  // than asked for.
  AsyncSaveLoadEntry* e = NewEntry(bufferId, name, 0, offset);
  // The bytes are taken now: later changes of the buffer do not reach the file.
  e->data = buffer->GetDataCopy(offset, size, &e->size);
  e->next = g_pendingSaves;
  g_pendingSaves = e;
  if (g_groupName != nullptr) return -1;
  return AsyncSaveLoad_Start(true, e, "default", 0);
}

int32_t BufferAsync_Load(int32_t bufferId, const char* name, int32_t offset, int32_t size) {
  if (g_pendingSaves != nullptr) {
    Error_Raise("mixing async save and loads in the same group");
    return -1;
  }
  if (Buffer_Get(bufferId) == nullptr) {
    Error_Report("Illegal Buffer Index", false);
    return -1;
  }
  AsyncSaveLoadEntry* e = NewEntry(bufferId, name, size, offset);
  // Entries are pushed at the front, so loads queued as a, b, c are processed as c, b, a.
  e->next = g_pendingLoads;
  g_pendingLoads = e;
  if (g_groupName != nullptr) return -1;
  return AsyncSaveLoad_Start(false, e, "default", 0);
}

// Returns 1 for subtitle, slottitle and showdialog, and 0 for the rest, including options that
// were stored.
int32_t BufferAsync_GroupOption(const char* option, RValue* value) {
  if (option == nullptr) return 0;
  if (std::strcmp(option, "subtitle") == 0) {
    ReplaceText(&g_BufferAsyncOptions.subtitle, Arg_GetString(value, 0));
    return 1;
  }
  if (std::strcmp(option, "slottitle") == 0) {
    ReplaceText(&g_BufferAsyncOptions.slotTitle, Arg_GetString(value, 0));
    return 1;
  }
  if (std::strcmp(option, "showdialog") == 0) {
    g_BufferAsyncOptions.showDialog = Arg_GetBool(value, 0) ? 1 : 0;
    return 1;
  }
  if (std::strcmp(option, "temprloc") == 0) {
    if (const char* prefix = Arg_GetString(value, 0)) BufferFile_AddWritePrefix(prefix);
    return 0;
  }
  if (std::strcmp(option, "savepadindex") == 0) {
    g_BufferAsyncOptions.savePadIndex = Arg_GetInt32(value, 0);
  } else if (std::strcmp(option, "saveslotsize") == 0) {
    g_BufferAsyncOptions.saveSlotSize = Arg_GetInt32(value, 0);
  } else if (std::strcmp(option, "vita_outofspace_msg") == 0) {
    g_BufferAsyncOptions.outOfSpaceMessage = Arg_GetInt32(value, 0);
  } else {
    DebugConsole.Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
  }
  return 0;
}
