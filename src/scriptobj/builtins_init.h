// The built-in library: built once per game start when the header turns the collector on, forgotten
// when every object is released.
#pragma once
#include <cstdint>

class CInstance;
struct RValue;

// Builds the whole library, step after step in its fixed order.
void JS_InitBuiltins();
// Forgets the prototypes and library roots (every object has been released).
void JS_ReleaseBuiltins();

// The set-up steps, each relying on the prototypes of the steps before it.
void JS_SetupFunctionPrototype();
void JS_SetupGlobalObject();
void JS_SetupObjectPrototype();
void JS_SetupArrayPrototype();
void JS_SetupMath();
void JS_SetupBooleanPrototype();
void JS_SetupErrorConstructors();
void JS_SetupNumberPrototype();
void JS_SetupDatePrototype();
void JS_SetupJSON();

// The body of every library function that is registered but not implemented.
void JS_Unimplemented(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
