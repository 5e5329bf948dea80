// The action builtins driven as the compiled game calls them: on self in a running room, with the
// legacy run values by builtin variables of the test.
#include "actions/action_builtins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/options.h"
#include "draw/draw_state.h"
#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/gl_fixture.h"
#include "input/io_state.h"
#include "input/window_record.h"
#include "actions/action_state.h"
#include "room/running_room.h"
#include "room/room_table.h"
#include "room/room.h"
#include "support/builtin_call.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/objects_fixture.h"
#include "runtime/builtin.h"
#include "runtime/builtin_kit.h"
#include "runtime/builtin_variables.h"
#include "runtime/random.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/variables.h"

namespace fs = std::filesystem;
using objfix::HitCodes;
using objfix::Hits;
using objfix::Object;
using vm::Call;
using vm::Num;
using vm::Str;

namespace {

// Objects: 0 obj_ball, 1 obj_parent, 2 obj_child (of parent), 3 obj_wall (solid).
enum : int32_t { kBall = 0, kParent = 1, kChild = 2, kWall = 3 };
// The codes tie each event of the objects below to a number. HitCodes() gives them back in the
// order the events ran, so a test can tell whose event fired.
enum : int32_t { kBallPreCreate = 1, kBallCreate = 2, kNoMoreLives = 3, kNoMoreHealth = 4, kParentStep = 5,
                 kChildStep = 6 };

// ---- The legacy run values, kept here as the runner keeps them ----

struct RunValues {
  int32_t score = 0;
  int32_t lives = 0;
  double health = 0;
  int32_t cursor = -1;
} g_run;

// The comma lets a one-line accessor do its work and still answer true. In the setters the
// assignment binds tighter than the comma, so the rounded number is stored, not the true.
bool GetScore(CInstance*, int32_t, RValue* r) { return BVar_SetReal(r, g_run.score), true; }
bool SetScore(CInstance*, int32_t, RValue* v) { return g_run.score = BVar_Round(BVar_ReadNumber(v)), true; }
bool GetLives(CInstance*, int32_t, RValue* r) { return BVar_SetReal(r, g_run.lives), true; }
// The event fires only on the step from above zero to zero or below: 1 to 0 fires, 0 to 0 does
// not. The new value is stored first, so the event's code already sees it.
bool SetLives(CInstance*, int32_t, RValue* v) {
  const int32_t old = g_run.lives;
  g_run.lives = BVar_Round(BVar_ReadNumber(v));
  if (old > 0 && g_run.lives <= 0) Perform_Event_All(EVENT_OTHER, 6);
  return true;
}
bool GetHealth(CInstance*, int32_t, RValue* r) { return BVar_SetReal(r, g_run.health), true; }
// Health keeps its fraction, unlike score and lives, and is not clamped: 20 less 25 is stored as
// -5. The event follows the same crossing rule as the lives.
bool SetHealth(CInstance*, int32_t, RValue* v) {
  const double old = g_run.health;
  g_run.health = BVar_ReadNumber(v);
  if (old > 0 && g_run.health <= 0) Perform_Event_All(EVENT_OTHER, 9);
  return true;
}
bool GetCursor(CInstance*, int32_t, RValue* r) { return BVar_SetReal(r, g_run.cursor), true; }
bool SetCursor(CInstance*, int32_t, RValue* v) { return g_run.cursor = BVar_Round(BVar_ReadNumber(v)), true; }

// A running room of the objects above with the action builtins and the run values.
class ActionWorld {
 public:
  // Brings up everything an action touches: objects, a running room, the registered builtins, the
  // action state and the variables. The run values and the id counter are globals shared by all
  // tests of the process, so they are set to known values here.
  ActionWorld() {
    EXPECT_TRUE(objfix::LoadObjects(
        image_, {Object("obj_ball", -100,
                        {{EVENT_PRECREATE, 0, kBallPreCreate},
                         {EVENT_CREATE, 0, kBallCreate},
                         {EVENT_OTHER, 6, kNoMoreLives},
                         {EVENT_OTHER, 9, kNoMoreHealth}}),
                 Object("obj_parent", -100, {{EVENT_STEP, 0, kParentStep}}),
                 Object("obj_child", kParent, {{EVENT_STEP, 0, kChildStep}}), Object("obj_wall")}));
    Object_Lists_Build();
    game_.StartRoom(200, 100);
    Action_RegisterFunctions();
    ActionState_Reset();
    g_run = RunValues{};
    // Static, so the rows outlive the constructor; the variables read through them for the rest of
    // the test.
    static const BuiltinVariableAccessors kRows[] = {{"score", &GetScore, &SetScore},
                                                     {"lives", &GetLives, &SetLives},
                                                     {"health", &GetHealth, &SetHealth},
                                                     {"cursor_sprite", &GetCursor, &SetCursor}};
    // The count has to match kRows: a smaller one drops the last variables, a larger one reads
    // past the array.
    BuiltinVariable_ProvideRows(kRows, 4);
    Variable_InitBuiltins();
    savedLastId_ = g_LastInstanceId;
    // A fixed starting id makes the instance numbers independent of the tests that ran before; the
    // destructor puts the old counter back.
    g_LastInstanceId = 100000;
    // The fixed seed makes the random directions and dice throws below the same on each run.
    Random_Seed(1234);
  }
  // This body runs before the members go, so the variables and the action state are torn down
  // while the room and the object image still exist.
  ~ActionWorld() {
    ActionState_Reset();
    BuiltinVariable_FreeAll();
    BuiltinVariable_ResetProviders();
    g_LastInstanceId = savedLastId_;
    g_RoomDeletedCount = 0;
  }

  CInstance* Make(int32_t object, float x = 0, float y = 0) { return g_RunRoom->AddInstance(x, y, object); }
  std::string TakeError() { return game_.TakeError(); }

 private:
  // Members are built from top to bottom and destroyed in reverse: the game scope stands before
  // the constructor loads objects into the image, and outlives that image at the end.
  objfix::GameScope game_;
  objfix::ArchiveImage image_;
  int32_t savedLastId_ = 0;
};

// Passes the instance as both self and other and reads the result as a number. Without an instance
// both are null, which suits actions that use no instance.
double Real(const char* fn, std::vector<RValue> args, CInstance* self = nullptr) {
  return Call(fn, std::move(args), self, self).Real();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TEST(action_Registration, EveryNameOnceWithItsSharedHandlersAndFlags) {
  // Only records added from this index on are examined, so builtins registered earlier do not
  // disturb the name check or the total.
  const int32_t first = BuiltinFunctionTable.count;
  Action_RegisterFunctions();
  std::set<std::string> names;
  std::map<std::string, BuiltinHandler> handlers;
  std::map<std::string, int32_t> flags;
  for (int32_t i = first; i < BuiltinFunctionTable.count; ++i) {
    const BuiltinFunction& f = BuiltinFunctionTable.records[i];
    EXPECT_TRUE(names.insert(f.name).second) << "twice: " << f.name;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(std::string(f.name).rfind("action_", 0), 0u) << f.name;
    handlers[f.name] = f.handler;
    flags[f.name] = f.flag;
  }
  EXPECT_EQ(names.size(), 136u);

  const char* const nothing[] = {"action_draw_font", "action_draw_font_old", "action_fill_color", "action_fill_colour",
                                 "action_highscore",  "action_line_color",    "action_line_colour", "action_path_old"};
  // A set keeps equal handlers once, so a size of one means that all eight names share a single
  // handler.
  std::set<BuiltinHandler> idle;
  for (const char* n : nothing) idle.insert(handlers[n]);
  EXPECT_EQ(idle.size(), 1u);
  // The count over the whole table shows the other direction: no name beyond those eight has the
  // idle handler, so no action is silently left without effect.
  int32_t sharing = 0;
  for (const auto& [name, h] : handlers) sharing += h == *idle.begin() ? 1 : 0;
  EXPECT_EQ(sharing, 8);
  {
    RValue result;
    Value_Clear(&result);
    // The idle handler has to cope with no instances and no arguments, and leaves the result
    // undefined.
    Code_CallBuiltin(nullptr, nullptr, &result, 0, vm::BuiltinId("action_draw_font"), nullptr);
    EXPECT_TRUE(result.kind == VALUE_UNDEFINED);
  }
  // Both spellings of a name lead to the same handler.
  EXPECT_EQ(handlers["action_sprite_color"], handlers["action_sprite_colour"]);
  EXPECT_EQ(handlers["action_parttype_color"], handlers["action_parttype_colour"]);
  EXPECT_EQ(handlers["action_color"], handlers["action_colour"]);

  const std::set<std::string> flagged = {
      "action_sprite_transform", "action_sprite_color", "action_sprite_colour", "action_show_video",
      "action_replace_sprite", "action_replace_sound", "action_replace_background", "action_draw_text_transformed",
      "action_draw_gradient_hor", "action_draw_gradient_vert", "action_draw_ellipse_gradient", "action_snapshot",
      "action_effect", "action_set_cursor", "action_webpage"};
  for (const auto& [name, flag] : flags) {
    // Two families carry the flag by prefix, the rest by the list above. The conditional binds
    // loosest in the check below, so either reason alone makes the expected flag 1, and a name
    // with neither must have 0.
    const bool part = name.rfind("action_part", 0) == 0 || name.rfind("action_cd", 0) == 0;
    EXPECT_EQ(flag, part || flagged.count(name) != 0 ? 1 : 0) << name;
  }
}

TEST(action_Movement, MoveTakesNineDirectionsAndRefusesAnyOtherText) {
  ActionWorld world;
  CInstance* self = world.Make(kBall, 50, 50);
  struct Case {
    const char* directions;
    double speed;
    bool relative;
    float startSpeed, startDirection;
    float speedAfter, directionAfter;
    const char* error;
  };
  // The nine characters are laid out like a numeric keypad, from the bottom row up: the first is
  // down-left (225), the second down (270), the fifth the middle, the sixth right (0) and the
  // ninth up-right (45). Text of any other length raises the error and leaves the motion alone. In
  // the relative case 3 + 2 gives speed 5, while the direction is replaced, not added.
  const Case cases[] = {
      {"000010000", 4, false, 3, 90, 0, 0, ""},           // the middle: stop
      {"000001000", 4, false, 0, 90, 4, 0, ""},           // right
      {"010000000", 2, true, 3, 0, 5, 270, ""},           // down, the speed added
      {"000000000", 4, false, 3, 90, 3, 90, ""},          // no direction: nothing
      {"111", 4, false, 3, 90, 3, 90, "Wrong argument to action_move()."},
      {"1111111111", 4, false, 3, 90, 3, 90, "Wrong argument to action_move()."},
  };
  for (const Case& c : cases) {
    // Each case starts from its own motion, so an action that changes nothing can be told from one
    // that sets the same values again.
    self->SetDirection(c.startDirection);
    self->SetSpeed(c.startSpeed);
    // The flag is a global that outlasts the call, so it is cleared straight afterwards and the
    // next case starts absolute.
    g_ActionRelative = c.relative;
    Call("action_move", {Str(c.directions), Num(c.speed)}, self, self);
    g_ActionRelative = false;
    EXPECT_EQ(self->m_speed, c.speedAfter) << c.directions;
    EXPECT_EQ(self->m_direction, c.directionAfter) << c.directions;
    const std::string error = world.TakeError();
    if (*c.error == '\0') {
      EXPECT_EQ(error, "") << c.directions;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.directions << ": " << error;
    }
  }
  // Several directions: only the marked ones are ever taken.
  std::set<float> seen;
  // With two marked directions drawn evenly, 200 throws practically cannot miss one. Comparing the
  // whole set also catches a direction that was never marked.
  for (int32_t i = 0; i < 200; ++i) {
    Call("action_move", {Str("100000001"), Num(1)}, self, self);
    seen.insert(self->m_direction);
  }
  EXPECT_EQ(seen, (std::set<float>{225, 45}));
}

TEST(action_Movement, TheRelativeFlagAddsToMotionPositionsAndAlarms) {
  ActionWorld world;
  CInstance* self = world.Make(kBall, 10, 20);
  // The starting speed of 2 shows both modes: relative gives 2 + 3 = 5, and the absolute call
  // further down gives plain 3.
  self->SetHSpeed(2);
  self->m_gravityDirection = 0;
  self->m_gravity = 0;
  // Set through the action itself this time, so the flag has to last over the calls that follow
  // until it is set to 0.
  Call("action_set_relative", {Num(1)}, self, self);
  Call("action_set_hspeed", {Num(3)}, self, self);
  EXPECT_EQ(self->m_hspeed, 5);
  // The offset is added to the instance's place: 10 + 1 and 20 + 2.
  Call("action_move_to", {Num(1), Num(2)}, self, self);
  EXPECT_EQ(self->m_x, 11);
  EXPECT_EQ(self->m_y, 22);
  // Direction and strength are added separately, not as vectors: from 0 and 0, two calls give 90 +
  // 90 = 180 and 0.5 + 0.5 = 1. A vector sum would have kept the direction at 90.
  Call("action_set_gravity", {Num(90), Num(0.5)}, self, self);
  Call("action_set_gravity", {Num(90), Num(0.5)}, self, self);
  EXPECT_EQ(self->m_gravityDirection, 180);
  EXPECT_EQ(self->m_gravity, 1);
  Call("action_set_relative", {Num(0)}, self, self);
  Call("action_set_hspeed", {Num(3)}, self, self);
  EXPECT_EQ(self->m_hspeed, 3);

  // Alarms 0..11; any other number changes nothing. Relative adds a running alarm only.
  struct AlarmCase {
    double steps, alarm;
    bool relative;
    int32_t before;
    int32_t after;  // of alarm 3 (or of every alarm for numbers outside)
  };
  // A stopped alarm holds -1, and a relative set must not count from it: the third case gives 10,
  // not 9, while a running alarm at 5 becomes 15. The number 1e10 does not fit 32 bits and has to
  // be refused, not wrapped onto a real alarm.
  const AlarmCase alarms[] = {
      {10, 3, false, -1, 10}, {10, 3, true, 5, 15}, {10, 3, true, -1, 10}, {10, 12, false, 7, 7}, {10, -1, false, 7, 7},
      {10, 1e10, false, 7, 7},
  };
  for (const AlarmCase& c : alarms) {
    // All alarms get the same starting value, so a write to the wrong one shows up in the loop
    // below.
    for (int32_t& a : self->m_alarm) a = c.before;
    g_ActionRelative = c.relative;
    Call("action_set_alarm", {Num(c.steps), Num(c.alarm)}, self, self);
    g_ActionRelative = false;
    EXPECT_EQ(self->m_alarm[3], c.after) << c.alarm;
    for (int32_t a = 0; a < kAlarmCount; ++a) {
      if (a != 3) {
        EXPECT_EQ(self->m_alarm[a], c.before) << c.alarm << " touched alarm " << a;
      }
    }
  }
}

TEST(action_Instances, CreateFamilyMakesInstancesWithTheirEventsOrNothing) {
  ActionWorld world;
  CInstance* self = world.Make(kBall, 100, 10);
  // Motion is in place before the Create event runs.
  float speedInCreate = -1, directionInCreate = -1;
  // The values are copied while the Create event runs; looking at the instance after the call
  // could not show whether the motion came before or after the event.
  objfix::Behaviour(kBallCreate) = [&](CInstance* made, CInstance*) {
    speedInCreate = made->m_speed;
    directionInCreate = made->m_direction;
  };
  // Making self ran the same two events, so the record is emptied before the call under test.
  Hits().clear();
  g_ActionRelative = true;
  Call("action_create_object_motion", {Num(kBall), Num(5), Num(6), Num(3), Num(180)}, self, self);
  g_ActionRelative = false;
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{kBallPreCreate, kBallCreate}));
  EXPECT_EQ(speedInCreate, 3);
  EXPECT_EQ(directionInCreate, 180);
  // Instances of equal depth keep their order of insertion, so the newest ball is at the tail. The
  // check that it is not self stops the test if nothing was made.
  CInstance* made = g_RunRoom->m_active.tail;
  ASSERT_NE(made, self);
  // Relative to self at (100, 10): 100 + 5 and 10 + 6.
  EXPECT_EQ(made->m_x, 105);
  EXPECT_EQ(made->m_y, 16);
  // The lambda refers to local variables of this test, so it is taken out before they go.
  objfix::Behaviour(kBallCreate) = nullptr;

  // The count taken here must survive both failing calls: a single missing object is reported as
  // an error, four missing ones are not.
  const int32_t before = g_RunRoom->m_active.count;
  Call("action_create_object", {Num(9), Num(0), Num(0)}, self, self);
  EXPECT_NE(world.TakeError().find("Creating instance for non-existing object: 9"), std::string::npos);
  // Four missing objects: nothing, silently.
  Call("action_create_object_random", {Num(-1), Num(9), Num(40), Num(-7), Num(0), Num(0)}, self, self);
  EXPECT_EQ(world.TakeError(), "");
  EXPECT_EQ(g_RunRoom->m_active.count, before);
  // One of four: always that one.
  for (int32_t i = 0; i < 5; ++i) {
    // Three of the four choices do not exist, so a draw that could land on them would leave the
    // count short of five more.
    Call("action_create_object_random", {Num(-1), Num(kWall), Num(40), Num(-7), Num(1), Num(1)}, self, self);
  }
  EXPECT_EQ(g_RunRoom->m_active.count, before + 5);
  EXPECT_EQ(g_RunRoom->m_active.tail->m_objectIndex, kWall);
}

TEST(action_Instances, InheritedRunsTheParentsEventOnly) {
  ActionWorld world;
  CInstance* child = world.Make(kChild);
  CInstance* ball = world.Make(kBall);
  // The running event is a global; it is saved here, set by hand to stand for a dispatch in
  // progress, and restored at the end.
  const EventContext saved = g_EventContext;
  Hits().clear();
  // As if the child's Step event were running: the action looks up the parent's Step event and
  // runs it on the child, without running the child's own again.
  g_EventContext = {kChild, EVENT_STEP, 0};
  Call("action_inherited", {}, child, child);
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{kParentStep}));
  Hits().clear();
  // The ball has no parent and so nothing to inherit; the call must simply do nothing.
  g_EventContext = {kBall, EVENT_STEP, 0};
  Call("action_inherited", {}, ball, ball);
  EXPECT_TRUE(Hits().empty());
  g_EventContext = saved;
}

// Self stands at (32, 48) for the alignment questions, and the two walls are what the counting
// questions find.
TEST(action_Questions, AnswersOfTheQuestionActions) {
  ActionWorld world;
  CInstance* self = world.Make(kBall, 32, 48);
  world.Make(kWall);
  world.Make(kWall);
  std::vector<vm::RealCase> cases;
  // One side or fewer cannot lose, even with zero or a negative number.
  cases.push_back({"action_if_dice", {Num(1)}, 1});
  cases.push_back({"action_if_dice", {Num(0)}, 1});
  cases.push_back({"action_if_dice", {Num(-5)}, 1});
  cases.push_back({"action_if_dice", {Num(1e12)}, 0});  // past one draw's range
  cases.push_back({"action_if_dice", {Num(1e300)}, 0});
  // The last argument picks the comparison: 0 equal, 1 smaller, 2 larger. With two walls, 2 < 3
  // holds, 2 < 2 does not and 2 > 1 does.
  cases.push_back({"action_if_number", {Num(kWall), Num(3), Num(1)}, 1});  // fewer than 3
  cases.push_back({"action_if_number", {Num(kWall), Num(2), Num(1)}, 0});
  cases.push_back({"action_if_number", {Num(kWall), Num(1), Num(2)}, 1});  // more than 1
  cases.push_back({"action_if_number", {Num(kWall), Num(2), Num(0)}, 1});
  cases.push_back({"action_if_variable", {Num(1), Num(2), Num(1)}, 1});
  cases.push_back({"action_if_variable", {Num(1), Num(2), Num(2)}, 0});
  // Comparisons 3 and 4 both accept equal values, where 1 and 2 would not. The text cases after
  // them show that strings are compared too, with "a" before "b".
  cases.push_back({"action_if_variable", {Num(2), Num(2), Num(3)}, 1});
  cases.push_back({"action_if_variable", {Num(2), Num(2), Num(4)}, 1});
  cases.push_back({"action_if_variable", {Str("a"), Str("a"), Num(0)}, 1});
  cases.push_back({"action_if_variable", {Str("a"), Str("b"), Num(1)}, 1});
  for (vm::RealCase& c : cases) {
    EXPECT_EQ(Real(c.fn, std::move(c.args), self), c.expected) << c.fn;
  }
  // A spacing of zero or less leaves that axis out. So x = 32 on a spacing of 16 is aligned, y =
  // 48 on 32 is not (16 is left over), and 0 with -3 asks nothing and succeeds.
  EXPECT_EQ(Real("action_if_aligned", {Num(16), Num(0)}, self), 1);
  EXPECT_EQ(Real("action_if_aligned", {Num(16), Num(32)}, self), 0);
  EXPECT_EQ(Real("action_if_aligned", {Num(0), Num(-3)}, self), 1);

  // Two sides: about half of the throws succeed.
  int32_t yes = 0;
  // About 500 successes are expected with a spread near 16, so the limits of 400 and 600 lie some
  // six spreads away.
  for (int32_t i = 0; i < 1000; ++i) yes += Real("action_if_dice", {Num(2)}) > 0.5 ? 1 : 0;
  EXPECT_GT(yes, 400);
  EXPECT_LT(yes, 600);

  // The mouse's own state: the middle button held, then the left one just released.
  const InputFrameState savedInput = g_IOFrame;
  // Button numbers count from 1 and the slots from 0: argument 2 reads slot 1.
  g_IOFrame.mouseDown[1] = 1;
  EXPECT_EQ(Real("action_if_mouse", {Num(2)}), 1);
  EXPECT_EQ(Real("action_if_mouse", {Num(1)}), 0);
  EXPECT_EQ(Real("action_if_mouse", {Num(0)}), 0);  // mb_none: a button is held
  g_IOFrame.mouseDown[1] = 0;
  // A release counts for the button itself although it is no longer held, while argument 0 looks
  // only at held buttons.
  g_IOFrame.mouseReleased[0] = 1;
  EXPECT_EQ(Real("action_if_mouse", {Num(1)}), 1);
  EXPECT_EQ(Real("action_if_mouse", {Num(0)}), 1);  // no button held (mb_any answers 0)
  g_IOFrame = savedInput;
}

TEST(action_Score, ScoreLivesAndHealthWithTheirEvents) {
  ActionWorld world;
  // The ball is the object with the events for no more lives and no more health; without an
  // instance of it nothing would be recorded.
  world.Make(kBall);
  g_run.score = 10;
  Call("action_set_relative", {Num(1)});
  Call("action_set_score", {Num(5)});
  EXPECT_EQ(g_run.score, 15);
  Call("action_set_relative", {Num(0)});
  Call("action_set_score", {Num(5)});
  EXPECT_EQ(g_run.score, 5);
  // The score is 5 here: smaller than 6, not larger than 6, and equal to 5.
  EXPECT_EQ(Real("action_if_score", {Num(6), Num(1)}), 1);
  EXPECT_EQ(Real("action_if_score", {Num(6), Num(2)}), 0);
  EXPECT_EQ(Real("action_if_score", {Num(5), Num(0)}), 1);

  // The first call goes from 1 to 0 and fires the event; the second starts at 0 already and must
  // stay silent.
  g_run.lives = 1;
  Hits().clear();
  Call("action_set_life", {Num(0)});
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{kNoMoreLives}));
  Hits().clear();
  Call("action_set_life", {Num(0)});
  EXPECT_TRUE(Hits().empty());
  EXPECT_EQ(g_run.lives, 0);

  // 30 - 10 = 20 stays above zero and fires nothing; 20 - 25 = -5 crosses it. The last question
  // confirms that the health really went below 0 and did not stop there.
  g_run.health = 30;
  Call("action_set_relative", {Num(1)});
  Call("action_set_health", {Num(-10)});
  EXPECT_EQ(g_run.health, 20);
  EXPECT_TRUE(Hits().empty());
  Call("action_set_health", {Num(-25)});
  Call("action_set_relative", {Num(0)});
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{kNoMoreHealth}));
  EXPECT_EQ(Real("action_if_health", {Num(0), Num(1)}), 1);
}

TEST(action_Drawing, HealthBarPresetsAndTheCursor) {
  struct Bar {
    int32_t index;
    int32_t low, middle, high;
  };
  // Colours have red in the lowest byte, so preset 0 runs from red through yellow to green and
  // preset 1 from black to white. The later presets use one colour for all three, and numbers
  // outside the table give black.
  const Bar bars[] = {{0, 0x0000FF, 0x00FFFF, 0x00FF00}, {1, 0x000000, 0x808080, 0xFFFFFF},
                      {2, 0, 0, 0},                     {3, 0x808080, 0x808080, 0x808080},
                      {6, 0x000080, 0x000080, 0x000080}, {17, 0xFFFF00, 0xFFFF00, 0xFFFF00},
                      {18, 0, 0, 0},                     {-1, 0, 0, 0}};
  for (const Bar& b : bars) {
    int32_t got[3];
    ActionHealth_BarColours(b.index, got);
    EXPECT_EQ(got[0], b.low) << b.index;
    EXPECT_EQ(got[1], b.middle) << b.index;
    EXPECT_EQ(got[2], b.high) << b.index;
  }
  // The background numbering runs one behind the bar's single colours: background 2 is bar 3's
  // grey, 5 matches bar 6 and 16 matches bar 17.
  const std::pair<int32_t, int32_t> backs[] = {{0, 0},        {1, 0},         {2, 0x808080}, {4, 0xFFFFFF},
                                               {5, 0x000080}, {16, 0xFFFF00}, {17, 0}};
  for (const auto& [index, colour] : backs) EXPECT_EQ(ActionHealth_BackColour(index), colour) << index;

  ActionWorld world;
  const int32_t savedCursor = Window_GetCursor();
  // The second argument decides whether the window's own cursor stays: 0 hides it, 1 brings back
  // the default cursor, number 0. The sprite is set either way.
  Call("action_set_cursor", {Num(5), Num(0)});
  EXPECT_EQ(g_run.cursor, 5);
  EXPECT_EQ(Window_GetCursor(), -1);  // cr_none: the window's cursor is hidden
  Call("action_set_cursor", {Num(5), Num(1)});
  EXPECT_EQ(Window_GetCursor(), 0);
  Window_SetCursor(savedCursor);
}

// The shape actions draw through the drawing library itself: the colour is its draw colour, a
// filled rectangle and a relative gradient land on the device where the instance stands.
TEST(action_Draw, ShapesAndTheColourReachTheDrawing) {
  ActionWorld world;
  CInstance* self = world.Make(kBall, 8, 4);
  // The test device is 32 by 16 pixels, just large enough to leave untouched ground beside and
  // below the shapes.
  ASSERT_TRUE(GLTest_Open(32, 16));
  g_DrawState = DrawState{};
  Frame_Begin();
  Draw_Clear(0xFF000000u);
  Call("action_colour", {Num(0x0000FF)});  // red, as the games write colours
  EXPECT_EQ(Draw_GetColour() & 0xFFFFFFu, 0x0000FFu);
  // Drawn while the relative flag is off, so it lies at the room's origin although self stands at
  // (8, 4).
  Call("action_draw_rectangle", {Num(0), Num(0), Num(6), Num(6), Num(0)}, self, self);
  Call("action_set_relative", {Num(1)});
  // With the flag on, the corners move by self's position and the gradient covers x 8 to 24 and y
  // 4 to 12. Its colours, again with red lowest, run from blue to white.
  Call("action_draw_gradient_hor", {Num(0), Num(0), Num(16), Num(8), Num(0xFF0000), Num(0xFFFFFF)}, self, self);
  Call("action_set_relative", {Num(0)});
  // Sends the batched shapes to the device; the picture is read back before the frame ends.
  GraphicsFlush();
  GoldenImage got;
  ASSERT_TRUE(GLTest_ReadBack(32, 16, &got));
  Frame_End(true);
  GLTest_Close();
  // Pixels are stored row by row from the top and read as alpha, red, green, blue, so the game's
  // red 0x0000FF comes back as 0xFFFF0000.
  const auto at = [&](int32_t x, int32_t y) { return got.pixels[static_cast<size_t>(y * got.width + x)]; };
  EXPECT_EQ(at(3, 3), 0xFFFF0000u);   // the filled rectangle, red
  EXPECT_EQ(at(7, 12), 0xFF000000u);  // left of the gradient: the ground
  // Samples the first and last columns of the gradient. Blue is full at both ends, so the red byte
  // tells them apart; the wide limits allow for the blend within a pixel.
  const uint32_t left = at(8, 8), right = at(23, 8);
  EXPECT_EQ(left & 0xFFu, 0xFFu) << std::hex << left;         // blue at its left end
  EXPECT_LT((left >> 16) & 0xFFu, 0x40u) << std::hex << left;
  EXPECT_GT((right >> 16) & 0xFFu, 0xC0u) << std::hex << right;  // nearly white at its right end
  EXPECT_EQ(at(8, 13), 0xFF000000u);  // below it: the ground
}

TEST(action_Webpage, OnlyWebAddressesReachTheOpenerAsOneArgument) {
  ActionWorld world;
  const fs::path bin = fs::path(testing::TempDir()) / "lumenar_action_webpage";
  fs::remove_all(bin);
  fs::create_directories(bin);
  const fs::path seen = bin / "seen.txt";
  {
    // A small script takes the place of the system's opener and writes down how many arguments it
    // got and the first of them. It writes to a temporary name and then renames it, so once
    // seen.txt exists its content is complete.
    std::ofstream opener(bin / "xdg-open");
    opener << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << seen.string() << ".tmp'\nmv '" << seen.string()
           << ".tmp' '" << seen.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  // The script's directory goes first so that it is found before any real opener; the old path
  // stays behind it because the script itself needs mv.
  setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);

  // Covers other schemes, a missing scheme, an empty host, and a space, a line break or a leading
  // dash in the text. Each must end in the error.
  const char* const refused[] = {"",          "ftp://example.org/x",     "file:///etc/passwd", "javascript:alert(1)",
                                 "http://",   "http://a b",              "example.org",        "-http://x",
                                 "https://x\n", "mailto:someone@example.org"};
  for (const char* address : refused) {
    Call("action_webpage", {Str(address)});
    EXPECT_NE(world.TakeError().find("Failed to open the webpage."), std::string::npos) << address;
  }
  // Checked before the accepted address below, which makes the script write this same file.
  EXPECT_FALSE(fs::exists(seen));

  // The scheme is accepted in capitals. The semicolon, dollar, braces and bar mean something to a
  // shell, so the exact text arriving as a single argument shows that no shell took it apart.
  Call("action_webpage", {Str("HTTPS://example.org/a?b=1;touch${IFS}x|y")});
  EXPECT_EQ(world.TakeError(), "");
  // The opener may still be running when the action returns, so the file is awaited for up to 200
  // times 10 ms, two seconds.
  for (int32_t i = 0; i < 200 && !fs::exists(seen); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(seen);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "1|HTTPS://example.org/a?b=1;touch${IFS}x|y");
  setenv("PATH", savedPath.c_str(), 1);
  fs::remove_all(bin);
}
