// The builtin-variable table as the whole program registers it, and its accessors read and written
// by id the way compiled code does.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "objects_fixture.h"
#include "builtinvar/provide_rows.h"
#include "room/room.h"
#include "room/room_variables.h"
#include "room/running_room.h"
#include "runner/main_loop.h"
#include "runner/runner_variables.h"
#include "runtime/subsystem_interfaces.h"
#include "runtime/services.h"
#include "runtime/builtin_variables.h"
#include "runtime/frame_clock.h"
#include "runtime/script.h"
#include "runtime/variables.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"
#include "world/instance.h"
#include "world/instance_variables.h"
#include "world/object_type.h"

using vm::Num;
using vm::Str;

namespace {

// Every name in registration order; "*" marks a variable without a setter.
constexpr const char* kGoldenInstancePart =
    "x y xprevious yprevious xstart ystart hspeed vspeed direction speed friction gravity gravity_direction "
    "object_index* id* alarm solid visible persistent depth bbox_left* bbox_right* bbox_top* bbox_bottom* "
    "sprite_index image_index image_single image_number* sprite_width* sprite_height* sprite_xoffset* "
    "sprite_yoffset* image_xscale image_yscale image_angle image_alpha image_blend image_speed mask_index "
    "path_index* path_position path_positionprevious path_speed path_scale path_orientation path_endaction "
    "timeline_index timeline_position timeline_speed timeline_running timeline_loop async_load* event_data* "
    "phy_rotation phy_position_x phy_position_y phy_angular_velocity phy_linear_velocity_x "
    "phy_linear_velocity_y phy_speed_x phy_speed_y phy_angular_damping phy_linear_damping phy_bullet "
    "phy_fixed_rotation phy_active phy_mass* phy_inertia* phy_com_x* phy_com_y* phy_speed* phy_dynamic* "
    "phy_kinematic* phy_sleeping* phy_position_xprevious* phy_position_yprevious* phy_collision_points* "
    "phy_collision_x* phy_collision_y* phy_col_normal_x* phy_col_normal_y* display_aa* delta_time* "
    "webgl_enabled* layer";
// These rows follow the instance part, so their ids start at 85. The two spellings of the
// background colour are separate rows over the same value: the step table writes -1 to
// background_color and reads 4294967295 from background_colour.
constexpr const char* kGoldenGlobalPart =
    "argument_relative* argument argument0 argument1 argument2 argument3 argument4 argument5 argument6 "
    "argument7 argument8 argument9 argument10 argument11 argument12 argument13 argument14 argument15 "
    "argument_count* debug_mode* pointer_invalid* pointer_null* undefined* room room_first* room_last* "
    "transition_kind transition_steps score lives health game_id* game_guid* game_display_name* "
    "game_project_name* game_save_id* working_directory* temp_directory* program_directory* instance_count* "
    "instance_id* room_width room_height room_caption room_speed room_persistent background_color "
    "background_showcolor background_colour background_showcolour background_visible background_foreground "
    "background_index background_x background_y background_width* background_height* background_htiled "
    "background_vtiled background_xscale background_yscale background_hspeed background_vspeed "
    "background_blend background_alpha view_enabled view_current* view_visible view_xview view_yview "
    "view_wview view_hview view_xport view_yport view_wport view_hport view_angle view_hborder view_vborder "
    "view_hspeed view_vspeed view_object view_surface_id view_camera mouse_x* mouse_y* mouse_button "
    "mouse_lastbutton keyboard_key keyboard_lastkey keyboard_lastchar keyboard_string cursor_sprite "
    "show_score show_lives show_health caption_score caption_lives caption_health fps* fps_real* "
    "current_time* current_year* current_month* current_day* current_weekday* current_hour* current_minute* "
    "current_second* event_type* event_number* event_object* event_action* secure_mode* error_occurred "
    "error_last application_surface* font_texture_page_size "
    "os_type* os_device* os_version* os_browser* browser_width* browser_height*";

// Splits on whitespace, so the lists above may wrap freely, but a wrapped piece needs its trailing
// space; without it the last name would fuse with the next piece's first, as in
// "gravity_directionobject_index*".
std::vector<std::string> Words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string Row(int32_t index) {
  const BuiltinVariable& row = BuiltinVariableTable.rows[index];
  return std::string(row.name) + (row.settable ? "" : "*");
}

// A 16 x 16 sprite (index 1) with the box (0, 0, 15, 15) and the origin (8, 8).
bool Sprite16(int32_t sprite, SpriteGeometry* out) {
  // Other indices have no geometry. This has to agree with the spriteExists hook in SetUp, which
  // also knows sprite 1 alone.
  if (sprite != 1) return false;
  *out = SpriteGeometry{0, 0, 15, 15, 8, 8, 16, 16, false};
  return true;
}

// Gives each test a freshly built table, a current room and an instance with id 100001 at (100,
// 50). The instance is not added to the room, so instance_count starts at 0 and the list test
// counts just what it adds itself. The instance hooks are global, so they are saved before being
// replaced and put back afterwards.
class BuiltinVarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each family hands in its accessors from its install; the start-up then registers them.
    ProvideRows(BuiltinVariables_RuntimeRows());
    ProvideRows(World_VariableRows());
    ProvideRows(Room_VariableRows());
    ProvideRows(RunnerVariables_Rows());
    Variable_InitBuiltins();
    savedHooks_ = g_InstanceHooks;
    InstanceHooks_Reset();
    g_InstanceHooks.spriteExists = [](int32_t sprite) { return sprite == 1; };
    g_InstanceHooks.spriteGeometry = &Sprite16;
    Room_SetCurrent(&room_, 0);
    instance_ = new CInstance(100.0f, 50.0f, 100001, -1, false);
    // With no mask of its own the instance takes its box from its sprite: (100, 50) minus the
    // origin (8, 8) gives a left edge of 92 and a top of 42.
    instance_->m_maskIndex = -1;
    instance_->SetSpriteIndex(1);
  }
  void TearDown() override {
    delete instance_;
    // room_ dies with the fixture, so the global pointer to it must not outlive the test.
    Room_SetCurrent(nullptr, -1);
    g_InstanceHooks = savedHooks_;
    // Freeing the table leaves the provided rows in place, so the providers are reset as well; the
    // next SetUp hands in its own rows.
    BuiltinVariable_FreeAll();
    BuiltinVariable_ResetProviders();
  }

  // Looks the name up on each call, so no id is kept across a rebuilt table. An unknown name fails
  // the test but still returns the negative id to the caller.
  static int32_t Id(const char* name) {
    const int32_t id = BuiltinVariable_Find(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  // Takes over the value and frees it after the write, so a string passed in is released even when
  // the setter refuses it. Setters that store text must hold their own reference for later reads
  // to work. The result tells whether the write was accepted.
  bool Set(const char* name, RValue value, int32_t index = kArrayIndexNone) {
    const bool written = Variable_SetById(instance_, Id(name), index, &value);
    Value_Free(&value);
    return written;
  }
  // out starts cleared, so it has a defined kind even when the read fails. A real is expected
  // here; text variables go through GetText.
  double Get(const char* name, int32_t index = kArrayIndexNone) {
    RValue out;
    Value_Clear(&out);
    EXPECT_TRUE(Variable_GetById(instance_, Id(name), index, &out)) << name;
    EXPECT_EQ(out.Kind(), VALUE_REAL) << name;
    const double d = out.real;
    Value_Free(&out);
    return d;
  }
  // The fatal report's message since the last call ("" when none). A fatal report silences later
  // ones and ends the game: both are put back so the test can go on.
  static std::string TakeFatal() {
    std::string text;
    if (g_ErrorState.lastErrorText != nullptr && g_ErrorState.lastErrorText->m_text != nullptr) {
      text = g_ErrorState.lastErrorText->m_text;
    }
    g_ErrorState.lastErrorText = SharedString_Drop(g_ErrorState.lastErrorText);
    g_ErrorState.abortFlag = 0;
    // The report carries more than the message, so both fragments are looked for and a match is
    // shortened to "argument error". Other text comes back unchanged and shows up in the failed
    // comparison.
    const bool argumentError = text.find("FATAL ERROR") != std::string::npos &&
                               text.find("illegal access of argument, argument is not provided to script") !=
                                   std::string::npos;
    return text.empty() ? "" : (argumentError ? "argument error" : text);
  }
  // Does not check the read's result: a value that is not a string turns into a marker text, so
  // the caller's comparison fails with something readable. The text is copied before the value is
  // freed.
  std::string GetText(const char* name) {
    RValue out;
    Value_Clear(&out);
    Variable_GetById(instance_, Id(name), kArrayIndexNone, &out);
    std::string text = out.Kind() == VALUE_STRING ? vm::Text(out) : "<not a string>";
    Value_Free(&out);
    return text;
  }

  Room room_;
  CInstance* instance_ = nullptr;
  InstanceHooks savedHooks_{};
};

}  // namespace

TEST_F(BuiltinVarTest, builtinvar_EveryNameInOrderWithItsReadOnlyMark) {
  const std::vector<std::string> instancePart = Words(kGoldenInstancePart);
  const std::vector<std::string> globalPart = Words(kGoldenGlobalPart);
  ASSERT_EQ(BuiltinVariableTable.count, static_cast<int32_t>(instancePart.size() + globalPart.size()));
  ASSERT_EQ(BuiltinVariable_FirstGlobal, static_cast<int32_t>(instancePart.size()));
  std::vector<std::string> got;
  for (int32_t i = 0; i < BuiltinVariableTable.count; ++i) got.push_back(Row(i));
  std::vector<std::string> want = instancePart;
  want.insert(want.end(), globalPart.begin(), globalPart.end());
  EXPECT_EQ(got, want);
  // Every name is found at its own row, and a read-only row has no setter at all.
  for (int32_t i = 0; i < BuiltinVariableTable.count; ++i) {
    const BuiltinVariable& row = BuiltinVariableTable.rows[i];
    // Each name must lead back to its own index, so a name registered twice would fail on one of
    // its two rows.
    EXPECT_EQ(BuiltinVariable_Find(row.name), i) << row.name;
    EXPECT_EQ(row.setter == nullptr, row.settable == 0) << row.name;
    EXPECT_NE(row.getter, nullptr) << row.name;
  }
  // The sizes of the golden lists are pinned too: 85 + 124 = 209, the count the next test expects.
  // Adding a variable means changing its list, its size here and that total.
  EXPECT_EQ(instancePart.size(), 85u);
  EXPECT_EQ(globalPart.size(), 124u);
}

TEST_F(BuiltinVarTest, builtinvar_RegistrationIsTheSameOnEveryStart) {
  const int32_t x = BuiltinVariable_Find("x");
  const int32_t os = BuiltinVariable_Find("browser_height");
  // The rows are not provided again: FreeAll drops the table but keeps the providers, and
  // Variable_InitBuiltins rebuilds from them. "x" and "browser_height" are the first and last
  // names, ids 0 and 208, so a row gained or lost between them would move the last id.
  BuiltinVariable_FreeAll();
  Variable_InitBuiltins();
  EXPECT_EQ(BuiltinVariable_Find("x"), x);
  EXPECT_EQ(BuiltinVariable_Find("browser_height"), os);
  EXPECT_EQ(BuiltinVariableTable.count, 209);
}

// Assign a value, read one variable back: the conversions and the couplings of the setters.
TEST_F(BuiltinVarTest, builtinvar_AssignmentsReadBack) {
  // Each row assigns a value, then reads a variable that may be a different one. The rows share
  // one instance and room and run in order, so they can depend on what earlier ones left: vspeed
  // -3 gives direction 45 and speed sqrt(9 + 9) = 4.2426 because hspeed is still 3, and direction
  // 90 gives vspeed -5 because speed was set to 5 before. Moving rows can change their expected
  // values.
  struct Step {
    const char* assign;
    int32_t assignIndex;
    double value;
    bool written;
    const char* read;
    int32_t readIndex;
    double expected;
  };
  constexpr int32_t kNo = kArrayIndexNone;
  const double inf = INFINITY;
  const Step steps[] = {
      // Read-only variables refuse and keep their value.
      {"id", kNo, 7, false, "id", kNo, 100001},
      {"bbox_left", kNo, 7, false, "bbox_left", kNo, 92},
      {"instance_count", kNo, 3, false, "instance_count", kNo, 0},
      // The room speed check rounds, the store truncates.
      {"room_speed", kNo, 30.9, true, "room_speed", kNo, 30},
      {"room_speed", kNo, 0.6, true, "room_speed", kNo, 0},
      {"room_speed", kNo, 7, true, "room_speed", kNo, 7},
      {"room_speed", kNo, 0.4, false, "room_speed", kNo, 7},
      // Integer fields round ties to even.
      {"view_xport", 0, 10.5, true, "view_xport", 0, 10},
      {"view_xport", 0, 11.5, true, "view_xport", 0, 12},
      {"score", kNo, 2.5, true, "score", kNo, 2},
      {"score", kNo, 3.5, true, "score", kNo, 4},
      {"score", kNo, -2.5, true, "score", kNo, -2},
      // Slots outside 0..7 and access without an index use slot 0.
      {"view_xview", 9, 33, true, "view_xview", 0, 33},
      {"view_xview", 0, 44, true, "view_xview", kNo, 44},
      {"view_angle", 0, 0.1, true, "view_angle", 0, static_cast<double>(0.1f)},
      // Rule A for view flags, rule B for instance flags.
      {"view_visible", 1, 0.7, true, "view_visible", 1, 1},
      {"view_visible", 1, -3, true, "view_visible", 1, 0},
      {"visible", kNo, -1, true, "visible", kNo, 1},
      {"visible", kNo, 0.4, true, "visible", kNo, 0},
      {"timeline_running", kNo, 0.4, true, "timeline_running", kNo, 0},
      {"timeline_running", kNo, 0.6, true, "timeline_running", kNo, 1},
      // Colours read back unsigned.
      {"background_color", kNo, -1, true, "background_colour", kNo, 4294967295.0},
      {"image_blend", kNo, -1, true, "image_blend", kNo, 4294967295.0},
      // Alarms: index 12 is alarm 0; values rounded.
      {"alarm", 12, 5, true, "alarm", 0, 5},
      {"alarm", 3, 2.5, true, "alarm", 3, 2},
      {"alarm", 11, 9, true, "alarm", 11, 9},
      // Path positions are clamped.
      {"path_position", kNo, 1.5, true, "path_position", kNo, 1},
      {"path_position", kNo, -0.2, true, "path_position", kNo, 0},
      // Direction, speed and the components stay coupled.
      {"hspeed", kNo, 3, true, "direction", kNo, 0},
      {"hspeed", kNo, 3, true, "speed", kNo, 3},
      {"vspeed", kNo, -3, true, "direction", kNo, 45},
      {"vspeed", kNo, -3, true, "speed", kNo, static_cast<double>(4.2426405f)},
      {"direction", kNo, -90, true, "direction", kNo, 270},
      {"direction", kNo, 360, true, "direction", kNo, 0},
      {"direction", kNo, 720.5, true, "direction", kNo, 0.5},
      {"direction", kNo, inf, true, "direction", kNo, 0},
      {"direction", kNo, -inf, true, "direction", kNo, 0},
      {"direction", kNo, NAN, true, "direction", kNo, 0},
      {"speed", kNo, 5, true, "direction", kNo, 0},
      {"direction", kNo, 90, true, "hspeed", kNo, 0},
      {"direction", kNo, 90, true, "vspeed", kNo, -5},
      // The sprite measures scale with the image, sign included.
      {"image_xscale", kNo, -2, true, "sprite_width", kNo, -32},
      {"image_xscale", kNo, -2, true, "sprite_xoffset", kNo, -16},
      {"image_yscale", kNo, 0.5, true, "sprite_height", kNo, 8},
      // A non-negative image_single freezes that frame; a negative one animates.
      {"image_single", kNo, 2, true, "image_single", kNo, 2},
      {"image_single", kNo, 2, true, "image_speed", kNo, 0},
      {"image_single", kNo, -1, true, "image_single", kNo, -1},
      // error_occurred is a threshold, not a rounding.
      {"error_occurred", kNo, 0.5, true, "error_occurred", kNo, 1},
      {"error_occurred", kNo, 0.49, true, "error_occurred", kNo, 0},
      // transition_kind always reads 0 after an assignment.
      {"transition_kind", kNo, 5, true, "transition_kind", kNo, 0},
  };
  ScriptErrorCatcher catcher;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.assign) + " = " + std::to_string(s.value) + ", read " + s.read);
    // The read follows a refused write too, which proves the old value was kept: room_speed 0.4
    // rounds to 0 and is refused, so the 7 from the row before is still there. 0.6 rounds to 1 and
    // passes the check, yet is truncated to 0 when stored.
    EXPECT_EQ(Set(s.assign, Num(s.value), s.assignIndex), s.written);
    // Exact comparison works because the expected values are given at the stored precision:
    // view_angle keeps a float, so 0.1 is expected as 0.1f widened to double.
    EXPECT_EQ(Get(s.read, s.readIndex), s.expected);
  }
}

TEST_F(BuiltinVarTest, builtinvar_HugeDirectionsEndAndStayInRange) {
  // The direction is narrowed to float first. Around 8.6e9 neighbouring floats are 1024 apart, so
  // the added half is lost; 3.4e38 lies just under the largest float.
  for (double d : {1e10, -1e10, 8.6e9 + 0.5, 3.4e38, -3.4e38}) {
    SCOPED_TRACE(d);
    EXPECT_TRUE(Set("direction", Num(d)));
    const double read = Get("direction");
    EXPECT_GE(read, 0.0);
    EXPECT_LT(read, 360.0);
    // The first fmod keeps the sign, so 360 is added and the sum reduced again: 1e10 leaves 280,
    // then 640, then 280; -1e10 leaves -280, then 80. Subtracting 360 in a loop might not end for
    // such numbers, since the step vanishes in a float of this size.
    EXPECT_EQ(read, std::fmod(std::fmod(static_cast<double>(static_cast<float>(d)), 360.0) + 360.0, 360.0));
  }
}

TEST_F(BuiltinVarTest, builtinvar_RoomSpeedRefusalIsReported) {
  ScriptErrorCatcher catcher;
  room_.m_speed = 30;
  EXPECT_FALSE(Set("room_speed", Num(0.4)));
  EXPECT_EQ(Get("room_speed"), 30);
  ASSERT_NE(g_ErrorState.lastErrorText, nullptr);
  EXPECT_NE(std::string(g_ErrorState.lastErrorText->m_text).find("Trying to set the room speed to a value <= 0."),
            std::string::npos);
}

TEST_F(BuiltinVarTest, builtinvar_BoundingBoxFollowsPositionScaleAndOrigin) {
  struct Case {
    float x, y, xscale, yscale;
    int32_t left, top, right, bottom;
  };
  const Case cases[] = {
      {100, 50, 1, 1, 92, 42, 107, 57},
      {100, 50, -1, 1, 92, 42, 107, 57},  // mirrored about the centred origin: the same box
      {100, 50, 2, 1, 84, 42, 115, 57},
      {10, 20, 1, -1, 2, 12, 17, 27},
  };
  // The right and bottom edges are inclusive pixels. At x scale 2 the origin moves to 16 and the
  // sprite covers 32 pixels, so the box runs from 100 - 16 = 84 to 84 + 32 - 1 = 115. A y scale of
  // -1 at y 20 gives 12 to 27, the same as unflipped, because the origin lies in the middle.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " scale " << c.xscale << "," << c.yscale);
    EXPECT_TRUE(Set("image_xscale", Num(c.xscale)));
    EXPECT_TRUE(Set("image_yscale", Num(c.yscale)));
    EXPECT_TRUE(Set("x", Num(c.x)));
    EXPECT_TRUE(Set("y", Num(c.y)));
    EXPECT_EQ(Get("bbox_left"), c.left);
    EXPECT_EQ(Get("bbox_top"), c.top);
    EXPECT_EQ(Get("bbox_right"), c.right);
    EXPECT_EQ(Get("bbox_bottom"), c.bottom);
  }
  // Without a sprite the box is the position, truncated.
  instance_->m_spriteIndex = -1;
  EXPECT_TRUE(Set("x", Num(7.9)));
  EXPECT_EQ(Get("bbox_left"), 7);
  EXPECT_EQ(Get("bbox_right"), 7);
  EXPECT_EQ(Get("sprite_width"), 0);
}

TEST_F(BuiltinVarTest, builtinvar_ArgumentsReadAndWriteOnlyWhatWasPassed) {
  ScriptErrorCatcher catcher;
  RValue args[3] = {Num(1), Num(4), Str("three")};
  // The current arguments are globals pointing at a caller's array. This one is on the stack, so
  // both globals must be restored before the test returns, or later reads would follow a dead
  // pointer.
  RValue* savedArgs = CurrentArguments;
  const int32_t savedCount = CurrentArgumentCount;
  CurrentArguments = args;
  CurrentArgumentCount = 3;

  EXPECT_EQ(Get("argument_count"), 3);
  EXPECT_EQ(GetText("argument2"), "three");
  RValue out;
  Value_Clear(&out);
  // argument3 of three arguments is undefined; argument[3] is an error.
  Variable_GetById(instance_, Id("argument3"), kArrayIndexNone, &out);
  EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(TakeFatal(), "");
  Variable_GetById(instance_, Id("argument"), 3, &out);
  EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(TakeFatal(), "argument error");
  Variable_GetById(instance_, Id("argument"), 1, &out);
  EXPECT_EQ(out.real, 4);

  // An element write turns the argument into an array.
  EXPECT_TRUE(Set("argument1", Num(7), 2));
  EXPECT_EQ(Get("argument1", 2), 7);
  // argument[20] is argument[0].
  EXPECT_TRUE(Set("argument", Num(5), 20));
  // Index 20 lies beyond the 16 argument slots and falls back to slot 0, while index 15 below is a
  // real slot that was not passed and is refused.
  EXPECT_EQ(Get("argument0"), 5);
  // Writes past the passed arguments are refused with the read's error and touch nothing.
  EXPECT_FALSE(Set("argument3", Num(9)));
  EXPECT_EQ(TakeFatal(), "argument error");
  EXPECT_FALSE(Set("argument", Num(9), 15));
  EXPECT_EQ(TakeFatal(), "argument error");
  // With no arguments even slot 0 is refused, although the array is still attached: the count
  // decides, not the pointer.
  CurrentArgumentCount = 0;
  EXPECT_FALSE(Set("argument", Num(9), 0));
  EXPECT_EQ(TakeFatal(), "argument error");
  EXPECT_EQ(Get("argument_count"), 0);

  Value_Free(&out);
  // The arguments own what the writes left in them, including the array that argument1 became and
  // the string in argument2.
  for (RValue& a : args) Value_Free(&a);
  CurrentArguments = savedArgs;
  CurrentArgumentCount = savedCount;
}

TEST_F(BuiltinVarTest, builtinvar_ConstantLikeVariables) {
  RValue out;
  Value_Clear(&out);
  Variable_GetById(instance_, Id("pointer_invalid"), kArrayIndexNone, &out);
  EXPECT_EQ(out.Kind(), VALUE_PTR);
  EXPECT_EQ(out.v64, -1);
  Variable_GetById(instance_, Id("pointer_null"), kArrayIndexNone, &out);
  EXPECT_EQ(out.Kind(), VALUE_PTR);
  EXPECT_EQ(out.ptr, nullptr);
  Variable_GetById(instance_, Id("undefined"), kArrayIndexNone, &out);
  EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Get("secure_mode"), 0);
  EXPECT_EQ(Get("webgl_enabled"), 1);
  EXPECT_EQ(Get("async_load"), -1);
  EXPECT_EQ(Get("os_type"), 0);
  EXPECT_EQ(Get("os_device"), -1);
  // Physics variables without a body read nothing.
  EXPECT_FALSE(Variable_GetById(instance_, Id("phy_speed_x"), kArrayIndexNone, &out));
  EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
}

TEST_F(BuiltinVarTest, builtinvar_TextVariables) {
  // Captions and error_last hold a reference; reads are copies.
  EXPECT_TRUE(Set("caption_score", Str("Points: ")));
  EXPECT_EQ(GetText("caption_score"), "Points: ");
  // Reading twice shows that the first read's value, which GetText freed, was not the variable's
  // own reference.
  EXPECT_EQ(GetText("caption_score"), "Points: ");
  // A number is refused here and the old caption stays, whereas room_caption and keyboard_string
  // below accept one and become empty.
  EXPECT_FALSE(Set("caption_score", Num(12)));
  EXPECT_EQ(GetText("caption_score"), "Points: ");
  EXPECT_TRUE(Set("room_caption", Str("Hall")));
  EXPECT_EQ(GetText("room_caption"), "Hall");
  EXPECT_TRUE(Set("room_caption", Num(12)));
  EXPECT_EQ(GetText("room_caption"), "");
  // Folders: the working and temporary folders end with the separator, the program's does not.
  const std::string temp = GetText("temp_directory");
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '/');
  const std::string program = GetText("program_directory");
  ASSERT_FALSE(program.empty());
  EXPECT_NE(program.back(), '/');
  EXPECT_EQ(program.front(), '/');
  // keyboard_lastchar round-trips below 0x80; "" clears it.
  EXPECT_TRUE(Set("keyboard_lastchar", Str("A")));
  EXPECT_EQ(GetText("keyboard_lastchar"), "A");
  EXPECT_TRUE(Set("keyboard_lastchar", Str("")));
  EXPECT_EQ(GetText("keyboard_lastchar"), "");
  EXPECT_TRUE(Set("keyboard_string", Str("hello")));
  EXPECT_EQ(GetText("keyboard_string"), "hello");
  EXPECT_TRUE(Set("keyboard_string", Num(5)));
  EXPECT_EQ(GetText("keyboard_string"), "");
}

TEST_F(BuiltinVarTest, builtinvar_InstanceListAndDepth) {
  // -4 is the answer for an index with no instance: here the list is empty, and further down 2 is
  // past its end and -1 before its start.
  EXPECT_EQ(Get("instance_id", 0), -4);
  CInstance* a = room_.AddInstance(1, 1, -1);
  CInstance* b = room_.AddInstance(2, 2, -1);
  EXPECT_EQ(Get("instance_count"), 2);
  EXPECT_EQ(Get("instance_id", 0), a->m_id);
  EXPECT_EQ(Get("instance_id", 1), b->m_id);
  EXPECT_EQ(Get("instance_id", 2), -4);
  EXPECT_EQ(Get("instance_id", -1), -4);
  // A depth change queues the instance once; the same depth queues nothing.
  const int32_t queued = g_DepthChangedInstances.m_count;
  EXPECT_TRUE(Set("depth", Num(instance_->m_depth)));
  EXPECT_EQ(g_DepthChangedInstances.m_count, queued);
  // Two changes, to 10 and then 11, add one entry, so an instance already waiting must be
  // recognised. The count is compared with its earlier value because the queue is global.
  EXPECT_TRUE(Set("depth", Num(10)));
  EXPECT_TRUE(Set("depth", Num(11)));
  EXPECT_EQ(g_DepthChangedInstances.m_count, queued + 1);
  room_.RemoveInstance(a);
  room_.RemoveInstance(b);
}

// lives and health perform their Other event when they cross from above 0 to 0 or below, once.
TEST(BuiltinVarEvents, builtinvar_NoMoreLivesAndHealthOnTheCrossingOnly) {
  // Built on a running room instead of the fixture, since the events need an object with Other
  // events 6 and 9 and an instance to perform them. Their hits are recorded as codes 0 and 1.
  objfix::GameScope game;
  objfix::ArchiveImage image;
  ASSERT_TRUE(objfix::LoadObjects(
      image, {objfix::Object("obj_player", -100, {{EVENT_OTHER, 6, 0}, {EVENT_OTHER, 9, 1}})}));
  game.StartRoom();
  g_RunRoom->AddInstance(0, 0, 0);
  ProvideRows(BuiltinVariables_RuntimeRows());
  ProvideRows(RunnerVariables_Rows());
  Variable_InitBuiltins();
  // Puts the run values at their start, lives at -1, which the first step relies on.
  Run_InitState();

  // The steps run in order and each is compared with the value left before it. Lives 3 to 0 is a
  // crossing, 0 to -1 is not, and from 2 a jump straight to -2 counts again. Health 0.01 would
  // round to 0, so the missing event there shows that the unrounded number is tested.
  struct Step {
    const char* name;
    double value;
    std::vector<int32_t> codes;
  };
  const Step steps[] = {
      {"lives", 0, {}},      // the start value -1 to 0 is no crossing
      {"lives", 3, {}},
      {"lives", 0, {0}},
      {"lives", -1, {}},
      {"lives", 2, {}},
      {"lives", -2, {0}},
      {"health", 0.5, {}},
      {"health", 0, {1}},
      {"health", 100, {}},
      {"health", 0.01, {}},
      {"health", -0.01, {1}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.name) + " = " + std::to_string(s.value));
    objfix::Hits().clear();
    RValue v = Num(s.value);
    EXPECT_TRUE(Variable_SetById(g_RunRoom->m_active.head, BuiltinVariable_Find(s.name), kArrayIndexNone, &v));
    EXPECT_EQ(objfix::HitCodes(), s.codes);
  }
  RValue out;
  Value_Clear(&out);
  Variable_GetById(g_RunRoom->m_active.head, BuiltinVariable_Find("health"), kArrayIndexNone, &out);
  EXPECT_EQ(out.real, -0.01);  // health keeps the number unrounded
  BuiltinVariable_FreeAll();
  BuiltinVariable_ResetProviders();
}

TEST_F(BuiltinVarTest, builtinvar_RoomOfNoRoomEndsTheGame) {
  ScriptErrorCatcher catcher;
  Run_InitState();
  const RuntimeServices savedServices = g_Services;
  Run_InstallServices();
  g_RunState.transitionKind = 3;
  // 5.4 rounds to room 5, which does not exist. The write itself still answers true; the failure
  // shows as a quit request and a fatal report.
  EXPECT_TRUE(Set("room", Num(5.4)));
  // Restored right after the write, since the installed services are global and would otherwise
  // stay for later tests.
  g_Services = savedServices;
  SubsystemInterfaces_ResetAll();
  EXPECT_EQ(g_RunState.roomChange, kRoomChangeQuit);
  const std::string report =
      g_ErrorState.lastErrorText != nullptr && g_ErrorState.lastErrorText->m_text != nullptr
          ? g_ErrorState.lastErrorText->m_text
          : "";
  EXPECT_NE(report.find("FATAL ERROR"), std::string::npos);
  EXPECT_NE(report.find("Unexisting room number: 5"), std::string::npos);
  // The font page size keeps the low 32 bits of the number.
  EXPECT_TRUE(Set("font_texture_page_size", Num(4294967296.0 + 2048)));
  EXPECT_EQ(Get("font_texture_page_size"), 2048);
  // This global outlives the test, so it is put back for the tests that follow.
  FontTexturePageSize = 1024;
}
