#include "http/async_requests.h"

#include <cstring>

#include "data/buffer_async.h"
#include "data/buffer_table.h"
#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/ds_map.h"
#include "http/queued_script_calls.h"
#include "runtime/memory_manager.h"
#include "runtime/strings.h"
#include "runtime/variables.h"
#include "world/event_dispatch.h"

namespace {

HTTP_REQ_CONTEXT* g_head = nullptr;
// Process-wide: never reset, not even by a game restart.
int32_t g_nextRequestId = 0;

// The identity of the map in a slot, 0 when the slot is empty.
uint64_t MapSerial(int32_t id) {
  if (id < 0) return 0;
  DsLock lock;
  DsMap* map = DsMap_GetByIndex(id);
  return map != nullptr ? map->Serial() : 0;
}

// Destroys the map of a slot only when it is still the map that was handed over: event code may
// have destroyed it and made another one in the same slot, which is not ours.
void DestroyMapIfSame(int32_t id, uint64_t serial) {
  if (id < 0 || serial == 0) return;
  DsLock lock;
  DsMap* map = DsMap_GetByIndex(id);
  if (map != nullptr && map->Serial() == serial) DsMap_DestroyId(id);
}

void Unlink(HTTP_REQ_CONTEXT* request, HTTP_REQ_CONTEXT* previous) {
  if (previous != nullptr) {
    previous->next = request->next;
  } else {
    g_head = request->next;
  }
  request->next = nullptr;
}

// One event of a record: its map becomes async_load while the instances run it, then goes.
void Deliver(HTTP_REQ_CONTEXT* request, AsyncEventBuilder builder) {
  Variable_SetAsyncLoadMap(-1);
  int32_t mapId = -1;
  const int32_t number = builder(request, request->user, &mapId);
  const uint64_t serial = MapSerial(mapId);
  Variable_SetAsyncLoadMap(mapId);
  if (number >= 60) Async_FireEvent(number);
  DestroyMapIfSame(mapId, serial);
  Variable_SetAsyncLoadMap(-1);
}

void PostAsyncEvent(int32_t mapId, int32_t bufferId, int32_t eventNumber) {
  auto* event = new AsyncEvent{mapId, eventNumber, bufferId, MapSerial(mapId)};
  auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, &AsyncEvent_Result, &AsyncEvent_Free, event, true);
  request->status = kAsyncComplete;
}

void SaveLoadPoll(HTTP_REQ_CONTEXT* request) {
  AsyncSaveLoadRequest* saveLoad = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request)->saveLoad;
  AsyncSaveLoad_Process(saveLoad);
  if (saveLoad->complete) request->status = kAsyncComplete;
}

int32_t SaveLoadResult(HTTP_REQ_CONTEXT* request, void*, int32_t* mapId) {
  return AsyncSaveLoad_Result(static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request)->saveLoad, mapId);
}

}  // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* urlText, int32_t dataCapacity, AsyncEventBuilder eventBuilder,
                                   AsyncRequestCallback cleanupCallback, void* userObject, bool append) {
  DsLock lock;
  if (dataCapacity > 0) {
    data = static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<size_t>(dataCapacity), false));
    std::memset(data, 0xFF, static_cast<size_t>(dataCapacity));
  }
  capacity = dataCapacity > 0 ? dataCapacity : 0;
  received = 0;
  contentLength = -1;
  status = kAsyncMade;
  active = true;
  if (append && g_head != nullptr) {
    HTTP_REQ_CONTEXT* tail = g_head;
    while (tail->next != nullptr) tail = tail->next;
    tail->next = this;
  } else {
    next = g_head;
    g_head = this;
  }
  builder = eventBuilder;
  cleanup = cleanupCallback;
  user = userObject;
  url = urlText != nullptr ? String_Duplicate(urlText) : nullptr;
  id = g_nextRequestId++;
  httpStatus = 200;
  headerMap = CreateDsMap(0);
  headerMapSerial = MapSerial(headerMap);
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  if (data != nullptr) MemoryManager::Release(data);
  Memory_Free(url);
  DestroyMapIfSame(headerMap, headerMapSerial);
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncSaveLoadRequest* request)
    : HTTP_REQ_CONTEXT(nullptr, 0, &SaveLoadResult, nullptr, nullptr, false), saveLoad(request) {
  poll = &SaveLoadPoll;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() { AsyncSaveLoad_Delete(saveLoad); }

HTTP_REQ_CONTEXT* AsyncRequest_Head() { return g_head; }
int32_t AsyncRequest_NextId() { return g_nextRequestId; }
int32_t AsyncRequest_TakeId() { return g_nextRequestId++; }

void AsyncRequest_Remove(HTTP_REQ_CONTEXT* request) {
  HTTP_REQ_CONTEXT* previous = nullptr;
  for (HTTP_REQ_CONTEXT* r = g_head; r != nullptr; previous = r, r = r->next) {
    if (r != request) continue;
    Unlink(r, previous);
    delete r;
    return;
  }
}

void Async_PostMapEvent(int32_t mapId, int32_t eventNumber) { PostAsyncEvent(mapId, -1, eventNumber); }

void Async_PostMapEventWithBuffer(int32_t mapId, int32_t bufferId, int32_t eventNumber) {
  PostAsyncEvent(mapId, bufferId, eventNumber);
}

int32_t AsyncEvent_Result(HTTP_REQ_CONTEXT*, void* user, int32_t* mapId) {
  const auto* event = static_cast<const AsyncEvent*>(user);
  *mapId = event->mapId;
  return event->eventNumber;
}

void AsyncEvent_Free(HTTP_REQ_CONTEXT* request) {
  auto* event = static_cast<AsyncEvent*>(request->user);
  if (event == nullptr) return;
  // After the event the pump has destroyed the map already; this only catches an undelivered one.
  DestroyMapIfSame(event->mapId, event->mapSerial);
  if (event->bufferId >= 0) Buffer_DeleteIndex(event->bufferId);
  delete event;
  request->user = nullptr;
}

int32_t HTTP_MakeProgressMap(HTTP_REQ_CONTEXT* request, void*, int32_t* mapId) {
  *mapId = CreateDsMap(5, "id", static_cast<double>(request->id), static_cast<const char*>(nullptr), "status", 1.0,
                       static_cast<const char*>(nullptr), "url", 0.0, request->url != nullptr ? request->url : "",
                       "contentLength", static_cast<double>(request->contentLength),
                       static_cast<const char*>(nullptr), "sizeDownloaded", static_cast<double>(request->received),
                       static_cast<const char*>(nullptr));
  return 62;
}

int32_t Async_SubmitSaveLoad(AsyncSaveLoadRequest* request) {
  auto* record = new ASYNC_SAVE_LOAD_REQ_CONTEXT(request);
  return record->id;
}

void Async_ProcessRequests() {
  Platform_RunQueuedScriptCalls();
  HTTP_PollThreads();
  DsLock lock;
  int32_t delivered = 0;
  HTTP_REQ_CONTEXT* previous = nullptr;
  HTTP_REQ_CONTEXT* request = g_head;
  while (request != nullptr) {
    if (!request->active) {
      previous = request;
      request = request->next;
      continue;
    }
    if (request->poll != nullptr) request->poll(request);
    if (request->status == kAsyncComplete) {
      if (delivered == kAsyncDeliveriesPerPass) break;
      Unlink(request, previous);
      if (request->builder != nullptr) {
        Deliver(request, request->builder);
      } else {
        Variable_SetAsyncLoadMap(-1);
      }
      if (request->cleanup != nullptr) request->cleanup(request);
      delete request;
      ++delivered;
      // Event code may have completed or posted records anywhere in the list: walk it afresh.
      previous = nullptr;
      request = g_head;
      continue;
    }
    if (request->status == kAsyncReceiving && request->builder != nullptr) Deliver(request, &HTTP_MakeProgressMap);
    // Read after the event, so a record that event posted at the tail is still reached.
    previous = request;
    request = request->next;
  }
}

void AsyncRequest_DeleteAll() {
  while (HTTP_REQ_CONTEXT* request = g_head) {
    g_head = request->next;
    // The clean-up frees what the kind owns, as after an event.
    if (request->cleanup != nullptr) request->cleanup(request);
    delete request;
  }
}
