/*
 * Hooks the extension code into the runner by function pointers alone: the table filler hands over
 * lookup, call and builtin registration, and the subsystem record carries the rest.
 */
#include "extensions/extensions_install.h"

#include "extensions/extension_packages.h"
#include "extensions/external_functions.h"
#include "runtime/extensions_interface.h"

namespace {

void Extensions_FillTables() {
  g_Extensions.extensionFindFunction = &Extension_FindFunctionId;
  g_Extensions.extensionCallById = &Extension_CallById;
  g_Extensions.externalRegisterFunctions = &External_RegisterFunctions;
}

constexpr ChunkReaderRow kChunks[] = {{"EXTN", &Extension_LoadChunk}};
constexpr ResetStepRow kResets[] = {{kArchiveResetExtensions, &Extension_FreeAll}};

}  // namespace

const SubsystemRecord kExtensionsSubsystem = {
    .name = "extensions",
    .fillTables = &Extensions_FillTables,
    .chunkReaders = kChunks,
    .resetSteps = kResets,
};

// The pointer itself is kept, so the bool must outlive later calls.
void Extensions_BindRunnerOptions(const bool* extensionsOff) { External_BindCallSwitch(extensionsOff); }
