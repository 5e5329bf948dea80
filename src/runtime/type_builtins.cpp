#include "runtime/type_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/builtin_kit.h"
#include "runtime/math_builtins.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"
#include "runtime/value_compare.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Kind tests and conversions. The tests compare the whole kind word: a marked value is none of them.

template <uint32_t Kind>
RZL_BUILTIN(F_IsKind) {
  Result_Real(result, args[0].kind == Kind ? 1.0 : 0.0);
}

RZL_BUILTIN(F_Typeof) {
  Result_Real(result, 0);
  Result_String(result, Value_KindName(&args[0]));
}

// The converters may make element [0][0] of an array or copy it on write: they work on a counted
// copy, never on the handler's bit copy of the caller's value.
template <typename T>
T ConvertCopy(const RValue* arg, T (*convert)(RValue*)) {
  RValue tmp;
  tmp.v64 = 0;
  Value_Copy(&tmp, arg);
  const T value = convert(&tmp);
  Value_Free(&tmp);
  return value;
}

RZL_BUILTIN(F_Real) {
  Result_Real(result, 0);
  const double d = args[0].Kind() == VALUE_REAL ? args[0].real : ConvertCopy(&args[0], Value_GetReal);
  Result_Real(result, d);
}

RZL_BUILTIN(F_Bool) {
  Result_Real(result, 0);
  Result_BoolValue(result, ConvertCopy(&args[0], Value_GetBool));
}

RZL_BUILTIN(F_Int64) {
  Result_Real(result, 0);
  Result_Int64(result, ConvertCopy(&args[0], Value_GetInt64));
}

RZL_BUILTIN(F_Ptr) {
  Result_Real(result, 0);
  Result_Pointer(result, reinterpret_cast<void*>(ConvertCopy(&args[0], Value_GetPtr)));
}

// ---------------------------------------------------------------------------------------------
// Array access through the handler's bit copies of the arguments.

bool IsArrayWord(const RValue& v) { return v.kind == VALUE_ARRAY; }

// Value_GetIndexed, except that the bit copy, which dies with the call, never stays the owner.
bool ReadElement(RValue* dst, RValue* arrayArg, int32_t index) {
  ValueArray* a = arrayArg->arr;
  const bool ownerless = a != nullptr && a->owner == nullptr;
  const bool inRange = Value_GetIndexed(dst, arrayArg, index);
  if (ownerless && a->owner == arrayArg) a->owner = nullptr;
  return inRange;
}

// The checks of the set builtins: the exact count and an array with storage as argument 0. A
// missing array is never made here: it would belong to the bit copy and be lost.
bool SetArgumentsOk(int32_t argc, const RValue* args, int32_t expected, const char* takes, const char* notArray) {
  const bool isArray = argc >= 1 && IsArrayWord(args[0]);
  if (argc == expected && isArray && args[0].arr != nullptr) return true;
  Error_Raise("%s", (argc < 1 || isArray) ? takes : notArray);
  return false;
}

bool SetOk(int32_t argc, const RValue* args) {
  return SetArgumentsOk(argc, args, 3, "array_set :: takes 3 arguments", "array_set :: argument 0 is not an array");
}

bool Set2DOk(int32_t argc, const RValue* args) {
  return SetArgumentsOk(argc, args, 4, "array_set_2d :: takes 4 arguments",
                        "array_set_2d :: argument 0 is not an array");
}

int32_t Index2D(const RValue* args) { return ArrayIndex_Make(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)); }

RZL_BUILTIN(F_ArrayLength1D) {
  Result_Real(result, 0);
  const ValueArray* a = IsArrayWord(args[0]) ? args[0].arr : nullptr;
  if (a != nullptr && a->rowCount > 0) Result_Real(result, a->rows[0].length);
}

RZL_BUILTIN(F_ArrayLength2D) {
  Result_Real(result, 0);
  if (argc < 2) return;
  const ValueArray* a = IsArrayWord(args[0]) ? args[0].arr : nullptr;
  if (a == nullptr) return;
  const int32_t row = Arg_GetInt32(args, 1);
  if (row >= 0 && row < a->rowCount) Result_Real(result, a->rows[row].length);
}

RZL_BUILTIN(F_ArrayHeight2D) {
  Result_Real(result, 0);
  if (argc != 1 || !IsArrayWord(args[0]) || args[0].arr == nullptr) return;
  Result_Real(result, args[0].arr->rowCount);
}

RZL_BUILTIN(F_ArrayGet) {
  if (!IsArrayWord(args[0])) return;
  const int32_t index = Arg_GetInt32(args, 1);
  if (ReadElement(&result, &args[0], index)) return;
  ArrayIndexFault.flag = 0;
  Error_Raise("array_get :: Index [%d,%d] out of range [%d,%d]", ArrayIndexFault.row, ArrayIndexFault.column,
              ArrayIndexFault.rowCount, ArrayIndexFault.rowLength);
}

RZL_BUILTIN(F_ArraySet) {
  if (!SetOk(argc, args)) return;
  Array_SetElement(&args[0], &args[2], Arg_GetInt32(args, 1));
}

// The result is taken before the write: the value may live in the cell the write replaces.
RZL_BUILTIN(F_ArraySetPre) {
  if (!SetOk(argc, args)) return;
  const int32_t index = Arg_GetInt32(args, 1);
  Result_Copy(result, &args[2]);
  Array_SetElement(&args[0], &args[2], index);
}

RZL_BUILTIN(F_ArraySetPost) {
  if (!SetOk(argc, args)) return;
  const int32_t index = Arg_GetInt32(args, 1);
  ReadElement(&result, &args[0], index);
  Array_SetElement(&args[0], &args[2], index);
}

RZL_BUILTIN(F_ArrayGet2D) {
  if (argc != 3 || !IsArrayWord(args[0]) || args[0].arr == nullptr) return;
  ReadElement(&result, &args[0], Index2D(args));
}

RZL_BUILTIN(F_ArraySet2D) {
  if (!Set2DOk(argc, args)) return;
  Array_SetElement(&args[0], &args[3], Index2D(args));
}

RZL_BUILTIN(F_ArraySet2DPre) {
  if (!Set2DOk(argc, args)) return;
  const int32_t index = Index2D(args);
  Result_Copy(result, &args[3]);
  Array_SetElement(&args[0], &args[3], index);
}

RZL_BUILTIN(F_ArraySet2DPost) {
  if (!Set2DOk(argc, args)) return;
  const int32_t index = Index2D(args);
  ReadElement(&result, &args[0], index);
  Array_SetElement(&args[0], &args[3], index);
}

// array_equals: rows compared one by one, elements by the values' three-way comparison.

bool ArraysEqual(const ValueArray* a, const ValueArray* b, double epsilon) {
  const int32_t rowsA = a != nullptr ? a->rowCount : 0;
  const int32_t rowsB = b != nullptr ? b->rowCount : 0;
  if (rowsA != rowsB) return false;
  for (int32_t r = 0; r < rowsA; ++r) {
    const ArrayRow& ra = a->rows[r];
    const ArrayRow& rb = b->rows[r];
    if (ra.length != rb.length) return false;
    for (int32_t c = 0; c < ra.length; ++c) {
      if (Value_Compare(&ra.cells[c], &rb.cells[c], epsilon) != 0) return false;
    }
  }
  return true;
}

RZL_BUILTIN(F_ArrayEquals) {
  Result_Real(result, 0);
  if (argc != 2) {
    Error_Raise("array_equals :: takes 2 arguments");
    return;
  }
  if (args[0].Kind() != VALUE_ARRAY || args[1].Kind() != VALUE_ARRAY) {
    Error_Raise("%s", IsArrayWord(args[0]) ? "array_equals :: argument 1 is not an array"
                                           : "array_equals :: argument 0 is not an array");
    return;
  }
  Result_BoolValue(result, ArraysEqual(args[0].arr, args[1].arr, g_MathEpsilon));
}

// ---------------------------------------------------------------------------------------------
// array_create and array_copy.

// The same bound as element writes: cell blocks stay below 2 GiB.
constexpr int64_t kMaxCellBytes = 0x7FFFFFFF;

// Row 0 is filled directly: an ArrayIndex would carry element 32000 and above into later rows.
RZL_BUILTIN(F_ArrayCreate) {
  Result_NewArray(result);
  const int32_t size = argc >= 1 ? Arg_GetInt32(args, 0) : 0;
  if (size < 1) return;
  if (int64_t{size} * static_cast<int64_t>(sizeof(RValue)) > kMaxCellBytes) {
    Error_Raise("array too large: %lld cells", static_cast<long long>(size));
    return;
  }
  Memory_PushTag("Array Set Value");
  auto* cells = static_cast<RValue*>(Memory_Alloc(static_cast<size_t>(size) * sizeof(RValue)));
  std::memset(cells, 0, static_cast<size_t>(size) * sizeof(RValue));  // all the number 0
  auto* rows = static_cast<ArrayRow*>(Memory_Alloc(sizeof(ArrayRow)));
  Memory_PopTag();
  rows[0].length = size;
  rows[0].cells = cells;
  ValueArray* a = result.arr;
  a->rows = rows;
  a->rowCount = 1;
  if (argc >= 2) {
    // Last to first, so an ownerless array value is owned by the last cell.
    for (int32_t k = size - 1; k >= 0; --k) Value_Copy(&cells[k], &args[1]);
  }
}

RZL_BUILTIN(F_ArrayCopy) {
  if (argc != 5) {
    Error_Raise("array_copy :: takes 5 arguments");
    return;
  }
  if (args[0].Kind() != VALUE_ARRAY || args[2].Kind() != VALUE_ARRAY) {
    Error_Raise("%s", IsArrayWord(args[0]) ? "array_copy :: argument 2 is not an array"
                                           : "array_copy :: argument 0 is not an array");
    return;
  }
  const int64_t d = Arg_GetInt32(args, 1);
  const int64_t s = Arg_GetInt32(args, 3);
  const int64_t n = Arg_GetInt32(args, 4);
  const ValueArray* source = args[2].arr;
  // A destination without storage cannot take elements: storage made here would belong to the bit copy.
  if (n <= 0 || source == nullptr || args[0].arr == nullptr) return;

  // Only indices that can name a source element are visited: 0 up to the last reachable one.
  const int64_t lastIndex = std::min<int64_t>(int64_t{source->rowCount} * kArrayRowStride - 1, INT32_MAX);
  const int64_t kLow = std::max<int64_t>(0, -s);
  const int64_t kHigh = std::min<int64_t>(n - 1, lastIndex - s);
  // Within one array the copy runs away from the overlap, so each source element is read before a
  // write can replace it: last to first towards a higher index, first to last towards a lower one.
  auto copyOne = [&](int64_t k) {
    const int64_t to = d + k;
    if (to < INT32_MIN || to > INT32_MAX) return;
    const RValue* cell = Array_ElementPtr(&args[2], static_cast<int32_t>(s + k));
    if (cell != nullptr) Array_SetElement(&args[0], cell, static_cast<int32_t>(to));
  };
  if (args[0].arr == source && d < s) {
    for (int64_t k = kLow; k <= kHigh; ++k) copyOne(k);
  } else {
    for (int64_t k = kHigh; k >= kLow; --k) copyOne(k);
  }
}

}  // namespace

void Type_RegisterFunctions() {
  static const BuiltinRow kEntries[] = {
      {"is_real", F_IsKind<VALUE_REAL>, 1, 0},
      {"is_string", F_IsKind<VALUE_STRING>, 1, 0},
      {"is_array", F_IsKind<VALUE_ARRAY>, 1, 0},
      {"is_ptr", F_IsKind<VALUE_PTR>, 1, 0},
      {"is_vec3", F_IsKind<VALUE_VEC3>, 1, 0},
      {"is_undefined", F_IsKind<VALUE_UNDEFINED>, 1, 0},
      {"is_int32", F_IsKind<VALUE_INT32>, 1, 0},
      {"is_vec4", F_IsKind<VALUE_VEC4>, 1, 0},
      {"is_matrix", F_IsKind<VALUE_VEC44>, 1, 0},
      {"is_int64", F_IsKind<VALUE_INT64>, 1, 0},
      {"is_bool", F_IsKind<VALUE_BOOL>, 1, 0},
      {"typeof", F_Typeof, 1, 0},
      {"real", F_Real, 1, 0},
      {"bool", F_Bool, 1, 0},
      {"int64", F_Int64, 1, 0},
      {"ptr", F_Ptr, 1, 0},
      {"array_length_1d", F_ArrayLength1D, 1, 0},
      {"array_length_2d", F_ArrayLength2D, 2, 0},
      {"array_height_2d", F_ArrayHeight2D, 1, 0},
      {"array_get", F_ArrayGet, 2, 0},
      {"array_set", F_ArraySet, 3, 0},
      {"array_set_pre", F_ArraySetPre, 3, 0},
      {"array_set_post", F_ArraySetPost, 3, 0},
      {"array_get_2D", F_ArrayGet2D, 2, 0},
      {"array_set_2D", F_ArraySet2D, 3, 0},
      {"array_set_2D_pre", F_ArraySet2DPre, 3, 0},
      {"array_set_2D_post", F_ArraySet2DPost, 3, 0},
      {"array_equals", F_ArrayEquals, 2, 0},
      {"array_create", F_ArrayCreate, -1, 0},
      {"array_copy", F_ArrayCopy, 5, 0},
  };
  Builtin_AddRows(kEntries);
}
