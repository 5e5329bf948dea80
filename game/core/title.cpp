// The title scene: the title menu (ESCAPE into save file A, REPEAT, OPTION, EXIT), the options and
// their reset confirmation, the list of monsters to fight again, and the fades into the game and
// into a repeat fight. Its screens are `phase`; it keeps nothing of its own.
#include <cstring>

#include "game/core/assets.h"
#include "game/core/option_rows.h"
#include "game/core/render_path.h"
#include "game_link.h"

using gapi::Value;

namespace {

// These are the values of g.phase, which picks both the step function and the picture. The menu
// leads to kOptions, kRepeat or kIntoGame, kOptions leads to kConfirm and back, and kRepeat leads
// to kIntoFight once a beaten monster is chosen. DrawPhase uses 1 and 2 directly as frame numbers,
// so these two cannot be renumbered freely.
enum Phase { kMenu = 0, kOptions = 1, kConfirm = 2, kIntoGame = 3, kRepeat = 4, kIntoFight = 5 };
// Stands in the best-result table for "none yet". HasRecord tests for equality, so a real result
// of 9999 would also count as no record.
constexpr double kNoRecord = 9999;

const char* ModeOf(const game::Script& s) {
  const Value mode = s.arg(0);
  return mode.IsString() ? mode.Text() : "";
}

// The type test comes first, so strcmp is given only texts; a number or an unset value simply does
// not match.
bool Is(const Value& v, const char* text) { return v.IsString() && std::strcmp(v.Text(), text) == 0; }

bool Pressed(const char* button) { return sc::scr_input(0, button) == Value(2); }

void Sound(const char* tag, double pitch) { sc::scr_caudio_play_sound(tag, 1, pitch); }

// The highest monster index, or -1 while the monster table holds none.
int32_t MonsterMax() {
  // With -1 the row loop in StepRepeat runs zero times, and the tests on the result keep HasRecord
  // off an empty table.
  const Value max = g.mondata_max;
  if (!max.IsNumber() || gapi::Less(max.Real(), 0)) return -1;
  return max.Int();
}

// The index is not checked here: callers make sure first that MonsterMax() is not below 0.
bool HasRecord(const Value& monster) { return !(g.mondata_best[monster.Int()].get() == Value(kNoRecord)); }

// The text of the highlighted row.
Value ChosenRow() { return g.menu_text[g.menu_choice.i()]; }

void StepMenu() {
  // Fades in by 0.05 a step, about 20 steps from 1, and stops at 0.
  g.transition = bi::max({0, g.transition.real() - 0.05});
  sc::scr_menu_start(3);
  for (const char* row : {"ESCAPE", "REPEAT", "OPTION", "EXIT"}) sc::scr_menu_add(row, "");
  sc::scr_menu_end();
  // The rows are rebuilt during the fade as well, but scrolling and presses wait until it is over.
  if (gapi::Greater(g.transition.real(), 0)) return;
  sc::scr_menu_scroll();
  if (!Pressed("A")) return;
  // Rows are told apart by their text, so a label changed in the list above must change in the
  // tests below too.
  const Value row = ChosenRow();
  if (Is(row, "ESCAPE")) {
    sc::scr_caudio_stop_music();
    Sound("PLACE", 1);
    Sound("CLEAR-A", 1);
    g.pdata_file = "FILEA";
    sc::scr_pdata_load_progress(g.pdata_file);
    g.phase = kIntoGame;
  } else if (Is(row, "REPEAT")) {
    Sound("PLACE", 1);
    sc::scr_menu_reset(0);
    g.phase = kRepeat;
  } else if (Is(row, "OPTION")) {
    Sound("PLACE", 1);
    sc::scr_menu_reset(0);
    g.phase = kOptions;
  } else if (Is(row, "EXIT")) {
    bi::game_end();
  }
}

void StepOptions() {
  // B is handled first and leaves at once, so an A pressed in the same step cannot also open the
  // confirmation.
  if (Pressed("B")) {
    Sound("SWAP", 0.5);
    g.phase = kMenu;
    sc::scr_menu_reset(2);
    // Backing out is the moment the changed options are kept.
    sc::scr_pdata_save();
    return;
  }
  // Read once, so that adding the rows and stepping them work from the same window state.
  const bool fullscreen = bi::window_get_fullscreen().Real() > 0.5;
  sc::scr_menu_start(5);
  game::AddOptionRows(fullscreen);
  sc::scr_menu_add("RESET PROGRESS", "");
  sc::scr_menu_end();
  sc::scr_menu_scroll();
  game::StepOptionRows(fullscreen);

  // The order matters: ActivateOptionRow runs only when A was pressed, and a true result means the
  // press is used up. Only then-unclaimed presses reach the reset row.
  if (!Pressed("A") || game::ActivateOptionRow()) return;
  if (Is(ChosenRow(), "RESET PROGRESS")) {
    Sound("PLACE", 1);
    sc::scr_menu_reset(1);
    g.phase = kConfirm;
  }
}

void StepConfirm() {
  if (Pressed("B")) {
    Sound("SWAP", 0.5);
    sc::scr_menu_reset(5);
    g.phase = kOptions;
    return;
  }
  sc::scr_menu_start(1);
  sc::scr_menu_add("RESET PROGRESS!", "");
  sc::scr_menu_add("Nevermind", "");
  sc::scr_menu_end();
  sc::scr_menu_scroll();
  if (!Pressed("A")) return;
  const Value row = ChosenRow();
  if (Is(row, "RESET PROGRESS!")) {
    Sound("PLACE", 1);
    Sound("CLEAR-D", 1);
    // The same file name that ESCAPE loads in StepMenu; the two have to change together.
    sc::scr_pdata_reset_progress("FILEA");
    sc::scr_pdata_reset_records();
    sc::scr_menu_reset(5);
    g.phase = kOptions;
  } else if (Is(row, "Nevermind")) {
    Sound("SWAP", 0.5);
    sc::scr_menu_reset(5);
    g.phase = kOptions;
  }
}

void StepIntoGame() {
  // Fades out by 0.01 a step, about 100 steps from 0; the scene changes only at the full 1.
  g.transition = bi::min({1, g.transition.real() + 0.01});
  if (gapi::Less(g.transition.real(), 1)) return;
  sc::scr_game_scene(script::scr_scene_explore, "intro", 0, 120, 1, 1);
}

void StepRepeat() {
  sc::scr_menu_start(5);
  const int32_t last = MonsterMax();
  for (int32_t i = 0; i <= last; ++i) {
    if (HasRecord(i)) {
      sc::scr_menu_add(g.mondata_tag[i], bi::string(g.mondata_best[i]));
    } else {
      sc::scr_menu_add("?????", "");
    }
  }
  sc::scr_menu_end();
  g.transbloom = bi::max({0, g.transbloom.real() - 0.05});
  if (gapi::Greater(g.transbloom.real(), 0)) return;
  sc::scr_menu_scroll();
  if (Pressed("B")) {
    Sound("SWAP", 0.5);
    g.phase = kMenu;
    sc::scr_menu_reset(3);
  } else if (Pressed("A")) {
    const Value c = g.menu_choice;
    // The test of last must come first, since an empty table has no entry for HasRecord to read. A
    // refused choice only plays a sound and stays on the list.
    if (last < 0 || !HasRecord(c)) {
      Sound("MOVE", 0.5);
      return;
    }
    sc::scr_caudio_stop_music();
    Sound("COMBAT", 1);
    g.phase = kIntoFight;
  }
}

void StepIntoFight() {
  // StepRepeat accepts A only once transbloom is down to 0, so this climb takes about 100 steps.
  g.transbloom = bi::min({1, g.transbloom.real() + 0.01});
  if (gapi::Less(g.transbloom.real(), 1)) return;
  sc::scr_ccombat_start(g.menu_choice);
  g.transbloom = 0;
  g.cb_from_menu = 1;
}

void Picture(int32_t frame) { bi::draw_sprite_ext(spr::spr_title, frame, 0, 0, 1, 1, 0, 16777215, 1); }

void Portrait() {
  // Cuts a piece 72 wide and 64 high, starting at x 56 of the monster's frame, and places it at x
  // 28, so it covers x 28 to 99.
  bi::draw_sprite_part_ext(spr::spr_monsters, g.menu_choice, 56, 0, 72, 64, 28, 0, 1, 1, 16777215, 1);
}

void Shader() { sc::scr_start_overlord(); }

void DrawPhase() {
  const Value phase = g.phase;
  if (phase == Value(kMenu)) {
    Picture(0);
    sc::scr_menu_draw(4, 16, 120);
  } else if (phase == Value(kOptions) || phase == Value(kConfirm)) {
    // The phase doubles as the frame: 1 for the options, 2 for the confirmation.
    Picture(phase.Int());
    sc::scr_menu_draw(4, 76, 120);
  } else if (phase == Value(kIntoGame)) {
    Picture(0);
  } else if (phase == Value(kRepeat)) {
    Picture(3);
    sc::draw_setup(global.font_main, 2, 0, 255, 1);
    bi::draw_text(124, 68, "BEST");
    sc::draw_reset();
    sc::scr_menu_draw(4, 76, 120);
    if (MonsterMax() >= 0 && HasRecord(g.menu_choice)) Portrait();
  } else if (phase == Value(kIntoFight)) {
    Picture(3);
    Portrait();
  }
}

}  // namespace

GAME_SCRIPT(scr_scene_splash) {
  const char* mode = ModeOf(s);
  if (std::strcmp(mode, "start") == 0) {
    // Starts fully faded for StepMenu to bring down. The phase is left alone, so the scene goes on
    // from whatever screen it holds.
    g.transition = 1;
    sc::scr_caudio_play_music(9, 1, 0.5);
  } else if (std::strcmp(mode, "step") == 0) {
    const Value phase = g.phase;
    if (phase == Value(kMenu)) {
      StepMenu();
    } else if (phase == Value(kOptions)) {
      StepOptions();
    } else if (phase == Value(kConfirm)) {
      StepConfirm();
    } else if (phase == Value(kIntoGame)) {
      StepIntoGame();
    } else if (phase == Value(kRepeat)) {
      StepRepeat();
    } else if (phase == Value(kIntoFight)) {
      StepIntoFight();
    }
  } else if (std::strcmp(mode, "draw") == 0) {
    game::RenderScene(&Shader, &DrawPhase);
  }
}
