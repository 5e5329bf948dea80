// The particle and effect builtins: thin readers of their arguments over particles.h and effects.h.
#include <cstring>

#include "data/line_breaks.h"
#include "draw/effects.h"
#include "draw/particles.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/value.h"
#include "world/world_interface.h"

namespace {

int32_t I(const RValue* args, int32_t i) { return Arg_GetInt32(args, i); }
float F(const RValue* args, int32_t i) { return Arg_GetFloat(args, i); }
bool B(const RValue* args, int32_t i) { return Arg_GetBool(args, i); }

RZL_BUILTIN(F_PartTypeCreate) { Result_Real(result, ParticleType_Create()); }
RZL_BUILTIN(F_PartTypeDestroy) { ParticleType_Destroy(I(args, 0)); }
RZL_BUILTIN(F_PartTypeExists) { Result_Bool(result, ParticleType_Exists(I(args, 0))); }
RZL_BUILTIN(F_PartTypeClear) { ParticleType_Reset(I(args, 0)); }
RZL_BUILTIN(F_PartTypeShape) { ParticleType_SetShape(I(args, 0), I(args, 1)); }
RZL_BUILTIN(F_PartTypeSprite) { ParticleType_SetSprite(I(args, 0), I(args, 1), B(args, 2), B(args, 3), B(args, 4)); }
RZL_BUILTIN(F_PartTypeSize) { ParticleType_SetSize(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
RZL_BUILTIN(F_PartTypeScale) { ParticleType_SetScale(I(args, 0), F(args, 1), F(args, 2)); }
RZL_BUILTIN(F_PartTypeLife) { ParticleType_SetLife(I(args, 0), I(args, 1), I(args, 2)); }
RZL_BUILTIN(F_PartTypeStep) { ParticleType_SetStep(I(args, 0), I(args, 1), I(args, 2)); }
RZL_BUILTIN(F_PartTypeDeath) { ParticleType_SetDeath(I(args, 0), I(args, 1), I(args, 2)); }
RZL_BUILTIN(F_PartTypeSpeed) { ParticleType_SetSpeed(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
RZL_BUILTIN(F_PartTypeDirection) {
  ParticleType_SetDirection(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
RZL_BUILTIN(F_PartTypeOrientation) {
  ParticleType_SetOrientation(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), B(args, 5));
}
RZL_BUILTIN(F_PartTypeGravity) { ParticleType_SetGravity(I(args, 0), F(args, 1), F(args, 2)); }
RZL_BUILTIN(F_PartTypeColourMix) { ParticleType_SetColourMix(I(args, 0), I(args, 1), I(args, 2)); }
RZL_BUILTIN(F_PartTypeColourRGB) {
  ParticleType_SetColourRGB(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
}
RZL_BUILTIN(F_PartTypeColourHSV) {
  ParticleType_SetColourHSV(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
}
RZL_BUILTIN(F_PartTypeColour1) { ParticleType_SetColour1(I(args, 0), I(args, 1)); }
RZL_BUILTIN(F_PartTypeColour2) { ParticleType_SetColour2(I(args, 0), I(args, 1), I(args, 2)); }
RZL_BUILTIN(F_PartTypeColour3) { ParticleType_SetColour3(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }
RZL_BUILTIN(F_PartTypeAlpha1) { ParticleType_SetAlpha1(I(args, 0), F(args, 1)); }
RZL_BUILTIN(F_PartTypeAlpha2) { ParticleType_SetAlpha2(I(args, 0), F(args, 1), F(args, 2)); }
RZL_BUILTIN(F_PartTypeAlpha3) { ParticleType_SetAlpha3(I(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
RZL_BUILTIN(F_PartTypeBlend) { ParticleType_SetBlend(I(args, 0), B(args, 1)); }

RZL_BUILTIN(F_PartSystemCreate) { Result_Real(result, ParticleSystem_Create(-1, true)); }
RZL_BUILTIN(F_PartSystemDestroy) { ParticleSystem_Destroy(I(args, 0)); }
RZL_BUILTIN(F_PartSystemExists) { Result_Bool(result, ParticleSystem_Exists(I(args, 0))); }
RZL_BUILTIN(F_PartSystemClear) { ParticleSystem_Clear(I(args, 0)); }
RZL_BUILTIN(F_PartSystemDrawOrder) { ParticleSystem_SetDrawOrder(I(args, 0), B(args, 1)); }
RZL_BUILTIN(F_PartSystemDepth) { ParticleSystem_SetDepth(I(args, 0), F(args, 1)); }
RZL_BUILTIN(F_PartSystemPosition) { ParticleSystem_SetPosition(I(args, 0), F(args, 1), F(args, 2)); }
RZL_BUILTIN(F_PartSystemAutoUpdate) { ParticleSystem_SetAutoUpdate(I(args, 0), B(args, 1)); }
RZL_BUILTIN(F_PartSystemAutoDraw) { ParticleSystem_SetAutoDraw(I(args, 0), B(args, 1)); }
RZL_BUILTIN(F_PartSystemUpdate) { ParticleSystem_Update(I(args, 0)); }
RZL_BUILTIN(F_PartSystemDrawit) { ParticleSystem_Draw(I(args, 0)); }

// A layer named by a string (any case) or given by id, in the layer target room; -1 when none.
int32_t LayerArgument(const RValue* args, int32_t i) {
  if (args[i].Kind() == VALUE_STRING) return g_World.layerFindByName(Arg_GetString(args, i));
  return g_World.layerFindById(I(args, i));
}
RZL_BUILTIN(F_PartSystemCreateLayer) {
  const int32_t layer = LayerArgument(args, 0);
  if (layer < 0) {
    Result_Real(result, -1);
    return;
  }
  Result_Real(result, ParticleSystem_Create(layer, argc > 1 && B(args, 1)));
}
RZL_BUILTIN(F_PartSystemGetLayer) { Result_Real(result, ParticleSystem_GetLayer(I(args, 0))); }
RZL_BUILTIN(F_PartSystemLayer) {
  const int32_t layer = LayerArgument(args, 1);
  if (layer >= 0) ParticleSystem_SetLayer(I(args, 0), layer);
  Result_Real(result, -1);
}

RZL_BUILTIN(F_PartParticlesCreate) {
  ParticleSystem_CreateParticles(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4));
}
RZL_BUILTIN(F_PartParticlesCreateColour) {
  ParticleSystem_CreateParticlesColour(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4), I(args, 5));
}
RZL_BUILTIN(F_PartParticlesClear) { ParticleSystem_ClearParticles(I(args, 0)); }
RZL_BUILTIN(F_PartParticlesCount) { Result_Real(result, ParticleSystem_CountParticles(I(args, 0))); }

RZL_BUILTIN(F_PartEmitterCreate) { Result_Real(result, ParticleEmitter_Create(I(args, 0))); }
RZL_BUILTIN(F_PartEmitterDestroy) { ParticleEmitter_Destroy(I(args, 0), I(args, 1)); }
RZL_BUILTIN(F_PartEmitterDestroyAll) { ParticleEmitter_DestroyAll(I(args, 0)); }
RZL_BUILTIN(F_PartEmitterExists) { Result_Bool(result, ParticleEmitter_Exists(I(args, 0), I(args, 1))); }
RZL_BUILTIN(F_PartEmitterClear) { ParticleEmitter_Clear(I(args, 0), I(args, 1)); }
RZL_BUILTIN(F_PartEmitterRegion) {
  ParticleEmitter_SetRegion(I(args, 0), I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6),
                            I(args, 7));
}
RZL_BUILTIN(F_PartEmitterBurst) { ParticleEmitter_Burst(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }
RZL_BUILTIN(F_PartEmitterStream) { ParticleEmitter_Stream(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }

RZL_BUILTIN(F_EffectCreateBelow) { Effect_Create(true, I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4)); }
RZL_BUILTIN(F_EffectCreateAbove) { Effect_Create(false, I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4)); }
RZL_BUILTIN(F_EffectClear) { Effect_Clear(); }

constexpr BuiltinRow kTypeRows[] = {
    {"part_type_create", &F_PartTypeCreate, 0, 1},
    {"part_type_destroy", &F_PartTypeDestroy, 1, 1},
    {"part_type_exists", &F_PartTypeExists, 1, 1},
    {"part_type_clear", &F_PartTypeClear, 1, 1},
    {"part_type_shape", &F_PartTypeShape, 2, 1},
    {"part_type_sprite", &F_PartTypeSprite, 5, 1},
    {"part_type_size", &F_PartTypeSize, 5, 1},
    {"part_type_scale", &F_PartTypeScale, 3, 1},
    {"part_type_life", &F_PartTypeLife, 3, 1},
    {"part_type_step", &F_PartTypeStep, 3, 1},
    {"part_type_death", &F_PartTypeDeath, 3, 1},
    {"part_type_speed", &F_PartTypeSpeed, 5, 1},
    {"part_type_direction", &F_PartTypeDirection, 5, 1},
    {"part_type_orientation", &F_PartTypeOrientation, 6, 1},
    {"part_type_gravity", &F_PartTypeGravity, 3, 1},
    {"part_type_color_mix", &F_PartTypeColourMix, 3, 1},
    {"part_type_colour_mix", &F_PartTypeColourMix, 3, 1},
    {"part_type_color_rgb", &F_PartTypeColourRGB, 7, 1},
    {"part_type_colour_rgb", &F_PartTypeColourRGB, 7, 1},
    {"part_type_color_hsv", &F_PartTypeColourHSV, 7, 1},
    {"part_type_colour_hsv", &F_PartTypeColourHSV, 7, 1},
    {"part_type_color1", &F_PartTypeColour1, 2, 1},
    {"part_type_colour1", &F_PartTypeColour1, 2, 1},
    {"part_type_color2", &F_PartTypeColour2, 3, 1},
    {"part_type_colour2", &F_PartTypeColour2, 3, 1},
    {"part_type_color3", &F_PartTypeColour3, 4, 1},
    {"part_type_colour3", &F_PartTypeColour3, 4, 1},
    {"part_type_color", &F_PartTypeColour3, 4, 1},
    {"part_type_colour", &F_PartTypeColour3, 4, 1},
    {"part_type_alpha1", &F_PartTypeAlpha1, 2, 1},
    {"part_type_alpha2", &F_PartTypeAlpha2, 3, 1},
    {"part_type_alpha3", &F_PartTypeAlpha3, 4, 1},
    {"part_type_alpha", &F_PartTypeAlpha3, 4, 1},
    {"part_type_blend", &F_PartTypeBlend, 2, 1},
    {"part_system_create", &F_PartSystemCreate, 0, 1},
    {"part_system_destroy", &F_PartSystemDestroy, 1, 1},
    {"part_system_exists", &F_PartSystemExists, 1, 1},
    {"part_system_clear", &F_PartSystemClear, 1, 1},
    {"part_system_draw_order", &F_PartSystemDrawOrder, 2, 1},
    {"part_system_depth", &F_PartSystemDepth, 2, 1},
    {"part_system_position", &F_PartSystemPosition, 3, 1},
    {"part_system_automatic_update", &F_PartSystemAutoUpdate, 2, 1},
    {"part_system_automatic_draw", &F_PartSystemAutoDraw, 2, 1},
    {"part_system_update", &F_PartSystemUpdate, 1, 1},
    {"part_system_drawit", &F_PartSystemDrawit, 1, 1},
};
// Only games that draw by layers have these.
constexpr BuiltinRow kLayerRows[] = {
    {"part_system_create_layer", &F_PartSystemCreateLayer, 2, 1},
    {"part_system_get_layer", &F_PartSystemGetLayer, 1, 1},
    {"part_system_layer", &F_PartSystemLayer, 2, 1},
};
constexpr BuiltinRow kParticleRows[] = {
    {"part_particles_create", &F_PartParticlesCreate, 5, 1},
    {"part_particles_create_color", &F_PartParticlesCreateColour, 6, 1},
    {"part_particles_create_colour", &F_PartParticlesCreateColour, 6, 1},
    {"part_particles_clear", &F_PartParticlesClear, 1, 1},
    {"part_particles_count", &F_PartParticlesCount, 1, 1},
    {"part_emitter_create", &F_PartEmitterCreate, 1, 1},
    {"part_emitter_destroy", &F_PartEmitterDestroy, 2, 1},
    {"part_emitter_destroy_all", &F_PartEmitterDestroyAll, 1, 1},
    {"part_emitter_exists", &F_PartEmitterExists, 2, 1},
    {"part_emitter_clear", &F_PartEmitterClear, 2, 1},
    {"part_emitter_region", &F_PartEmitterRegion, 8, 1},
    {"part_emitter_burst", &F_PartEmitterBurst, 4, 1},
    {"part_emitter_stream", &F_PartEmitterStream, 4, 1},
    {"effect_create_below", &F_EffectCreateBelow, 5, 1},
    {"effect_create_above", &F_EffectCreateAbove, 5, 1},
    {"effect_clear", &F_EffectClear, 0, 1},
};

}  // namespace

void Particle_RegisterFunctions() {
  Builtin_AddRows(kTypeRows);
  if (LayerGame) Builtin_AddRows(kLayerRows);
  Builtin_AddRows(kParticleRows);
}
