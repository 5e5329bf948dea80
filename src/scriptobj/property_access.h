// Property access of the object model: own and inherited reads, reads through getters, assignment,
// define, delete, array and arguments elements, descriptors and SameValue. Names are UTF-8 texts;
// results are written over (not released first) and owned by the caller.
#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "runtime/value.h"

// The resolved get-own-property hook called with the object; unset when no hook exists.
void JS_GetOwnProperty(KWObjectBase* object, RValue* result, const char* name);
// The property seen from the object along its prototype chain; unset when absent. Installed behind
// the runtime's JS_GetProperty.
void ScriptObj_GetProperty(KWObjectBase* object, RValue* result, const char* name);
// As JS_GetProperty, then the getter of an accessor property runs with the object as this.
void JS_Get(KWObjectBase* object, RValue* result, const char* name);
bool JS_CanPut(KWObjectBase* object, const char* name);
void JS_Put(KWObjectBase* object, const RValue* value, const char* name, bool throwFlag);
// 0 rejected, 1 done, 2 rejected and the caller must throw.
int32_t JS_DefineOwnProperty(KWObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
int32_t JS_DefineProperty(KWObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
int32_t JS_DefinePropertyByValue(KWObjectBase* object, const RValue* name, RValue* descriptor, bool throwFlag);
// The default delete hook: a bool result; 2 when a strict delete threw, else 0.
int32_t JS_DeleteProperty(KWObjectBase* object, RValue* result, const char* name, bool strict);
// The resolved delete hook (the default when none is set).
int32_t JS_Delete(KWObjectBase* object, RValue* result, const char* name, bool strict);

// The interpreter's element read: "Array" objects by index, others by the key's text.
bool JS_GetElement(const RValue* objectValue, const RValue* key, RValue* result);
void JS_ArrayGetOwnProperty(KWObjectBase* object, RValue* result, const char* name);
void JS_ArgumentsGetOwnProperty(KWObjectBase* object, RValue* result, const char* name);
// Assignment to an own property of an "Arguments" object; the descriptor's flags are kept.
void JS_ArgumentsPut(KWObjectBase* object, const RValue* descriptor, const char* name);

// 0 ok, 1 failed (the caller throws its TypeError).
int32_t JS_ToPropertyDescriptor(RValue* descriptor, const RValue* value);
void JS_FromPropertyDescriptor(RValue* result, const RValue* descriptor);

bool JS_SameValue(const RValue* a, const RValue* b);
bool JS_IsDataDescriptor(const RValue* descriptor);
inline bool JS_IsAbsentDescriptor(const RValue* descriptor) { return descriptor->Kind() == VALUE_UNSET; }

// A non-empty name of decimal digits only; *index receives its value (saturated at INT64_MAX / 10).
bool JS_IsIndexName(const char* name, int64_t* index);
