/*
 * Converts script values to primitives, booleans, numbers, integers, text and wrapper objects. An
 * object takes one route to a number or text: F_JS_ToPrimitive passes it to
 * JS_Object_DefaultValue, which calls its valueOf and toString, and the primitive goes back into
 * the converter that asked. Those calls run script, so their codes must be handed up. The wrapper
 * makers take their prototypes from g_JSPrototypes, so the library has to be built before they are
 * used.
 */
#include "scriptobj/conversions.h"

#include <utf8proc.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "runtime/services.h"
#include "scriptobj/native_bodies.h"
#include "scriptobj/number_text.h"
#include "scriptobj/object_model.h"
#include "scriptobj/string_object.h"
#include "scriptobj/property_access.h"
#include "scriptobj/utf16_string.h"

namespace {

// Takes a kind rather than a value, because JS_Object_DefaultValue also tests its hint with it.
bool IsNumberKind(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64; }

double NumberOf(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<double>(v->v64);
    default: return v->real;
  }
}

bool IsWhiteSpace(int32_t c) {
  switch (c) {
    case 9: case 10: case 11: case 12: case 13: case 32: case 160: case 0x2028: return true;
    default: break;
  }
  // The switch is complete up to 160. Without this exit, control codes such as 1 would pass the
  // category range below, which includes control characters.
  if (c <= 160) return false;
  const int category = utf8proc_category(c);
  // The range follows the order of utf8proc's category enum; U+FEFF, a format character, falls
  // inside it and is skipped like a space.
  return category == UTF8PROC_CATEGORY_MC || (category >= UTF8PROC_CATEGORY_ZS && category <= UTF8PROC_CATEGORY_CO);
}

// The cursor past the white space from p on, within the text's bytes.
const char* SkipWhiteSpace(const char* p, const char* end) {
  while (p < end) {
    Utf8Reader reader{p, p, static_cast<int32_t>(end - p)};
    const int32_t c = Utf8Reader_Next(&reader);
    // p moves only after a character is known to be white space, so it ends on the first byte of
    // the first other character, even a multi-byte one.
    if (!IsWhiteSpace(c)) break;
    p = reader.cursor;
  }
  return p;
}

// The terminating NUL gives -1 as well, which is what stops the digit loop in JS_StringToNumber at
// the end of the text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal literals are read in the C locale: a user's locale with a decimal comma must not change
// what "1.5" means to a script.
locale_t CLocale() {
  // Created on the first call and reused from then on, so parsing a number doesn't build a locale
  // each time.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Overwrites result without releasing its old value, so the caller must hand over a cell that owns
// nothing.
void SetString(RValue* result, const char* text) {
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_STRING;
  result->str = SharedString_New(text);
}

// Calls obj[name] with obj as this when it is callable. -1 not callable, else 0 or 2.
int32_t CallMethod(KWObjectBase* object, const char* name, RValue* out) {
  RValue function;
  JS_Get(object, &function, name);
  if (function.Kind() == VALUE_UNSET || !ScriptObj_IsCallable(&function)) {
    Value_Free(&function);
    return -1;
  }
  // A method that returns nothing leaves undefined here, which counts as a primitive and ends the
  // search in JS_Object_DefaultValue.
  JS_SetUndefined(out);
  const int32_t code = JS_CallIfFunction(object, nullptr, &function, 0, nullptr, out);
  Value_Free(&function);
  // The unwinding flag is checked besides the code, so an exception is reported as 2 even when the
  // call itself answered something else.
  if (JS_Unwinding != 0 || code == 2) return 2;
  return 0;
}

}  // namespace

// The exponent bits are all set and the mantissa isn't zero, which makes a NaN with a fixed bit
// pattern.
double JS_NaN() { return std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFF}); }

// VALUE_UNSET is left out on purpose of the switch: F_JS_ToPrimitive raises an error for it
// instead of copying it.
bool JS_IsPrimitive(const RValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL: case VALUE_STRING: case VALUE_UNDEFINED: case VALUE_INT32: case VALUE_INT64:
    case VALUE_NULL: case VALUE_BOOL:
      return true;
    default:
      return false;
  }
}

bool ScriptObj_IsCallable(const RValue* value) {
  switch (value->Kind()) {
    case VALUE_OBJECT: return JS_IsFunctionObject(value->obj);
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_STRING: case VALUE_UNDEFINED:
    // Unset is listed so that looking up a missing method answers false rather than raising the
    // error below.
    case VALUE_UNSET: case VALUE_NULL: case VALUE_BOOL:
      return false;
    default:
      Error_Raise("unhandled type for JS_IsCallable %d", static_cast<int>(value->Kind()));
      return false;
  }
}

bool JS_IsInfinite(double d) {
  return (std::bit_cast<uint64_t>(d) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// A primitive is copied whatever the hint; only objects use it. result and value must be different
// cells, since result's payload is cleared before value is read.
int32_t F_JS_ToPrimitive(RValue* result, const RValue* value, uint32_t hint) {
  if (JS_IsPrimitive(value)) {
    result->v64 = 0;
    Value_Copy(result, value);
    return 0;
  }
  // An object value with a null pointer falls through to the error and answers 1.
  if (value->Kind() == VALUE_OBJECT && value->obj != nullptr) return JS_Object_DefaultValue(value->obj, result, hint);
  Error_Raise("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(value->Kind()));
  return 1;
}

int32_t JS_Object_DefaultValue(KWObjectBase* object, RValue* result, uint32_t hint) {
  bool stringFirst = hint == VALUE_STRING;
  if (!IsNumberKind(hint) && hint != VALUE_STRING) {
    // Without a usable hint, a Date prefers its text and other objects prefer their number.
    stringFirst = object->m_className != nullptr && std::strcmp(object->m_className, "Date") == 0;
  }
  const char* order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
  // A method that is missing, not callable, or returns an object gives way to the other one. With
  // a number hint, an object whose valueOf returns the object itself is thus converted by
  // toString. If neither yields a primitive the answer is 1; an exception stops the search at
  // once.
  for (const char* name : order) {
    RValue out;
    const int32_t code = CallMethod(object, name, &out);
    if (code == 2) {
      Value_Free(&out);
      return 2;
    }
    if (code == 0) {
      if (JS_IsPrimitive(&out)) {
        *result = out;
        return 0;
      }
      Value_Free(&out);
    }
  }
  return 1;
}

bool JS_ToBoolean(const RValue* value) {
  switch (value->Kind()) {
    // Negative zero also compares equal to 0, so it is false, as is NaN.
    case VALUE_REAL: return !(value->real == 0 || std::isnan(value->real));
    case VALUE_INT32: return value->v32 != 0;
    case VALUE_INT64: return value->v64 != 0;
    // Only the length counts, not the meaning: "0" and "false" are both true.
    case VALUE_STRING: {
      const char* t = Value_GetText(value);
      return t != nullptr && *t != '\0';
    }
    // True even for a Boolean wrapper around false, as the object isn't unwrapped.
    case VALUE_OBJECT: return true;
    case VALUE_BOOL: return value->real != 0;
    case VALUE_UNDEFINED: case VALUE_NULL: return false;
    default:
      Error_Raise("unhandled type (%d) for JS_ToBoolean", static_cast<int>(value->Kind()));
      return false;
  }
}

double JS_StringToNumber(const char* text) {
  if (text == nullptr) return 0;
  const char* end = text + std::strlen(text);
  const char* p = SkipWhiteSpace(text, end);
  // Empty text and text of white space alone read as 0, not NaN.
  if (p == end) return 0;
  double d;
  const char* after;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    const char* q = p + 2;
    // At least one digit must follow the prefix, so "0x" alone is NaN.
    if (HexDigit(*q) < 0) return JS_NaN();
    // Accumulates in a double, so long literals lose precision instead of wrapping. For "0x1F", d
    // goes 0, 1, then 1 * 16 + 15 = 31.
    d = 0;
    while (HexDigit(*q) >= 0) d = d * 16 + HexDigit(*q++);
    after = q;
  } else if (std::strncmp(p, "Infinity", 8) == 0) {
    d = INFINITY;
    after = p + 8;
  } else if ((p[0] == '+' || p[0] == '-') && std::strncmp(p + 1, "Infinity", 8) == 0) {
    d = p[0] == '-' ? -INFINITY : INFINITY;
    after = p + 9;
  } else {
    // Only the literal forms a script may write: no hexadecimal after a sign, no "inf" or "nan".
    const char* q = (p[0] == '+' || p[0] == '-') ? p + 1 : p;
    const bool digitOrPoint = (*q >= '0' && *q <= '9') || *q == '.';
    if (!digitOrPoint || (q[0] == '0' && (q[1] == 'x' || q[1] == 'X'))) return JS_NaN();
    char* stop = nullptr;
    // Parsing starts at p, not q, so strtod_l applies the sign itself.
    d = strtod_l(p, &stop, CLocale());
    // A lone "." passes the check above but gives strtod_l nothing to read, so stop stays at p.
    if (stop == p) return JS_NaN();
    after = stop;
  }
  // Whatever follows the number must be white space up to the end: "12 " is 12, while "12px" and
  // "Infinityx" are NaN.
  if (SkipWhiteSpace(after, end) != end) return JS_NaN();
  return d;
}

// For a kind it doesn't handle, such as unset, it returns 0 and leaves result as it was. Callers
// therefore put a default number in result first.
int32_t ScriptObj_ToNumber(RValue* result, const RValue* value) {
  double d;
  switch (value->Kind()) {
    case VALUE_REAL: case VALUE_BOOL: d = value->real; break;
    case VALUE_INT32: d = value->v32; break;
    case VALUE_INT64: d = static_cast<double>(value->v64); break;
    case VALUE_NULL: d = 0; break;
    case VALUE_UNDEFINED: d = JS_NaN(); break;
    case VALUE_STRING: d = JS_StringToNumber(Value_GetText(value)); break;
    case VALUE_OBJECT: {
      RValue primitive;
      JS_SetUnset(&primitive);
      const int32_t code = F_JS_ToPrimitive(&primitive, value, VALUE_REAL);
      if (code != 0) return code;
      // The recursion goes one level deep at most, because F_JS_ToPrimitive succeeds only with a
      // primitive.
      const int32_t inner = ScriptObj_ToNumber(result, &primitive);
      Value_Free(&primitive);
      return inner;
    }
    default: return 0;
  }
  JS_SetReal(result, d);
  return 0;
}

// Rounds toward zero: -2.7 gives -floor(2.7) = -2. A failed conversion also gives 0 and its code
// is dropped, so a caller that must notice an exception has to check for it separately.
double JS_ToInteger(const RValue* value) {
  RValue n;
  JS_SetReal(&n, 0);
  if (ScriptObj_ToNumber(&n, value) != 0 || n.Kind() != VALUE_REAL) return 0;
  const double x = n.real;
  if (std::isnan(x)) return 0;
  // Infinities are passed on, so the result can't be cast to an integer type without a range
  // check. Negative zero keeps its sign.
  if (std::isinf(x) || x == 0) return x;
  return x < 0 ? -std::floor(-x) : std::floor(x);
}

int32_t F_JS_ToUint32(RValue* result, const RValue* value) {
  RValue n;
  JS_SetReal(&n, 0);
  const int32_t code = ScriptObj_ToNumber(&n, value);
  if (code != 0) return code;
  const double x = n.real;
  uint32_t u = 0;
  // Casting NaN, an infinity or a magnitude of 2^63 or more to int64 is undefined in C++, so those
  // skip the cast and u stays 0.
  if (!std::isnan(x) && !std::isinf(x) && x != 0 && std::fabs(x) < 9223372036854775808.0) {
    // The fraction is cut off and the low 32 bits are kept: -1 becomes 4294967295 and 4294967297.5
    // becomes 1.
    u = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x)));
  }
  JS_SetReal(result, u);
  return 0;
}

int32_t F_JS_ToInt32(RValue* result, const RValue* value) {
  const int32_t code = F_JS_ToUint32(result, value);
  if (code != 0) return code;
  // The upper half of the unsigned range maps to negatives: 4294967295 becomes -1 and 2147483648
  // becomes -2147483648.
  if (result->real >= 2147483648.0) result->real -= 4294967296.0;
  return 0;
}

char* JS_NumberToText(char* buffer, double d) {
  if (std::isnan(d)) {
    std::strcpy(buffer, "NaN");
    return buffer + 3;
  }
  if (std::isinf(d)) {
    std::strcpy(buffer, d < 0 ? "-Infinity" : "Infinity");
    return buffer + std::strlen(buffer);
  }
  // Negative zero lands here too, so its sign never shows in the text.
  if (d == 0) {
    std::strcpy(buffer, "0");
    return buffer + 1;
  }
  char* end = JS_DoubleToText(buffer, &d, 0, 32);
  if (end == nullptr) end = buffer;
  *end = '\0';
  return end;
}

int32_t F_JS_ToString(RValue* result, const RValue* value) {
  // Cleared before value is read, so the two must be different cells. When an object can't be
  // converted, result stays unset and the caller may still free it.
  JS_SetUnset(result);
  char text[256];
  switch (value->Kind()) {
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: {
      const double d = NumberOf(value);
      if (std::isnan(d) || std::isinf(d) || d == 0) {
        JS_NumberToText(text, d);
      } else {
        char* end = JS_DoubleToText(text, &d, 0, sizeof text);
        if (end == nullptr) end = text;
        *end = '\0';
      }
      SetString(result, text);
      return 0;
    }
    case VALUE_STRING:
      result->v64 = 0;
      Value_Copy(result, value);
      // Cleared so that a copied string comes out with the same flags as one made by SetString.
      result->flags = 0;
      return 0;
    case VALUE_UNDEFINED: SetString(result, "undefined"); return 0;
    case VALUE_NULL: SetString(result, "null"); return 0;
    case VALUE_BOOL: SetString(result, value->real != 0 ? "true" : "false"); return 0;
    case VALUE_OBJECT: {
      RValue primitive;
      JS_SetUnset(&primitive);
      // The string hint makes toString run before valueOf, the opposite of ScriptObj_ToNumber.
      const int32_t code = F_JS_ToPrimitive(&primitive, value, VALUE_STRING);
      if (code != 0) return code;
      const int32_t inner = F_JS_ToString(result, &primitive);
      Value_Free(&primitive);
      return inner;
    }
    default: SetString(result, "[[unknown]]"); return 0;
  }
}

// Stores the number under "[[PrimitiveValue]]", the same name the String, Boolean and Date objects
// use for theirs.
void JS_NewNumberObjectOf(RValue* result, double value) {
  KWObjectBase* o = JS_NewObjectValue(result);
  ContextStackGuard guard(o);
  o->m_prototype = g_JSPrototypes.number;
  o->m_className = "Number";
  o->SetPropertyReal("[[PrimitiveValue]]", value, kAttrNone);
}

void JS_NewStringObjectOf(RValue* result, const char* text) {
  KWObjectBase* o = JS_NewObjectValue(result);
  ContextStackGuard guard(o);
  o->m_prototype = g_JSPrototypes.string;
  o->m_className = "String";
  o->m_getOwnProperty = &JS_StringGetOwnProperty;
  o->SetPropertyString("[[PrimitiveValue]]", text, kAttrNone);
  auto* units = new C_UTF16String(text);
  // The flag hands ownership of units to the property, so it isn't deleted here; the loop below
  // may still read it because the object lives on.
  o->SetPropertyPtr("[[PrimitiveValue_UTF16]]", units, kValueFlagOwnsPointee);
  char name[16];
  // Creates one name per element of units, so "abc" gets "0", "1" and "2" with length 3. The
  // values are undefined placeholders; own-property lookups on this object go through
  // JS_StringGetOwnProperty, set above. Sixteen bytes hold the longest index, ten digits and the
  // NUL.
  for (int32_t i = 0; i < units->m_count; ++i) {
    std::snprintf(name, sizeof name, "%d", i);
    RValue undefined;
    JS_SetUndefined(&undefined);
    o->SetPropertyValue(name, &undefined, kAttrAll);
  }
  o->SetPropertyReal("length", units->m_count, kAttrNone);
}

void JS_NewBooleanObject(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Without an argument the wrapper holds false.
  const bool b = argc > 0 && JS_ToBoolean(&args[0]);
  KWObjectBase* o = JS_NewObjectValue(&result);
  ContextStackGuard guard(o);
  o->m_prototype = g_JSPrototypes.boolean;
  o->m_className = "Boolean";
  o->SetPropertyBool("[[PrimitiveValue]]", b, kAttrNone);
  JS_SetInternalSlotObject(o, 0, JS_NewConstructorHolder(o, nullptr), kAttrConfigurableWritable);
}

int32_t F_JS_ToObject(RValue* result, const RValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: JS_NewNumberObjectOf(result, NumberOf(value)); return 0;
    case VALUE_STRING: JS_NewStringObjectOf(result, Value_GetText(value)); return 0;
    // An object is returned as itself, not wrapped again, so identity is kept.
    case VALUE_OBJECT: *result = *value; return 0;
    case VALUE_BOOL: {
      // The constructor takes a non-const argument array, hence the local copy of the const input.
      RValue arg = *value;
      JS_NewBooleanObject(*result, nullptr, nullptr, 1, &arg);
      return 0;
    }
    // Undefined and null have no wrapper; 1 leaves it to the caller to raise an error in its own
    // words.
    case VALUE_UNDEFINED: case VALUE_NULL: return 1;
    default:
      Error_Raise("unhandled type (%d) for F_JS_ToObject", static_cast<int>(value->Kind()));
      return 1;
  }
}

// The same conversion with a native function's parameters: a missing argument counts as undefined
// and answers 1.
int32_t JS_ToObjectValue(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue undefined;
  JS_SetUndefined(&undefined);
  const RValue* value = argc > 0 ? &args[0] : &undefined;
  switch (value->Kind()) {
    case VALUE_REAL: case VALUE_INT32: JS_NewNumberObjectOf(&result, NumberOf(value)); return 0;
    case VALUE_STRING: JS_NewStringObjectOf(&result, Value_GetText(value)); return 0;
    case VALUE_BOOL: {
      RValue arg = *value;
      JS_NewBooleanObject(result, nullptr, nullptr, 1, &arg);
      return 0;
    }
    case VALUE_OBJECT: result = *value; return 0;
    case VALUE_UNDEFINED: case VALUE_NULL: return 1;
    default:
      Error_Raise("Calling ToObject on an unhandled type %d", static_cast<int>(value->Kind()));
      return 1;
  }
}

// Succeeds only for a value that is already an object. In the other cases result isn't written, so
// the caller must not read it after a 1.
int32_t JS_ToObjectNoWrap(RValue* result, const RValue* value) {
  switch (value->Kind()) {
    case VALUE_OBJECT: *result = *value; return 0;
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64:
      DebugConsole.Output("should be converting this to a Boolean or Number but they don't exist yet\n");
      return 1;
    case VALUE_STRING:
      DebugConsole.Output("should be converting this to a String but they don't exist yet\n");
      return 1;
    case VALUE_UNDEFINED: case VALUE_NULL: return 1;
    default:
      Error_Raise("unhandled type for F_JS_ToObject");
      return 1;
  }
}
