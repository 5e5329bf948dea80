// The archive's asset indices the game's scripts name as constants (game/assets/archive.txt and the
// sprite table of the archive build hold the same numbers).
#pragma once
#include <cstdint>

namespace spr {
// Each kind of asset counts from 0 on its own: 0 is spr_font_big here, obj_game among the objects
// and nau_move among the sounds. All are plain int32_t, so the compiler will not notice one kind
// passed for another.
constexpr int32_t spr_font_big = 0;
constexpr int32_t spr_treasure_screen = 1;
constexpr int32_t spr_font_thin = 2;
constexpr int32_t spr_fx_smoke = 3;
constexpr int32_t spr_font_tiny = 4;
// The credits draw frames 3 to 8 of it at the origin; frame 3 is the backdrop of the monster
// pages.
constexpr int32_t spr_title = 5;
constexpr int32_t spr_palette = 10;
constexpr int32_t spr_cursor_menu = 12;
constexpr int32_t spr_treasures = 13;
constexpr int32_t spr_hero_paras = 14;
constexpr int32_t spr_hero_swim = 15;
// The credits use the monster's index as the frame: page 15 shows monster 15 - 12 = 3, so frame 3.
// The frames must keep the order of the mondata tables, or names appear under the wrong pictures.
constexpr int32_t spr_monsters = 16;
constexpr int32_t spr_combat_hp = 17;
constexpr int32_t spr_combat_clock = 18;
constexpr int32_t spr_combat_brick = 19;
constexpr int32_t spr_combat_cursor = 20;
constexpr int32_t spr_combat_frame = 21;
constexpr int32_t spr_combat_mbrick = 22;
constexpr int32_t spr_exp_hero = 23;
constexpr int32_t spr_exp_jacket = 24;
constexpr int32_t spr_exp_bricks = 25;
constexpr int32_t spr_map_cursor = 26;
constexpr int32_t spr_exp_doorway = 27;
}  // namespace spr

namespace obj {
constexpr int32_t obj_game = 0;
// scr_effect_draw_all loops over the instances of this index to queue them by z.
constexpr int32_t obj_effect = 1;
constexpr int32_t obj_gameobject = 2;
constexpr int32_t obj_expobject = 3;
constexpr int32_t obj_exp_player = 4;
constexpr int32_t obj_exp_tile = 5;
constexpr int32_t obj_exp_wall = 6;
constexpr int32_t obj_exp_brick = 7;
constexpr int32_t obj_exp_item = 8;
constexpr int32_t obj_exp_monster = 9;
}  // namespace obj

namespace snd {
// The credits ask for their sounds by strings such as "SWAP", not by these numbers.
constexpr int32_t nau_move = 0;
constexpr int32_t nau_swap = 1;
constexpr int32_t nau_place = 2;
constexpr int32_t nau_alarm = 3;
constexpr int32_t nau_critical = 4;
constexpr int32_t nau_hurt_monster = 5;
constexpr int32_t nau_hurt_player = 6;
constexpr int32_t nau_kill_player = 7;
constexpr int32_t nau_kill_monster = 8;
constexpr int32_t nau_clear_A = 9;
constexpr int32_t nau_clear_B = 10;
constexpr int32_t nau_clear_C = 11;
constexpr int32_t nau_clear_D = 12;
constexpr int32_t nau_answer_YES = 13;
constexpr int32_t nau_answer_NO = 14;
constexpr int32_t nau_talk = 15;
constexpr int32_t nau_combat = 16;
}  // namespace snd

namespace shd {
constexpr int32_t shd_overlord_flat = 0;
constexpr int32_t shd_overlord_fog = 1;
}  // namespace shd

// Values the game's scripts use as words.
constexpr int32_t noone = -4;
