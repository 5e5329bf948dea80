// The handler signature and its unused-argument silencer, for the sources of the file builtins.
#pragma once

#define FILE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
#define FILE_ARGS_UNUSED() \
  (void)result;            \
  (void)self;              \
  (void)other;             \
  (void)argc;              \
  (void)args
