// What the libraries below http ask of it: posted asynchronous events, saves and loads in the
// request list, URL loads and the http_* builtins. Libraries that link http call it directly.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the http record fills the
// table.
#pragma once
#include <cstdint>

// The end of an asynchronous GET, on the main thread: the HTTP status and the body (null and 0 when
// none arrived). It answers the asynchronous event number to perform and leaves the async_load map
// id (or -1) in *mapId.
using HttpGetDone = int32_t (*)(const char* url, int32_t status, const uint8_t* body, int64_t size, void* user,
                                int32_t* mapId);
using HttpGetCleanup = void (*)(void* user);

struct AsyncSaveLoadRequest;

struct HttpInterface {
  // Queues an asynchronous event (number 60 to 75) with its ds_map as async_load; false when there
  // is no asynchronous pump (the caller then destroys the map).
  bool (*asyncPostMapEvent)(int32_t mapId, int32_t eventNumber);
  // The same with a buffer that is deleted right after the event.
  bool (*asyncPostMapEventWithBuffer)(int32_t mapId, int32_t bufferId, int32_t eventNumber);
  // Links a started buffer save or load into the request list and answers its request id; -1 when
  // there is no list (the caller then frees the request).
  int32_t (*asyncSubmitSaveLoad)(AsyncSaveLoadRequest* request);
  // Starts an asynchronous GET of an http:// or https:// URL. http verifies TLS peers and caps the
  // body it keeps; later its pump calls done, performs the event with the map, then calls cleanup.
  // False when nothing was started (cleanup is not called then).
  bool (*httpGet)(const char* url, HttpGetDone done, HttpGetCleanup cleanup, void* user);
  // Registers the http_* builtins; the file family calls it at their place in its order.
  void (*httpRegisterBuiltins)();
};
extern HttpInterface g_Http;

// Puts every slot back to its default.
void HttpInterface_Reset();
