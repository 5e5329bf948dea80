// The particle and effect builtins' handlers that other libraries call directly.
#pragma once

#include "runtime/builtin_kit.h"

// The handlers the actions call directly.
namespace particle_builtins {
RZL_BUILTIN(F_EffectCreateAbove);  // effect_create_above
RZL_BUILTIN(F_EffectCreateBelow);  // effect_create_below
RZL_BUILTIN(F_PartEmitterBurst);  // part_emitter_burst
RZL_BUILTIN(F_PartEmitterCreate);  // part_emitter_create
RZL_BUILTIN(F_PartEmitterDestroy);  // part_emitter_destroy
RZL_BUILTIN(F_PartEmitterRegion);  // part_emitter_region
RZL_BUILTIN(F_PartEmitterStream);  // part_emitter_stream
RZL_BUILTIN(F_PartParticlesClear);  // part_particles_clear
RZL_BUILTIN(F_PartSystemCreate);  // part_system_create
RZL_BUILTIN(F_PartSystemDepth);  // part_system_depth
RZL_BUILTIN(F_PartSystemDestroy);  // part_system_destroy
RZL_BUILTIN(F_PartTypeAlpha2);  // part_type_alpha2
RZL_BUILTIN(F_PartTypeColour2);  // part_type_colour2
RZL_BUILTIN(F_PartTypeColourMix);  // part_type_colour_mix
RZL_BUILTIN(F_PartTypeCreate);  // part_type_create
RZL_BUILTIN(F_PartTypeDeath);  // part_type_death
RZL_BUILTIN(F_PartTypeDirection);  // part_type_direction
RZL_BUILTIN(F_PartTypeGravity);  // part_type_gravity
RZL_BUILTIN(F_PartTypeLife);  // part_type_life
RZL_BUILTIN(F_PartTypeShape);  // part_type_shape
RZL_BUILTIN(F_PartTypeSize);  // part_type_size
RZL_BUILTIN(F_PartTypeSpeed);  // part_type_speed
RZL_BUILTIN(F_PartTypeSprite);  // part_type_sprite
RZL_BUILTIN(F_PartTypeStep);  // part_type_step
}  // namespace particle_builtins
