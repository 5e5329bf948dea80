// The sound tags: every sound effect is played by a short name that maps to a sound asset with a
// volume and a pitch, and each tag remembers its last voice so that playing it again cuts it off.
#include "game/core/assets.h"
#include "game/core/audio_ids.h"
#include "game_link.h"

using gapi::Value;

namespace {

struct TagRow {
  const char* tag;
  int32_t asset;
};

// Entries 5 and 6 cross their assets: the player's hurt sound is asset 6, the monster's asset 5.
const TagRow kTags[] = {
    {"MOVE", snd::nau_move},
    {"SWAP", snd::nau_swap},
    {"PLACE", snd::nau_place},
    {"ALARM", snd::nau_alarm},
    {"CRITICAL", snd::nau_critical},
    {"HURT-PLAYER", snd::nau_hurt_player},
    {"HURT-MONSTER", snd::nau_hurt_monster},
    {"KILL-PLAYER", snd::nau_kill_player},
    {"KILL-MONSTER", snd::nau_kill_monster},
    {"CLEAR-A", snd::nau_clear_A},
    {"CLEAR-B", snd::nau_clear_B},
    {"CLEAR-C", snd::nau_clear_C},
    {"CLEAR-D", snd::nau_clear_D},
    {"ANSWER-YES", snd::nau_answer_YES},
    {"ANSWER-NO", snd::nau_answer_NO},
    {"TALK", snd::nau_talk},
    {"COMBAT", snd::nau_combat},
};

// The entry a tag or an index names, -1 when no tag matches. Of two equal tags the later wins.
int32_t SoundEntry(const Value& which) {
  if (!which.IsString()) return which.Int();
  int32_t found = -1;
  const double count = g.csound_count.real();
  for (int32_t j = 0; game::UpTo(j, count); ++j) {
    if (g.csound_tag[j].get() == which) found = j;
  }
  return found;
}

// Stops the entry's voice when it still sounds; the entry then knows of no voice.
void StopEntry(int32_t i) {
  const Value voice = g.csound_playing[i];
  if (g.csound_tag[i].get() != Value("") && voice != Value(noone) && bi::audio_is_playing(voice).True()) {
    bi::audio_stop_sound(voice);
  }
  g.csound_playing[i] = noone;
}

// Keeps the voice a play gave and sets its gain and pitch; a refused play leaves the entry with no
// voice rather than an id that would name the whole sound asset.
void TuneEntryVoice(int32_t i, const Value& voice, double volume, double pitch) {
  if (!game::IsAudioVoice(voice)) {
    g.csound_playing[i] = noone;
    return;
  }
  g.csound_playing[i] = voice;
  bi::audio_sound_gain(voice, g.csound_volume[i].real() * volume * g.volume_sfx.real(), 0);
  bi::audio_sound_pitch(voice, g.csound_pitch[i].real() * pitch);
}

}  // namespace

GAME_SCRIPT(scr_caudio_init) {
  g.cmusic_track = noone;
  g.cmusic_playing = noone;
  g.cmusic_stream = noone;
  g.cmusic_volume = 1;
  g.cmusic_pitch = 1;

  g.csound_count = 0;
  for (int32_t i = 0; game::UpTo(i, g.csound_count.real()); ++i) {
    g.csound_playing[i] = noone;
    g.csound_tag[i] = "";
    g.csound_index[i] = noone;
    g.csound_volume[i] = 1;
    g.csound_pitch[i] = 1;
  }

  g.cmusic_count = 0;
  for (int32_t i = 0; i <= 200; ++i) {
    g.cbgm_tag[i] = "";
    g.cbgm_filename[i] = "";
    g.cbgm_volume[i] = 1;
    g.cbgm_pitch[i] = 1;
  }
}

GAME_SCRIPT(scr_caudio_setup) {
  int32_t i = 0;
  const int32_t last = static_cast<int32_t>(sizeof kTags / sizeof kTags[0]) - 1;
  for (int32_t row = 0; row <= last; ++row) {
    sc::scr_caudio_setup_sound(i, kTags[row].tag, kTags[row].asset, 1, 1);
    if (row < last) ++i;
  }
  g.csound_count = i;

  // A default track until the folder scan replaces it.
  i = 0;
  sc::scr_caudio_setup_music(i, "soft.ogg", "music/soft.ogg", 0.5, 1);
  g.cmusic_count = i;
}

GAME_SCRIPT(scr_caudio_setup_sound) {
  const int32_t i = s.arg(0).Int();
  g.csound_playing[i] = noone;
  g.csound_tag[i] = s.arg(1);
  g.csound_index[i] = s.arg(2);
  g.csound_volume[i] = s.arg(3);
  g.csound_pitch[i] = s.arg(4);
  s.ret(s.arg(0));
}

GAME_SCRIPT(scr_caudio_play_sound) {
  for (game::With w(obj::obj_game); w.Next();) {
    const int32_t i = SoundEntry(s.arg(0));
    if (i == -1) return;
    sc::scr_caudio_stop_sound(i);
    const Value voice = bi::audio_play_sound(g.csound_index[i], 1, false);
    TuneEntryVoice(i, voice, s.arg(1).Real(), s.arg(2).Real());
    s.ret(1);
  }
}

GAME_SCRIPT(scr_caudio_play_sound_3d) {
  for (game::With w(obj::obj_game); w.Next();) {
    const int32_t i = SoundEntry(s.arg(0));
    if (i == -1) return;
    // Without the stop the earlier voice sounds on, and the entry forgets it.
    if (s.arg(7).True()) sc::scr_caudio_stop_sound(i);
    const double falloff = s.arg(6).Real();
    const Value voice =
        bi::audio_play_sound_at(g.csound_index[i], s.arg(3), s.arg(4), s.arg(5), falloff, falloff * 0.5, 1, false, 1);
    TuneEntryVoice(i, voice, s.arg(1).Real(), s.arg(2).Real());
    s.ret(1);
  }
}

GAME_SCRIPT(scr_caudio_bark) {
  const double spread = s.arg(5).Real();
  const double pitch = s.arg(4).Real() + bi::random_range(-spread, spread).Real();
  sc::scr_caudio_play_sound_3d(s.arg(3), 1, pitch, s.arg(0), s.arg(1), s.arg(2), 80, false);
}

GAME_SCRIPT(scr_caudio_stop_sound) {
  for (game::With w(obj::obj_game); w.Next();) {
    const int32_t i = SoundEntry(s.arg(0));
    if (i == -1) return;
    StopEntry(i);
  }
}

GAME_SCRIPT(scr_caudio_stop_all) {
  for (game::With w(obj::obj_game); w.Next();) {
    const double count = g.csound_count.real();
    for (int32_t i = 0; game::UpTo(i, count); ++i) StopEntry(i);
  }
}

GAME_SCRIPT(scr_caudio_destroy) {
  sc::scr_caudio_stop_music();
  sc::scr_caudio_stop_all();
}
