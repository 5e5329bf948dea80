/*
 * Builds the script library from empty tables and drops it again. Both entry points reset the same
 * two global tables; the build then makes sure a global object exists before the steps that hang
 * constructors on it.
 */
#include "scriptobj/builtins_init.h"

#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/variables.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/object_model.h"
#include "scriptobj/regexp_builtins.h"
#include "scriptobj/string_object.h"

void JS_InitBuiltins() {
  g_JSPrototypes = JSPrototypeTable{};
  g_JSLibrary = JSLibraryRoots{};
  // An existing global object is kept, along with the variables on it.
  if (g_GlobalObject == nullptr) Variable_CreateGlobalObject(0, g_GlobalVariableCount);
  // Later steps rely on the prototypes the earlier ones made.
  JS_SetupFunctionPrototype();
  JS_SetupGlobalObject();
  JS_SetupObjectPrototype();
  JS_SetupArrayPrototype();
  JS_InitStringBuiltins(g_GlobalObject);
  JS_SetupMath();
  JS_SetupBooleanPrototype();
  JS_SetupErrorConstructors();
  JS_SetupNumberPrototype();
  JS_SetupDatePrototype();
  JS_InitRegExpBuiltins(g_GlobalObject);
  JS_SetupJSON();
}

void JS_ReleaseBuiltins() {
  g_JSPrototypes = JSPrototypeTable{};
  g_JSLibrary = JSLibraryRoots{};
}

// Date registers this for its methods other than toISOString, so those names exist but throw when
// called.
void JS_Unimplemented(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
  JS_ThrowReferenceError("unimplemented function");
}
