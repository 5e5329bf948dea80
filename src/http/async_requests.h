// The asynchronous request list and its pump. Every asynchronous service hands its results to the
// scripts as a record of this one list: the service makes the record, fills it in over time and
// marks it complete (status 7); once per step the pump asks each complete record's event builder
// for a ds_map and an event number, performs that asynchronous event with the map as async_load,
// destroys the map, runs the clean-up callback and deletes the record.
#pragma once
#include <atomic>
#include <cstdint>

struct HTTP_REQ_CONTEXT;
struct AsyncSaveLoadRequest;

// Builds the event's map into *mapId (left -1 for none) and answers the event number.
using AsyncEventBuilder = int32_t (*)(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapId);
using AsyncRequestCallback = void (*)(HTTP_REQ_CONTEXT* request);

enum AsyncRequestStatus : int32_t {
  kAsyncMade = 1,
  kAsyncReceiving = 3,  // the pump posts a progress event each step
  kAsyncSent = 5,
  kAsyncPostSent = 6,
  kAsyncComplete = 7,
  kAsyncPostWaiting = 8,
  kAsyncGetWaiting = 9,
  kAsyncVerbWaiting = 10,
};

struct HTTP_REQ_CONTEXT {
  // Links the record at the head of the list, or at the tail when append is set; takes the next
  // request id and makes the response-header map.
  HTTP_REQ_CONTEXT(const char* url, int32_t capacity, AsyncEventBuilder builder, AsyncRequestCallback cleanup,
                   void* user, bool append);
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  HTTP_REQ_CONTEXT* next = nullptr;
  bool active = false;
  // An HTTP worker writes status, HTTP status and the two lengths while the pump reads them.
  std::atomic<int32_t> status{kAsyncMade};
  AsyncEventBuilder builder = nullptr;
  AsyncRequestCallback cleanup = nullptr;
  AsyncRequestCallback poll = nullptr;
  void* user = nullptr;
  char* url = nullptr;  // owned
  int32_t id = -1;
  std::atomic<int32_t> httpStatus{200};
  int32_t headerMap = -1;
  uint64_t headerMapSerial = 0;  // the header map's identity, so a later map in its slot is left alone
  uint8_t* data = nullptr;       // owned, 0xFF when made
  int32_t capacity = 0;          // an HTTP worker's block stays below http/http.h's body cap
  std::atomic<int64_t> received{0};
  std::atomic<int64_t> contentLength{-1};
};

// A buffer save or load group as a record: its poll callback runs the files, then completes it.
struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  explicit ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncSaveLoadRequest* request);
  ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;
  AsyncSaveLoadRequest* saveLoad;  // owned
};

// The user object of a posted event.
struct AsyncEvent {
  int32_t mapId;
  int32_t eventNumber;
  int32_t bufferId;     // -1 when none
  uint64_t mapSerial;   // the posted map's identity
};

// The first record of the list (null when empty), for walking it.
HTTP_REQ_CONTEXT* AsyncRequest_Head();
// The id the next record will get: a service that answers a request id reads it just before.
int32_t AsyncRequest_NextId();
// Takes the next id for a request that makes no record of its own (its answer is posted later), so
// no other request answers the same id.
int32_t AsyncRequest_TakeId();
// Unlinks and deletes a record without its event; nothing when it is not in the list.
void AsyncRequest_Remove(HTTP_REQ_CONTEXT* request);

// Queues an asynchronous event with a filled map as async_load, at the tail of the list.
void Async_PostMapEvent(int32_t mapId, int32_t eventNumber);
// The same; the buffer is deleted right after the event.
void Async_PostMapEventWithBuffer(int32_t mapId, int32_t bufferId, int32_t eventNumber);
int32_t AsyncEvent_Result(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapId);
void AsyncEvent_Free(HTTP_REQ_CONTEXT* request);
// The progress map of a record being received: {"id", "status", "url", "contentLength",
// "sizeDownloaded"}; answers 62.
int32_t HTTP_MakeProgressMap(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapId);

// Links a buffer save or load into the list; answers its request id.
int32_t Async_SubmitSaveLoad(AsyncSaveLoadRequest* request);

// The pump, once per step on the main thread.
void Async_ProcessRequests();
// Called by the pump before its walk: a finished HTTP worker's record becomes complete here, so
// its event comes in the same step.
void HTTP_PollThreads();
// Complete records delivered by one pump call at most; what is left waits for the next step, so
// event code that keeps posting cannot hold the step forever.
constexpr int32_t kAsyncDeliveriesPerPass = 4096;

// Runs the clean-up of every record and deletes it, without its event.
void AsyncRequest_DeleteAll();
