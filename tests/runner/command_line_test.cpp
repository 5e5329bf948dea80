// The command line (every option, resets between passes, argument handling, the game-change
// arguments) and options.ini.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/ini_file.h"
#include "data/parameters.h"
#include "platform/timing.h"
#include "archive/archive.h"
#include "runner/command_line.h"
#include "input/input_settings.h"
#include "doubles/window_input_double.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/object.h"

namespace {

using Args = std::vector<std::string>;

// Puts back the process-wide settings that the parser and the ini reader write. They outlive a
// test, so without this an option from one test or table row would still be on in the next. A
// setting newly touched by an option has to be added here too.
void ResetRunnerSettings() {
  g_RunnerOptions = RunnerOptions{};
  g_InputSettings = InputSettings{};
  g_ConsoleSettings = ConsoleSettings{};
  Console_EnableStartupOutput(false);
  g_ErrorState.dialogsOn = 1;
  g_GameCode.executionOff = false;
  g_ArchiveSettings = ArchiveLoadSettings{};
  g_ObjectCreationTraceOn = false;
  // The game file must be null again, because -debug counts only while no game file is known.
  Archive_SetGameFile(nullptr);
  // Tests that expect an untouched margin compare against this 10.
  Timing_SetSleepMargin(10);
  Timing_SetAlternateSync(false);
  Parameters_Clear();
}

std::string GameFile() { return g_Archive.gameFile != nullptr ? g_Archive.gameFile : "<none>"; }

// Resets on both sides of each test, so that neither earlier tests nor later ones in the same
// program share its settings.
class CommandLineTest : public testing::Test {
 protected:
  void SetUp() override { ResetRunnerSettings(); }
  void TearDown() override { ResetRunnerSettings(); }
  static void Parse(Args words) {
    // The first word is the program's own path, as in argv, so the tests list only what follows
    // it. Parse({}) therefore still parses one word.
    words.insert(words.begin(), "/opt/game/lumenar");
    ParseCommandLine(words);
  }
};

// One row of the option table: the words to parse and a check on the globals afterwards. The check
// is a plain function pointer, so its lambda cannot capture anything. The name serves only to
// label a failure.
struct OptionCase {
  const char* name;
  Args words;
  bool (*holds)();
};

const OptionCase kOptionCases[] = {
    {"debug", {"-debug"},
     [] { return g_RunnerOptions.debugOverlayFlags == 2 && g_RunnerOptions.physicsAssertHook; }},
    {"trace", {"-trace"}, [] { return g_RunnerOptions.scriptCallTrace; }},
    {"vmtrace", {"-vmtrace"}, [] { return g_ObjectCreationTraceOn; }},
    {"ext", {"-ext"}, [] { return g_RunnerOptions.extensionFlag; }},
    {"noerrors", {"-noerrors"}, [] { return g_ErrorState.dialogsOn == 0; }},
    {"oldexec", {"-oldexec"}, [] { return g_GameCode.executionOff; }},
    {"noaudio", {"-noaudio"}, [] { return g_RunnerOptions.noAudio; }},
    {"inawindow", {"-inawindow"}, [] { return g_ArchiveSettings.inAWindow; }},
    {"game", {"-game", "/srv/games/my game.win"}, [] { return GameFile() == "/srv/games/my game.win"; }},
    {"exit", {"-exit", "/srv/lobby.win"},
     [] { return g_RunnerOptions.hasExitGame && g_RunnerOptions.exitGame == "/srv/lobby.win"; }},
    {"dir", {"-dir", "/tmp/x"}, [] { return g_RunnerOptions.dir == "/tmp/x"; }},
    {"record", {"-record", "in.rec"},
     [] { return g_InputSettings.record && !g_InputSettings.playback && g_InputSettings.recordFile == "in.rec"; }},
    {"playback", {"-playback", "in.rec"},
     [] { return g_InputSettings.playback && !g_InputSettings.record && g_InputSettings.recordFile == "in.rec"; }},
    {"steam", {"-steam"}, [] { return g_RunnerOptions.steam; }},
    {"software", {"-software"}, [] { return g_RunnerOptions.softwareVertices; }},
    {"intel", {"-intel"}, [] { return g_RunnerOptions.intelWorkarounds; }},
    {"audiodebug", {"-audiodebug"}, [] { return g_RunnerOptions.debugOverlayFlags == 0x10; }},
    {"networkdebug", {"-networkdebug"}, [] { return g_RunnerOptions.networkDebug; }},
    {"vanillaGFX", {"-vanillaGFX"}, [] { return g_RunnerOptions.vanillaGraphics; }},
    {"output", {"-output", "/tmp/out.log"},
     [] {
       // The two logs have separate switches: -output must leave the debug log off.
       return g_ConsoleSettings.outputLogOn && std::string(g_ConsoleSettings.outputLogPath) == "/tmp/out.log" &&
              !g_ConsoleSettings.debugLogOn;
     }},
    {"debugoutput", {"-debugoutput", "/tmp/debug.log"},
     [] { return g_ConsoleSettings.debugLogOn && std::string(g_ConsoleSettings.debugLogPath) == "/tmp/debug.log"; }},
    {"headless", {"-headless"}, [] { return g_ConsoleSettings.headless; }},
    {"profiledump", {"-profiledump", "prof.txt", "300"},
     [] {
       // This option takes two arguments, the file and then the interval.
       return g_RunnerOptions.hasProfileDump && g_RunnerOptions.profileDumpFile == "prof.txt" &&
              g_RunnerOptions.profileDumpInterval == 300;
     }},
    {"debugger", {"-debugger", "6502"}, [] { return g_RunnerOptions.debuggerPort == 6502; }},
    // The link listens only on a port that exists.
    {"debugger port 0", {"-debugger", "0"}, [] { return g_RunnerOptions.debuggerPort == 0; }},
    {"debugger port too large", {"-debugger", "65536"}, [] { return g_RunnerOptions.debuggerPort == 0; }},
    {"debugger port not a number", {"-debugger", "80x"}, [] { return g_RunnerOptions.debuggerPort == 0; }},
    {"debugger without a port", {"-debugger"}, [] { return g_RunnerOptions.debuggerPort == 0; }},
    {"player two slashes", {"rzplayer://word/"}, [] { return g_RunnerOptions.playerLaunchArgs == "word"; }},
    {"player no slashes", {"rzplayer:word"}, [] { return g_RunnerOptions.playerLaunchArgs == "word"; }},
    {"player keeps inner slashes", {"rzplayer://a/b//"}, [] { return g_RunnerOptions.playerLaunchArgs == "a/b/"; }},
    {"sleepmargin", {"-sleepmargin", "4"},
     [] {
       // The margin takes effect in the timing code at once and is also stored with a mark saying
       // it came from the command line. The mark goes with the rule that options.ini, read later,
       // does not replace such a value.
       return Timing_GetSleepMargin() == 4 && g_RunnerOptions.windows.sleepMargin == 4 &&
              g_RunnerOptions.windows.sleepMarginFromCommandLine;
     }},
    {"sleepmargin negative gives 0", {"-sleepmargin", "-5"}, [] { return Timing_GetSleepMargin() == 0; }},
    {"multivb", {"-multivb"},
     [] {
       // -multivb selects method 1 and -novb, in the next row, method 2. Both set the same
       // from-command-line mark.
       return g_RunnerOptions.windows.vertexBufferMethod == 1 &&
              g_RunnerOptions.windows.vertexBufferMethodFromCommandLine;
     }},
    {"novb", {"-novb"},
     [] {
       return g_RunnerOptions.windows.vertexBufferMethod == 2 &&
              g_RunnerOptions.windows.vertexBufferMethodFromCommandLine;
     }},
    {"compresstextures", {"-compresstextures"}, [] { return g_RunnerOptions.compressTextures; }},
    {"manualvsync", {"-manualvsync"},
     [] { return g_RunnerOptions.manualVSync && g_RunnerOptions.windows.alternateSync; }},
    {"nodirectinput", {"-nodirectinput"}, [] { return g_InputSettings.noDirectInput; }},
    // Options are exact and case-sensitive; unknown words are ignored.
    {"capital G ignored", {"-Game", "x.win"}, [] { return g_Archive.gameFile == nullptr; }},
    {"missing argument reads empty", {"-game"}, [] { return GameFile().empty(); }},
    {"option as argument", {"-game", "-debug"},
     [] { return GameFile() == "-debug" && g_RunnerOptions.debugOverlayFlags == 0; }},
};

TEST_F(CommandLineTest, EveryOptionSetsWhatItConfigures) {
  for (const OptionCase& c : kOptionCases) {
    // Needed for each row: a game file left by the "game" row, for one, would change what later
    // rows see.
    ResetRunnerSettings();
    Parse(c.words);
    // EXPECT lets the loop go on after a failure, so one run names each row that fails.
    EXPECT_TRUE(c.holds()) << c.name;
  }
}

TEST_F(CommandLineTest, NoOptionsChangeNothing) {
  // Words without a leading dash are not options and must leave the defaults alone.
  Parse({"stray", "words"});
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 0);
  EXPECT_EQ(g_Archive.gameFile, nullptr);
  EXPECT_EQ(g_ErrorState.dialogsOn, 1);
  EXPECT_FALSE(g_ConsoleSettings.headless);
  EXPECT_EQ(g_RunnerOptions.debuggerPort, 0) << "nothing listens unless asked";
  EXPECT_EQ(Timing_GetSleepMargin(), 10);
}

TEST_F(CommandLineTest, DebugCountsOnlyBeforeAGameFileIsKnown) {
  // Words are handled from left to right, so here -debug is met before the game file is set and
  // sets the value 2.
  Parse({"-debug", "-game", "a.win"});
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 2);

  ResetRunnerSettings();
  // The same words in the other order: the game file is known by the time -debug is met, so the
  // flag stays 0.
  Parse({"-game", "a.win", "-debug"});
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 0);

  // "data.win" beside the program was found before the parse.
  ResetRunnerSettings();
  Archive_SetGameFile("/opt/game/data.win");
  Parse({"-debug"});
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 0);
  // A later -game still replaces it.
  Parse({"-game", "b.win"});
  // The parse does not clear a game file set earlier, but a new -game overrides it.
  EXPECT_EQ(GameFile(), "b.win");
}

TEST_F(CommandLineTest, EachParseResetsThePerPassFlagsAndKeepsTheRest) {
  // Turns on flags of both kinds, those that a new parse clears and those that it keeps, so that
  // the empty parse below can tell them apart.
  Parse({"-ext", "-record", "r.rec", "-oldexec", "-noaudio", "-inawindow", "-debug", "-audiodebug", "-steam",
         "-noerrors", "-headless", "-sleepmargin", "3"});
  ASSERT_TRUE(g_RunnerOptions.extensionFlag);
  // The two debug options combine as bits: 2 from -debug and 0x10 from -audiodebug give 0x12.
  ASSERT_EQ(g_RunnerOptions.debugOverlayFlags, 0x12);
  Archive_SetGameFile(nullptr);
  Parse({});
  EXPECT_FALSE(g_RunnerOptions.extensionFlag);
  EXPECT_FALSE(g_InputSettings.record);
  EXPECT_FALSE(g_InputSettings.playback);
  EXPECT_FALSE(g_GameCode.executionOff);
  EXPECT_FALSE(g_RunnerOptions.noAudio);
  EXPECT_FALSE(g_ArchiveSettings.inAWindow);
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 0);
  // Kept across restarts.
  EXPECT_TRUE(g_RunnerOptions.steam);
  EXPECT_EQ(g_ErrorState.dialogsOn, 0);
  EXPECT_TRUE(g_ConsoleSettings.headless);
  EXPECT_EQ(Timing_GetSleepMargin(), 3);
  // Only the record switch is cleared; the file name stays, and has no effect on the checks of
  // record and playback above.
  EXPECT_EQ(g_InputSettings.recordFile, "r.rec");
}

TEST_F(CommandLineTest, EveryWordReachesTheParameterList) {
  Parse({"-game", "my game.win", "extra"});
  // The program path plus three words make 4. Options and their arguments are counted like other
  // words.
  ASSERT_EQ(Parameters_Count(), 4);
  EXPECT_EQ(Parameters_Get(0), "/opt/game/lumenar");
  EXPECT_EQ(Parameters_Get(2), "my game.win");
  EXPECT_EQ(Parameters_Get(3), "extra");
  Parse({});
  // The list is rebuilt by each parse rather than added to, so only the program path is left.
  EXPECT_EQ(Parameters_Count(), 1);
}

TEST_F(CommandLineTest, PathsStayWholeWhateverTheyHold) {
  // Blanks, quotes, bytes above 0x7F and words that look like options stay inside their argument.
  const std::string tricky = "/home/zoë/My \"Games\"/a -exit b/\xE6\x97\xA5\xE6\x9C\xAC.win";
  Parse({"-game", tricky});
  EXPECT_EQ(GameFile(), tricky);
  // Would be true if the "-exit" inside the path had been taken for an option.
  EXPECT_FALSE(g_RunnerOptions.hasExitGame);
}

TEST_F(CommandLineTest, GameChangeArgumentsCarryPathsUnchanged) {
  // Quotes and blanks are in these paths on purpose: they would break if the arguments were joined
  // into one string and split again.
  const std::string next = "/srv/next \"game\".win";
  const std::string back = "/srv/lobby -debug.win";
  const Args line = CommandLine_GameChange("/opt/game/lumenar", next, back);
  EXPECT_EQ(line, (Args{"/opt/game/lumenar", "-game", next, "-exit", back}));
  // Called directly and not through Parse, because the line already begins with the program path
  // and Parse would insert a second one.
  ParseCommandLine(line);
  EXPECT_EQ(GameFile(), next);
  EXPECT_EQ(g_RunnerOptions.exitGame, back);
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 0);

  // Going back: -game alone.
  EXPECT_EQ(CommandLine_GameChange("p", back, ""), (Args{"p", "-game", back}));
}

TEST_F(CommandLineTest, LogPathsThatDoNotFitAreRefused) {
  // 5 characters and 1100 more make a path of 1105, more than the log path buffers take.
  const std::string longPath = "/tmp/" + std::string(1100, 'a');
  Parse({"-output", longPath, "-debugoutput", longPath});
  EXPECT_FALSE(g_ConsoleSettings.outputLogOn);
  EXPECT_FALSE(g_ConsoleSettings.debugLogOn);
  // The path is left empty rather than cut short, so no log can go to a file with a truncated
  // name.
  EXPECT_EQ(g_ConsoleSettings.outputLogPath[0], '\0');
}

TEST_F(CommandLineTest, FromArgvKeepsEveryArgument) {
  // Writable arrays are used because argv holds char*, to which a string literal does not convert.
  char a0[] = "prog";
  char a1[] = "-game";
  char a2[] = "with space.win";
  char* argv[] = {a0, a1, a2};
  EXPECT_EQ(CommandLine_FromArgv(3, argv), (Args{"prog", "-game", "with space.win"}));
}

// ---- options.ini ----

class OptionsIniTest : public CommandLineTest {
 protected:
  // The base class resets the settings first, so an ini test may also call Parse and read a file
  // on top of the result.
  void SetUp() override {
    CommandLineTest::SetUp();
    // Owned by the fixture through a raw pointer and released in TearDown.
    ini_ = new IniFile();
  }
  void TearDown() override {
    IniFile_Destroy(ini_);
    // The double is a global; a fresh one drops the virtual keys callback that a test may have
    // set.
    g_WindowInput = WindowInputDouble{};
    CommandLineTest::TearDown();
  }
  // Reads options from text without a file on disk. It may be called several times in a test, as
  // each call replaces the text held by the same IniFile object.
  void Read(const char* text) {
    IniFile_OpenFromText(ini_, text);
    Options_ReadIniFile(ini_);
  }
  IniFile* ini_;
};

TEST_F(OptionsIniTest, SleepMarginBelowOneGivesZero) {
  const struct {
    const char* text;
    int32_t margin;
  } cases[] = {
      {"[Windows]\nSleepMargin=0\n", 0},
      {"[Windows]\nSleepMargin=-5\n", 0},
      {"[Windows]\nSleepMargin=25\n", 25},
      {"[Windows]\nOther=1\n", 7},  // no key: the margin stays
  };
  for (const auto& c : cases) {
    ResetRunnerSettings();
    // 7 is neither the default of 10 nor a value in the table, so a margin that was left alone can
    // be told from one that was written. The last row relies on this, and on the 25 of the row
    // before it being gone.
    Timing_SetSleepMargin(7);
    Read(c.text);
    EXPECT_EQ(Timing_GetSleepMargin(), c.margin) << c.text;
  }
}

TEST_F(OptionsIniTest, CommandLineWinsOverTheWindowsSection) {
  // Each option here has a rival key in the ini text below with another value, 3 against 20, 2
  // against 1 and on against 0, and the command line's must remain.
  Parse({"-sleepmargin", "3", "-novb", "-manualvsync"});
  Read("[Windows]\nSleepMargin=20\nVertexBufferMethod=1\nAlternateSyncMethod=0\n");
  EXPECT_EQ(Timing_GetSleepMargin(), 3);
  EXPECT_EQ(g_RunnerOptions.windows.vertexBufferMethod, 2);
  EXPECT_TRUE(g_RunnerOptions.manualVSync);
}

TEST_F(OptionsIniTest, WindowsSectionSettings) {
  Read("[Windows]\nCreateTexturesOnDemand=1\nVertexBufferMethod=2\nAlternateSyncMethod=1\n");
  EXPECT_TRUE(g_RunnerOptions.windows.createTexturesOnDemand);
  EXPECT_EQ(g_RunnerOptions.windows.vertexBufferMethod, 2);
  // AlternateSyncMethod=1 turns on the same flag as -manualvsync.
  EXPECT_TRUE(g_RunnerOptions.manualVSync);

  // Without the reset the method would still be 2 from the read above, and the 0 expected below
  // could not hold.
  ResetRunnerSettings();
  Read("[Windows]\nVertexBufferMethod=7\n");  // not a method: unchanged
  EXPECT_EQ(g_RunnerOptions.windows.vertexBufferMethod, 0);
}

TEST_F(OptionsIniTest, DefaultSectionOrientationDebugAndTrace) {
  // Set by hand because its key is missing from the text: the reader must keep this value and not
  // write one of its own.
  g_RunnerOptions.orientation[3] = false;
  Read("[DEFAULT]\nOrientLandscape=False\nOrientLandscapeFlipped=0\nOrientPortrait=True\n"
       "Debug=1\nTrace=1\n");
  // Both "False" and "0" are read as false, each into its own orientation slot.
  EXPECT_FALSE(g_RunnerOptions.orientation[0]);
  EXPECT_FALSE(g_RunnerOptions.orientation[1]);
  EXPECT_TRUE(g_RunnerOptions.orientation[2]);
  EXPECT_FALSE(g_RunnerOptions.orientation[3]);  // absent: kept
  // Debug=1 has the same effect as -debug, the value 2 together with the physics assert hook.
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 2);
  EXPECT_TRUE(g_RunnerOptions.physicsAssertHook);
  EXPECT_TRUE(g_RunnerOptions.scriptCallTrace);

  ResetRunnerSettings();
  // Turned on first, so that Trace=0 is shown to clear the flag and not merely to leave it off.
  g_RunnerOptions.scriptCallTrace = true;
  Read("[DEFAULT]\nDebug=0\nTrace=0\nOrientPortrait=3\n");
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 0);
  EXPECT_FALSE(g_RunnerOptions.scriptCallTrace);
  EXPECT_TRUE(g_RunnerOptions.orientation[2]);
}

// Filled by the callback below. They are globals because the hook is a plain function pointer and
// can carry no state of its own.
const IniFile* g_virtualKeysIni = nullptr;
int32_t g_virtualKeysButtons = -1;
void RecordVirtualKeys(const IniFile* ini) {
  g_virtualKeysIni = ini;
  // The count is read during the call, while the ini object is certain to exist; afterwards the
  // test only compares the saved pointer with null. A result of -1 would mean the key was not
  // found.
  g_virtualKeysButtons = ini->GetInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", -1);
}

TEST_F(OptionsIniTest, LoadsTheFileBesideTheGameThroughTheArchiveHook) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lumenar_options_ini_test";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "options.ini").string();
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The lines end in \r\n here, unlike the texts in the other tests, and "wb" writes them
  // unchanged.
  std::fputs("[Windows]\r\nSleepMargin=2\r\n[DEFAULT]\r\nDebug=1\r\n[IO_VIRTUAL_BUTTONS]\r\nNUM_BUTTONS=3\r\n", f);
  // Closing flushes the text to disk, which has to happen before the reader opens the file.
  std::fclose(f);

  g_virtualKeysIni = nullptr;
  g_virtualKeysButtons = -1;
  g_WindowInput.loadVirtualKeys = &RecordVirtualKeys;
  // The hook is put back right after the call, since the fixture does not restore the archive
  // hooks.
  const auto saved = g_ArchiveHooks.loadOptionsIni;
  Runner_InstallOptionsIniReader();
  // Going through the hook checks that the installer connected the reader, which a direct call to
  // Options_LoadIniFile would not show.
  g_ArchiveHooks.loadOptionsIni(path.c_str());
  g_ArchiveHooks.loadOptionsIni = saved;

  EXPECT_NE(g_virtualKeysIni, nullptr);
  EXPECT_EQ(g_virtualKeysButtons, 3);
  EXPECT_EQ(Timing_GetSleepMargin(), 2);
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 2);

  // A file that is not there changes nothing.
  ResetRunnerSettings();
  // Cleared again, so that a non-null pointer after the next call could come only from that call.
  g_virtualKeysIni = nullptr;
  Options_LoadIniFile((dir / "missing.ini").string().c_str());
  EXPECT_EQ(g_virtualKeysIni, nullptr);
  EXPECT_EQ(Timing_GetSleepMargin(), 10);
  std::filesystem::remove_all(dir);
}

}  // namespace
