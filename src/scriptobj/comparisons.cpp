/*
 * Compares script values for strict equality, abstract equality and order. Abstract equality
 * converts one operand at a time and calls itself until the kinds match or no rule is left. The
 * relational compare first turns both operands into primitives, then compares two strings as text
 * and other pairs as numbers. Converting an object runs its script methods, so those steps can
 * fail or leave an exception pending, and their codes travel up to the caller.
 */
#include <cmath>
#include <cstring>

#include "runtime/js_exception.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/object_model.h"
#include "scriptobj/utf16_string.h"

namespace {

bool IsNumberKind(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64; }

// An int64 beyond 2^53 loses its low bits here: 9007199254740993 becomes 9007199254740992 and then
// equals it. The default branch also serves bools, whose value sits in real.
double NumberOf(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<double>(v->v64);
    default: return v->real;
  }
}

// A string value with no text compares as the empty string, so strcmp and strlen never get a null
// pointer.
const char* TextOf(const RValue* v) {
  const char* t = Value_GetText(v);
  return t != nullptr ? t : "";
}

bool IsObject(const RValue* v) { return v->Kind() == VALUE_OBJECT; }

void SetFlag(RValue* result, bool b) { JS_SetReal(result, b ? 1 : 0); }

// Numbers, strings and objects by the rules both equalities share for operands of one kind.
bool SameKindEquals(const RValue* x, const RValue* y) {
  switch (x->Kind()) {
    case VALUE_STRING: return std::strcmp(TextOf(x), TextOf(y)) == 0;
    case VALUE_UNDEFINED: case VALUE_NULL: return true;
    // Objects are equal by identity: two objects with the same contents differ, and no script
    // runs.
    case VALUE_OBJECT: return x->obj == y->obj;
    case VALUE_BOOL: return (x->real != 0) == (y->real != 0);
    // Both callers settle number kinds before coming here, so this answers for kinds such as
    // VALUE_UNSET, which don't even equal themselves.
    default: return false;
  }
}

// The first code point pair that differs decides; a prefix is smaller.
bool StringLess(const char* x, const char* y) {
  const size_t nx = std::strlen(x);
  const size_t ny = std::strlen(y);
  // Equal strings end here too, since each is a prefix of the other: "abc" < "ab" and "ab" < "ab"
  // are false, while the next test makes "ab" < "abc" true.
  if (ny <= nx && std::strncmp(x, y, ny) == 0) return false;
  if (nx < ny && std::strncmp(x, y, nx) == 0) return true;
  Utf8Reader rx{x, x, static_cast<int32_t>(nx)};
  Utf8Reader ry{y, y, static_cast<int32_t>(ny)};
  for (;;) {
    const int32_t a = Utf8Reader_Next(&rx);
    const int32_t b = Utf8Reader_Next(&ry);
    if (a != b) return a < b;
    if (a == 0) return false;
  }
}

}  // namespace

bool JS_StrictEquals(const RValue* x, const RValue* y) {
  const uint32_t kx = x->Kind();
  const uint32_t ky = y->Kind();
  const bool nx = IsNumberKind(kx) || kx == VALUE_BOOL;
  const bool ny = IsNumberKind(ky) || ky == VALUE_BOOL;
  // The order of the && chain matters: NumberOf reads real for any kind it doesn't know, so it may
  // only see operands already found numeric. NaN equals nothing, itself included.
  if (nx || ny) return nx && ny && NumberOf(x) == NumberOf(y);
  if (kx != ky) return false;
  return SameKindEquals(x, y);
}

int32_t JS_AbstractEquals(RValue* result, const RValue* x, const RValue* y) {
  const uint32_t kx = x->Kind();
  const uint32_t ky = y->Kind();
  if (IsNumberKind(kx) && IsNumberKind(ky)) {
    SetFlag(result, NumberOf(x) == NumberOf(y));
    return 0;
  }
  if (kx == ky) {
    SetFlag(result, SameKindEquals(x, y));
    return 0;
  }
  // Turns failure code 1 into a TypeError naming the side, and passes 2 on untouched, as an
  // exception is already pending then. The preset 0 stands if ScriptObj_ToNumber returns 0 without
  // writing, as it does for kinds it doesn't handle.
  auto numberOf = [](const RValue* v, RValue* out, const char* failure) -> int32_t {
    JS_SetReal(out, 0);
    const int32_t code = ScriptObj_ToNumber(out, v);
    if (code == 1) {
      JS_ThrowTypeError(failure);
      return 1;
    }
    return code;
  };
  RValue converted;
  if (IsNumberKind(kx) && ky == VALUE_STRING) {
    const int32_t code = numberOf(y, &converted, "Failed to convert right-hand-side of == to a number.");
    if (code != 0) return code;
    return JS_AbstractEquals(result, x, &converted);
  }
  if (kx == VALUE_STRING && IsNumberKind(ky)) {
    const int32_t code = numberOf(x, &converted, "Failed to convert left-hand-side of == to a number.");
    if (code != 0) return code;
    return JS_AbstractEquals(result, &converted, y);
  }
  if ((kx == VALUE_UNDEFINED && ky == VALUE_NULL) || (kx == VALUE_NULL && ky == VALUE_UNDEFINED)) {
    SetFlag(result, true);
    return 0;
  }
  // A bool becomes a number first and the rest follows by recursion: true == "1" turns into 1 ==
  // "1", then 1 == 1, which is true.
  if (kx == VALUE_BOOL) {
    const int32_t code = numberOf(x, &converted, "Failed to convert left-hand-side of == to a number.");
    if (code != 0) return code;
    return JS_AbstractEquals(result, &converted, y);
  }
  if (ky == VALUE_BOOL) {
    const int32_t code = numberOf(y, &converted, "Failed to convert right-hand-side of == to a number.");
    if (code != 0) return code;
    return JS_AbstractEquals(result, x, &converted);
  }
  if ((IsNumberKind(kx) || kx == VALUE_STRING) && IsObject(y)) {
    JS_SetUnset(&converted);
    const int32_t code = F_JS_ToPrimitive(&converted, y, VALUE_REAL);
    if (code == 2) return 2;
    if (code != 0) {
      JS_ThrowTypeError("Failed to convert right-hand-side of == to a primitive.");
      return 1;
    }
    const int32_t inner = JS_AbstractEquals(result, x, &converted);
    // The primitive may be a string that the inner comparison reads, so it is freed only after
    // that returns.
    Value_Free(&converted);
    return inner;
  }
  if (IsObject(x) && (IsNumberKind(ky) || ky == VALUE_STRING)) {
    JS_SetUnset(&converted);
    int32_t code = F_JS_ToPrimitive(&converted, x, VALUE_REAL);
    if (code == 1) code = F_JS_ToPrimitive(&converted, x, VALUE_REAL);
    if (code == 2) return 2;
    if (code != 0) {
      JS_ThrowTypeError("Failed to convert left-hand-side of == to a primitive.");
      return 1;
    }
    const int32_t inner = JS_AbstractEquals(result, &converted, y);
    Value_Free(&converted);
    return inner;
  }
  // Pairs no rule covers are unequal. null == false ends here: false becomes 0, and null has no
  // rule against a number.
  SetFlag(result, false);
  return 0;
}

int32_t JS_RelationalCompare(RValue* result, const RValue* x, const RValue* y, bool leftFirst) {
  RValue px;
  RValue py;
  JS_SetUnset(&px);
  JS_SetUnset(&py);
  // leftFirst only picks whose valueOf or toString runs first, which script can observe. Each
  // output stays tied to its operand, so px is x's primitive either way.
  const RValue* order[2] = {leftFirst ? x : y, leftFirst ? y : x};
  RValue* outs[2] = {leftFirst ? &px : &py, leftFirst ? &py : &px};
  for (int i = 0; i < 2; ++i) {
    const int32_t code = F_JS_ToPrimitive(outs[i], order[i], VALUE_REAL);
    if (code != 0) {
      // When the second conversion fails, the first may already hold a string, so both cells are
      // freed; they start unset for the same reason.
      Value_Free(&px);
      Value_Free(&py);
      if (code == 1) JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
      return code;
    }
  }
  if (px.Kind() == VALUE_STRING && py.Kind() == VALUE_STRING) {
    SetFlag(result, StringLess(TextOf(&px), TextOf(&py)));
  } else {
    RValue nx;
    RValue ny;
    JS_SetReal(&nx, JS_NaN());
    JS_SetReal(&ny, JS_NaN());
    ScriptObj_ToNumber(&nx, &px);
    ScriptObj_ToNumber(&ny, &py);
    const double a = nx.real;
    const double b = ny.real;
    if (std::isnan(a) || std::isnan(b)) {
      // Undefined is kept apart from 0 so that a caller deriving x >= y from "not x < y" can still
      // answer false when an operand is NaN.
      JS_SetUndefined(result);
    } else if (a == b || a == INFINITY || b == -INFINITY) {
      SetFlag(result, false);
    } else if (b == INFINITY || a == -INFINITY) {
      SetFlag(result, true);
    } else {
      SetFlag(result, a < b);
    }
  }
  Value_Free(&px);
  Value_Free(&py);
  return 0;
}
