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
};
extern NetInterface g_Net;

// Puts every slot back to its default.
void NetInterface_Reset();
