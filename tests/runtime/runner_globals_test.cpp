/*
 * Checks the table of runtime start and exit routines: it runs forwards by slot at the start and
 * backwards at the exit, and a repeated start or exit does nothing. Two tests fill the slots with
 * recorders that append to g_calls and compare that log with the expected order. The other two use
 * the real entries and look at the labels and at the global objects they build and free. The
 * fixture stops the runtime before a test touches the table, then puts the saved entries back and
 * starts it again.
 */
#include "runtime/runner_globals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "runtime/frame_clock.h"
#include "runtime/gc.h"
#include "runtime/instance_ids.h"
#include "runtime/object.h"
#include "runtime/random.h"

namespace {

// The log shared by all recorders. Tests clear it between steps so that a comparison covers one
// step alone.
std::vector<std::string> g_calls;

// The slot number is a template argument because the routines are called without arguments. Each N
// gives a separate function whose address can go into the table.
template <int N>
void RecordInit() {
  g_calls.push_back("init " + std::to_string(N));
}
template <int N>
void RecordExit() {
  g_calls.push_back("exit " + std::to_string(N));
}

// Slots with an exit routine only, an init only, both, or neither, as the real table mixes them.
bool HasInit(int slot) { return slot % 4 != 1; }
bool HasExit(int slot) { return slot % 4 != 2; }

// Expands to one RunnerGlobals_SetEntry call per slot, in rising order, with null where the slot
// has no such routine.
template <int... N>
void InstallRecorders(std::integer_sequence<int, N...>) {
  ((RunnerGlobals_SetEntry(static_cast<RunnerGlobalSlot>(N), HasInit(N) ? RecordInit<N> : nullptr,
                           HasExit(N) ? RecordExit<N> : nullptr)),
   ...);
}

// Tests begin with the runtime stopped and the real table in place. Entries are saved by value,
// since a test may overwrite the ones in the table.
class RunnerGlobalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunnerGlobals_Exit();
    for (int i = 0; i < kGlobalsSlotCount; ++i) saved_[i] = *RunnerGlobals_GetEntry(static_cast<RunnerGlobalSlot>(i));
    g_calls.clear();
  }
  void TearDown() override {
    // Stops whatever the test started while the test's own entries are still installed. Only then
    // do the saved ones return.
    RunnerGlobals_Exit();
    for (int i = 0; i < kGlobalsSlotCount; ++i) {
      RunnerGlobals_SetEntry(static_cast<RunnerGlobalSlot>(i), saved_[i].init, saved_[i].exit);
    }
    // Leave the runtime's objects as a started process has them.
    RunnerGlobals_Start();
  }
  std::array<RunnerGlobalEntry, kGlobalsSlotCount> saved_;
};

TEST_F(RunnerGlobalsTest, StartsInSlotOrderAndExitsInReverse) {
  InstallRecorders(std::make_integer_sequence<int, kGlobalsSlotCount>());
  // The expected order comes from the same two predicates that filled the table: the starts begin
  // init 0, init 2, init 3, init 4, and the exits end exit 3, exit 1, exit 0.
  std::vector<std::string> starts;
  std::vector<std::string> exits;
  for (int i = 0; i < kGlobalsSlotCount; ++i) {
    if (HasInit(i)) starts.push_back("init " + std::to_string(i));
  }
  for (int i = kGlobalsSlotCount - 1; i >= 0; --i) {
    if (HasExit(i)) exits.push_back("exit " + std::to_string(i));
  }

  // Twice round: the second start after an exit behaves as the first.
  for (int round = 0; round < 2; ++round) {
    RunnerGlobals_Start();
    EXPECT_TRUE(RunnerGlobals_Started());
    EXPECT_EQ(g_calls, starts);
    RunnerGlobals_Start();  // already started: nothing
    EXPECT_EQ(g_calls, starts);
    g_calls.clear();

    RunnerGlobals_Exit();
    EXPECT_FALSE(RunnerGlobals_Started());
    EXPECT_EQ(g_calls, exits);
    RunnerGlobals_Exit();  // not started: nothing
    EXPECT_EQ(g_calls, exits);
    g_calls.clear();
  }
}

TEST_F(RunnerGlobalsTest, ExitRoutinesAreThoseDueAtStart) {
  InstallRecorders(std::make_integer_sequence<int, kGlobalsSlotCount>());
  RunnerGlobals_Start();
  // A slot handed in after the start neither starts nor exits in this round.
  RunnerGlobals_SetEntry(kGlobalsSurfaceMap, RecordInit<100>, RecordExit<100>);
  RunnerGlobals_SetEntry(kGlobalsObjectTable, nullptr, nullptr);
  g_calls.clear();
  // The exit follows what was due when the start ran. The new exit 100 must not appear, while exit
  // 1 still does.
  RunnerGlobals_Exit();
  EXPECT_EQ(g_calls.back(), "exit 0");
  for (const std::string& call : g_calls) EXPECT_NE(call, "exit 100");
  EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "exit 1"), g_calls.end());

  g_calls.clear();
  RunnerGlobals_Start();
  // The object-table slot is now empty, the surface slot filled, in its place of the order.
  const std::vector<std::string> head(g_calls.begin(), g_calls.begin() + 4);
  // Order follows the position of the slot and not the time it was set, so init 100 comes right
  // after init 3.
  EXPECT_EQ(head, (std::vector<std::string>{"init 0", "init 2", "init 3", "init 100"}));
}

TEST_F(RunnerGlobalsTest, TheRuntimeSlotsKeepTheirOrder) {
  struct Slot {
    RunnerGlobalSlot slot;
    const char* label;
  };
  const Slot slots[] = {{kGlobalsInstanceIdMap, "instance-id map"},
                        {kGlobalsObjectTable, "object table"},
                        {kGlobalsGCGenerations, "collector generations"},
                        {kGlobalsGlobalFlags, "global flag bytes"},
                        {kGlobalsSurfaceMap, "surface map"},
                        {kGlobalsNameArrays, "variable name arrays"},
                        {kGlobalsFrameTimer, "frame timer"},
                        {kGlobalsRandomSeed, "random seed"},
                        {kGlobalsPhysicsContacts, "physics contact listener"}};
  for (const Slot& s : slots) EXPECT_STREQ(RunnerGlobals_GetEntry(s.slot)->label, s.label);
  // The slot count is one past the last slot, and asking for it answers null.
  EXPECT_EQ(RunnerGlobals_GetEntry(kGlobalsSlotCount), nullptr);
  // The frame timer and the seeding have no exit routine; the flag bytes have no init.
  EXPECT_EQ(RunnerGlobals_GetEntry(kGlobalsFrameTimer)->exit, nullptr);
  EXPECT_EQ(RunnerGlobals_GetEntry(kGlobalsRandomSeed)->exit, nullptr);
  EXPECT_EQ(RunnerGlobals_GetEntry(kGlobalsGlobalFlags)->init, nullptr);
}

int g_deleted = 0;
// The smallest object the instance map can hold. Its destructor counts, which lets the test see
// that the map deletes what it contains.
class FakeInstance : public KWObjectBase {
 public:
  FakeInstance() : KWObjectBase(0, VALUE_UNSET) {}
  ~FakeInstance() override { ++g_deleted; }
};

TEST_F(RunnerGlobalsTest, RuntimeObjectsAreBuiltFreedAndBuiltAgain) {
  for (int round = 0; round < 2; ++round) {
    // The seed and both clock fields get values other than zero first, so the zeros checked after
    // the start must come from the start itself.
    Random_Seed(77);
    g_GameClock.m_lastTime = 99;
    g_GameClock.m_lastDuration = 5;
    RunnerGlobals_Start();

    ASSERT_NE(InstanceIdTable.m_buckets, nullptr);
    // A mask of 511 goes with 512 buckets.
    EXPECT_EQ(InstanceIdTable.m_mask, 511);
    EXPECT_EQ(InstanceIdTable.m_count, 0);
    ASSERT_NE(ObjectTable.items, nullptr);
    EXPECT_EQ(ObjectTable.capacity, 128);
    for (const GCGeneration& g : GCGenerations) {
      EXPECT_EQ(g.hash.m_capacity, 16);
      EXPECT_EQ(g.limit, 0x7FFFFFFF);
    }
    EXPECT_EQ(Well512.seed, 0);
    EXPECT_EQ(Well512.state[0], 38u);
    EXPECT_EQ(Well512.index, 0);
    EXPECT_EQ(g_GameClock.m_lastTime, 0);  // measured mode: reset to the clock's origin
    EXPECT_EQ(g_GameClock.m_lastDuration, 0);

    // Instances still in the map when the process ends are deleted with it.
    g_deleted = 0;
    ChainHash_Insert(&InstanceIdTable, 100001, static_cast<KWObjectBase*>(new FakeInstance));
    // This id is 512 above the one before, so the two agree in the bits that the mask 511 keeps:
    // both give 161.
    ChainHash_Insert(&InstanceIdTable, 100513, static_cast<KWObjectBase*>(new FakeInstance));
    EXPECT_NE(Instance_FindById(100001), nullptr);
    EXPECT_EQ(Instance_FindById(-1), nullptr);
    EXPECT_EQ(Instance_FindById(100002), nullptr);

    RunnerGlobals_Exit();
    // The map owns its instances: the exit deletes both, and the test must not delete them again.
    EXPECT_EQ(g_deleted, 2);
    EXPECT_EQ(InstanceIdTable.m_buckets, nullptr);
    // Looking up an id after the exit answers null although the buckets are gone.
    EXPECT_EQ(Instance_FindById(100001), nullptr);
    EXPECT_EQ(ObjectTable.items, nullptr);
    EXPECT_EQ(ObjectTable.capacity, 0);
    for (const GCGeneration& g : GCGenerations) EXPECT_EQ(g.hash.m_entries, nullptr);
  }
}

}  // namespace
