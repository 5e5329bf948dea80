/*
 * Carries out script arithmetic on tagged values. In the assigning forms the left operand's kind
 * chooses the rule and the right operand is converted to suit, except that multiplying or dividing
 * an integer can change its kind. The three-operand forms copy the left value, apply an assigning
 * form to the copy and store it in the result. Strings can only be joined to strings, and long
 * joined texts are extended in place when nothing else holds them. Failures go through
 * Error_Raise, after which the code still finishes in an orderly way in case that call returns.
 */
#include "runtime/operators.h"

#include <cmath>
#include <cstring>

#include "runtime/containers.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace {

// Script integers wrap as two's complement; unsigned arithmetic keeps that free of undefined
// behaviour.
int32_t Wrap32(uint32_t v) { return static_cast<int32_t>(v); }
int64_t Wrap64(uint64_t v) { return static_cast<int64_t>(v); }
// INT32_MAX + 1 becomes INT32_MIN here, where the plain signed sum would be undefined.
int32_t Add32(int32_t a, int32_t b) { return Wrap32(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Sub32(int32_t a, int32_t b) { return Wrap32(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// Only the low 32 bits survive: 65536 * 65536 gives 0.
int32_t Mul32(int32_t a, int32_t b) { return Wrap32(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int64_t Add64(int64_t a, int64_t b) { return Wrap64(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t Sub64(int64_t a, int64_t b) { return Wrap64(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t Mul64(int64_t a, int64_t b) { return Wrap64(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

constexpr const char kDivideByZero[] = "DoDiv :: Divide by zero";
constexpr const char kDivideOverflow[] = "DoDiv :: Integer division overflow";

// Integer division that the hardware would trap on is a script error instead; false leaves the
// dividend alone.
bool Div32(int32_t a, int32_t b, int32_t* q) {
  if (b == 0) {
    Error_Raise("%s", kDivideByZero);
    return false;
  }
  // The true quotient, 2147483648, is one more than an int32_t can hold. Other divisions truncate
  // toward zero, so -7 / 2 gives -3.
  if (a == INT32_MIN && b == -1) {
    Error_Raise("%s", kDivideOverflow);
    return false;
  }
  *q = a / b;
  return true;
}

bool Div64(int64_t a, int64_t b, int64_t* q) {
  if (b == 0) {
    Error_Raise("%s", kDivideByZero);
    return false;
  }
  if (a == INT64_MIN && b == -1) {
    Error_Raise("%s", kDivideOverflow);
    return false;
  }
  *q = a / b;
  return true;
}

bool IsNumberKind(uint32_t kind) {
  // These kinds get the "unable to add a number to string" message when added to a string; others
  // get the general type error.
  return kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

double RightReal(RValue* b) { return b->Kind() == VALUE_REAL ? b->real : Value_GetReal(b); }

void SetKind(RValue* v, uint32_t kind) { v->kind = kind; }

RValue MakeNumber(double d) {
  RValue v;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

RValue CopyOf(const RValue* v) {
  RValue tmp;
  // Zeroing the payload first gives Value_Copy a target without a stray pointer.
  tmp.v64 = 0;
  Value_Copy(&tmp, v);
  return tmp;
}

// Writes the temporary into the result as a copy would and releases it. Plain kinds move; arrays
// and objects go through the copy so that ownership and the collector hook behave as for a copy.
void StoreTemp(RValue* result, RValue* tmp) {
  const uint32_t kind = tmp->Kind();
  if (kind == VALUE_ARRAY || kind == VALUE_OBJECT) {
    Value_Copy(result, tmp);
    Value_Free(tmp);
    return;
  }
  // The bits move, strings included, so whatever the temporary held now belongs to the result and
  // the temporary must not be freed. The result's old content is not released here.
  std::memcpy(result, tmp, sizeof(RValue));
}

// Texts made here carry this tag in their block: their record's length is exact (no zero byte
// inside) and the block may be larger than the text. Only headed blocks carry tags; texts of up to
// 256 bytes live in pool cells and are simply copied.
constexpr uint32_t kJoinedTextTag = 0x4A4F494Eu;
// A text of 255 characters needs 256 bytes with its terminator and fits a cell; one of 256 needs
// 257 and gets a headed block, which can carry the tag.
constexpr size_t kTaggedTextMin = 256;

// a += b in place when a's record has no other holder and its text is a tagged block: the block
// grows by half again when full, so repeated appends copy each byte a constant number of times.
bool AppendInPlace(RValue* a, const RValue* b) {
  SharedString* s = a->str;
  // A second holder would see its text change, so the count must be 1. Appending a string to
  // itself is refused too, because growing frees the very text that b is read from.
  if (s == nullptr || s->m_refCount != 1 || s->m_text == nullptr || b->str == s) return false;
  if (static_cast<size_t>(s->m_length) < kTaggedTextMin) return false;
  if (MemoryManager::BlockTag(s->m_text) != kJoinedTextTag) return false;
  const char* tb = Value_GetText(b);
  const size_t la = static_cast<size_t>(s->m_length);
  const size_t lb = tb != nullptr ? std::strlen(tb) : 0;
  // The length is kept in an int32_t, so a sum that would not fit is left to the ordinary path.
  if (la + lb >= 0x7FFFFFFFu) return false;
  const size_t need = la + lb + 1;
  const size_t room = MemoryManager::BlockCapacity(s->m_text);
  if (need > room) {
    // With 299 characters in a full block of 300 bytes, adding one needs 301 and gets 450, so the
    // next 149 single characters fit without another allocation.
    size_t grown = room + room / 2;
    if (grown < need) grown = need;
    // If growing by half passes the 32-bit limit, the exact need is used, which the test above has
    // already bounded.
    if (grown > 0x7FFFFFFFu) grown = need;
    auto* text = static_cast<char*>(Memory_Alloc(grown));
    // Nothing has been changed yet, so ConcatInto can still try its own way.
    if (text == nullptr) return false;
    std::memcpy(text, s->m_text, la);
    // A new block's tag starts at 0, so without this the next append would fall back to copying
    // the whole text.
    MemoryManager::SetBlockTag(text, kJoinedTextTag);
    Memory_Free(s->m_text);
    s->m_text = text;
  }
  if (lb > 0) std::memcpy(s->m_text + la, tb, lb);
  // The terminator is rewritten on each append, since the copies above leave it out.
  s->m_text[la + lb] = '\0';
  s->m_length = static_cast<int32_t>(la + lb);
  a->flags = 0;
  a->kind = VALUE_STRING;
  return true;
}

void ConcatInto(RValue* a, const RValue* b) {
  // The in-place append is tried first. Otherwise a new record is built from both texts, and a is
  // touched only once that record is complete.
  if (AppendInPlace(a, b)) return;
  const char* ta = Value_GetText(a);
  const char* tb = Value_GetText(b);
  if (ta == nullptr && tb == nullptr) {
    Value_SetString(a, nullptr);
    return;
  }
  const size_t la = ta != nullptr ? std::strlen(ta) : 0;
  const size_t lb = tb != nullptr ? std::strlen(tb) : 0;
  SharedString* s = SharedString_NewOfLength(static_cast<int32_t>(la + lb));
  if (s == nullptr || s->m_text == nullptr) {
    // As an allocation failure of Value_SetString: a string with no text.
    SharedString_Drop(s);
    Value_Free(a);
    a->str = nullptr;
    a->flags = 0;
    a->kind = VALUE_STRING;
    return;
  }
  if (la > 0) std::memcpy(s->m_text, ta, la);
  if (lb > 0) std::memcpy(s->m_text + la, tb, lb);
  s->m_text[la + lb] = '\0';
  // Measured lengths: the text holds no zero byte, so a later += may append to it in place.
  if (la + lb + 1 > kTaggedTextMin) MemoryManager::SetBlockTag(s->m_text, kJoinedTextTag);
  // Only now: b may be a itself.
  Value_Free(a);
  // The new record's reference passes to a, so it is not dropped here.
  a->str = s;
  a->flags = 0;
  a->kind = VALUE_STRING;
}

void SubAssign(RValue* a, RValue* b) {
  // The left kind is kept: an int32 minus a real converts the real to int32 first and stays an
  // int32. Strings have no subtraction and end in the type error.
  switch (a->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: a->real -= RightReal(b); return;
    case VALUE_INT32: {
      const int32_t n = Value_GetInt32(b);
      a->v32 = Sub32(a->v32, n);
      return;
    }
    case VALUE_INT64: {
      const int64_t n = Value_GetInt64(b);
      a->v64 = Sub64(a->v64, n);
      return;
    }
    default: Value_OpTypeError("-=", a, b); return;
  }
}

// The add-a-number rule: an int n is added as it is to integer kinds.
void AddIntTo(RValue* tmp, int32_t n) {
  switch (tmp->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: tmp->real += static_cast<double>(n); return;
    case VALUE_INT32: tmp->v32 = Add32(tmp->v32, n); return;
    case VALUE_INT64: tmp->v64 = Add64(tmp->v64, n); return;
    case VALUE_STRING: Error_Raise("unable to add a number to string"); return;
    // Other kinds pass through unchanged without an error, whereas Value_AddAssign reports them.
    default: return;
  }
}

// The add-a-number rule: a double n is truncated toward zero for integer kinds.
void AddRealTo(RValue* tmp, double n) {
  switch (tmp->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: tmp->real += n; return;
    // Adding 2.9 to 5 gives 7 and adding -2.9 gives 3, because the fraction is dropped before the
    // sum.
    case VALUE_INT32: tmp->v32 = Add32(tmp->v32, Real_TruncInt32(n)); return;
    case VALUE_INT64: tmp->v64 = Add64(tmp->v64, Real_TruncInt64(n)); return;
    case VALUE_STRING: Error_Raise("unable to add a number to string"); return;
    default: return;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void Value_AddAssign(RValue* a, RValue* b) {
  // The left kind decides and is kept, so an int32 plus an int64 stays an int32 and wraps. A bool
  // shares the real path and also keeps its kind: true plus 1.0 holds 2.0.
  switch (a->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: a->real += RightReal(b); return;
    case VALUE_STRING: {
      const uint32_t bk = b->Kind();
      if (bk == VALUE_STRING) {
        ConcatInto(a, b);
      } else if (IsNumberKind(bk)) {
        Error_Raise("unable to add a number to string");
      } else {
        Value_OpTypeError("+=", a, b);
      }
      return;
    }
    case VALUE_INT32: {
      const int32_t n = Value_GetInt32(b);
      a->v32 = Add32(a->v32, n);
      return;
    }
    case VALUE_INT64: {
      const int64_t n = Value_GetInt64(b);
      a->v64 = Add64(a->v64, n);
      return;
    }
    default: Value_OpTypeError("+=", a, b); return;
  }
}

void Value_MulAssign(RValue* a, RValue* b) {
  switch (a->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: a->real *= RightReal(b); return;
    case VALUE_INT32: {
      const int32_t x = a->v32;
      // Unlike addition, a product can change the left kind: an int32 times an int64 becomes an
      // int64, and 3 times the real 0.5 becomes the real 1.5.
      const uint32_t bk = b->Kind();
      if (bk == VALUE_INT32) {
        a->v32 = Mul32(x, b->v32);
      } else if (bk == VALUE_INT64) {
        a->v64 = Mul64(x, b->v64);
        SetKind(a, VALUE_INT64);
      } else {
        const double d = static_cast<double>(x) * Value_GetReal(b);
        a->real = d;
        SetKind(a, VALUE_REAL);
      }
      return;
    }
    case VALUE_INT64: {
      const int64_t x = a->v64;
      const uint32_t bk = b->Kind();
      if (bk == VALUE_INT64) {
        a->v64 = Mul64(x, b->v64);
      } else if (bk == VALUE_INT32) {
        a->v64 = Mul64(x, b->v32);
      } else {
        // Beyond 2^53 a double cannot hold every int64, so large values may be rounded here.
        const double d = static_cast<double>(x) * Value_GetReal(b);
        a->real = d;
        SetKind(a, VALUE_REAL);
      }
      return;
    }
    default: Value_OpTypeError("*=", a, b); return;
  }
}

void Value_DivAssign(RValue* a, RValue* b) {
  switch (a->Kind()) {
    case VALUE_REAL:
    // Real division raises no error for a zero divisor; it follows floating-point rules and gives
    // an infinity or NaN.
    case VALUE_BOOL: a->real /= RightReal(b); return;
    case VALUE_INT32: {
      const int32_t x = a->v32;
      const uint32_t bk = b->Kind();
      // The right kind decides between integer and real division: 7 / 2 gives 3, but 7 / 2.0 gives
      // the real 3.5. If an integer division fails, both value and kind of a stay as they were.
      if (bk == VALUE_INT32) {
        int32_t q;
        if (Div32(x, b->v32, &q)) a->v32 = q;
      } else if (bk == VALUE_INT64) {
        int64_t q;
        // Dividing in 64 bits lets INT32_MIN / -1 succeed with 2147483648. The kind changes only
        // along with the payload.
        if (Div64(x, b->v64, &q)) {
          a->v64 = q;
          SetKind(a, VALUE_INT64);
        }
      } else {
        const double d = static_cast<double>(x) / Value_GetReal(b);
        a->real = d;
        SetKind(a, VALUE_REAL);
      }
      return;
    }
    case VALUE_INT64: {
      const int64_t x = a->v64;
      const uint32_t bk = b->Kind();
      int64_t q;
      if (bk == VALUE_INT64) {
        if (Div64(x, b->v64, &q)) a->v64 = q;
      } else if (bk == VALUE_INT32) {
        // The int32 divisor is widened to 64 bits, so the result stays an int64.
        if (Div64(x, b->v32, &q)) a->v64 = q;
      } else {
        const double d = static_cast<double>(x) / Value_GetReal(b);
        a->real = d;
        SetKind(a, VALUE_REAL);
      }
      return;
    }
    default: Value_OpTypeError("/=", a, b); return;
  }
}

// ---------------------------------------------------------------------------------------------

void Value_Add(RValue* result, RValue* left, RValue* right) {
  // Working on a copy leaves the left operand alone. If the operation raises an error and returns,
  // the result receives the left value unchanged.
  RValue tmp = CopyOf(left);
  Value_AddAssign(&tmp, right);
  StoreTemp(result, &tmp);
}

void Value_Sub(RValue* result, RValue* left, RValue* right) {
  RValue tmp = CopyOf(left);
  SubAssign(&tmp, right);
  StoreTemp(result, &tmp);
}

void Value_Mul(RValue* result, RValue* left, RValue* right) {
  RValue tmp = CopyOf(left);
  Value_MulAssign(&tmp, right);
  StoreTemp(result, &tmp);
}

void Value_Div(RValue* result, RValue* left, RValue* right) {
  RValue tmp = CopyOf(left);
  Value_DivAssign(&tmp, right);
  StoreTemp(result, &tmp);
}

void Value_AddInt(RValue* result, RValue* left, int32_t n) {
  RValue tmp = CopyOf(left);
  // This skips Value_AddAssign: n stays an integer for integer kinds, and kinds that are neither
  // number nor string come back as a plain copy.
  AddIntTo(&tmp, n);
  StoreTemp(result, &tmp);
}

void Value_AddReal(RValue* result, RValue* left, double n) {
  RValue tmp = CopyOf(left);
  AddRealTo(&tmp, n);
  StoreTemp(result, &tmp);
}

void Value_AddFloat(RValue* result, RValue* left, float n) { Value_AddReal(result, left, static_cast<double>(n)); }

void Value_SubReal(RValue* result, RValue* left, double n) {
  // The number goes in as a real right operand, so an integer on the left still yields an integer
  // difference.
  RValue number = MakeNumber(n);
  Value_Sub(result, left, &number);
}

// An int goes the same way as its value as a real (only adding has its own int rule).
void Value_SubInt(RValue* result, RValue* left, int32_t n) { Value_SubReal(result, left, n); }

void Value_MulReal(RValue* result, RValue* left, double n) {
  RValue number = MakeNumber(n);
  Value_Mul(result, left, &number);
}

// Because n travels as a real, an int32 6 times 2 gives the real 12.0, not an integer.
void Value_MulInt(RValue* result, RValue* left, int32_t n) { Value_MulReal(result, left, n); }

void Value_DivReal(RValue* result, RValue* left, double n) {
  // With a real divisor an integer on the left gives a real quotient, and zero raises no script
  // error.
  RValue number = MakeNumber(n);
  Value_Div(result, left, &number);
}

// The forms with the number on the left give a real whatever the right kind is. The right value is
// read before the result is written, so both may be the same variable.
void Value_IntAdd(RValue* result, int32_t n, RValue* right) { *result = MakeNumber(n + Value_GetReal(right)); }
void Value_RealAdd(RValue* result, double n, RValue* right) { *result = MakeNumber(n + Value_GetReal(right)); }
void Value_IntSub(RValue* result, int32_t n, RValue* right) { *result = MakeNumber(n - Value_GetReal(right)); }
void Value_RealSub(RValue* result, double n, RValue* right) { *result = MakeNumber(n - Value_GetReal(right)); }
void Value_IntMul(RValue* result, int32_t n, RValue* right) { *result = MakeNumber(n * Value_GetReal(right)); }
void Value_RealMul(RValue* result, double n, RValue* right) { *result = MakeNumber(n * Value_GetReal(right)); }
void Value_RealDiv(RValue* result, double n, RValue* right) { *result = MakeNumber(n / Value_GetReal(right)); }

void Value_OpTypeError(const char* op, const RValue* left, const RValue* right) {
  StringBuilder lhs;
  StringBuilder rhs;
  StringBuilder_AppendValue(&lhs, left);
  StringBuilder_AppendValue(&rhs, right);
  Error_Raise("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, lhs.m_text != nullptr ? lhs.m_text : "",
              static_cast<int>(left->Kind()), rhs.m_text != nullptr ? rhs.m_text : "",
              static_cast<int>(right->Kind()));
  // The builders' texts are arguments of the error call, so they can be freed only after it.
  StringBuilder_Free(&lhs);
  StringBuilder_Free(&rhs);
}

float Math_FmodFloat(float a, float b) {
  // The remainder takes the sign of a, so -5.5 and 2 give -1.5; a zero b gives NaN.
  return static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(b)));
}
