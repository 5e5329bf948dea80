// The generic methods of Array.prototype: they work through property access, so they serve any
// object with a "length", and the Array set-up's method table.
#include "scriptobj/array_methods.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "runtime/builtin_kit.h"
#include "runtime/gc.h"
#include "scriptobj/array_store.h"
#include "scriptobj/array_store_methods.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/functions.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"

namespace {

// A joined text longer than this is refused: a length of four billion would otherwise ask for a
// text of gigabytes.
constexpr size_t kJoinMaxBytes = size_t{1} << 28;

// Formats an index as the property name the access functions take. The longest 64-bit value has 20
// digits, so 24 bytes hold it with its terminator.
struct ElementName {
  explicit ElementName(uint64_t index) { std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(index)); }
  char text[24];
};

// On a real array the read ends in JS_ArrayLengthGet through the shared accessor pair; on another
// object it is an ordinary property. A missing length comes back unset and is made undefined
// before the conversion to a number.
uint32_t LengthOf(KWObjectBase* o) {
  RValue length;
  JS_Get(o, &length, "length");
  if (length.Kind() == VALUE_UNSET) JS_SetUndefined(&length);
  const uint32_t n = Arg_GetUInt32(&length, 0);
  Value_Free(&length);
  return n;
}

// Takes a double because ArrayPush can count past 32 bits. On a real array the write reaches
// JS_ArrayLengthSet, which also drops the cells beyond the new length.
void PutLength(KWObjectBase* o, double length) {
  RValue v;
  JS_SetReal(&v, length);
  JS_Put(o, &v, "length", false);
}

void GetElement(KWObjectBase* o, uint64_t index, RValue* out) { JS_Get(o, out, ElementName(index).text); }

// Presence means that the read gives something other than unset: a stored undefined is present, a
// hole is not. The methods below rely on this difference to carry holes along instead of turning
// them into undefined.
bool HasElement(KWObjectBase* o, uint64_t index) {
  RValue v;
  ScriptObj_GetProperty(o, &v, ElementName(index).text);
  const bool present = v.Kind() != VALUE_UNSET;
  Value_Free(&v);
  return present;
}

void PutElement(KWObjectBase* o, uint64_t index, const RValue* value) { JS_Put(o, value, ElementName(index).text, false); }

void DeleteElement(KWObjectBase* o, uint64_t index) {
  RValue ignored;
  JS_Delete(o, &ignored, ElementName(index).text, true);
  Value_Free(&ignored);
}

// A: element index := value through A's define-own-property hook (attributes 6).
void DefineInto(KWObjectBase* a, uint64_t index, const RValue* value) {
  RValue descriptor = *value;
  descriptor.flags = kAttrConfigurableWritable;
  JS_DefineProperty(a, ElementName(index).text, &descriptor, false);
}

// Hands over the value by plain assignment, so the callers do not free made afterwards; a
// Value_Free there would release what result now holds.
void TakeResult(RValue& result, RValue* made) {
  Value_Free(&result);
  result = *made;
}

void ArrayToString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_This(self);
  RValue join;
  JS_Get(o, &join, "join");
  // The join property is looked up at call time, so an object with its own join is shown through
  // it. Without a callable one, the text is built from the class name, such as "[object Name]" for
  // the class "Name".
  if (CScriptRef* f = JS_FunctionOf(&join)) {
    JS_CallFunction(o, &result, f, 0, nullptr);
  } else {
    std::string text = "[object ";
    text += o != nullptr && o->m_className != nullptr ? o->m_className : "";
    text += "]";
    Result_String(result, text.c_str());
  }
  Value_Free(&join);
}

// join and toLocaleString: locale calls each element's toLocaleString.
void Join(RValue& result, KWObjectBase* o, const std::string& separator, bool locale) {
  const uint32_t length = LengthOf(o);
  const JSElementStore* store = JS_ArrayStoreOf(o);
  std::string text;
  bool previousPresent = false;
  for (uint64_t d = 0; d < length; ++d) {
    // Worked out anew each round because an element's conversion can run script that changes the
    // store. The hole end can lie beyond the length after the array was shortened, hence the
    // minimum.
    const uint64_t holesEnd = store != nullptr ? std::min(store->m_holeEnd, store->m_length) : 0;
    if (store != nullptr && d >= static_cast<uint64_t>(store->m_slotCount) && d < holesEnd) {
      // A run of holes past the cells adds nothing, not even separators after its first.
      if (previousPresent && d > 0) text += separator;
      previousPresent = false;
      // One less than the end of the run, as the loop's increment then lands on the first index
      // after it. Without this jump, an array of four billion holes would be walked one by one.
      d = holesEnd - 1;
      continue;
    }
    if (d > 0 && previousPresent) text += separator;
    // Tested before each element, so the finished text can exceed the limit by the last piece
    // added.
    if (text.size() > kJoinMaxBytes) {
      JS_ThrowRangeError("NoMessage");
      return;
    }
    RValue element;
    GetElement(o, d, &element);
    previousPresent = element.Kind() != VALUE_UNSET;
    if (!previousPresent || element.Kind() == VALUE_UNDEFINED || element.Kind() == VALUE_NULL) {
      Value_Free(&element);
      continue;
    }
    RValue piece;
    JS_SetUnset(&piece);
    if (!locale) {
      const int32_t code = F_JS_ToString(&piece, &element);
      Value_Free(&element);
      if (code != 0) {
        Value_Free(&piece);
        // Code 1 alone is turned into an error here; another nonzero code ends the join without a
        // further throw.
        if (code == 1) JS_ThrowTypeError("Array.join : toString on element caused exception");
        return;
      }
    } else {
      RValue object;
      JS_SetUnset(&object);
      const int32_t code = F_JS_ToObject(&object, &element);
      Value_Free(&element);
      if (code != 0 || object.Kind() != VALUE_OBJECT) {
        JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
        return;
      }
      RValue method;
      JS_Get(object.obj, &method, "toLocaleString");
      CScriptRef* f = JS_FunctionOf(&method);
      // An element without a callable toLocaleString adds no text but still counts as present, so
      // a separator follows it.
      if (f == nullptr) {
        Value_Free(&method);
        continue;
      }
      JS_SetUndefined(&piece);
      // The object made from a plain value may be held by nothing but this local, so it is guarded
      // while script code runs on it.
      ContextStackGuard guard(object.obj);
      const int32_t called = JS_CallFunction(object.obj, &piece, f, 0, nullptr);
      Value_Free(&method);
      if (called != 0) {
        Value_Free(&piece);
        return;
      }
      const char* t = Arg_GetString(&piece, 0);
      text += t != nullptr ? t : "";
      Value_Free(&piece);
      continue;
    }
    const char* t = Value_GetText(&piece);
    text += t != nullptr ? t : "";
    Value_Free(&piece);
  }
  Result_String(result, text.c_str());
}

void ArrayJoin(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  std::string separator = ",";
  if (argc > 0) {
    RValue text;
    const int32_t code = F_JS_ToString(&text, &args[0]);
    if (code != 0) {
      Value_Free(&text);
      if (code == 1) JS_ThrowTypeError("Array.join : toString on seperator caused exception");
      return;
    }
    const char* t = Value_GetText(&text);
    separator = t != nullptr ? t : "";
    Value_Free(&text);
  }
  Join(result, JS_This(self), separator, false);
}

void ArrayToLocaleString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  Join(result, JS_This(self), ",", true);
}

void ArrayConcat(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue made;
  KWObjectBase* a = JS_ArrayCreate(&made, 0);
  ContextStackGuard guard(a);
  JSElementStore* target = JS_ArrayStoreOf(a);
  uint32_t n = 0;
  // Appends one item at n and answers whether to go on. False ends the whole concat, but the
  // elements copied up to then are still returned.
  auto add = [&](const RValue* item) -> bool {
    KWObjectBase* source = JS_ObjectOf(item);
    if (JSElementStore* store = JS_ArrayStoreOf(source)) {
      // Cells can outnumber the length because the store grows by half at a time; the surplus ones
      // are not elements.
      const uint32_t cells = std::min(store->m_length, static_cast<uint32_t>(store->m_slotCount));
      for (uint32_t i = 0; i < cells; ++i) {
        // Skipped without advancing n, so holes close up: [1, hole, 3] is copied as two
        // neighbouring elements, 1 and 3.
        if (store->m_slots[i].Kind() == VALUE_UNSET) continue;
        if (!JS_ArrayStoreSet(target, n++, &store->m_slots[i])) return false;
      }
      RValue undefined;
      JS_SetUndefined(&undefined);
      // Covers the elements without cells. Those below the hole end are holes and are passed over,
      // the rest read as undefined. With no cells, a hole end of 10 and a length of 15, five
      // undefined values are appended.
      for (uint64_t i = std::max<uint64_t>(cells, store->m_holeEnd); i < store->m_length; ++i) {
        if (!JS_ArrayStoreSet(target, n++, &undefined)) return false;  // a store full ends the copy
      }
      return true;
    }
    RValue text;
    const int32_t code = F_JS_ToString(&text, item);
    if (code != 0) {
      Value_Free(&text);
      if (code == 1) JS_ThrowTypeError("Array.concat : toString on element caused exception");
      return false;
    }
    JS_ArrayStoreSet(target, n++, &text);
    Value_Free(&text);
    return true;
  };
  RValue thisValue;
  JS_SetObject(&thisValue, JS_This(self));
  if (add(&thisValue)) {
    for (int32_t i = 0; i < argc; ++i) {
      if (!add(&args[i])) break;
    }
  }
  TakeResult(result, &made);
}

void ArrayPop(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_This(self);
  const uint32_t length = LengthOf(o);
  // Returning here also keeps length - 1 below from wrapping round to 4294967295.
  if (length == 0) {
    Result_Undefined(result);
    return;
  }
  RValue last;
  GetElement(o, length - 1, &last);
  if (last.Kind() == VALUE_UNSET) JS_SetUndefined(&last);
  // Needed for objects whose length is an ordinary property: lowering the length alone would leave
  // the element behind there.
  DeleteElement(o, length - 1);
  PutLength(o, length - 1);
  TakeResult(result, &last);
}

void ArrayPush(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_This(self);
  // A single argument on a real array goes straight into the store at index m_length, which raises
  // the length by one. The other cases go through property access.
  if (JSElementStore* store = JS_ArrayStoreOf(o); store != nullptr && argc == 1) {
    JS_ArrayStoreSet(store, store->m_length, &args[0]);
    Result_Real(result, store->m_length);
    return;
  }
  // Kept as a double so that adding arguments to a length near 4294967295 does not wrap at 32
  // bits.
  double length = LengthOf(o);
  for (int32_t i = 0; i < argc; ++i) {
    PutElement(o, static_cast<uint64_t>(length), &args[i]);
    length += 1;
  }
  PutLength(o, length);
  Result_Real(result, length);
}

void ArrayReverse(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_This(self);
  const uint32_t length = LengthOf(o);
  // Swaps pairs from the outside in and leaves the middle element alone: with length 5 the pairs
  // are 0 and 4, then 1 and 3. Both values are read before either is written. Holes are swapped
  // too: if just one side is present, its value moves across and its old place is deleted. Two
  // holes need no work.
  for (uint32_t lower = 0; lower < length / 2; ++lower) {
    const uint32_t upper = length - lower - 1;
    RValue lowerValue;
    RValue upperValue;
    GetElement(o, lower, &lowerValue);
    GetElement(o, upper, &upperValue);
    const bool lowerPresent = HasElement(o, lower);
    const bool upperPresent = HasElement(o, upper);
    if (lowerPresent) {
      PutElement(o, upper, &lowerValue);
      if (!upperPresent) {
        DeleteElement(o, lower);
      } else {
        PutElement(o, lower, &upperValue);
      }
    } else if (upperPresent) {
      PutElement(o, lower, &upperValue);
      DeleteElement(o, upper);
    }
    Value_Free(&lowerValue);
    Value_Free(&upperValue);
  }
  JS_ResultObject(result, o);
}

void ArrayShift(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_This(self);
  const uint32_t length = LengthOf(o);
  if (length == 0) {
    // Writes the length even though nothing is removed, so an object that had no length property
    // is given one of 0.
    PutLength(o, 0);
    Result_Undefined(result);
    return;
  }
  RValue first;
  GetElement(o, 0, &first);
  if (first.Kind() == VALUE_UNSET) JS_SetUndefined(&first);
  // Moves each element down one place in ascending order, so a value is read before its place is
  // overwritten. A hole moves by deleting its target: [a, hole, c] becomes [hole, c], and the last
  // place is then deleted.
  for (uint32_t k = 1; k < length; ++k) {
    if (HasElement(o, k)) {
      RValue v;
      GetElement(o, k, &v);
      PutElement(o, k - 1, &v);
      Value_Free(&v);
    } else {
      DeleteElement(o, k - 1);
    }
  }
  DeleteElement(o, length - 1);
  PutLength(o, length - 1);
  TakeResult(result, &first);
}

// Turns a script index into one from 0 to length, counting negative ones from the end. With length
// 5, -2 gives 3, -9 gives 0 and 8 gives 5. The sum is 64-bit because a length may not fit an
// int32_t.
int64_t RelativeIndex(int32_t x, uint32_t length) {
  if (x < 0) return std::max<int64_t>(static_cast<int64_t>(length) + x, 0);
  return std::min<int64_t>(x, length);
}

void ArraySlice(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_This(self);
  RValue made;
  KWObjectBase* a = JS_ArrayCreate(&made, 0);
  ContextStackGuard guard(a);
  const uint32_t length = LengthOf(o);
  const int64_t start = argc > 0 ? RelativeIndex(Arg_GetInt32(args, 0), length) : 0;
  const int64_t end = argc > 1 ? RelativeIndex(Arg_GetInt32(args, 1), length) : length;
  // With length 5, slice(1, -1) runs from 1 up to 4 and fills indexes 0 to 2 of the new array. An
  // end at or before the start gives an empty array. Holes are not defined, so trailing ones do
  // not add to the new length.
  for (int64_t k = start; k < end; ++k) {
    if (!HasElement(o, static_cast<uint64_t>(k))) continue;
    RValue v;
    GetElement(o, static_cast<uint64_t>(k), &v);
    DefineInto(a, static_cast<uint64_t>(k - start), &v);
    Value_Free(&v);
  }
  TakeResult(result, &made);
}

// One step of ArraySplice's shifting. The source is left in place; ArraySplice later overwrites
// it, or deletes it when it falls past the new end.
void MoveOrDelete(KWObjectBase* o, uint64_t from, uint64_t to) {
  if (HasElement(o, from)) {
    RValue v;
    GetElement(o, from, &v);
    PutElement(o, to, &v);
    Value_Free(&v);
  } else {
    DeleteElement(o, to);
  }
}

void ArraySplice(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_This(self);
  RValue made;
  KWObjectBase* a = JS_ArrayCreate(&made, 0);
  ContextStackGuard guard(a);
  const int64_t length = LengthOf(o);
  RValue startArg = *JS_Arg(argc, args, 0);
  RValue countArg = *JS_Arg(argc, args, 1);
  const int64_t start = RelativeIndex(Arg_GetInt32(&startArg, 0), static_cast<uint32_t>(length));
  // Clamped to 0 up to length - start, so the loops below cannot run past the end: with length 5
  // and start 3, a count of 9 becomes 2.
  const int64_t deleteCount = std::min<int64_t>(std::max<int64_t>(Arg_GetInt32(&countArg, 0), 0), length - start);
  // The removed elements are saved before anything moves, since the shifting below overwrites
  // their places.
  for (int64_t k = 0; k < deleteCount; ++k) {
    if (!HasElement(o, static_cast<uint64_t>(start + k))) continue;
    RValue v;
    GetElement(o, static_cast<uint64_t>(start + k), &v);
    DefineInto(a, static_cast<uint64_t>(k), &v);
    Value_Free(&v);
  }
  const int64_t itemCount = argc > 2 ? argc - 2 : 0;
  // Closing a gap goes upward. Splicing (1, 3, x) on [a, b, c, d, e] moves e from 4 to 2, deletes
  // 4 and 3, then puts x at 1, which gives [a, x, e].
  if (itemCount < deleteCount) {
    for (int64_t k = start; k < length - deleteCount; ++k) {
      MoveOrDelete(o, static_cast<uint64_t>(k + deleteCount), static_cast<uint64_t>(k + itemCount));
    }
    for (int64_t k = length; k > length - deleteCount + itemCount; --k) DeleteElement(o, static_cast<uint64_t>(k - 1));
  } else if (itemCount > deleteCount) {
    // Opening a gap goes downward, because moving upward would overwrite elements not yet moved.
    // Splicing (1, 1, x, y) on [a, b, c] moves c from 2 to 3, then writes x and y at 1 and 2. With
    // equal counts nothing has to move.
    for (int64_t k = length - deleteCount; k > start; --k) {
      MoveOrDelete(o, static_cast<uint64_t>(k + deleteCount - 1), static_cast<uint64_t>(k + itemCount - 1));
    }
  }
  for (int64_t i = 0; i < itemCount; ++i) PutElement(o, static_cast<uint64_t>(start + i), &args[2 + i]);
  PutLength(o, static_cast<double>(length - deleteCount + itemCount));
  TakeResult(result, &made);
}

}  // namespace

void JS_AddArrayMethods(KWObjectBase* prototype) {
  static const struct {
    const char* name;
    JSNativeBody body;
    int32_t length;
  } kMethods[] = {
      {"toString", &ArrayToString, 0},   {"toLocaleString", &ArrayToLocaleString, 0},
      {"concat", &ArrayConcat, 1},       {"join", &ArrayJoin, 0},
      {"pop", &ArrayPop, 0},             {"push", &ArrayPush, 1},
      {"reverse", &ArrayReverse, 0},     {"shift", &ArrayShift, 0},
      {"slice", &ArraySlice, 2},         {"sort", &JS_ArraySort, 1},
      {"splice", &ArraySplice, 2},       {"unshift", &JS_ArrayUnshift, 1},
      {"indexOf", &JS_ArrayIndexOf, 1},  {"lastIndexOf", &JS_ArrayLastIndexOf, 1},
      {"every", &JS_ArrayEvery, 1},      {"some", &JS_ArraySome, 1},
      {"forEach", &JS_ArrayForEach, 1},  {"map", &JS_ArrayMap, 1},
      {"filter", &JS_ArrayFilter, 1},    {"reduce", &JS_ArrayReduce, 1},
      {"reduceRight", &JS_ArrayReduceRight, 1},
  };
  // The methods are writable, so a script may replace them; ArrayToString, which looks join up by
  // name, then uses the replacement.
  for (const auto& m : kMethods) JS_DefineMethod(prototype, m.name, m.body, m.length, kAttrConfigurableWritable);
}
