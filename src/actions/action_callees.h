// The builtins of the libraries below that the actions call, each by its handler.
#pragma once

#include "actions/action_calls.h"
#include "actions/highscore_draw_builtins.h"
#include "draw/asset_builtins.h"
#include "draw/asset_handlers.h"
#include "draw/background_builtins.h"
#include "draw/particle_builtins.h"
#include "draw/sprite_builtins.h"
#include "draw/text_builtins.h"

namespace callee {
inline constexpr ActionCallee background_exists{"background_exists", &asset_builtins::F_BackgroundExists};
inline constexpr ActionCallee background_get_smooth{"background_get_smooth", &asset_builtins::F_BackgroundGetSmooth};
inline constexpr ActionCallee background_get_transparent{
    "background_get_transparent", &asset_builtins::F_BackgroundGetTransparent};
inline constexpr ActionCallee background_replace{"background_replace", &asset_builtins::F_BackgroundReplace};
inline constexpr ActionCallee draw_background_ext{"draw_background_ext", &background_builtins::F_DrawBackgroundExt};
inline constexpr ActionCallee draw_background_tiled_ext{
    "draw_background_tiled_ext", &background_builtins::F_DrawBackgroundTiledExt};
inline constexpr ActionCallee draw_highscore{"draw_highscore", &highscore_draw_builtins::F_DrawHighscore};
inline constexpr ActionCallee draw_set_font{"draw_set_font", &text_builtins::F_DrawSetFont};
inline constexpr ActionCallee draw_set_halign{"draw_set_halign", &text_builtins::F_DrawSetHalign};
inline constexpr ActionCallee draw_sprite_ext{"draw_sprite_ext", &sprite_builtins::F_DrawSpriteExt};
inline constexpr ActionCallee draw_text{"draw_text", &text_builtins::F_DrawText};
inline constexpr ActionCallee draw_text_transformed{"draw_text_transformed", &text_builtins::F_DrawTextTransformed};
inline constexpr ActionCallee effect_create_above{"effect_create_above", &particle_builtins::F_EffectCreateAbove};
inline constexpr ActionCallee effect_create_below{"effect_create_below", &particle_builtins::F_EffectCreateBelow};
inline constexpr ActionCallee part_emitter_burst{"part_emitter_burst", &particle_builtins::F_PartEmitterBurst};
inline constexpr ActionCallee part_emitter_create{"part_emitter_create", &particle_builtins::F_PartEmitterCreate};
inline constexpr ActionCallee part_emitter_destroy{"part_emitter_destroy", &particle_builtins::F_PartEmitterDestroy};
inline constexpr ActionCallee part_emitter_region{"part_emitter_region", &particle_builtins::F_PartEmitterRegion};
inline constexpr ActionCallee part_emitter_stream{"part_emitter_stream", &particle_builtins::F_PartEmitterStream};
inline constexpr ActionCallee part_particles_clear{"part_particles_clear", &particle_builtins::F_PartParticlesClear};
inline constexpr ActionCallee part_system_create{"part_system_create", &particle_builtins::F_PartSystemCreate};
inline constexpr ActionCallee part_system_depth{"part_system_depth", &particle_builtins::F_PartSystemDepth};
inline constexpr ActionCallee part_system_destroy{"part_system_destroy", &particle_builtins::F_PartSystemDestroy};
inline constexpr ActionCallee part_type_alpha2{"part_type_alpha2", &particle_builtins::F_PartTypeAlpha2};
inline constexpr ActionCallee part_type_colour2{"part_type_colour2", &particle_builtins::F_PartTypeColour2};
inline constexpr ActionCallee part_type_colour_mix{"part_type_colour_mix", &particle_builtins::F_PartTypeColourMix};
inline constexpr ActionCallee part_type_create{"part_type_create", &particle_builtins::F_PartTypeCreate};
inline constexpr ActionCallee part_type_death{"part_type_death", &particle_builtins::F_PartTypeDeath};
inline constexpr ActionCallee part_type_direction{"part_type_direction", &particle_builtins::F_PartTypeDirection};
inline constexpr ActionCallee part_type_gravity{"part_type_gravity", &particle_builtins::F_PartTypeGravity};
inline constexpr ActionCallee part_type_life{"part_type_life", &particle_builtins::F_PartTypeLife};
inline constexpr ActionCallee part_type_shape{"part_type_shape", &particle_builtins::F_PartTypeShape};
inline constexpr ActionCallee part_type_size{"part_type_size", &particle_builtins::F_PartTypeSize};
inline constexpr ActionCallee part_type_speed{"part_type_speed", &particle_builtins::F_PartTypeSpeed};
inline constexpr ActionCallee part_type_sprite{"part_type_sprite", &particle_builtins::F_PartTypeSprite};
inline constexpr ActionCallee part_type_step{"part_type_step", &particle_builtins::F_PartTypeStep};
inline constexpr ActionCallee sprite_exists{"sprite_exists", &asset_builtins::F_SpriteExists};
inline constexpr ActionCallee sprite_get_smooth{"sprite_get_smooth", &asset_builtins::F_SpriteGetSmooth};
inline constexpr ActionCallee sprite_get_transparent{"sprite_get_transparent", &asset_builtins::F_SpriteGetTransparent};
inline constexpr ActionCallee sprite_get_width{"sprite_get_width", &asset_builtins::F_SpriteGetWidth};
inline constexpr ActionCallee sprite_get_xoffset{"sprite_get_xoffset", &asset_builtins::F_SpriteGetXOffset};
inline constexpr ActionCallee sprite_get_yoffset{"sprite_get_yoffset", &asset_builtins::F_SpriteGetYOffset};
inline constexpr ActionCallee sprite_replace{"sprite_replace", &asset_builtins::F_SpriteReplace};
}  // namespace callee
