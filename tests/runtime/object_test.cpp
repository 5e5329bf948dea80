/*
 * Exercises script objects from creation to release: the free list that hands released objects out
 * again, the table of live objects, slot and named property storage, and the copying of property
 * maps. Each test opens an ObjectScope before it touches an object, and most objects are made
 * through it or handed to it with Track. Effects are read through the reference counts of strings
 * and arrays and through the globals ObjectTable and g_ObjectFreeList. Since those globals outlive
 * a single call, the tests compare them with values read just before the step under test.
 */
#include "runtime/object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/variable_names.h"
#include "script_object_support.h"
#include "support/value_makers.h"

namespace {

// Reads the string member without looking at the kind, so v must hold a string with a body. A
// string fresh from vm::Str counts 1, and each cell that shares it adds 1.
int32_t RefCount(const RValue& v) { return v.str->m_refCount; }

// Changes an object in many ways, releases it, then asks for a new one with different settings.
// The same memory must come back with nothing left of its former use, whatever the new request
// asks for.
TEST(ScriptObjectTest, ReleasedPlainObjectComesBackAsTheNextRequestAsks) {
  ObjectScope scope(false);
  struct Case {
    int32_t slots;
    uint32_t kind;
    bool makeSlots;
  };
  const Case cases[] = {
      {3, VALUE_UNSET, false},
      {5, VALUE_UNSET, true},
      {2, VALUE_REAL, true},
      {4, VALUE_UNDEFINED, true},  // cleared cells stay as they are: the number 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slots << " slots, kind " << c.kind << ", makeSlots " << c.makeSlots);
    // Seven cells are more than any case asks for later, so the reused object must report a
    // smaller slot count than it had before.
    KWObjectBase* old = scope.Make(7, VALUE_UNSET, true);
    RValue text = vm::Str("held by a slot");
    // The copy shares the string, taking its count from 1 to 2. The fall back to 1 after the
    // release is what shows that the slot was really freed.
    Value_Copy(old->GetSlot(1), &text);
    *old->GetSlot(6) = vm::Num(6);
    old->m_flags &= ~1u;  // made non-extensible by its user
    // A hook or class name left behind would act on the object's next user, so both are set here
    // and must be null after reuse.
    old->m_getOwnProperty = [](KWObjectBase*, RValue*, const char*) {};
    old->m_className = "Old";
    ASSERT_EQ(RefCount(text), 2);

    KWObjectBase::Release(old);
    EXPECT_EQ(RefCount(text), 1) << "the slot's string is released with the object";
    // An index of -1 marks an object that is not in the table.
    EXPECT_EQ(old->m_tableIndex, -1);
    EXPECT_EQ(g_ObjectFreeList, old);

    KWObjectBase* o = scope.Make(c.slots, c.kind, c.makeSlots);
    ASSERT_EQ(o, old) << "the most recently released object is reused";
    EXPECT_TRUE(IsLive(o));
    EXPECT_EQ(o->m_slotCount, c.slots);
    EXPECT_EQ(o->m_defaultKind, c.kind);
    EXPECT_EQ(o->m_objectKind, OBJECT_KIND_PLAIN);
    EXPECT_EQ(o->m_properties, nullptr);
    EXPECT_EQ(o->m_className, nullptr);
    EXPECT_EQ(o->m_flags & 1u, 1u) << "a reused object is extensible again";
    EXPECT_EQ(o->m_getOwnProperty, nullptr);
    EXPECT_EQ(o->m_creationStamp, g_GCStamp);
    if (c.makeSlots) {
      ASSERT_NE(o->m_slots, nullptr);
      for (int32_t i = 0; i < c.slots; ++i) {
        // Asking for VALUE_UNDEFINED does not write that kind into the cells: they keep the
        // cleared state, which reads as VALUE_REAL with payload 0. Only m_defaultKind records the
        // request. With VALUE_UNSET or VALUE_REAL each cell has the kind asked for.
        EXPECT_EQ(o->m_slots[i].Kind(), c.kind == VALUE_UNDEFINED ? VALUE_REAL : c.kind);
        EXPECT_EQ(o->m_slots[i].v64, 0);
      }
    } else {
      EXPECT_EQ(o->m_slots, nullptr);
    }
    Value_Free(&text);
    // This puts the object back at the head of the free list, so the next case can start from it
    // again.
    KWObjectBase::Release(o);
  }
}

// Covers both ways an object gets its index: a gap left by a release is filled first, and a full
// table grows. With a capacity of 100, for example, the next object gets index 100, the capacity
// becomes 150, and items 101 to 149 are null.
TEST(ScriptObjectTest, TableReusesAReleasedIndexBelowTheCursorAndGrowsByHalf) {
  ObjectScope scope(false);
  KWObjectBase* a = scope.Make();
  KWObjectBase* b = scope.Make();
  KWObjectBase* c = scope.Make();
  const int32_t ia = a->m_tableIndex;
  ASSERT_GE(ia, 0);
  // The cursor rests on the index given out last, so c, the newest object, is where it stands.
  EXPECT_EQ(ObjectTable.cursor, c->m_tableIndex);
  const int32_t count = ObjectTable.count;

  KWObjectBase::Release(a);
  EXPECT_EQ(ObjectTable.items[ia], nullptr);
  EXPECT_EQ(ObjectTable.count, count - 1);
  EXPECT_EQ(ObjectTable.cursor, ia) << "the cursor moves down to the freed item";
  KWObjectBase* d = scope.Make();
  EXPECT_EQ(d->m_tableIndex, ia);
  EXPECT_EQ(ObjectTable.count, count);

  // Filling the table makes it grow to 3/2 with null items; the next object lands past the old end.
  std::vector<KWObjectBase*> fill;
  while (ObjectTable.count < ObjectTable.capacity) fill.push_back(scope.Make());
  // Read only after the loop has filled the table. With no gap left, the next Make has to grow it,
  // and this old capacity is the first new index.
  const int32_t capacity = ObjectTable.capacity;
  KWObjectBase* e = scope.Make();
  EXPECT_EQ(ObjectTable.capacity, capacity * 3 / 2);
  EXPECT_EQ(e->m_tableIndex, capacity);
  // Starts one past e, because the item at the old capacity is already taken by it.
  for (int32_t i = capacity + 1; i < ObjectTable.capacity; ++i) EXPECT_EQ(ObjectTable.items[i], nullptr);
  (void)b;
}

// Without a slot array, reading a slot makes a cell in the property map, with the object's default
// kind and a zero payload. Later reads must return that same cell, or a value written through one
// pointer would be missed through another.
TEST(ScriptObjectTest, NeverWrittenSlotReadsAsOneUnsetCell) {
  ObjectScope scope(false);
  for (uint32_t kind : {static_cast<uint32_t>(VALUE_UNSET), static_cast<uint32_t>(VALUE_UNDEFINED)}) {
    KWObjectBase* o = scope.Make(10, kind, false);
    RValue* first = o->GetSlot(7);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Kind(), kind);
    EXPECT_EQ(first->v64, 0);
    EXPECT_EQ(o->GetSlotDirect(7), first) << "a second read finds the same cell";
    EXPECT_EQ(o->GetPropertyCell(7), first);
    EXPECT_NE(o->GetSlot(8), first);
    // Slots 7 and 8 were asked for, so there are two cells. The repeated reads of slot 7 added
    // none.
    EXPECT_EQ(o->m_properties->m_count, 2);
  }
  // With a slot array the slot is the array element.
  KWObjectBase* withSlots = scope.Make(3, VALUE_UNSET, true);
  EXPECT_EQ(withSlots->GetSlot(2), &withSlots->m_slots[2]);
  EXPECT_EQ(withSlots->m_properties, nullptr);
}

// The last argument of each setter ends up in the cell's flags. Every setter gets a different
// number here, so flags stored in the wrong cell would show.
TEST(ScriptObjectTest, NamedSettersStoreTheirKindAndAttributes) {
  ObjectScope scope(false);
  KWObjectBase* o = scope.Make();
  KWObjectBase* other = scope.Make();
  int pointee = 0;
  RValue text = vm::Str("shared");

  o->SetPropertyObject("obj", other, 1);
  o->SetPropertyBool("yes", true, 2);
  // An integer set by name is kept as a VALUE_REAL, so -3 is read back below as -3.0.
  o->SetPropertyInt("int", -3, 4);
  o->SetPropertyReal("real", 2.5, 5);
  o->SetPropertyString("str", "words", 6);
  o->SetPropertyPtr("ptr", &pointee, 7);
  o->SetPropertyValue("val", &text, 3);

  struct Expect {
    const char* name;
    uint32_t kind;
    uint32_t flags;
  };
  const Expect expected[] = {{"obj", VALUE_OBJECT, 1}, {"yes", VALUE_BOOL, 2}, {"int", VALUE_REAL, 4},
                             {"real", VALUE_REAL, 5},  {"str", VALUE_STRING, 6}, {"ptr", VALUE_PTR, 7},
                             {"val", VALUE_STRING, 3}};
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(o->HasProperty(e.name));
    RValue* cell = o->FindPropertyByName(e.name);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Kind(), e.kind);
    EXPECT_EQ(cell->flags, e.flags);
    // For a name that already has a cell, the getter returns that cell and makes no second one.
    EXPECT_EQ(o->GetPropertyByName(e.name), cell);
  }
  EXPECT_EQ(o->FindPropertyByName("obj")->obj, other);
  EXPECT_EQ(o->FindPropertyByName("yes")->real, 1.0);
  EXPECT_EQ(o->FindPropertyByName("int")->real, -3.0);
  EXPECT_EQ(o->FindPropertyByName("real")->real, 2.5);
  EXPECT_STREQ(Value_GetText(o->FindPropertyByName("str")), "words");
  EXPECT_EQ(o->FindPropertyByName("ptr")->ptr, &pointee);
  EXPECT_EQ(o->FindPropertyByName("val")->str, text.str);
  // The value setter shares the string body instead of duplicating the text: one reference for the
  // local variable, one for the cell.
  EXPECT_EQ(RefCount(text), 2);

  // Overwriting releases the old value; a string set from its own text survives the swap.
  o->SetPropertyReal("val", 1, 0);
  EXPECT_EQ(RefCount(text), 1);
  // The argument points into the string that the cell is about to give up. The setter has to take
  // the new text before it releases the old body, otherwise it would read freed memory.
  o->SetPropertyString("str", Value_GetText(o->FindPropertyByName("str")), 0);
  EXPECT_STREQ(Value_GetText(o->FindPropertyByName("str")), "words");
  // Assigning a cell its own value keeps it.
  o->SetPropertyValue("val", &text, 0);
  // Source and destination are one cell here. The count must stay at 2: releasing first could lose
  // the value, and taking a reference without releasing one would leave 3.
  o->SetPropertyValue("val", o->FindPropertyByName("val"), 0);
  EXPECT_EQ(o->FindPropertyByName("val")->str, text.str);
  EXPECT_EQ(RefCount(text), 2);
  Value_Free(&text);
}

// An array records which cell owns it. Storing an array without an owner makes the receiving
// property cell its owner, while the reference count rises to 2 for the variable and the cell.
TEST(ScriptObjectTest, ValueSetterGivesAnOwnerlessArrayItsCell) {
  ObjectScope scope(false);
  KWObjectBase* o = scope.Make();
  RValue array;
  vm::MakeRow(&array, {1, 2});
  // MakeRow leaves the array owned by the variable it fills, so the owner is cleared to reach the
  // ownerless case.
  array.arr->owner = nullptr;
  o->SetPropertyValue("a", &array, 0);
  RValue* cell = o->FindPropertyByName("a");
  EXPECT_EQ(cell->arr, array.arr);
  EXPECT_EQ(array.arr->refCount, 2);
  EXPECT_EQ(array.arr->owner, cell);
  Value_Free(&array);
}

TEST(ScriptObjectTest, NonExtensibleObjectIgnoresSettersAndUnsetCellsAreNoProperty) {
  ObjectScope scope(false);
  KWObjectBase* o = scope.Make();
  // Bit 0 of m_flags is what makes an object extensible. With it off, setters for new names return
  // without storing anything.
  o->m_flags &= ~1u;
  o->SetPropertyReal("x", 1, 7);
  o->SetPropertyString("y", "no", 7);
  EXPECT_FALSE(o->HasProperty("x"));
  EXPECT_EQ(o->m_properties, nullptr) << "nothing was made for the refused setters";

  KWObjectBase* p = scope.Make();
  EXPECT_FALSE(p->HasProperty("never named anywhere"));
  EXPECT_EQ(p->FindPropertyByName("never named anywhere"), nullptr);
  // GetPropertyByName makes a cell for a name the object lacks, whereas FindPropertyByName returns
  // null. Code that only wants to look should therefore use the latter.
  RValue* cell = p->GetPropertyByName("late");
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->Kind(), VALUE_UNSET);
  EXPECT_FALSE(p->HasProperty("late")) << "an unset cell is no property";
  p->SetPropertyReal("late", 4, 0);
  EXPECT_TRUE(p->HasProperty("late"));
}

// Names are numbered in the order they are first used, and with a slot array that number is the
// index. The third name gets number 2 in an array of two cells, so the write is dropped. Even
// GetPropertyByName returns null then, so its result needs a check.
TEST(ScriptObjectTest, NamedSlotPastTheSlotArrayIsNotWritten) {
  ObjectScope scope(false);
  KWObjectBase* o = scope.Make(2, VALUE_UNSET, true);
  o->SetPropertyReal("first", 1, 0);   // slot 0
  o->SetPropertyReal("second", 2, 0);  // slot 1
  o->SetPropertyReal("third", 3, 0);   // slot 2: past the two cells
  EXPECT_EQ(o->m_slots[0].real, 1.0);
  EXPECT_EQ(o->m_slots[1].real, 2.0);
  EXPECT_EQ(o->FindPropertyByName("third"), nullptr);
  EXPECT_EQ(o->GetPropertyByName("third"), nullptr);
}

// The dispose call needs three things at once: kind PLAIN, no slot array, and g_ObjectDisposeOn
// set. Each of the last three cases breaks exactly one of them. The contents are released in all
// four.
TEST(ScriptObjectTest, DisposeIsCalledOnceForPlainObjectsWithoutSlotsOnly) {
  ObjectScope scope(false);
  struct Case {
    const char* what;
    bool makeSlots;
    int32_t kind;
    bool disposeOn;
    size_t calls;
  };
  const Case cases[] = {
      {"plain", false, OBJECT_KIND_PLAIN, true, 1},
      {"with a slot array", true, OBJECT_KIND_PLAIN, true, 0},
      {"an instance", false, OBJECT_KIND_INSTANCE, true, 0},
      {"dispose switched off", false, OBJECT_KIND_PLAIN, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KWObjectBase* o = scope.Make(4, VALUE_UNSET, c.makeSlots);
    o->m_objectKind = c.kind;
    o->m_className = kDisposableClass;
    RValue text = vm::Str("content");
    Value_Copy(o->GetSlot(0), &text);
    bool contentsPresent = false;
    {
      FakeDispose dispose;
      dispose.onDispose = [&](KWObjectBase* self) {
        // Runs inside Release and fixes its order: the object leaves the table first, then dispose
        // is called, and only then are the slots freed.
        contentsPresent = self->GetSlotDirect(0)->str == text.str && !IsLive(self);
      };
      g_ObjectDisposeOn = c.disposeOn;
      KWObjectBase::Release(o);
      // The switch is global, so it is turned on again at once and cannot affect the next case.
      g_ObjectDisposeOn = true;
      EXPECT_EQ(dispose.calls.size(), c.calls);
      if (c.calls == 1) {
        EXPECT_EQ(dispose.calls[0], o);
        EXPECT_TRUE(contentsPresent) << "called out of the table, before the contents go";
      }
    }
    EXPECT_EQ(RefCount(text), 1);
    Value_Free(&text);
  }
}

// Unlike a plain object, a released method is deleted, so the free list must not change and the
// pointer is dead afterwards.
TEST(ScriptObjectTest, MethodValueIsFreedNotRecycled) {
  ObjectScope scope(false);
  // The new object takes its slot count from this global. It is set only around the call and put
  // back to 0 after it.
  g_GlobalVariableCount = 6;
  RValue v = vm::Undef();
  CScriptRef* method = Value_NewMethod(&v);
  g_GlobalVariableCount = 0;
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(v.Kind(), VALUE_OBJECT);
  EXPECT_EQ(v.obj, method);
  EXPECT_TRUE(IsLive(method)) << "a method value enters the table itself";
  EXPECT_EQ(method->m_objectKind, OBJECT_KIND_METHOD);
  EXPECT_EQ(method->m_slotCount, 6);
  EXPECT_EQ(method->m_bound[0].Kind(), VALUE_UNSET);
  EXPECT_EQ(method->m_bound[1].Kind(), VALUE_UNSET);
  RValue text = vm::Str("bound");
  Value_Copy(&method->m_bound[1], &text);
  ASSERT_EQ(RefCount(text), 2);

  KWObjectBase* head = g_ObjectFreeList;
  // Read before the release, because the method's own fields cannot be read after it.
  const int32_t index = method->m_tableIndex;
  KWObjectBase::Release(method);  // ASan reports any later use of the freed object
  EXPECT_EQ(ObjectTable.items[index], nullptr);
  EXPECT_EQ(g_ObjectFreeList, head);
  EXPECT_EQ(RefCount(text), 1) << "the bound values go with the method";
  Value_Free(&text);
}

TEST(ScriptObjectTest, NewObjectAndLocals) {
  ObjectScope scope(false);
  g_GlobalVariableCount = 9;
  RValue v = vm::Num(1);
  Value_NewObject(&v);
  g_GlobalVariableCount = 0;
  ASSERT_EQ(v.Kind(), VALUE_OBJECT);
  // Value_NewObject makes the object without going through scope.Make, so the scope has to be told
  // about it.
  scope.Track(v.obj);
  EXPECT_TRUE(IsLive(v.obj));
  EXPECT_EQ(v.obj->m_slotCount, 9);
  EXPECT_EQ(v.obj->m_defaultKind, VALUE_UNSET);
  EXPECT_EQ(v.obj->m_slots, nullptr);

  // Here the slot count is the argument, not the global variable count.
  KWObjectBase* locals = scope.Track(Locals_Create(3));
  EXPECT_STREQ(locals->m_className, "Locals");
  EXPECT_EQ(locals->m_outerScope, nullptr);
  EXPECT_EQ(locals->m_slotCount, 3);
  EXPECT_EQ(locals->GetSlot(2)->Kind(), VALUE_UNSET);
}

TEST(ScriptObjectTest, ReleaseLeavesReferencedObjectsAlone) {
  ObjectScope scope(false);
  KWObjectBase* holder = scope.Make();
  KWObjectBase* held = scope.Make();
  holder->SetPropertyObject("held", held, 0);
  holder->m_prototype = held;
  KWObjectBase::Release(holder);
  EXPECT_TRUE(IsLive(held)) << "objects belong to the collector, not to their holders";
  // Reading holder after its release works because a plain object stays allocated on the free
  // list. The same read on a released method would touch freed memory.
  EXPECT_EQ(holder->m_prototype, nullptr);
}

TEST(ScriptObjectTest, DeletingALiveObjectTakesItOutOfTheTable) {
  ObjectScope scope(false);
  auto* o = new KWObjectBase(2, VALUE_UNSET);
  // An object made with new is in no table until this call, which also stores the index in the
  // object.
  const int32_t index = ObjectTable_Add(o);
  ASSERT_GE(index, 0);
  EXPECT_EQ(o->m_tableIndex, index);
  const int32_t count = ObjectTable.count;
  o->SetPropertyString("s", "freed with it", 0);
  // Deletes directly instead of calling Release, so the destructor itself has to clear the table
  // item and lower the count.
  delete o;
  EXPECT_EQ(ObjectTable.items[index], nullptr);
  EXPECT_EQ(ObjectTable.count, count - 1);
}

// The copy replaces the target's whole map and does not merge into it. Strings and arrays are
// shared by raising their counts, and the flags travel with each cell.
TEST(ScriptObjectTest, CopyPropertiesSharesStringsAndArraysAndFreesTheOldMap) {
  ObjectScope scope(false);
  KWObjectBase* source = scope.Make();
  KWObjectBase* target = scope.Make();
  KWObjectBase* other = scope.Make();
  int pointee = 0;

  RValue text = vm::Str("shared text");
  RValue owned;
  vm::MakeRow(&owned, {1, 2, 3});
  RValue ownerless;
  vm::MakeRow(&ownerless, {4});
  source->SetPropertyValue("text", &text, 5);
  source->SetPropertyValue("owned", &owned, 0);
  source->SetPropertyValue("ownerless", &ownerless, 0);
  // Cleared only after the source has stored the array, so the copy is what meets an ownerless
  // array and makes the target's cell its owner.
  ownerless.arr->owner = nullptr;
  source->SetPropertyReal("real", 1.5, 1);
  source->SetPropertyBool("bool", true, 0);
  source->SetPropertyObject("object", other, 0);
  source->SetPropertyPtr("ptr", &pointee, 0);
  // Needs more than 32 bits, so a copy that went through a 32-bit integer would lose it.
  RValue big = vm::I64(int64_t{1} << 40);
  source->SetPropertyValue("int64", &big, 0);
  RValue vec = vm::OfKind(VALUE_VEC3, 0x1234);
  source->SetPropertyValue("vec3", &vec, 2);
  ASSERT_EQ(RefCount(text), 2);
  ASSERT_EQ(owned.arr->refCount, 2);

  RValue oldText = vm::Str("target's own");
  target->SetPropertyValue("old", &oldText, 0);
  target->SetPropertyValue("text", &text, 0);
  ASSERT_EQ(RefCount(oldText), 2);
  ASSERT_EQ(RefCount(text), 3);

  target->CopyProperties(source);
  EXPECT_EQ(RefCount(oldText), 1) << "the replaced map's values are released";
  // The count is 3 before and after: the target gives up the reference from its old map and gains
  // one from the copy.
  EXPECT_EQ(RefCount(text), 3) << "one reference from source, one from the copy";
  EXPECT_EQ(owned.arr->refCount, 3);
  EXPECT_EQ(ownerless.arr->refCount, 3);
  EXPECT_EQ(target->m_properties->m_count, source->m_properties->m_count);
  EXPECT_FALSE(target->HasProperty("old"));

  RValue* t = target->FindPropertyByName("text");
  EXPECT_EQ(t->str, text.str);
  EXPECT_EQ(t->flags, 5u);
  EXPECT_EQ(target->FindPropertyByName("owned")->arr, owned.arr);
  EXPECT_NE(owned.arr->owner, target->FindPropertyByName("owned")) << "an owned array keeps its owner";
  EXPECT_EQ(ownerless.arr->owner, target->FindPropertyByName("ownerless"));
  EXPECT_EQ(target->FindPropertyByName("real")->real, 1.5);
  EXPECT_EQ(target->FindPropertyByName("real")->flags, 1u);
  EXPECT_EQ(target->FindPropertyByName("bool")->Kind(), VALUE_BOOL);
  EXPECT_EQ(target->FindPropertyByName("object")->obj, other);
  EXPECT_EQ(target->FindPropertyByName("ptr")->ptr, &pointee);
  EXPECT_EQ(target->FindPropertyByName("int64")->v64, int64_t{1} << 40);
  RValue* v3 = target->FindPropertyByName("vec3");
  EXPECT_EQ(v3->Kind(), VALUE_VEC3);
  EXPECT_EQ(v3->flags, 2u);
  EXPECT_EQ(v3->v64, 0) << "kinds without a payload copy kind and flags only";

  // Copying from itself keeps every value and every count.
  target->CopyProperties(target);
  // When an object is copied onto itself, the old map is also the source. It must not be freed
  // before its values have been taken over.
  EXPECT_EQ(RefCount(text), 3);
  EXPECT_EQ(owned.arr->refCount, 3);
  EXPECT_EQ(target->FindPropertyByName("text")->str, text.str);

  KWObjectBase::Release(target);
  KWObjectBase::Release(source);
  EXPECT_EQ(RefCount(text), 1);
  EXPECT_EQ(owned.arr->refCount, 1);
  EXPECT_EQ(ownerless.arr->refCount, 1);
  Value_Free(&text);
  Value_Free(&owned);
  Value_Free(&ownerless);
  Value_Free(&oldText);
}

}  // namespace
