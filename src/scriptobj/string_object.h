// String objects and the String library: the constructor and its call form, fromCharCode, the
// index properties of String objects and the methods of String.prototype. Unit positions count
// UTF-16 units; the text forms of replace and split count bytes, like the pattern methods.
#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "runtime/value.h"

class CInstance;

// Builds String.prototype and the String constructor and binds "String" on the global object
// (skipped when it is null). A step of the library set-up: after Array, before Math.
void JS_InitStringBuiltins(KWObjectBase* global);

// new String(value): a String object of ToString of argument 0 ("" without one).
void JS_NewStringObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// String(value) called as a function: the text, "" without an argument.
void JS_StringCall(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The get-own-property hook of String objects: canonical index names read their character.
void JS_StringGetOwnProperty(KWObjectBase* object, RValue* result, const char* name);
// ToUint16 as a real; 0, 2 as the conversions answer.
int32_t JS_ToUint16(RValue* result, const RValue* value);

// A string value of text[0, length), written over.
void JS_SetTextOfLength(RValue* result, const char* text, int32_t length);
// The byte length of a string value's text (its record keeps it), 0 for other values.
int32_t JS_TextLength(const RValue* value);
// The argument i, or undefined when the caller passed fewer.
const RValue* JS_ArgOrUndefined(int32_t argc, const RValue* args, int32_t i);
// ToString of the this object: 0 with the text in *out, 1 cannot convert, 2 exception pending.
int32_t JS_ThisToString(CInstance* self, RValue* out);
bool JS_IsObjectOfClass(const RValue* value, const char* className);

// String.prototype.replace and split (text forms here, the pattern forms through the RegExp code).
void JS_StringReplace(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_StringSplit(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
