// The gpu_* builtins of layer games: one setter and getter per render-cache setting, the sampler
// settings for all stages or one, push and pop, and the state as a ds_map and back.
#include <cstdio>
#include <cstring>

#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/ds_map.h"
#include "gfx/d3d_builtins.h"
#include "gfx/scene3d_state.h"
#include "gfx/render_state_cache.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

// The render-state keys of the state map, in map order.
constexpr int32_t kStateMapRenderIds[] = {
    kRS_BlendEnable,     kRS_ZTestEnable,   kRS_ZFunc,          kRS_ZWriteEnable,   kRS_FogEnable,
    kRS_FogColour,       kRS_FogStart,      kRS_FogEnd,         kRS_CullMode,       kRS_SrcBlend,
    kRS_DestBlend,       kRS_SrcBlendAlpha, kRS_DestBlendAlpha, kRS_SepAlphaEnable, kRS_ColourWriteEnable,
    kRS_AlphaTestEnable, kRS_AlphaTestRef,  kRS_AlphaTestFunc,
};
// The sampler-state keys, in map order.
constexpr int32_t kStateMapSamplerIds[] = {
    kSS_MagFilter, kSS_MinFilter, kSS_MipFilter, kSS_AddressU, kSS_AddressV,
    kSS_MinMip,    kSS_MaxMip,    kSS_MipBias,   kSS_MaxAniso, kSS_MipEnable,
};

// Control comes back to the builtin after the message, so a caller has to return by itself; the
// script then gets whatever result was set before.
void Report(const char* message) { Error_Report(message, false); }

// Float states travel through the same 32-bit slots as the integer ones, so the bit pattern is
// kept and not the rounded number: 0.5 becomes 0x3F000000. memcpy does this without breaking the
// aliasing rules.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// The inverse of FloatBits. Reading an integer state through it would give a meaningless number,
// so callers pick it by the state's type.
float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

bool StageValid(int32_t stage) { return stage >= 0 && stage < kSamplerStageCount; }

uint32_t RS(int32_t id) { return GPUState::GetRenderState(id); }
uint32_t SS(int32_t stage, int32_t state) { return GPUState::GetSamplerState(stage, state); }

// The setters without a stage argument write the same value to the whole range of stages, while
// their getters read stage 0 alone. After an _ext setter has changed another stage, the plain
// getter doesn't show it.
void SetAllStages(int32_t state, uint32_t value) {
  for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) GPUState::SetSamplerState(stage, state, value);
}

// The first row of an array argument: its cells and length (-1 when the value is not an array).
int32_t ArrayRowOf(RValue* v, RValue** cells) {
  *cells = nullptr;
  // -1 fails both the exact and the at-least length test in ReadValues, so a plain number given
  // where an array belongs ends in the array message.
  if (v->Kind() != VALUE_ARRAY || v->arr == nullptr) return -1;
  // An array without rows counts as length 0 and leaves cells null, so callers must check the
  // length before they read a cell.
  if (v->arr->rowCount < 1) return 0;
  *cells = v->arr->rows[0].cells;
  // The cells still belong to the array; the pointer is for reading within the current call.
  return v->arr->rows[0].length;
}

// Integer values of a setter: the arguments themselves, or the first row of a single array
// argument. False after reporting the message that fits.
bool ReadValues(int32_t argc, RValue* args, int32_t count, bool atLeast, const char* countMessage,
                const char* arrayMessage, int32_t* out) {
  // Separate arguments are tried first. The counts in use are 2 and 4, so a single argument can't
  // match here and goes on to the array form.
  if (argc == count) {
    for (int32_t i = 0; i < count; ++i) out[i] = Arg_GetInt32(args, i);
    return true;
  }
  if (argc != 1) {
    Report(countMessage);
    return false;
  }
  RValue* cells;
  const int32_t length = ArrayRowOf(&args[0], &cells);
  // For a count of 2, an array of 3 passes with atLeast and its third cell is ignored, but fails
  // without it. Lengths 0 and -1 fail either way, which keeps the loop below from touching null
  // cells.
  if (atLeast ? length < count : length != count) {
    Report(arrayMessage);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) out[i] = Value_GetInt32(&cells[i]);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Render-state setters

// One integer argument into one render state.
template <int32_t Id>
void SetOne(RValue& result, int32_t argc, RValue* args, const char* message, bool asBool) {
  // The result is -1 on success as well as on a wrong call, so a script can't tell the two apart
  // by it.
  Result_Real(result, -1);
  if (argc != 1) {
    Report(message);
    return;
  }
  // With asBool the value is reduced to 0 or 1; otherwise the integer goes in as it is, and a
  // negative one wraps, -1 becoming 0xFFFFFFFF.
  GPUState::SetRenderState(Id,
                           asBool ? (Arg_GetBool(args, 0) ? 1u : 0u) : static_cast<uint32_t>(Arg_GetInt32(args, 0)));
}

// The flag is passed on as an integer, so 5 is handed over as 5; the getter compares with zero and
// still answers true.
RZL_BUILTIN(F_GpuSetBlendEnable) {
  SetOne<kRS_BlendEnable>(result, argc, args,
                          "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)",
                          false);
}
RZL_BUILTIN(F_GpuSetZTestEnable) {
  SetOne<kRS_ZTestEnable>(result, argc, args,
                          "gpu_set_ztestenable() - wrong number of parameters (takes a single true\false parameter)",
                          false);
}
RZL_BUILTIN(F_GpuSetZFunc) {
  SetOne<kRS_ZFunc>(result, argc, args, "gpu_set_zfunc() - should be passed a single parameter", false);
}
// Unlike the blend and depth-test switches, this one is converted as a bool, so the state receives
// exactly 0 or 1.
RZL_BUILTIN(F_GpuSetZWriteEnable) {
  SetOne<kRS_ZWriteEnable>(result, argc, args,
                           "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)",
                           true);
}
RZL_BUILTIN(F_GpuSetCullMode) {
  SetOne<kRS_CullMode>(result, argc, args, "gpu_set_cullmode() - should be passed a single parameter", false);
}
RZL_BUILTIN(F_GpuSetAlphaTestEnable) {
  SetOne<kRS_AlphaTestEnable>(
      result, argc, args,
      "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\false parameter)", true);
}
// The reference value is passed on without a range check.
RZL_BUILTIN(F_GpuSetAlphaTestRef) {
  SetOne<kRS_AlphaTestRef>(result, argc, args, "gpu_set_alphatestref() - should be passed a single parameter", false);
}
RZL_BUILTIN(F_GpuSetAlphaTestFunc) {
  SetOne<kRS_AlphaTestFunc>(result, argc, args, "gpu_set_alphatestfunc() - should be passed a single parameter", false);
}

// Takes four separate values or one array of exactly four cells. Both forms end in the same four
// locals, so the states are written in one place, and nothing is written until the arguments have
// passed their check.
RZL_BUILTIN(F_GpuSetFog) {
  Result_Real(result, -1);
  int32_t enable, colour;
  float start, end;
  if (argc == 4) {
    enable = Arg_GetInt32(args, 0);
    colour = Arg_GetInt32(args, 1);
    start = Arg_GetFloat(args, 2);
    end = Arg_GetFloat(args, 3);
  } else if (argc == 1) {
    RValue* cells;
    // A longer array is refused too, unlike in gpu_set_blendmode_ext, and so is a value that isn't
    // an array, whose length comes back as -1.
    if (ArrayRowOf(&args[0], &cells) != 4) {
      Report("gpu_set_fog() - invalid array (must be 4 values)");
      return;
    }
    enable = Value_GetInt32(&cells[0]);
    colour = Value_GetInt32(&cells[1]);
    start = static_cast<float>(Value_GetReal(&cells[2]));
    end = static_cast<float>(Value_GetReal(&cells[3]));
  } else {
    Report("gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))");
    return;
  }
  GPUState::SetRenderState(kRS_FogEnable, static_cast<uint32_t>(enable));
  // Switching fog off writes the enable state alone, so the colour and range set earlier stay in
  // the state and gpu_get_fog goes on returning them.
  if (enable == 0) return;
  // The script's colour carries no alpha of its own, so 255 is supplied for the ARGB form the
  // state holds.
  GPUState::SetRenderState(kRS_FogColour, Graphics_ColourToARGB(colour, 255));
  // Start and end go through the float setter; the integer one would store a converted number
  // where the bits of a float are expected.
  GPUState::SetRenderStateFloat(kRS_FogStart, start);
  GPUState::SetRenderStateFloat(kRS_FogEnd, end);
}

// The alpha factors are written even when separate is false. Callers then pass the colour pair
// twice, which keeps stale alpha factors from an earlier separate blend out of the state;
// gpu_get_blendmode compares the two pairs and depends on this.
void SetBlend(uint32_t source, uint32_t destination, uint32_t sourceAlpha, uint32_t destinationAlpha, bool separate) {
  GPUState::SetRenderState(kRS_SrcBlend, source);
  GPUState::SetRenderState(kRS_DestBlend, destination);
  GPUState::SetRenderState(kRS_SrcBlendAlpha, sourceAlpha);
  GPUState::SetRenderState(kRS_DestBlendAlpha, destinationAlpha);
  GPUState::SetRenderState(kRS_SepAlphaEnable, separate ? 1 : 0);
}

RZL_BUILTIN(F_GpuSetBlendMode) {
  Result_Real(result, -1);
  if (argc != 1) {
    Report("gpu_set_blendmode() - should be passed a single parameter");
    return;
  }
  // Mode 0 and unknown modes keep the pair 5, 6. Mode 1 gives 5, 2, mode 2 gives 5, 4, and mode 3
  // gives 1, 4. F_GpuGetBlendMode maps these pairs back, so a change here has to be made there as
  // well.
  uint32_t source = 5, destination = 6;
  switch (Arg_GetInt32(args, 0)) {
    case 1:
      destination = 2;
      break;
    case 2:
      destination = 4;
      break;
    case 3:
      source = 1;
      destination = 4;
      break;
    default:
      break;
  }
  SetBlend(source, destination, source, destination, false);
}

RZL_BUILTIN(F_GpuSetBlendModeExt) {
  Result_Real(result, -1);
  int32_t v[2];
  // This is the one caller that accepts a longer array: only the first two cells are read.
  if (!ReadValues(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                  "gpu_set_blendmode_ext() - invalid array (must be 2 values)", v)) {
    return;
  }
  const auto s = static_cast<uint32_t>(v[0]), d = static_cast<uint32_t>(v[1]);
  // The factors are handed on unchecked and used for alpha as well, with separate alpha switched
  // off.
  SetBlend(s, d, s, d, false);
}

RZL_BUILTIN(F_GpuSetBlendModeExtSepAlpha) {
  Result_Real(result, -1);
  int32_t v[4];
  if (!ReadValues(argc, args, 4, false, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                  "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", v)) {
    return;
  }
  // Separate alpha is switched on even when both pairs are equal. gpu_get_blendmode doesn't look
  // at that switch, so it can still name a mode after this call.
  SetBlend(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2]),
           static_cast<uint32_t>(v[3]), true);
}

RZL_BUILTIN(F_GpuSetColourWriteEnable) {
  Result_Real(result, -1);
  int32_t v[4];
  if (!ReadValues(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                  "gpu_set_colourwriteenable() - invalid array (must be 4 values)", v)) {
    return;
  }
  // Each non-zero value sets its own bit, in argument order from bit 0: 1, 1, 1, 0 gives 1 + 2 + 4
  // = 7, and -1 counts as set too.
  GPUState::SetRenderState(kRS_ColourWriteEnable, (v[0] != 0 ? 1u : 0u) | (v[1] != 0 ? 2u : 0u) |
                                                      (v[2] != 0 ? 4u : 0u) | (v[3] != 0 ? 8u : 0u));
}

// ---------------------------------------------------------------------------------------------
// Sampler setters

enum class ValueKindArg { kInt, kBool, kFloat };

// Brings the three kinds of argument to the one 32-bit form a sampler state has. A float keeps its
// bits and isn't rounded: 1.5 becomes 0x3FC00000, whereas the integer path would lose the
// fraction.
uint32_t SamplerArg(const RValue* args, int32_t i, ValueKindArg kind) {
  switch (kind) {
    case ValueKindArg::kBool:
      return Arg_GetBool(args, i) ? 1u : 0u;
    case ValueKindArg::kFloat:
      return FloatBits(Arg_GetFloat(args, i));
    case ValueKindArg::kInt:
      break;
  }
  return static_cast<uint32_t>(Arg_GetInt32(args, i));
}

// Kind must agree with the IsFloat argument of the matching GetSampler and with the isFloat field
// of the state's table row. A state written as float bits but read as an integer would return the
// bit pattern as a number.
template <int32_t State, ValueKindArg Kind>
void SetSamplerAll(RValue& result, int32_t argc, RValue* args, const char* message) {
  Result_Real(result, -1);
  if (argc != 1) {
    Report(message);
    return;
  }
  SetAllStages(State, SamplerArg(args, 0, Kind));
}

template <int32_t State, ValueKindArg Kind>
void SetSamplerStage(RValue& result, int32_t argc, RValue* args, const char* message) {
  Result_Real(result, -1);
  if (argc != 2) {
    Report(message);
    return;
  }
  // Both arguments are converted before the stage is checked, and a stage out of range is then
  // dropped without a message; only a wrong argument count is reported.
  const int32_t stage = Arg_GetInt32(args, 0);
  const uint32_t value = SamplerArg(args, 1, Kind);
  if (StageValid(stage)) GPUState::SetSamplerState(stage, State, value);
}

RZL_BUILTIN(F_GpuSetTexFilter) {
  Result_Real(result, -1);
  if (argc != 1) {
    Report("gpu_set_texfilter() - should be passed a single parameter");
    return;
  }
  // The filter goes through the same call Graphics_RestoreDefaultStates uses for the default, not
  // through SetAllStages, so restoring the default states replaces what is set here.
  Graphics_SetTextureInterpolation(Arg_GetBool(args, 0));
}
RZL_BUILTIN(F_GpuSetTexFilterExt) {
  Result_Real(result, -1);
  if (argc != 2) {
    Report("gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)");
    return;
  }
  Graphics_SetTextureInterpolationExt(Arg_GetInt32(args, 0), Arg_GetBool(args, 1));
}
RZL_BUILTIN(F_GpuSetTexRepeat) {
  Result_Real(result, -1);
  if (argc != 1) {
    Report("gpu_set_texrepeat() - should be passed a single parameter");
    return;
  }
  // Shares its call with Graphics_RestoreDefaultStates, which passes the repeat setting of stage 0
  // through it again.
  Graphics_SetTextureRepeat(Arg_GetBool(args, 0));
}
RZL_BUILTIN(F_GpuSetTexRepeatExt) {
  Result_Real(result, -1);
  if (argc != 2) {
    Report("gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)");
    return;
  }
  Graphics_SetTextureRepeatExt(Arg_GetInt32(args, 0), Arg_GetBool(args, 1));
}
// The filter is an integer code handed on without a range check, so 2.5 can't be expressed here,
// unlike in the bias and mip-limit setters below.
RZL_BUILTIN(F_GpuSetTexMipFilter) {
  SetSamplerAll<kSS_MipFilter, ValueKindArg::kInt>(result, argc, args,
                                                   "gpu_set_texmipfilter() - should be passed a single parameter");
}
RZL_BUILTIN(F_GpuSetTexMipFilterExt) {
  SetSamplerStage<kSS_MipFilter, ValueKindArg::kInt>(
      result, argc, args, "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)");
}
// The bias is a float state: negative and fractional values keep their exact bits, which
// gpu_get_tex_mip_bias turns back into a number.
RZL_BUILTIN(F_GpuSetTexMipBias) {
  SetSamplerAll<kSS_MipBias, ValueKindArg::kFloat>(result, argc, args,
                                                   "gpu_set_texmipbias() - should be passed a single parameter");
}
RZL_BUILTIN(F_GpuSetTexMipBiasExt) {
  SetSamplerStage<kSS_MipBias, ValueKindArg::kFloat>(
      result, argc, args, "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)");
}
// The mip limits are kept as floats like the bias, even where a script passes whole numbers: 2 is
// stored as 0x40000000.
RZL_BUILTIN(F_GpuSetTexMinMip) {
  SetSamplerAll<kSS_MinMip, ValueKindArg::kFloat>(result, argc, args,
                                                  "gpu_set_texminmip() - should be passed a single parameter");
}
RZL_BUILTIN(F_GpuSetTexMinMipExt) {
  SetSamplerStage<kSS_MinMip, ValueKindArg::kFloat>(
      result, argc, args, "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)");
}
RZL_BUILTIN(F_GpuSetTexMaxMip) {
  SetSamplerAll<kSS_MaxMip, ValueKindArg::kFloat>(result, argc, args,
                                                  "gpu_set_texmaxmip() - should be passed a single parameter");
}
RZL_BUILTIN(F_GpuSetTexMaxMipExt) {
  SetSamplerStage<kSS_MaxMip, ValueKindArg::kFloat>(
      result, argc, args, "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)");
}

// A value out of range, such as 0 or 17, prints to the debug console and doesn't go through the
// error report; the callers then write nothing, so the former value stays in force.
bool AnisoValid(int32_t value) {
  if (value >= 1 && value <= 16) return true;
  DebugConsole.Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
  return false;
}

RZL_BUILTIN(F_GpuSetTexMaxAniso) {
  Result_Real(result, -1);
  if (argc != 1) {
    Report("gpu_set_texmaxaniso() - should be passed a single parameter");
    return;
  }
  const int32_t value = Arg_GetInt32(args, 0);
  if (AnisoValid(value)) SetAllStages(kSS_MaxAniso, static_cast<uint32_t>(value));
}
RZL_BUILTIN(F_GpuSetTexMaxAnisoExt) {
  Result_Real(result, -1);
  if (argc != 2) {
    Report("gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)");
    return;
  }
  // The value is tested before the stage, so a bad value prints its message whatever the stage is,
  // and a bad stage with a good value ends silently.
  const int32_t value = Arg_GetInt32(args, 1);
  if (!AnisoValid(value)) return;
  const int32_t stage = Arg_GetInt32(args, 0);
  if (StageValid(stage)) GPUState::SetSamplerState(stage, kSS_MaxAniso, static_cast<uint32_t>(value));
}
// The switch is stored as the integer given, and its getter returns it as a number too, so 2 is
// not reduced to 1.
RZL_BUILTIN(F_GpuSetTexMipEnable) {
  SetSamplerAll<kSS_MipEnable, ValueKindArg::kInt>(result, argc, args,
                                                   "gpu_set_texmipenable() - should be passed a single parameter");
}
RZL_BUILTIN(F_GpuSetTexMipEnableExt) {
  SetSamplerStage<kSS_MipEnable, ValueKindArg::kInt>(
      result, argc, args, "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,enable)");
}

// ---------------------------------------------------------------------------------------------
// Render-state getters

// False (after the message) when arguments were given.
bool NoArguments(int32_t argc, const char* message) {
  if (argc == 0) return true;
  Report(message);
  return false;
}

// One render state as the result, as a bool or a number; 0 after the message when arguments were
// given.
template <int32_t Id>
void GetOne(RValue& result, int32_t argc, const char* message, bool asBool) {
  // A wrong call leaves 0, which a script can't tell from a state that is really 0 or false.
  Result_Real(result, 0);
  if (!NoArguments(argc, message)) return;
  if (asBool) {
    // Comparing with zero makes a bool of states whose setters don't reduce them to 0 or 1.
    Result_Bool(result, RS(Id) != 0);
  } else {
    Result_Real(result, RS(Id));
  }
}

RZL_BUILTIN(F_GpuGetBlendEnable) {
  GetOne<kRS_BlendEnable>(result, argc, "gpu_get_blendenable() - shouldn't take any arguments", true);
}
RZL_BUILTIN(F_GpuGetZTestEnable) {
  GetOne<kRS_ZTestEnable>(result, argc, "gpu_get_ztestenable() - shouldn't take any arguments", true);
}
RZL_BUILTIN(F_GpuGetZFunc) {
  GetOne<kRS_ZFunc>(result, argc, "gpu_get_zfunc() - shouldn't take any arguments", false);
}
RZL_BUILTIN(F_GpuGetZWriteEnable) {
  GetOne<kRS_ZWriteEnable>(result, argc, "gpu_get_zwriteenable() - shouldn't take any arguments", true);
}
RZL_BUILTIN(F_GpuGetFog) {
  // The cells follow the parameter order of gpu_set_fog. Enable is reduced to 0 or 1, and start
  // and end are read as floats because their raw bits would come out as large integers.
  const double out[4] = {RS(kRS_FogEnable) != 0 ? 1.0 : 0.0, static_cast<double>(RS(kRS_FogColour)),
                         GPUState::GetRenderStateFloat(kRS_FogStart), GPUState::GetRenderStateFloat(kRS_FogEnd)};
  Result_RealArray(result, out, 4);
}
RZL_BUILTIN(F_GpuGetCullMode) {
  GetOne<kRS_CullMode>(result, argc, "gpu_get_cullmode() - shouldn't take any arguments", false);
}
RZL_BUILTIN(F_GpuGetBlendMode) {
  Result_Real(result, -1);
  if (!NoArguments(argc, "gpu_get_blendmode() - shouldn't take any arguments")) return;
  const uint32_t s = RS(kRS_SrcBlend), d = RS(kRS_DestBlend);
  // A preset uses the same factors for colour and alpha; when the two pairs differ there is no
  // single mode to name and the result stays -1.
  if (s != RS(kRS_SrcBlendAlpha) || d != RS(kRS_DestBlendAlpha)) return;
  // The reverse of the table in F_GpuSetBlendMode. The pairs differ from one another, so at most
  // one line applies: 5, 2 gives 1, while a custom pair such as 2, 2 matches none and keeps -1.
  if (s == 5 && d == 6) Result_Real(result, 0);
  if (s == 5 && d == 2) Result_Real(result, 1);
  if (s == 5 && d == 4) Result_Real(result, 2);
  if (s == 1 && d == 4) Result_Real(result, 3);
}
RZL_BUILTIN(F_GpuGetBlendModeExt) {
  Result_Real(result, -1);
  if (!NoArguments(argc, "gpu_get_blendmode_ext() - shouldn't take any arguments")) return;
  // Returns the colour factors alone, even when separate alpha factors are in force; the _sepalpha
  // getter returns both pairs.
  const double out[2] = {static_cast<double>(RS(kRS_SrcBlend)), static_cast<double>(RS(kRS_DestBlend))};
  Result_RealArray(result, out, 2);
}
RZL_BUILTIN(F_GpuGetBlendModeExtSepAlpha) {
  Result_Real(result, -1);
  if (!NoArguments(argc, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments")) return;
  // Same order as the parameters of gpu_set_blendmode_ext_sepalpha, so the array can be handed
  // back to that setter in its array form.
  const double out[4] = {static_cast<double>(RS(kRS_SrcBlend)), static_cast<double>(RS(kRS_DestBlend)),
                         static_cast<double>(RS(kRS_SrcBlendAlpha)), static_cast<double>(RS(kRS_DestBlendAlpha))};
  Result_RealArray(result, out, 4);
}
RZL_BUILTIN(F_GpuGetBlendModeSrc) {
  GetOne<kRS_SrcBlend>(result, argc, "gpu_get_blendmode_src() - shouldn't take any arguments", false);
}
RZL_BUILTIN(F_GpuGetBlendModeDest) {
  GetOne<kRS_DestBlend>(result, argc, "gpu_get_blendmode_dest() - shouldn't take any arguments", false);
}
RZL_BUILTIN(F_GpuGetBlendModeSrcAlpha) {
  GetOne<kRS_SrcBlendAlpha>(result, argc, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments", false);
}
RZL_BUILTIN(F_GpuGetBlendModeDestAlpha) {
  GetOne<kRS_DestBlendAlpha>(result, argc, "gpu_get_blendmode_destalpha() - shouldn't take any arguments", false);
}
RZL_BUILTIN(F_GpuGetColourWriteEnable) {
  Result_Real(result, 0);
  if (!NoArguments(argc, "gpu_get_colorwriteenable_r() - shouldn't take any arguments")) return;
  const uint32_t mask = RS(kRS_ColourWriteEnable);
  // Takes the mask apart in the setter's order: 7 gives 1, 1, 1, 0. The result can be passed to
  // gpu_set_colourwriteenable as its one array argument.
  const double out[4] = {(mask & 1) != 0 ? 1.0 : 0.0, (mask & 2) != 0 ? 1.0 : 0.0, (mask & 4) != 0 ? 1.0 : 0.0,
                         (mask & 8) != 0 ? 1.0 : 0.0};
  Result_RealArray(result, out, 4);
}
RZL_BUILTIN(F_GpuGetAlphaTestEnable) {
  GetOne<kRS_AlphaTestEnable>(result, argc, "gpu_get_alphatestenable() - shouldn't take any arguments", true);
}
RZL_BUILTIN(F_GpuGetAlphaTestRef) {
  GetOne<kRS_AlphaTestRef>(result, argc, "gpu_get_alphatestref() - shouldn't take any arguments", false);
}
RZL_BUILTIN(F_GpuGetAlphaTestFunc) {
  GetOne<kRS_AlphaTestFunc>(result, argc, "gpu_get_alphatestfunc() - shouldn't take any arguments", false);
}

// ---------------------------------------------------------------------------------------------
// Sampler getters

// Stage 0 without arguments, or the stage given as the one argument of an _ext form; -1 after the
// message for a wrong count, -2 for a stage outside 0-7.
int32_t StageOf(int32_t argc, const RValue* args, bool ext, const char* message) {
  // ext decides the exact count, 1 or 0, so an _ext getter called without a stage is reported and
  // doesn't fall back to stage 0.
  if (argc != (ext ? 1 : 0)) {
    Report(message);
    return -1;
  }
  if (!ext) return 0;
  const int32_t stage = Arg_GetInt32(args, 0);
  // Both error codes are negative, so callers need one test to keep their default result; only the
  // wrong count has printed a message by then.
  return StageValid(stage) ? stage : -2;
}

// The getters whose result starts at -1: the state as an unsigned number, or as a float.
template <int32_t State, bool Ext, bool IsFloat>
void GetSampler(RValue& result, int32_t argc, const RValue* args, const char* message) {
  // On a wrong count or stage the result stays -1. A float state such as the bias can really hold
  // -1, so for those the result alone doesn't prove an error.
  Result_Real(result, -1);
  const int32_t stage = StageOf(argc, args, Ext, message);
  if (stage < 0) return;
  const uint32_t v = SS(stage, State);
  // The integer case goes through an unsigned number: a stored 0xFFFFFFFF reads as 4294967295 and
  // not as -1.
  Result_Real(result, IsFloat ? static_cast<double>(BitsFloat(v)) : static_cast<double>(v));
}

RZL_BUILTIN(F_GpuGetTexFilter) {
  Result_Real(result, 0);
  const int32_t stage = StageOf(argc, args, false, "gpu_get_texfilter() - shouldn't take any arguments");
  // The magnification filter alone decides; the minification filter of the stage isn't looked at.
  if (stage >= 0) Result_Bool(result, SS(stage, kSS_MagFilter) == 1);
}
RZL_BUILTIN(F_GpuGetTexFilterExt) {
  Result_Real(result, 0);
  const int32_t stage =
      StageOf(argc, args, true, "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index");
  // With a stage out of range the numeric 0 set above stays, so a script reads it as no filtering.
  if (stage >= 0) Result_Bool(result, SS(stage, kSS_MagFilter) == 1);
}
RZL_BUILTIN(F_GpuGetTexRepeat) {
  Result_Real(result, 0);
  const int32_t stage = StageOf(argc, args, false, "gpu_get_texrepeat() - shouldn't take any arguments");
  // An AddressU of 0 counts as repeat. AddressV isn't looked at, so a stage whose two directions
  // differ is reported by its U direction.
  if (stage >= 0) Result_Bool(result, SS(stage, kSS_AddressU) == 0);
}
RZL_BUILTIN(F_GpuGetTexRepeatExt) {
  Result_Real(result, 0);
  const int32_t stage =
      StageOf(argc, args, true, "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index");
  // The same test for the given stage; a stage such as 8 keeps the 0 set above and raises no
  // message.
  if (stage >= 0) Result_Bool(result, SS(stage, kSS_AddressU) == 0);
}
RZL_BUILTIN(F_GpuGetTexMipFilter) {
  GetSampler<kSS_MipFilter, false, false>(result, argc, args, "gpu_get_texmipfilter() - shouldn't take any arguments");
}
RZL_BUILTIN(F_GpuGetTexMipFilterExt) {
  GetSampler<kSS_MipFilter, true, false>(
      result, argc, args, "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index");
}
// Read as a float because the setter stores float bits; the same holds for the two mip limits
// below.
RZL_BUILTIN(F_GpuGetTexMipBias) {
  GetSampler<kSS_MipBias, false, true>(result, argc, args, "gpu_get_texmipbias() - shouldn't take any parameters");
}
RZL_BUILTIN(F_GpuGetTexMipBiasExt) {
  GetSampler<kSS_MipBias, true, true>(
      result, argc, args, "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index");
}
RZL_BUILTIN(F_GpuGetTexMinMip) {
  GetSampler<kSS_MinMip, false, true>(result, argc, args, "gpu_get_texminmip() - shouldn't take any parameters");
}
RZL_BUILTIN(F_GpuGetTexMinMipExt) {
  GetSampler<kSS_MinMip, true, true>(
      result, argc, args, "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index");
}
RZL_BUILTIN(F_GpuGetTexMaxMip) {
  GetSampler<kSS_MaxMip, false, true>(result, argc, args, "gpu_get_texmaxmip() - shouldn't take any parameters");
}
RZL_BUILTIN(F_GpuGetTexMaxMipExt) {
  GetSampler<kSS_MaxMip, true, true>(result, argc, args, "gpu_get_texmaxmip_ext() - should take stage index");
}
// An integer state, so it is read without the float conversion, matching the cast in its setter.
RZL_BUILTIN(F_GpuGetTexMaxAniso) {
  GetSampler<kSS_MaxAniso, false, false>(result, argc, args, "gpu_get_texmaxaniso() - shouldn't take any parameters");
}
RZL_BUILTIN(F_GpuGetTexMaxAnisoExt) {
  GetSampler<kSS_MaxAniso, true, false>(result, argc, args, "gpu_get_texmaxaniso_ext() - should take stage index");
}
RZL_BUILTIN(F_GpuGetTexMipEnable) {
  GetSampler<kSS_MipEnable, false, false>(result, argc, args, "gpu_get_texmipenable() - shouldn't take any parameters");
}
RZL_BUILTIN(F_GpuGetTexMipEnableExt) {
  GetSampler<kSS_MipEnable, true, false>(result, argc, args, "gpu_get_texmipenable_ext() - should take stage index");
}

// ---------------------------------------------------------------------------------------------
// The whole state

RZL_BUILTIN(F_GpuPushState) { GPUState::Push(); }
RZL_BUILTIN(F_GpuPopState) { GPUState::Pop(); }

// The same bits mean different numbers by type: 0x3F000000 is 0.5 as a float state and 1056964608
// as an integer one.
double StateValue(uint32_t bits, bool isFloat) {
  return isFloat ? static_cast<double>(BitsFloat(bits)) : static_cast<double>(bits);
}

// Writes the settings into a new ds_map and returns its index. With 18 render states and 10
// sampler states over 8 stages it holds 98 entries. Nothing here destroys the map, so that is left
// to the script.
RZL_BUILTIN(F_GpuGetState) {
  Result_Real(result, -1);
  // Taken before the map is created and held until the function returns, so creating, finding and
  // filling it happen as one step.
  DsLock lock;
  const int32_t id = CreateDsMap(0);
  DsMap* map = DsMap_GetByIndex(id);
  if (map == nullptr) return;
  for (int32_t rs : kStateMapRenderIds) {
    // The state's id is the index into the table, so the table's rows have to stay in id order; a
    // shifted row would save a value under another state's key.
    const StateTableRow& row = kRenderStateTable[rs];
    map->AddPair(row.key, StateValue(RS(rs), row.isFloat), nullptr);
  }
  for (int32_t ss : kStateMapSamplerIds) {
    const StateTableRow& row = kSamplerStateTable[ss];
    for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) {
      char key[32];
      // The stage number follows the key directly, so a key K at stage 3 is stored as K3.
      // ApplyStateEntry takes that form apart again, and the two must change together.
      std::snprintf(key, sizeof key, "%s%d", row.key, stage);
      map->AddPair(key, StateValue(SS(stage, ss), row.isFloat), nullptr);
    }
  }
  // The index replaces the -1 only after the map is filled.
  Result_Real(result, id);
}

// The state bits of a map value: a float state from the value as a float, the others as an integer.
uint32_t MapValueBits(RValue* value, bool isFloat) {
  if (isFloat) return FloatBits(static_cast<float>(Value_GetReal(value)));
  // Read as 64 bits because StateValue writes unsigned numbers: an opaque ARGB colour is at least
  // 4278190080, which doesn't fit a signed 32-bit integer.
  return static_cast<uint32_t>(Value_GetInt64(value));
}

// Finds the state a map key names. Render states need the whole key to match and are tried first;
// sampler states match on their key as a prefix, with the stage behind it. A key that fits neither
// is ignored.
void ApplyStateEntry(const char* key, RValue* value) {
  for (int32_t rs : kStateMapRenderIds) {
    const StateTableRow& row = kRenderStateTable[rs];
    if (std::strcmp(key, row.key) == 0) {
      GPUState::SetRenderState(rs, MapValueBits(value, row.isFloat));
      return;
    }
  }
  for (int32_t ss : kStateMapSamplerIds) {
    const StateTableRow& row = kSamplerStateTable[ss];
    const size_t length = std::strlen(row.key);
    // The first row in list order whose key begins the entry's key is taken, so the order of
    // kStateMapSamplerIds would matter if one key began another.
    if (std::strncmp(key, row.key, length) != 0) continue;
    // The stage is the decimal number after the key, 0 when there is none; a long run of digits is
    // out of range whatever it says.
    int32_t stage = 0;
    for (const char* p = key + length; *p >= '0' && *p <= '9'; ++p) {
      stage = stage * 10 + (*p - '0');
      // Checked after each digit, so the number can't overflow: 3 is accepted as stage 3, while 12
      // passes as 1 and is dropped once it becomes 12.
      if (stage >= kSamplerStageCount) return;
    }
    GPUState::SetSamplerState(stage, ss, MapValueBits(value, row.isFloat));
    return;
  }
}

// Applies the entries one at a time, and settings without an entry keep their value. A script can
// therefore pass a map with just a few keys, or one made by gpu_get_state.
RZL_BUILTIN(F_GpuSetState) {
  Result_Real(result, -1);
  if (argc != 1) {
    Report("gpu_set_state() - wrong number of arguments - should take ds_map");
    return;
  }
  // Held until the function returns, since the loop below walks entries that live inside the map.
  DsLock lock;
  DsMap* map = DsMap_GetByIndex(Arg_GetInt32(args, 0));
  if (map == nullptr) {
    Report("gpu_set_state() - ds_map index is invalid");
    return;
  }
  for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e)) {
    // The state keys are texts, so an entry with a number as its key can't name a setting and is
    // passed over without ending the loop.
    if (e->key.Kind() != VALUE_STRING) continue;
    const char* key = Value_GetText(&e->key);
    if (key != nullptr) ApplyStateEntry(key, &e->value);
  }
}

// Script names, their handlers and argument counts. -1 marks the setters that take either separate
// values or one array and check the count themselves. Several names share a handler, such as the
// color and colour spellings or texfilter and tex_filter, so a change to one handler reaches both
// names.
constexpr BuiltinRow kGpuRows[] = {
    {"gpu_set_blendenable", F_GpuSetBlendEnable, 1, 1},
    {"gpu_set_ztestenable", F_GpuSetZTestEnable, 1, 1},
    {"gpu_set_zfunc", F_GpuSetZFunc, 1, 1},
    {"gpu_set_zwriteenable", F_GpuSetZWriteEnable, 1, 1},
    {"gpu_set_fog", F_GpuSetFog, -1, 1},
    {"gpu_set_cullmode", F_GpuSetCullMode, 1, 1},
    {"gpu_set_blendmode", F_GpuSetBlendMode, 1, 1},
    {"gpu_set_blendmode_ext", F_GpuSetBlendModeExt, -1, 1},
    {"gpu_set_blendmode_ext_sepalpha", F_GpuSetBlendModeExtSepAlpha, -1, 1},
    {"gpu_set_colorwriteenable", F_GpuSetColourWriteEnable, -1, 1},
    {"gpu_set_colourwriteenable", F_GpuSetColourWriteEnable, -1, 1},
    {"gpu_set_alphatestenable", F_GpuSetAlphaTestEnable, 1, 1},
    {"gpu_set_alphatestref", F_GpuSetAlphaTestRef, 1, 1},
    {"gpu_set_alphatestfunc", F_GpuSetAlphaTestFunc, 1, 1},
    {"gpu_set_texfilter", F_GpuSetTexFilter, 1, 1},
    {"gpu_set_texfilter_ext", F_GpuSetTexFilterExt, 2, 1},
    {"gpu_set_texrepeat", F_GpuSetTexRepeat, 1, 1},
    {"gpu_set_texrepeat_ext", F_GpuSetTexRepeatExt, 2, 1},
    {"gpu_set_tex_filter", F_GpuSetTexFilter, 1, 1},
    {"gpu_set_tex_filter_ext", F_GpuSetTexFilterExt, 2, 1},
    {"gpu_set_tex_repeat", F_GpuSetTexRepeat, 1, 1},
    {"gpu_set_tex_repeat_ext", F_GpuSetTexRepeatExt, 2, 1},
    {"gpu_set_tex_mip_filter", F_GpuSetTexMipFilter, 1, 1},
    {"gpu_set_tex_mip_filter_ext", F_GpuSetTexMipFilterExt, 2, 1},
    {"gpu_set_tex_mip_bias", F_GpuSetTexMipBias, 1, 1},
    {"gpu_set_tex_mip_bias_ext", F_GpuSetTexMipBiasExt, 2, 1},
    {"gpu_set_tex_min_mip", F_GpuSetTexMinMip, 1, 1},
    {"gpu_set_tex_min_mip_ext", F_GpuSetTexMinMipExt, 2, 1},
    {"gpu_set_tex_max_mip", F_GpuSetTexMaxMip, 1, 1},
    {"gpu_set_tex_max_mip_ext", F_GpuSetTexMaxMipExt, 2, 1},
    {"gpu_set_tex_max_aniso", F_GpuSetTexMaxAniso, 1, 1},
    {"gpu_set_tex_max_aniso_ext", F_GpuSetTexMaxAnisoExt, 2, 1},
    {"gpu_set_tex_mip_enable", F_GpuSetTexMipEnable, 1, 1},
    {"gpu_set_tex_mip_enable_ext", F_GpuSetTexMipEnableExt, 2, 1},

    {"gpu_get_blendenable", F_GpuGetBlendEnable, 0, 1},
    {"gpu_get_ztestenable", F_GpuGetZTestEnable, 0, 1},
    {"gpu_get_zfunc", F_GpuGetZFunc, 0, 1},
    {"gpu_get_zwriteenable", F_GpuGetZWriteEnable, 0, 1},
    {"gpu_get_fog", F_GpuGetFog, 0, 1},
    {"gpu_get_cullmode", F_GpuGetCullMode, 0, 1},
    {"gpu_get_blendmode", F_GpuGetBlendMode, 0, 1},
    {"gpu_get_blendmode_ext", F_GpuGetBlendModeExt, 0, 1},
    {"gpu_get_blendmode_ext_sepalpha", F_GpuGetBlendModeExtSepAlpha, 0, 1},
    {"gpu_get_blendmode_src", F_GpuGetBlendModeSrc, 0, 1},
    {"gpu_get_blendmode_dest", F_GpuGetBlendModeDest, 0, 1},
    {"gpu_get_blendmode_srcalpha", F_GpuGetBlendModeSrcAlpha, 0, 1},
    {"gpu_get_blendmode_destalpha", F_GpuGetBlendModeDestAlpha, 0, 1},
    {"gpu_get_colorwriteenable", F_GpuGetColourWriteEnable, 0, 1},
    {"gpu_get_colourwriteenable", F_GpuGetColourWriteEnable, 0, 1},
    {"gpu_get_alphatestenable", F_GpuGetAlphaTestEnable, 0, 1},
    {"gpu_get_alphatestref", F_GpuGetAlphaTestRef, 0, 1},
    {"gpu_get_alphatestfunc", F_GpuGetAlphaTestFunc, 0, 1},
    {"gpu_get_texfilter", F_GpuGetTexFilter, 0, 1},
    {"gpu_get_texfilter_ext", F_GpuGetTexFilterExt, 1, 1},
    {"gpu_get_texrepeat", F_GpuGetTexRepeat, 0, 1},
    {"gpu_get_texrepeat_ext", F_GpuGetTexRepeatExt, 1, 1},
    {"gpu_get_tex_filter", F_GpuGetTexFilter, 0, 1},
    {"gpu_get_tex_filter_ext", F_GpuGetTexFilterExt, 1, 1},
    {"gpu_get_tex_repeat", F_GpuGetTexRepeat, 0, 1},
    {"gpu_get_tex_repeat_ext", F_GpuGetTexRepeatExt, 1, 1},
    {"gpu_get_tex_mip_filter", F_GpuGetTexMipFilter, 0, 1},
    {"gpu_get_tex_mip_filter_ext", F_GpuGetTexMipFilterExt, 1, 1},
    {"gpu_get_tex_mip_bias", F_GpuGetTexMipBias, 0, 1},
    {"gpu_get_tex_mip_bias_ext", F_GpuGetTexMipBiasExt, 1, 1},
    {"gpu_get_tex_min_mip", F_GpuGetTexMinMip, 0, 1},
    {"gpu_get_tex_min_mip_ext", F_GpuGetTexMinMipExt, 1, 1},
    {"gpu_get_tex_max_mip", F_GpuGetTexMaxMip, 0, 1},
    {"gpu_get_tex_max_mip_ext", F_GpuGetTexMaxMipExt, 1, 1},
    {"gpu_get_tex_max_aniso", F_GpuGetTexMaxAniso, 0, 1},
    {"gpu_get_tex_max_aniso_ext", F_GpuGetTexMaxAnisoExt, 1, 1},
    {"gpu_get_tex_mip_enable", F_GpuGetTexMipEnable, 0, 1},
    {"gpu_get_tex_mip_enable_ext", F_GpuGetTexMipEnableExt, 1, 1},

    {"gpu_push_state", F_GpuPushState, 0, 1},
    {"gpu_pop_state", F_GpuPopState, 0, 1},
    {"gpu_get_state", F_GpuGetState, 0, 1},
    {"gpu_set_state", F_GpuSetState, 1, 1},
};

}  // namespace

// The handlers and their table sit in an unnamed namespace, so this function is their way out: the
// builtins exist for scripts only once it has been called.
void Gpu_AddRows() { Builtin_AddRows(kGpuRows); }
