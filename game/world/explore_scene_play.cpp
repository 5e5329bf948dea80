// The explore state's play (phase 1), room change (3), treasure list (4), pause menu (5) and way back
// to the title (6), and the drawing of every phase but the room editor's.
#include "game/core/assets.h"
#include "game/world/enviro.h"
#include "game/world/explore_passes.h"
#include "game/world/explore_scene.h"
#include "game_link.h"

using gapi::Value;

namespace gameworld {

namespace {

enum Phase { kSetUp = 0, kPlay = 1, kRoomChange = 3, kTreasureList = 4, kPause = 5, kToTitle = 6 };
constexpr double kFade = 0.05, kOutOfWorldFade = 0.01;
constexpr int32_t kBlack = 0, kWhite = 16777215;
// Rooms run from 0 to 15 on both axes. The treasures use frames 0 to 11 of their sheet, so frame
// 12 comes right after them as the picture for one not found.
constexpr int32_t kWorld = 16, kTreasures = 12, kNotFound = 12;

bool Above0(double amount) { return gapi::Greater(amount, 0); }

// The room monster the explorer walked into, while its instance is there.
bool Meeting() { return bi::instance_exists(g.exp_trigger).True(); }

// Gives monster 0 when the trigger's instance is gone, as the loop then makes no pass.
Value TriggerMonster() {
  Value monster(0);
  for (game::With w(g.exp_trigger.i()); w.Next();) monster = my.monster;
  return monster;
}

// Each stage returns until it is done, so the room stands still during the fade in, a menu or a
// meeting. From 1 the transition takes 20 steps of 0.05 to reach 0, and buttons pressed before
// that are ignored.
void Play() {
  g.transition = bi::max({0, g.transition.real() - kFade});
  if (Above0(g.transition.real())) return;
  if (Pressed("B")) {
    Sound("MOVE", 1, 2);
    g.phase = kTreasureList;
    return;
  }
  if (Pressed("START")) {
    Sound("SWAP", 1, 2);
    g.phase = kPause;
    return;
  }
  if (Meeting()) {
    sc::scr_caudio_stop_music();
    // Only the first step of a meeting finds the bloom at 0, so the sound plays once while the
    // bloom climbs for 20 steps towards the fight.
    if (g.transbloom == Value(0)) Sound("COMBAT", 1, 1);
    g.transbloom = bi::min({1, g.transbloom.real() + kFade});
    if (Full(g.transbloom.real())) sc::scr_ccombat_start(TriggerMonster());
    return;
  }
  // RoomChange leaves the bloom at 1, so a newly entered room is held still until the bloom has
  // run down.
  g.transbloom = bi::max({0, g.transbloom.real() - kFade});
  if (Above0(g.transbloom.real())) return;
  ExploreLogicPass();
}

bool InWorld(const Value& v) { return !gapi::Less(v.Real(), 0) && !gapi::Greater(v.Real(), kWorld - 1); }

// A target inside the world goes to set-up at once. Outside it, as when exp_x goes from 15 to 16,
// the phase stays here and each step adds 0.01, about 100 steps from 0 until the credits.
void RoomChange() {
  if (InWorld(g.exp_x) && InWorld(g.exp_y)) {
    g.transbloom = 1;
    g.phase = kSetUp;
    g.timer = 0;
    return;
  }
  if (g.cmusic_playing != Value(noone)) sc::scr_caudio_stop_music();
  g.transition = bi::min({1, g.transition.real() + kOutOfWorldFade});
  if (Full(g.transition.real())) sc::scr_game_scene(script::scr_scene_credits, "main", 0, 90, 1, 1);
}

void TreasureList() {
  if (Pressed("A") || Pressed("B") || Pressed("START")) {
    Sound("SWAP", 1, 0.5);
    g.phase = kPlay;
  }
}

void ToTitle() {
  g.transition = bi::min({1, g.transition.real() + kFade});
  if (!Full(g.transition.real())) return;
  sc::scr_game_scene(script::scr_scene_splash, "", 0, 0, 1, 1);
  sc::scr_menu_reset(0);
}

void Fill(int32_t colour, double x1, double y1, double x2, double y2) {
  bi::draw_set_colour(colour);
  bi::draw_rectangle(x1, y1, x2, y2, false);
}

void Room() {
  Fill(kWhite, 0, 0, g.width.real(), g.height.real());
  sc::draw_reset();
  ExploreDrawPass();
}

void TreasureListDraw() {
  const double w = g.width.real(), h = g.height.real();
  Fill(kWhite, 0, 0, w, h);
  Fill(kBlack, 0, 0, w, 8);
  Fill(kBlack, 0, h - 8, w, h);
  sc::draw_reset();
  double x = 0, y = 16;
  for (int32_t i = 0; i < kTreasures; ++i) {
    const int32_t frame = gapi::Greater(g.pdata_item[i].real(), 0.5) ? i : kNotFound;
    bi::draw_sprite_ext(spr::spr_treasures, frame, x + 16, y + 16, 1, 1, 0, kWhite, 1);
    x += 32;
    // Four to a row: treasure 3 brings x to 128, so treasure 4 starts at x 0, y 48.
    if (x >= 128) {
      x = 0;
      y += 32;
    }
  }
}

}  // namespace

void EnviroPlayStep(int32_t phase) {
  switch (phase) {
    case kPlay:
      Play();
      break;
    case kRoomChange:
      RoomChange();
      break;
    case kTreasureList:
      TreasureList();
      break;
    case kPause:
      PauseMenuStep();
      break;
    case kToTitle:
      ToTitle();
      break;
    default:
      break;
  }
}

void EnviroDraw(int32_t phase) {
  if (phase == kSetUp) {
    Fill(kBlack, 0, 0, g.width.real(), g.height.real());
    sc::draw_reset();
  }
  // The room goes first, because the pause window is painted over it.
  if (phase == kPlay || phase == kRoomChange || phase == kPause || phase == kToTitle) Room();
  if (phase == kTreasureList) TreasureListDraw();
  if (phase == kPause) PauseWindowDraw();
}

}  // namespace gameworld
