// The legacy 3-D builtins (mode, switches, fog, projections, the world transform), the lights, the
// flushes and the registration of the whole 3-D group.
#include "gfx/d3d_builtins.h"

#include <cmath>

#include "archive/archive_header.h"
#include "gfx/batch.h"
#include "gfx/scene3d_state.h"
#include "gfx/render_state_cache.h"
#include "gfx/lights.h"
#include "gfx/matrix_builtins.h"
#include "gfx/model.h"
#include "gfx/primitive3d.h"
#include "gfx/texture_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/devtools_interface.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {


// ---------------------------------------------------------------------------------------------
// Mode and switches

RZL_BUILTIN(F_D3DStart) { Result_Real(result, Graphics_Set3DMode(true) ? 1 : 0); }
RZL_BUILTIN(F_D3DEnd) { Result_Real(result, Graphics_Set3DMode(false) ? 1 : 0); }
RZL_BUILTIN(F_D3DSetPerspective) { Graphics_SetPerspective(Arg_GetBool(args, 0)); }
RZL_BUILTIN(F_D3DSetHidden) { Graphics_SetHidden(Arg_GetBool(args, 0)); }
RZL_BUILTIN(F_D3DSetDepth) { Graphics_SetDepth(Arg_GetFloat(args, 0)); }
// The switch is kept in two places: the light table, where F_GetLighting reads it back, and the
// graphics state behind Graphics_SetLighting. Set both together, or scripts would be told a state
// other than the one in use. Legacy and layer games both reach this function, under different
// names.
RZL_BUILTIN(F_D3DSetLighting) {
  const bool on = Arg_GetBool(args, 0);
  g_LightTable.lightingOn = on ? 1 : 0;
  Graphics_SetLighting(on);
}
RZL_BUILTIN(F_D3DSetShading) { Graphics_SetShading(Arg_GetBool(args, 0)); }
RZL_BUILTIN(F_D3DSetFog) {
  const bool enable = Arg_GetBool(args, 0);
  // The colour is a real rounded to the nearest integer, halves to even.
  const double colour = std::nearbyint(Arg_GetReal(args, 1));
  // The step through int64 keeps the low 32 bits of a colour above the int32 range: 4278190335
  // (0xFF0000FF) becomes -16776961, which has the same bits. Casting such a real straight to int32
  // would be undefined behaviour. NaN and the infinities have no integer value and become 0.
  const int32_t c = std::isfinite(colour) ? static_cast<int32_t>(static_cast<int64_t>(colour)) : 0;
  Graphics_SetFog(enable, c, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
}
RZL_BUILTIN(F_D3DSetCulling) { Graphics_SetCulling(Arg_GetBool(args, 0)); }
RZL_BUILTIN(F_D3DSetZWriteEnable) { Graphics_SetZWriteEnable(Arg_GetBool(args, 0)); }

// ---------------------------------------------------------------------------------------------
// Projections

RZL_BUILTIN(F_D3DSetProjection) {
  // The nine values go through in script order. The row in kLegacyTransformRows gives 9 for this
  // builtin, so reading a further index here means raising that number too.
  Graphics_SetProjectionLookAt(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                               Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                               Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetFloat(args, 8));
}
RZL_BUILTIN(F_D3DSetProjectionExt) {
  Graphics_SetProjectionExt(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                            Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7),
                            Arg_GetFloat(args, 8), Arg_GetFloat(args, 9), Arg_GetFloat(args, 10),
                            Arg_GetFloat(args, 11), Arg_GetFloat(args, 12));
}
RZL_BUILTIN(F_D3DSetProjectionOrtho) {
  Graphics_SetProjectionOrtho(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                              Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
}
RZL_BUILTIN(F_D3DSetProjectionPerspective) {
  Graphics_SetProjectionPerspective(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                    Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
}

// ---------------------------------------------------------------------------------------------
// The world transform

RZL_BUILTIN(F_TransformSetIdentity) { Graphics_TransformSetIdentity(); }
// The Set builtins and their Add counterparts below read the same arguments and differ only in the
// Graphics call they reach, so a change of argument order belongs in both.
RZL_BUILTIN(F_TransformSetTranslation) {
  Graphics_TransformSetTranslation(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
RZL_BUILTIN(F_TransformSetScaling) {
  Graphics_TransformSetScaling(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
RZL_BUILTIN(F_TransformSetRotationX) { Graphics_TransformSetRotationX(Arg_GetFloat(args, 0)); }
RZL_BUILTIN(F_TransformSetRotationY) { Graphics_TransformSetRotationY(Arg_GetFloat(args, 0)); }
RZL_BUILTIN(F_TransformSetRotationZ) { Graphics_TransformSetRotationZ(Arg_GetFloat(args, 0)); }
RZL_BUILTIN(F_TransformSetRotationAxis) {
  Graphics_TransformSetRotationAxis(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                    Arg_GetFloat(args, 3));
}
RZL_BUILTIN(F_TransformAddTranslation) {
  Graphics_TransformAddTranslation(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
RZL_BUILTIN(F_TransformAddScaling) {
  Graphics_TransformAddScaling(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
RZL_BUILTIN(F_TransformAddRotationX) { Graphics_TransformAddRotationX(Arg_GetFloat(args, 0)); }
RZL_BUILTIN(F_TransformAddRotationY) { Graphics_TransformAddRotationY(Arg_GetFloat(args, 0)); }
RZL_BUILTIN(F_TransformAddRotationZ) { Graphics_TransformAddRotationZ(Arg_GetFloat(args, 0)); }
RZL_BUILTIN(F_TransformAddRotationAxis) {
  Graphics_TransformAddRotationAxis(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                    Arg_GetFloat(args, 3));
}
RZL_BUILTIN(F_TransformStackClear) { Graphics_TransformStackClear(); }
// The stack builtins from here on hand the call's own bool to the script, so a push or pop that
// reports false can be noticed there.
RZL_BUILTIN(F_TransformStackEmpty) { Result_Bool(result, Graphics_TransformStackEmpty()); }
RZL_BUILTIN(F_TransformStackPush) { Result_Bool(result, Graphics_TransformStackPush()); }
RZL_BUILTIN(F_TransformStackPop) { Result_Bool(result, Graphics_TransformStackPop()); }
RZL_BUILTIN(F_TransformStackTop) { Result_Bool(result, Graphics_TransformStackTop()); }
RZL_BUILTIN(F_TransformStackDiscard) { Result_Bool(result, Graphics_TransformStackDiscard()); }
RZL_BUILTIN(F_TransformVertex) {
  float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), z = Arg_GetFloat(args, 2);
  // The vertex is changed in place through the three pointers and copied out afterwards. The
  // values are floats up to that point, so the doubles in the returned array carry only float
  // precision.
  Graphics_TransformVertex(&x, &y, &z);
  const double out[3] = {x, y, z};
  Result_RealArray(result, out, 3);
}

// ---------------------------------------------------------------------------------------------
// Lights

RZL_BUILTIN(F_LightDefineAmbient) { Light_SetAmbient(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_LightDefineDirection) {
  Light_DefineDirection(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                        Arg_GetInt32(args, 4));
}
RZL_BUILTIN(F_LightDefinePoint) {
  // A point light takes one float more than a directional one, which moves the final integer from
  // index 4 to index 5 and makes its row number 6 instead of 5.
  Light_DefinePoint(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                    Arg_GetFloat(args, 4), Arg_GetInt32(args, 5));
}
RZL_BUILTIN(F_LightEnable) { Light_EnableIndex(Arg_GetInt32(args, 0), Arg_GetBool(args, 1)); }
// The cast to unsigned makes a value with its top bit set come back as a positive real: 0xFF000000
// reads as 4278190080.
RZL_BUILTIN(F_LightGetAmbient) { Result_Real(result, static_cast<uint32_t>(g_LightTable.ambient)); }
RZL_BUILTIN(F_GetLighting) { Result_Real(result, g_LightTable.lightingOn != 0 ? 1 : 0); }

// Scales a channel from 0..1 to 0..255, cutting the fraction off (0.5 gives 127), and moves it to
// its byte. Nothing is clamped here, so the stored colour has to stay within 0 to 1 for each
// channel to fit its own byte.
uint32_t PackChannel(float value, int32_t shift) {
  return static_cast<uint32_t>(static_cast<int64_t>(value * 255.0f)) << shift;
}

RZL_BUILTIN(F_LightGet) {
  // Both error exits report and return without setting a result.
  if (argc != 1) {
    Error_Report("draw_light_get() - wrong number of arguments - should take light index", false);
    return;
  }
  const int32_t index = Arg_GetInt32(args, 0);
  // The index is used directly in the arrays of the light table, so it is bounded before the first
  // read.
  if (index < 0 || index >= kLightCount) {
    Error_Report("draw_light_get() - light index out of range", false);
    return;
  }
  const LightTable& t = g_LightTable;
  // Type 1 lights keep their four floats in positionRange, other types in direction. Either way
  // four values are read, so the returned array has one length for all lights.
  const float* stored = t.type[index] == 1 ? t.positionRange[index] : t.direction[index];
  const float* c = t.colour[index];
  // Element 0 lands in the lowest byte and element 3 in the highest: {1, 0.5, 0, 1} gives 255 +
  // (127 << 8) + 0 + (255 << 24), which is 0xFF007FFF.
  const uint32_t packed = PackChannel(c[0], 0) + PackChannel(c[1], 8) + PackChannel(c[2], 16) + PackChannel(c[3], 24);
  // Scripts rely on this order: enabled as 1 or 0, the type, the four stored floats, the packed
  // colour. As the colour is unsigned, it stays positive when its top byte is set.
  const double out[7] = {t.enabled[index] != 0.0f ? 1.0 : 0.0,
                         static_cast<double>(t.type[index]),
                         stored[0],
                         stored[1],
                         stored[2],
                         stored[3],
                         static_cast<double>(packed)};
  Result_RealArray(result, out, 7);
}

// ---------------------------------------------------------------------------------------------
// Flushes and the old alpha-blend switch

RZL_BUILTIN(F_DrawFlush) {
  GraphicsFlush();
  Result_Real(result, 0);
}
RZL_BUILTIN(F_DrawTextureFlush) {
  // The batch is drawn before the textures are flushed, so waiting vertices still have the texture
  // they were queued with.
  GraphicsFlush();
  Texture_FlushAll();
  Result_Real(result, 0);
  if (ArchiveHeader_DebuggerTags()) g_DevTools.addDebugTag(4, "Flushed all textures");
}
RZL_BUILTIN(F_EnableAlphaBlend) {
  // The argument is passed on as an integer, not reduced to a bool, so 2 reaches the render state
  // as 2.
  GPUState::SetRenderState(kRS_BlendEnable, static_cast<uint32_t>(Arg_GetInt32(args, 0)));
}

// Games without room layers, in three parts: the immediate primitives go after the switches and
// the models after the transform (their rows are in primitive3d_builtins.cpp and model_builtins.cpp).
constexpr BuiltinRow kLegacySwitchRows[] = {
    {"d3d_start", F_D3DStart, 0, 1},
    {"d3d_end", F_D3DEnd, 0, 1},
    {"d3d_set_perspective", F_D3DSetPerspective, 1, 1},
    {"d3d_set_hidden", F_D3DSetHidden, 1, 1},
    {"d3d_set_depth", F_D3DSetDepth, 1, 1},
    {"d3d_set_shading", F_D3DSetShading, 1, 1},
    {"d3d_set_fog", F_D3DSetFog, 4, 1},
    {"d3d_set_culling", F_D3DSetCulling, 1, 1},
    {"d3d_set_zwriteenable", F_D3DSetZWriteEnable, 1, 1},
};

// The number after each function is one more than the highest index it reads, or 0 when it reads
// none: d3d_set_projection_ext reads 0 to 12 and has 13.
constexpr BuiltinRow kLegacyTransformRows[] = {
    {"d3d_set_projection", F_D3DSetProjection, 9, 1},
    {"d3d_set_projection_ext", F_D3DSetProjectionExt, 13, 1},
    {"d3d_set_projection_ortho", F_D3DSetProjectionOrtho, 5, 1},
    {"d3d_set_projection_perspective", F_D3DSetProjectionPerspective, 5, 1},
    {"d3d_transform_set_identity", F_TransformSetIdentity, 0, 1},
    {"d3d_transform_set_translation", F_TransformSetTranslation, 3, 1},
    {"d3d_transform_set_scaling", F_TransformSetScaling, 3, 1},
    {"d3d_transform_set_rotation_x", F_TransformSetRotationX, 1, 1},
    {"d3d_transform_set_rotation_y", F_TransformSetRotationY, 1, 1},
    {"d3d_transform_set_rotation_z", F_TransformSetRotationZ, 1, 1},
    {"d3d_transform_set_rotation_axis", F_TransformSetRotationAxis, 4, 1},
    {"d3d_transform_add_translation", F_TransformAddTranslation, 3, 1},
    {"d3d_transform_add_scaling", F_TransformAddScaling, 3, 1},
    {"d3d_transform_add_rotation_x", F_TransformAddRotationX, 1, 1},
    {"d3d_transform_add_rotation_y", F_TransformAddRotationY, 1, 1},
    {"d3d_transform_add_rotation_z", F_TransformAddRotationZ, 1, 1},
    {"d3d_transform_add_rotation_axis", F_TransformAddRotationAxis, 4, 1},
    {"d3d_transform_stack_clear", F_TransformStackClear, 0, 1},
    {"d3d_transform_stack_empty", F_TransformStackEmpty, 0, 1},
    {"d3d_transform_stack_push", F_TransformStackPush, 0, 1},
    {"d3d_transform_stack_pop", F_TransformStackPop, 0, 1},
    {"d3d_transform_stack_top", F_TransformStackTop, 0, 1},
    {"d3d_transform_stack_discard", F_TransformStackDiscard, 0, 1},
    {"d3d_transform_vertex", F_TransformVertex, 3, 1},
};

// The last two names lead to the same function, so they cannot differ in behaviour.
constexpr BuiltinRow kLegacyLightRows[] = {
    {"d3d_light_define_ambient", F_LightDefineAmbient, 1, 1},
    {"d3d_light_define_direction", F_LightDefineDirection, 5, 1},
    {"d3d_light_define_point", F_LightDefinePoint, 6, 1},
    {"d3d_light_enable", F_LightEnable, 2, 1},
    {"d3d_set_lighting", F_D3DSetLighting, 1, 1},
    {"Tavi_EnableAlphaBlend", F_EnableAlphaBlend, 1, 0},
    {"draw_enable_alphablend", F_EnableAlphaBlend, 1, 0},
};

constexpr BuiltinRow kFlushRows[] = {
    {"draw_texture_flush", F_DrawTextureFlush, 0, 0},
    {"draw_flush", F_DrawFlush, 0, 0},
};

// The first five rows reuse the functions of the legacy light rows under draw_ names, so editing
// one of those functions affects both kinds of game. The three getters have names only here.
constexpr BuiltinRow kLayerLightRows[] = {
    {"draw_light_define_ambient", F_LightDefineAmbient, 1, 1},
    {"draw_light_define_direction", F_LightDefineDirection, 5, 1},
    {"draw_light_define_point", F_LightDefinePoint, 6, 1},
    {"draw_light_enable", F_LightEnable, 2, 1},
    {"draw_set_lighting", F_D3DSetLighting, 1, 1},
    {"draw_light_get_ambient", F_LightGetAmbient, 0, 1},
    {"draw_light_get", F_LightGet, 1, 1},
    {"draw_get_lighting", F_GetLighting, 0, 1},
};

}  // namespace

// Builds the group from tables chosen by Version2Mode, which therefore has to be settled before
// this call. The mode is tested twice because the matrix and flush rows, shared by both kinds of
// game, are added between the two mode-specific parts; merging the tests would change the
// registration order.
void D3D_RegisterFunctions() {
  if (!Version2Mode) {
    Builtin_AddRows(kLegacySwitchRows);
    Prim3D_AddRows();
    Builtin_AddRows(kLegacyTransformRows);
    Model_AddRows();
    Builtin_AddRows(kLegacyLightRows);
  }
  Matrix_AddRows();
  Builtin_AddRows(kFlushRows);
  if (Version2Mode) {
    MatrixStack_AddRows();
    Gpu_AddRows();
    Builtin_AddRows(kLayerLightRows);
  }
  // Runs in both modes, so slot 0 of the matrix stack holds the identity before any script uses
  // it.
  Matrix_Identity(&g_MatrixStack.slot[0]);
}
