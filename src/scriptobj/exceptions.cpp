/*
 * Raises script exceptions from native code. The runtime's own errors are built as Error objects
 * and go through JS_Throw, which stores the pending exception and has the interpreter arm a
 * handler; if there is none, a fatal error is raised with the exception's text. These calls return
 * like any other, so a native body must itself return after throwing. The same object builder
 * serves the script-visible Error constructors.
 */
#include "scriptobj/exceptions.h"

#include "runtime/devtools_interface.h"
#include "runtime/vm_interface.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "scriptobj/conversions.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"

namespace {

void ThrowError(const char* kindName, KWObjectBase* prototype, const char* message) {
  RValue text;
  text.v64 = 0;
  text.flags = 0;
  Value_CreateString(&text, message);
  RValue error;
  JS_SetUndefined(&error);
  JS_NewErrorObject(kindName, prototype, error, 1, &text);
  Value_Free(&text);
  // Keeps the error object alive until JS_Throw has stored it as the pending exception.
  ContextStackGuard guard(error.obj);
  JS_Throw(&error);
}

}  // namespace

void JS_Throw(const RValue* value) {
  RValue copy;
  copy.v64 = 0;
  Value_Copy(&copy, value);
  JS_StorePendingException(copy);
  JS_DispatchException();
}

void JS_DispatchException() {
  JS_SetUnwinding(true);
  if (g_VM.vmArmExceptionHandler()) return;
  // No handler was found, so the unwinding state is undone before the value is converted to text
  // for the report.
  JS_SetUnwinding(false);
  JS_SetHandlerFrame(nullptr);
  JS_SetHandlerContext(nullptr);
  RValue text;
  if (F_JS_ToString(&text, &JS_PendingException) != 0 || text.Kind() != VALUE_STRING) {
    Value_Free(&text);
    return;
  }
  RValue callstack;
  JS_SetUnset(&callstack);
  // Only objects can carry a callstack: a thrown number is reported with "NO CALLSTACK".
  if (JS_PendingException.Kind() == VALUE_OBJECT && JS_PendingException.obj != nullptr) {
    ScriptObj_GetProperty(JS_PendingException.obj, &callstack, "callstack");
  }
  const char* stack = callstack.Kind() == VALUE_STRING ? Value_GetText(&callstack) : nullptr;
  const char* message = Value_GetText(&text);
  // message and stack point into text and callstack, so those are freed only afterwards.
  Error_Raise("Unable to find a handler for exception %s\n%s\n", message != nullptr ? message : "",
              stack != nullptr ? stack : "NO CALLSTACK");
  Value_Free(&callstack);
  Value_Free(&text);
}

void JS_ThrowTypeError(const char* message) { ThrowError("TypeError", g_JSPrototypes.typeError, message); }
void JS_ThrowReferenceError(const char* message) {
  ThrowError("ReferenceError", g_JSPrototypes.referenceError, message);
}
void JS_ThrowSyntaxError(const char* message) { ThrowError("SyntaxError", g_JSPrototypes.syntaxError, message); }
void JS_ThrowRangeError(const char* message) { ThrowError("RangeError", g_JSPrototypes.rangeError, message); }

// Both callers in the runtime pass a result already set to undefined, as it is overwritten without
// being freed.
void JS_NewErrorObject(const char* kindName, KWObjectBase* prototype, RValue& result, int32_t argc, RValue* args) {
  RValue message;
  JS_SetUnset(&message);
  if (argc > 0) F_JS_ToString(&message, &args[0]);
  KWObjectBase* error = JS_NewObjectValue(&result);
  ContextStackGuard guard(error);
  error->m_prototype = prototype;
  error->m_className = "Error";
  // A conversion that gave no string leaves the message empty rather than stopping the
  // construction.
  const char* text = message.Kind() == VALUE_STRING ? Value_GetText(&message) : nullptr;
  error->SetPropertyString("message", text != nullptr ? text : "", kAttrNone);
  error->SetPropertyString("name", kindName, kAttrNone);
  // The interpreter's call-site text; this runner has none to give.
  error->SetPropertyString("callstack", "", kAttrNone);
  JS_SetInternalSlotObject(error, 0, JS_NewConstructorHolder(error, nullptr), kAttrConfigurableWritable);
  Value_Free(&message);
}
