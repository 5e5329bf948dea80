// Boolean and Number: prototypes, constructors and the Number methods' texts.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/builtin_kit.h"
#include "runtime/gc.h"
#include "runtime/variables.h"
#include "scriptobj/builtins_init.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/functions.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/native_bodies.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"

namespace {

// Indexed by digit value, 0 to 35, which is why the largest radix accepted below is 36.
constexpr char kRadixDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
// Radix 2 gives the longest texts: 1024 whole digits for the largest double, or 1074 fraction
// digits for the smallest. Either fits with sign, point and terminator.
constexpr size_t kRadixTextBytes = 1280;

// The cell of this's "[[PrimitiveValue]]" (unset when absent).
void PrimitiveOf(CInstance* self, RValue* cell) {
  // The cell is unset first, so that a call without a this object still leaves a defined kind for
  // the callers to test. The caller frees the cell.
  JS_SetUnset(cell);
  if (KWObjectBase* o = JS_This(self)) ScriptObj_GetProperty(o, cell, "[[PrimitiveValue]]");
}

// v of a Number method; false after throwing when this holds no primitive value.
bool NumberValue(CInstance* self, double* v) {
  RValue cell;
  PrimitiveOf(self, &cell);
  // Only the numeric kinds pass, so the conversion below needs no check of its code. The cell is
  // freed before the throw, on both paths.
  const bool ok = cell.Kind() == VALUE_REAL || cell.Kind() == VALUE_INT32 || cell.Kind() == VALUE_INT64;
  if (ok) JS_NumberOfValue(&cell, v);
  Value_Free(&cell);
  if (!ok) JS_ThrowTypeError("NoMessage");
  return ok;
}

// The default decimal text, shared by toString in radix 10, by toLocaleString and by the cases
// where the other formatters fall back to it.
void ResultNumberText(RValue& result, double v) {
  char text[64];
  JS_NumberToText(text, v);
  Result_String(result, text);
}

// The digits of v in radix r (2 to 36, v finite), the fraction cut where the buffer ends.
void RadixText(char* out, size_t size, double v, int32_t r) {
  size_t n = 0;
  // One byte is held back for the terminator; every write below is bounded by limit, not by size.
  const size_t limit = size - 1;
  // Negative zero is not below 0, so it gets no minus sign.
  if (v < 0) out[n++] = '-';
  const double magnitude = std::fabs(v);
  double whole = std::floor(magnitude);
  double fraction = magnitude - whole;
  // Room for the 1024 binary digits of the largest double.
  char digits[1100];
  size_t count = 0;
  // Digits come out lowest first and are copied in reverse afterwards: 254 in radix 16 yields e,
  // then f, and reads "fe". The do loop runs at least once, so a whole part of 0 still gives "0".
  do {
    digits[count++] = kRadixDigits[static_cast<int32_t>(std::fmod(whole, r))];
    whole = std::floor(whole / r);
  } while (whole > 0 && count < sizeof digits);
  while (count > 0 && n < limit) out[n++] = digits[--count];
  // The point is written only when at least one digit fits after it, so the text does not end in a
  // bare point.
  if (fraction > 0 && n + 1 < limit) {
    out[n++] = '.';
    // A fraction that never reaches 0 in this radix (1/3 in radix 3) stops with the buffer.
    while (fraction > 0 && n < limit) {
      // Multiplying by the radix moves the next digit in front of the point. 0.625 in radix 2
      // becomes 1.25 (digit 1), then 0.5 (digit 0), then 1.0 (digit 1), which gives "0.101".
      fraction *= r;
      const double digit = std::floor(fraction);
      out[n++] = kRadixDigits[static_cast<int32_t>(digit)];
      fraction -= digit;
    }
  }
  out[n] = '\0';
}

void NumberToString(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  // The class is checked before the value is read, so the method throws when it is called on an
  // object of another class, even one that holds a primitive value.
  if (!JS_HasClass(JS_This(self), "Number")) {
    JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
    return;
  }
  double v = 0;
  if (!NumberValue(self, &v)) return;
  int32_t radix = 10;
  if (argc == 1 && !JS_IsUndefinedOrUnset(&args[0])) {
    const double r = JS_ToInteger(&args[0]);
    // Infinite or oversized values become 0, which the range test below rejects. This also keeps
    // the cast to int32 defined.
    radix = std::isfinite(r) && std::fabs(r) < 2147483648.0 ? static_cast<int32_t>(r) : 0;
  }
  if (radix == 10) {
    ResultNumberText(result, v);
    return;
  }
  if (radix < 2 || radix > 36) {
    JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
    return;
  }
  // RadixText needs a finite value, since fmod of an infinity is NaN and could not index the digit
  // table. The radix was checked before, so a bad radix throws even for NaN.
  if (std::isnan(v) || std::isinf(v)) {
    ResultNumberText(result, v);
    return;
  }
  char text[kRadixTextBytes];
  RadixText(text, sizeof text, v, radix);
  Result_String(result, text);
}

// Arguments are ignored and no locale is consulted: the text is that of toString in radix 10.
void NumberToLocaleString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  double v = 0;
  if (!JS_HasClass(JS_This(self), "Number")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  if (NumberValue(self, &v)) ResultNumberText(result, v);
}

// NumberValue turns the integer kinds into a double, so the result is a real whichever numeric
// kind the object stores.
void NumberValueOf(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  double v = 0;
  if (!JS_HasClass(JS_This(self), "Number")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  if (NumberValue(self, &v)) Result_Real(result, v);
}

// The digit count argument; false after throwing the RangeError.
bool DigitsArgument(int32_t argc, RValue* args, double fallback, double low, const char* message, int32_t* out) {
  double f = fallback;
  if (argc > 0 && !JS_IsUndefinedOrUnset(&args[0])) f = JS_ToInteger(&args[0]);
  // Written negated so that NaN is refused too. The cast below relies on this range.
  if (!(f >= low && f <= 20)) {
    JS_ThrowRangeError(message);
    return false;
  }
  *out = static_cast<int32_t>(f);
  return true;
}

// Fixed, exponent and general forms as the standard conversions print them in the C locale,
// whatever the user's locale says about the decimal point.
void ResultFormatted(RValue& result, double v, std::chars_format format, int32_t precision) {
  char text[400];
  // to_chars takes no notice of the locale and writes no terminator, so one byte is held back for
  // it. On an error the text becomes empty.
  const auto [end, error] = std::to_chars(text, text + sizeof text - 1, v, format, precision);
  *(error == std::errc() ? end : text) = '\0';
  Result_String(result, text);
}

void NumberToFixed(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  int32_t f = 0;
  // The digit count is checked before the value is read, so with both wrong the RangeError is the
  // one thrown.
  if (!DigitsArgument(argc, args, 0, 0, "Number.prototype.toFixed fraction digits should be >= 1 and <= 20", &f)) return;
  double v = 0;
  if (!NumberValue(self, &v)) return;
  // From 1e21 on, infinities included, the default text is used instead of a long run of digits.
  if (std::isnan(v) || std::fabs(v) >= 1e21) {
    ResultNumberText(result, v);
    return;
  }
  ResultFormatted(result, v, std::chars_format::fixed, f);
}

void NumberToExponential(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  int32_t f = 0;
  // Without an argument five fraction digits are printed: 1234.5 gives "1.23450e+03".
  if (!DigitsArgument(argc, args, 5, 0, "Number.prototype.toExponential fraction digits should be >= 1 and <= 20", &f)) {
    return;
  }
  double v = 0;
  if (!NumberValue(self, &v)) return;
  if (std::isnan(v)) {
    Result_String(result, "NaN");
    return;
  }
  ResultFormatted(result, v, std::chars_format::scientific, f);
}

void NumberToPrecision(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  double v = 0;
  // This case must be settled before DigitsArgument, whose fallback of 0 lies below the lower
  // bound of 1 used here.
  if (argc == 0 || JS_IsUndefinedOrUnset(&args[0])) {
    if (NumberValue(self, &v)) ResultNumberText(result, v);
    return;
  }
  int32_t p = 0;
  if (!DigitsArgument(argc, args, 0, 1, "Number.prototype.toPrecision fraction digits should be > 1 and <= 20", &p)) return;
  if (!NumberValue(self, &v)) return;
  if (std::isnan(v)) {
    Result_String(result, "NaN");
    return;
  }
  char text[400];
  // The general form drops trailing zeros: 123.456 with precision 4 gives "123.5", while 5 with
  // precision 3 gives just "5".
  const auto [end, error] = std::to_chars(text, text + sizeof text - 1, v, std::chars_format::general, p);
  *(error == std::errc() ? end : text) = '\0';
  const auto length = static_cast<int32_t>(std::strlen(text));
  // A text without a point that is shorter than the precision is printed again with the missing
  // digits as fraction: "5" with precision 3 has length 1, so two fraction digits give "5.00".
  if (length < p && std::strchr(text, '.') == nullptr) {
    ResultFormatted(result, v, std::chars_format::fixed, p - length);
    return;
  }
  Result_String(result, text);
}

// Number called without new: no argument gives 0. Code 1 throws here, another nonzero code already
// has its exception pending, and in both cases result is left alone.
void NumberCall(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc == 0) {
    Result_Real(result, 0);
    return;
  }
  double d = 0;
  const int32_t code = JS_NumberOfValue(&args[0], &d);
  if (code == 1) JS_ThrowTypeError("Could not convert to a number");
  if (code != 0) return;
  Result_Real(result, d);
}

void NumberConstruct(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  double d = 0;
  // A missing argument or a failed conversion makes a Number object of 0, where NumberCall throws.
  // d is set again because the failed call may have written to it.
  if (argc > 0 && JS_NumberOfValue(&args[0], &d) != 0) d = 0;
  RValue made;
  JS_NewNumberObjectOf(&made, d);
  // The object is complete before the old result is released. Its cell then passes to result, so
  // made must not be freed.
  Value_Free(&result);
  result = made;
}

void BooleanToString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  if (!JS_HasClass(JS_This(self), "Boolean")) {
    JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
    return;
  }
  RValue cell;
  PrimitiveOf(self, &cell);
  // The text is a literal, not part of the cell, so it stays valid after the cell is freed. An
  // absent primitive value gets a text of its own.
  const char* text = cell.Kind() == VALUE_UNSET ? "unknown-bool" : (cell.real != 0 ? "true" : "false");
  Value_Free(&cell);
  Result_String(result, text);
}

void BooleanValueOf(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  if (!JS_HasClass(JS_This(self), "Boolean")) {
    JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
    return;
  }
  RValue cell;
  PrimitiveOf(self, &cell);
  // Without a primitive value result keeps what the caller put there.
  if (cell.Kind() != VALUE_UNSET) Result_BoolValue(result, cell.v64 != 0);
  Value_Free(&cell);
}

void BooleanCall(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The count is tested first because args[0] may be read only when an argument was passed.
  Result_BoolValue(result, argc > 0 && JS_ToBoolean(&args[0]));
}

void BooleanConstruct(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue made;
  // JS_NewBooleanObject takes made as its result cell, so it is given a defined, unset state
  // first.
  JS_SetUnset(&made);
  JS_NewBooleanObject(made, nullptr, nullptr, argc, args);
  Value_Free(&result);
  result = made;
}

}  // namespace

// The prototype is itself a Boolean object holding false, so its own toString and valueOf accept
// it as this. The constructor gets the prototype, and the prototype points back through
// "constructor".
void JS_SetupBooleanPrototype() {
  KWObjectBase* prototype = JS_NewObject();
  ContextStackGuard guard(prototype);
  prototype->m_className = "Boolean";
  g_JSPrototypes.boolean = prototype;
  prototype->SetPropertyBool("[[PrimitiveValue]]", false, kAttrNone);
  JS_DefineMethod(prototype, "toString", &BooleanToString, 0, kAttrNone);
  JS_DefineMethod(prototype, "valueOf", &BooleanValueOf, 0, kAttrNone);
  CScriptRef* constructor = JS_NewConstructor(&BooleanCall, &BooleanConstruct, 0, prototype, kAttrConfigurableWritable);
  prototype->SetPropertyObject("constructor", constructor, kAttrNone);
  g_GlobalObject->SetPropertyObject("Boolean", constructor, kAttrNone);
}

// The prototype has the class Number and the value 0, so the Number methods work on it directly.
// The fourth argument of JS_DefineMethod is the method's length: 1 for the three that take a digit
// count.
void JS_SetupNumberPrototype() {
  KWObjectBase* prototype = JS_NewObject();
  ContextStackGuard guard(prototype);
  prototype->m_className = "Number";
  g_JSPrototypes.number = prototype;
  JS_DefineMethod(prototype, "toString", &NumberToString, 0, kAttrConfigurableWritable);
  JS_DefineMethod(prototype, "toLocaleString", &NumberToLocaleString, 0, kAttrConfigurableWritable);
  JS_DefineMethod(prototype, "valueOf", &NumberValueOf, 0, kAttrConfigurableWritable);
  JS_DefineMethod(prototype, "toFixed", &NumberToFixed, 1, kAttrConfigurableWritable);
  JS_DefineMethod(prototype, "toExponential", &NumberToExponential, 1, kAttrConfigurableWritable);
  JS_DefineMethod(prototype, "toPrecision", &NumberToPrecision, 1, kAttrConfigurableWritable);
  prototype->SetPropertyReal("[[PrimitiveValue]]", 0, kAttrNone);
  CScriptRef* constructor = JS_NewConstructor(&NumberCall, &NumberConstruct, 0, prototype, kAttrConfigurableWritable);
  // Reads g_JSPrototypes.object, so JS_SetupObjectPrototype has to run earlier for this link to
  // lead anywhere.
  constructor->m_prototype = g_JSPrototypes.object;
  prototype->SetPropertyObject("constructor", constructor, kAttrNone);
  // The constants are kept as IEEE 754 bit patterns and reinterpreted by bit_cast, so no decimal
  // parsing or rounding comes between the table and the property.
  static const struct {
    const char* name;
    uint64_t bits;
  } kConstants[] = {{"MAX_VALUE", 0x7FEFFFFFFFFFFFFFull},         {"MIN_VALUE", 0x0000000000000001ull},
                    {"NaN", 0x7FFFFFFFFFFFFFFFull},               {"NEGATIVE_INFINITY", 0xFFF0000000000000ull},
                    {"POSITIVE_INFINITY", 0x7FF0000000000000ull}};
  for (const auto& c : kConstants) constructor->SetPropertyReal(c.name, std::bit_cast<double>(c.bits), kAttrNone);
  g_GlobalObject->SetPropertyObject("Number", constructor, kAttrNone);
}
