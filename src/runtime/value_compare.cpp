/*
 * Compares two script values by their pair of kinds and gives -1, 0 or 1. Pairs of reals and bools
 * are settled first, from the double payload and within epsilon. Other numeric pairs reduce to a
 * signed difference: in float with epsilon for a real against a 32-bit integer, in wrapping
 * integers without epsilon for the rest. Strings, arrays, pointers and undefined match only their
 * own kind, and a pair left over gets a fixed unequal result.
 */
#include "runtime/value_compare.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/convert.h"
#include "runtime/value.h"

namespace {

int32_t SignOf64(int64_t d) { return d == 0 ? 0 : (d < 0 ? -1 : 1); }
int32_t SignOf32(int32_t d) { return d == 0 ? 0 : (d < 0 ? -1 : 1); }

// Differences wrap in two's complement of their width.
int32_t Diff64(int64_t a, int64_t b) {
  return SignOf64(static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)));
}
int32_t Diff32(int32_t a, int32_t b) {
  // The unsigned subtraction avoids signed overflow: -2147483648 against 1 wraps to 2147483647 and
  // gives 1.
  return SignOf32(static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
}

int32_t CompareWithin(double d, double epsilon) {
  // The bound is inclusive: 1.5 against 1.0 with epsilon 0.5 is equal.
  if (epsilon >= std::fabs(d)) return 0;
  return d < 0 ? -1 : 1;  // a NaN difference gives 1
}

bool IsRealOrBool(uint32_t k) { return k == VALUE_REAL || k == VALUE_BOOL; }

int32_t CompareStrings(const RValue* a, const RValue* b) {
  // A missing record equals nothing, not even another missing one; a record with null text equals
  // empty text.
  if (a->str == nullptr || b->str == nullptr) return 1;
  const char* ta = a->str->m_text;
  const char* tb = b->str->m_text;
  if (ta != nullptr && tb != nullptr) {
    const int c = std::strcmp(ta, tb);  // strcmp compares as unsigned char
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
  }
  const char* other = ta != nullptr ? ta : tb;
  return (other == nullptr || other[0] == '\0') ? 0 : 1;
}

}  // namespace

int32_t Value_Compare(const RValue* a, const RValue* b, double epsilon) {
  const uint32_t ka = a->Kind();
  const uint32_t kb = b->Kind();
  if (IsRealOrBool(ka) && IsRealOrBool(kb)) return CompareWithin(a->real - b->real, epsilon);
  switch (ka) {
    case VALUE_REAL:
      if (kb == VALUE_INT32) {
        // Float holds 24 significant bits, so the integer 16777217 becomes 16777216 and equals
        // that real.
        const float d = static_cast<float>(a->real) - static_cast<float>(b->v32);
        return CompareWithin(d, epsilon);
      }
      if (kb == VALUE_INT64) return Diff64(Real_TruncInt64(a->real), b->v64);
      break;
    case VALUE_BOOL:
      if (kb == VALUE_INT32) return Diff32(Real_TruncInt32(a->real), b->v32);
      if (kb == VALUE_INT64) return Diff64(Real_TruncInt64(a->real), b->v64);
      break;
    case VALUE_INT32:
      if (kb == VALUE_REAL) {
        const float d = static_cast<float>(a->v32) - static_cast<float>(b->real);
        return CompareWithin(d, epsilon);
      }
      if (kb == VALUE_BOOL) return Diff32(a->v32, Real_TruncInt32(b->real));
      if (kb == VALUE_INT32) return Diff32(a->v32, b->v32);
      if (kb == VALUE_INT64) return Diff64(a->v32, b->v64);
      break;
    case VALUE_INT64:
      if (kb == VALUE_REAL || kb == VALUE_BOOL) return Diff64(a->v64, Real_TruncInt64(b->real));
      if (kb == VALUE_INT32) return Diff64(a->v64, b->v32);
      if (kb == VALUE_INT64) return Diff64(a->v64, b->v64);
      break;
    case VALUE_STRING:
      if (kb == VALUE_STRING) return CompareStrings(a, b);
      break;
    case VALUE_ARRAY:
      // Identity, not contents: separate arrays with the same cells differ, and so do two null
      // arrays.
      if (kb == VALUE_ARRAY) return (a->arr != nullptr && a->arr == b->arr) ? 0 : 1;
      break;
    case VALUE_PTR:
      if (kb == VALUE_PTR) {
        const uintptr_t pa = reinterpret_cast<uintptr_t>(a->ptr);
        const uintptr_t pb = reinterpret_cast<uintptr_t>(b->ptr);
        if (pa == pb) return 0;
        return pa < pb ? 1 : -1;
      }
      break;
    case VALUE_UNDEFINED:
      if (kb == VALUE_UNDEFINED) return 0;
      break;
    default:
      break;
  }
  // Unmatched kinds are never equal: a real on the left gives -1, any other kind 1.
  return ka == VALUE_REAL ? -1 : 1;
}
