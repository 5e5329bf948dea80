// The score, lives, health and caption actions on the runner's own run values: the actions assign
// through the builtin variables, so their events and caption flag are the runner's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects_fixture.h"
#include "actions/action_builtins.h"
#include "actions/action_state.h"
#include "builtinvar/provide_rows.h"
#include "room/running_room.h"
#include "room/room.h"
#include "runner/main_loop.h"
#include "runner/runner_variables.h"
#include "runtime/builtin_variables.h"
#include "runtime/strings.h"
#include "runtime/variables.h"
#include "support/builtin_call.h"
#include "world/object_type.h"

using vm::Call;
using vm::Num;
using vm::Str;

TEST(builtinvar_Actions, action_RunValuesGoThroughTheRunnersVariables) {
  objfix::GameScope game;
  objfix::ArchiveImage image;
  ASSERT_TRUE(objfix::LoadObjects(
      image, {objfix::Object("obj_player", -100, {{EVENT_OTHER, 6, 0}, {EVENT_OTHER, 9, 1}})}));
  game.StartRoom();
  g_RunRoom->AddInstance(0, 0, 0);
  // Each family's rows have to be handed in before Variable_InitBuiltins, which builds the table
  // from what was provided.
  ProvideRows(BuiltinVariables_RuntimeRows());
  ProvideRows(RunnerVariables_Rows());
  Variable_InitBuiltins();
  Run_InitState();
  Action_RegisterFunctions();
  ActionState_Reset();

  // Going from 1 life to 0 is a crossing and performs the object's Other event 6, recorded as code
  // 0. The second call starts at 0, so nothing is crossed and no hit is recorded.
  g_RunState.lives = 1;
  objfix::Hits().clear();
  Call("action_set_life", {Num(0)});
  EXPECT_EQ(objfix::HitCodes(), (std::vector<int32_t>{0}));
  objfix::Hits().clear();
  Call("action_set_life", {Num(0)});
  EXPECT_TRUE(objfix::Hits().empty());

  g_RunState.score = 7;
  // With the relative flag on, the actions add to the current value: the score becomes 7 + 5 = 12,
  // and the -200 takes health below zero, which performs Other event 9 with code 1.
  Call("action_set_relative", {Num(1)});
  Call("action_set_score", {Num(5)});
  Call("action_set_health", {Num(-200)});
  Call("action_set_relative", {Num(0)});
  EXPECT_EQ(g_RunState.score, 12);
  EXPECT_EQ(objfix::HitCodes(), (std::vector<int32_t>{1}));

  // The flag is cleared first, so the 1 checked below must come from the action itself.
  g_RunState.captionUpdate = 0;
  Call("action_set_caption", {Num(1), Str("Points: "), Num(0), Str("Tries: "), Num(1), Str("Vigour: ")});
  EXPECT_EQ(g_RunState.showScore, 1);
  EXPECT_EQ(g_RunState.showLives, 0);
  EXPECT_EQ(g_RunState.showHealth, 1);
  EXPECT_EQ(g_RunState.captionUpdate, 1);
  ASSERT_NE(g_RunState.livesCaption, nullptr);
  EXPECT_STREQ(g_RunState.livesCaption->m_text, "Tries: ");
  EXPECT_STREQ(g_RunState.healthCaption->m_text, "Vigour: ");
  ActionState_Reset();
  BuiltinVariable_FreeAll();
  BuiltinVariable_ResetProviders();
}
