// Array.prototype, the Array constructor and the array literal's builtin.
#include <cmath>

#include "runtime/builtin_kit.h"
#include "runtime/gc.h"
#include "runtime/variables.h"
#include "scriptobj/array_methods.h"
#include "scriptobj/array_store.h"
#include "scriptobj/builtins_init.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/functions.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/object_model.h"

namespace {

// An array of the length whose elements are all holes; nothing is allocated for them.
void ArrayOfHoles(RValue& result, uint32_t length) {
  RValue made;
  KWObjectBase* array = JS_ArrayCreate(&made, 0);
  JSElementStore* store = JS_ArrayStoreOf(array);
  store->m_length = length;
  // With the hole end at the length, each index below it reads as unset: new Array(5) gives holes
  // at 0 to 4. With the hole end left at 0 they would read as undefined.
  store->m_holeEnd = length;
  Value_Free(&result);
  result = made;
}

void IsArray(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Result_BoolValue(result, argc > 0 && JS_IsArray(JS_ObjectOf(&args[0])));
}

}  // namespace

void JS_ArrayConstructor(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc == 1 && args[0].Kind() == VALUE_REAL) {
    const double n = args[0].real;
    // The negated range test also refuses NaN, whose comparisons are false; the trunc test refuses
    // fractions such as 2.5.
    if (!(n >= 0 && n <= 4294967295.0) || std::trunc(n) != n) {
      JS_ThrowRangeError("NoMessage");
      return;
    }
    ArrayOfHoles(result, static_cast<uint32_t>(n));
    return;
  }
  if (argc == 1 && (args[0].Kind() == VALUE_INT32 || args[0].Kind() == VALUE_INT64)) {
    const int64_t n = args[0].Kind() == VALUE_INT32 ? args[0].v32 : static_cast<int64_t>(args[0].v64);
    // The unsigned cast lets one shift refuse both ends: -1 becomes 0xFFFFFFFFFFFFFFFF, and
    // 4294967296 leaves 1 in the upper half.
    if ((static_cast<uint64_t>(n) >> 32) != 0) {
      JS_ThrowRangeError("NoMessage");
      return;
    }
    ArrayOfHoles(result, static_cast<uint32_t>(n));
    return;
  }
  RValue made;
  KWObjectBase* array = JS_ArrayCreate(&made, static_cast<uint32_t>(argc));
  // Until result takes the array over, just this function refers to it, so the guard keeps it from
  // the collector while the elements are stored.
  ContextStackGuard guard(array);
  JSElementStore* store = JS_ArrayStoreOf(array);
  if (argc == 1) {
    // A lone non-numeric argument keeps its own attribute bits, while several arguments each
    // become configurable and writable through JS_ArrayStoreSet.
    JS_ArrayStoreSetWithAttributes(store, 0, &args[0], args[0].flags & kAttrMask);
  } else {
    for (int32_t i = 0; i < argc; ++i) JS_ArrayStoreSet(store, static_cast<uint32_t>(i), &args[i]);
  }
  Value_Free(&result);
  result = made;
}

void JS_SetupArrayPrototype() {
  KWObjectBase* prototype = JS_NewObject();
  ContextStackGuard guard(prototype);
  prototype->m_className = "[[Array]]";
  // JS_ArrayCreate copies this pointer into each array it makes, so it has to be set before the
  // first array is created.
  g_JSPrototypes.array = prototype;
  JS_AddArrayMethods(prototype);
  CScriptRef* constructor = JS_NewConstructor(&JS_ArrayConstructor, &JS_ArrayConstructor, 0, prototype, kAttrNone);
  JS_DefineMethod(constructor, "isArray", &IsArray, 0, kAttrNone);
  prototype->SetPropertyObject("constructor", constructor, kAttrNone);
  g_GlobalObject->SetPropertyObject("Array", constructor, kAttrNone);
}
