#include "scriptobj/array_store_methods.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/builtin_kit.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "scriptobj/array_store.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/functions.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/object_model.h"

namespace {

constexpr int32_t kCompareException = -4;
constexpr int32_t kCompareFailed = -5;

bool Stops(int32_t status) { return status == kCompareException || status == kCompareFailed; }

// b when pick is true, else a; by arithmetic, as compilers tend to branch on the plain choice.
int64_t Either(int64_t a, int64_t b, bool pick) { return a ^ ((a ^ b) & -static_cast<int64_t>(pick)); }

struct SortRange {
  int64_t lo;
  int64_t hi;
};

// The quicksort of [lo, hi] with the middle element as pivot, the left part sorted before the
// right one. The pending ranges live on the heap: equal values would otherwise recurse once per
// element. allEqual may answer true only where comparisons have no effect anyone sees; such a range
// is finished by the swaps the partitions would make, without comparing. swap(a, b, really) swaps
// only when really is true, else it writes b over itself; the partition passes its comparison's
// outcome there rather than branching on it, as the outcome is as good as random. (b, not a: the
// partition's a can be the pivot's cell, which the next comparison reads.)
// kBranchy: the partition branches on the outcome instead, for comparisons that cost a call: the
// processor then runs on into the next call while this one's outcome is still open, and the cells
// are stored only when they move.
template <bool kBranchy = false, class Compare, class Swap, class AllEqual>
int32_t QuickSort(int64_t lo, int64_t hi, Compare&& compare, Swap&& swap, AllEqual&& allEqual) {
  std::vector<SortRange> pending{{lo, hi}};
  while (!pending.empty()) {
    const SortRange r = pending.back();
    pending.pop_back();
    if (r.lo >= r.hi) continue;
    if (allEqual(r.lo, r.hi)) {
      for (int64_t l = r.lo; l < r.hi; ++l) swap(l, (l + r.hi) / 2, true);
      continue;
    }
    swap(r.lo, (r.lo + r.hi) / 2, true);
    int64_t j = r.lo;
    for (int64_t i = r.lo + 1; i <= r.hi; ++i) {
      const int32_t s = compare(i, r.lo);
      if (Stops(s)) return s;
      const bool less = s < 0;
      if constexpr (kBranchy) {
        if (less) swap(++j, i, true);
      } else {
        j += static_cast<int64_t>(less);
        swap(j, i, less);
      }
    }
    swap(r.lo, j, true);
    pending.push_back({j + 1, r.hi});
    pending.push_back({r.lo, j - 1});
  }
  return 0;
}

// The text a cell sorts by, or false when it is undefined (which sorts last); 1 or 2 on failure.
int32_t SortText(const RValue* cell, std::string* text, bool* undefined) {
  *undefined = cell->Kind() == VALUE_UNDEFINED;
  if (*undefined) return 0;
  RValue t;
  const int32_t code = F_JS_ToString(&t, cell);
  if (code == 0) {
    const char* s = Value_GetText(&t);
    text->assign(s != nullptr ? s : "");
  }
  Value_Free(&t);
  return code;
}

int32_t CompareTexts(const std::string& x, const std::string& y) {
  const int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

int32_t JS_SortCompareDefault(const RValue* x, const RValue* y) {
  if (x->Kind() == VALUE_UNDEFINED) return 1;
  if (y->Kind() == VALUE_UNDEFINED) return -1;
  std::string tx;
  std::string ty;
  bool ux = false;
  bool uy = false;
  int32_t code = SortText(x, &tx, &ux);
  if (code == 0) code = SortText(y, &ty, &uy);
  if (code != 0) return code == 2 ? kCompareException : kCompareFailed;
  return CompareTexts(tx, ty);
}

bool IsCounted(const RValue* v) { return v->Kind() == VALUE_STRING || v->Kind() == VALUE_ARRAY || v->Kind() == VALUE_PTR; }

// The body of a comparator that is an unbound function over C++ code, called straight from the sort:
// the general call would only add a context entry for a null this and an empty bound-argument list.
JSNativeBody DirectBody(CScriptRef* comparefn) {
  if (comparefn == nullptr || comparefn->m_script != nullptr || comparefn->m_native == nullptr) return nullptr;
  if (comparefn->m_builtinIndex >= 0) return nullptr;
  if ((comparefn->m_flags & kObjectFlagBoundFunction) != 0) return nullptr;
  if (CScriptRef_BoundThis(comparefn).Kind() == VALUE_OBJECT) return nullptr;
  return comparefn->m_native;
}

// Truncated toward zero: anything strictly between -1 and 1 (and NaN) leaves the pair alike. No
// branch: the sign of a comparison is as good as random to the predictor.
int32_t SignOf(double d) { return static_cast<int32_t>(d >= 1) - static_cast<int32_t>(d <= -1); }

// What the common case below leaves: counted cells, a comparator of script code or a bound one.
__attribute__((noinline)) int32_t SortCompareGeneral(CScriptRef* comparefn, JSNativeBody direct, const RValue* x,
                                                     const RValue* y) {
  // The comparator may drop the cells it is shown, so counted values are handed over as copies.
  RValue args[2] = {*x, *y};
  const bool counted = IsCounted(x) || IsCounted(y);
  if (counted) {
    args[0].v64 = 0;
    args[1].v64 = 0;
    Value_Copy(&args[0], x);
    Value_Copy(&args[1], y);
  }
  RValue out;
  JS_SetUndefined(&out);
  int32_t code = 0;
  if (direct != nullptr) {
    Builtin_CallBody(direct, out, nullptr, nullptr, 2, args);
    code = JS_Unwinding != 0 ? 2 : 0;
  } else {
    code = JS_CallFunction(nullptr, &out, comparefn, 2, args);
  }
  if (counted) {
    Value_Free(&args[0]);
    Value_Free(&args[1]);
  }
  if (code != 0 || JS_Unwinding != 0) {
    Value_Free(&out);
    return kCompareException;
  }
  double d = 0;
  if (out.Kind() == VALUE_REAL || out.Kind() == VALUE_BOOL) {
    d = out.real;
  } else {
    JS_NumberOfValue(&out, &d);
    Value_Free(&out);
  }
  return SignOf(d);
}

// A C++ body shown two cells that hold nothing counted (numbers, mostly) is called straight here:
// bit copies of the cells, and a number answer read in place.
inline int32_t JS_SortCompareUser(CScriptRef* comparefn, JSNativeBody direct, const RValue* x, const RValue* y) {
  if (comparefn == nullptr) return kCompareFailed;
  if (direct == nullptr || IsCounted(x) || IsCounted(y)) return SortCompareGeneral(comparefn, direct, x, y);
  RValue args[2] = {*x, *y};
  RValue out;
  JS_SetUndefined(&out);
  Builtin_CallBody(direct, out, nullptr, nullptr, 2, args);
  if (__builtin_expect(JS_Unwinding != 0, 0)) {
    Value_Free(&out);
    return kCompareException;
  }
  if (__builtin_expect(out.Kind() == VALUE_REAL || out.Kind() == VALUE_BOOL, 1)) return SignOf(out.real);
  double d = 0;
  JS_NumberOfValue(&out, &d);
  Value_Free(&out);
  return SignOf(d);
}

bool IsPrimitiveOrAbsent(const RValue* cell) { return cell->Kind() == VALUE_UNSET || JS_IsPrimitive(cell); }

// The default order when no cell can run script code: each text is made once.
int32_t SortByKeys(JSElementStore* store, uint32_t length) {
  struct Item {
    RValue cell;
    uint32_t key;
  };
  std::vector<std::string> texts(length);
  std::vector<uint8_t> undefinedKey(length, 0);
  std::vector<Item> items(length);
  for (uint32_t i = 0; i < length; ++i) {
    items[i] = Item{store->m_slots[i], i};
    bool undefined = false;
    if (SortText(&store->m_slots[i], &texts[i], &undefined) != 0) return kCompareFailed;
    undefinedKey[i] = undefined ? 1 : 0;
  }
  auto compare = [&](int64_t a, int64_t b) -> int32_t {
    const uint32_t ka = items[static_cast<size_t>(a)].key;
    const uint32_t kb = items[static_cast<size_t>(b)].key;
    if (undefinedKey[ka] != 0) return 1;
    if (undefinedKey[kb] != 0) return -1;
    return CompareTexts(texts[ka], texts[kb]);
  };
  auto swap = [&](int64_t a, int64_t b, bool really) {
    std::swap(items[static_cast<size_t>(Either(b, a, really))], items[static_cast<size_t>(b)]);
  };
  auto allEqual = [&](int64_t lo, int64_t hi) {
    // Undefined keys compare 1 both ways round, so they are never all alike.
    for (int64_t i = lo; i <= hi; ++i) {
      if (undefinedKey[items[static_cast<size_t>(i)].key] != 0) return false;
    }
    const std::string& first = texts[items[static_cast<size_t>(lo)].key];
    for (int64_t i = lo + 1; i <= hi; ++i) {
      if (texts[items[static_cast<size_t>(i)].key] != first) return false;
    }
    return true;
  };
  const int32_t status = QuickSort(0, static_cast<int64_t>(length) - 1, compare, swap, allEqual);
  for (uint32_t i = 0; i < length; ++i) store->m_slots[i] = items[i].cell;  // the values move
  return status;
}

}  // namespace

void JS_ArraySort(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_This(self);
  CScriptRef* comparefn = nullptr;
  if (argc > 0) {
    if (!ScriptObj_IsCallable(&args[0])) {
      JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
      return;
    }
    comparefn = JS_FunctionOf(&args[0]);
  }
  JSElementStore* store = JS_ArrayStoreOf(o);
  if (store == nullptr) {
    JS_ResultObject(result, o);
    return;
  }
  const uint32_t length = store->m_length;
  if (!JS_ArrayStoreMaterialise(store, length)) {
    JS_ThrowRangeError("NoMessage");
    return;
  }
  ContextStackGuard guard(o);
  int32_t status = 0;
  const JSNativeBody direct = DirectBody(comparefn);
  bool keyed = comparefn == nullptr;
  for (uint32_t i = 0; keyed && i < length; ++i) keyed = IsPrimitiveOrAbsent(&store->m_slots[i]);
  if (keyed) {
    status = SortByKeys(store, length);
  } else {
    // A comparator may change the array: every step reads the cells afresh and stops once they
    // no longer reach the range.
    bool gone = false;
    // The store stays the array's (scripts cannot replace it); only its cells can move or go.
    auto cell = [&](int64_t i) -> RValue* {
      if (i >= store->m_slotCount) {
        gone = true;
        return nullptr;
      }
      return &store->m_slots[i];
    };
    auto compare = [&](int64_t a, int64_t b) -> int32_t {
      RValue* x = cell(a);
      RValue* y = cell(b);
      if (x == nullptr || y == nullptr) return kCompareException;
      return comparefn != nullptr ? JS_SortCompareUser(comparefn, direct, x, y) : JS_SortCompareDefault(x, y);
    };
    auto swap = [&](int64_t a, int64_t b, bool really) {
      // A swap that does not happen does not look at its cells either.
      const int64_t count = store->m_slotCount;
      if (a >= count || b >= count) {
        gone = gone || really;
        return;
      }
      std::swap(store->m_slots[Either(b, a, really)], store->m_slots[b]);
    };
    status = QuickSort<false>(0, static_cast<int64_t>(length) - 1, compare, swap,
                             [](int64_t, int64_t) { return false; });
    if (gone && JS_Unwinding == 0) status = 0;
  }
  if (status == kCompareException) return;
  if (status == kCompareFailed) {
    JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    return;
  }
  JS_ResultObject(result, o);
}

void JS_ArrayUnshift(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  JSElementStore* store = JS_ArrayStoreOf(JS_This(self));
  if (store == nullptr) return;
  const uint64_t total = static_cast<uint64_t>(store->m_length) + static_cast<uint64_t>(argc);
  if (argc == 0) {
    Result_Real(result, static_cast<double>(total));
    return;
  }
  const uint32_t length = store->m_length;
  if (total > kArrayMaxCells || !JS_ArrayStoreMaterialise(store, length)) {
    JS_ThrowRangeError("NoMessage");
    return;
  }
  ContextStackGuard guard(store);
  // The cells become exactly length + argc; the old values move up untouched.
  RValue placeholder;
  JS_SetUnset(&placeholder);
  JS_ArrayStoreSetWithAttributes(store, static_cast<uint32_t>(total - 1), &placeholder, 0);
  store->m_length = static_cast<uint32_t>(total);
  std::memmove(&store->m_slots[argc], &store->m_slots[0], sizeof(RValue) * length);
  for (int32_t i = 0; i < argc; ++i) {
    store->m_slots[i].v64 = 0;
    Value_Copy(&store->m_slots[i], &args[i]);
    store->m_slots[i].flags = args[i].flags;
  }
  Result_Real(result, static_cast<double>(total));
}

namespace {

// The element sought by indexOf and lastIndexOf: argument 0, or the number 0.
RValue Sought(int32_t argc, RValue* args) {
  RValue v;
  if (argc > 0) {
    v = args[0];
  } else {
    JS_SetReal(&v, 0);
  }
  return v;
}

// Whether the virtual element at index matches (holes and undefined past the cells).
bool VirtualMatches(const JSElementStore* store, uint32_t index, const RValue* sought) {
  RValue v;
  JS_ArrayStoreRead(store, index, &v);
  return JS_StrictEquals(sought, &v);
}

}  // namespace

void JS_ArrayIndexOf(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Result_Real(result, -1);
  JSElementStore* store = JS_ArrayStoreOf(JS_This(self));
  if (store == nullptr || store->m_length == 0) return;
  const RValue sought = Sought(argc, args);
  const auto k = static_cast<uint32_t>(argc > 1 ? Arg_GetInt32(args, 1) : 0);
  const uint32_t length = store->m_length;
  const uint32_t cells = std::min(length, static_cast<uint32_t>(store->m_slotCount));
  for (uint32_t i = k; i < cells; ++i) {
    if (JS_StrictEquals(&sought, &store->m_slots[i])) {
      Result_Real(result, i);
      return;
    }
  }
  // Past the cells: a run of holes, then undefined elements; one probe of each tells.
  const uint32_t from = std::max(k, cells);
  const uint32_t holesEnd = std::max(from, std::min(store->m_holeEnd, length));
  if (from < holesEnd && VirtualMatches(store, from, &sought)) {
    Result_Real(result, from);
  } else if (holesEnd < length && VirtualMatches(store, holesEnd, &sought)) {
    Result_Real(result, holesEnd);
  }
}

void JS_ArrayLastIndexOf(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Result_Real(result, -1);
  JSElementStore* store = JS_ArrayStoreOf(JS_This(self));
  if (store == nullptr || store->m_length == 0) return;
  const RValue sought = Sought(argc, args);
  const uint32_t length = store->m_length;
  int64_t k = argc > 1 ? Arg_GetInt32(args, 1) : static_cast<int64_t>(length) - 1;
  if (k < 0) return;
  k = std::min<int64_t>(k, static_cast<int64_t>(length) - 1);
  const int64_t cells = std::min<int64_t>(length, store->m_slotCount);
  if (k >= cells) {
    const int64_t holesEnd = std::max<int64_t>(cells, std::min<int64_t>(store->m_holeEnd, length));
    if (k >= holesEnd && VirtualMatches(store, static_cast<uint32_t>(k), &sought)) {
      Result_Real(result, static_cast<double>(k));
      return;
    }
    const int64_t lastHole = std::min<int64_t>(k, holesEnd - 1);
    if (lastHole >= cells && VirtualMatches(store, static_cast<uint32_t>(lastHole), &sought)) {
      Result_Real(result, static_cast<double>(lastHole));
      return;
    }
    k = cells - 1;
  }
  for (int64_t i = k; i >= 0; --i) {
    if (JS_StrictEquals(&sought, &store->m_slots[i])) {
      Result_Real(result, static_cast<double>(i));
      return;
    }
  }
}

namespace {

enum class Walk { kEvery, kSome, kForEach, kMap, kFilter };

struct WalkTexts {
  const char* notCallable;
  const char* notFunction;
};

WalkTexts TextsOf(const char* method) {
  static thread_local std::string a;
  static thread_local std::string b;
  a = std::string("Could not call comparison function from Array.prototype.") + method;
  b = std::string("Type error occurred in function called by Array.prototype.") + method;
  return WalkTexts{a.c_str(), b.c_str()};
}

void Iterate(RValue& result, CInstance* self, int32_t argc, RValue* args, Walk walk, const char* method) {
  KWObjectBase* array = JS_This(self);
  JSElementStore* store = JS_ArrayStoreOf(array);
  if (store == nullptr) return;
  const uint32_t length = store->m_length;
  if (argc == 0 || !ScriptObj_IsCallable(&args[0])) {
    JS_ThrowTypeError(TextsOf(method).notCallable);
    return;
  }
  CScriptRef* f = JS_FunctionOf(&args[0]);
  KWObjectBase* thisArg = argc == 2 ? JS_ObjectOf(&args[1]) : nullptr;
  RValue made;
  JS_SetUndefined(&made);
  KWObjectBase* a = nullptr;
  if (walk == Walk::kMap || walk == Walk::kFilter) a = JS_ArrayCreate(&made, 0);
  ContextStackGuard guardArray(array);
  ContextStackGuard guardResult(a);
  JSElementStore* out = JS_ArrayStoreOf(a);
  auto finish = [&](bool answer) {
    switch (walk) {
      case Walk::kEvery: case Walk::kSome: Result_BoolValue(result, answer); break;
      case Walk::kForEach: Result_Undefined(result); break;
      case Walk::kMap: case Walk::kFilter: Value_Free(&result); result = made; break;
    }
  };
  for (uint32_t k = 0; k < length; ++k) {
    RValue element;
    JS_ArrayStoreRead(JS_ArrayStoreOf(array), k, &element);
    if (element.Kind() == VALUE_UNSET) {
      if (walk == Walk::kMap && out->m_length <= k) {
        out->m_length = k + 1;
        out->m_holeEnd = std::max(out->m_holeEnd, k + 1);
      }
      // A run of holes past the cells is skipped in one step.
      if (JSElementStore* now = JS_ArrayStoreOf(array); now != nullptr && k >= static_cast<uint32_t>(now->m_slotCount)) {
        const uint32_t holesEnd = std::min(std::min(now->m_holeEnd, now->m_length), length);
        if (holesEnd > k + 1) {
          if (walk == Walk::kMap) {
            out->m_length = std::max(out->m_length, holesEnd);
            out->m_holeEnd = std::max(out->m_holeEnd, holesEnd);
          }
          k = holesEnd - 1;
        }
      }
      continue;
    }
    if (f == nullptr) {
      Value_Free(&element);
      JS_ThrowTypeError(TextsOf(method).notFunction);
      return;
    }
    RValue callArgs[3];
    callArgs[0] = element;
    JS_SetReal(&callArgs[1], k);
    JS_SetObject(&callArgs[2], array);
    RValue answer;
    JS_SetUndefined(&answer);
    const int32_t code = JS_CallFunction(thisArg, &answer, f, 3, callArgs);
    if (code != 0) {
      Value_Free(&element);
      Value_Free(&answer);
      return;
    }
    const bool truth = JS_ToBoolean(&answer);
    bool stop = false;
    switch (walk) {
      case Walk::kEvery: stop = !truth; break;
      case Walk::kSome: stop = truth; break;
      case Walk::kForEach: break;
      case Walk::kMap: {
        char name[16];
        std::snprintf(name, sizeof name, "%u", k);
        JS_ArrayPut(a, &answer, name);
        break;
      }
      case Walk::kFilter:
        if (truth) JS_ArrayStoreSetWithAttributes(out, out->m_length, &element, element.flags & kAttrMask);
        break;
    }
    Value_Free(&answer);
    Value_Free(&element);
    if (stop) {
      finish(walk == Walk::kSome);
      return;
    }
  }
  finish(walk == Walk::kEvery);
}

void Reduce(RValue& result, CInstance* self, int32_t argc, RValue* args, bool right, const char* method) {
  KWObjectBase* array = JS_This(self);
  JSElementStore* store = JS_ArrayStoreOf(array);
  if (store == nullptr) return;
  const int64_t length = store->m_length;
  if (argc == 0 || !ScriptObj_IsCallable(&args[0])) {
    JS_ThrowTypeError(TextsOf(method).notCallable);
    return;
  }
  CScriptRef* f = JS_FunctionOf(&args[0]);
  ContextStackGuard guard(array);
  RValue accumulator;
  int64_t k;
  if (argc >= 2) {
    accumulator.v64 = 0;
    Value_Copy(&accumulator, &args[1]);
    k = right ? length - 1 : 0;
  } else {
    // Without an initial value the first (or last) cell is taken as it is; an empty array has none.
    JS_ArrayStoreRead(store, static_cast<uint32_t>(right ? length - 1 : 0), &accumulator);
    if (length == 0) JS_SetUndefined(&accumulator);
    k = right ? length - 2 : 1;
  }
  for (; right ? k >= 0 : k < length; k += right ? -1 : 1) {
    RValue element;
    JS_ArrayStoreRead(JS_ArrayStoreOf(array), static_cast<uint32_t>(k), &element);
    if (element.Kind() == VALUE_UNSET) continue;
    if (f == nullptr) {
      Value_Free(&element);
      Value_Free(&accumulator);
      JS_ThrowTypeError(TextsOf(method).notFunction);
      return;
    }
    RValue callArgs[4];
    callArgs[0] = accumulator;
    callArgs[1] = element;
    JS_SetReal(&callArgs[2], static_cast<double>(k));
    JS_SetObject(&callArgs[3], array);
    RValue next;
    JS_SetUndefined(&next);
    const int32_t code = JS_CallFunction(nullptr, &next, f, 4, callArgs);
    Value_Free(&element);
    Value_Free(&accumulator);
    accumulator = next;
    if (code != 0) {
      Value_Free(&accumulator);
      return;
    }
  }
  Value_Free(&result);
  result = accumulator;
}

}  // namespace

void JS_ArrayEvery(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Iterate(result, self, argc, args, Walk::kEvery, "every");
}
void JS_ArraySome(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Iterate(result, self, argc, args, Walk::kSome, "some");
}
void JS_ArrayForEach(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Iterate(result, self, argc, args, Walk::kForEach, "forEach");
}
void JS_ArrayMap(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Iterate(result, self, argc, args, Walk::kMap, "map");
}
void JS_ArrayFilter(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Iterate(result, self, argc, args, Walk::kFilter, "filter");
}
void JS_ArrayReduce(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Reduce(result, self, argc, args, false, "reduce");
}
void JS_ArrayReduceRight(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Reduce(result, self, argc, args, true, "reduceRight");
}
