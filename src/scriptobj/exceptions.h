// Throwing in the object runtime: the pending exception (runtime/js_exception.h), the walk to its
// handler, and the Error objects the runtime throws for its own failures.
#pragma once
#include <cstdint>

#include "runtime/value.h"

class CInstance;
class KWObjectBase;

// Stores a copy of the value as the pending exception and dispatches it.
void JS_Throw(const RValue* value);
// Arms the handler of the pending exception through the interpreter; without one anywhere the
// exception is a fatal script error.
void JS_DispatchException();

void JS_ThrowTypeError(const char* message);
void JS_ThrowReferenceError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowRangeError(const char* message);

// The body of the seven Error constructors: message = the text of argument 0, or "".
void JS_NewErrorObject(const char* kindName, KWObjectBase* prototype, RValue& result, int32_t argc, RValue* args);
