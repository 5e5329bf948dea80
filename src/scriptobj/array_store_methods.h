// The methods of Array.prototype that work on the element store directly: sort, unshift, the
// searches and the iterations.
#pragma once
#include <cstdint>

#include "runtime/value.h"

// Declares native functions that share one parameter list, the one the library's method bodies
// also have: the answer goes out through result, self stands for the object the call is made on,
// and args holds argc values. Because JS_DefineMethod registers bodies through a pointer of this
// shape, a parameter can't be changed on one function alone without breaking its registration.
class CInstance;

void JS_ArraySort(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_ArrayUnshift(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_ArrayIndexOf(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_ArrayLastIndexOf(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_ArrayEvery(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_ArraySome(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_ArrayForEach(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_ArrayMap(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_ArrayFilter(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_ArrayReduce(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_ArrayReduceRight(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
