// HTTP requests as records of the asynchronous request list. Each runs on a worker thread of its own
// (at most kHttpWorkers at a time; later ones wait in the list in a queued status and start oldest
// first); the pump posts a progress event each step while the body arrives, and when the worker has
// ended HTTP_PollThreads makes the record complete, so the caller's event builder reads the HTTP
// status, the header map, the body (received bytes of the data block) and the content length.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "http/async_requests.h"
#include "platform/http_transfer.h"
#include "runtime/http_interface.h"

struct Thread;

constexpr int32_t kHttpWorkers = 8;
constexpr int32_t kHttpInitialCapacity = 131072;
// The most body bytes a request keeps: past it the transfer stops with its error text, keeping what
// arrived. A stated Content-Length sizes the first block only within it.
constexpr size_t kHttpBodyCap = size_t{256} << 20;

enum class HttpKind : uint8_t { kGet, kPost, kRequest };

struct HTTP_REQ_CONTEXT_WIN32 : HTTP_REQ_CONTEXT {
  HTTP_REQ_CONTEXT_WIN32(const char* url, HttpKind kind, AsyncEventBuilder builder, AsyncRequestCallback cleanup,
                         void* user);
  // A record deleted while its worker runs stops the transfer and waits for the worker.
  ~HTTP_REQ_CONTEXT_WIN32() override;

  HttpKind kind;
  std::string body;  // sent as given; the data block then holds the response
  bool sendBody = false;
  HttpHeaderList headers;
  std::string errorText;  // the last error, "operation: message\n"; empty when none
  // Worker hand-over: the pool's thread, set by the main thread; ended is set last by the worker.
  Thread* thread = nullptr;
  std::atomic<bool> ended{false};
  std::atomic<bool> cancel{false};
};

struct HTTP_REQ_CONTEXT_FULL : HTTP_REQ_CONTEXT_WIN32 {
  HTTP_REQ_CONTEXT_FULL(const char* url, const char* verb, AsyncEventBuilder builder, AsyncRequestCallback cleanup,
                        void* user);
  std::string verb;
};

// Each starts a worker for a new record at the head of the list, or leaves it queued (status 9, 8
// or 10) when every worker is busy. False when no record was made or its worker could not start
// (it is then gone without an event).
bool HTTP_Get(const char* url, AsyncEventBuilder builder, AsyncRequestCallback cleanup, void* user);
// The body text up to its terminating zero, sent as a form.
bool HTTP_Post(const char* url, const char* body, AsyncEventBuilder builder, AsyncRequestCallback cleanup,
               void* user);
// Headers as name and value pairs; a verb, name or value holding a line break, a NUL or (the verb)
// a space or control character refuses the request: nothing is made or sent.
bool HTTP_Request(const char* url, const char* verb, const HttpHeaderList& headers, const uint8_t* body,
                  size_t bodyLength, bool sendBody, AsyncEventBuilder builder, AsyncRequestCallback cleanup,
                  void* user);

// Whether the text may go into a request line or header: no CR, LF or NUL among its length bytes.
bool Http_HeaderTextAllowed(const char* text, size_t length);

// Script entry points switch it on; from then on a request that ends with an error text prints
// "HttpError:%s\n" on the debug console.
void HTTP_EnableErrorLog();

// Asks every running worker to stop soon (shutdown: their records are deleted next, each waiting
// for its worker, so they stop together rather than one after another).
void HTTP_CancelAll();

// Workers running now (tests).
int32_t HTTP_RunningWorkers();

// The http table's GET for the URL loads of sprites and backgrounds.
bool HTTP_GetForCaller(const char* url, HttpGetDone done, HttpGetCleanup cleanup, void* user);
