// Builtin calls and code-unit runs open profiler nodes at their call sites, only while recording.
#include <gtest/gtest.h>

#include "archive/subsystem_loader.h"
#include "devtools/devtools_install.h"
#include "devtools/profiler.h"
#include "runtime/builtin.h"
#include "runtime/code.h"
#include "runtime/compiled_game.h"
#include "runtime/devtools_interface.h"
#include "runtime/value.h"

namespace {

// Time moves only when the handler and the event below add to it, so the totals can be checked
// exactly.
int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

int32_t g_builtin = -1;

void SlowHandler(RValue&, CInstance*, CInstance*, int32_t, RValue*) { g_now += 40; }

void EventCallingTheBuiltin(CInstance* self, CInstance* other) {
  g_now += 10;
  RValue result;
  Value_Clear(&result);
  Code_CallBuiltin(self, other, &result, 0, g_builtin, nullptr);
  Code_CallBuiltin(self, other, &result, 0, g_builtin, nullptr);
  Value_Free(&result);
}

class profiler_CallSites : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered once per process, since g_builtin outlives each fixture. The result less one is
    // the index that Code_CallBuiltin takes.
    if (g_builtin < 0) g_builtin = BuiltinFunction_Add("b_call_timed", &SlowHandler, 0, 0) - 1;
    ASSERT_GE(g_builtin, 0);
    Subsystem_Load(kDevToolsSubsystem);
    g_Profiler.clock = &FakeClock;
    g_Profiler.Init("", 0);
  }
  void TearDown() override {
    g_Profiler.Free();
    g_Profiler.clock = nullptr;
    DevToolsInterface_Reset();
  }
};

TEST_F(profiler_CallSites, ACodeUnitAndTheBuiltinsItCallsBecomeNestedNodes) {
  static const CompiledFunction event("rzl_Object_timed_0_0", &EventCallingTheBuiltin);
  CCode unit(-1, 0);
  unit.m_index = 42;
  unit.m_compiled = &event;
  RValue result;
  Value_Clear(&result);

  // Not recording: nothing is timed.
  Code_Run(nullptr, nullptr, &unit, &result, 0);
  // The unit did run and moved the clock by 90, but the single node present is not one for it or
  // its builtin.
  EXPECT_EQ(g_Profiler.Nodes().size(), 1u);

  g_Profiler.SetEnabled(true);
  g_Profiler.FrameStart();
  Code_Run(nullptr, nullptr, &unit, &result, 0);
  g_Profiler.FrameEnd();
  const std::vector<ProfilerNode>& nodes = g_Profiler.Nodes();
  ASSERT_EQ(nodes.size(), 3u);
  // Bit 28 is set beside the unit's index 42, while the builtin's node below has its plain index
  // as key.
  EXPECT_EQ(nodes[1].key, 1u << 28 | 42u);
  EXPECT_EQ(nodes[1].calls, 1u);
  // The time includes the children: 10 of the event's own plus two calls of 40.
  EXPECT_EQ(nodes[1].totalTime, 90u);
  EXPECT_EQ(nodes[1].firstChild, 2);
  EXPECT_EQ(nodes[2].key, static_cast<uint32_t>(g_builtin));
  // Both calls come from the same parent, so they share one node: 2 calls, 2 * 40 = 80.
  EXPECT_EQ(nodes[2].calls, 2u);
  EXPECT_EQ(nodes[2].totalTime, 80u);
  Value_Free(&result);
}

}  // namespace
