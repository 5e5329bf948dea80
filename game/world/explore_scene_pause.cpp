// The pause menu over the room: the controls, the colours, full screen, both volumes and the way
// back to the title. It is rebuilt every step so its values show the current settings; closing it
// keeps the changed options in the player's options file.
#include <cstring>

#include "game/presentation/audio_ids.h"
#include "game/world/explore_scene.h"
#include "game_link.h"

using gapi::Value;

namespace gameworld {

namespace {

constexpr int32_t kPlay = 1, kToTitle = 6;
constexpr int32_t kBlack = 0, kWhite = 16777215;

bool Is(const Value& v, const char* text) { return v.IsString() && std::strcmp(v.Text(), text) == 0; }

Value VolumeText(const game::Var& volume) { return bi::string(gapi::Floor(volume.real() * 100)); }

Value ChosenRow() { return g.menu_text[g.menu_choice.i()]; }

// -1 or +1 in the step left or right goes down, else 0.
double Sideways() {
  const double x = sc::scr_input(0, "X").Real();
  return Value(gapi::Abs(x)) == Value(2) ? gapi::Sign(x) : 0;
}

void Change(double direction, bool fullscreen) {
  const Value row = ChosenRow();
  if (Is(row, "Fullscreen")) {
    Sound("SWAP", 1, 1.5);
    bi::window_set_fullscreen(fullscreen ? 0 : 1);
  } else if (Is(row, "Music Volume")) {
    Sound("SWAP", 1, 1.5);
    g.volume_bgm = bi::clamp(g.volume_bgm.real() + 0.1 * direction, 0, 1);
    // Stopped music (a meeting stops it) has no voice: handing on what is left would retune a sound.
    if (game::IsAudioVoice(g.cmusic_playing)) {
      bi::audio_sound_gain(g.cmusic_playing, g.cmusic_volume.real() * g.volume_bgm.real(), 0);
    }
  } else if (Is(row, "Sound Volume")) {
    Sound("SWAP", 1, 1.5);
    g.volume_sfx = bi::clamp(g.volume_sfx.real() + 0.1 * direction, 0, 1);
    Sound("BLIP", 0.5, 1);
  }
}

void Activate() {
  const Value row = ChosenRow();
  if (Is(row, "Edit Controls")) {
    Sound("PLACE", 1, 1);
    g.keybinding = 0;
  } else if (Is(row, "Edit Colors")) {
    Sound("PLACE", 1, 1);
    g.paledit_ready = 0;
    g.palediting = 1;
  } else if (Is(row, "BACK TO TITLE")) {
    Sound("PLACE", 1, 1);
    g.phase = kToTitle;
  }
}

}  // namespace

void PauseMenuStep() {
  if (Pressed("START") || Pressed("B")) {
    Sound("SWAP", 1, 0.5);
    g.phase = kPlay;
    sc::scr_pdata_save();
    return;
  }
  const bool fullscreen = bi::window_get_fullscreen().Real() > 0.5;
  sc::scr_menu_start(5);
  sc::scr_menu_add("Edit Controls", "");
  sc::scr_menu_add("Edit Colors", "");
  sc::scr_menu_add("Fullscreen", fullscreen ? "ON" : "OFF");
  sc::scr_menu_add("Music Volume", VolumeText(g.volume_bgm));
  sc::scr_menu_add("Sound Volume", VolumeText(g.volume_sfx));
  sc::scr_menu_add("BACK TO TITLE", "");
  sc::scr_menu_end();
  sc::scr_menu_scroll();

  const double direction = Sideways();
  if (direction != 0) Change(direction, fullscreen);
  if (Pressed("A")) Activate();
}

void PauseWindowDraw() {
  bi::draw_set_colour(kBlack);
  bi::draw_rectangle(2, 74, 125, 125, false);
  bi::draw_set_colour(kWhite);
  bi::draw_rectangle(3, 75, 124, 124, false);
  sc::draw_reset();
  sc::scr_menu_draw(4, 76, 120);
  sc::scr_pdata_draw_worldmap(32, 4, 4);
}

}  // namespace gameworld
