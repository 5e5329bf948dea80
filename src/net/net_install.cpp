#include "net/net_install.h"

#include "net/async_requests.h"
#include "net/http.h"
#include "net/http_builtins.h"
#include "net/socket_table.h"
#include "runtime/net_interface.h"

void Net_Install() {
  g_Net.asyncProcessRequests = &Async_ProcessRequests;
  g_Net.asyncPostMapEvent = [](int32_t mapId, int32_t eventNumber) {
    Async_PostMapEvent(mapId, eventNumber);
    return true;
  };
  g_Net.asyncPostMapEventWithBuffer = [](int32_t mapId, int32_t bufferId, int32_t eventNumber) {
    Async_PostMapEventWithBuffer(mapId, bufferId, eventNumber);
    return true;
  };
  g_Net.asyncSubmitSaveLoad = &Async_SubmitSaveLoad;
  g_Net.asyncDeleteAll = [] {
    HTTP_CancelAll();
    AsyncRequest_DeleteAll();
  };
  g_Net.httpGet = &HTTP_GetForCaller;
  g_Net.httpRegisterBuiltins = &Http_RegisterFunctions;
  Network_Install();
}
