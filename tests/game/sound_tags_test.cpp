// The sound tags through the running game on the silent device: the table, play and stop by tag
// or index, the player's sound volume, the positional play and bark, stop-all and destroy.
#include <string>
#include <vector>

#include "game/sound_support.h"

namespace {

using gapi::Value;
using soundtest::SoundTest;

class sound_Tags : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    if (HasFatalFailure()) return;
    // Every asset sound slowed to the lowest pitch, so that a voice outlasts the test and a stop
    // is the only way it ends.
    for (int32_t asset = 0; asset < 17; ++asset) vm::Call("audio_sound_pitch", {vm::Num(asset), vm::Num(0.0039)});
  }
  Value Play(const Value& tag, double volume = 1, double pitch = 1) {
    return h_.Call(script::scr_caudio_play_sound, {tag, volume, pitch});
  }
  double Voice(int32_t entry) const { return h_.Var("csound_playing", entry).Real(); }
};

TEST_F(sound_Tags, SetUpRegistersSeventeenTagsWithTheHurtSoundsCrossed) {
  struct Row {
    const char* tag;
    const char* asset;
  };
  const std::vector<Row> rows = {
      {"MOVE", "nau_move"},          {"SWAP", "nau_swap"},
      {"PLACE", "nau_place"},        {"ALARM", "nau_alarm"},
      {"CRITICAL", "nau_critical"},  {"HURT-PLAYER", "nau_hurt_player"},
      {"HURT-MONSTER", "nau_hurt_monster"}, {"KILL-PLAYER", "nau_kill_player"},
      {"KILL-MONSTER", "nau_kill_monster"}, {"CLEAR-A", "nau_clear_A"},
      {"CLEAR-B", "nau_clear_B"},    {"CLEAR-C", "nau_clear_C"},
      {"CLEAR-D", "nau_clear_D"},    {"ANSWER-YES", "nau_answer_YES"},
      {"ANSWER-NO", "nau_answer_NO"}, {"TALK", "nau_talk"},
      {"COMBAT", "nau_combat"},
  };
  EXPECT_EQ(h_.Var("csound_count").Real(), 16);
  for (int32_t i = 0; i < static_cast<int32_t>(rows.size()); ++i) {
    SCOPED_TRACE(rows[i].tag);
    EXPECT_STREQ(h_.Var("csound_tag", i).Text(), rows[i].tag);
    EXPECT_EQ(NameOf(h_.Var("csound_index", i).Real()), rows[i].asset);
    EXPECT_EQ(h_.Var("csound_volume", i).Real(), 1);
    EXPECT_EQ(h_.Var("csound_pitch", i).Real(), 1);
    EXPECT_EQ(Voice(i), -4);
  }
  EXPECT_EQ(h_.Var("csound_index", 5).Real(), 6);
  EXPECT_EQ(h_.Var("csound_index", 6).Real(), 5);

  // The reset leaves one free entry and no music.
  h_.Call(script::scr_caudio_init);
  EXPECT_EQ(h_.Var("csound_count").Real(), 0);
  EXPECT_STREQ(h_.Var("csound_tag", 0).Text(), "");
  EXPECT_EQ(h_.Var("csound_index", 0).Real(), -4);
  EXPECT_EQ(h_.Var("cmusic_count").Real(), 0);
  EXPECT_STREQ(h_.Var("cbgm_tag", 200).Text(), "");
  EXPECT_EQ(h_.Var("cbgm_volume", 200).Real(), 1);
  for (const char* id : {"cmusic_track", "cmusic_playing", "cmusic_stream"}) EXPECT_EQ(h_.Var(id).Real(), -4) << id;
}

TEST_F(sound_Tags, PlayByIndexOrTagStartsTheEntrysAssetAtItsPitch) {
  EXPECT_EQ(Play(5).Real(), 1);
  EXPECT_EQ(NameOf(Voice(5)), "nau_hurt_player");
  EXPECT_EQ(Play("HURT-MONSTER", 1, 0.9).Real(), 1);
  EXPECT_EQ(NameOf(Voice(6)), "nau_hurt_monster");
  EXPECT_FLOAT_EQ(Pitch(Voice(6)), 0.9f);
  EXPECT_FLOAT_EQ(Gain(Voice(6)), 1.0f);
  EXPECT_TRUE(Playing(Voice(5)));
  EXPECT_TRUE(Playing(Voice(6)));
}

TEST_F(sound_Tags, TagsNoEntryCarriesPlayAndStopNothing) {
  ASSERT_EQ(Play("MOVE").Real(), 1);
  const double move = Voice(0);
  ASSERT_TRUE(Playing(move));
  for (const Value& tag : {Value("BLIP"), Value("move"), Value(""), Value(-1)}) {
    EXPECT_EQ(Play(tag).Real(), 0) << tag.Text();
    EXPECT_EQ(h_.Call(script::scr_caudio_stop_sound, {tag}).Real(), 0) << tag.Text();
  }
  EXPECT_TRUE(Playing(move));
  EXPECT_EQ(Voice(0), move);
  // Voice ids count up one a start: none was started in between.
  ASSERT_EQ(Play("SWAP").Real(), 1);
  EXPECT_EQ(Voice(1), move + 1);
}

TEST_F(sound_Tags, PlayingATagAgainCutsItsEarlierVoice) {
  Play("MOVE");
  const double first = Voice(0);
  ASSERT_TRUE(Playing(first));
  Play("MOVE", 1, 1.5);
  EXPECT_FALSE(Playing(first));
  EXPECT_NE(Voice(0), first);
  EXPECT_TRUE(Playing(Voice(0)));

  // A voice that already ended is not stopped again; the entry forgets it all the same.
  vm::Call("audio_stop_sound", {vm::Num(Voice(0))});
  h_.Call(script::scr_caudio_stop_sound, {"MOVE"});
  EXPECT_EQ(Voice(0), -4);
}

TEST_F(sound_Tags, TheGainIsTheTagsVolumeTimesTheCallersTimesThePlayers) {
  struct Case {
    double entryVolume, volume, sfx, gain;
  };
  for (const Case& c : {Case{1, 1, 0.5, 0.5}, Case{0.5, 0.5, 1, 0.25}, Case{1, 1, 1, 1}}) {
    h_.Call(script::scr_caudio_setup_sound, {15, "TALK", 15, c.entryVolume, 2});
    h_.SetVar("volume_sfx", c.sfx);
    Play("TALK", c.volume, 0.5);
    EXPECT_FLOAT_EQ(Gain(Voice(15)), static_cast<float>(c.gain)) << c.entryVolume << " " << c.volume << " " << c.sfx;
    EXPECT_FLOAT_EQ(Pitch(Voice(15)), 1.0f);
  }
  // At no volume at all the voice still starts, and still cuts the tag's earlier one.
  const double before = Voice(15);
  h_.SetVar("volume_sfx", 0);
  EXPECT_EQ(Play("TALK").Real(), 1);
  EXPECT_FALSE(Playing(before));
  EXPECT_TRUE(Playing(Voice(15)));
  EXPECT_EQ(Gain(Voice(15)), 0);
}

TEST_F(sound_Tags, APlayTheServiceRefusesLeavesTheEntryWithoutAVoice) {
  // Looping voices of a higher priority fill the pool: a priority-1 play finds none to take.
  int32_t filled = 0;
  while (filled < 1000 && vm::Call("audio_play_sound", {vm::Num(16), vm::Num(5), vm::Num(1)}).Real() >= 400001) {
    ++filled;
  }
  ASSERT_LT(filled, 1000);
  EXPECT_EQ(Play("SWAP", 1, 2).Real(), 1);
  EXPECT_EQ(Voice(1), -4);
  EXPECT_FLOAT_EQ(Pitch(1), 0.0039f);  // the asset keeps its own pitch and gain
  EXPECT_EQ(Gain(1), 1);
}

TEST_F(sound_Tags, ThePositionalPlayCutsTheEarlierVoiceOnlyWhenAsked) {
  h_.SetVar("volume_sfx", 0.5);
  auto play3d = [&](double stopPrevious) {
    return h_.Call(script::scr_caudio_play_sound_3d, {"ALARM", 1, 1.2, 10, 20, 0, 100, stopPrevious}).Real();
  };
  EXPECT_EQ(play3d(1), 1);
  const double first = Voice(3);
  EXPECT_EQ(NameOf(first), "nau_alarm");
  EXPECT_FLOAT_EQ(Gain(first), 0.5f);
  EXPECT_FLOAT_EQ(Pitch(first), 1.2f);
  EXPECT_EQ(play3d(0), 1);
  const double second = Voice(3);
  EXPECT_TRUE(Playing(first));  // sounds on, out of the entry's reach
  EXPECT_TRUE(Playing(second));
  h_.Call(script::scr_caudio_stop_sound, {"ALARM"});
  EXPECT_TRUE(Playing(first));
  EXPECT_FALSE(Playing(second));
  EXPECT_EQ(play3d(1), 1);
  EXPECT_TRUE(Playing(first));
  EXPECT_EQ(h_.Call(script::scr_caudio_play_sound_3d, {"BLIP", 1, 1, 0, 0, 0, 100, 1}).Real(), 0);

  // A bark with no spread plays at exactly its pitch and keeps the earlier voice.
  const double third = Voice(3);
  EXPECT_EQ(h_.Call(script::scr_caudio_bark, {1, 2, 3, "ALARM", 0.75, 0}).Real(), 0);
  EXPECT_NE(Voice(3), third);
  EXPECT_FLOAT_EQ(Pitch(Voice(3)), 0.75f);
  EXPECT_TRUE(Playing(third));
  // With a spread the pitch stays within it.
  h_.Call(script::scr_caudio_bark, {1, 2, 3, "ALARM", 1, 0.1});
  EXPECT_GE(Pitch(Voice(3)), 0.9f);
  EXPECT_LE(Pitch(Voice(3)), 1.1f);
}

TEST_F(sound_Tags, StopAllForgetsEveryVoiceAndLeavesTheMusicPlaying) {
  ASSERT_EQ(h_.Call(script::scr_caudio_play_music, {0, 1, 1}).Real(), 1);
  const double music = h_.Var("cmusic_playing").Real();
  std::vector<double> voices;
  for (int32_t entry : {0, 1, 16}) {
    Play(entry);
    voices.push_back(Voice(entry));
  }
  EXPECT_EQ(h_.Call(script::scr_caudio_stop_all).Real(), 0);
  for (int32_t i = 0; i <= 16; ++i) EXPECT_EQ(Voice(i), -4) << i;
  for (double v : voices) EXPECT_FALSE(Playing(v));
  EXPECT_TRUE(Playing(music));
  EXPECT_EQ(h_.Var("cmusic_playing").Real(), music);

  // Destroy stops the music too.
  Play("TALK");
  const double talk = Voice(15);
  EXPECT_EQ(h_.Call(script::scr_caudio_destroy).Real(), 0);
  EXPECT_FALSE(Playing(talk));
  EXPECT_FALSE(Playing(music));
  for (const char* id : {"cmusic_track", "cmusic_playing", "cmusic_stream"}) EXPECT_EQ(h_.Var(id).Real(), -4) << id;
}

}  // namespace
