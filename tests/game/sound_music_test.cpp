// The music tracks through the running game on the silent device: the folder scan, find, play
// without a restart, stop, the positional play, a missing track, and audio.ini.
#include <cstdio>
#include <string>
#include <vector>

#include "game/sound_support.h"

namespace {

using gapi::Value;
using soundtest::SoundTest;

class sound_Music : public SoundTest {
 protected:
  Value PlayMusic(const Value& which, double pitch = 1) { return h_.Call(script::scr_caudio_play_music, {which, 1, pitch}); }
  std::vector<std::string> Tags() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i <= h_.Var("cmusic_count").Int(); ++i) out.push_back(h_.Var("cbgm_tag", i).Text());
    return out;
  }
  double Music() const { return h_.Var("cmusic_playing").Real(); }
  void ExpectNoMusic() const {
    for (const char* id : {"cmusic_track", "cmusic_playing", "cmusic_stream"}) EXPECT_EQ(h_.Var(id).Real(), -4) << id;
  }
};

TEST_F(sound_Music, TheScanNumbersTheOggFilesOfBothFolders) {
  MusicFolders({}, {"b.ogg", "a.ogg", "notes.txt"});
  EXPECT_EQ(h_.Var("cmusic_count").Real(), 1);
  EXPECT_EQ(Tags(), (std::vector<std::string>{"a.ogg", "b.ogg"}));
  EXPECT_EQ(h_.Var("cbgm_filename", 0).Text(), WorkingDirectory() + "music/a.ogg");
  EXPECT_EQ(h_.Var("cbgm_volume", 0).Real(), 0.5);
  EXPECT_EQ(h_.Var("cbgm_pitch", 0).Real(), 1);
  EXPECT_STREQ(h_.Var("cbgm_tag", 2).Text(), "");

  // The save area's files first, each folder in byte order, "*.ogg" in any case; a name in both
  // folders is one track, where the save area lists it.
  MusicFolders({"b.ogg", "C.ogg"}, {"b.ogg", "x.OGG", "a.ogg", "b.ogg.txt"});
  EXPECT_EQ(Tags(), (std::vector<std::string>{"C.ogg", "b.ogg", "a.ogg", "x.OGG"}));
  EXPECT_EQ(h_.Var("cmusic_count").Real(), 3);

  // No folder, or one without Ogg files: no track at all.
  MusicFolders({}, {});
  EXPECT_EQ(h_.Var("cmusic_count").Real(), 0);
  EXPECT_STREQ(h_.Var("cbgm_tag", 0).Text(), "");
  EXPECT_STREQ(h_.Var("cbgm_filename", 0).Text(), "");
}

TEST_F(sound_Music, FindAndPlayByTagAndATrackAskedAgainGoesOn) {
  MusicFolders({}, {"a.ogg", "b.ogg"});
  EXPECT_EQ(h_.Call(script::scr_caudio_find_music, {"a.ogg"}).Real(), 0);
  EXPECT_EQ(h_.Call(script::scr_caudio_find_music, {"b.ogg"}).Real(), 1);
  EXPECT_EQ(h_.Call(script::scr_caudio_find_music, {"b"}).Real(), -1);

  h_.SetVar("volume_bgm", 0.5);
  EXPECT_EQ(PlayMusic("b.ogg", 0.5).Real(), 1);
  const double voice = Music();
  const double stream = h_.Var("cmusic_stream").Real();
  EXPECT_EQ(h_.Var("cmusic_track").Real(), 1);
  EXPECT_GE(stream, 300000);
  EXPECT_TRUE(Playing(voice));
  EXPECT_FLOAT_EQ(Gain(voice), 0.25f);
  EXPECT_FLOAT_EQ(Pitch(voice), 0.5f);
  EXPECT_EQ(h_.Var("cmusic_volume").Real(), 0.5);

  // The same track by number or tag, even at another pitch: no restart, nothing changes.
  EXPECT_EQ(PlayMusic(1, 2).Real(), 0);
  EXPECT_EQ(PlayMusic("b.ogg").Real(), 0);
  EXPECT_EQ(Music(), voice);
  EXPECT_TRUE(Playing(voice));
  EXPECT_FLOAT_EQ(Pitch(voice), 0.5f);

  // Another track stops this one and frees its stream.
  EXPECT_EQ(PlayMusic(0).Real(), 1);
  EXPECT_FALSE(Playing(voice));
  EXPECT_EQ(vm::Call("audio_exists", {vm::Num(stream)}).Real(), 0);
  EXPECT_EQ(h_.Var("cmusic_track").Real(), 0);

  // A tag without its extension names nothing and stops the music; so does -1.
  const double second = Music();
  EXPECT_EQ(PlayMusic("b").Real(), 0);
  EXPECT_FALSE(Playing(second));
  ExpectNoMusic();
  PlayMusic(0);
  EXPECT_EQ(PlayMusic(-1).Real(), 0);
  ExpectNoMusic();
  // Stopping no music touches nothing.
  const std::string printed = soundtest::CaptureDebug([&] { h_.Call(script::scr_caudio_stop_music); });
  EXPECT_EQ(printed, "");
  ExpectNoMusic();
}

TEST_F(sound_Music, TheTitleAndCreditsTracksPlayAtHalfPitch) {
  // The shipped folder: sixteen tracks, file n is track n.
  ASSERT_EQ(h_.Var("cmusic_count").Real(), 15);
  for (int32_t track : {9, 15}) {
    EXPECT_EQ(PlayMusic(track, 0.5).Real(), 1);
    EXPECT_EQ(std::string(h_.Var("cbgm_tag", track).Text()).substr(0, 3), (track == 9 ? "09-" : "15-"));
    EXPECT_TRUE(Playing(Music()));
    EXPECT_FLOAT_EQ(Pitch(Music()), 0.5f);
    EXPECT_FLOAT_EQ(Gain(Music()), 0.5f);
    EXPECT_EQ(h_.Var("cmusic_pitch").Real(), 0.5);
  }
}

TEST_F(sound_Music, AMissingTrackPlaysNothingAndRetunesNoSound) {
  MusicFolders({}, {"a.ogg", "b.ogg", "c.ogg"});
  PlayMusic(0);
  const double before = Music();
  const std::string printed = soundtest::CaptureDebug([&] { EXPECT_EQ(PlayMusic(9, 0.5).Real(), 0); });
  EXPECT_NE(printed.find("audio_create_stream : could not file file ''"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("no sound exists"), std::string::npos) << printed;
  EXPECT_FALSE(Playing(before));
  EXPECT_EQ(Music(), -4);
  EXPECT_EQ(h_.Var("cmusic_stream").Real(), -4);
  EXPECT_EQ(h_.Var("cmusic_track").Real(), 9);
  // "MOVE", sound 0, keeps its own gain and pitch.
  EXPECT_EQ(Gain(0), 1);
  EXPECT_EQ(Pitch(0), 1);
  // Asked again it is not retried; a stop then has no stream to free.
  EXPECT_EQ(soundtest::CaptureDebug([&] { EXPECT_EQ(PlayMusic(9).Real(), 0); }), "");
  EXPECT_EQ(soundtest::CaptureDebug([&] { h_.Call(script::scr_caudio_stop_music); }), "");
  ExpectNoMusic();

  // A file removed after the scan is missing too.
  std::remove((ProgramMusic() / "b.ogg").c_str());
  const std::string gone = soundtest::CaptureDebug([&] { EXPECT_EQ(PlayMusic("b.ogg").Real(), 0); });
  EXPECT_NE(gone.find("could not file file '" + WorkingDirectory() + "music/b.ogg'"), std::string::npos) << gone;
}

TEST_F(sound_Music, ThePositionalPlayIgnoresThePlayersVolumeAndRestartsEveryTime) {
  MusicFolders({}, {"a.ogg", "b.ogg"});
  h_.SetVar("volume_bgm", 0.1);
  PlayMusic(0);
  const double flat = Music();
  auto play3d = [&](const Value& which) {
    return h_.Call(script::scr_caudio_play_music_3d, {which, 0.5, 2, 5, 5, 0, 64}).Real();
  };
  EXPECT_EQ(play3d(0), 0);  // the track that plays goes on
  EXPECT_EQ(Music(), flat);
  EXPECT_EQ(play3d("b.ogg"), 1);
  const double first = Music();
  EXPECT_FALSE(Playing(flat));
  EXPECT_TRUE(Playing(first));
  EXPECT_FLOAT_EQ(Gain(first), 0.25f);
  EXPECT_FLOAT_EQ(Pitch(first), 2.0f);
  EXPECT_EQ(h_.Var("cmusic_track").Real(), -4);
  EXPECT_EQ(play3d("b.ogg"), 1);
  EXPECT_FALSE(Playing(first));
  EXPECT_TRUE(Playing(Music()));
  EXPECT_EQ(play3d("nothing"), 0);
  ExpectNoMusic();
}

class sound_AudioIni : public SoundTest {
 protected:
  // Runs fn with audio.ini open through the runner's INI service.
  template <typename Fn>
  void WithIni(Fn fn) {
    vm::Call("ini_open", {vm::Str("audio.ini")});
    fn();
    vm::Call("ini_close");
  }
  static std::string Read(const char* section, const char* key) {
    return vm::Call("ini_read_string", {vm::Str(section), vm::Str(key), vm::Str("<none>")}).Text();
  }
  static bool HasSection(const char* section) {
    return vm::Call("ini_section_exists", {vm::Str(section)}).Real() > 0.5;
  }
  static void Write(const char* section, const char* key, const char* value) {
    vm::Call("ini_write_string", {vm::Str(section), vm::Str(key), vm::Str(value)});
  }
};

TEST_F(sound_AudioIni, SaveWritesTheTableAndDropsTheTracksOfAnOlderOne) {
  WithIni([] {
    for (const char* section : {"TRACK3", "TRACK7", "TRACK200"}) Write(section, "TAG", "old.ogg");
    Write("OTHER", "KEY", "kept");
  });
  MusicFolders({}, {"a.ogg", "b.ogg", "c.ogg"});
  EXPECT_EQ(h_.Call(script::scr_caudio_save).Real(), 0);
  WithIni([&] {
    EXPECT_EQ(Read("GLOBAL", "TRACKS"), "2.000000");
    for (const char* section : {"TRACK3", "TRACK7", "TRACK200"}) EXPECT_FALSE(HasSection(section)) << section;
    EXPECT_EQ(Read("OTHER", "KEY"), "kept");
    EXPECT_EQ(Read("TRACK1", "TAG"), "b.ogg");
    EXPECT_EQ(Read("TRACK1", "PATH"), WorkingDirectory() + "music/b.ogg");
    EXPECT_EQ(Read("TRACK2", "VOLUME"), "0.500000");
    EXPECT_EQ(Read("TRACK2", "PITCH"), "1.000000");
  });

  // Read back over another table, the same tags and paths.
  MusicFolders({}, {"z.ogg"});
  EXPECT_EQ(h_.Call(script::scr_caudio_load).Real(), 0);
  EXPECT_EQ(h_.Var("cmusic_count").Real(), 2);
  for (int32_t i = 0; i <= 2; ++i) {
    const std::string name = std::string(1, static_cast<char>('a' + i)) + ".ogg";
    EXPECT_EQ(h_.Var("cbgm_tag", i).Text(), name);
    EXPECT_EQ(h_.Var("cbgm_filename", i).Text(), WorkingDirectory() + "music/" + name);
    EXPECT_EQ(h_.Var("cbgm_volume", i).Real(), 0.5);
  }
}

TEST_F(sound_AudioIni, LoadWithoutAFileGivesTheDefaultTrackAndLeavesTheMusicPlaying) {
  ASSERT_EQ(h_.Call(script::scr_caudio_play_music, {3, 1, 1}).Real(), 1);
  const double voice = h_.Var("cmusic_playing").Real();
  h_.Call(script::scr_caudio_load);
  EXPECT_EQ(h_.Var("cmusic_count").Real(), 0);
  EXPECT_STREQ(h_.Var("cbgm_tag", 0).Text(), "soft.ogg");
  EXPECT_STREQ(h_.Var("cbgm_filename", 0).Text(), "music/soft.ogg");
  EXPECT_EQ(h_.Var("cbgm_volume", 0).Real(), 0.5);
  EXPECT_EQ(h_.Var("cbgm_pitch", 0).Real(), 1);
  EXPECT_STREQ(h_.Var("cbgm_tag", 1).Text(), "");
  EXPECT_EQ(h_.Var("cmusic_track").Real(), 3);
  EXPECT_EQ(h_.Var("cmusic_playing").Real(), voice);
  EXPECT_TRUE(Playing(voice));
}

TEST_F(sound_AudioIni, ALoadedPathStaysInsideTheMusicFolder) {
  struct Case {
    const char* path;
    std::string loaded;
  };
  const std::string music = WorkingDirectory() + "music/";
  const std::vector<Case> cases = {
      {"../../x.ogg", music + "x.ogg"},
      {"/etc/passwd", music + "passwd"},
      {"..\\..\\secret\\y.ogg", music + "y.ogg"},
      {"music/soft.ogg", "music/soft.ogg"},
      {"music\\soft.ogg", "music/soft.ogg"},
      {"..", ""},
      {"music/", ""},
  };
  WithIni([&] {
    Write("GLOBAL", "TRACKS", std::to_string(cases.size()).c_str());  // one more: no section for it
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string section = "TRACK" + std::to_string(i);
      Write(section.c_str(), "TAG", "t");
      Write(section.c_str(), "PATH", cases[i].path);
    }
  });
  h_.Call(script::scr_caudio_load);
  ASSERT_EQ(h_.Var("cmusic_count").Real(), static_cast<double>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(h_.Var("cbgm_filename", static_cast<int32_t>(i)).Text(), cases[i].loaded) << cases[i].path;
  }
  const int32_t last = static_cast<int32_t>(cases.size());
  EXPECT_STREQ(h_.Var("cbgm_tag", last).Text(), "");
  EXPECT_STREQ(h_.Var("cbgm_filename", last).Text(), "");
  EXPECT_EQ(h_.Var("cbgm_volume", last).Real(), 1);
  EXPECT_EQ(h_.Var("cbgm_pitch", last).Real(), 1);

  // A hand-made count cannot make the load run on: it stops at the table's 201 slots.
  WithIni([] { Write("GLOBAL", "TRACKS", "1e12"); });
  h_.Call(script::scr_caudio_load);
  EXPECT_EQ(h_.Var("cmusic_count").Real(), 200);
}

}  // namespace
