// The Steam builtins: each answers its not-started value while Steam is off and reads its
// arguments only once it is started.
#include "net/steam_binding.h"
#include "net/steam_services.h"
#include "runtime/builtin_kit.h"

void Steam_RegisterFunctions() { Steam_Init(); }
