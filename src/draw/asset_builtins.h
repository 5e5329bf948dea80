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

// The handlers the actions call directly.
namespace asset_builtins {
RZL_BUILTIN(F_BackgroundExists);  // background_exists
RZL_BUILTIN(F_BackgroundGetSmooth);  // background_get_smooth
RZL_BUILTIN(F_BackgroundGetTransparent);  // background_get_transparent
RZL_BUILTIN(F_BackgroundReplace);  // background_replace
RZL_BUILTIN(F_SpriteExists);  // sprite_exists
RZL_BUILTIN(F_SpriteGetSmooth);  // sprite_get_smooth
RZL_BUILTIN(F_SpriteGetTransparent);  // sprite_get_transparent
RZL_BUILTIN(F_SpriteGetWidth);  // sprite_get_width
RZL_BUILTIN(F_SpriteGetXOffset);  // sprite_get_xoffset
RZL_BUILTIN(F_SpriteGetYOffset);  // sprite_get_yoffset
RZL_BUILTIN(F_SpriteReplace);  // sprite_replace
}  // namespace asset_builtins
