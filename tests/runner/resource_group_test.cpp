// The resource builtin group: every row in its fixed order, with the counts and flags the
// archive format and the layer system choose.
#include "runner/resource_group.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runner/main_loop.h"
#include "runner_game_fixture.h"
#include "runtime/builtin.h"
#include "runtime/services.h"
#include "world/object_type.h"

namespace {

// One row of the builtin table in a form that can be compared: the name is an own copy, so it does
// not depend on the table staying filled.
struct Row {
  std::string name;
  int32_t argc;
  int flag;
};

// Reads triples of name, count and flag split by any white space, so line breaks in the text mean
// nothing. Reading stops at the first triple that is incomplete or has a malformed number, and the
// rows after it are dropped; a typing slip in the list therefore shows up as a size mismatch.
std::vector<Row> Parse(const char* text) {
  std::vector<Row> rows;
  std::istringstream in(text);
  Row row;
  while (in >> row.name >> row.argc >> row.flag) rows.push_back(row);
  return rows;
}

// Returns the rows the group adds for one format and layer setting. The table is emptied before,
// so that the result holds this group alone and starts at index 0, and again after, so that the
// next registration does not append to it.
std::vector<Row> Registered(int32_t format, bool layers) {
  BuiltinFunction_FreeAll();
  ResourceGroup_AddRows(format, layers);
  std::vector<Row> rows;
  for (int32_t i = 0; i < BuiltinFunctionTable.count; ++i) {
    const BuiltinFunction& f = BuiltinFunctionTable.records[i];
    rows.push_back({f.name, f.argc, f.flag});
  }
  BuiltinFunction_FreeAll();
  return rows;
}

// Returns the first row of that name, or null. The pointer goes into the caller's vector, so it
// lasts only as long as that vector does, and stepping on from it reaches the rows registered
// next.
const Row* Find(const std::vector<Row>& rows, const std::string& name) {
  for (const Row& r : rows) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// Format 800 with the layer system off, as this game has it.
constexpr const char* kGameRows = R"(
sprite_name 1 0  sprite_exists 1 0  sprite_get_name 1 0  sprite_get_number 1 0  sprite_get_width 1 0
sprite_get_height 1 0  sprite_get_transparent 1 0  sprite_get_smooth 1 0  sprite_get_preload 1 0
sprite_get_xoffset 1 0  sprite_get_yoffset 1 0  sprite_get_bbox_mode 1 0  sprite_get_bbox_left 1 0
sprite_get_bbox_right 1 0  sprite_get_bbox_top 1 0  sprite_get_bbox_bottom 1 0  sprite_get_precise 1 0
sprite_collision_mask 9 0  sprite_set_cache_size 2 0  sprite_set_cache_size_ext 3 0  font_set_cache_size 2 0
sprite_get_tpe 2 0  sprite_set_offset 3 1  sprite_set_bbox_mode 2 1  sprite_set_bbox 5 1  sprite_set_precise 2 1
sprite_set_alpha_from_sprite 2 1
sprite_add 6 1  sprite_create_from_screen 8 1  sprite_add_from_screen 7 1  sprite_create_from_surface 9 1
sprite_add_from_surface 8 1  sprite_replace 7 1  sprite_add_sprite 1 1  sprite_replace_sprite 2 1
sprite_save_strip 2 1
sprite_delete 1 1  sprite_duplicate 1 1  sprite_assign 2 1  sprite_merge 2 1  sprite_save 3 1
sprite_prefetch 1 1  sprite_prefetch_multi 1 1  sprite_flush 1 1  sprite_flush_multi 1 1
background_name 1 0  background_exists 1 0  background_get_name 1 0  background_get_width 1 0
background_get_height 1 0  background_get_transparent 1 0  background_get_smooth 1 0
background_get_preload 1 0  background_set_alpha_from_background 2 1
background_create_color 3 1  background_create_colour 3 1  background_replace 4 1
background_create_from_screen 6 1  background_create_from_surface 7 1  background_create_gradient 5 1
background_add 3 1  background_add_background 1 1  background_replace_background 2 1
background_delete 1 1  background_duplicate 1 1  background_assign 2 1  background_save 2 1
background_prefetch 1 1  background_prefetch_multi 1 1  background_flush 1 1  background_flush_multi 1 1
sound_name 1 0  sound_exists 1 0  sound_get_name 1 0  sound_get_kind 1 0  sound_get_preload 1 0
sound_discard 1 0  sound_restore 1 0  sound_add 3 1  sound_replace 4 1  sound_delete 1 1  audio_delete 1 1
font_name 1 0  font_exists 1 0  font_get_name 1 0  font_get_fontname 1 0  font_get_size 1 0
font_get_bold 1 0  font_get_italic 1 0  font_get_first 1 0  font_get_last 1 0  font_add_enable_aa 1 1
font_add_get_enable_aa 0 1  font_add 6 1  font_add_sprite 4 1  font_add_sprite_ext 4 1
font_replace_sprite 5 1  font_replace_sprite_ext 5 1  font_delete 1 1  font_set_dynamic_texture_size 1 1
font_get_dynamic_texture_size 0 1
script_name 1 0  script_exists 1 0  script_get_name 1 0  script_get_text 1 0  script_execute -1 0
timeline_name 1 0  timeline_exists 1 0  timeline_get_name 1 0  timeline_add 0 1  timeline_delete 1 1
timeline_moment_clear 2 1  timeline_clear 1 1  timeline_moment_add 3 1  timeline_moment_add_script 3 1
timeline_size 1 1  timeline_max_moment 1 1
object_name 1 0  object_exists 1 0  object_get_name 1 0  object_get_sprite 1 0  object_get_solid 1 0
object_get_visible 1 0  object_get_depth 1 0  object_set_depth 2 1  object_get_persistent 1 0
object_get_mask 1 0  object_get_parent 1 0  object_get_physics 1 0  object_is_ancestor 2 0
object_set_sprite 2 1  object_set_solid 2 1  object_set_visible 2 1  object_set_persistent 2 1
object_set_mask 2 1  object_set_parent 2 1  object_set_collisions 2 1  object_add 0 1  object_delete 1 1
object_event_clear 3 1  object_event_add 4 1
path_exists 1 0  path_get_name 1 0  path_name 1 0  path_get_length 1 0  path_get_time 2 0
path_get_kind 1 0  path_get_closed 1 0  path_get_precision 1 0  path_get_number 1 0  path_get_point_x 2 0
path_get_point_y 2 0  path_get_point_speed 2 0  path_get_x 2 0  path_get_y 2 0  path_get_speed 2 0
path_set_kind 2 1  path_set_closed 2 1  path_set_precision 2 1  path_add 0 1  path_duplicate 1 1
path_assign 2 1  path_append 2 1  path_delete 1 1  path_add_point 4 1  path_insert_point 5 1
path_change_point 5 1  path_delete_point 2 1  path_clear_points 1 1  path_reverse 1 1  path_mirror 1 1
path_flip 1 1  path_rotate 2 1  path_rescale 3 1  path_shift 3 1
room_name 1 0  room_exists 1 0  room_get_name 1 0  room_set_width 2 1  room_set_height 2 1
room_set_caption 2 1  room_set_persistent 2 1  room_set_code 2 1  room_set_background_color 3 1
room_set_background_colour 3 1  room_set_background 12 1  room_set_view 16 1  room_set_view_enabled 2 1
room_add 0 1  room_duplicate 1 1  room_assign 2 1  room_instance_add 4 1  room_instance_clear 1 1
room_tile_add 9 1  room_tile_add_ext 12 1  room_tile_clear 1 1
asset_get_index 1 1  asset_get_type 1 1
)";

// The whole table is compared by position, so a row added, removed or moved in the group needs the
// same change in kGameRows.
TEST(ResourceGroup, RegistersThisGamesRowsInOrderWithTheirCountsAndFlags) {
  const std::vector<Row> want = Parse(kGameRows);
  const std::vector<Row> got = Registered(800, false);
  // The sizes must agree before the loop, which indexes both lists by the same i.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    // After a row out of place the names that follow are shifted too, so the lowest row number
    // reported is the one to look at.
    EXPECT_EQ(got[i].name, want[i].name) << "row " << i;
    EXPECT_EQ(got[i].argc, want[i].argc) << want[i].name;
    EXPECT_EQ(got[i].flag, want[i].flag) << want[i].name;
  }
}

// The rows the older format or the layer system change; a count of -2 means the row is absent.
TEST(ResourceGroup, OlderFormatsAndTheLayerSystemChooseOtherRows) {
  struct Case {
    int32_t format;
    bool layers;
    const char* name;
    int32_t argc;
  };
  // -2 can stand for an absent row because -1 is a real count, used by script_execute. Several
  // names are chosen by one setting only: sprite_add takes 8 arguments in format 700 and 6 in
  // format 800, while room_set_view gives way to room_set_viewport once layers are on.
  const Case cases[] = {
      {800, false, "sprite_set_speed", -2},
      {800, false, "sprite_add_alpha", -2},
      {800, false, "background_add_alpha", -2},
      {700, false, "sprite_add", 8},
      {700, false, "sprite_create_from_screen", 10},
      {700, false, "sprite_add_from_screen", 5},
      {700, false, "sprite_create_from_surface", 11},
      {700, false, "sprite_add_from_surface", 6},
      {700, false, "sprite_replace", 9},
      {700, false, "sprite_add_alpha", 6},
      {700, false, "sprite_replace_alpha", 7},
      {700, false, "sprite_add_sprite", -2},
      {700, false, "sprite_save_strip", -2},
      {700, false, "background_create_color", 4},
      {700, false, "background_replace", 5},
      {700, false, "background_create_from_screen", 7},
      {700, false, "background_create_from_surface", 8},
      {700, false, "background_create_gradient", 6},
      {700, false, "background_add", 4},
      {700, false, "background_add_alpha", 2},
      {700, false, "background_replace_alpha", 3},
      {700, false, "background_add_background", -2},
      {800, true, "sprite_set_speed", 3},
      {800, true, "sprite_get_speed_type", 1},
      {800, true, "sprite_get_speed", 1},
      {800, true, "object_get_depth", -2},
      {800, true, "object_set_depth", -2},
      {800, false, "room_set_viewport", -2},
      {800, false, "room_get_camera", -2},
      {800, true, "room_set_view", -2},
      {800, true, "room_set_viewport", 7},
      {800, true, "room_get_viewport", 2},
      {800, true, "room_get_camera", 2},
      {800, true, "room_set_camera", 3},
  };
  for (const Case& c : cases) {
    // The table is built anew for each case, so neither the order of the cases nor an earlier
    // setting affects the outcome.
    const std::vector<Row> rows = Registered(c.format, c.layers);
    const Row* row = Find(rows, c.name);
    if (c.argc == -2) {
      EXPECT_EQ(row, nullptr) << c.name << " format " << c.format << " layers " << c.layers;
    } else {
      // This has to stop the test, since the next checks read through the pointer.
      ASSERT_NE(row, nullptr) << c.name << " format " << c.format << " layers " << c.layers;
      EXPECT_EQ(row->argc, c.argc) << c.name;
      // Every row listed as present here has flag 1, the getters such as sprite_get_speed
      // included.
      EXPECT_EQ(row->flag, 1) << c.name;
    }
  }
  // The older background pair follows the creation rows and precedes background_delete.
  const std::vector<Row> old = Registered(700, false);
  // The vector keeps registration order, so add[1] to add[3] are the three rows that follow.
  // background_add_background is absent in format 700, which is why background_delete comes
  // straight after the pair.
  const Row* add = Find(old, "background_add");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add[1].name, "background_add_alpha");
  EXPECT_EQ(add[2].name, "background_replace_alpha");
  EXPECT_EQ(add[3].name, "background_delete");
  // The speed rows follow sprite_flush_multi.
  const std::vector<Row> layered = Registered(800, true);
  const Row* flush = Find(layered, "sprite_flush_multi");
  ASSERT_NE(flush, nullptr);
  EXPECT_EQ(flush[1].name, "sprite_set_speed");
  EXPECT_EQ(flush[3].name, "sprite_get_speed");
  // Finding background_name at the fourth place shows that the layer system puts exactly three
  // rows between the sprite and the background groups.
  EXPECT_EQ(flush[4].name, "background_name");
}

// A loaded game registers the group by its own header: this game's archive is format 800 without
// the layer system.
TEST(ResourceGroup, TheLoadedGamesSettingsChooseTheRows) {
  // Behaviours belong to the shared game fixture, so it is reset before the probe is set and again
  // at the end.
  rungame::Reset();
  // Static, so that the lambda can use it without a capture. It then outlives the test body, and
  // clearing it keeps a repeated run from adding to old results.
  static std::vector<int32_t> counts;
  counts.clear();
  // The lookups run inside the started game, while the table holds what the runner registered from
  // the archive's header. Looking after the run would depend on what the shutdown leaves in the
  // table.
  rungame::Behaviour(0) = [](CInstance*) {
    for (const char* name : {"sprite_add", "background_add", "object_get_depth", "sprite_set_speed",
                             "sprite_add_alpha", "asset_get_type"}) {
      int32_t id = -1;
      int32_t argc = -2;
      // A name that is not found leaves argc at -2, the same mark for an absent row as in the test
      // above. The null arguments are outputs that are not wanted.
      if (BuiltinFunction_FindId(name, &id)) BuiltinFunction_GetInfo(id, nullptr, nullptr, &argc, nullptr);
      counts.push_back(argc);
    }
    // Without this request the game would go on running its only room and RunRunner would have no
    // reason to return.
    RunState_SetPendingRoomChange(kRoomChangeEndGame);
  };
  rungame::GameSpec game;
  // The object has a create event, so the probe runs as soon as the room makes its one instance.
  game.objects = {{"obj_probe", false, {{EVENT_CREATE, 0, 0}}}};
  game.rooms = {{"rm_probe", 60, false, -1, {{0, 0, 0, 100001}}}};
  game.roomOrder = {0};
  // Equal to the id of the instance placed in the room, the highest one in use.
  game.lastInstanceId = 100001;
  const std::string path = rungame::WriteArchive(game, "resource_group");
  ASSERT_EQ(rungame::RunRunner({"-headless", "-game", path}), 0);
  // Counts 6 and 3 belong to format 800, as format 700 would give 8 and 4. object_get_depth is
  // present and sprite_set_speed absent, so layers are off; sprite_add_alpha is absent because the
  // format is not the older one. asset_get_type is the last row of the group, so finding it shows
  // that registration reached the end. Exactly six entries also mean that the probe ran once.
  EXPECT_EQ(counts, (std::vector<int32_t>{6, 3, 1, -2, -2, 1}));
  rungame::Reset();
}

}  // namespace
