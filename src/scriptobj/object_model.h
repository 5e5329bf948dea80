// The object model the script-object runtime lays over KWObjectBase: class names, prototypes, the
// three property hooks resolved up the chain, attribute bits, accessor pairs and internal slots.
#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "runtime/value.h"

// Attribute sets of property cells (flag bits 0 enumerable, 1 configurable, 2 writable).
constexpr uint32_t kAttrNone = 0;
constexpr uint32_t kAttrEnumerable = kValueFlagEnumerable;
constexpr uint32_t kAttrConfigurableWritable = kValueFlagConfigurable | kValueFlagWritable;
constexpr uint32_t kAttrAll = kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable;
constexpr uint32_t kAttrMask = kAttrAll;

// The prototype objects the library set-up writes once; every constructor reads them. Null until
// then: objects built before the set-up have no prototype.
struct JSPrototypeTable {
  KWObjectBase* object;
  KWObjectBase* function;
  KWObjectBase* array;
  KWObjectBase* boolean;
  KWObjectBase* number;
  KWObjectBase* string;
  KWObjectBase* error;
  KWObjectBase* evalError;
  KWObjectBase* rangeError;
  KWObjectBase* referenceError;
  KWObjectBase* syntaxError;
  KWObjectBase* typeError;
  KWObjectBase* uriError;
  KWObjectBase* date;
  KWObjectBase* regExp;
};
extern JSPrototypeTable g_JSPrototypes;

// Internal slots 0 and 1 live in the property map under keys of their own, apart from every name's
// slot id (names are numbered from 0), so slot 0 of a function never shadows a property.
constexpr int32_t kInternalSlotKeyBase = 0x7FFFFF00;
inline bool JS_IsInternalSlotKey(int32_t key) { return key >= kInternalSlotKeyBase; }
// The cell of internal slot 0 or 1, made unset when missing.
RValue* JS_InternalSlot(KWObjectBase* object, int32_t slot);
// The object internal slot holds, null when it holds no object.
KWObjectBase* JS_InternalSlotObject(KWObjectBase* object, int32_t slot);
void JS_SetInternalSlotObject(KWObjectBase* object, int32_t slot, KWObjectBase* value, uint32_t attributes);

// Prototype Object.prototype, extensible, class "Object" and the three default hooks.
void JS_StandardInit(KWObjectBase* object);
// A new plain object with the standard initialisation.
KWObjectBase* JS_NewObject();
// As JS_NewObject, stored into *result as an object value (the previous contents are not released).
KWObjectBase* JS_NewObjectValue(RValue* result);
// An object of prototype Object.prototype whose "constructor" (attributes 6) refers to owner: the
// slot 0 object of functions, arrays, Booleans and Errors.
KWObjectBase* JS_NewConstructorHolder(KWObjectBase* owner, const char* className);

// An accessor pair: object kind 2, no slot array, both halves unset.
KWObjectBase* JS_NewAccessorPair();
bool JS_IsAccessorPairValue(const RValue* value);
bool JS_IsFunctionObject(const KWObjectBase* object);

// The first hook set on the object or up its prototype chain, null when none is.
JSGetOwnPropertyHook JS_ResolveGetOwnProperty(const KWObjectBase* object);
JSDeletePropertyHook JS_ResolveDeleteProperty(const KWObjectBase* object);
JSDefineOwnPropertyHook JS_ResolveDefineOwnProperty(const KWObjectBase* object);

// The default get-own-property hook: a copy of the own cell (value, attributes, kind), unset when
// the object lacks the name.
void JS_DefaultGetOwnProperty(KWObjectBase* object, RValue* result, const char* name);

// Small value helpers of the runtime.
inline void JS_SetUnset(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNSET;
}
inline void JS_SetUndefined(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNDEFINED;
}
inline void JS_SetObject(RValue* v, KWObjectBase* object) {
  v->obj = object;
  v->flags = 0;
  v->kind = VALUE_OBJECT;
}
inline void JS_SetBool(RValue* v, bool b) {
  v->real = b ? 1.0 : 0.0;
  v->flags = 0;
  v->kind = VALUE_BOOL;
}
inline void JS_SetReal(RValue* v, double d) {
  v->real = d;
  v->flags = 0;
  v->kind = VALUE_REAL;
}
inline bool JS_IsUndefinedOrUnset(const RValue* v) {
  return v->Kind() == VALUE_UNDEFINED || v->Kind() == VALUE_UNSET;
}
inline KWObjectBase* JS_ObjectOf(const RValue* v) { return v->Kind() == VALUE_OBJECT ? v->obj : nullptr; }

// Overwrites a cell with a copy of value and the given attributes, releasing what it held (the
// value may live in what the cell holds).
void JS_WriteCell(RValue* cell, const RValue* value, uint32_t attributes);
