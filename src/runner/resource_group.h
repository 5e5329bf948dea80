// The resource builtin group: sprites, backgrounds, fonts, scripts, timelines, objects and the
// asset lookups, registered in one fixed order from the rows each owning library adds.
#pragma once
#include <cstdint>

// Adds the group's rows for an archive of that format number (800, or 700 for the older headers)
// with the layer system on or off.
void ResourceGroup_AddRows(int32_t format, bool layers);
// The group's registrar, which reads the format and the layer system of the game being loaded when
// the groups run.
void ResourceGroup_Register();
