// The sound, CD and dialog actions against the real libraries: the legacy sound table and the new
// audio system on a silent device that never starts, the CD layer's stand-in (no disc) or a drive
// with a disc in its place, and the desktop's dialogs through their double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "actions/action_builtins.h"
#include "archive/options.h"
#include "audio/audio_fixture.h"
#include "audio/audio_state.h"
#include "audio/cd_command_double.h"
#include "audio/legacy_sound.h"
#include "audio/sound_hardware.h"
#include "data/file_layer.h"
#include "doubles/dialogs_double.h"
#include "input/dialogs.h"
#include "input/io_state.h"
#include "runtime/builtin.h"
#include "runtime/console.h"
#include "support/builtin_call.h"

using vm::Num;
using vm::Str;

namespace {

// ---- Sounds -------------------------------------------------------------------------------------

enum class Audio { kLegacy, kNew, kNone };

// The error the call reported: none when wanted is "", else one that holds wanted.
void ExpectError(const char* wanted, const std::string& label) {
  const std::string got = vm::TakeReportedError();
  if (*wanted == '\0') {
    EXPECT_EQ(got, "") << label;
  } else {
    EXPECT_NE(got.find(wanted), std::string::npos) << label << ": " << got;
  }
}

// What the AL sources say: "" when none of them plays, else "once" or "looped".
std::string SourcesState(const std::vector<uint32_t>& sources) {
  for (uint32_t source : sources) {
    int32_t state = 0, looping = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) continue;
    alGetSourcei(source, AL_LOOPING, &looping);
    return looping != 0 ? "looped" : "once";
  }
  return "";
}

// The legacy sound's state: the sources of its hardware slot.
std::string LegacyState(int32_t index) {
  const LegacySound* s = Sound_Data(index);
  const HardwareSound* h = s != nullptr ? SoundHardware_Handle(s->hardwareSlot) : nullptr;
  return h != nullptr ? SourcesState({std::begin(h->sources), std::end(h->sources)}) : "";
}

// The new audio system's sound: the sources of its active voices.
std::string NewState(int32_t sound) {
  std::vector<uint32_t> sources;
  for (const AudioVoice* v : g_AudioState.voices) {
    if (v->active && v->soundId == sound) sources.push_back(Audio_VoiceSource(v));
  }
  return SourcesState(sources);
}

// Two sounds of kind 0 in both tables: 0 preloaded by the legacy table, 1 loaded on its first use
// (the SOND word the legacy table reads as the preload flag is the new system's group).
class action_Audio : public AudioSystemTest {
 protected:
  void SetUp() override {
    AudioSystemTest::SetUp();
    savedNewAudio_ = g_Options.newAudioSystem;
    archive_ = BuildAudioArchive({{true, "snd_door", 0, ".wav", "door.wav", 0, 1.0f, 0.0f, 1, 0},
                                  {true, "snd_step", 0, ".wav", "step.wav", 0, 1.0f, 0.0f, 0, 1}},
                                 {{true, Wave()}, {true, Wave()}});
    Load(archive_);
    LoadLegacy(archive_);

    namespace fs = std::filesystem;
    root_ = fs::path(testing::TempDir()) / ("lumenar_action_audio_" + std::to_string(std::random_device{}()));
    fs::create_directories(root_ / "program");
    LoadSave_SetGameName("ActionAudio");
    LoadSave_SetProgramFolder((root_ / "program").c_str());
    std::ofstream chime(root_ / "program" / "chime.wav", std::ios::binary);
    const std::vector<uint8_t> wave = Wave();
    chime.write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));

    BuiltinFunction_FreeAll();
    Action_RegisterFunctions();
    vm::TakeReportedError();
  }
  void TearDown() override {
    BuiltinFunction_FreeAll();
    Sound_FreeAll();
    SoundHardware_FreeAll();
    g_Options.newAudioSystem = savedNewAudio_;
    Use(Audio::kNew);  // the shutdown frees what the new system made
    AudioSystemTest::TearDown();
    std::filesystem::remove_all(root_);
  }

  // The legacy table, read again from the archive's chunks.
  static void LoadLegacy(const AudioArchive& a) {
    const uint8_t* image = a.built.bytes.data();
    const size_t size = a.built.bytes.size();
    std::string error;
    ASSERT_TRUE(Sound_Init(a.Data("SOND"), a.Size("SOND"), image, size, &error)) << error;
    ASSERT_TRUE(Wave_Init(a.Data("AUDO"), a.Size("AUDO"), image, size, &error)) << error;
    Use(Audio::kLegacy);
    Sound_Prepare();
  }

  static std::vector<uint8_t> Wave() { return WaveImage(std::vector<int16_t>(4800, 900), 1, 48000); }

  // The run's audio: the options chunk's flag and the audio system's switches.
  static void Use(Audio audio) {
    g_Options.newAudioSystem = audio == Audio::kNew;
    Audio_SetFlags(audio == Audio::kNone, audio == Audio::kNew);
  }

  // Both tables fall silent at once.
  static void StopEverything() {
    Audio_SetFlags(false, true);
    Audio_StopAll(true);
    Audio_SetFlags(false, false);
    Sound_StopAll();
  }

  std::filesystem::path root_;
  bool savedNewAudio_ = false;
};

// The action forms pick the legacy sound's play or loop, the new system's play with priority 1 and
// the loop flag, or nothing at all with -noaudio; a missing legacy sound is reported in the action's
// own words (the new system reports a missing one on its console).
TEST_F(action_Audio, SoundActionsPlayLoopStopAndAskTheSoundOfTheirArgument) {
  struct Case {
    Audio audio;
    const char* fn;
    std::vector<double> args;
    bool stepLoopingFirst;  // sound 1 is looping before the action
    const char* door;       // sound 0 afterwards
    const char* step;       // sound 1 afterwards
    double answer;          // NaN: the action answers nothing
    const char* error;
  };
  const double none = std::nan("");
  const Case cases[] = {
      {Audio::kLegacy, "action_sound", {1, 0}, false, "", "once", none, ""},
      {Audio::kLegacy, "action_sound", {1, 1}, false, "", "looped", none, ""},
      {Audio::kLegacy, "action_sound", {0, 0}, false, "once", "", none, ""},
      {Audio::kLegacy, "action_sound", {7, 1}, false, "", "", none, "Trying to play non-existing sound."},
      {Audio::kLegacy, "action_sound", {-1, 0}, false, "", "", none, "Trying to play non-existing sound."},
      {Audio::kLegacy, "action_end_sound", {1}, true, "", "", none, ""},
      {Audio::kLegacy, "action_end_sound", {0}, true, "", "looped", none, ""},
      {Audio::kLegacy, "action_end_sound", {7}, true, "", "looped", none, "Trying to stop non-existing sound."},
      {Audio::kLegacy, "action_if_sound", {1}, true, "", "looped", 1, ""},
      {Audio::kLegacy, "action_if_sound", {0}, true, "", "looped", 0, ""},
      {Audio::kLegacy, "action_if_sound", {7}, true, "", "looped", 0, ""},
      {Audio::kNew, "action_sound", {1, 0}, false, "", "once", none, ""},
      {Audio::kNew, "action_sound", {1, 1}, false, "", "looped", none, ""},
      {Audio::kNew, "action_sound", {7, 0}, false, "", "", none, ""},
      {Audio::kNew, "action_end_sound", {1}, true, "", "", none, ""},
      {Audio::kNew, "action_end_sound", {0}, true, "", "looped", none, ""},
      {Audio::kNew, "action_end_sound", {7}, true, "", "looped", none, ""},
      {Audio::kNew, "action_if_sound", {1}, true, "", "looped", 1, ""},
      {Audio::kNew, "action_if_sound", {0}, true, "", "looped", 0, ""},
      {Audio::kNone, "action_sound", {1, 1}, false, "", "", none, ""},
      {Audio::kNone, "action_sound", {7, 0}, false, "", "", none, ""},
      {Audio::kNone, "action_end_sound", {7}, false, "", "", none, ""},
      {Audio::kNone, "action_if_sound", {1}, false, "", "", 0, ""},
  };
  for (const Case& c : cases) {
    const char* const modes[] = {"legacy", "new", "none"};
    const std::string label = std::string(modes[static_cast<int>(c.audio)]) + " " + c.fn + "(" +
                              std::to_string(static_cast<int>(c.args[0])) + ")";
    StopEverything();
    Use(c.audio);
    if (c.stepLoopingFirst) {
      if (c.audio == Audio::kNew) {
        Audio_PlaySimpleSound(1, 1, 1);
      } else {
        Sound_PlayIndex(1, true);
      }
    }
    std::vector<RValue> args;
    for (double a : c.args) args.push_back(Num(a));
    const vm::Result r = vm::Call(c.fn, std::move(args));
    if (std::isnan(c.answer)) {
      EXPECT_TRUE(r.IsUndefined()) << label;
    } else {
      EXPECT_EQ(r.Kind(), VALUE_REAL) << label;
      EXPECT_EQ(r.Real(), c.answer) << label;
    }
    ExpectError(c.error, label);
    // The new system's stop fades out over a few ticks.
    Audio_SetFlags(false, c.audio == Audio::kNew);
    for (int32_t i = 0; i < 4; ++i) Audio_Tick();
    const bool legacy = c.audio != Audio::kNew;
    EXPECT_EQ(legacy ? LegacyState(0) : NewState(0), c.door) << label;
    EXPECT_EQ(legacy ? LegacyState(1) : NewState(1), c.step) << label;
    // The new system's voices of the action play at priority 1.
    for (const AudioVoice* v : g_AudioState.voices) {
      if (v->active && !c.stepLoopingFirst) {
        EXPECT_EQ(v->priority, 1.0f) << label;
      }
    }
    // Nothing ever reaches the other table.
    EXPECT_EQ(legacy ? NewState(0) + NewState(1) : LegacyState(0) + LegacyState(1), "") << label;
  }
}

// action_replace_sound checks the sound, then the file, and keeps the sound's kind and preload
// setting; the new audio system's sounds are not replaced. The legacy table holds a preloaded sound
// of kind 0 and one of kind 2 loaded on its first use.
TEST_F(action_Audio, ReplaceSoundKeepsKindAndPreloadAfterItsChecks) {
  const AudioArchive legacy =
      BuildAudioArchive({{true, "snd_door", 0, ".wav", "door.wav", 0, 1.0f, 0.0f, 1, 0},
                         {true, "snd_hum", 2, ".wav", "hum.wav", 0, 1.0f, 0.0f, 0, 1}},
                        {{true, Wave()}, {true, Wave()}});
  struct Case {
    Audio audio;
    double sound;
    const char* file;
    const char* error;
    int32_t kind;     // the legacy record's afterwards, -1 when there is none
    bool preload;
    bool loaded;      // a hardware slot made at once
  };
  const Case cases[] = {
      {Audio::kLegacy, 0, "chime.wav", "", 0, true, true},
      {Audio::kLegacy, 1, "chime.wav", "", 2, false, false},
      {Audio::kLegacy, 7, "chime.wav", "Trying to replace non-existing resource.", -1, false, false},
      {Audio::kLegacy, 0, "missing.wav", "File does not exist.", 0, true, true},
      {Audio::kLegacy, 0, "", "File does not exist.", 0, true, true},
      {Audio::kNew, 1, "chime.wav", "", 2, false, false},
      {Audio::kNone, 1, "chime.wav", "Trying to replace non-existing resource.", 2, false, false},
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.sound) + " " + c.file;
    LoadLegacy(legacy);
    const LegacySound* before = Sound_Data(static_cast<int32_t>(c.sound));
    const std::string fileBefore = before != nullptr ? before->fileName : "";

    Use(c.audio);
    vm::Call("action_replace_sound", {Num(c.sound), Str(c.file)});
    ExpectError(c.error, label);
    const LegacySound* after = Sound_Data(static_cast<int32_t>(c.sound));
    if (c.kind < 0) {
      EXPECT_EQ(after, nullptr) << label;
      continue;
    }
    ASSERT_NE(after, nullptr) << label;
    EXPECT_EQ(after->kind, c.kind) << label;
    EXPECT_EQ(after->preload, c.preload) << label;
    EXPECT_EQ(after->hardwareSlot >= 0, c.loaded) << label;
    const bool replaced = *c.error == '\0' && c.audio == Audio::kLegacy;
    EXPECT_EQ(after->fileName == fileBefore, !replaced) << label << ": " << after->fileName;
  }
}

// ---- CD audio ----------------------------------------------------------------------------------

// A twelve-track disc in a drive that plays or is paused; every command is written down.
struct Disc {
  std::string mode = "playing";
  std::vector<std::string> sent;
};
Disc g_disc;

int32_t DiscDrive(const char* command, char* reply, size_t size) {
  g_disc.sent.emplace_back(command);
  const std::string c = command;
  const char* answer = c == "status cdaudio media present"      ? "true"
                       : c == "status cdaudio number of tracks" ? "12"
                       : c == "status cdaudio mode"             ? g_disc.mode.c_str()
                                                                : "";
  std::snprintf(reply, size, "%s", answer);
  return 0;
}

class action_Cd : public testing::Test {
 protected:
  void SetUp() override {
    BuiltinFunction_FreeAll();
    Action_RegisterFunctions();
    vm::TakeReportedError();
    g_disc = Disc{};
  }
  void TearDown() override {
    CDCommandDouble_Use(nullptr);
    BuiltinFunction_FreeAll();
  }
  static double Answer(const char* fn, const std::vector<double>& values) {
    std::vector<RValue> args;
    for (double a : values) args.push_back(Num(a));
    const vm::Result r = vm::Call(fn, std::move(args));
    return r.Kind() == VALUE_REAL ? r.Real() : -1;  // -1: no answer
  }
};

// The stand-in never finds a disc: the questions answer 0 and the commands change nothing.
TEST_F(action_Cd, WithoutADiscTheQuestionsAnswer0) {
  const struct {
    const char* fn;
    std::vector<double> args;
  } commands[] = {{"action_cd_play", {1, 3}}, {"action_cd_play", {5, 2}}, {"action_cd_stop", {}},
                  {"action_cd_pause", {}},    {"action_cd_resume", {}},   {"action_cd_present", {}},
                  {"action_cd_playing", {}}};
  for (const auto& c : commands) {
    Answer(c.fn, c.args);
    EXPECT_EQ(vm::TakeReportedError(), "") << c.fn;
    EXPECT_EQ(Answer("action_cd_present", {}), 0) << "after " << c.fn;
    EXPECT_EQ(Answer("action_cd_playing", {}), 0) << "after " << c.fn;
  }
}

// With a disc each action sends its command: the tracks from the first to the last, stop, pause and
// resume; the questions read the drive's answers.
TEST_F(action_Cd, WithADiscTheActionsSendTheirCommands) {
  CDCommandDouble_Use(&DiscDrive);
  const struct {
    const char* fn;
    std::vector<double> args;
    const char* mode;
    const char* lastSent;
    double answer;  // -1: none
  } cases[] = {
      {"action_cd_play", {2, 5}, "playing", "play cdaudio from 2 to 6", -1},
      {"action_cd_play", {3, 12}, "playing", "play cdaudio from 3", -1},
      {"action_cd_stop", {}, "playing", "stop cdaudio", -1},
      {"action_cd_pause", {}, "playing", "pause cdaudio", -1},
      {"action_cd_resume", {}, "paused", "play cdaudio", -1},
      {"action_cd_present", {}, "paused", "status cdaudio media present", 1},
      {"action_cd_playing", {}, "playing", "status cdaudio mode", 1},
      {"action_cd_playing", {}, "paused", "status cdaudio mode", 0},
  };
  for (const auto& c : cases) {
    g_disc.mode = c.mode;
    g_disc.sent.clear();
    EXPECT_EQ(Answer(c.fn, c.args), c.answer) << c.fn;
    ASSERT_FALSE(g_disc.sent.empty()) << c.fn;
    EXPECT_EQ(g_disc.sent.back(), c.lastSent) << c.fn;
  }
}

// ---- Dialogs ------------------------------------------------------------------------------------

struct Shown {
  std::string what, caption, text;
  bool operator==(const Shown& o) const { return what == o.what && caption == o.caption && text == o.text; }
  friend std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << s.what << " [" << s.caption << "] \"" << s.text << "\"";
  }
};
std::vector<Shown> g_shown;
int32_t g_questionAnswer = 1;

const FakeDialogs kDesktop = {
    [](const char* caption, const char* prompt) {
      g_shown.push_back({"question", caption, prompt});
      return g_questionAnswer;
    },
    [](const char* caption, const char* text) {
      g_shown.push_back({"message", caption, text});
      return true;
    },
    nullptr, nullptr, nullptr,
};

// action_message shows its text with the game's caption, action_if_question asks without a caption
// and answers 1 for Yes; each turns "#" into a line break once ("\#" shows a "#") and clears the
// input state afterwards. Under -headless nothing is shown and the question answers 0.
TEST(action_Dialogs, MessageAndQuestionShowTheirTextAndClearTheInput) {
  BuiltinFunction_FreeAll();
  Action_RegisterFunctions();
  DialogsDouble_Use(&kDesktop);
  Dialog_SetCaption("Tarnwhistle");
  const bool savedHeadless = g_ConsoleSettings.headless;
  const bool savedVersion2 = Version2Mode;
  struct Case {
    const char* fn;
    const char* text;
    bool version2;
    bool headless;
    int32_t desktop;  // the question's button: 1 Yes, 0 No, -1 nothing shown
    std::vector<Shown> shown;
    double answer;  // NaN: the action answers nothing
  };
  const double none = std::nan("");
  const Case cases[] = {
      {"action_message", "Hello#World", false, false, 1, {{"message", "Tarnwhistle", "Hello\rWorld"}}, none},
      {"action_message", "a\\#b", false, false, 1, {{"message", "Tarnwhistle", "a#b"}}, none},
      {"action_message", "a\\#b#c", true, false, 1, {{"message", "Tarnwhistle", "a\\#b#c"}}, none},  // layers: as given
      {"action_message", "quiet", false, true, 1, {}, none},
      {"action_if_question", "Sure?#Really", false, false, 1, {{"question", "", "Sure?\rReally"}}, 1},
      {"action_if_question", "x\\#y", false, false, 1, {{"question", "", "x#y"}}, 1},
      {"action_if_question", "Sure?", false, false, 0, {{"question", "", "Sure?"}}, 0},
      {"action_if_question", "Sure?", false, false, -1, {{"question", "", "Sure?"}}, 0},
      {"action_if_question", "Sure?", false, true, 1, {}, 0},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.fn) + " " + c.text;
    g_shown.clear();
    g_questionAnswer = c.desktop;
    Version2Mode = c.version2;
    g_ConsoleSettings.headless = c.headless;
    g_IOFrame.keyDown[65] = 1;
    g_IOFrame.mouseDown[0] = 1;
    testing::internal::CaptureStderr();
    const vm::Result r = vm::Call(c.fn, {Str(c.text)});
    const std::string printed = testing::internal::GetCapturedStderr();
    g_ConsoleSettings.headless = savedHeadless;
    EXPECT_EQ(g_shown, c.shown) << label;
    if (std::isnan(c.answer)) {
      EXPECT_TRUE(r.IsUndefined()) << label;
    } else {
      EXPECT_EQ(r.Real(), c.answer) << label;
    }
    EXPECT_EQ(g_IOFrame.keyDown[65], 0) << label;
    EXPECT_EQ(g_IOFrame.mouseDown[0], 0) << label;
    // A message nobody can see still reaches standard error.
    if (c.headless && std::string(c.fn) == "action_message") {
      EXPECT_NE(printed.find(c.text), std::string::npos) << printed;
    }
  }
  Version2Mode = savedVersion2;
  Dialog_SetCaption("");
  DialogsDouble_Use(nullptr);
  BuiltinFunction_FreeAll();
}

}  // namespace
