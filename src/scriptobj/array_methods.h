// The methods of Array.prototype: the generic ones work through property access, the store ones
// (sort, unshift, the searches and the iterations) on the element store directly.
#pragma once
#include <cstdint>

#include "runtime/value.h"

class CInstance;
class KWObjectBase;

void JS_ArrayConstructor(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Defines the 21 methods on Array.prototype in their fixed order.
void JS_AddArrayMethods(KWObjectBase* prototype);
