// Networking, asynchronous services and extensions.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the subsystem fills the table
// from its install function.
#pragma once
#include <cstdint>

struct NetInterface {
  bool (*extensionPrepare)();
  bool (*extensionRunInit)();
  bool (*extensionRunFinal)();
  void (*networkPoll)();
  void (*steamUpdate)();
  void (*asyncProcessRequests)();
  void (*networkDestroyAll)();
  void (*steamShutdown)();
  // Queues an asynchronous event (number 60 to 75) with its ds_map as async_load; false when there
  // is no asynchronous pump (the caller then destroys the map).
  bool (*asyncPostMapEvent)(int32_t mapId, int32_t eventNumber);
};
extern NetInterface g_Net;

// Puts every slot back to its default.
void NetInterface_Reset();
