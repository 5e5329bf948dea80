// The game's link as the loaded game sees it: every builtin of the list, every variable and every
// script of the table is bound by name, at the indices the game names them by.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/support/game_harness.h"
#include "game_link.h"
#include "runtime/builtin.h"
#include "runtime/script.h"
#include "runtime/variables.h"

namespace {

using gametest::GameHarness;

class core_Link : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h_.Start()) << h_.Error(); }
  GameHarness h_;
};

TEST_F(core_Link, EveryBuiltinOfTheListIsBoundToItsRow) {
  int32_t count = 0;
  for (CompiledBuiltinRef* const* b = gamelink::Builtins(); *b != nullptr; ++b, ++count) {
    const BuiltinFunction* row = nullptr;
    BuiltinFunction_GetInfo((*b)->callId, &row, nullptr, nullptr, nullptr);
    ASSERT_NE(row, nullptr) << (*b)->name << " is not a builtin of the runner";
    EXPECT_STREQ(row->name, (*b)->name);
  }
  EXPECT_GT(count, 0);
}

TEST_F(core_Link, EveryVariableIsBoundAndReachesItsOwner) {
  for (CompiledVariableRef* const* v = gamelink::Variables(); *v != nullptr; ++v) {
    EXPECT_GE((*v)->id, 0) << (*v)->name;
    const int32_t builtin = BuiltinVariable_Find((*v)->name);
    if (builtin >= 0) {
      EXPECT_EQ((*v)->id, builtin) << (*v)->name;
    }
  }
  // Distinct slots: a write to one obj_game variable leaves the others.
  h_.SetVar("mouselook_x", 11);
  h_.SetVar("mouselook_y", 22);
  EXPECT_EQ(h_.Var("mouselook_x").Real(), 11);
  EXPECT_EQ(h_.Var("mouselook_y").Real(), 22);
  // One element assigned from another takes its value.
  g.mondata_best[3] = 5;
  g.mondata_best[4] = 9;
  g.mondata_best[3] = g.mondata_best[4];
  EXPECT_EQ(h_.Var("mondata_best", 3).Real(), 9);
  g.mondata_best[4] = 1;
  EXPECT_EQ(h_.Var("mondata_best", 3).Real(), 9);
  // A global is the global object's, not obj_game's.
  EXPECT_NE(h_.Global("font_main").Real(), h_.Global("font_tiny").Real());
}

TEST_F(core_Link, EveryScriptSitsAtItsIndexWithItsCompiledFunction) {
  int32_t scripts = 0;
  for (int32_t i = 0; i < gamelink::kFunctionCount; ++i) {
    const char* name = gamelink::ScriptName(i);
    if (name[0] == '\0') {
      EXPECT_FALSE(Script_IsValid(i) && gamelink::Functions()[i].kind == CompiledFunction::SCRIPT) << i;
      continue;
    }
    ++scripts;
    EXPECT_STREQ(Script_GetName(i), name) << i;
    const CScript* script = Script_Get(i);
    ASSERT_NE(script, nullptr) << name;
    EXPECT_EQ(script->m_compiled, &gamelink::Functions()[i]) << name;
    EXPECT_EQ(std::string(gamelink::Functions()[i].name), std::string("rzl_Script_") + name);
  }
  EXPECT_GT(scripts, 0);
  // The indices the game's scripts use as numbers.
  const struct {
    int32_t index;
    const char* name;
  } fixed[] = {{136, "scr_scene_splash"}, {137, "scr_scene_credits"}, {138, "scr_scene_explore"},
               {139, "scr_scene_worldmap"}, {140, "scr_scene_combat"}, {156, "scr_enviro_walk"}};
  for (const auto& f : fixed) EXPECT_STREQ(Script_GetName(f.index), f.name);
  // obj_game's events are code units of the same table.
  EXPECT_STREQ(gamelink::Functions()[160].name, "rzl_Object_obj_game_Create_0");
  EXPECT_STREQ(gamelink::Functions()[161].name, "rzl_Object_obj_game_Step_0");
  EXPECT_STREQ(gamelink::Functions()[162].name, "rzl_Object_obj_game_Draw_0");
}

TEST_F(core_Link, WithMovesSelfOverTheTargetAndPutsItBack) {
  CInstance* const game = game::GameInstance();
  ASSERT_NE(game, nullptr);
  gapi::Frame frame("with test", nullptr, nullptr);
  const struct {
    int32_t target;
    int32_t visits;
  } cases[] = {{0, 1}, {100000, 1}, {1, 0}, {-4, 0}, {-3, 1}, {123456, 0}};
  for (const auto& c : cases) {
    int32_t visits = 0;
    {
      for (game::With w(c.target); w.Next();) {
        ++visits;
        EXPECT_EQ(g_GameContext.self, game) << c.target;
        EXPECT_EQ(g_GameContext.other, nullptr) << c.target;  // the caller's self
      }
    }
    EXPECT_EQ(visits, c.visits) << c.target;
    EXPECT_EQ(g_GameContext.self, nullptr) << c.target;
    EXPECT_EQ(g_GameContext.other, nullptr) << c.target;
  }
}

}  // namespace
