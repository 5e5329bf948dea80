/*
 * Runs with-statements the way compiled code does and checks who is visited, in which order, and
 * what self and other are meanwhile. A statement is With_Begin, then With_Next until it reports
 * the end, then With_End; Begin collects the instances and replaces self and other, and End puts
 * them back. The same sources are also read through WithIterator, which goes in the opposite
 * order. The last test uses the gapi helpers, which work on g_GameContext, and breaks off endless
 * loops with a real SIGTERM.
 */
#include "world/with.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "objects_fixture.h"
#include "platform/stop_signal.h"
#include "runtime/compiled_game.h"
#include "runtime/game_api.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "world/object_type.h"

using namespace objfix;

namespace {

// Runs a compiled with-statement: the block records self and other and may act on them.
struct Visit {
  CInstance* self;
  CInstance* other;
  bool operator==(const Visit&) const = default;
};

struct WithRun {
  // Positive is the number of instances collected; 0 and -1 both mean that the block does not run.
  int32_t answer;
  std::vector<Visit> visits;
};

// Takes the addresses of self and other because With_Begin overwrites the caller's variables and
// With_End restores them.
WithRun RunWith(CInstance** self, CInstance** other, int32_t target,
                const std::function<void(CInstance* self, CInstance* other)>& block = nullptr) {
  WithRun run{0, {}};
  WithState state;
  run.answer = With_Begin(&state, self, other, target);
  // Begin already makes the first instance current, so the block comes before With_Next. With_Next
  // receives self alone, as other stays the same for the whole statement.
  if (run.answer > 0) {
    do {
      run.visits.push_back(Visit{*self, *other});
      if (block) block(*self, *other);
    } while (With_Next(&state, self));
  }
  // Called whatever the answer was, so self and other are also put back when nothing was visited.
  With_End(&state, self, other);
  return run;
}

std::vector<CInstance*> Selves(const WithRun& run) {
  std::vector<CInstance*> out;
  for (const Visit& v : run.visits) out.push_back(v.self);
  return out;
}

// 0 obj_base, 1 obj_kid (parent 0), 2 obj_other
std::vector<ObjectSpec> Objects() { return {Object("obj_base"), Object("obj_kid", 0), Object("obj_other")}; }

}  // namespace

TEST(WithIteration, TargetsAndVisitOrders) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Objects()));
  game.StartRoom();
  CInstance* first = g_RunRoom->AddInstance(0, 0, 0);
  CInstance* second = g_RunRoom->AddInstance(0, 0, 1);
  CInstance* third = g_RunRoom->AddInstance(0, 0, 2);
  CInstance* asleep = g_RunRoom->AddInstance(0, 0, 2);
  asleep->SetDeactivated(true);
  CInstance* gone = g_RunRoom->AddInstance(0, 0, 0);
  gone->m_destroyed = true;  // marked before the statement: never collected
  CInstance* outerSelf = second;
  CInstance* outerOther = third;

  struct Case {
    const char* what;
    int32_t target;
    int32_t answer;
    std::vector<Visit> visits;
  };
  // The room has five instances, but asleep and gone drop out, leaving 3 for the target all.
  // Inside the block other is the outer self, here second, so the target self gives {second,
  // second} and the target other gives {third, second}. Object 0 also takes second, whose object
  // has obj_base as its parent. Targets -4, -5 and -7 answer -1, while a target that finds nobody
  // answers 0.
  const Case cases[] = {
      {"all, last first", -3, 3, {{third, second}, {second, second}, {first, second}}},
      {"self", -1, 1, {{second, second}}},
      {"self (-6)", -6, 1, {{second, second}}},
      {"other swaps the roles", -2, 1, {{third, second}}},
      {"an object and its descendants", 0, 2, {{second, second}, {first, second}}},
      {"an object without descendants", 1, 1, {{second, second}}},
      {"one instance by id", third->m_id, 1, {{third, second}}},
      {"a deactivated instance by id", asleep->m_id, 0, {}},
      {"a destroyed instance by id", gone->m_id, 0, {}},
      {"an unknown id", 199999, 0, {}},
      {"an unknown object", 55, 0, {}},
      {"noone", -4, -1, {}},
      {"-5", -5, -1, {}},
      {"-7", -7, -1, {}},
      {"below -7", -8, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* self = outerSelf;
    CInstance* other = outerOther;
    const WithRun run = RunWith(&self, &other, c.target);
    EXPECT_EQ(run.answer, c.answer);
    EXPECT_EQ(run.visits, c.visits);
    EXPECT_EQ(self, outerSelf);
    EXPECT_EQ(other, outerOther);
  }
}

TEST(WithIteration, TheSetIsTakenOnceAtTheStart) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Objects()));
  game.StartRoom();
  CInstance* a = g_RunRoom->AddInstance(0, 0, 0);
  CInstance* b = g_RunRoom->AddInstance(0, 0, 0);
  CInstance* c = g_RunRoom->AddInstance(0, 0, 0);
  CInstance* self = a;
  CInstance* other = nullptr;

  // Instances created inside the block are not visited; one destroyed by the block before its turn
  // is still visited (two-stage destruction keeps it until the purge) with its destroyed mark.
  std::vector<CInstance*> made;
  std::vector<bool> destroyedWhenVisited;
  // Visits run c, b, a, so the block destroys a two turns before a is reached. Acting on c's turn
  // alone also creates exactly one instance.
  const WithRun run = RunWith(&self, &other, 0, [&](CInstance* s, CInstance*) {
    destroyedWhenVisited.push_back(s->m_destroyed);
    if (s == c) {
      made.push_back(g_RunRoom->AddInstance(0, 0, 0));
      Instance_Destroy(a);
    }
  });
  EXPECT_EQ(Selves(run), (std::vector<CInstance*>{c, b, a}));
  EXPECT_EQ(destroyedWhenVisited, (std::vector<bool>{false, false, true}));
  ASSERT_EQ(made.size(), 1u);

  // The next statement collects afresh: the marked instance is skipped, the new one taken.
  const WithRun next = RunWith(&self, &other, 0);
  EXPECT_EQ(Selves(next), (std::vector<CInstance*>{made[0], c, b}));
}

TEST(WithIteration, DeactivatedOnlyObjectRunsNothing) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Objects()));
  game.StartRoom();
  CInstance* asleep = g_RunRoom->AddInstance(0, 0, 2);
  SetActive(asleep, false);
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  const WithRun run = RunWith(&self, &other, 2);
  EXPECT_EQ(run.answer, 0);
  EXPECT_TRUE(run.visits.empty());
  EXPECT_EQ(RunWith(&self, &other, -3).answer, 0);
}

TEST(WithIteration, ChangedAndActivatedInstancesOfExactlyTheObject) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Objects()));
  game.StartRoom();
  CInstance* base = g_RunRoom->AddInstance(0, 0, 0);
  CInstance* changed = g_RunRoom->AddInstance(0, 0, 2);
  changed->ChangeObject(0);  // not yet in obj_base's lists
  CInstance* toKid = g_RunRoom->AddInstance(0, 0, 2);
  toKid->ChangeObject(1);  // a descendant's: only the exact object is taken from the queue
  CInstance* woken = g_RunRoom->AddInstance(0, 0, 2);
  woken->ChangeObject(0);
  // The commit puts woken into obj_base's list but leaves it in the queue of changed instances, so
  // with the next line three sources lead to it.
  woken->CommitObjectChange();
  PointerList_Append(&ActivatedInstanceList, woken);  // also queued as activated: taken once, at the end

  CInstance* self = nullptr;
  CInstance* other = nullptr;
  const WithRun run = RunWith(&self, &other, 0);
  // Collection order: base, woken (family list), changed (changed queue), then woken again moves to
  // the end (activated queue); visits run from the end.
  EXPECT_EQ(Selves(run), (std::vector<CInstance*>{woken, changed, base}));

  // The interpreter's iterator walks the same sources without skipping.
  WithIterator it;
  std::vector<CInstance*> walked;
  for (WithIterator_Init(&it, 0, nullptr, nullptr, false); WithIterator_NextInstance(&it) != nullptr;
       WithIterator_Next(&it)) {
    walked.push_back(WithIterator_NextInstance(&it));
  }
  // The family list gives base and woken, the changed queue changed and woken, the activated queue
  // woken again. toKid is passed over in the queue because its object is 1, not 0. Code that uses
  // the iterator directly has to expect repeats.
  EXPECT_EQ(walked, (std::vector<CInstance*>{base, woken, changed, woken, woken}));
}

TEST(WithIteration, NestedStatementsRestoreSelfAndOther) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Objects()));
  game.StartRoom();
  CInstance* a = g_RunRoom->AddInstance(0, 0, 0);
  CInstance* b = g_RunRoom->AddInstance(0, 0, 2);
  CInstance* c = g_RunRoom->AddInstance(0, 0, 2);
  CInstance* self = a;
  CInstance* other = nullptr;
  std::vector<Visit> inner;
  const WithRun outer = RunWith(&self, &other, 2, [&](CInstance* s, CInstance* o) {
    CInstance* innerSelf = s;
    CInstance* innerOther = o;
    const WithRun run = RunWith(&innerSelf, &innerOther, 0);
    inner.insert(inner.end(), run.visits.begin(), run.visits.end());
    EXPECT_EQ(innerSelf, s);
    EXPECT_EQ(innerOther, o);
  });
  EXPECT_EQ(outer.visits, (std::vector<Visit>{{c, a}, {b, a}}));
  // Each outer turn runs a full inner statement over object 0, which has a alone. Its other is the
  // outer turn's self, so c gives {a, c} and b gives {a, b}.
  EXPECT_EQ(inner, (std::vector<Visit>{{a, c}, {a, b}}));
  EXPECT_EQ(self, a);
  EXPECT_EQ(other, nullptr);
}

TEST(WithIteration, IteratorModes) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Objects()));
  game.StartRoom();
  CInstance* a = g_RunRoom->AddInstance(0, 0, 0);
  CInstance* kid = g_RunRoom->AddInstance(0, 0, 1);
  CInstance* asleepKid = g_RunRoom->AddInstance(0, 0, 1);
  SetActive(asleepKid, false);
  CInstance* other = g_RunRoom->AddInstance(0, 0, 2);
  // Collects in the iterator's own order, oldest first here, where With_Begin and With_Next go
  // from the end.
  auto walk = [](int32_t target, CInstance* self, CInstance* oth, bool deactivated) {
    std::vector<CInstance*> out;
    WithIterator it;
    for (WithIterator_Init(&it, target, self, oth, deactivated); WithIterator_NextInstance(&it) != nullptr;
         WithIterator_Next(&it)) {
      out.push_back(WithIterator_NextInstance(&it));
    }
    return out;
  };
  EXPECT_EQ(walk(-1, a, other, false), std::vector<CInstance*>{a});
  EXPECT_EQ(walk(-2, a, other, false), std::vector<CInstance*>{other});
  EXPECT_EQ(walk(kid->m_id, a, other, false), std::vector<CInstance*>{kid});
  EXPECT_EQ(walk(-3, a, other, false), (std::vector<CInstance*>{a, kid, other}));
  // A deactivated instance has left its object's lists; only the deactivated list reaches it.
  EXPECT_EQ(walk(0, a, other, false), (std::vector<CInstance*>{a, kid}));
  EXPECT_EQ(walk(0, a, other, true), (std::vector<CInstance*>{a, kid, asleepKid}));
  EXPECT_EQ(walk(77, a, other, true), std::vector<CInstance*>{});

  int32_t items[] = {4, 5, 6};
  const IntList list{items, 3, 3};
  EXPECT_EQ(IntList_Get(&list, 2), 6);
  EXPECT_EQ(IntList_Get(&list, 3), 0);
  EXPECT_EQ(IntList_Get(&list, -1), 0);
}

namespace {

// Endless loops as compiled code writes them, over each helper it calls; each turn counts, the
// 100th raises SIGTERM, and a loop that is not broken off ends by itself after 100,000 turns.
int32_t g_turns = 0;
bool g_signalAt100 = true;
void Turn() {
  // std::raise returns after the handler has run, so the stop is known before the loop reaches its
  // next helper call. Comparing with exactly 100 sends it once per run.
  if (++g_turns == 100 && g_signalAt100) std::raise(SIGTERM);
}
constexpr int32_t kRunaway = 100000;

void BuiltinLoop(CInstance*, CInstance*, RValue*, int32_t, RValue**) {
  while (g_turns < kRunaway) {
    Turn();
    gapi::CallBuiltin(-1, 0, nullptr);
  }
}
void ScriptLoop(CInstance*, CInstance*, RValue*, int32_t, RValue**) {
  while (g_turns < kRunaway) {
    Turn();
    gapi::CallScript(-1, 0, nullptr);
  }
}
// The with-statement held as the game holds it: its end comes from a destructor.
struct HeldWith {
  explicit HeldWith(int32_t target) : count(gapi::WithBegin(&state, target)) {}
  // Runs as well when a helper breaks off the loop from inside the block, which is how self gets
  // put back.
  ~HeldWith() { gapi::WithEnd(&state); }
  // Has to be declared before count: members are initialised in declaration order, and count's
  // initialiser passes the address of state to WithBegin.
  gapi::WithState state;
  int32_t count;
};
void WithLoop(CInstance*, CInstance*, RValue*, int32_t, RValue**) {
  while (g_turns < kRunaway) {
    HeldWith w(-3);
    if (w.count <= 0) continue;
    do {
      Turn();
    } while (gapi::WithNext(&w.state));
  }
}

}  // namespace

TEST(WithIteration, CompiledLoopsBreakOffAtTheHelpersOnceAStopSignalCame) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Objects()));
  game.StartRoom();
  CInstance* a = g_RunRoom->AddInstance(0, 0, 0);
  g_RunRoom->AddInstance(0, 0, 1);
  const struct {
    const char* what;
    CompiledScriptFn loop;
  } cases[] = {{"builtin calls", &BuiltinLoop}, {"script calls", &ScriptLoop}, {"a with-statement", &WithLoop}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Installed anew for each case, because the previous one ended with StopSignal_Settle, after
    // which loops are not broken off. Without a handler SIGTERM would end the test process.
    StopSignal_Install();
    g_turns = 0;
    g_signalAt100 = true;
    // The gapi helpers are given no self or other and use this global instead, so it must be set
    // before the call.
    g_GameContext = {a, nullptr};
    const CompiledFunction entry{"rzl_Script_loop", c.loop};
    RValue result;
    Value_Clear(&result);
    CompiledFunction_Call(&entry, a, nullptr, &result, 0, nullptr);
    // The 100th turn raises the signal and the helper call after it does not return to the loop,
    // so there is no turn 101.
    EXPECT_EQ(g_turns, 100);
    EXPECT_EQ(g_GameContext.self, a) << "the with-statement put self back";
    // Once the run's end has begun, code runs whole.
    StopSignal_Settle();
    g_turns = 0;
    g_signalAt100 = false;
    CompiledFunction_Call(&entry, a, nullptr, &result, 0, nullptr);
    // At least, not exactly: the with loop tests the limit between statements and could overshoot
    // it. Two instances per statement reach it after 50,000 statements.
    EXPECT_GE(g_turns, kRunaway);
  }
  StopSignal_Install();
  StopSignal_Uninstall();
}
