/*
 * Builds the shared option rows and reacts to input on the chosen one. Rows are recognised by
 * their label, so a label changed in AddOptionRows must change in the comparisons too. Volumes and
 * editor switches are kept in obj_game's variables, while the full-screen state comes from the
 * caller.
 */
#include "game/core/option_rows.h"

#include <cstring>

#include "game/core/audio_ids.h"
#include "game_link.h"

namespace game {

namespace {

bool Is(const Value& v, const char* text) { return v.IsString() && std::strcmp(v.Text(), text) == 0; }

Value ChosenRow() { return g.menu_text[g.menu_choice.i()]; }

// Shows a volume of 0 to 1 as a whole percentage, rounded down: 0.456 becomes "45".
Value VolumeText(const Var& volume) { return bi::string(gapi::Floor(volume.real() * 100)); }

void Sound(const char* tag, double volume, double pitch) { sc::scr_caudio_play_sound(tag, volume, pitch); }

}  // namespace

void AddOptionRows(bool fullscreen) {
  sc::scr_menu_add("Edit Controls", "");
  sc::scr_menu_add("Edit Colors", "");
  sc::scr_menu_add("Fullscreen", fullscreen ? "ON" : "OFF");
  sc::scr_menu_add("Music Volume", VolumeText(g.volume_bgm));
  sc::scr_menu_add("Sound Volume", VolumeText(g.volume_sfx));
}

void StepOptionRows(bool fullscreen) {
  const double x = sc::scr_input(0, "X").Real();
  // Only an input of exactly 2 or -2 counts; its sign then gives the direction, 1 or -1.
  if (!(Value(gapi::Abs(x)) == Value(2))) return;
  const double direction = gapi::Sign(x);
  const Value row = ChosenRow();
  if (Is(row, "Fullscreen")) {
    Sound("SWAP", 1, 1.5);
    bi::window_set_fullscreen(fullscreen ? 0 : 1);
  } else if (Is(row, "Music Volume")) {
    Sound("SWAP", 1, 1.5);
    // The clamp absorbs a step past either end: 0.95 + 0.1 is stored as 1.
    g.volume_bgm = bi::clamp(g.volume_bgm.real() + direction * 0.1, 0, 1);
    // Stopped music (a meeting stops it) has no voice: handing on what is left would retune a sound.
    if (IsAudioVoice(g.cmusic_playing)) {
      // The voice already playing gets the new gain at once, as its own volume times the option:
      // 0.5 * 0.8 gives 0.4.
      bi::audio_sound_gain(g.cmusic_playing, g.cmusic_volume.real() * g.volume_bgm.real(), 0);
    }
  } else if (Is(row, "Sound Volume")) {
    Sound("SWAP", 1, 1.5);
    g.volume_sfx = bi::clamp(g.volume_sfx.real() + direction * 0.1, 0, 1);
    Sound("BLIP", 0.5, 1);
  }
}

bool ActivateOptionRow() {
  const Value row = ChosenRow();
  if (Is(row, "Edit Controls")) {
    Sound("PLACE", 1, 1);
    g.keybinding = 0;
  } else if (Is(row, "Edit Colors")) {
    Sound("PLACE", 1, 1);
    g.paledit_ready = 0;
    g.palediting = 1;
  } else {
    return false;
  }
  return true;
}

}  // namespace game
