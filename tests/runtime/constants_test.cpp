/*
 * Checks the table of named constants: adding and finding entries, judging names, taking
 * definitions from the game, registering the builtins and resolving a name through asset lookups
 * before constants. The table, lookups, run flags and service hooks are global, so ConstantTest
 * resets them around each test. Flags and hooks must be set before Constant_RegisterBuiltins,
 * which consults them while it fills the table. Message boxes are diverted into g_boxes, where a
 * test can compare caption and text.
 */
#include "runtime/constants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "doubles/desktop_boxes_double.h"
#include "runtime/console.h"
#include "runtime/frame_clock.h"
#include "runtime/notice_box.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

std::vector<std::string> g_boxes;

// Stands in for the desktop message box, so no test waits for a person. Caption and text are
// joined by a bar, letting one string comparison check both.
int32_t RecordBox(const char* text, const char* caption) {
  g_boxes.push_back(std::string(caption) + "|" + text);
  return 1;
}

const char* TestCaption() { return "Tarn"; }

// Counts table rows by exact name, including rows hidden by a later definition, which
// Constant_Find cannot reveal.
int32_t CountNamed(const char* name) {
  int32_t n = 0;
  for (int32_t i = 0; i < ConstantTable.count; ++i) n += std::strcmp(ConstantTable.names[i], name) == 0 ? 1 : 0;
  return n;
}

// Each test starts and ends with an empty table and the default run flags and hooks.
class ConstantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Constant_FreeAll();
    g_boxes.clear();
    savedHeadless_ = g_ConsoleSettings.headless;
    DesktopBoxes_RecordMessageBoxes(RecordBox);
    savedServices_ = g_Services;
    // A fixed caption lets the expected box strings be written out in full.
    g_Services.windowCaption = TestCaption;
  }
  void TearDown() override {
    Constant_FreeAll();
    Version2Mode = false;
    SteamMode = false;
    Constant_SetGameConstants(nullptr, 0);
    // Clears the lookup of each kind; one left behind would make names resolve to assets in a
    // later test.
    for (int32_t k = 0; k < kAssetKindCount; ++k) Constant_SetAssetLookup(static_cast<ConstantAssetKind>(k), nullptr);
    DesktopBoxes_RecordMessageBoxes(nullptr);
    g_Services = savedServices_;
    g_ConsoleSettings.headless = savedHeadless_;
  }
  bool savedHeadless_ = false;
  RuntimeServices savedServices_{};
};

TEST_F(ConstantTest, LatestDefinitionWinsIgnoringCase) {
  Constant_AddReal("x", 1);
  Constant_AddReal("X", 2);
  Constant_AddReal("other_Name", 3);
  // Redefining a name adds a row and does not replace the old one: x, X and other_Name make three.
  // The later row wins in a lookup, so both x and X give 2.
  EXPECT_EQ(ConstantTable.count, 3);
  struct Case {
    const char* name;
    double value;
  };
  const Case found[] = {{"x", 2}, {"X", 2}, {"OTHER_name", 3}, {"other_name", 3}};
  for (const Case& c : found) {
    const RValue* v = Constant_Find(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(v->Kind(), VALUE_REAL);
    EXPECT_EQ(v->real, c.value) << c.name;
  }
  // Near misses: a trailing space, one character too few and one too many. Only the whole name
  // matches.
  const char* absent[] = {"", "y", "x ", "other_nam", "other_name_"};
  for (const char* name : absent) EXPECT_EQ(Constant_Find(name), nullptr) << name;
  EXPECT_EQ(Constant_Find(nullptr), nullptr);
}

TEST_F(ConstantTest, ValuesAreSharedCopiesReleasedByFreeAll) {
  RValue s = Str("hello");
  Constant_Add("greeting", &s);
  // One reference is held by the local value and one by the table; no second string is made.
  EXPECT_EQ(s.str->m_refCount, 2);
  const RValue* v = Constant_Find("GREETING");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->str, s.str);

  Constant_FreeAll();
  // The table gives up its reference and the local one remains, so the string is still valid here
  // and is freed by the last line of the test.
  EXPECT_EQ(s.str->m_refCount, 1);
  EXPECT_EQ(ConstantTable.count, 0);
  EXPECT_EQ(ConstantTable.names, nullptr);
  EXPECT_EQ(Constant_Find("greeting"), nullptr);
  Value_Free(&s);
}

TEST_F(ConstantTest, ValidNames) {
  struct Case {
    const char* name;
    bool valid;
  };
  // A name starts with a letter or underscore and goes on with letters, digits or underscores.
  // Surrounding blanks are not trimmed here, and a letter outside ASCII is refused.
  const Case cases[] = {{"_a1", true},  {"A", true},    {"vk_F12", true}, {"_", true},  {"", false},   {"1a", false},
                        {"a-b", false}, {"a b", false}, {" a", false},    {"é", false}, {"a.b", false}};
  for (const Case& c : cases) EXPECT_EQ(Constant_IsValidName(c.name), c.valid) << "'" << c.name << "'";
  EXPECT_FALSE(Constant_IsValidName(nullptr));
}

TEST_F(ConstantTest, DefineFromTextTrimsAndRejects) {
  g_ConsoleSettings.headless = false;
  // The name is trimmed before it is checked and stored, so the blanks around it are no reason to
  // refuse it.
  EXPECT_TRUE(Constant_DefineFromText(" speed ", "60"));
  const RValue* v = Constant_Find("speed");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(ConstantTable.names[0], "speed");
  EXPECT_EQ(v->Kind(), VALUE_REAL);
  EXPECT_EQ(v->real, 0.0);  // the value text is not interpreted
  EXPECT_TRUE(g_boxes.empty());

  EXPECT_FALSE(Constant_DefineFromText("  1a ", "2"));
  // A refused definition leaves the table as it was.
  EXPECT_EQ(ConstantTable.count, 1);
  // The two spaces before "is" belong to the message, not to the padded input: bad-name, given
  // without blanks in the next test, shows them too.
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"Tarn|Constant name 1a  is not valid."}));

  // Under -headless the box is not shown, the answer is the same.
  g_boxes.clear();
  g_ConsoleSettings.headless = true;
  EXPECT_FALSE(Constant_DefineFromText("a b", "2"));
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ConstantTest, PrepareStopsAtTheFirstInvalidName) {
  g_ConsoleSettings.headless = false;
  EXPECT_TRUE(Code_Constant_Prepare());  // no game constants

  const GameConstant constants[] = {{"alpha", "1"}, {" beta\t", "x"}, {"bad-name", "2"}, {"gamma", "3"}};
  Constant_SetGameConstants(constants, 4);
  // The constants before the bad name stay defined and those after it are not reached: alpha and
  // beta are found, gamma is not.
  EXPECT_FALSE(Code_Constant_Prepare());
  EXPECT_NE(Constant_Find("alpha"), nullptr);
  EXPECT_NE(Constant_Find("beta"), nullptr);
  EXPECT_EQ(Constant_Find("gamma"), nullptr);
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"Tarn|Constant name bad-name  is not valid."}));

  // Preparing adds to whatever the table holds, so it is emptied first and the count of 2 comes
  // from this pass alone.
  Constant_FreeAll();
  // A count of 2 hides the bad name in third place, and the same array now passes.
  Constant_SetGameConstants(constants, 2);
  EXPECT_TRUE(Code_Constant_Prepare());
  EXPECT_EQ(ConstantTable.count, 2);
}

// A lookup answers with the asset's index, or -1 when the name is unknown. 0 is a real index, so
// callers must compare with -1 and not test for zero.
int32_t SpriteLookup(const char* name) { return std::strcmp(name, "shared") == 0 ? 4 : -1; }
int32_t ObjectLookup(const char* name) {
  if (std::strcmp(name, "shared") == 0) return 9;
  return std::strcmp(name, "obj_player") == 0 ? 0 : -1;
}
int32_t ShaderLookup(const char* name) { return std::strcmp(name, "vk_left") == 0 ? 2 : -1; }

TEST_F(ConstantTest, ResolveNameAsksAssetsInOrderThenConstantsExactly) {
  Constant_RegisterBuiltins();
  RValue out = Str("old");  // a result slot: its string is released
  EXPECT_TRUE(Constant_ResolveName("vk_left", &out));
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  EXPECT_EQ(out.real, 37.0);

  // Resolving compares case exactly, unlike Constant_Find. A failure still writes the result, as
  // the real number -1.
  EXPECT_FALSE(Constant_ResolveName("VK_LEFT", &out));
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  EXPECT_EQ(out.real, -1.0);

  // Objects are registered before sprites on purpose: "shared" must still give the sprite's 4 and
  // not the object's 9, so the order of kinds is fixed and does not follow registration.
  Constant_SetAssetLookup(kAssetObject, ObjectLookup);
  Constant_SetAssetLookup(kAssetSprite, SpriteLookup);
  Constant_SetAssetLookup(kAssetShader, ShaderLookup);
  struct Case {
    const char* name;
    bool found;
    double value;
  };
  const Case cases[] = {
      {"shared", true, 4},      // sprites come before objects
      {"obj_player", true, 0},  // index 0 is an asset
      {"vk_left", true, 2},     // an asset hides a constant of the same name
      {"c_red", true, 255},    {"nothing", false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Constant_ResolveName(c.name, &out), c.found) << c.name;
    EXPECT_EQ(out.real, c.value) << c.name;
  }

  RValue text = Str("word");
  Constant_Add("named_text", &text);
  ASSERT_TRUE(Constant_ResolveName("named_text", &out));
  ASSERT_EQ(out.Kind(), VALUE_STRING);
  EXPECT_EQ(out.str, text.str);
  // The three references are the local value, the table and the result slot. The two frees below
  // drop the first and last, and TearDown releases the table's.
  EXPECT_EQ(text.str->m_refCount, 3);
  Value_Free(&out);
  Value_Free(&text);
}

// Every kind knows a name of its own; "both_*" names are known by two kinds.
int32_t KnowsName(const char* name, const char* own, const char* shared1, const char* shared2) {
  // A match answers index 0, the value most easily mistaken for "not found". "-" fills an unused
  // place with a name that no case asks for.
  return std::strcmp(name, own) == 0 || std::strcmp(name, shared1) == 0 || std::strcmp(name, shared2) == 0 ? 0 : -1;
}
int32_t ObjectKind(const char* n) { return KnowsName(n, "o", "both_object_sprite", "-"); }
int32_t SpriteKind(const char* n) { return KnowsName(n, "s", "both_object_sprite", "both_sprite_room"); }
int32_t AudioKind(const char* n) { return KnowsName(n, "snd", "-", "-"); }
int32_t BackgroundKind(const char* n) { return KnowsName(n, "b", "-", "-"); }
int32_t FontKind(const char* n) { return KnowsName(n, "f", "-", "-"); }
int32_t TimeLineKind(const char* n) { return KnowsName(n, "t", "-", "-"); }
int32_t ScriptKind(const char* n) { return KnowsName(n, "scr", "both_script_room", "-"); }
int32_t RoomKind(const char* n) { return KnowsName(n, "r", "both_sprite_room", "both_script_room"); }
int32_t ShaderKind(const char* n) { return KnowsName(n, "sh", "-", "-"); }

// Object is asked before sprite here, so both_object_sprite gives 0, whereas Constant_ResolveName
// prefers the sprite. The two orders are separate and must not be merged.
TEST_F(ConstantTest, AssetTypeIsTheFirstKindInItsOwnOrder) {
  Constant_AddReal("c", 1);  // constants are not assets
  EXPECT_EQ(Constant_AssetTypeOf("scr"), -1);  // no script table in this program
  Constant_SetAssetLookup(kAssetObject, ObjectKind);
  Constant_SetAssetLookup(kAssetSprite, SpriteKind);
  Constant_SetAssetLookup(kAssetAudioSound, AudioKind);
  Constant_SetAssetLookup(kAssetBackground, BackgroundKind);
  Constant_SetAssetLookup(kAssetFont, FontKind);
  Constant_SetAssetLookup(kAssetTimeLine, TimeLineKind);
  Constant_SetAssetLookup(kAssetScript, ScriptKind);
  Constant_SetAssetLookup(kAssetRoom, RoomKind);
  Constant_SetAssetLookup(kAssetShader, ShaderKind);
  // The order of asking is not the order of the type numbers: both_script_room gives 6, the
  // script, although room has the lower number 3.
  const struct {
    const char* name;
    int32_t type;
  } cases[] = {{"o", 0},   {"s", 1},  {"snd", 2}, {"r", 3}, {"b", 4}, {"scr", 6}, {"f", 7}, {"t", 8}, {"sh", 10},
               {"both_object_sprite", 0}, {"both_sprite_room", 1}, {"both_script_room", 6}, {"c", -1}, {"none", -1}};
  for (const auto& c : cases) EXPECT_EQ(Constant_AssetTypeOf(c.name), c.type) << c.name;
  EXPECT_EQ(Constant_AssetTypeOf(nullptr), -1);
}

TEST_F(ConstantTest, BuiltinsAreRealsWithTheirValues) {
  Constant_RegisterBuiltins();
  ASSERT_GT(ConstantTable.count, 0);
  for (int32_t i = 0; i < ConstantTable.count; ++i) {
    EXPECT_EQ(ConstantTable.values[i].Kind(), VALUE_REAL) << ConstantTable.names[i];
  }

  struct Case {
    const char* name;
    double value;
  };
  // The comparison is exact, so pi has to be written as the single precision value widened to
  // double; the closer double value of pi would not match.
  const Case cases[] = {
      {"self", -1},
      {"noone", -4},
      {"local", -7},
      {"true", 1},
      {"false", 0},
      {"pi", 3.1415927410125732},
      {"pr_trianglefan", 6},
      {"c_orange", 4235519},
      {"c_silver", 12632256},
      {"c_aqua", 16776960},
      {"bm_inv_dest_colour", 10},
      {"bm_src_alpha_sat", 11},
      {"audio_3d", 2},
      {"fa_bottom", 2},
      {"mb_any", -1},
      {"VK_ESCAPE", 27},
      {"MB_RIGHT", 2},
      {"vk_return", 13},
      {"vk_f1", 112},
      {"vk_f12", 123},
      {"vk_numpad9", 105},
      {"vk_ralt", 165},
      {"gp_face1", 32769},
      {"gp_axisrv", 32788},
      {"ev_clean_up", 12},
      {"ev_joystick1_button8", 28},
      {"ev_joystick2_button1", 36},
      {"ev_mouse_wheel_down", 61},
      {"ev_user15", 25},
      {"ev_close_button", 30},
      {"ev_system_event", 75},
      {"dll_stdcall", 1},
      {"fa_archive", 32},
      {"cr_size_all", -22},
      {"pt_shape_snow", 13},
      {"ps_change_motion", 2},
      {"ef_snow", 11},
      {"display_portrait_flipped", 3},
      {"os_unknown", -1},
      {"os_psp", 2},
      {"os_uwp", 18},
      {"phy_joint_angle", 8},
      {"phy_debug_render_collision_pairs", 64},
      {"matrix_world", 2},
      {"ov_achievements", 5},
      {"lb_disp_time_ms", 3},
      {"ugc_match_ControllerBindings", 11},
      {"timezone_utc", 1},
      {"buffer_text", 13},
      {"buffer_seek_end", 2},
  };
  for (const Case& c : cases) {
    // A missing name stops the test here, before the value is read through a null pointer.
    const RValue* v = Constant_Find(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(v->real, c.value) << c.name;
  }
  // Constant_Find returns one row and would hide the repetition, so the rows themselves are
  // counted.
  EXPECT_EQ(CountNamed("audio_falloff_none"), 2);  // the audio family is entered twice
  EXPECT_EQ(CountNamed("cr_uparrow"), 1);

  // First pass: no archive has set Version2Mode yet.
  const char* versionTwoOnly[] = {"ev_gesture",           "tf_point",      "mip_markedonly",
                                  "ev_cleanup",           "ev_pre_create", "ev_gesture_rotate_end",
                                  "ev_global_gesture_tap"};
  // These names depend on a flag that SetUp does not touch: it is false here because TearDown
  // switches it off after each test.
  for (const char* name : versionTwoOnly) EXPECT_EQ(Constant_Find(name), nullptr) << name;
}

TEST_F(ConstantTest, RunFlagsAtRegistrationSelectEntries) {
  // Both flags go on before registration, since entries are chosen at that moment. As they are set
  // together, the test does not tell which flag adds or removes which name.
  Version2Mode = true;
  SteamMode = true;
  Constant_RegisterBuiltins();
  struct Case {
    const char* name;
    double value;
  };
  const Case present[] = {{"ev_gesture", 13},
                          {"ev_pre_create", 14},
                          {"ev_cleanup", 12},
                          {"tf_anisotropic", 2},
                          {"mip_on", 1},
                          {"ev_gesture_tap", 0},
                          {"ev_gesture_rotate_end", 12},
                          {"ev_global_gesture_tap", 64},
                          {"ev_global_gesture_rotate_end", 76},
                          {"ty_string", 1}};
  for (const Case& c : present) {
    const RValue* v = Constant_Find(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(v->real, c.value) << c.name;
  }
  // os_psp and dll_stdcall are registered when both flags are off, as the previous test shows, so
  // the flags take entries away as well as adding them.
  EXPECT_EQ(Constant_Find("os_psp"), nullptr);
  EXPECT_EQ(Constant_Find("dll_cdecl"), nullptr);
  EXPECT_EQ(Constant_Find("dll_stdcall"), nullptr);
}

void AddPlatformConstants() { Constant_AddReal("os_type", 6); }

TEST_F(ConstantTest, PlatformConstantsComeLastAndMayRedefine) {
  // The hook runs as the last step of registration. Its c_red is therefore the newest row and
  // hides the builtin 255 with 1.
  g_Services.registerPlatformConstants = [] {
    AddPlatformConstants();
    Constant_AddReal("c_red", 1);
  };
  Constant_RegisterBuiltins();
  EXPECT_STREQ(ConstantTable.names[ConstantTable.count - 1], "c_red");
  EXPECT_STREQ(ConstantTable.names[ConstantTable.count - 2], "os_type");
  EXPECT_EQ(Constant_Find("c_red")->real, 1.0);
  // Registering again (a new pass of the restart loop after a free) gives the same table.
  const int32_t count = ConstantTable.count;
  // Adding only ever appends, so registering again without this free would leave a second set of
  // rows behind the first. The hook runs in both passes, and its rows are part of the count.
  Constant_FreeAll();
  Constant_RegisterBuiltins();
  EXPECT_EQ(ConstantTable.count, count);
}

}  // namespace
