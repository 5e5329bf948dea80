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

void FreeInstanceQueuesAndTree() {
  InstanceQueues_Free();
  CollisionTree_Free();
}

// Objects read their records by the format of the header the load read before them.
bool ReadObjectChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  if (g_ArchiveHeader.header != nullptr) Object_SetArchiveFormat(g_ArchiveHeader.format);
  return Object_LoadChunk(data, size, image, imageSize);
}

}  // namespace

void World_InstallArchiveReaders() {
  Archive_SetChunkReader("TMLN", &TimeLine_LoadChunk);
  Archive_SetChunkReader("OBJT", &ReadObjectChunk);
  Archive_SetChunkReader("PATH", &Path_LoadChunk);
  Archive_SetResetStep(kArchiveResetPaths, &Path_FreeAll);
  Archive_SetResetStep(kArchiveResetTimeLines, &TimeLine_Init);
  Archive_SetResetStep(kArchiveResetObjects, &Object_Init);
  g_ArchiveWorldHooks.freeTimeLines = &TimeLine_Free;
  g_ArchiveWorldHooks.freePaths = &Path_FreeAll;
}

void World_Install() {
  g_WorldServices.objectGetName = &ObjectType_NameOf;
  g_WorldServices.timeLineGetName = &TimeLine_NameOf;
  Constant_SetAssetLookup(kAssetObject, &Object_FindByName);
  Constant_SetAssetLookup(kAssetTimeLine, &TimeLine_FindByName);
  Constant_SetAssetTableWalk(kAssetObject, {[] { return g_ObjectCount; }, &Object_Exists, &ObjectType_NameOf});
  Constant_SetAssetTableWalk(kAssetTimeLine, {&TimeLine_Count, &TimeLine_Exists, &TimeLine_NameOf});
  RunnerGlobals_SetEntry(kGlobalsInstanceQueues, &InstanceQueues_Init, &FreeInstanceQueuesAndTree);
  RZLFunctions_AddRegistrar(kRZLMisc, &Misc_RegisterFunctions);
  World_InstallArchiveReaders();
  World_ProvideVariables();
  World_InstallPaths();
}
