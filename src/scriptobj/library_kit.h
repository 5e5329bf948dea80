// What the built-in library's set-up steps and native bodies share: argument reading, class tests,
// method definition and the library roots that live beside the prototypes.
#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "runtime/value.h"

class CInstance;

// Roots of the library that are not prototypes; the collector marks them and a release of every
// object forgets them, so a restart builds the library afresh.
struct JSLibraryRoots {
  KWObjectBase* functionConstructor;
  KWObjectBase* objectConstructor;
  KWObjectBase* rz;
  KWObjectBase* arrayLengthPair;  // the "length" accessor pair every array shares
  KWObjectBase* math;
  KWObjectBase* json;
};
extern JSLibraryRoots g_JSLibrary;

// Native bodies see their this object as the self instance.
inline KWObjectBase* JS_This(CInstance* self) { return reinterpret_cast<KWObjectBase*>(self); }

// Argument i, or undefined when the caller passed fewer.
const RValue* JS_Arg(int32_t argc, const RValue* args, int32_t i);
bool JS_HasClass(const KWObjectBase* object, const char* className);

// A native function object of that "length" stored on the object under the name.
CScriptRef* JS_DefineMethod(KWObjectBase* object, const char* name, JSNativeBody body, int32_t length,
                            uint32_t attributes);
// A native constructor: body for calls, construct for new (null: none), "length", and its "prototype"
// slot holding the prototype with the attributes.
CScriptRef* JS_NewConstructor(JSNativeBody body, JSNativeBody construct, int32_t length, KWObjectBase* prototype,
                              uint32_t prototypeAttributes);

// Result helpers that release what the result held.
void JS_ResultObject(RValue& result, KWObjectBase* object);
void JS_ResultCopy(RValue& result, const RValue* value);
// ToNumber of a value as a double; 1 when it cannot convert, 2 when an exception is pending.
int32_t JS_NumberOfValue(const RValue* value, double* out);
