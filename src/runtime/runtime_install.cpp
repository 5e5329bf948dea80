#include "runtime/runtime_install.h"

#include "runtime/builtin_kit.h"
#include "runtime/builtin_variables.h"
#include "runtime/builtins_math.h"
#include "runtime/builtins_string.h"
#include "runtime/builtins_type.h"
#include "runtime/random.h"

void Runtime_Install() {
  RZLFunctions_AddRegistrar(kRZLMath, &Math_RegisterFunctions);
  RZLFunctions_AddRegistrar(kRZLMath, &Trig_RegisterFunctions);
  RZLFunctions_AddRegistrar(kRZLMath, &Random_RegisterFunctions);
  RZLFunctions_AddRegistrar(kRZLMath, &String_RegisterFunctions);
  RZLFunctions_AddRegistrar(kRZLMath, &Type_RegisterFunctions);
  BuiltinVariables_InstallRuntime();
}
