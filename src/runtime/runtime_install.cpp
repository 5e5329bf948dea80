/*
 * Describes the runtime to the process as one constant record: the functions that register its
 * builtins, all listed under the same group, and the rows of its own builtin variables.
 */
#include "runtime/runtime_install.h"

#include "runtime/builtin_kit.h"
#include "runtime/builtin_variables.h"
#include "runtime/math_builtins.h"
#include "runtime/string_builtins.h"
#include "runtime/type_builtins.h"
#include "runtime/random.h"

namespace {
constexpr BuiltinGroupRow kBuiltins[] = {
    {kRZLMath, &Math_RegisterFunctions},   {kRZLMath, &Trig_RegisterFunctions}, {kRZLMath, &Random_RegisterFunctions},
    {kRZLMath, &String_RegisterFunctions}, {kRZLMath, &Type_RegisterFunctions},
};
}  // namespace

const SubsystemRecord kRuntimeSubsystem = {
    .name = "runtime",
    .builtins = kBuiltins,
    .variables = BuiltinVariables_RuntimeRows(),
};
