/*
 * Stores the thrown value and the flags and handler pointers that go with it.
 */
#include "runtime/js_exception.h"

RValue JS_PendingException{{0}, 0, VALUE_UNDEFINED};
uint8_t JS_ExceptionPending = 0;
uint8_t JS_Unwinding = 0;
void* JS_HandlerFrame = nullptr;
void* JS_HandlerContext = nullptr;

void JS_StorePendingException(const RValue& copy) {
  // The old value is freed before the copy is read, so copy must not refer to JS_PendingException
  // itself.
  Value_Free(&JS_PendingException);
  JS_PendingException = copy;
  JS_ExceptionPending = 1;
}

void JS_ExceptionState_Reset() {
  Value_Free(&JS_PendingException);
  Value_Clear(&JS_PendingException);
  JS_ExceptionPending = 0;
  JS_Unwinding = 0;
  JS_HandlerFrame = nullptr;
  JS_HandlerContext = nullptr;
}
