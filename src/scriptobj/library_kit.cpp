/*
 * Gives native bodies and set-up steps common ways to read arguments, define functions and return
 * results. Methods and constructors both come from CreateFunctionObject and are then attached to
 * an object or given a prototype slot. The result helpers release the old value before the new one
 * takes its place.
 */
#include "scriptobj/library_kit.h"

#include <cstring>

#include "runtime/gc.h"
#include "scriptobj/conversions.h"
#include "scriptobj/functions.h"
#include "scriptobj/object_model.h"

JSLibraryRoots g_JSLibrary{};

const RValue* JS_Arg(int32_t argc, const RValue* args, int32_t i) {
  // One shared constant stands for every absent argument, so the pointer stays valid after the
  // return but must not be written through.
  static const RValue kUndefined{{0}, 0, VALUE_UNDEFINED};
  return i >= 0 && i < argc && args != nullptr ? &args[i] : &kUndefined;
}

bool JS_HasClass(const KWObjectBase* object, const char* className) {
  return object != nullptr && object->m_className != nullptr && std::strcmp(object->m_className, className) == 0;
}

CScriptRef* JS_DefineMethod(KWObjectBase* object, const char* name, JSNativeBody body, int32_t length,
                            uint32_t attributes) {
  CScriptRef* f = CreateFunctionObject(body, length, false);
  object->SetPropertyObject(name, f, attributes);
  return f;
}

CScriptRef* JS_NewConstructor(JSNativeBody body, JSNativeBody construct, int32_t length, KWObjectBase* prototype,
                              uint32_t prototypeAttributes) {
  CScriptRef* f = CreateFunctionObject(body, length, false);
  f->m_construct = construct;
  if (prototype != nullptr) JS_SetInternalSlotObject(f, 0, prototype, prototypeAttributes);
  return f;
}

void JS_ResultObject(RValue& result, KWObjectBase* object) {
  Value_Free(&result);
  JS_SetObject(&result, object);
}

void JS_ResultCopy(RValue& result, const RValue* value) {
  RValue copy;
  copy.v64 = 0;
  // Copied before the release, because value may be reachable only through what result holds.
  // Clearing the flags keeps property attributes from travelling with it.
  Value_Copy(&copy, value);
  copy.flags = 0;
  Value_Free(&result);
  result = copy;
}

int32_t JS_NumberOfValue(const RValue* value, double* out) {
  RValue n;
  JS_SetReal(&n, 0);
  const int32_t code = ScriptObj_ToNumber(&n, value);
  *out = n.Kind() == VALUE_REAL ? n.real : 0;
  return code;
}
