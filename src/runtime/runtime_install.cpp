#include "runtime/runtime_install.h"

#include "runtime/builtin_kit.h"
#include "runtime/builtin_variables.h"
#include "runtime/math_builtins.h"
#include "runtime/string_builtins.h"
#include "runtime/type_builtins.h"
#include "runtime/random.h"

void Runtime_Install() {
  RZLFunctions_AddRegistrar(kRZLMath, &Math_RegisterFunctions);
  RZLFunctions_AddRegistrar(kRZLMath, &Trig_RegisterFunctions);
  RZLFunctions_AddRegistrar(kRZLMath, &Random_RegisterFunctions);
  RZLFunctions_AddRegistrar(kRZLMath, &String_RegisterFunctions);
  RZLFunctions_AddRegistrar(kRZLMath, &Type_RegisterFunctions);
  BuiltinVariables_InstallRuntime();
}
