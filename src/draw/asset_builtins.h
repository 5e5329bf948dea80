// The sprite and background resource builtins (queries, settings, prefetch and flush, run-time
// creation, copies, deletion and saves), added to the resource group by its composer.
#pragma once
#include "runtime/builtin_kit.h"
#include <cstdint>

// format: the archive format number (800, or 700 for the older headers); layers: the layer system.
void Sprite_AddResourceRows(int32_t format, bool layers);
void Background_AddResourceRows(int32_t format);
// asset_get_index and asset_get_type.
void Asset_AddResourceRows();
