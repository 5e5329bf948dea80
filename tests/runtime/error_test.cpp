/*
 * Checks the runtime's error handling: the names given to keys and events, the text of the dialog,
 * the report with its call trail, and what an error does to the running game. The fixture puts
 * fakes into the global service tables; they write what they saw into g_seen, and the tests
 * compare that with g_ErrorState, captured stdout and the log file. Since this state is global,
 * SetUp saves or resets it before a test and TearDown cleans up after it. A test sets its
 * switches, context and stack frames before it raises the error.
 */
#include "runtime/subsystem_interfaces.h"
#include "doubles/desktop_boxes_double.h"
#include "runtime/error.h"
#include "runtime/event_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/constants.h"

namespace {

// The report frames its body with two lines of 92 hashes and opens the call trail with 92 dashes.
const std::string kHash(92, '#');
const std::string kDash(92, '-');

// Binary mode keeps line endings as written, so the tests can compare exact bytes. A file that
// can't be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What the fake subsystems saw.
struct Seen {
  std::vector<std::string> dialogTexts;
  std::vector<bool> dialogMayIgnore;
  std::vector<int32_t> roomChanges;
  // What FakeDialog returns: 0 lets the game go on, 1 aborts it. Aborting is the default, so a
  // test of the ignore path has to set 0.
  int32_t dialogAnswer = 1;
  int quits = 0;
  int ioClears = 0;
  int pumps = 0;
  int fullscreenLeaves = 0;
  int gameEnds = 0;
  bool debuggerConnected = false;
  std::vector<std::string> debuggerTexts;
};
// The fakes are plain functions and lambdas without captures, so they need a global to record
// into.
Seen g_seen;

int32_t FakeDialog(const char* text, bool mayIgnore) {
  g_seen.dialogTexts.emplace_back(text);
  g_seen.dialogMayIgnore.push_back(mayIgnore);
  return g_seen.dialogAnswer;
}

// Indices outside 0 to 2 get a placeholder instead of reading past the array.
const char* FakeObjectName(int32_t index) {
  static const char* const names[] = {"obj_game", "obj_player", "obj_wall"};
  return index >= 0 && index < 3 ? names[index] : "<undefined>";
}

const char* FakeTimeLineName(int32_t index) { return index == 2 ? "tl_intro" : "<undefined>"; }

void InstallFakeServices() {
  g_Services.setPendingRoomChange = [](int32_t code) { g_seen.roomChanges.push_back(code); };
  g_Services.postQuit = [] { ++g_seen.quits; };
  g_Input.ioClear = [] { ++g_seen.ioClears; };
  g_Services.processMessages = [] { ++g_seen.pumps; };
  g_Services.leaveFullscreenForDialog = [] { ++g_seen.fullscreenLeaves; };
  g_Services.gameEnd = [] { ++g_seen.gameEnds; };
  // The names come from the walks the world's record hands in.
  Constant_SetAssetTableWalk(kAssetObject, {[] { return 3; }, [](int32_t i) { return i >= 0 && i < 3; }, FakeObjectName});
  // The walk spans three slots but accepts index 2 alone, so the time line table has gaps, unlike
  // the object table above.
  Constant_SetAssetTableWalk(kAssetTimeLine, {[] { return 3; }, [](int32_t i) { return i == 2; }, FakeTimeLineName});
  g_DevTools.debuggerConnected = [] { return g_seen.debuggerConnected; };
  g_DevTools.debuggerShowError = [](const char* text) { g_seen.debuggerTexts.emplace_back(text); };
}

// Gives a test fake services, dialogs switched on, no headless mode, no output log and an empty
// call trail. Tests change these switches as they need, because SetUp sets them again for the next
// one.
class ErrorTest : public testing::Test {
 protected:
  void SetUp() override {
    // The copies are taken before InstallFakeServices overwrites the hooks, otherwise TearDown
    // would restore the fakes.
    savedServices_ = g_Services;
    savedConsole_ = g_ConsoleSettings;
    savedContext_ = g_EventContext;
    savedHead_ = g_StackTraceHead;
    g_seen = Seen{};
    InstallFakeServices();
    DesktopBoxes_RecordErrorDialogs(FakeDialog);
    g_ErrorState = ErrorState{};
    g_ErrorState.dialogsOn = 1;
    g_ConsoleSettings.headless = false;
    g_ConsoleSettings.outputLogOn = false;
    // Object index, event type and event number: object 0 is obj_game and type 3 is a step event,
    // so reports read "of  Step Event0" and "for object obj_game" unless a test sets another
    // context.
    g_EventContext = {0, 3, 0};
    g_StackTraceHead = nullptr;
    // The test's name is part of the path, so two tests of this fixture don't share a log.
    // Removing a leftover file makes sure ReadFile sees just what this test wrote.
    logPath_ = testing::TempDir() + "error_test_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    std::remove(logPath_.c_str());
  }
  void TearDown() override {
    // The text has to be dropped before the state is overwritten, because the assignment below
    // loses the pointer to it. The test that resets the state in a loop keeps the same order.
    SharedString_Drop(g_ErrorState.lastErrorText);
    g_ErrorState = ErrorState{};
    g_ErrorState.dialogsOn = 1;
    g_Services = savedServices_;
    // Empty walks take the fake name functions out again. The asset walks, input hooks and
    // developer tools are reset rather than restored from a saved copy.
    Constant_SetAssetTableWalk(kAssetObject, {});
    Constant_SetAssetTableWalk(kAssetTimeLine, {});
    InputInterface_Reset();
    DevToolsInterface_Reset();
    g_ConsoleSettings = savedConsole_;
    g_EventContext = savedContext_;
    g_StackTraceHead = savedHead_;
    std::remove(logPath_.c_str());
  }
  // Has to be called before the error is raised, since SetUp leaves the log off. The path is
  // copied into a fixed array, and snprintf keeps it within the array's size.
  void UseOutputLog() {
    std::snprintf(g_ConsoleSettings.outputLogPath, sizeof g_ConsoleSettings.outputLogPath, "%s", logPath_.c_str());
    g_ConsoleSettings.outputLogOn = true;
  }
  // A missing text and an empty one both read as "". A test that must tell them apart looks at
  // lastErrorText itself.
  static std::string LastError() {
    return g_ErrorState.lastErrorText != nullptr ? g_ErrorState.lastErrorText->m_text : "";
  }

  RuntimeServices savedServices_;
  ConsoleSettings savedConsole_;
  EventContext savedContext_;
  StackTraceFrame* savedHead_ = nullptr;
  std::string logPath_;
};

// ---- name tables ----------------------------------------------------------------------------------

TEST_F(ErrorTest, KeyNames) {
  // The cases sit on the edges of the ranges: 48 and 57 are the first and last digit keys, while
  // 47 and 58 just outside are unknown. Letters (65 to 90), keypad digits (96 to 105) and function
  // keys (112 to 123) are probed in the same way, and 108 is a hole among the keypad signs.
  const struct {
    int32_t key;
    const char* name;
  } cases[] = {
      {0, "<no key>"},     {1, "<any key>"},   {8, "<Backspace>"},  {9, "<Tab>"},        {13, "<Enter>"},
      {16, "<Shift>"},     {17, "<Ctrl>"},     {18, "<Alt>"},       {27, "<Escape>"},    {32, "<Space>"},
      {33, "<Page Up>"},   {34, "<Page Down>"}, {35, "<End>"},      {36, "<Home>"},      {37, "<Left>"},
      {38, "<Up>"},        {39, "<Right>"},    {40, "<Down>"},      {45, "<Insert>"},    {46, "<Delete>"},
      {106, "Keypad *"},   {107, "Keypad +"},  {109, "Keypad -"},   {110, "Keypad ."},   {111, "Keypad /"},
      {48, "0-key"},       {57, "9-key"},      {65, "A-key"},       {90, "Z-key"},       {96, "Keypad-0"},
      {97, "Keypad-1"},    {105, "Keypad-9"},  {112, "F1"},         {123, "F12"},        {108, "<unknown>"},
      {2, "<unknown>"},    {47, "<unknown>"},  {58, "<unknown>"},   {64, "<unknown>"},   {91, "<unknown>"},
      {124, "<unknown>"},  {-1, "<unknown>"},  {255, "<unknown>"},  {INT32_MIN, "<unknown>"},
  };
  for (const auto& c : cases) EXPECT_STREQ(Key_Name(c.key), c.name) << "key " << c.key;
}

TEST_F(ErrorTest, MouseOtherAndAsyncNames) {
  // One table serves three name functions, so a row carries the function to call. Several names
  // are computed from an offset: mouse number 28 is button 28 - 20 = 8 of joystick 1, and joystick
  // 2 repeats the layout 15 higher, at 43. Other event 25 is 25 - 10 = user event 15. The unknown
  // rows mark the holes between the blocks.
  const struct {
    const char* (*fn)(int32_t);
    int32_t number;
    const char* name;
  } cases[] = {
      {MouseEvent_Name, 0, "Left Button"},
      {MouseEvent_Name, 3, "No Button"},
      {MouseEvent_Name, 9, "Middle Released"},
      {MouseEvent_Name, 11, "Mouse Leave"},
      {MouseEvent_Name, 12, "<unknown>"},
      {MouseEvent_Name, 16, "Joystick 1 Left"},
      {MouseEvent_Name, 19, "Joystick 1 Down"},
      {MouseEvent_Name, 20, "<unknown>"},
      {MouseEvent_Name, 21, "Joystick 1 Button 1"},
      {MouseEvent_Name, 28, "Joystick 1 Button 8"},
      {MouseEvent_Name, 29, "<unknown>"},
      {MouseEvent_Name, 31, "Joystick 2 Left"},
      {MouseEvent_Name, 34, "Joystick 2 Down"},
      {MouseEvent_Name, 36, "Joystick 2 Button 1"},
      {MouseEvent_Name, 43, "Joystick 2 Button 8"},
      {MouseEvent_Name, 44, "<unknown>"},
      {MouseEvent_Name, 50, "Glob Left Button"},
      {MouseEvent_Name, 58, "Glob Middle Released"},
      {MouseEvent_Name, 59, "<unknown>"},
      {MouseEvent_Name, 60, "Mouse Wheel Up"},
      {MouseEvent_Name, 61, "Mouse Wheel Down"},
      {MouseEvent_Name, 62, "<unknown>"},
      {MouseEvent_Name, -1, "<unknown>"},
      {OtherEvent_Name, 0, "Outside Room"},
      {OtherEvent_Name, 1, "Intersect Boundary"},
      {OtherEvent_Name, 2, "Game Start"},
      {OtherEvent_Name, 3, "Game End"},
      {OtherEvent_Name, 4, "Room Start"},
      {OtherEvent_Name, 5, "Room End"},
      {OtherEvent_Name, 6, "No More Lives"},
      {OtherEvent_Name, 7, "Animation End"},
      {OtherEvent_Name, 8, "End Of Path"},
      {OtherEvent_Name, 9, "No More Health"},
      {OtherEvent_Name, 10, "User Defined 0"},
      {OtherEvent_Name, 25, "User Defined 15"},
      {OtherEvent_Name, 26, "<unknown>"},
      {OtherEvent_Name, 30, "Close Button"},
      {OtherEvent_Name, 39, "<unknown>"},
      {OtherEvent_Name, 40, "Outside View 0"},
      {OtherEvent_Name, 47, "Outside View 7"},
      {OtherEvent_Name, 48, "<unknown>"},
      {OtherEvent_Name, 50, "Boundary View 0"},
      {OtherEvent_Name, 57, "Boundary View 7"},
      {OtherEvent_Name, 58, "Animation Update"},
      {OtherEvent_Name, 59, "<unknown>"},
      {OtherEvent_Name, -5, "<unknown>"},
      {AsyncEvent_Name, 59, "<unknown>"},
      {AsyncEvent_Name, 60, "Image Loaded"},
      {AsyncEvent_Name, 61, "Sound Loaded"},
      {AsyncEvent_Name, 62, "HTTP"},
      {AsyncEvent_Name, 63, "Dialog"},
      {AsyncEvent_Name, 64, "<unknown>"},
      {AsyncEvent_Name, 66, "<unknown>"},
      {AsyncEvent_Name, 67, "Cloud"},
      {AsyncEvent_Name, 68, "Networking"},
      {AsyncEvent_Name, 69, "Steam"},
      {AsyncEvent_Name, 70, "Social"},
      {AsyncEvent_Name, 71, "Push"},
      {AsyncEvent_Name, 72, "Save-Load"},
      {AsyncEvent_Name, 73, "Audio Recording"},
      {AsyncEvent_Name, 74, "Audio Playback"},
      {AsyncEvent_Name, 75, "System Event"},
      {AsyncEvent_Name, 76, "<unknown>"},
      {AsyncEvent_Name, INT32_MIN, "<unknown>"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.fn(c.number), c.name) << "number " << c.number;
}

TEST_F(ErrorTest, EventNames) {
  // The number means something different for each type. It is a key code for types 5, 9 and 10,
  // looked up as in Key_Name, and an object index for type 4, where 1 gives obj_player through the
  // fake walk. Type 7 is split by number: 59 is still an other event, while 62 and 80 are async
  // events. The step names with their leading space and bare number are expected exactly so.
  const struct {
    int32_t type, number;
    const char* name;
  } cases[] = {
      {0, 0, "Create Event"},
      {1, 0, "Destroy Event"},
      {2, 4, "Alarm Event for alarm 4"},
      {3, 0, " Step Event0"},
      {3, 2, " Step Event2"},
      {4, 1, " Step Eventobj_player"},
      {5, 65, "Keyboard Event for A-key Key"},
      {5, 1, "Keyboard Event for <any key> Key"},
      {6, 4, "Mouse Event for Left Pressed"},
      {6, 99, "Mouse Event for <unknown>"},
      {7, 10, "Other Event: User Defined 0"},
      {7, 59, "Other Event: <unknown>"},
      {7, 62, "Async Event: HTTP"},
      {7, 80, "Async Event: <unknown>"},
      {8, 0, "Draw Event"},
      {9, 32, "Key Press Event for <Space> Key"},
      {10, 112, "Key Release Event for F1 Key"},
      {11, 0, "<Unknown Event>"},
      {12, 0, "<Unknown Event>"},
      {13, 0, "<Unknown Event>"},
      {14, 0, "PreCreate Event"},
      {15, 0, "<Unknown Event>"},
      {-2, 0, "<Unknown Event>"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(Event_Name(c.type, c.number), c.name) << "type " << c.type << " number " << c.number;
}

// ---- the dialog text ------------------------------------------------------------------------------

TEST_F(ErrorTest, DialogTextLayout) {
  // Every dialog text starts with this rule line, even an empty one. Below it, a line break
  // character swallows one break character that follows it, and the pair becomes one \r\n. So
  // three \n in a row give two breaks: the first two form a pair and the third stands alone. A tab
  // becomes 7 spaces, so two give 14.
  const std::string top = "\r\n___________________________________________\r\n";
  const struct {
    const char* text;
    std::string shown;
  } cases[] = {
      {"", top},
      {"abc", top + "abc"},
      {"a\nb", top + "a\r\nb"},
      {"a\r\nb", top + "a\r\nb"},
      {"a\n\rb", top + "a\r\nb"},
      {"a\n\nb", top + "a\r\nb"},  // an empty line collapses
      {"a\r\n\r\nb", top + "a\r\n\r\nb"},
      {"a:\n\n\nx\n", top + "a:\r\n\r\nx\r\n"},
      {"\tx", top + "       x"},
      {"a\t\tb\n", top + "a              b\r\n"},
      {"___\n_x", top + "___\r\n_x"},
  };
  for (const auto& c : cases) {
    // The records are emptied for each text so that index 0 is the dialog of this case. The pump
    // count is left to add up for the check after the loop.
    g_seen.dialogTexts.clear();
    g_seen.dialogMayIgnore.clear();
    g_seen.dialogAnswer = 0;
    // The result says whether to abort, so the answer 0 gives false.
    EXPECT_FALSE(Error_FormatDialogText(c.text, true));
    // An ASSERT, because the lines below index the vector and must not run when it is empty.
    ASSERT_EQ(g_seen.dialogTexts.size(), 1u);
    EXPECT_EQ(g_seen.dialogTexts[0], c.shown) << "text " << c.text;
    // The formatted text can still be read after the dialog has closed.
    EXPECT_EQ(Error_DialogText(), c.shown);
    EXPECT_TRUE(g_seen.dialogMayIgnore[0]);
  }
  // Messages are pumped twice before the dialog.
  EXPECT_EQ(g_seen.pumps, 2 * static_cast<int>(std::size(cases)));
}

TEST_F(ErrorTest, DialogTextOfManyTabsIsNotCut) {
  // Every tab becomes 7 spaces: the dialog text is far longer than twice the report.
  std::string text(20000, '\t');
  // The tail proves that the end of the text survives. The report is 20003 characters, twice that
  // is 40006, and the result needs 140003 plus the rule line.
  text += "end";
  g_seen.dialogAnswer = 1;
  EXPECT_TRUE(Error_FormatDialogText(text.c_str(), false));
  ASSERT_EQ(g_seen.dialogTexts.size(), 1u);
  const std::string& shown = g_seen.dialogTexts[0];
  const size_t top = std::strlen("\r\n___________________________________________\r\n");
  ASSERT_EQ(shown.size(), top + 20000 * 7 + 3);
  EXPECT_EQ(shown.substr(top, 20000 * 7), std::string(20000 * 7, ' '));
  EXPECT_EQ(shown.substr(shown.size() - 3), "end");
  EXPECT_FALSE(g_seen.dialogMayIgnore[0]);
}

TEST_F(ErrorTest, ConnectedDebuggerTakesTheDialogText) {
  g_seen.debuggerConnected = true;
  // The dialog would answer abort, yet the call returns false: with a debugger connected no dialog
  // is shown and its answer plays no part.
  g_seen.dialogAnswer = 1;
  EXPECT_FALSE(Error_FormatDialogText("boom", true));
  EXPECT_TRUE(g_seen.dialogTexts.empty());
  ASSERT_EQ(g_seen.debuggerTexts.size(), 1u);
  EXPECT_EQ(g_seen.debuggerTexts[0], "\r\n___________________________________________\r\nboom");
}

// ---- display flows --------------------------------------------------------------------------------

TEST_F(ErrorTest, IgnoreKeepsTheGameGoing) {
  g_seen.dialogAnswer = 0;
  // Capturing starts before the first display and ends at GetCapturedStdout; a second capture
  // can't start while one is running.
  testing::internal::CaptureStdout();
  Error_Display("first", false);
  Error_Display("second", false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR!!! :: first\nERROR!!! :: second\n");
  ASSERT_EQ(g_seen.dialogTexts.size(), 2u);
  EXPECT_TRUE(g_seen.dialogMayIgnore[0]);
  EXPECT_EQ(g_ErrorState.abortFlag, 0);
  EXPECT_EQ(g_ErrorState.errorOccurred, 1);
  EXPECT_EQ(LastError(), "second");
  EXPECT_TRUE(g_seen.roomChanges.empty());
  EXPECT_EQ(g_seen.quits, 0);
  // One clearing of input per displayed error, also when the game goes on.
  EXPECT_EQ(g_seen.ioClears, 2);
}

TEST_F(ErrorTest, AbortSilencesLaterErrors) {
  // The first error is answered with abort, which sets abortFlag. From then on both Error_Display
  // and Error_Report do nothing visible: no output, no dialog, and the last text stays "first".
  g_seen.dialogAnswer = 1;
  testing::internal::CaptureStdout();
  Error_Display("first", false);
  Error_Display("second", false);
  Error_Report("third", false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR!!! :: first\n");
  EXPECT_EQ(g_seen.dialogTexts.size(), 1u);
  EXPECT_EQ(g_ErrorState.abortFlag, 1);
  EXPECT_EQ(LastError(), "first");
  // One entry and one quit show that the silenced errors don't ask for the shutdown again.
  EXPECT_EQ(g_seen.roomChanges, std::vector<int32_t>{-400});
  EXPECT_EQ(g_seen.quits, 1);
}

TEST_F(ErrorTest, AbortingDisplaysOfferNoIgnore) {
  // A fatal display and the every-error-aborts option both abort whatever the dialog answers.
  for (int every = 0; every < 2; ++every) {
    // Pass 0 is a fatal display with the option off, pass 1 a non-fatal one with the option on.
    // The state is rebuilt for each pass, because the abortFlag set by pass 0 would silence pass
    // 1.
    SCOPED_TRACE(every);
    SharedString_Drop(g_ErrorState.lastErrorText);
    g_ErrorState = ErrorState{};
    g_ErrorState.dialogsOn = 1;
    g_ErrorState.everyErrorAborts = static_cast<uint8_t>(every);
    g_seen = Seen{};
    // The answer that normally means ignore, so the abort can't come from the dialog.
    g_seen.dialogAnswer = 0;
    testing::internal::CaptureStdout();
    Error_Display("bad", every == 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR!!! :: bad\n");
    ASSERT_EQ(g_seen.dialogTexts.size(), 1u);
    EXPECT_FALSE(g_seen.dialogMayIgnore[0]);
    EXPECT_EQ(g_ErrorState.abortFlag, 1);
    EXPECT_EQ(g_seen.roomChanges, std::vector<int32_t>{-400});
    EXPECT_EQ(g_seen.quits, 1);
  }
}

TEST_F(ErrorTest, NoDialogWhenHeadlessOrDialogsOff) {
  for (int headless = 0; headless < 2; ++headless) {
    SCOPED_TRACE(headless);
    // Pass 0 turns dialogs off in a normal run; pass 1 leaves them on but runs headless, so each
    // switch is shown to suppress the dialog by itself.
    g_ErrorState.dialogsOn = headless ? 1 : 0;
    g_ConsoleSettings.headless = headless != 0;
    g_seen.dialogTexts.clear();
    g_seen.fullscreenLeaves = 0;
    // Without this the log of pass 0 could still be there when pass 1 compares the whole file.
    std::remove(logPath_.c_str());
    UseOutputLog();
    testing::internal::CaptureStdout();
    Error_Display("quiet", false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g_seen.dialogTexts.empty());
    EXPECT_EQ(ReadFile(logPath_), "ERROR!!! :: quiet\n");
    // The log gets the text in both passes, but a headless run prints nothing to stdout and
    // doesn't leave fullscreen.
    EXPECT_EQ(out, headless ? "" : "ERROR!!! :: quiet\n");
    EXPECT_EQ(g_seen.fullscreenLeaves, headless ? 0 : 1);
    EXPECT_EQ(g_ErrorState.errorOccurred, 1);
    EXPECT_EQ(g_ErrorState.abortFlag, 0);
    EXPECT_EQ(LastError(), "quiet");
  }
}

TEST_F(ErrorTest, CapturedErrorsAreOnlyRecorded) {
  // While capturing, Error_Raise just sets pendingError: no text is stored and errorOccurred stays
  // 0.
  g_ErrorState.captureFlag = 1;
  testing::internal::CaptureStdout();
  Error_Raise("not formatted %s", "at all");
  EXPECT_EQ(g_ErrorState.pendingError, 1);
  EXPECT_EQ(g_ErrorState.errorOccurred, 0);
  EXPECT_EQ(g_ErrorState.lastErrorText, nullptr);
  // A display while capturing keeps the text but prints nothing.
  g_ErrorState.dialogsOn = 0;
  Error_Display("watched", false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(LastError(), "watched");
  EXPECT_TRUE(g_seen.dialogTexts.empty());
}

// ---- the report -----------------------------------------------------------------------------------

TEST_F(ErrorTest, ReportTextPerContext) {
  // Frames link from the innermost call outwards, so the head is the builtin and the trail is
  // printed from there. Its line of -1 means no line is known, and the "(line n)" part is left
  // out.
  StackTraceFrame event{nullptr, "rzl_Object_obj_player_Alarm_1", 4};
  StackTraceFrame builtin{&event, "instance_create", -1};
  g_StackTraceHead = &builtin;
  const std::string calls =
      kDash + "\ncalled from - instance_create\ncalled from - rzl_Object_obj_player_Alarm_1 (line 4)\n";
  // The context chooses the heading. Type 100000 stands for a time line: the first number is then
  // its index, 2 for tl_intro, and the last one the step. A shader name replaces the event
  // description altogether.
  const struct {
    EventContext context;
    const char* shader;
    bool fragment;
    bool fatal;
    std::string body;
  } cases[] = {
      {{1, 2, 1}, nullptr, false, false,
       "ERROR in\naction number 1\nof Alarm Event for alarm 1\nfor object obj_player:\n\n\noops"},
      {{2, 7, 62}, nullptr, false, true,
       "FATAL ERROR in\naction number 1\nof Async Event: HTTP\nfor object obj_wall:\n\n\noops"},
      {{2, 100000, 30}, nullptr, false, false,
       "ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\noops"},
      {{0, -1, 0}, "sh_glow", true, false,
       "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\noops\n"},
      {{0, -1, 0}, "sh_glow", false, true,
       "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\noops\n"},
  };
  g_ErrorState.dialogsOn = 0;
  for (const auto& c : cases) {
    g_EventContext = c.context;
    g_ShaderErrorContext = {c.shader, c.fragment};
    // The fatal cases set abortFlag, which would silence the reports after them.
    g_ErrorState.abortFlag = 0;
    // The output is captured just to keep it out of the test log; the stored text is what gets
    // compared.
    testing::internal::CaptureStdout();
    Error_Report("oops", c.fatal);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(LastError(), kHash + "\n" + c.body + "\n" + kHash + "\n" + calls) << c.body;
    // The flag follows the fatal argument and not the heading: the fragment shader case reads
    // "FATAL ERROR" but is passed as non-fatal and doesn't abort.
    EXPECT_EQ(g_ErrorState.abortFlag, c.fatal ? 1 : 0);
  }
  // The fixture neither saves nor resets the shader context, so the test clears it for those that
  // follow.
  g_ShaderErrorContext = {nullptr, false};
}

TEST_F(ErrorTest, ReportUsesTextsVerbatimAndCutsTheBody) {
  // Percent signs in a script name or message must come out unchanged; used as a format string, %s
  // and %n would read arguments that aren't there.
  StackTraceFrame frame{nullptr, "rzl_Script_%s%n", 1};
  g_StackTraceHead = &frame;
  g_ErrorState.dialogsOn = 0;
  g_ConsoleSettings.headless = true;
  const std::string message = "100%d %s " + std::string(40000, 'm');
  Error_Report(message.c_str(), false);
  const std::string head = "ERROR in\naction number 1\nof  Step Event0\nfor object obj_game:\n\n\n";
  // The limit of 32767 characters covers heading and message together. The closing hashes and the
  // trail are added after the cut, so they stay whole.
  const std::string body = (head + message).substr(0, 32767);
  EXPECT_EQ(LastError(), kHash + "\n" + body + "\n" + kHash + "\n" + kDash + "\ncalled from - rzl_Script_%s%n (line 1)\n");
}

TEST_F(ErrorTest, RaiseInAChildGameEndsTheGameAndCutsTheMessage) {
  g_ErrorState.isChildGame = 1;
  g_ErrorState.dialogsOn = 0;
  g_ConsoleSettings.headless = true;
  // Error_Raise formats its message and keeps at most 1023 characters, so 3000 become 1023 while
  // the rest of the report is complete. In a child game it calls gameEnd and returns to the test,
  // where the fatal test further down expects the process to exit.
  Error_Raise("%s", std::string(3000, 'y').c_str());
  EXPECT_EQ(g_seen.gameEnds, 1);
  const std::string last = LastError();
  const std::string expected = "FATAL ERROR in\naction number 1\nof  Step Event0\nfor object obj_game:\n\n\n" +
                               std::string(1023, 'y') + "\n" + kHash;
  EXPECT_NE(last.find(expected), std::string::npos);
  EXPECT_EQ(g_ErrorState.abortFlag, 1);
}

TEST_F(ErrorTest, StackTracePopRestoresThePreviousFrame) {
  StackTraceFrame outer{nullptr, "rzl_Script_a", 0};
  StackTraceFrame inner{&outer, "rzl_Script_b", 0};
  g_StackTraceHead = &inner;
  // Popping makes the frame's previous one the new head, and popping the outermost leaves null.
  StackTrace_Pop(&inner);
  EXPECT_EQ(g_StackTraceHead, &outer);
  StackTrace_Pop(&outer);
  EXPECT_EQ(g_StackTraceHead, nullptr);
}

// A script calling a script from the Step event of obj_game, as compiled code leaves the trail.
void AngleFix() {
  StackTraceFrame frame{g_StackTraceHead, "rzl_Script_angle_fix", 0};
  g_StackTraceHead = &frame;
  frame.line = 3;
  Error_Raise("%s", "x");
  // Unlinks the frame before it goes out of scope; otherwise the head would point at a dead local.
  // Reached only when Error_Raise returns.
  g_StackTraceHead = frame.previous;
}

void PlayerMove() {
  StackTraceFrame frame{g_StackTraceHead, "rzl_Script_player_move", 0};
  g_StackTraceHead = &frame;
  // A caller's line stays at the call it is waiting on, here 5, and 12 in ObjGameStep, which is
  // how the trail gets a line for each level.
  frame.line = 5;
  AngleFix();
  g_StackTraceHead = frame.previous;
}

void ObjGameStep() {
  StackTraceFrame frame{g_StackTraceHead, "rzl_Object_obj_game_Step_0", 0};
  g_StackTraceHead = &frame;
  frame.line = 12;
  PlayerMove();
  g_StackTraceHead = frame.previous;
}

TEST_F(ErrorTest, FatalErrorTwoScriptsDeepExitsWithTheReport) {
  g_ConsoleSettings.headless = true;
  UseOutputLog();
  g_EventContext = {0, 3, 0};
  // The statement runs in a child process, so changes to g_seen or g_ErrorState there don't reach
  // this one. The log file is what remains to check after the exit with code 1.
  EXPECT_EXIT(ObjGameStep(), testing::ExitedWithCode(1), "");
  // The stored report already ends in a line break after its last trail line, and displaying it
  // adds another, hence the empty line at the end.
  const std::string expected = "ERROR!!! :: " + kHash +
                               "\n"
                               "FATAL ERROR in\naction number 1\nof  Step Event0\nfor object obj_game:\n\n\nx\n" +
                               kHash + "\n" + kDash +
                               "\n"
                               "called from - rzl_Script_angle_fix (line 3)\n"
                               "called from - rzl_Script_player_move (line 5)\n"
                               "called from - rzl_Object_obj_game_Step_0 (line 12)\n"
                               "\n";
  EXPECT_EQ(ReadFile(logPath_), expected);
}

TEST_F(ErrorTest, SpineErrorsGoToTheDebugConsole) {
  // The hook prints its own prefix, without the "ERROR!!! ::" of Error_Display and without a
  // report.
  testing::internal::CaptureStdout();
  Spine_ErrorHook("bad atlas");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Spine Error:bad atlas\n");
}

}  // namespace
