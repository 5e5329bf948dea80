/*
 * Checks the garbage collector and the structures around it: marking and sweeping, release at
 * shutdown, the context stack, the instance scratch list and the generation records. The
 * collection tests build object graphs through ObjectScope, hang them on g_root or g_GlobalObject,
 * collect, and ask IsLive what is left. The object table is shared by the whole process, so
 * CollectorTest marks objects that were there before it, and the shutdown tests skip when the
 * table is not empty.
 */
#include "runtime/gc.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "runtime/object.h"
#include "runtime/value.h"
#include "script_object_support.h"
#include "support/value_makers.h"

namespace {

// One root value a registered marker reports; the marker stays registered only inside a test.
RValue g_root;

void MarkRoot(uint32_t* bitset, int32_t bitCount) { GC_MarkValue(&g_root, bitset, bitCount); }

// Holds g_root registered as a root for one test. Adding the marker twice and removing it once
// checks that no second registration stays behind.
class RootScope {
 public:
  RootScope() {
    g_root = vm::Undef();
    GC_AddRootMarker(&MarkRoot);
    GC_AddRootMarker(&MarkRoot);  // registered once however often it is added
  }
  // The marker goes first, so no collection can reach g_root while its value is being released.
  ~RootScope() {
    GC_RemoveRootMarker(&MarkRoot);
    Value_Free(&g_root);
    g_root = vm::Undef();
  }
};

// Collects, keeping alive whatever other tests of this process left in the table.
class CollectorTest : public testing::Test {
 protected:
  // The snapshot is taken before the test makes objects of its own; taken later, it would keep
  // those alive too and nothing would ever be swept.
  CollectorTest() : scope_(true) {
    for (int32_t i = 0; i < ObjectTable.capacity; ++i) {
      if (ObjectTable.items[i] != nullptr) Others().push_back(ObjectTable.items[i]);
    }
    GC_AddRootMarker(&MarkOthers);
  }
  ~CollectorTest() override {
    GC_RemoveRootMarker(&MarkOthers);
    Others().clear();
  }

  // Static because a root marker is a plain function pointer and cannot carry the fixture
  // instance.
  static std::vector<KWObjectBase*>& Others() {
    static std::vector<KWObjectBase*> others;
    return others;
  }
  static void MarkOthers(uint32_t* bitset, int32_t bitCount) {
    for (KWObjectBase* o : Others()) GC_MarkObject(o, bitset, bitCount);
  }

  // Members are destroyed in reverse order, so roots_ lets go of the root value before scope_
  // ends. The marker for other tests' objects is already gone by then, as the destructor body runs
  // first.
  ObjectScope scope_;
  RootScope roots_;
};

// Collecting and releasing everything must leave even an unreachable object alone, without a
// dispose call.
TEST(CollectorOffTest, EveryOperationButPopPeekAndTheScratchListDoesNothing) {
  ObjectScope scope(false);
  FakeDispose dispose;
  KWObjectBase* unreachable = scope.Make();
  unreachable->m_className = kDisposableClass;
  EXPECT_FALSE(GC_Collect(nullptr));
  EXPECT_FALSE(GC_Collect(unreachable));
  EXPECT_TRUE(IsLive(unreachable));

  // With the collector off the push is ignored, so the pop below meets an empty stack and must not
  // take the count to -1.
  ContextStack_Push(unreachable);
  EXPECT_EQ(ContextStack.count, 0);
  EXPECT_EQ(ContextStack_Peek(), nullptr);
  ContextStack_Pop();
  EXPECT_EQ(ContextStack.count, 0);

  GC_ReleaseAllObjects();
  EXPECT_TRUE(IsLive(unreachable));
  EXPECT_TRUE(dispose.calls.empty());
}

// Builds one object for each way of being reached: property, prototype, array cell, method
// binding, slot and accessor. The cycle e <-> f shows that holding each other does not count as
// being reachable.
TEST_F(CollectorTest, UnreachableObjectsGoReachableOnesStay) {
  // global -> g1; root -> a -> (prototype b) -> [c] (array) ; method m bound to d; e <-> f alone.
  KWObjectBase* global = scope_.Make();
  KWObjectBase* g1 = scope_.Make();
  KWObjectBase* a = scope_.Make();
  KWObjectBase* b = scope_.Make();
  KWObjectBase* c = scope_.Make();
  KWObjectBase* d = scope_.Make();
  KWObjectBase* e = scope_.Make();
  KWObjectBase* f = scope_.Make();
  KWObjectBase* lone = scope_.Make();
  KWObjectBase* withSlots = scope_.Make(2, VALUE_UNSET, true);
  KWObjectBase* inSlot = scope_.Make();
  RValue mv = vm::Undef();
  CScriptRef* m = Value_NewMethod(&mv);
  scope_.Track(m);

  g_GlobalObject = global;
  global->SetPropertyObject("g1", g1, 0);
  g_root = ObjectValue(a);
  a->m_prototype = b;
  RValue array = vm::Undef();
  RValue cv = ObjectValue(c);
  // c goes in at index 3, so the marker has to walk past the cells before it.
  vm::Put(&array, 3, cv);
  b->SetPropertyValue("list", &array, 0);
  // Drops only the local hold on the array; the property on b must keep it, or c would be lost.
  Value_Free(&array);
  a->SetPropertyValue("method", &mv, 0);
  m->m_bound[0] = ObjectValue(d);
  e->SetPropertyObject("other", f, 0);
  f->SetPropertyObject("other", e, 0);
  a->SetPropertyObject("slots", withSlots, 0);
  // Uses slot 1, so a marker that stops at the first slot would miss inSlot.
  withSlots->m_slots[1] = ObjectValue(inSlot);
  // The value is first made from lone and then pointed at viaAccessor. Nothing refers to lone
  // after that, which is why it is among the objects swept below.
  RValue accessor = ObjectValue(lone);
  accessor.kind = VALUE_ACCESSOR;
  KWObjectBase* viaAccessor = scope_.Make();
  accessor.obj = viaAccessor;
  *a->GetPropertyByName("accessor") = accessor;  // a value copy would drop an accessor's payload

  // With an object as argument the result tells whether that object is unreachable: true for e,
  // false for c. Neither call may free anything, so e and f are still live afterwards.
  EXPECT_TRUE(GC_Collect(e)) << "asking about one object only marks";
  EXPECT_FALSE(GC_Collect(c));
  EXPECT_TRUE(IsLive(e));
  EXPECT_TRUE(IsLive(f));

  EXPECT_FALSE(GC_Collect(nullptr));
  // A survivor carries the stamp of the latest collection, and its flag bit 2 is clear once the
  // sweep is over.
  for (KWObjectBase* kept : {global, g1, a, b, c, d, static_cast<KWObjectBase*>(m), withSlots, inSlot, viaAccessor}) {
    EXPECT_TRUE(IsLive(kept)) << "kept object at table index " << kept->m_tableIndex;
    EXPECT_EQ(kept->m_markStamp, g_GCStamp);
    EXPECT_EQ(kept->m_flags & 2u, 0u);
  }
  EXPECT_FALSE(IsLive(e));
  EXPECT_FALSE(IsLive(f));
  EXPECT_FALSE(IsLive(lone));
  // The three are e, f and lone.
  EXPECT_EQ(g_GCStatistics.releasedCount, 3);

  // Without its root, the whole structure goes at the next collection.
  Value_Free(&g_root);
  g_root = vm::Undef();
  // global is a root through this pointer alone, so it has to be cleared along with g_root for
  // global and g1 to go.
  g_GlobalObject = nullptr;
  GC_Collect(nullptr);
  for (KWObjectBase* gone : {global, g1, a, b, c, d, withSlots, inSlot, viaAccessor}) EXPECT_FALSE(IsLive(gone));
}

TEST_F(CollectorTest, DeepChainsMarkWithoutRecursion) {
  // Deep enough that marking with one native call per link would risk overflowing the stack.
  constexpr int32_t kDepth = 100000;
  // Objects through their first slot, and objects through one-cell arrays.
  for (bool throughArrays : {false, true}) {
    SCOPED_TRACE(throughArrays ? "through arrays" : "through objects");
    std::vector<KWObjectBase*> chain;
    chain.reserve(kDepth);
    for (int32_t i = 0; i < kDepth; ++i) chain.push_back(scope_.Make(1));
    // Links object i to object i + 1 and stops one short, so the last object keeps an empty link.
    // Reaching it proves that the whole chain was walked.
    for (int32_t i = 0; i + 1 < kDepth; ++i) {
      RValue next = ObjectValue(chain[i + 1]);
      if (throughArrays) {
        RValue* cell = chain[i]->GetSlot(0);
        // The slot is cleared first so that Put starts from an empty value and makes it an array
        // with the next object in cell 0.
        Value_Clear(cell);
        vm::Put(cell, 0, next);
      } else {
        *chain[i]->GetSlot(0) = next;
      }
    }
    g_root = ObjectValue(chain[0]);
    GC_Collect(nullptr);
    EXPECT_TRUE(IsLive(chain[0]));
    EXPECT_TRUE(IsLive(chain[kDepth - 1]));
    // A lower bound, because objects left by other tests are marked and counted as well.
    EXPECT_GE(g_GCStatistics.markedCount, kDepth);

    g_root = vm::Undef();
    GC_Collect(nullptr);
    EXPECT_FALSE(IsLive(chain[0]));
    EXPECT_FALSE(IsLive(chain[kDepth - 1]));
  }
}

TEST_F(CollectorTest, ObjectsMadeWhileSweepingSurviveTheSweep) {
  FakeDispose dispose;
  std::vector<KWObjectBase*> madeInDispose;
  // Runs in the middle of the sweep. The new objects were not there to be marked, so the sweep
  // must spare them although nothing refers to them.
  dispose.onDispose = [&](KWObjectBase*) {
    // The first lands on the item just freed, the second further on, where the sweep has yet to go.
    for (int k = 0; k < 2; ++k) madeInDispose.push_back(scope_.Make());
  };
  KWObjectBase* doomed = scope_.Make();
  doomed->m_className = kDisposableClass;

  GC_Collect(nullptr);
  ASSERT_EQ(dispose.calls.size(), 1u);
  ASSERT_EQ(madeInDispose.size(), 2u);
  // Confirms the setup: the second object sits at a higher index, which the sweep reaches after it
  // was made.
  EXPECT_GT(madeInDispose[1]->m_tableIndex, madeInDispose[0]->m_tableIndex);
  for (KWObjectBase* o : madeInDispose) EXPECT_TRUE(IsLive(o)) << "made during the sweep";

  // Unreachable all the same: the next collection takes them.
  GC_Collect(nullptr);
  for (KWObjectBase* o : madeInDispose) EXPECT_FALSE(IsLive(o));
  // Still one call, because the objects made in the callback were not given the disposable class.
  EXPECT_EQ(dispose.calls.size(), 1u);
}

TEST(CollectorShutdownTest, ReleaseAllEmptiesTheTableWithoutDispose) {
  // GC_ReleaseAllObjects would also take objects that earlier tests still refer to, so the test
  // needs a table to itself.
  if (ObjectTable.count != 0) GTEST_SKIP() << "objects of earlier tests are still live in this process";
  ObjectScope scope(true);
  FakeDispose dispose;
  KWObjectBase* global = scope.Make();
  // The global object and the five below have the disposable class, so a dispose call slipping
  // through would show up in dispose.calls.
  global->m_className = kDisposableClass;
  g_GlobalObject = global;
  g_ScopeHead = global;
  for (int i = 0; i < 5; ++i) scope.Make()->m_className = kDisposableClass;
  RValue mv = vm::Undef();
  scope.Track(Value_NewMethod(&mv));
  // Values other than the expected ones, so that the reset to 0, 0 and -1 can be seen.
  JSRuntimeCounters = JSRuntimeCountersRecord{3, 4, 5};

  GC_ReleaseAllObjects();
  EXPECT_EQ(ObjectTable.count, 0);
  for (int32_t i = 0; i < ObjectTable.capacity; ++i) EXPECT_EQ(ObjectTable.items[i], nullptr);
  EXPECT_TRUE(dispose.calls.empty()) << "dispose is off while everything goes";
  // Dispose is only switched off for the duration of the release and has to be on again for the
  // next game.
  EXPECT_TRUE(g_ObjectDisposeOn);
  EXPECT_EQ(g_GlobalObject, nullptr);
  EXPECT_EQ(g_ScopeHead, nullptr);
  EXPECT_EQ(JSRuntimeCounters.counter1, 0);
  EXPECT_EQ(JSRuntimeCounters.counter2, 0);
  EXPECT_EQ(JSRuntimeCounters.index, -1);
}

// With the collector off a game's end is the only release of what its scripts made: objects that
// hold each other (an error and its constructor holder) and method values go; the global object and
// instances are their owners' to free.
TEST(CollectorShutdownTest, CollectorOffAGamesEndReleasesWhatScriptsMade) {
  if (ObjectTable.count != 0) GTEST_SKIP() << "objects of earlier tests are still live in this process";
  ObjectScope scope(false);
  KWObjectBase* global = scope.Make();
  g_GlobalObject = global;
  KWObjectBase* instance = scope.Make();
  instance->m_objectKind = OBJECT_KIND_INSTANCE;
  KWObjectBase* error = scope.Make();
  KWObjectBase* holder = scope.Make();
  // The two hold each other, so dropping references one at a time would never free them.
  error->SetPropertyObject("holder", holder, 0);
  holder->SetPropertyObject("constructor", error, 0);
  KWObjectBase* plain = scope.Make();
  RValue mv = vm::Undef();
  scope.Track(Value_NewMethod(&mv));
  // global, instance, error, holder, plain and the method value make six; the two that have owners
  // are left after the release.
  EXPECT_EQ(ObjectTable.count, 6);

  Objects_ReleaseRemaining();
  EXPECT_FALSE(IsLive(error));
  EXPECT_FALSE(IsLive(holder));
  EXPECT_FALSE(IsLive(plain));
  EXPECT_TRUE(IsLive(global));
  EXPECT_TRUE(IsLive(instance));
  EXPECT_EQ(ObjectTable.count, 2);
  EXPECT_TRUE(g_ObjectDisposeOn);
  // The kind goes back to plain before scope ends and deals with the object.
  instance->m_objectKind = OBJECT_KIND_PLAIN;
}

TEST(ContextStackTest, PushPopPeekWhileTheCollectorIsOn) {
  ObjectScope scope(true);
  KWObjectBase* a = scope.Make();
  KWObjectBase* b = scope.Make();
  // Counts are compared with this starting depth, as the stack may already hold entries.
  const int32_t base = ContextStack.count;
  ContextStack_Push(a);
  {
    // The guard pushes b here and pops it when the block closes. The null entry pushed inside must
    // be popped by hand first, or the guard would remove that one and leave b on top.
    ContextStackGuard guard(b);
    EXPECT_EQ(ContextStack_Peek(), b);
    ContextStack_Push(nullptr);  // builtin calls push a null entry
    EXPECT_EQ(ContextStack_Peek(), nullptr);
    // a, b and the null entry: a null still takes a place, although Peek then gives the same
    // answer as for an empty stack.
    EXPECT_EQ(ContextStack.count, base + 3);
    ContextStack_Pop();
  }
  EXPECT_EQ(ContextStack_Peek(), a);
  ContextStack_Pop();
  EXPECT_EQ(ContextStack.count, base);
  while (ContextStack.count > 0) ContextStack_Pop();
  // One pop too many on an empty stack must leave the count at 0.
  ContextStack_Pop();
  EXPECT_EQ(ContextStack.count, 0);
  EXPECT_EQ(ContextStack_Peek(), nullptr);
}

// Stands in for an instance in the scratch list. The fields ahead of link give it a non-zero
// offset, so code that ignores linkOffset would fail here.
struct FakeInstance {
  int64_t fields[3];
  InstanceScratchLink link;
};

CInstance* AsInstance(FakeInstance* f) { return reinterpret_cast<CInstance*>(f); }

TEST(InstanceScratchListTest, AddMovesMembersToTheEndAndDrainWalksInOrder) {
  // Set before any other list call, because the list finds an instance's link by adding this
  // offset to its address.
  InstanceScratchList.linkOffset = offsetof(FakeInstance, link);
  InstanceScratchList_Clear();
  FakeInstance inst[3]{};
  for (FakeInstance& f : inst) InstanceScratchLink_Init(&f.link);
  FakeInstance zeroed{};  // a link never initialised counts as unlinked

  // AddChecked returns whether the instance was already in a list: false for this first add, true
  // for the two checked adds below.
  EXPECT_FALSE(InstanceScratchList_AddChecked(AsInstance(&inst[1])));
  InstanceScratchList_Add(AsInstance(&inst[0]));
  InstanceScratchList_Add(AsInstance(&zeroed));
  EXPECT_TRUE(InstanceScratchList_AddChecked(AsInstance(&inst[1])));  // moved behind inst[0]
  InstanceScratchList_Add(AsInstance(&inst[2]));
  EXPECT_TRUE(InstanceScratchList_AddChecked(AsInstance(&inst[2])));  // already last: stays
  EXPECT_EQ(inst[2].link.list, &InstanceScratchList);

  // Start again with the three in a known order.
  InstanceScratchList_Clear();
  // Clear also resets the members: the list pointer becomes null and the link points to itself,
  // the same state that Init gives.
  EXPECT_EQ(zeroed.link.list, nullptr);
  EXPECT_EQ(inst[0].link.next, &inst[0].link);
  InstanceScratchList_Add(AsInstance(&inst[0]));
  InstanceScratchList_Add(AsInstance(&inst[2]));
  InstanceScratchList_Add(AsInstance(&inst[1]));
  InstanceScratchList_Add(AsInstance(&inst[2]));  // order now 0, 1, 2

  CInstance* array[3] = {AsInstance(&zeroed), AsInstance(&zeroed), AsInstance(&zeroed)};
  CInstance* current = nullptr;
  // For each member, Drain stores the current instance in the array and then makes the member
  // current. Starting from null with the order 0, 1, 2, the array gets null, inst[0], inst[1], and
  // current ends as inst[2].
  InstanceScratchList_Drain(array, &current);
  EXPECT_EQ(array[0], nullptr);
  EXPECT_EQ(array[1], AsInstance(&inst[0]));
  EXPECT_EQ(array[2], AsInstance(&inst[1]));
  EXPECT_EQ(current, AsInstance(&inst[2]));
  for (FakeInstance& f : inst) {
    EXPECT_EQ(f.link.list, nullptr);
    EXPECT_EQ(f.link.next, &f.link);
  }
  EXPECT_EQ(InstanceScratchList.head.next, &InstanceScratchList.head);

  // An empty list writes nothing.
  array[0] = AsInstance(&zeroed);
  // array[0] was set to a known value and current still holds inst[2], so a write by this second
  // drain would show.
  InstanceScratchList_Drain(array, &current);
  EXPECT_EQ(array[0], AsInstance(&zeroed));
  EXPECT_EQ(current, AsInstance(&inst[2]));
}

TEST(GenerationTest, BuiltNumberedAndReset) {
  // The test switches the collector's global flag both ways, so the earlier value is kept and put
  // back before the final checks.
  const bool saved = g_GCEnabled;
  GC_Init();
  GC_NumberGenerations();
  for (int32_t i = 0; i < kGCGenerationCount; ++i) {
    GCGeneration& g = GCGenerations[i];
    EXPECT_EQ(g.number, i);
    EXPECT_EQ(g.hash.m_capacity, 16);
    EXPECT_EQ(g.limit, 0x7FFFFFFF);
    EXPECT_EQ(g.words[0], -1);
    EXPECT_EQ(g.words[1], -1);
    EXPECT_EQ(g.floatLimit, 4096.0f);
    // Spoils the limits, a counter and the hash so that the reset has something to undo. The
    // number is left alone, as it is not expected to change.
    g.limit = 1;
    g.counters[0] = 9;
    g.floatLimit = 1.0f;
    ProbeHash_Insert(&g.hash, 5, nullptr);
  }
  // First with the collector off, where the spoiled limit of 1 must survive, then with it on,
  // where the starting values must return.
  g_GCEnabled = false;
  GC_ResetGenerations();
  EXPECT_EQ(GCGenerations[0].limit, 1) << "off: nothing is reset";
  g_GCEnabled = true;
  GC_ResetGenerations();
  g_GCEnabled = saved;
  for (int32_t i = 0; i < kGCGenerationCount; ++i) {
    const GCGeneration& g = GCGenerations[i];
    EXPECT_EQ(g.number, i);
    // The inserted entry is gone, while the capacity is still the 16 the table was built with.
    EXPECT_EQ(g.hash.m_count, 0);
    EXPECT_EQ(g.hash.m_capacity, 16);
    EXPECT_EQ(g.limit, 0x7FFFFFFF);
    EXPECT_EQ(g.counters[0], 0);
    EXPECT_EQ(g.floatLimit, 4096.0f);
  }
}

}  // namespace
