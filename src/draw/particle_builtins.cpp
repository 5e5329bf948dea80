// The particle and effect builtins: thin readers of their arguments over particles.h and effects.h.
#include "draw/particles.h"

#include <cstring>

#include "data/line_breaks.h"
#include "draw/effects.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/value.h"
#include "world/world_interface.h"
#include "room/layers.h"

namespace particle_builtins {

// Exposes particle types, systems, emitters and effects to scripts. A handler reads its arguments
// in order, converts them to integers, floats or booleans and passes them to the particle or
// effect module, which does the work. Nothing is stored here between calls, and type, system and
// emitter ids are passed on unchecked. Handlers that create or query something write a result;
// plain setters leave it alone. The tables near the end tie script names to handlers, and
// Particle_RegisterFunctions adds them, the layer rows only for games that draw by layers.
RZL_BUILTIN(F_PartTypeCreate) { Result_Real(result, ParticleType_Create()); }
RZL_BUILTIN(F_PartTypeDestroy) { ParticleType_Destroy(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_PartTypeExists) { Result_Bool(result, ParticleType_Exists(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_PartTypeClear) { ParticleType_Reset(Arg_GetInt32(args, 0)); }
// Both the type and the shape are plain numbers at this point; no range test is made before they
// are handed on.
RZL_BUILTIN(F_PartTypeShape) { ParticleType_SetShape(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
// Argument 1 is the sprite's index, and the last three arguments are read as switches. The sprite
// is not looked up here.
RZL_BUILTIN(F_PartTypeSprite) {
  ParticleType_SetSprite(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetBool(args, 2), Arg_GetBool(args, 3),
                         Arg_GetBool(args, 4));
}
RZL_BUILTIN(F_PartTypeSize) {
  ParticleType_SetSize(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                       Arg_GetFloat(args, 4));
}
RZL_BUILTIN(F_PartTypeScale) {
  ParticleType_SetScale(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
RZL_BUILTIN(F_PartTypeLife) {
  ParticleType_SetLife(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}
RZL_BUILTIN(F_PartTypeStep) {
  ParticleType_SetStep(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}
RZL_BUILTIN(F_PartTypeDeath) {
  ParticleType_SetDeath(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}
// Takes one type and four floats, the same layout as size and direction, so the three handlers
// must be told apart by the setter they call.
RZL_BUILTIN(F_PartTypeSpeed) {
  ParticleType_SetSpeed(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                        Arg_GetFloat(args, 4));
}
RZL_BUILTIN(F_PartTypeDirection) {
  ParticleType_SetDirection(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                            Arg_GetFloat(args, 4));
}
// Like the direction handler, with a sixth argument read as a switch.
RZL_BUILTIN(F_PartTypeOrientation) {
  ParticleType_SetOrientation(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                              Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetBool(args, 5));
}
RZL_BUILTIN(F_PartTypeGravity) {
  ParticleType_SetGravity(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
// Reached under both spellings, color and colour. The colours travel as whole integers, not split
// into channels.
RZL_BUILTIN(F_PartTypeColourMix) {
  ParticleType_SetColourMix(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}
// Six integers follow the type. They are passed as the script gave them, with no clamping to a
// channel's range at this point.
RZL_BUILTIN(F_PartTypeColourRGB) {
  ParticleType_SetColourRGB(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                            Arg_GetInt32(args, 4), Arg_GetInt32(args, 5), Arg_GetInt32(args, 6));
}
// Has the same argument layout as the RGB handler; only the setter it calls gives the six numbers
// another meaning.
RZL_BUILTIN(F_PartTypeColourHSV) {
  ParticleType_SetColourHSV(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                            Arg_GetInt32(args, 4), Arg_GetInt32(args, 5), Arg_GetInt32(args, 6));
}
RZL_BUILTIN(F_PartTypeColour1) { ParticleType_SetColour1(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
RZL_BUILTIN(F_PartTypeColour2) {
  ParticleType_SetColour2(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}
// Also serves the names without a digit, part_type_color and part_type_colour, so those expect
// three colours after the type.
RZL_BUILTIN(F_PartTypeColour3) {
  ParticleType_SetColour3(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
}
RZL_BUILTIN(F_PartTypeAlpha1) { ParticleType_SetAlpha1(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1)); }
RZL_BUILTIN(F_PartTypeAlpha2) {
  ParticleType_SetAlpha2(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
// Also registered as part_type_alpha, which therefore takes three alpha values after the type.
RZL_BUILTIN(F_PartTypeAlpha3) {
  ParticleType_SetAlpha3(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
RZL_BUILTIN(F_PartTypeBlend) { ParticleType_SetBlend(Arg_GetInt32(args, 0), Arg_GetBool(args, 1)); }

// The -1 stands for no layer. The second value is fixed at true here, whereas
// part_system_create_layer lets the script choose it.
RZL_BUILTIN(F_PartSystemCreate) { Result_Real(result, ParticleSystem_Create(-1, true)); }
RZL_BUILTIN(F_PartSystemDestroy) { ParticleSystem_Destroy(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_PartSystemExists) { Result_Bool(result, ParticleSystem_Exists(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_PartSystemClear) { ParticleSystem_Clear(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_PartSystemDrawOrder) { ParticleSystem_SetDrawOrder(Arg_GetInt32(args, 0), Arg_GetBool(args, 1)); }
// Read as a float, so a fractional depth reaches the system unrounded.
RZL_BUILTIN(F_PartSystemDepth) { ParticleSystem_SetDepth(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1)); }
RZL_BUILTIN(F_PartSystemPosition) {
  ParticleSystem_SetPosition(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
RZL_BUILTIN(F_PartSystemAutoUpdate) { ParticleSystem_SetAutoUpdate(Arg_GetInt32(args, 0), Arg_GetBool(args, 1)); }
RZL_BUILTIN(F_PartSystemAutoDraw) { ParticleSystem_SetAutoDraw(Arg_GetInt32(args, 0), Arg_GetBool(args, 1)); }
RZL_BUILTIN(F_PartSystemUpdate) { ParticleSystem_Update(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_PartSystemDrawit) { ParticleSystem_Draw(Arg_GetInt32(args, 0)); }

// A layer named by a string (any case) or given by id, in the layer target room; -1 when none.
int32_t LayerArgument(const RValue* args, int32_t i) {
  // The kind of the value decides, not its text: the string "3" is looked up as a layer name,
  // while the number 3 is looked up as an id.
  if (args[i].Kind() == VALUE_STRING) return Layer_FindRunningByName(Arg_GetString(args, i));
  return Layer_FindRunning(Arg_GetInt32(args, i));
}
RZL_BUILTIN(F_PartSystemCreateLayer) {
  const int32_t layer = LayerArgument(args, 0);
  // Stops before anything is created, so a script that names an unknown layer gets -1 and no
  // system is left behind.
  if (layer < 0) {
    Result_Real(result, -1);
    return;
  }
  // The argument count is tested first, so the second argument is read only if it was passed; left
  // out, it counts as false.
  Result_Real(result, ParticleSystem_Create(layer, argc > 1 && Arg_GetBool(args, 1)));
}
RZL_BUILTIN(F_PartSystemGetLayer) { Result_Real(result, ParticleSystem_GetLayer(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_PartSystemLayer) {
  // The layer is the second argument here and the first in part_system_create_layer.
  const int32_t layer = LayerArgument(args, 1);
  // An unknown layer leaves the system where it is. The result is -1 in either case.
  if (layer >= 0) ParticleSystem_SetLayer(Arg_GetInt32(args, 0), layer);
  Result_Real(result, -1);
}

RZL_BUILTIN(F_PartParticlesCreate) {
  ParticleSystem_CreateParticles(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                 Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
}
// Reads the same five arguments as the handler above and adds one integer, the colour, at the end.
RZL_BUILTIN(F_PartParticlesCreateColour) {
  ParticleSystem_CreateParticlesColour(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                       Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5));
}
RZL_BUILTIN(F_PartParticlesClear) { ParticleSystem_ClearParticles(Arg_GetInt32(args, 0)); }
// The count is an integer and goes back to the script as a real number, like the ids of the create
// calls.
RZL_BUILTIN(F_PartParticlesCount) { Result_Real(result, ParticleSystem_CountParticles(Arg_GetInt32(args, 0))); }

// An emitter is named by two numbers, its system and its own id. That is why creating one takes
// just the system, and the calls on a single emitter read the system from argument 0 and the
// emitter from argument 1.
RZL_BUILTIN(F_PartEmitterCreate) { Result_Real(result, ParticleEmitter_Create(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_PartEmitterDestroy) { ParticleEmitter_Destroy(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
RZL_BUILTIN(F_PartEmitterDestroyAll) { ParticleEmitter_DestroyAll(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_PartEmitterExists) {
  Result_Bool(result, ParticleEmitter_Exists(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)));
}
RZL_BUILTIN(F_PartEmitterClear) { ParticleEmitter_Clear(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
// Four floats come after the two ids, then two integers, which makes eight arguments in all.
RZL_BUILTIN(F_PartEmitterRegion) {
  ParticleEmitter_SetRegion(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                            Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7));
}
// Burst and stream read identical arguments, so a change to one layout most likely belongs in the
// other as well.
RZL_BUILTIN(F_PartEmitterBurst) {
  ParticleEmitter_Burst(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
}
RZL_BUILTIN(F_PartEmitterStream) {
  ParticleEmitter_Stream(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
}

// Differs from the handler below only in the leading flag, true for below and false for above. The
// position is read as floats, the remaining arguments as integers.
RZL_BUILTIN(F_EffectCreateBelow) {
  Effect_Create(true, Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetInt32(args, 3),
                Arg_GetInt32(args, 4));
}
RZL_BUILTIN(F_EffectCreateAbove) {
  Effect_Create(false, Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetInt32(args, 3),
                Arg_GetInt32(args, 4));
}
RZL_BUILTIN(F_EffectClear) { Effect_Clear(); }

// The first number in a row equals the count of arguments its handler reads: part_type_orientation
// has 6 and reads arguments 0 to 5. Keep the two in step when changing a handler. Rows that differ
// just in color or colour share one handler, so both spellings behave alike and a new name of this
// sort needs two rows.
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
// Kept apart from the type and system rows so that the optional layer rows can be added between
// them. As above, the first number matches the arguments read: part_emitter_region has 8 and reads
// arguments 0 to 7.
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

}  // namespace particle_builtins

using namespace particle_builtins;

// The rows go in as types and systems, then layers, then particles, emitters and effects.
// LayerGame must have its final value before this runs, since the layer rows are added or left out
// here; where it is false, the three layer names are not registered by this function.
void Particle_RegisterFunctions() {
  Builtin_AddRows(kTypeRows);
  if (LayerGame) Builtin_AddRows(kLayerRows);
  Builtin_AddRows(kParticleRows);
}
