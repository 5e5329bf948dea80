/*
 * Runs HTTP requests on a limited pool of worker threads, each request being a record of the
 * asynchronous request list. The request functions make a record and start a worker, or mark the
 * record as waiting when the pool is full. The worker passes the response through a RecordSink
 * into the record and finally sets its ended flag. HTTP_PollThreads then collects the thread on
 * the main thread, marks the record complete for the pump and gives the free place to a waiting
 * request. The pool has no lock because workers never touch it, while the kept body blocks have
 * one because workers take from them.
 */
#include "http/http.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "data/ds_core.h"
#include "data/ds_map.h"
#include "data/ds_builders.h"
#include "platform/threads.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

namespace {

// The thread is the same one as request->thread. Whoever drops an entry also waits for the thread,
// deletes it and clears the record's pointer, so this happens once.
struct PoolEntry {
  Thread* thread;
  HTTP_REQ_CONTEXT_WIN32* request;
};
// Touched by the main thread only.
PoolEntry g_pool[kHttpWorkers];
// Entries below this count are in use. Removal moves the last one into the gap, so their order
// means nothing.
int32_t g_poolCount = 0;
bool g_errorLog = false;

// Body blocks of finished requests, kept for the next ones: a fresh block of a few megabytes costs
// its first touch of every page, more than the copy that fills it. A few, 48 MB at most in all.
constexpr int32_t kKeptBlocks = kHttpWorkers;
constexpr int32_t kKeptBlockMax = int32_t{8} << 20;
// Six blocks of 8 MB reach this limit, so it can stop the keeping before the count does.
constexpr int64_t kKeptBytesMax = int64_t{48} << 20;
struct KeptBlock {
  uint8_t* data;
  int32_t capacity;
};
// Guards the three variables below: a worker takes blocks in ReplaceBlock, while a record's
// destructor hands them in through KeepBlock.
std::mutex g_keptLock;
KeptBlock g_kept[kKeptBlocks];
int32_t g_keptCount = 0;
int64_t g_keptBytes = 0;

// Nothing received yet: the old block goes and one of at least `need` bytes takes its place, a
// kept one when one fits closely, else a new one left uncleared (the body overwrites it; the byte past a
// stated length is zero, as a grown block's would be).
void ReplaceBlock(HTTP_REQ_CONTEXT* request, int32_t need) {
  uint8_t* block = nullptr;
  int32_t capacity = 0;
  {
    const std::lock_guard<std::mutex> lock(g_keptLock);
    // A need of 800 bytes accepts a kept block of 800 to 900.
    for (int32_t i = 0; i < g_keptCount; ++i) {
      // Within an eighth over the need, so that a small body does not hold a large block.
      if (g_kept[i].capacity < need || g_kept[i].capacity - need > need / 8) continue;
      block = g_kept[i].data;
      capacity = g_kept[i].capacity;
      g_keptBytes -= capacity;
      // The entry moved here goes unexamined, which does not matter because the search ends.
      g_kept[i] = g_kept[--g_keptCount];
      break;
    }
  }
  // Allocated after the lock is released, so other threads do not wait for it.
  if (block == nullptr) {
    block = static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<size_t>(need), false));
    capacity = need;
  }
  // Placed by the need and not by the capacity, since a kept block may be larger and still holds
  // an earlier body. A stated length of 1000 gives a need of 1001 and a zero at index 1000.
  block[need - 1] = 0;
  if (request->data != nullptr) MemoryManager::Release(request->data);
  request->data = block;
  request->capacity = capacity;
}

// Takes a finished record's block into the kept ones when it is worth keeping and there is room.
void KeepBlock(HTTP_REQ_CONTEXT* request) {
  if (request->data == nullptr || request->capacity <= kHttpInitialCapacity || request->capacity > kKeptBlockMax) {
    return;
  }
  const std::lock_guard<std::mutex> lock(g_keptLock);
  if (g_keptCount == kKeptBlocks || g_keptBytes + request->capacity > kKeptBytesMax) return;
  g_kept[g_keptCount++] = {request->data, request->capacity};
  g_keptBytes += request->capacity;
  // The base destructor runs after this and releases whatever data still points to, so the block
  // must be detached from the record.
  request->data = nullptr;
  request->capacity = 0;
}

// Used once body bytes have arrived, which must survive the move to a larger block. Callers pass
// at most kHttpBodyCap.
void Grow(HTTP_REQ_CONTEXT* request, size_t capacity) {
  request->data = static_cast<uint8_t*>(MemoryManager::Reallocate(request->data, capacity, __FILE__, __LINE__));
  request->capacity = static_cast<int32_t>(capacity);
}

// Headers into the record's map under DsMutex: "name: value" lines (the status line has none), the
// first value of a repeated name kept. A map the game end destroyed, or another one since made in
// its slot, is left alone.
void ParseHeaders(HTTP_REQ_CONTEXT* request, const std::string& lines) {
  DsLock lock;
  DsMap* map = DsMap_GetByIndex(request->headerMap);
  if (map == nullptr || map->Serial() != request->headerMapSerial) return;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find_first_of("\r\n", start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    // Steps over one character only, so "\r\n" leaves an empty line in between; it has no
    // separator and is skipped.
    start = end + 1;
    const size_t separator = line.find(": ");
    if (separator == std::string::npos) continue;
    // Only the first ": " splits the line, so a value that contains another one stays whole.
    map->AddPair(line.substr(0, separator).c_str(), 0, line.substr(separator + 2).c_str());
  }
}

// Stores the response into the record on the worker thread. The main thread reads only the atomic
// fields until the worker has ended.
class RecordSink : public HttpTransferSink {
 public:
  explicit RecordSink(HTTP_REQ_CONTEXT_WIN32* request) : m_request(request) {}

  void OnResponse(int32_t status, const std::string& headerLines, int64_t contentLength) override {
    m_request->httpStatus = status;
    ParseHeaders(m_request, headerLines);
    // From here the pump posts progress events. The headers are already in the map, but the length
    // is stored just after, so a first event may still report -1.
    m_request->status = kAsyncReceiving;
    m_request->contentLength = contentLength;
    // A stated length sizes the first block, but only a believable one.
    if (contentLength >= 0 && static_cast<uint64_t>(contentLength) < kHttpBodyCap &&
        contentLength + 1 > m_request->capacity) {
      // ReplaceBlock throws the old contents away, so it is allowed only while no body byte has
      // been stored.
      if (m_request->received.load() == 0) {
        ReplaceBlock(m_request, static_cast<int32_t>(contentLength + 1));
      } else {
        Grow(m_request, static_cast<size_t>(contentLength) + 1);
      }
    }
  }

  bool OnBody(const uint8_t* bytes, size_t count) override {
    const size_t have = static_cast<size_t>(m_request->received.load());
    // What was received never passes the cap, so this subtraction cannot wrap. Of a piece that
    // goes beyond it, the part that fits is stored before false is returned.
    const size_t take = std::min(count, kHttpBodyCap - have);
    const size_t needed = have + take;
    // Grows by halves to keep reallocations few: 1000 becomes 1500, then 2250. The capacity + 1 in
    // the loop matters at 0 and 1, where half rounds down to nothing and the loop would never end.
    size_t capacity = static_cast<size_t>(m_request->capacity);
    if (needed > capacity) {
      while (capacity < needed) capacity = std::max(capacity + capacity / 2, capacity + 1);
      // Limiting the size to the cap still leaves enough room, because needed is itself at most
      // the cap.
      Grow(m_request, std::min(capacity, kHttpBodyCap));
    }
    if (take > 0) std::memcpy(m_request->data + have, bytes, take);
    // Stored after the copy, so the count never runs ahead of the bytes in the block.
    m_request->received = static_cast<int64_t>(needed);
    if (take < count) {
      m_overflow = true;
      return false;
    }
    return true;
  }

  // The flag is set on another thread, by HTTP_CancelAll or the record's destructor.
  bool Cancelled() override { return m_request->cancel.load(); }

  bool Overflowed() const { return m_overflow; }

 private:
  HTTP_REQ_CONTEXT_WIN32* m_request;
  bool m_overflow = false;
};

void RunRequest(HTTP_REQ_CONTEXT_WIN32* request) {
  HttpTransferRequest transfer;
  transfer.url = request->url;
  transfer.headers = &request->headers;
  transfer.body = reinterpret_cast<const uint8_t*>(request->body.data());
  transfer.bodyLength = request->body.size();
  transfer.sendBody = request->sendBody;
  switch (request->kind) {
    case HttpKind::kGet:
      transfer.verb = "GET";
      request->status = kAsyncSent;
      break;
    case HttpKind::kPost:
      transfer.verb = "POST";
      request->status = kAsyncSent;
      break;
    case HttpKind::kRequest:
      // The cast holds because only the HTTP_REQ_CONTEXT_FULL constructor passes kRequest here.
      transfer.verb = static_cast<HTTP_REQ_CONTEXT_FULL*>(request)->verb.c_str();
      // The comparison is case-sensitive, and other verbs leave the status at kAsyncMade until the
      // response arrives.
      if (std::strcmp(transfer.verb, "POST") == 0) {
        request->status = kAsyncPostSent;
      } else if (std::strcmp(transfer.verb, "GET") == 0) {
        request->status = kAsyncSent;
      }
      break;
  }
  RecordSink sink(request);
  const HttpTransferResult result = HttpTransfer_Run(transfer, &sink);
  // Checked first, so that a body over the cap gets its own message whatever the transfer reports
  // after being stopped.
  if (sink.Overflowed()) {
    char text[160];
    std::snprintf(text, sizeof text, "InternetReadFile: the response body passed %zu bytes\n", kHttpBodyCap);
    request->errorText = text;
  } else if (!result.ok) {
    request->errorText = std::string(result.operation) + ": " + result.message + "\n";
  }
}

int HttpWorker(Thread* thread) {
  auto* request = static_cast<HTTP_REQ_CONTEXT_WIN32*>(thread->m_argument);
  RunRequest(request);
  // Must stay the worker's last access to the record. The release pairs with the acquire in
  // HTTP_PollThreads, which makes the body and error text written before it visible to the main
  // thread.
  request->ended.store(true, std::memory_order_release);
  return 0;
}

enum class StartResult { kStarted, kPoolFull, kFailed };

// On kFailed the record has been unlinked and deleted, so the caller must not touch it again. On
// kPoolFull it is unchanged.
StartResult StartWorker(HTTP_REQ_CONTEXT_WIN32* request) {
  if (g_poolCount == kHttpWorkers) return StartResult::kPoolFull;
  auto* thread = new Thread();
  // Reset before the start, since a quick worker may set it before Start even returns.
  request->ended = false;
  request->thread = thread;
  if (!thread->Start(&HttpWorker, request)) {
    DebugConsole.Output("Create Http Thread: %s\n", std::strerror(thread->m_lastError));
    // Cleared so that the destructor, reached through AsyncRequest_Remove, does not wait for a
    // thread that never ran.
    request->thread = nullptr;
    delete thread;
    AsyncRequest_Remove(request);
    return StartResult::kFailed;
  }
  g_pool[g_poolCount++] = {thread, request};
  return StartResult::kStarted;
}

bool IsQueued(int32_t status) {
  return status == kAsyncPostWaiting || status == kAsyncGetWaiting || status == kAsyncVerbWaiting;
}

// Starts the oldest waiting request (requests join at the head, so the last one in the list);
// false when none waits.
bool StartQueued() {
  // The walk does not stop at the first match: each later one replaces it, so the last found is
  // the oldest. The dynamic_cast passes over records of other kinds.
  HTTP_REQ_CONTEXT_WIN32* oldest = nullptr;
  for (HTTP_REQ_CONTEXT* r = AsyncRequest_Head(); r != nullptr; r = r->next) {
    if (!r->active || !IsQueued(r->status)) continue;
    if (auto* http = dynamic_cast<HTTP_REQ_CONTEXT_WIN32*>(r)) oldest = http;
  }
  if (oldest == nullptr) return false;
  // Set before the start, because from then on the worker writes the status itself and a later
  // store could overwrite its value.
  oldest->status = kAsyncMade;
  StartWorker(oldest);
  return true;
}

bool OpenTransfers() {
  std::string message;
  if (HttpTransfer_Open(&message)) return true;
  DebugConsole.Output("InternetOpen: %s\n", message.c_str());
  return false;
}

// A full pool counts as success: the record waits under queuedStatus until HTTP_PollThreads frees
// a place. False means that the record no longer exists.
bool Launch(HTTP_REQ_CONTEXT_WIN32* request, int32_t queuedStatus) {
  switch (StartWorker(request)) {
    case StartResult::kStarted:
      return true;
    case StartResult::kPoolFull:
      request->status = queuedStatus;
      return true;
    case StartResult::kFailed:
      break;
  }
  return false;
}

bool VerbAllowed(const char* verb) {
  for (const char* c = verb; *c != '\0'; ++c) {
    // Refuses spaces, control characters and DEL. Without the unsigned cast, bytes from 0x80 up
    // could compare as negative and be refused too.
    if (static_cast<unsigned char>(*c) <= ' ' || *c == 0x7F) return false;
  }
  return true;
}

// Adapts a caller's plain callbacks to the record's builder and cleanup. Once the request is
// launched, the record's clean-up frees it.
struct CallerGet {
  HttpGetDone done;
  HttpGetCleanup cleanup;
  void* user;
};

int32_t CallerGetDone(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapId) {
  const auto* get = static_cast<const CallerGet*>(user);
  const int64_t size = request->received;
  // With nothing received the caller gets null, not the block's filler bytes.
  return get->done(request->url, request->httpStatus, size > 0 ? request->data : nullptr, size, get->user, mapId);
}

void CallerGetCleanup(HTTP_REQ_CONTEXT* request) {
  auto* get = static_cast<CallerGet*>(request->user);
  if (get == nullptr) return;
  if (get->cleanup != nullptr) get->cleanup(get->user);
  delete get;
  request->user = nullptr;
}

}  // namespace

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* urlText, HttpKind requestKind, AsyncEventBuilder eventBuilder,
                                               AsyncRequestCallback cleanupCallback, void* userObject)
    : HTTP_REQ_CONTEXT(urlText, kHttpInitialCapacity, eventBuilder, cleanupCallback, userObject, false),
      kind(requestKind) {}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() {
  // A thread still set here has not been collected by the poll. It is cancelled and waited for,
  // and its pool entry is dropped so that HTTP_PollThreads does not follow it to a deleted record.
  if (thread != nullptr) {
    cancel = true;
    Event_Wait(thread);
    delete thread;
    thread = nullptr;
    for (int32_t i = 0; i < g_poolCount; ++i) {
      if (g_pool[i].request != this) continue;
      g_pool[i] = g_pool[--g_poolCount];
      break;
    }
  }
  // Comes after the wait, since a block handed on must have no worker still writing to it.
  KeepBlock(this);
}

HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* urlText, const char* verbText, AsyncEventBuilder eventBuilder,
                                             AsyncRequestCallback cleanupCallback, void* userObject)
    : HTTP_REQ_CONTEXT_WIN32(urlText, HttpKind::kRequest, eventBuilder, cleanupCallback, userObject),
      verb(verbText != nullptr && verbText[0] != '\0' ? verbText : "GET") {}

// When this returns false no callback has run, so user still belongs to the caller. The same holds
// for HTTP_Post and HTTP_Request.
bool HTTP_Get(const char* url, AsyncEventBuilder builder, AsyncRequestCallback cleanup, void* user) {
  if (!OpenTransfers()) return false;
  auto* request = new HTTP_REQ_CONTEXT_WIN32(url, HttpKind::kGet, builder, cleanup, user);
  return Launch(request, kAsyncGetWaiting);
}

bool HTTP_Post(const char* url, const char* body, AsyncEventBuilder builder, AsyncRequestCallback cleanup,
               void* user) {
  if (!OpenTransfers()) return false;
  auto* request = new HTTP_REQ_CONTEXT_WIN32(url, HttpKind::kPost, builder, cleanup, user);
  // Body and headers are filled in before Launch, as the worker may read them at once.
  request->body = body != nullptr ? body : "";
  request->sendBody = true;
  request->headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  return Launch(request, kAsyncPostWaiting);
}

bool HTTP_Request(const char* url, const char* verb, const HttpHeaderList& headers, const uint8_t* body,
                  size_t bodyLength, bool sendBody, AsyncEventBuilder builder, AsyncRequestCallback cleanup,
                  void* user) {
  // A null verb passes and becomes GET in the constructor. All checks come before the record is
  // made, so a refusal leaves nothing to undo.
  if (verb != nullptr && !VerbAllowed(verb)) return false;
  for (const auto& [name, value] : headers) {
    if (!Http_HeaderTextAllowed(name.data(), name.size()) || !Http_HeaderTextAllowed(value.data(), value.size())) {
      return false;
    }
  }
  if (!OpenTransfers()) return false;
  auto* request = new HTTP_REQ_CONTEXT_FULL(url, verb, builder, cleanup, user);
  request->headers = headers;
  // Copied by length, so zero bytes inside the body are kept.
  if (sendBody && body != nullptr) request->body.assign(reinterpret_cast<const char*>(body), bodyLength);
  request->sendBody = sendBody;
  return Launch(request, kAsyncVerbWaiting);
}

bool Http_HeaderTextAllowed(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // A line break would end the header early and begin another, and a zero byte would cut it
    // short as a C string.
    if (text[i] == '\r' || text[i] == '\n' || text[i] == '\0') return false;
  }
  return true;
}

void HTTP_EnableErrorLog() { g_errorLog = true; }

void HTTP_CancelAll() {
  // Only raises the flags: the records stay in the pool until the poll collects them, and waiting
  // requests are not affected.
  for (int32_t i = 0; i < g_poolCount; ++i) g_pool[i].request->cancel = true;
}

int32_t HTTP_RunningWorkers() { return g_poolCount; }

void HTTP_PollThreads() {
  int32_t i = 0;
  while (i < g_poolCount) {
    HTTP_REQ_CONTEXT_WIN32* request = g_pool[i].request;
    if (!request->ended.load(std::memory_order_acquire)) {
      ++i;
      continue;
    }
    // The flag is set just before the thread function returns, so the thread may still be
    // finishing and has to be waited for before it is deleted.
    Event_Wait(g_pool[i].thread);
    delete g_pool[i].thread;
    request->thread = nullptr;
    if (!request->errorText.empty() && g_errorLog) DebugConsole.Output("HttpError:%s\n", request->errorText.c_str());
    // Failed transfers become complete as well, so their event is still delivered.
    request->status = kAsyncComplete;
    g_pool[i] = g_pool[--g_poolCount];
    // Every free place takes the oldest waiting request; the entry now at i is examined next.
    while (g_poolCount < kHttpWorkers && StartQueued()) {
    }
  }
}

bool HTTP_GetForCaller(const char* url, HttpGetDone done, HttpGetCleanup cleanup, void* user) {
  HTTP_EnableErrorLog();
  auto* get = new CallerGet{done, cleanup, user};
  if (HTTP_Get(url, &CallerGetDone, &CallerGetCleanup, get)) return true;
  // HTTP_Get does not run the clean-up when it fails, so the wrapper is freed here, without
  // calling the caller's cleanup.
  delete get;
  return false;
}
