// The seven error constructors and their prototypes.
#include <string>

#include "runtime/builtin_kit.h"
#include "runtime/gc.h"
#include "runtime/variables.h"
#include "scriptobj/builtins_init.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/functions.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"

namespace {

// root is a pointer to member, so the prototype is looked up in g_JSPrototypes at the time of use;
// this constant table can exist before any prototype does.
struct ErrorKind {
  const char* name;
  KWObjectBase* JSPrototypeTable::*root;
};

// The index is the kind used throughout: it must match the order of kBodies, and "Error" must stay
// at 0 because the setup treats that entry as the parent of the others.
constexpr ErrorKind kKinds[] = {
    {"Error", &JSPrototypeTable::error},
    {"EvalError", &JSPrototypeTable::evalError},
    {"RangeError", &JSPrototypeTable::rangeError},
    {"ReferenceError", &JSPrototypeTable::referenceError},
    {"SyntaxError", &JSPrototypeTable::syntaxError},
    {"TypeError", &JSPrototypeTable::typeError},
    {"URIError", &JSPrototypeTable::uriError},
};

// A native body is not told which constructor it serves, so the kind is a template parameter and
// each constructor gets a function of its own.
template <int Kind>
void ErrorBody(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue made;
  JS_SetUndefined(&made);
  JS_NewErrorObject(kKinds[Kind].name, g_JSPrototypes.*(kKinds[Kind].root), made, argc, args);
  // The old result is released only after the new object is complete. The assignment hands made
  // over, so it is not freed here.
  Value_Free(&result);
  result = made;
}

constexpr JSNativeBody kBodies[] = {&ErrorBody<0>, &ErrorBody<1>, &ErrorBody<2>, &ErrorBody<3>,
                                    &ErrorBody<4>, &ErrorBody<5>, &ErrorBody<6>};

// The text of o[name] through getters and ToString; false when an exception is pending.
bool TextProperty(KWObjectBase* o, const char* name, std::string* out) {
  RValue v;
  JS_Get(o, &v, name);
  if (v.Kind() == VALUE_UNSET) JS_SetUndefined(&v);
  RValue text;
  const int32_t code = F_JS_ToString(&text, &v);
  Value_Free(&v);
  const char* t = code == 0 ? Value_GetText(&text) : nullptr;
  out->assign(t != nullptr ? t : "");
  Value_Free(&text);
  // Code 1 becomes a TypeError here; other non-zero codes only return false, and the caller must
  // stop without throwing again.
  if (code == 1) JS_ThrowTypeError("NoMessage");
  return code == 0;
}

void ErrorToString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_This(self);
  if (!JS_HasClass(o, "Error")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  std::string name;
  std::string message;
  if (!TextProperty(o, "name", &name) || !TextProperty(o, "message", &message)) return;
  // "TypeError" and "bad" give "TypeError: bad"; when either part is empty the other stands alone,
  // without the colon.
  std::string text = name.empty() ? message : message.empty() ? name : name + ": " + message;
  Result_String(result, text.c_str());
}

CScriptRef* JS_SetupErrorPrototype(int kind, KWObjectBase* inherit) {
  KWObjectBase* prototype = JS_NewObject();
  // Keeps the new prototype alive while the strings, methods and constructor below are allocated.
  ContextStackGuard guard(prototype);
  prototype->m_className = "[[Error]]";
  prototype->m_prototype = inherit;
  g_JSPrototypes.*(kKinds[kind].root) = prototype;
  prototype->SetPropertyString("name", kKinds[kind].name, kAttrConfigurableWritable);
  prototype->SetPropertyString("message", "", kAttrConfigurableWritable);
  JS_DefineMethod(prototype, "toString", &ErrorToString, 0, kAttrConfigurableWritable);
  CScriptRef* constructor = JS_NewConstructor(kBodies[kind], kBodies[kind], 0, prototype, kAttrConfigurableWritable);
  prototype->SetPropertyObject("constructor", constructor, kAttrNone);
  return constructor;
}

}  // namespace

void JS_SetupErrorConstructors() {
  CScriptRef* constructors[7];
  for (int kind = 0; kind < 7; ++kind) {
    // Kind 0 has to run first: it fills g_JSPrototypes.error, which the other kinds take as their
    // parent. g_JSPrototypes.object must be set before this function is called.
    constructors[kind] = JS_SetupErrorPrototype(kind, kind == 0 ? g_JSPrototypes.object : g_JSPrototypes.error);
  }
  for (int kind = 0; kind < 7; ++kind) g_GlobalObject->SetPropertyObject(kKinds[kind].name, constructors[kind], kAttrNone);
}
