// The legacy sound table: sounds of games without the new audio system and the sound_* builtins.
#include "audio/legacy_sound.h"
#include "audio/sound_hardware.h"
#include "services_fixture.h"

using vm::Num;
using vm::Str;

namespace {

class legacy_Sounds : public AudioServicesTest {
 protected:
  // The base fixture comes first, then the flags that let the legacy builtins work, then the
  // tables. Sound_Prepare runs last because it loads the preloaded sounds, which needs both the
  // SOND and the AUDO tables.
  void SetUp() override {
    AudioServicesTest::SetUp();
    Audio_SetFlags(false, false);
    // The SOND entry's word at +28 is the preload flag for the legacy table.
    archive_ = BuildAudioArchive({{true, "snd_door", 0, ".wav", "door.wav", 0, 0.8f, 0.0f, 1, 0},
                                  {true, "mus_theme", 1, ".mp3", "theme.mp3", 0, 1.0f, 0.0f, 0, 1},
                                  {true, "snd_step", 0, ".wav", "step.wav", 0, 1.0f, 0.0f, 0, 2},
                                  {true, "snd_bell", 0, ".wav", "bell.wav", 0, 1.0f, 0.0f, 0, 3}},
                                 {{true, Wave()}, {false, {}}, {true, Wave()}, {true, Wave()}});
    // The image belongs to archive_, a member of the fixture, so these pointers hold for the whole
    // test.
    const uint8_t* image = archive_.built.bytes.data();
    const size_t size = archive_.built.bytes.size();
    std::string error;
    ASSERT_TRUE(Sound_Init(archive_.Data("SOND"), archive_.Size("SOND"), image, size, &error)) << error;
    ASSERT_TRUE(Wave_Init(archive_.Data("AUDO"), archive_.Size("AUDO"), image, size, &error)) << error;
    Sound_Prepare();
  }
  // The sounds go first, then the hardware slots they refer to, and the base fixture last, the
  // reverse of the setup.
  void TearDown() override {
    Sound_FreeAll();
    SoundHardware_FreeAll();
    AudioServicesTest::TearDown();
  }
  // One second of sound, long enough that a voice just started is still playing when the next line
  // checks it.
  static std::vector<uint8_t> Wave() { return WaveImage(std::vector<int16_t>(48000, 700), 1, 48000); }
  // Asks the back end through the record's slot instead of calling sound_isplaying, so the answer
  // does not depend on the audio flags. The sound must exist and have been loaded.
  static bool SlotPlays(int32_t index) {
    return SoundHardware::Playing(SoundHardware_Handle(Sound_Data(index)->hardwareSlot));
  }
};

TEST_F(legacy_Sounds, LookupsAndDeletes) {
  struct Case {
    const char* fn;
    double index;
    double expected;
  };
  // The table holds sounds 0 to 3, so 4 is the first index past it. An unknown index gives kind -1
  // but 0 for existence and preload.
  const Case cases[] = {
      {"sound_get_kind", -5, -1}, {"sound_get_kind", 1, 1},    {"sound_get_kind", 99, -1},
      {"sound_exists", 0, 1},     {"sound_exists", -5, 0},     {"sound_exists", 4, 0},
      {"sound_get_preload", 0, 1}, {"sound_get_preload", 2, 0}, {"sound_get_preload", -5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.fn, {Num(c.index)}), c.expected) << c.fn << "(" << c.index << ")";
  EXPECT_EQ(Text("sound_get_name", {Num(-5)}), "<undefined>");
  EXPECT_EQ(Text("sound_name", {Num(1)}), "mus_theme");
  EXPECT_EQ(Sound_FindByName("snd_bell"), 3);

  // Taking the error also clears it, so each later check sees only what its own call reported.
  vm::TakeReportedError();
  EXPECT_EQ(Call("sound_delete", {Num(3)}), 1.0);
  EXPECT_EQ(vm::TakeReportedError(), "");
  EXPECT_EQ(Call("sound_delete", {Num(3)}), 0.0);
  EXPECT_NE(vm::TakeReportedError().find("Trying to delete non-existing sound."), std::string::npos);
  // With the new system off, audio_delete ends in the same legacy error as sound_delete.
  EXPECT_EQ(Call("audio_delete", {Num(3)}), 0.0);
  EXPECT_NE(vm::TakeReportedError().find("Trying to delete non-existing sound."), std::string::npos);
  EXPECT_EQ(Call("sound_exists", {Num(3)}), 0.0);
  EXPECT_EQ(Text("sound_get_name", {Num(3)}), "<undefined>");
  // The deleted record must be gone from the search by name as well as from the lookups by index.
  EXPECT_EQ(Sound_FindByName("snd_bell"), -1);
}

TEST_F(legacy_Sounds, PlayingStoppingAndVolumeGoThroughTheBackEnd) {
  EXPECT_GE(Sound_Data(0)->hardwareSlot, 0);  // preloaded
  EXPECT_EQ(Sound_Data(2)->hardwareSlot, -1);  // loaded on its first use
  Call("sound_play", {Num(0)});
  EXPECT_TRUE(SlotPlays(0));
  EXPECT_EQ(Call("sound_isplaying", {Num(0)}), 1.0);
  Call("sound_stop", {Num(0)});
  EXPECT_EQ(Call("sound_isplaying", {Num(0)}), 0.0);

  // Sound 2 has no slot yet, so looping it has to load it first; the slot is asserted before
  // SlotPlays uses it.
  Call("sound_loop", {Num(2)});
  ASSERT_GE(Sound_Data(2)->hardwareSlot, 0);
  EXPECT_TRUE(SlotPlays(2));
  Call("sound_stop_all");
  EXPECT_FALSE(SlotPlays(2));

  Call("sound_volume", {Num(2), Num(0.25)});
  EXPECT_DOUBLE_EQ(Sound_Data(2)->volume, 0.25);
  // The change is made as one step from full volume: 0.25 - 1.0 = -0.75.
  EXPECT_FLOAT_EQ(SoundHardware_Handle(Sound_Data(2)->hardwareSlot)->volumeStep, -0.75f);
  Call("sound_fade", {Num(2), Num(1.0), Num(1000)});
  EXPECT_DOUBLE_EQ(Sound_Data(2)->volume, 0.25);  // a fade leaves the stored volume alone

  // The music name goes to the media commands, which play no mp3 here.
  const std::string printed = Printed([] { Call("sound_play", {Num(1)}); });
  EXPECT_NE(printed.find("error opening mp3 file"), std::string::npos) << printed;
  EXPECT_EQ(Call("sound_isplaying", {Num(1)}), 0.0);

  // Drops anything the failed mp3 may have reported, so the next check sees only the error for
  // index 99.
  vm::TakeReportedError();
  Call("sound_play", {Num(99)});
  EXPECT_NE(vm::TakeReportedError().find("Sound does not exist."), std::string::npos);
  EXPECT_EQ(Call("sound_isplaying", {Num(99)}), 0.0);
  EXPECT_EQ(vm::TakeReportedError(), "");  // no error for the query
}

TEST_F(legacy_Sounds, AddedSoundsLoadFromFilesAndReplaceKeepsTheName) {
  const std::vector<uint8_t> wave = Wave();
  WriteProgramFile("chime.wav", wave);
  // The archive's sounds take 0 to 3, so the added one becomes 4. Its last argument, 0, asks for
  // no preload, which is why the slot stays -1 until the first play.
  EXPECT_EQ(Call("sound_add", {Str("chime.wav"), Num(0), Num(0)}), 4.0);
  EXPECT_EQ(Text("sound_get_name", {Num(4)}), "chime.wav");
  EXPECT_EQ(Sound_Data(4)->hardwareSlot, -1);
  EXPECT_EQ(Sound_Data(4)->extension, ".wav");
  Call("sound_play", {Num(4)});
  EXPECT_TRUE(SlotPlays(4));

  // Here preload is 1, so the missing file is noticed at once and the call returns -1, though
  // index 5 is used up.
  EXPECT_EQ(Call("sound_add", {Str("missing.wav"), Num(0), Num(1)}), -1.0);
  EXPECT_EQ(Text("sound_get_name", {Num(5)}), "missing.wav");  // the entry stays, unloaded
  EXPECT_EQ(Call("sound_get_kind", {Num(5)}), -1.0);

  // A failed replace is not undone: the old sound is lost and its kind becomes -1, but the name
  // survives, so a later replace can fill the same record.
  EXPECT_EQ(Call("sound_replace", {Num(0), Str("missing.wav"), Num(0), Num(1)}), 0.0);
  EXPECT_EQ(Call("sound_get_kind", {Num(0)}), -1.0);  // reset
  EXPECT_EQ(Text("sound_get_name", {Num(0)}), "snd_door");
  EXPECT_EQ(Call("sound_replace", {Num(0), Str("chime.wav"), Num(0), Num(1)}), 1.0);
  EXPECT_GE(Sound_Data(0)->hardwareSlot, 0);
  EXPECT_EQ(Call("sound_replace", {Num(3), Str("chime.wav"), Num(0), Num(1)}), 1.0);
  // Only the record's absence makes the next call fail, since the same file and arguments have
  // just worked.
  Sound_Delete(3);
  EXPECT_EQ(Call("sound_replace", {Num(3), Str("chime.wav"), Num(0), Num(1)}), 0.0);  // no record
}

TEST_F(legacy_Sounds, WithTheNewSystemOnOrNoAudioTheLegacyBuiltinsDoNothing) {
  // The first flag turns audio off and the second selects the new system.
  Audio_SetFlags(false, true);
  vm::TakeReportedError();
  // Even index 99 reports nothing, so the flag is tested before the index is looked up.
  Call("sound_play", {Num(0)});
  Call("sound_play", {Num(99)});
  EXPECT_EQ(vm::TakeReportedError(), "");
  EXPECT_FALSE(SlotPlays(0));
  EXPECT_EQ(Call("sound_exists", {Num(0)}), 0.0);  // the new system has no sounds
  EXPECT_EQ(Call("sound_delete", {Num(0)}), -12345.0);
  // Sound_Exists looks at the legacy table whatever the flags say, and shows that sound_delete
  // left the record alone.
  EXPECT_TRUE(Sound_Exists(0));
  EXPECT_EQ(Call("sound_get_kind", {Num(0)}), 0.0);  // no flag is checked

  Audio_SetFlags(true, false);
  Call("sound_play", {Num(0)});
  EXPECT_FALSE(SlotPlays(0));
  EXPECT_EQ(Call("sound_exists", {Num(0)}), -12345.0);
}

}  // namespace

namespace {

TEST(legacy_Registration, TheSoundGroupRegistersTheLegacyThenTheCdThenTheAudioRows) {
  // The builtin table is global and this test has no fixture, so it is emptied before, to count
  // only these rows, and again afterwards.
  BuiltinFunction_FreeAll();
  Audio_RegisterFunctions();
  std::vector<std::string> names;
  // The names are copied into strings because the records are freed before they are compared.
  for (int32_t i = 0; i < BuiltinFunctionTable.count; ++i) names.emplace_back(BuiltinFunctionTable.records[i].name);
  BuiltinFunction_FreeAll();
  ASSERT_EQ(names.size(), 135u);
  // The marks sit on both sides of each border: rows 0 to 22 are 23 legacy ones, 23 to 41 are 19
  // for CDs and 42 to 134 are 93 for audio, 135 in all.
  const std::pair<size_t, const char*> marks[] = {
      {0, "sound_play"},        {22, "sound_3d_set_sound_cone"}, {23, "cd_init"},
      {40, "cd_close_door"},    {41, "MCI_command"},             {42, "audio_listener_position"},
      {134, "audio_debug"},
  };
  for (const auto& [at, name] : marks) EXPECT_EQ(names[at], name) << at;
}

}  // namespace
