// The credits: pictures and sentences, the credit, the title, then one page per monster (a
// silhouette and "UNKNOWN" for one never beaten) and the thanks. A or B turns a page, START skips to
// the thanks, and from there any of them returns to the title. The page is `phase`, the blank pause
// after a turn `timer`.
#include <cstring>

#include "game/core/assets.h"
#include "game/core/render_path.h"
#include "game_link.h"

using gapi::Value;

namespace {

constexpr int32_t kFirstMonsterPage = 12;
constexpr int32_t kTurnPause = 30;
constexpr int32_t kBlack = 0, kBlue = 16711680, kRed = 255, kMagenta = 16711935, kWhite = 16777215;

const char* ModeOf(const game::Script& s) {
  const Value mode = s.arg(0);
  return mode.IsString() ? mode.Text() : "";
}

bool Pressed(const char* button) { return sc::scr_input(0, button) == Value(2); }

// The highest monster index, or -1 while the monster table holds none.
int32_t MonsterMax() {
  const Value max = g.mondata_max;
  if (!max.IsNumber() || gapi::Less(max.Real(), 0)) return -1;
  return max.Int();
}

int32_t LastPage() { return MonsterMax() + kFirstMonsterPage + 1; }

// Counts the pause down; true while it still runs. `cue` plays on the step it ends.
bool Pausing(const char* cue, double pitch) {
  if (!gapi::Greater(g.timer.real(), 0)) return false;
  g.timer = bi::max({0, g.timer.real() - 1});
  if (gapi::Greater(g.timer.real(), 0)) return true;
  sc::scr_caudio_play_sound(cue, 1, pitch);
  return false;
}

void Turn(double page) {
  g.phase = page;
  g.timer = kTurnPause;
  sc::scr_caudio_play_sound("SWAP", 1, 0.5);
}

void Step() {
  const double phase = g.phase.real();
  const double last = LastPage();
  if (Value(phase) == Value(0)) {
    g.timer = bi::max({0, g.timer.real() - 1});
    if (gapi::Greater(g.timer.real(), 0)) return;
    g.transition = bi::max({0, g.transition.real() - 0.01});
    if (gapi::Greater(g.transition.real(), 0)) return;
    sc::scr_caudio_play_music(15, 1, 0.5);
    g.phase = 1;
    g.timer = 0;
  } else if (Value(phase) == Value(last)) {
    if (Pausing("COMBAT", 1.5)) return;
    if (Pressed("A") || Pressed("B") || Pressed("START")) {
      sc::scr_caudio_stop_music();
      sc::scr_game_scene(script::scr_scene_splash, "main", 0, 0, 1, 1);
    }
  } else if (gapi::Greater(phase, 0) && !gapi::Greater(phase, last - 1)) {
    if (Pausing("PLACE", 0.5)) return;
    if (Pressed("A") || Pressed("B")) {
      Turn(phase + 1);
    } else if (Pressed("START")) {
      Turn(last);
    }
  }
}

void Picture(int32_t frame) { bi::draw_sprite_ext(spr::spr_title, frame, 0, 0, 1, 1, 0, kWhite, 1); }

void Fill(int32_t colour) {
  bi::draw_set_colour(colour);
  bi::draw_rectangle(0, 0, 128, 128, false);
}

void TextPage(int32_t background, const char* text, int32_t colour) {
  Fill(background);
  sc::draw_setup(global.font_main, 1, 1, colour, 1);
  bi::draw_text(64, 64, text);
  sc::draw_reset();
}

void MonsterPage(int32_t monster) {
  const bool known = !(g.mondata_best[monster].get() == Value(9999));
  Picture(3);
  bi::draw_sprite_part_ext(spr::spr_monsters, monster, 56, 0, 72, 64, 28, 16, 1, 1, known ? kWhite : kBlack, 1);
  sc::draw_setup(global.font_main, 1, 1, kRed, 1);
  bi::draw_text(64, 96, known ? g.mondata_tag[monster].get() : Value("UNKNOWN"));
  sc::draw_setup(global.font_thin, 1, 1, kBlue, 1);
  bi::draw_text(64, 112, known ? g.mondata_info[monster].get() : Value(""));
  sc::draw_reset();
}

void Shader() { sc::scr_start_overlord(); }

void DrawPage() {
  const Value phase = g.phase;
  const int32_t last = LastPage();
  if (phase == Value(0) || phase == Value(1)) {
    Picture(4);
  } else if (phase == Value(2)) {
    TextPage(kMagenta, "the rest#is up to you", kBlue);
  } else if (phase == Value(3)) {
    Picture(5);
  } else if (phase == Value(4)) {
    TextPage(kMagenta, "you fought#for this life", kBlue);
  } else if (phase == Value(5)) {
    Picture(6);
  } else if (phase == Value(6)) {
    TextPage(kMagenta, "so live it", kBlue);
  } else if (phase == Value(7)) {
    Picture(7);
  } else if (phase == Value(8)) {
    Picture(8);
  } else if (phase == Value(9)) {
    TextPage(kBlack, "MADE BY#THE LUMENAR TEAM", kWhite);
  } else if (phase == Value(10)) {
    TextPage(kBlack, "TARNWHISTLE", kRed);
  } else if (phase == Value(11)) {
    TextPage(kBlack, "STARRING", kBlue);
  } else if (phase == Value(last)) {
    TextPage(kBlack, "THANKS FOR#PLAYING", kWhite);
  } else if (phase.IsNumber() && !gapi::Less(phase.Real(), kFirstMonsterPage) && gapi::Less(phase.Real(), last) &&
             phase == Value(phase.Int())) {
    MonsterPage(phase.Int() - kFirstMonsterPage);
  }
  // Blank in key colour 0 while a turned page waits.
  if (gapi::Greater(phase.Real(), 0) && gapi::Greater(g.timer.real(), 0)) Fill(kBlack);
}

}  // namespace

GAME_SCRIPT(scr_scene_credits) {
  const char* mode = ModeOf(s);
  if (std::strcmp(mode, "start") == 0) {
    g.transition = 1;
    sc::scr_caudio_stop_music();
  } else if (std::strcmp(mode, "step") == 0) {
    Step();
  } else if (std::strcmp(mode, "draw") == 0) {
    game::RenderScene(&Shader, &DrawPage);
  }
}
