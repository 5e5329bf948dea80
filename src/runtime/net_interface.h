// What the libraries below the networking ask of it: posted asynchronous events, saves and loads
// in the request list, URL loads, the extensions' calls and builtins. The runner calls it directly.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the subsystem fills the table
// from its install function.
#pragma once
#include <cstdint>

// The end of an asynchronous GET, on the main thread: the HTTP status and the body (null and 0 when
// none arrived). It answers the asynchronous event number to perform and leaves the async_load map
// id (or -1) in *mapId.
using NetHttpDone = int32_t (*)(const char* url, int32_t status, const uint8_t* body, int64_t size, void* user,
                                int32_t* mapId);
using NetHttpCleanup = void (*)(void* user);

struct AsyncSaveLoadRequest;
struct RValue;

struct NetInterface {
  // Queues an asynchronous event (number 60 to 75) with its ds_map as async_load; false when there
  // is no asynchronous pump (the caller then destroys the map).
  bool (*asyncPostMapEvent)(int32_t mapId, int32_t eventNumber);
  // The same with a buffer that is deleted right after the event.
  bool (*asyncPostMapEventWithBuffer)(int32_t mapId, int32_t bufferId, int32_t eventNumber);
  // Links a started buffer save or load into the request list and answers its request id; -1 when
  // there is no list (the caller then frees the request).
  int32_t (*asyncSubmitSaveLoad)(AsyncSaveLoadRequest* request);
  // Starts an asynchronous GET of an http:// or https:// URL. The networking layer verifies TLS peers
  // and caps the body it keeps; later its pump calls done, performs the event with the map, then
  // calls cleanup. False when nothing was started (cleanup is not called then).
  bool (*httpGet)(const char* url, NetHttpDone done, NetHttpCleanup cleanup, void* user);
  int32_t (*extensionFindFunction)(const char* name);  // -1 when no extension has it
  // Registers the http_* builtins; the file family calls it at their place in its order.
  void (*httpRegisterBuiltins)();
  // The interpreter's call of extension function `id` (its call id less 500000); false when no
  // function has that id.
  bool (*extensionCallById)(int32_t id, int32_t argc, RValue* args, RValue* result);
  // The external_* builtins, registered among the miscellaneous ones; default: none.
  void (*externalRegisterFunctions)();
};
extern NetInterface g_Net;

// Puts every slot back to its default.
void NetInterface_Reset();
