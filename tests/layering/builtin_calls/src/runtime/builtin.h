// A stand-in of the runtime's builtin table for the check's own test.
#pragma once
#include <cstdint>

struct RValue;
class CInstance;
using BuiltinHandler = void (*)(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
using Spelled = void (*)(RValue&, CInstance*, CInstance*, int32_t, RValue*);

struct BuiltinFunction {
  char name[64];
  BuiltinHandler handler;
  int32_t argc;
};

// A parameter in a header is no field: a call of "body" elsewhere is no call through it.
void Builtin_CallBody(BuiltinHandler body, RValue& result, CInstance* self, CInstance* other, int32_t argc,
                      RValue* args);
