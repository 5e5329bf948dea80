// The arrays the text and pattern methods return: arrays of scriptobj/array_store.h filled in order.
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
