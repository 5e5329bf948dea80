/*
 * Gathers the world's functions into constant tables and hands them out through one record,
 * kWorldSubsystem. Nothing runs from here by itself: whoever reads the record calls the chunk
 * readers, reset steps, name lookups and free steps when their moment comes. Two small wrappers
 * join calls that share one slot, and a third passes the archive's format on before objects are
 * read.
 */
#include "world/world_install.h"

#include "archive/archive.h"
#include "archive/archive_header.h"
#include "world/collision_tree.h"
#include "world/instance.h"
#include "world/instance_variables.h"
#include "world/misc_builtins.h"
#include "world/object_type.h"
#include "world/path.h"
#include "world/timeline.h"
#include "runtime/builtin_kit.h"
#include "runtime/constants.h"
#include "runtime/runner_globals.h"
#include "runtime/services.h"

namespace {

// A globals row holds one free function, so the collision tree is released along with the queues.
void FreeInstanceQueuesAndTree() {
  InstanceQueues_Free();
  CollisionTree_Free();
}

// Objects read their records by the format of the header the load read before them.
bool ReadObjectChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  // Without a header the format set earlier stays in force.
  if (g_ArchiveHeader.header != nullptr) Object_SetArchiveFormat(g_ArchiveHeader.format);
  return Object_LoadChunk(data, size, image, imageSize);
}

// The paths and the time lines go with the archive's image.
void FreePathsAndTimeLines() {
  Path_FreeAll();
  TimeLine_Free();
}

constexpr ChunkReaderRow kChunks[] = {{"TMLN", &TimeLine_LoadChunk}, {"OBJT", &ReadObjectChunk}, {"PATH", &Path_LoadChunk}};
constexpr ResetStepRow kResets[] = {
    {kArchiveResetPaths, &Path_FreeAll}, {kArchiveResetTimeLines, &TimeLine_Init}, {kArchiveResetObjects, &Object_Init}};
constexpr BuiltinGroupRow kBuiltins[] = {{kRZLMisc, &Misc_RegisterFunctions}};
// The object count is a variable, so a lambda reads it afresh at each call.
constexpr AssetRow kAssets[] = {
    {kAssetObject, &Object_FindByName, {[] { return g_ObjectCount; }, &Object_Exists, &ObjectType_NameOf}},
    {kAssetTimeLine, &TimeLine_FindByName, {&TimeLine_Count, &TimeLine_Exists, &TimeLine_NameOf}},
    {kAssetPath, &Path_FindByName, {&Path_GetCount, &Path_Exists, &Path_GetName}},
};
constexpr RunnerGlobalRow kGlobals[] = {{kGlobalsInstanceQueues, &InstanceQueues_Init, &FreeInstanceQueuesAndTree}};

}  // namespace

const SubsystemRecord kWorldSubsystem = {
    .name = "world",
    .chunkReaders = kChunks,
    .resetSteps = kResets,
    .builtins = kBuiltins,
    .assets = kAssets,
    .variables = World_VariableRows(),
    .globals = kGlobals,
    .archiveSteps = {.imageFreed = &FreePathsAndTimeLines},
};
