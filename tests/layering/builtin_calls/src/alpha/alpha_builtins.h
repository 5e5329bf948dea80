// Handlers of alpha, declared both ways.
#pragma once
#include "runtime/builtin_kit.h"

RZL_BUILTIN(F_AlphaOne);
void F_AlphaTwo(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
