// The arrays the text and pattern methods return: an "Array" object (prototype Array.prototype)
// whose element store in internal slot 1 holds a slot array, its count the length.
#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "runtime/value.h"

// An empty array stored into *result (written over).
KWObjectBase* JS_ResultArrayNew(RValue* result);
// Element index := a copy of value with attributes 6; the length follows.
void JS_ResultArraySet(KWObjectBase* array, uint32_t index, const RValue* value);
// Appends a new string element of text[0, length).
void JS_ResultArrayAppendText(KWObjectBase* array, const char* text, int32_t length);
uint32_t JS_ResultArrayLength(KWObjectBase* array);
