/*
 * Converts script values to numbers, booleans, pointers and text. The Value_Get functions serve
 * compiled code and first unwrap arrays to an element, while the Arg_Get functions read one
 * builtin argument and name it in the error when its kind does not fit. Text goes through
 * Value_ToString, which calls itself for array cells and shares the g_visit state across nested
 * conversions to stop cycles. Strings made for arguments are held on a scratch stack until
 * ArgScratch_Release frees them.
 */
#include "runtime/convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/builtin.h"
#include "runtime/builtin_kit.h"
#include "runtime/containers.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/value.h"

// The number of scratch texts alive. Its value before a call can serve as the mark for
// ArgScratch_Release, which then frees the texts pushed since.
int32_t g_ArgScratchCount = 0;

namespace {

// ---------------------------------------------------------------------------------------------
// Number parsing. Hand-written so that the process locale never changes what a script reads.

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The terminator also gives -1, which ends the digit loop at the end of the text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The leading decimal number: white space, sign, digits with an optional fraction and exponent.
double ParseLeadingReal(const char* text) {
  // For " -2.5e1x" the space and the sign are taken here, the scan stops at x, 2.5e1 is parsed as
  // 25, and the sign is put back at the end to give -25.
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';

  const char* start = p;
  const char* q = p;
  size_t intDigits = 0;
  size_t fracDigits = 0;
  while (IsDigit(*q)) ++q, ++intDigits;
  if (*q == '.') {
    const char* r = q + 1;
    while (IsDigit(*r)) ++r, ++fracDigits;
    // Takes in a point with digits on at least one side, so "5." and ".5" are numbers, while a
    // lone "." yields 0.
    if (intDigits + fracDigits > 0) q = r;
  }
  if (intDigits + fracDigits == 0) return 0;

  int64_t exponent = 0;
  if (*q == 'e' || *q == 'E') {
    const char* r = q + 1;
    bool expNegative = false;
    if (*r == '+' || *r == '-') expNegative = *r++ == '-';
    // An exponent mark without digits is left out of the number: "3e" and "3e+" both read as 3.
    if (IsDigit(*r)) {
      while (IsDigit(*r)) {
        // Digits stop being added once the exponent reaches 100,000, so a very long one cannot
        // overflow.
        if (exponent < 100000) exponent = exponent * 10 + (*r - '0');
        ++r;
      }
      if (expNegative) exponent = -exponent;
      q = r;
    }
  }

  double value = 0;
  // from_chars takes neither leading white space nor a plus sign, which is why both were consumed
  // earlier. It reads no further than q.
  const std::from_chars_result res = std::from_chars(start, q, value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow or underflow: the order of magnitude of the first non-zero digit decides.
    int64_t order = exponent;
    const char* d = start;
    size_t seen = 0;
    while (d < q && (*d == '0' || *d == '.')) {
      if (*d == '0') ++seen;
      ++d;
    }
    // For "123e400" no zeros lead, so the order is 400 + 3 - 1 = 402 and the result is infinite.
    // For "0.001e-400" three zeros are seen against one integer digit, so the order is -400 - 3 =
    // -403 and the result is 0.
    if (seen < intDigits) {
      order += static_cast<int64_t>(intDigits - seen) - 1;
    } else {
      order -= static_cast<int64_t>(seen - intDigits) + 1;
    }
    value = order > 0 ? HUGE_VAL : 0.0;
  }
  return negative ? -value : value;
}

// The leading integer in base 10 or 16 (optional "0x"), saturating at the int64 limits.
int64_t ParseLeadingInt(const char* text, bool hex) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // The prefix is skipped only when a hex digit follows; "0xg" therefore reads as 0 and stops at
  // the x.
  if (hex && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;

  const uint64_t base = hex ? 16 : 10;
  // The negative side reaches one further, to 2^63, the magnitude of INT64_MIN.
  const uint64_t limit = negative ? (uint64_t{1} << 63) : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  for (;; ++p) {
    const int digit = hex ? HexDigit(*p) : (IsDigit(*p) ? *p - '0' : -1);
    if (digit < 0) break;
    // Tests before multiplying, so magnitude cannot wrap. For 9223372036854775808 the last digit
    // finds 922337203685477580 above (limit - 8) / 10 = 922337203685477579 and saturates; further
    // digits keep it at the limit.
    if (magnitude > (limit - static_cast<uint64_t>(digit)) / base) {
      magnitude = limit;
    } else {
      magnitude = magnitude * base + static_cast<uint64_t>(digit);
    }
  }
  // Negated while unsigned, because 2^63 has no positive int64 counterpart.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// Clamps, where LowWord below keeps the low 32 bits: 4294967297 becomes 2147483647 here and 1
// there.
int32_t SaturateInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t LowWord(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// IEEE narrowing without the undefined behaviour of an out-of-range cast.
float DoubleToFloat(double d) {
  constexpr double kRoundsToInfinity = 0x1.ffffffp127;  // half an ulp above the largest float
  // The halfway value itself counts as infinite, as rounding to even would make it. NaN fails both
  // tests and goes through the cast.
  if (d >= kRoundsToInfinity) return HUGE_VALF;
  if (d <= -kRoundsToInfinity) return -HUGE_VALF;
  return static_cast<float>(d);
}

double JsNumber(const RValue* v) {
  // The slot is a complete real 0 before F_JS_ToNumber receives it.
  RValue n;
  n.v64 = 0;
  n.flags = 0;
  n.kind = VALUE_REAL;
  F_JS_ToNumber(&n, v);
  return n.real;
}

const char* CurrentBuiltinName() { return g_CurrentBuiltin != nullptr ? g_CurrentBuiltin->name : "<unknown>"; }

void ArgTypeError(const RValue* args, int32_t i, const char* expecting) {
  // Arguments are numbered from 1 in the message, so index 0 is reported as argument 1.
  Error_Raise("%s argument %d incorrect type (%s) expecting a %s", CurrentBuiltinName(), i + 1,
              Value_KindName(&args[i]), expecting);
}

// ---------------------------------------------------------------------------------------------
// The per-call scratch of Arg_GetString.

char** g_argScratch = nullptr;
int32_t g_argScratchCapacity = 0;

// Takes over the text, which ArgScratch_Release later frees. The pointer array itself is kept for
// reuse and grows 16, 32, 64.
void ArgScratch_Push(char* text) {
  if (g_ArgScratchCount >= g_argScratchCapacity) {
    const int32_t capacity = g_argScratchCapacity == 0 ? 16 : g_argScratchCapacity * 2;
    MemoryManager::ResizeField(&g_argScratch, sizeof(char*) * static_cast<size_t>(capacity), __FILE__, __LINE__);
    g_argScratchCapacity = capacity;
  }
  g_argScratch[g_ArgScratchCount++] = text;
}

// ---------------------------------------------------------------------------------------------
// Text conversion state. An array's visit stamp is set to kInProgress while its cells are printed,
// so it is never entered again further down (a self-holding array would otherwise recurse without
// end). Objects keep their stamps here, for the outermost conversion only: a stamp from an earlier
// conversion is always below the new threshold, so forgetting it changes nothing.

constexpr uint32_t kInProgress = 0xFFFFFFFFu;

// Every Value_ToString call takes the next stamp. An array or object is printed only if its own
// stamp is below the threshold; depth tells the outermost conversion from nested ones.
struct VisitState {
  uint32_t stamp = 0;
  int32_t depth = 0;
  uint32_t threshold = 0;
};
VisitState g_visit;
std::vector<std::pair<const KWObjectBase*, uint32_t>> g_objectStamps;

uint32_t* ObjectStampSlot(const KWObjectBase* o) {
  for (auto& entry : g_objectStamps) {
    if (entry.first == o) return &entry.second;
  }
  // A new object starts at 0, below any threshold in force during a conversion. The returned
  // pointer lasts only until the next insertion, which may move the vector.
  g_objectStamps.emplace_back(o, 0u);
  return &g_objectStamps.back().second;
}

void AppendNumberText(char** cursor, char** block, size_t* capacity, double d) {
  if (std::isnan(d)) {
    Text_AppendGrow(cursor, block, capacity, "NaN");
    return;
  }
  char scratch[512];
  const int64_t whole = Real_TruncInt64(d);
  std::to_chars_result res;
  // Whole numbers print without decimals and others with two: 3.0 gives "3" and 2.5 gives "2.50".
  // Beyond the int64 range the truncated value does not match, so 1e20 also takes the two-decimal
  // form. The scratch holds the longest such text, a sign, 309 digits and ".00".
  if (static_cast<double>(whole) == d) {
    res = std::to_chars(scratch, scratch + sizeof scratch - 1, whole);
  } else {
    res = std::to_chars(scratch, scratch + sizeof scratch - 1, d, std::chars_format::fixed, 2);
  }
  *res.ptr = '\0';
  Text_AppendGrow(cursor, block, capacity, scratch);
}

void AppendArrayText(char** cursor, char** block, size_t* capacity, ValueArray* a, uint32_t stamp) {
  // A single row holding 1 and 2 comes out as "{ { 1,2 },  }": each row closes with a comma, the
  // last one included. An array that may not be entered prints as "{  }".
  Text_AppendGrow(cursor, block, capacity, "{ ");
  if (a != nullptr && a->visitStamp < g_visit.threshold) {
    a->visitStamp = kInProgress;
    // Fields are read afresh each step: an object's toString may change the array meanwhile.
    for (int32_t r = 0; r < a->rowCount; ++r) {
      Text_AppendGrow(cursor, block, capacity, "{ ");
      for (int32_t c = 0; c < a->rows[r].length; ++c) {
        if (c > 0) {
          // Lets an array finished in an earlier cell print again. If the outer array has stamp 1
          // and a shared array of two numbers took 2, its cells took 3 and 4; the threshold
          // becomes 4, and 2 is below it. Arrays still open hold kInProgress and stay closed.
          g_visit.threshold = g_visit.stamp;
          Text_AppendGrow(cursor, block, capacity, ",");
        }
        Value_ToString(cursor, block, capacity, &a->rows[r].cells[c]);
      }
      Text_AppendGrow(cursor, block, capacity, " }, ");
    }
    // The stamp comes from this array's own visit; g_visit.stamp has moved on with the cells.
    a->visitStamp = stamp;
  }
  Text_AppendGrow(cursor, block, capacity, " }");
}

void AppendObjectText(char** cursor, char** block, size_t* capacity, KWObjectBase* o, uint32_t stamp) {
  if (o == nullptr) {
    Text_AppendGrow(cursor, block, capacity, "null");
    return;
  }
  // An object already being printed adds nothing at all, unlike an array, which still gets its
  // braces.
  if (*ObjectStampSlot(o) >= g_visit.threshold) return;
  *ObjectStampSlot(o) = kInProgress;

  RValue function;
  function.v64 = 0;
  function.flags = 0;
  function.kind = VALUE_UNSET;
  JS_GetProperty(o, &function, "toString");
  if (JS_IsCallable(&function)) {
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    JS_CallIfFunction(o, nullptr, &function, 0, nullptr, &result);
    // A toString result of another kind is dropped without an error, and an object without a
    // callable toString contributes no text.
    if (result.Kind() == VALUE_STRING) {
      const char* text = Value_GetText(&result);
      if (text != nullptr) Text_AppendGrow(cursor, block, capacity, text);
    }
    // Released after the append, since text may belong to the result.
    Value_Free(&result);
  }
  Value_Free(&function);
  // The vector may have grown while toString ran: look the slot up again.
  *ObjectStampSlot(o) = stamp;
}

void AppendFormatted(char** cursor, char** block, size_t* capacity, const char* format, const void* p) {
  char scratch[256];
  std::snprintf(scratch, sizeof scratch, format, p);
  Text_AppendGrow(cursor, block, capacity, scratch);
}

void AppendInteger(char** cursor, char** block, size_t* capacity, int64_t v) {
  char scratch[256];
  // to_chars writes no terminator, so one byte is held back for it.
  const std::to_chars_result res = std::to_chars(scratch, scratch + sizeof scratch - 1, v);
  *res.ptr = '\0';
  Text_AppendGrow(cursor, block, capacity, scratch);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int32_t Real_TruncInt32(double d) {
  // Written so that NaN fails both comparisons.
  if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
  return INT32_MIN;
}

// Clamps instead: 3e9 gives 2147483647 here but INT32_MIN from Real_TruncInt32, and NaN gives 0.
int32_t Real_HoldInt32(double d) {
  if (d != d) return 0;
  if (d <= -2147483648.0) return INT32_MIN;
  if (d >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(d);
}

int64_t Real_TruncInt64(double d) {
  // Both bounds are powers of two that a double holds exactly. The upper one is excluded because
  // 2^63 does not fit; NaN fails the test and yields INT64_MIN.
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
  return INT64_MIN;
}

const char* Value_KindName(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_REAL: return "number";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_VEC3: return "vec3";
    case VALUE_UNDEFINED: return "undefined";
    // The null test comes first, so JS_IsCallable is not asked about an empty object value.
    case VALUE_OBJECT: return v->obj != nullptr && JS_IsCallable(v) ? "method" : "object";
    case VALUE_INT32: return "int32";
    case VALUE_VEC4: return "vec4";
    case VALUE_VEC44: return "vec44";
    case VALUE_INT64: return "int64";
    case VALUE_ACCESSOR: return "accessor";
    case VALUE_NULL: return "null";
    case VALUE_BOOL: return "bool";
    case VALUE_ITERATOR: return "iterator";
    default: return "unknown";
  }
}

// ---------------------------------------------------------------------------------------------
// Converters of compiled code. An array value stands for its element [0][0].

namespace {

// Repeats while the element is itself an array. The result points at an existing value, so callers
// do not free it.
RValue* ScalarOf(RValue* v) {
  while (v->Kind() == VALUE_ARRAY) v = Array_GetElementForWrite(v, 0);
  return v;
}

// `what` names the wanted type in the message.
void RaiseNotConvertible(const char* what, uint32_t kind) {
  if (kind == VALUE_UNSET) {
    Error_Raise("%s argument is unset", what);
  } else {
    Error_Raise("%s argument incorrect type %d", what, static_cast<int>(kind));
  }
}

}  // namespace

double Value_GetReal(RValue* v) {
  v = ScalarOf(v);
  const uint32_t kind = v->Kind();
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->real;
    case VALUE_STRING: {
      const char* text = Value_GetText(v);
      // Text without a leading number reads as 0 and raises nothing; "12abc" gives 12.
      return text != nullptr ? ParseLeadingReal(text) : 0.0;
    }
    case VALUE_UNDEFINED: return 0.0;
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<double>(v->v64);
    default: RaiseNotConvertible("REAL", kind); return 0.0;
  }
}

intptr_t Value_GetPtr(RValue* v) {
  v = ScalarOf(v);
  const uint32_t kind = v->Kind();
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<intptr_t>(Real_TruncInt64(v->real));
    case VALUE_STRING: {
      const char* text = Value_GetText(v);
      // Text is read as hexadecimal with or without the prefix, so "10" means 16 and "ff" means
      // 255.
      return text != nullptr ? static_cast<intptr_t>(ParseLeadingInt(text, true)) : 0;
    }
    case VALUE_PTR: return reinterpret_cast<intptr_t>(v->ptr);
    case VALUE_UNDEFINED: return 0;
    case VALUE_OBJECT: return reinterpret_cast<intptr_t>(v->obj);
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<intptr_t>(v->v64);
    default: RaiseNotConvertible("PTR", kind); return 0;
  }
}

int64_t Value_GetInt64(RValue* v) {
  v = ScalarOf(v);
  const uint32_t kind = v->Kind();
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: return Real_TruncInt64(v->real);
    case VALUE_STRING: {
      const char* text = Value_GetText(v);
      // Text is read as a decimal integer: "2.9" gives 2, and "0x10" gives 0 because reading stops
      // at the x.
      return text != nullptr ? ParseLeadingInt(text, false) : 0;
    }
    case VALUE_PTR: return static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr));
    case VALUE_UNDEFINED: return 0;
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return v->v64;
    default: RaiseNotConvertible("I64", kind); return 0;
  }
}

int32_t Value_GetInt32(RValue* v) {
  v = ScalarOf(v);
  const uint32_t kind = v->Kind();
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: return Real_TruncInt32(v->real);
    case VALUE_STRING: {
      const char* text = Value_GetText(v);
      // Text clamps while an int64 value keeps its low 32 bits: "4294967297" gives 2147483647, the
      // int64 of that number gives 1.
      return text != nullptr ? SaturateInt32(ParseLeadingInt(text, false)) : 0;
    }
    case VALUE_PTR: return LowWord(static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr)));
    case VALUE_UNDEFINED: return 0;
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return LowWord(v->v64);
    default: RaiseNotConvertible("I32", kind); return 0;
  }
}

bool Value_GetBool(RValue* v) {
  v = ScalarOf(v);
  const uint32_t kind = v->Kind();
  switch (kind) {
    case VALUE_REAL:
    // Exactly 0.5 is false and so are negative numbers. Text follows the same rule, so "1" is true
    // and "true", having no leading number, is false.
    case VALUE_BOOL: return v->real > 0.5;
    case VALUE_STRING: {
      const char* text = Value_GetText(v);
      return text != nullptr && ParseLeadingReal(text) > 0.5;
    }
    case VALUE_PTR: return reinterpret_cast<intptr_t>(v->ptr) > 0;
    case VALUE_UNDEFINED: return false;
    case VALUE_INT32: return v->v32 > 0;
    case VALUE_INT64: return v->v64 > 0;
    default: RaiseNotConvertible("bool", kind); return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Builtin-argument getters.

double Arg_GetRealOfAnyKind(const RValue* args, int32_t i) {
  const RValue* a = &args[i];
  switch (a->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return std::isfinite(a->real) ? a->real : 0.0;
    case VALUE_STRING:
    case VALUE_OBJECT: return JsNumber(a);
    case VALUE_INT32: return a->v32;
    case VALUE_INT64: return static_cast<double>(a->v64);
    default: ArgTypeError(args, i, "Number (KWGR)"); return 0.0;
  }
}

// Strings and objects are not converted here, as they are in Arg_GetRealOfAnyKind; they raise the
// type error.
float Arg_GetFloat(const RValue* args, int32_t i) {
  const RValue* a = &args[i];
  switch (a->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return std::isfinite(a->real) ? DoubleToFloat(a->real) : 0.0f;
    case VALUE_INT32: return static_cast<float>(a->v32);
    case VALUE_INT64: return static_cast<float>(a->v64);
    default: ArgTypeError(args, i, "Number (KWGF)"); return 0.0f;
  }
}

int32_t Arg_GetInt32(const RValue* args, int32_t i) {
  const RValue* a = &args[i];
  double d;
  switch (a->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: d = a->real; break;
    case VALUE_STRING:
    case VALUE_OBJECT: d = JsNumber(a); break;
    case VALUE_INT32: return a->v32;
    case VALUE_INT64: return LowWord(a->v64);
    default: ArgTypeError(args, i, "Number (KWGI32)"); return 0;
  }
  // Infinity and NaN give 0, whereas a finite number out of range, such as 3e9, gives INT32_MIN.
  return std::isfinite(d) ? Real_TruncInt32(d) : 0;
}

uint32_t Arg_GetUInt32(const RValue* args, int32_t i) {
  const RValue* a = &args[i];
  double d;
  switch (a->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: d = a->real; break;
    case VALUE_STRING:
    case VALUE_OBJECT: d = JsNumber(a); break;
    case VALUE_INT32: return static_cast<uint32_t>(a->v32);
    case VALUE_INT64: return static_cast<uint32_t>(static_cast<uint64_t>(a->v64));
    default: ArgTypeError(args, i, "Number (KWGU32)"); return 0;
  }
  // Going through int64 keeps the low 32 bits, so -1 becomes 4294967295 and 4294967301 becomes 5.
  return std::isfinite(d) ? static_cast<uint32_t>(static_cast<uint64_t>(Real_TruncInt64(d))) : 0u;
}

int64_t Arg_GetInt64(const RValue* args, int32_t i) {
  const RValue* a = &args[i];
  double d;
  switch (a->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: d = a->real; break;
    case VALUE_STRING:
    case VALUE_OBJECT: d = JsNumber(a); break;
    case VALUE_INT32: return a->v32;
    case VALUE_INT64: return a->v64;
    default: ArgTypeError(args, i, "Number"); return 0;
  }
  return std::isfinite(d) ? Real_TruncInt64(d) : 0;
}

bool Arg_GetBool(const RValue* args, int32_t i) {
  const RValue* a = &args[i];
  switch (a->Kind()) {
    // A real needs more than 0.5 to be true, while a bool counts as true for whatever is not zero.
    case VALUE_REAL: return a->real > 0.5;
    case VALUE_BOOL: return a->real != 0.0;
    case VALUE_INT32: return a->v32 > 0;
    case VALUE_INT64: return a->v64 > 0;
    default: ArgTypeError(args, i, "Number (KWGB)"); return false;
  }
}

// The fallback is -1 here rather than 0, and a bool is refused along with strings and objects.
intptr_t Arg_GetPtrOrInt(const RValue* args, int32_t i) {
  const RValue* a = &args[i];
  switch (a->Kind()) {
    case VALUE_REAL: return static_cast<intptr_t>(Real_TruncInt64(a->real));
    case VALUE_INT32: return a->v32;
    case VALUE_INT64: return static_cast<intptr_t>(a->v64);
    case VALUE_PTR: return reinterpret_cast<intptr_t>(a->ptr);
    default: ArgTypeError(args, i, "Number or Pointer"); return -1;
  }
}

const char* Arg_GetString(const RValue* args, int32_t i) {
  const RValue* a = &args[i];
  switch (a->Kind()) {
    // This text does not enter the scratch, so ArgScratch_Release leaves it alone. Converted text
    // lasts until the scratch is released down to a mark below its position.
    case VALUE_STRING: return Value_GetText(a);
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_OBJECT: {
      size_t capacity = 16;
      char* block = static_cast<char*>(Memory_Alloc(capacity));
      // Terminated at once, because some conversions append nothing and the caller must still get
      // an empty string.
      block[0] = '\0';
      char* cursor = block;
      Value_ToString(&cursor, &block, &capacity, a);
      // Pushed after the conversion, when growth can no longer move the block.
      ArgScratch_Push(block);
      return block;
    }
    default: ArgTypeError(args, i, "String (KWGS)"); return nullptr;
  }
}

// Frees from the newest back to the mark. A mark at or above the count frees nothing, and a
// negative one empties the scratch.
void ArgScratch_Release(int32_t mark) {
  if (mark < 0) mark = 0;
  while (g_ArgScratchCount > mark) Memory_Free(g_argScratch[--g_ArgScratchCount]);
}

// ---------------------------------------------------------------------------------------------
// Text.

void Text_AppendGrow(char** cursor, char** block, size_t* capacity, const char* text) {
  // Saved as an offset because reallocation may move the block and leave the cursor pointing at
  // old memory. For the same reason text must not lie inside the block.
  const size_t offset = static_cast<size_t>(*cursor - *block);
  const size_t length = std::strlen(text);
  const size_t needed = offset + length + 1;
  if (*capacity < needed) {
    // With capacity 16, offset 10 and 10 more characters, 21 bytes are needed and doubling to 32
    // suffices; with 40 more, 51 are needed and the block grows to 52.
    const size_t grown = *capacity * 2 > needed + 1 ? *capacity * 2 : needed + 1;
    *block = static_cast<char*>(Memory_Realloc(*block, grown));
    *capacity = grown;
    *cursor = *block + offset;
  }
  std::memcpy(*cursor, text, length + 1);
  *cursor += length;
}

void Value_ToString(char** cursor, char** block, size_t* capacity, const RValue* v) {
  const uint32_t stamp = ++g_visit.stamp;
  // Set by the outermost call only. A conversion started from an object's toString sees a depth
  // above 0 and keeps the threshold, so the objects still being printed remain closed.
  if (g_visit.depth == 0) g_visit.threshold = stamp;
  ++g_visit.depth;

  switch (v->Kind()) {
    case VALUE_REAL: AppendNumberText(cursor, block, capacity, v->real); break;
    case VALUE_STRING: {
      const char* text = Value_GetText(v);
      if (text != nullptr) Text_AppendGrow(cursor, block, capacity, text);
      break;
    }
    case VALUE_ARRAY: AppendArrayText(cursor, block, capacity, v->arr, stamp); break;
    case VALUE_PTR: AppendFormatted(cursor, block, capacity, "%p", v->ptr); break;
    case VALUE_UNDEFINED: Text_AppendGrow(cursor, block, capacity, "undefined"); break;
    case VALUE_OBJECT: AppendObjectText(cursor, block, capacity, v->obj, stamp); break;
    case VALUE_INT32: AppendInteger(cursor, block, capacity, v->v32); break;
    case VALUE_INT64: AppendInteger(cursor, block, capacity, v->v64); break;
    case VALUE_BOOL: Text_AppendGrow(cursor, block, capacity, v->real == 0.0 ? "0" : "1"); break;
    case VALUE_UNSET: Error_Raise("STRING argument is unset"); break;
    // Kinds not listed, such as null and the vectors, add no text.
    default: break;
  }

  // The stamps must survive nested conversions, which would otherwise forget the objects in
  // progress.
  if (--g_visit.depth == 0) g_objectStamps.clear();
}

void StringBuilder_AppendValue(StringBuilder* builder, const RValue* v) {
  // The value is written to a block of its own, which Value_ToString may move as it grows, and is
  // then copied into the builder and freed.
  size_t capacity = 256;
  char* block = static_cast<char*>(Memory_Alloc(capacity));
  block[0] = '\0';
  char* cursor = block;
  Value_ToString(&cursor, &block, &capacity, v);
  StringBuilder_Append(builder, block);
  Memory_Free(block);
}
