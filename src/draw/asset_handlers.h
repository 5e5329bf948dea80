// The sprite and background handlers the actions still call directly (to become calls of the models).
#pragma once
#include <cstdint>

#include "runtime/builtin_kit.h"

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
