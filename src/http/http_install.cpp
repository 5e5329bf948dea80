/*
 * Stores http's functions in the shared g_Http table through the record's fillTables pointer, so
 * callers reach them without linking to http.
 */
#include "http/http_install.h"

#include "http/async_requests.h"
#include "http/http.h"
#include "http/http_builtins.h"
#include "runtime/http_interface.h"

namespace {

void HTTP_FillTables() {
  // The wrapper always answers true; it reports that the post was made, not how it went.
  g_Http.asyncPostMapEvent = [](int32_t mapId, int32_t eventNumber) {
    Async_PostMapEvent(mapId, eventNumber);
    return true;
  };
  g_Http.asyncPostMapEventWithBuffer = [](int32_t mapId, int32_t bufferId, int32_t eventNumber) {
    Async_PostMapEventWithBuffer(mapId, bufferId, eventNumber);
    return true;
  };
  g_Http.asyncSubmitSaveLoad = &Async_SubmitSaveLoad;
  g_Http.httpGet = &HTTP_GetForCaller;
  g_Http.httpRegisterBuiltins = &Http_RegisterFunctions;
}

}  // namespace

const SubsystemRecord kHttpSubsystem = {
    .name = "http",
    .fillTables = &HTTP_FillTables,
};
