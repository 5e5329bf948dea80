// The music tracks: the Ogg files of the music folders numbered at start, the one track that plays
// as a looping stream, and audio.ini, which can keep the track table.
#include <cmath>
#include <string>

#include "game/core/assets.h"
#include "game/core/audio_ids.h"
#include "game_link.h"

using gapi::Value;

namespace {

// The slots every scan and load clears; a table read from audio.ini never reaches past them.
constexpr int32_t kLastSlot = 200;

void ClearSlots() {
  for (int32_t i = 0; i <= kLastSlot; ++i) {
    g.cbgm_tag[i] = "";
    g.cbgm_filename[i] = "";
    g.cbgm_volume[i] = 1;
    g.cbgm_pitch[i] = 1;
  }
}

std::string MusicFolder() { return std::string(bv.working_directory.get().Text()) + "music/"; }

// The track a tag or a number names, -1 when no tag matches. Of two equal tags the later wins.
int32_t TrackOf(const Value& which) {
  if (!which.IsString()) return which.Int();
  int32_t found = -1;
  const double count = g.cmusic_count.real();
  for (int32_t j = 0; game::UpTo(j, count); ++j) {
    if (g.cbgm_tag[j].get() == which) found = j;
  }
  return found;
}

// A new stream for track i, or noone when its file cannot be opened (the service has said why).
Value OpenTrackStream(int32_t i) {
  const Value stream = bi::audio_create_stream(g.cbgm_filename[i]);
  return game::IsAudioStream(stream) ? stream : Value(noone);
}

// Keeps the voice a play of the current stream gave and tunes it; a refused play is no voice.
void TuneMusicVoice(const Value& voice, double gain) {
  if (!game::IsAudioVoice(voice)) {
    g.cmusic_playing = noone;
    return;
  }
  g.cmusic_playing = voice;
  bi::audio_sound_gain(voice, gain, 0);
  bi::audio_sound_pitch(voice, g.cmusic_pitch);
}

std::string TrackSection(int32_t i) { return "TRACK" + std::to_string(i); }

// A PATH of audio.ini counts only by its file name, inside the music folder: a hand-edited file
// could otherwise stream any file. The default track's short form stays as it is.
Value LoadedTrackFile(const Value& path) {
  const std::string base = bi::filename_name(path).Text();
  if (base.empty() || base == "." || base == "..") return Value("");
  const std::string given = path.Text();
  if (given == "music/" + base || given == "music\\" + base) return Value(("music/" + base).c_str());
  return Value((MusicFolder() + base).c_str());
}

}  // namespace

GAME_SCRIPT(scr_caudio_setup_music) {
  const int32_t i = s.arg(0).Int();
  g.cbgm_tag[i] = s.arg(1);
  g.cbgm_filename[i] = s.arg(2);
  g.cbgm_volume[i] = s.arg(3);
  g.cbgm_pitch[i] = s.arg(4);
  s.ret(s.arg(0));
}

GAME_SCRIPT(scr_caudio_sync_ost) {
  ClearSlots();
  // The file search lists the save area's music first, then the program folder's names it lacks.
  const std::string folder = MusicFolder();
  int32_t n = 0;
  for (Value found = bi::file_find_first((folder + "*.ogg").c_str(), 0); found.IsString() && *found.Text() != '\0';
       found = bi::file_find_next()) {
    const Value name = bi::filename_name(found);
    sc::scr_caudio_setup_music(n, name, (folder + name.Text()).c_str(), 0.5, 1);
    ++n;
  }
  bi::file_find_close();
  g.cmusic_count = n - 1 > 0 ? n - 1 : 0;
}

GAME_SCRIPT(scr_caudio_find_music) {
  const Value tag = s.arg(0);
  const double count = g.cmusic_count.real();
  for (int32_t i = 0; game::UpTo(i, count); ++i) {
    if (g.cbgm_tag[i].get() == tag) {
      s.ret(i);
      return;
    }
  }
  s.ret(-1);
}

GAME_SCRIPT(scr_caudio_play_music) {
  for (game::With w(obj::obj_game); w.Next();) {
    const int32_t i = TrackOf(s.arg(0));
    if (i == -1) {
      sc::scr_caudio_stop_music();
      return;
    }
    // The track that plays goes on without a restart.
    if (g.cmusic_track != Value(noone) && g.cmusic_track == Value(i)) return;
    sc::scr_caudio_stop_music();
    g.cmusic_stream = OpenTrackStream(i);
    g.cmusic_volume = g.cbgm_volume[i];
    g.cmusic_pitch = g.cbgm_pitch[i].real() * s.arg(2).Real();
    g.cmusic_track = i;
    // A track whose file is missing is no music; the next stop then finds nothing to free.
    if (g.cmusic_stream == Value(noone)) return;
    TuneMusicVoice(bi::audio_play_sound(g.cmusic_stream, 1, true), g.cmusic_volume.real() * g.volume_bgm.real());
    s.ret(1);
  }
}

GAME_SCRIPT(scr_caudio_play_music_3d) {
  for (game::With w(obj::obj_game); w.Next();) {
    const int32_t i = TrackOf(s.arg(0));
    if (i == -1) {
      sc::scr_caudio_stop_music();
      return;
    }
    if (g.cmusic_track == Value(i)) return;
    sc::scr_caudio_stop_music();
    g.cmusic_stream = OpenTrackStream(i);
    g.cmusic_volume = g.cbgm_volume[i].real() * s.arg(1).Real();
    g.cmusic_pitch = g.cbgm_pitch[i].real() * s.arg(2).Real();
    if (g.cmusic_stream == Value(noone)) return;
    // Heard at its place, without the player's music volume; the stop above left no current track.
    const double falloff = s.arg(6).Real();
    const Value voice =
        bi::audio_play_sound_at(g.cmusic_stream, s.arg(3), s.arg(4), s.arg(5), falloff, falloff * 0.5, 1, false, 1);
    TuneMusicVoice(voice, g.cmusic_volume.real());
    s.ret(1);
  }
}

GAME_SCRIPT(scr_caudio_stop_music) {
  for (game::With w(obj::obj_game); w.Next();) {
    const Value voice = g.cmusic_playing;
    if (game::IsAudioVoice(voice) && bi::audio_is_playing(voice).True()) bi::audio_stop_sound(voice);
    g.cmusic_playing = noone;
    g.cmusic_track = noone;
    if (g.cmusic_stream != Value(noone)) {
      bi::audio_destroy_stream(g.cmusic_stream);
      g.cmusic_stream = noone;
    }
  }
}

GAME_SCRIPT(scr_caudio_save) {
  bi::ini_open("audio.ini");
  // Sections of an earlier, longer table go.
  for (int32_t i = 0; i <= kLastSlot; ++i) {
    const std::string section = TrackSection(i);
    if (bi::ini_section_exists(section.c_str()).True()) bi::ini_section_delete(section.c_str());
  }
  bi::ini_write_real("GLOBAL", "TRACKS", g.cmusic_count);
  const double count = g.cmusic_count.real();
  for (int32_t i = 0; game::UpTo(i, count); ++i) {
    const std::string section = TrackSection(i);
    bi::ini_write_string(section.c_str(), "TAG", g.cbgm_tag[i]);
    bi::ini_write_string(section.c_str(), "PATH", g.cbgm_filename[i]);
    bi::ini_write_real(section.c_str(), "VOLUME", g.cbgm_volume[i]);
    bi::ini_write_real(section.c_str(), "PITCH", g.cbgm_pitch[i]);
  }
  bi::ini_close();
}

GAME_SCRIPT(scr_caudio_load) {
  bi::ini_open("audio.ini");
  ClearSlots();
  // A hand-edited count may not make the load run past the table's slots.
  double count = bi::ini_read_real("GLOBAL", "TRACKS", 0).Real();
  if (std::isnan(count)) count = 0;
  if (count > kLastSlot) count = kLastSlot;
  g.cmusic_count = count;
  for (int32_t i = 0; game::UpTo(i, count); ++i) {
    const std::string section = TrackSection(i);
    g.cbgm_tag[i] = bi::ini_read_string(section.c_str(), "TAG", "");
    g.cbgm_filename[i] = LoadedTrackFile(bi::ini_read_string(section.c_str(), "PATH", ""));
    g.cbgm_volume[i] = bi::ini_read_real(section.c_str(), "VOLUME", 1);
    g.cbgm_pitch[i] = bi::ini_read_real(section.c_str(), "PITCH", 1);
  }
  bi::ini_close();
  if (g.cbgm_tag[0].get() == Value("")) sc::scr_caudio_setup_music(0, "soft.ogg", "music/soft.ogg", 0.5, 1);
}
