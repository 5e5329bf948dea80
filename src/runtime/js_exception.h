// The script-object runtime's one exception state. The object runtime throws and dispatches; the
// interpreter's run loops read it to unwind and to resume at the armed handler. Main thread only.
#pragma once
#include <cstdint>

#include "runtime/value.h"

// The thrown value; it stays stored until the next throw replaces it.
extern RValue JS_PendingException;
// Set by a throw, cleared when a catch block finishes.
extern uint8_t JS_ExceptionPending;
// Set while the exception travels to its handler: every native caller returns at once.
extern uint8_t JS_Unwinding;
// The interpreter's call frame and execution context where the handler was found (the interpreter's
// own records; null when none is armed).
extern void* JS_HandlerFrame;
extern void* JS_HandlerContext;

// Forgets the pending exception and clears the flags (start-up and shutdown).
void JS_ExceptionState_Reset();
// A throw: the copy replaces the stored value (which is freed) and the exception is pending.
void JS_StorePendingException(const RValue& copy);
// The changes of a dispatch, of the interpreter's search for a handler and of a finished catch.
inline void JS_SetUnwinding(bool on) { JS_Unwinding = on ? 1 : 0; }
inline void JS_SetHandlerFrame(void* frame) { JS_HandlerFrame = frame; }
inline void JS_SetHandlerContext(void* context) { JS_HandlerContext = context; }
inline void JS_FinishCatch() {
  JS_ExceptionPending = 0;
  JS_HandlerContext = nullptr;
}
