// The builtin variables' registration and the conversions their getters and setters share.
//
// The table's rows follow one fixed order (the compiled game's variable ids depend on it): the
// instance part first, then the global part. Each family hands in its accessors by name from its
// subsystem's install function (BuiltinVariable_Provide); Variable_InitBuiltins then registers every
// name of the order with what was handed in. A name whose owner has not handed anything in still gets
// its row: its getter gives 0 and its setter (when it has one) writes nothing and answers false; the
// physics variables answer false both ways, as they do without a body.
#pragma once
#include <span>
#include <cstdint>

#include "runtime/value.h"
#include "runtime/variables.h"

class CInstance;

struct BuiltinVariableSpec {
  const char* name;
  bool readOnly;
};

// The registration order: instance part, then global part (the platform's six at its end).
const BuiltinVariableSpec* BuiltinVariable_InstanceSpecs(int32_t* count);
const BuiltinVariableSpec* BuiltinVariable_GlobalSpecs(int32_t* count);

struct BuiltinVariableAccessors {
  const char* name;
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;  // ignored for a read-only name
};
// Hands in accessors for names of the order; a later hand-in for a name replaces an earlier one.
// False (and nothing kept) for a name that is not in the order.
bool BuiltinVariable_Provide(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
void BuiltinVariable_ProvideRows(const BuiltinVariableAccessors* rows, int32_t count);
// Forgets every hand-in (tests).
void BuiltinVariable_ResetProviders();

// The two registration lists Variable_InitBuiltins runs; the second sets BuiltinVariable_FirstGlobal.
void Variable_RegisterInstanceVars();
void Variable_RegisterGlobalVars();

// The runtime's own families: the argument variables, the constant-like ones, the event context, the
// error state, async_load and event_data: the runtime's record hands them in.
std::span<const BuiltinVariableAccessors> BuiltinVariables_RuntimeRows();

// The size of the texture pages fonts added at run time are rasterised on (font_texture_page_size
// and the font builtins share it).
extern int32_t FontTexturePageSize;
void BuiltinVariables_SetFontPageSize(int32_t size);

// The map id event_data reads (gesture and skeletal-animation events set it); -1 when none.
extern int32_t EventDataMapId;
void BuiltinVariables_SetEventDataMap(int32_t map);

// ---- Conversions shared by every family ----
// A real as it is; any other kind through Value_GetReal.
double BVar_ReadNumber(RValue* value);
// Round to nearest, ties to even, as the processor converts; a NaN or a number outside int32 gives
// INT32_MIN, the processor's answer for those.
int32_t BVar_Round(double number);
// The same after narrowing to a 32-bit float.
int32_t BVar_RoundViaFloat(double number);
// Cut toward zero (same out-of-range answer).
int32_t BVar_Truncate(double number);
// Boolean rule A: rounded, then at least 1. Rule B: rounded via float, then not 0.
bool BVar_RuleA(double number);
bool BVar_RuleB(double number);
// Writes kind real and the number; a result that held a string, array or object releases it first.
// Inline: it is the whole of most getters.
void BVar_ReleaseForReal(RValue* result);
inline void BVar_SetReal(RValue* result, double number) {
  const uint32_t kind = result->Kind();
  if (kind != VALUE_REAL && kind != VALUE_UNDEFINED && kind != VALUE_UNSET) BVar_ReleaseForReal(result);
  result->kind = VALUE_REAL;
  result->real = number;
}
// Slot of an 8-slot variable: 0 for an index outside 0..7 (or no index).
int32_t BVar_Slot8(int32_t arrayIndex);
