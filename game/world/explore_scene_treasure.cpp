// The treasure screen: the chest opens (phases 0 to 2), the treasure rises and waits for A (3), then
// the screen fades out while the treasure is written into the save file (4). A treasure already
// collected stops after the opening.
#include "game/core/assets.h"
#include "game/world/explore_scene.h"
#include "game_link.h"

using gapi::Value;

namespace gameworld {

namespace {

constexpr double kOpened = 8, kRevealFrom = 9, kRevealed = 14, kOpenSpeed = 0.2, kRiseSpeed = 0.025;
constexpr int32_t kWhite = 16777215;

// True on the one step that passes the mark. Sums of 0.2 need not land on 3 exactly, so a plain
// equality test could miss the sound.
bool Crossed(double before, double after, double mark) { return gapi::Less(before, mark) && !gapi::Less(after, mark); }

bool Collected() { return gapi::Greater(g.pdata_item[g.exp_treasure.i()].real(), 0.5); }

// Enters play directly, past set-up phase 0. After the fade of phase 4 the transition is still 1,
// and play brings it down again.
void Back() {
  g.state = "explore";
  g.phase = 1;
}

void Screen(double frame) {
  bi::draw_sprite_ext(spr::spr_treasure_screen, gapi::Floor(frame), 0, 0, 1, 1, 0, kWhite, 1);
}

void Treasure(double y) { bi::draw_sprite_ext(spr::spr_treasures, g.exp_treasure, 64, y, 1, 1, 0, kWhite, 1); }

}  // namespace

// The timer changes meaning by phase: a frame rising from 0 to 8 in about 40 steps, a wait of 60
// steps, a frame from 9 to 14, then a fraction falling from 1 to 0 for the rise. Each phase must
// set the start value of the next.
void TreasureStep() {
  const Value phase = g.phase;
  if (phase == Value(0)) {
    const double before = g.timer.real();
    g.timer = bi::min({kOpened, before + kOpenSpeed});
    const double after = g.timer.real();
    if (Crossed(before, after, 3)) Sound("MOVE", 1, 0.5);
    if (Crossed(before, after, 5)) Sound("PLACE", 1, 0.8);
    // The min above caps the timer at exactly 8, so this equality is sure to come true.
    if (g.timer == Value(kOpened)) {
      g.phase = 1;
      g.timer = 60;
    }
  } else if (phase == Value(1)) {
    g.timer = bi::max({0, g.timer.real() - 1});
    if (g.timer == Value(0)) {
      if (Collected()) {
        Back();
      } else {
        g.phase = 2;
        g.timer = kRevealFrom;
      }
    }
  } else if (phase == Value(2)) {
    g.timer = bi::min({kRevealed, g.timer.real() + kOpenSpeed});
    if (g.timer == Value(kRevealed)) {
      Sound("COMBAT", 1, 0.5);
      g.phase = 3;
      g.timer = 1;
    }
  } else if (phase == Value(3)) {
    g.timer = bi::max({0, g.timer.real() - kRiseSpeed});
    if (g.timer == Value(0) && Pressed("A")) {
      g.phase = 4;
      g.timer = 0;
    }
  } else if (phase == Value(4)) {
    g.transition = bi::min({1, g.transition.real() + 0.05});
    if (Full(g.transition.real())) {
      // The flag is set first, so the map update and the save run with it in place.
      g.pdata_item[g.exp_treasure.i()] = 1;
      sc::scr_pdata_update_map();
      sc::scr_pdata_save_progress(g.pdata_file);
      Back();
    }
  }
}

void TreasureDraw() {
  const Value phase = g.phase;
  if (phase == Value(0) || phase == Value(2)) {
    Screen(g.timer.real());
  } else if (phase == Value(1)) {
    // The timer counts the wait here, so the frame has to be fixed.
    Screen(kOpened);
  } else if (phase == Value(3)) {
    Screen(kRevealed);
    Treasure(sc::get_tween(g.timer, 32, 128, 1, 4, 0).Real());
  } else if (phase == Value(4)) {
    Screen(kRevealed);
    Treasure(32);
  }
}

}  // namespace gameworld
