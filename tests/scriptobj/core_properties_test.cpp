/*
 * Checks how properties are read, written, defined and deleted on objects, along prototype chains
 * and on arrays. Tests set up cells with SetPropertyValue, which takes explicit attributes, then
 * act through the JS_ functions and look at the object's own cell with Own. Two states run through
 * the tests: VALUE_UNSET means that there is no property, while VALUE_UNDEFINED is a stored value
 * that ends a lookup. Many calls take a final flag that selects whether a refusal is quiet or
 * reported as an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/variable_names.h"
#include "scriptobj/array_store.h"
#include "scriptobj/conversions.h"
#include "scriptobj_fixture.h"
#include "support/value_makers.h"

namespace {

using core_Properties = ScriptObjTest;

// Looks at the object itself and not at its prototypes; an absent name comes back as VALUE_UNSET,
// which the tests use as proof that nothing was created.
RValue Own(KWObjectBase* o, const char* name) {
  RValue out;
  JS_GetOwnProperty(o, &out, name);
  return out;
}

// An "Array" object as the Array library lays it out: element store in internal slot 1 with a slot
// array whose count is the length.
KWObjectBase* NewArray(std::initializer_list<double> elements) {
  RValue made;
  KWObjectBase* array = JS_ArrayCreate(&made, static_cast<uint32_t>(elements.size()));
  // Without a prototype, a read can find only the array's own contents; a test that needs a chain
  // attaches its own.
  array->m_prototype = nullptr;
  uint32_t i = 0;
  for (double d : elements) {
    RValue v = vm::Num(d);
    // Writes straight into the element store, so the setup does not depend on JS_Put, which other
    // tests here examine.
    JS_ArrayStoreSetWithAttributes(JS_ArrayStoreOf(array), i++, &v, kAttrAll);
  }
  return array;
}

TEST_F(core_Properties, PutFollowsWhatTheChainHolds) {
  KWObjectBase* proto = JS_NewObject();
  RValue one = vm::Num(1);
  proto->SetPropertyValue("open", &one, kAttrAll);
  // Enumerable and configurable but not writable, so it can stand for a read-only ancestor.
  proto->SetPropertyValue("fixed", &one, kAttrEnumerable | kValueFlagConfigurable);
  KWObjectBase* target = NewObjectWithPrototype(proto);

  RValue two = vm::Num(2);
  // The ancestor's cell is writable, so the write creates an own property on target, which hides
  // the ancestor's from then on.
  JS_Put(target, &two, "open", false);
  RValue own = Own(target, "open");
  EXPECT_EQ(own.real, 2);
  EXPECT_EQ(own.flags, kAttrAll) << "a new own property";
  EXPECT_EQ(Own(proto, "open").real, 1) << "the ancestor keeps its value";

  JS_Put(target, &two, "fixed", false);
  EXPECT_EQ(Own(target, "fixed").Kind(), VALUE_UNSET) << "a read-only ancestor blocks the write";
  EXPECT_EQ(JS_ExceptionPending, 0);
  // The same refused write with the last argument true: now it raises a TypeError, and still no
  // property appears on target.
  JS_Put(target, &two, "fixed", true);
  EXPECT_EQ(PendingError(), "TypeError: NoMessage");
  EXPECT_EQ(Own(target, "fixed").Kind(), VALUE_UNSET);
  ClearPending();

  // Clearing bit 0 of m_flags makes the object non-extensible. "open" became an own property
  // above, so it stays writable, while "fresh" would be new.
  target->m_flags &= ~1u;
  JS_Put(target, &two, "fresh", false);
  EXPECT_EQ(Own(target, "fresh").Kind(), VALUE_UNSET) << "a non-extensible object takes no new name";
  JS_Put(target, &two, "open", false);
  EXPECT_EQ(Own(target, "open").real, 2) << "but its own writable names still change";
}

TEST_F(core_Properties, ReadsWalkTheChainAndUnknownNamesAreRegistered) {
  KWObjectBase* proto = JS_NewObject();
  RValue seven = vm::Num(7);
  proto->SetPropertyValue("inherited", &seven, kAttrAll);
  // A constructor holder: no hooks of its own, so it answers through its prototype's.
  KWObjectBase* bare = KWObjectBase_Allocate(0, VALUE_UNSET, false);
  bare->m_prototype = proto;
  RValue got;
  ScriptObj_GetProperty(bare, &got, "inherited");
  EXPECT_EQ(got.real, 7);

  // -1 means that the name has no slot yet. This must hold before the read, or the later check
  // could not show that the read registered it.
  ASSERT_EQ(Variable_SlotOfName(bare, "neverSeen"), -1);
  JS_Get(bare, &got, "neverSeen");
  EXPECT_EQ(got.Kind(), VALUE_UNSET);
  const int32_t slot = Variable_SlotOfName(bare, "neverSeen");
  EXPECT_GE(slot, 0) << "reading registers the name";
  // Slots belong to names and not to objects, so a second object finds the same number.
  KWObjectBase* other = JS_NewObject();
  JS_Get(other, &got, "neverSeen");
  EXPECT_EQ(Variable_SlotOfName(other, "neverSeen"), slot);

  // A cell holding undefined is found and returned as it is, whereas a name that is missing from
  // the chain reads as unset.
  RValue undefined = vm::Undef();
  proto->SetPropertyValue("hole", &undefined, kAttrAll);
  ScriptObj_GetProperty(bare, &got, "hole");
  EXPECT_EQ(got.Kind(), VALUE_UNDEFINED) << "an undefined cell still ends the search";
}

TEST_F(core_Properties, DefineAndDeleteFollowTheAttributes) {
  KWObjectBase* o = JS_NewObject();
  RValue v = vm::Num(1);
  o->SetPropertyValue("locked", &v, kAttrEnumerable);  // neither writable nor configurable
  o->SetPropertyValue("free", &v, kAttrAll);
  // The rows for "free" depend on their order: row five stores 3 and strips all attributes, so row
  // six meets a fixed property and is refused. Code 1 means defined and 2 refused; with the last
  // argument false a refusal gives 0 instead.
  struct Case {
    const char* label;
    const char* name;
    double value;
    uint32_t attributes;
    int32_t code;
  } cases[] = {
      {"same value and attributes", "locked", 1, kAttrEnumerable, 1},
      {"other value on a read-only name", "locked", 2, kAttrEnumerable, 2},
      {"making it configurable", "locked", 1, kAttrAll, 2},
      {"making it writable", "locked", 1, kAttrEnumerable | kValueFlagWritable, 2},
      {"a configurable name takes anything", "free", 3, kAttrNone, 1},
      {"then it is fixed", "free", 4, kAttrNone, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RValue d = vm::Num(c.value);
    d.flags = c.attributes;
    EXPECT_EQ(JS_DefineOwnProperty(o, c.name, &d, true), c.code);
    // Set again so that the second call starts from the same attributes, whatever the first did to
    // d. In row five the first call has already fixed the name, and the repeat passes because it
    // changes nothing.
    d.flags = c.attributes;
    EXPECT_EQ(JS_DefineOwnProperty(o, c.name, &d, false), c.code == 2 ? 0 : c.code);
  }
  EXPECT_EQ(Own(o, "free").real, 3);
  EXPECT_EQ(JS_ExceptionPending, 0) << "define reports, it does not throw";

  // The outcome is in result, 1 for gone and 0 for still there; the return value tells only
  // whether the refusal was an error, 2 in strict mode and 0 otherwise.
  RValue result;
  EXPECT_EQ(JS_Delete(o, &result, "locked", false), 0);
  EXPECT_EQ(result.real, 0);
  EXPECT_EQ(JS_ExceptionPending, 0);
  EXPECT_EQ(JS_Delete(o, &result, "locked", true), 2);
  EXPECT_EQ(result.real, 0);
  EXPECT_EQ(PendingError(), "TypeError: Trying to delete a non-configurable variable in a strict mode script.");
  EXPECT_EQ(Own(o, "locked").real, 1) << "the property stays";
  ClearPending();

  // A property that holds undefined is really removed, and deleting a name that does not exist
  // also counts as success.
  RValue undefined = vm::Undef();
  o->SetPropertyValue("gone", &undefined, kAttrAll);
  EXPECT_EQ(JS_Delete(o, &result, "gone", true), 0);
  EXPECT_EQ(result.real, 1);
  EXPECT_EQ(Own(o, "gone").Kind(), VALUE_UNSET);
  EXPECT_EQ(JS_Delete(o, &result, "neverThere", true), 0);
  EXPECT_EQ(result.real, 1);
}

TEST_F(core_Properties, NonExtensibleObjectsRedefineOnlyNamesWithAValue) {
  KWObjectBase* o = JS_NewObject();
  RValue v = vm::Num(1);
  RValue undefined = vm::Undef();
  // Both names get the same attributes, so the different outcomes below come from the stored value
  // alone.
  o->SetPropertyValue("kept", &v, kAttrAll);
  o->SetPropertyValue("empty", &undefined, kAttrAll);
  o->m_flags &= ~1u;
  RValue d = vm::Num(5);
  d.flags = kAttrAll;
  EXPECT_EQ(JS_DefineProperty(o, "kept", &d, false), 1);
  EXPECT_EQ(JS_DefineProperty(o, "empty", &d, false), 0) << "undefined counts as absent";
  EXPECT_EQ(JS_DefineProperty(o, "new", &d, true), 2);
}

TEST_F(core_Properties, ArrayElementsNeverReachThePrototype) {
  KWObjectBase* proto = JS_NewObject();
  // If a lookup of index 5 fell through to the prototype, it would return 99 instead of undefined,
  // so the decoys make such a slip visible.
  RValue decoy = vm::Num(99);
  proto->SetPropertyValue("5", &decoy, kAttrAll);
  proto->SetPropertyValue("-1", &decoy, kAttrAll);
  KWObjectBase* array = NewArray({10, 20});
  array->m_prototype = proto;
  RValue arrayValue = ObjVal(array);
  // With two elements only 0 and 1 are valid. 1.7 is cut to 1 and reads 20, while -1 and 5 give
  // undefined without reaching the decoys.
  struct Case {
    const char* label;
    RValue key;
    uint32_t kind;
    double value;
  } cases[] = {
      {"index 1", vm::Num(1), VALUE_REAL, 20},
      {"index 1.7 truncates", vm::Num(1.7), VALUE_REAL, 20},
      {"index -1", vm::Num(-1), VALUE_UNDEFINED, 0},
      {"past the length", vm::Num(5), VALUE_UNDEFINED, 0},
      {"int32 0", vm::I32(0), VALUE_REAL, 10},
      {"undefined key", vm::Undef(), VALUE_UNDEFINED, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    RValue out;
    ASSERT_TRUE(JS_GetElement(&arrayValue, &c.key, &out));
    EXPECT_EQ(out.Kind(), c.kind);
    // Undefined carries no number to compare, so the value is checked only for real results.
    if (c.kind == VALUE_REAL) {
      EXPECT_EQ(out.real, c.value);
    }
  }
  RValue out;
  JS_Get(array, &out, "5");
  EXPECT_EQ(out.Kind(), VALUE_UNDEFINED) << "a digits name past the length is an own undefined";
  JS_Get(array, &out, "1");
  EXPECT_EQ(out.real, 20);
  // As a text key "-1" is an ordinary name and follows the chain to 99, unlike the number -1 in
  // the table above.
  JS_Get(array, &out, "-1");
  EXPECT_EQ(out.real, 99) << "-1 is a name, not an index";

  // The length is 2, so "2" is the first index past the end and its deletion reports 0. Deleting
  // "0" works, and the element then reads as undefined.
  RValue result;
  EXPECT_EQ(JS_Delete(array, &result, "2", false), 0);
  EXPECT_EQ(result.real, 0) << "deleting past the length";
  EXPECT_EQ(JS_Delete(array, &result, "0", false), 0);
  EXPECT_EQ(result.real, 1);
  JS_Get(array, &out, "0");
  EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
}

TEST_F(core_Properties, DescriptorsFromObjectsAndBack) {
  struct Field {
    const char* name;
    RValue value;
  };
  struct Case {
    const char* label;
    std::vector<Field> fields;
    int32_t code;
  };
  // Accessor fields (get, set) and data fields (value, writable) must not be mixed. Being present
  // is what counts: a get that holds undefined still clashes with value, yet is accepted without
  // data fields. A getter that is a number is refused.
  std::vector<Case> cases = {
      {"get and value", {{"value", vm::Num(1)}, {"get", vm::Undef()}}, 1},
      {"get is a number", {{"get", vm::Num(3)}}, 1},
      {"get is undefined", {{"get", vm::Undef()}, {"enumerable", vm::Bool(1)}}, 0},
      {"writable and set", {{"writable", vm::Bool(1)}, {"set", vm::Undef()}}, 1},
      {"data", {{"value", vm::Num(4)}, {"writable", vm::Bool(1)}, {"configurable", vm::Num(1)}}, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    KWObjectBase* o = JS_NewObject();
    for (Field& f : c.fields) o->SetPropertyValue(f.name, &f.value, kAttrAll);
    RValue value = ObjVal(o);
    RValue descriptor;
    EXPECT_EQ(JS_ToPropertyDescriptor(&descriptor, &value), c.code);
  }
  RValue number = vm::Num(1);
  RValue descriptor;
  EXPECT_EQ(JS_ToPropertyDescriptor(&descriptor, &number), 1) << "not an object";

  KWObjectBase* o = JS_NewObject();
  RValue four = vm::Num(4);
  o->SetPropertyValue("value", &four, kAttrAll);
  RValue t = vm::Bool(1);
  o->SetPropertyValue("writable", &t, kAttrAll);
  RValue ov = ObjVal(o);
  ASSERT_EQ(JS_ToPropertyDescriptor(&descriptor, &ov), 0);
  EXPECT_EQ(descriptor.real, 4);
  // The attributes travel in the flags of the descriptor value itself; fields that the object
  // lacks count as off, so only the writable bit is set.
  EXPECT_EQ(descriptor.flags, kValueFlagWritable);
  RValue back;
  // The way back writes all four fields, so the two attributes missing from the source object
  // appear as 0.
  JS_FromPropertyDescriptor(&back, &descriptor);
  ASSERT_EQ(back.Kind(), VALUE_OBJECT);
  const char* names[] = {"value", "writable", "enumerable", "configurable"};
  const double values[] = {4, 1, 0, 0};
  for (int i = 0; i < 4; ++i) {
    RValue field;
    ScriptObj_GetProperty(back.obj, &field, names[i]);
    EXPECT_EQ(field.real, values[i]) << names[i];
  }
  // An unset descriptor, which is also what Own gives for an absent name, turns into undefined and
  // not into an object.
  RValue unset = vm::Unset();
  JS_FromPropertyDescriptor(&back, &unset);
  EXPECT_EQ(back.Kind(), VALUE_UNDEFINED);
}

// Numeric kinds are compared by value, so int32 3 is the same as real 3, but true and 1 differ
// here although JS_StrictEquals treats them as equal. NaN is not the same as itself, and the two
// zeros are the same.
TEST_F(core_Properties, SameValueByKind) {
  KWObjectBase* a = JS_NewObject();
  struct Case {
    const char* label;
    RValue x;
    RValue y;
    bool same;
  } cases[] = {
      {"NaN", vm::Num(std::nan("")), vm::Num(std::nan("")), false},
      {"+0 -0", vm::Num(0), vm::Num(-0.0), true},
      {"int32 and real", vm::I32(3), vm::Num(3), true},
      {"bool and real", vm::Bool(1), vm::Num(1), false},
      {"texts", vm::Str("x"), vm::Str("x"), true},
      {"null undefined", vm::OfKind(VALUE_NULL), vm::Undef(), false},
      {"object", ObjVal(a), ObjVal(a), true},
  };
  for (Case& c : cases) {
    EXPECT_EQ(JS_SameValue(&c.x, &c.y), c.same) << c.label;
    Value_Free(&c.x);
    Value_Free(&c.y);
  }
}

}  // namespace
