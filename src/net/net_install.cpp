/*
 * Connects the networking layer to the runtime through one constant record. FillTables writes
 * function pointers into g_Net, so callers reach these functions through that table, and the row
 * arrays name the chunk reader, the reset step and the builtin groups.
 */
#include "net/net_install.h"

#include "archive/archive.h"
#include "http/async_requests.h"
#include "extensions/extension_packages.h"
#include "extensions/external_functions.h"
#include "http/http.h"
#include "http/http_builtins.h"
#include "sockets/socket_table.h"
#include "steam/steam_binding.h"
#include "runtime/builtin_kit.h"
#include "runtime/net_interface.h"

namespace {

void FillTables() {
  // Wrapped in a lambda that answers true after every post, whatever the posting function did.
  g_Net.asyncPostMapEvent = [](int32_t mapId, int32_t eventNumber) {
    Async_PostMapEvent(mapId, eventNumber);
    return true;
  };
  g_Net.asyncPostMapEventWithBuffer = [](int32_t mapId, int32_t bufferId, int32_t eventNumber) {
    Async_PostMapEventWithBuffer(mapId, bufferId, eventNumber);
    return true;
  };
  g_Net.asyncSubmitSaveLoad = &Async_SubmitSaveLoad;
  g_Net.httpGet = &HTTP_GetForCaller;
  g_Net.httpRegisterBuiltins = &Http_RegisterFunctions;
  g_Net.extensionFindFunction = &Extension_FindFunctionId;
  g_Net.extensionCallById = &Extension_CallById;
  g_Net.externalRegisterFunctions = &External_RegisterFunctions;
}

constexpr ChunkReaderRow kChunks[] = {{"EXTN", &Extension_LoadChunk}};
// Counterpart of the EXTN chunk reader above: the reset step runs Extension_FreeAll.
constexpr ResetStepRow kResets[] = {{kArchiveResetExtensions, &Extension_FreeAll}};
constexpr BuiltinGroupRow kBuiltins[] = {
    {kRZLNetworking, &Network_RegisterFunctions},
    // After the shader and vertex-format builtins, before the late push-notification rows.
    {kRZLShaders, &Steam_RegisterFunctions},
};

}  // namespace

const SubsystemRecord kNetSubsystem = {
    .name = "net",
    .fillTables = &FillTables,
    .chunkReaders = kChunks,
    .resetSteps = kResets,
    .builtins = kBuiltins,
};

// Hands on the pointer and not the flag's present value, so the bool must outlive its use there.
void Net_BindRunnerOptions(const bool* extensionsOff) { External_BindCallSwitch(extensionsOff); }
