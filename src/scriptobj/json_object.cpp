#include "scriptobj/builtins_init.h"

void JS_SetupJSON() {}
