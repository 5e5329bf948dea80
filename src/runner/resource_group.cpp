/*
 * Registers the resource builtins by having each owning library add its own rows, for the loaded
 * archive or for a given format.
 */
#include "runner/resource_group.h"

#include "archive/archive.h"
#include "audio/sound_builtins.h"
#include "draw/asset_builtins.h"
#include "draw/text.h"
#include "actions/room_resource_builtins.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/script.h"
#include "world/object_builtins.h"
#include "world/path.h"
#include "world/timeline.h"

// Both values are read at the call, so the archive's format and Version2Mode must be settled
// before this runs.
void ResourceGroup_Register() { ResourceGroup_AddRows(g_Archive.chunkFormat, Version2Mode); }

void ResourceGroup_AddRows(int32_t format, bool layers) {
  Sprite_AddResourceRows(format, layers);
  Background_AddResourceRows(format);
  Sound_AddResourceRows();
  Font_AddResourceRows();
  Script_AddResourceRows();
  TimeLine_AddResourceRows();
  Object_AddResourceRows(layers);
  Path_AddResourceRows();
  Room_AddResourceRows(layers);
  Asset_AddResourceRows();
}

