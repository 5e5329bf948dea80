/*
 * Checks where console texts end up (standard output, standard error or a log file) under the
 * settings in g_ConsoleSettings, and how they are altered on the way. A ConsoleTest sets the
 * flags, captures the streams, writes a text and then compares the captured output with the log.
 * The fixture restores the global settings and removes the log afterwards. Two further tests cover
 * the growing in-memory error console and the reading of environment variables.
 */
#include "runtime/console.h"
#include "runtime/environment.h"
#include "runtime/memory_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
  // Binary mode keeps \r\n pairs as written, which the line break test depends on. A file that
  // does not exist reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_ConsoleSettings;
    savedMode_ = Version2Mode;
    // The test's name is part of the path, so tests running side by side do not write to the same
    // file.
    logPath_ = testing::TempDir() + "console_test_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    // Logs are appended to, so a file left by an aborted run would spoil the comparison.
    std::remove(logPath_.c_str());
  }
  void TearDown() override {
    g_ConsoleSettings = saved_;
    Version2Mode = savedMode_;
    Console_EnableStartupOutput(false);
    std::remove(logPath_.c_str());
  }
  // Switches on one of the two logs and points it at the test's file; the settings of the other
  // log are left alone.
  void UseLog(bool debug) {
    char* dst = debug ? g_ConsoleSettings.debugLogPath : g_ConsoleSettings.outputLogPath;
    std::snprintf(dst, sizeof g_ConsoleSettings.debugLogPath, "%s", logPath_.c_str());
    (debug ? g_ConsoleSettings.debugLogOn : g_ConsoleSettings.outputLogOn) = true;
  }
  ConsoleSettings saved_;
  bool savedMode_ = false;
  std::string logPath_;
};

TEST_F(ConsoleTest, HeadlessWritesOnlyTheLogAndAppendsAcrossLines) {
  g_ConsoleSettings.headless = true;
  UseLog(false);
  testing::internal::CaptureStdout();
  OutputConsole.Output("line %d\n", 1);
  OutputConsole.Output("line %d\n", 2);
  DebugConsole.Output("not in the output log\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(ReadFile(logPath_), "line 1\nline 2\n");
}

// Texts a person must see (why the program stopped) reach standard error under -headless only.
TEST_F(ConsoleTest, HeadlessNoticesGoToStandardError) {
  struct Case {
    bool headless;
    const char* text;
    const char* written;
  };
  // The second case shows that a missing final line break is added, while an empty text stays
  // empty and gets none.
  const Case cases[] = {
      {true, "Failed to load the game\n", "Failed to load the game\n"},
      {true, "Error on load\nDamaged data archive: the file is empty", "Error on load\nDamaged data archive: the file is empty\n"},
      {true, "", ""},
      {false, "Failed to load the game\n", ""},
  };
  for (const Case& c : cases) {
    g_ConsoleSettings.headless = c.headless;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Console_HeadlessNotice(c.text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written) << c.text;
  }
  // A null text must be accepted; there is no output to compare.
  Console_HeadlessNotice(nullptr);
}

TEST_F(ConsoleTest, NewStyleFoldsLineBreakPairsOnStdoutOnly) {
  Version2Mode = true;
  UseLog(true);
  testing::internal::CaptureStdout();
  // Holds both orders of the pair: \r\n and \n\r each become a single \n on standard output, while
  // the log keeps the original bytes.
  DebugConsole.Output("a\r\nb\n\rc");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\nb\nc");
  EXPECT_EQ(ReadFile(logPath_), "a\r\nb\n\rc");
}

TEST_F(ConsoleTest, LongTextsAreCut) {
  UseLog(false);
  // Of the 5000 characters 4095 remain, the same number on standard output and in the log.
  std::string big(5000, 'x');
  testing::internal::CaptureStdout();
  OutputConsole.Output("%s", big.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 4095u);
  EXPECT_EQ(ReadFile(logPath_).size(), 4095u);
}

TEST_F(ConsoleTest, StartupConsoleIsSilentUntilSwitchedOn) {
  UseLog(true);
  testing::internal::CaptureStdout();
  StartupConsole.Output("hidden\n");
  Console_EnableStartupOutput(true);
  StartupConsole.Output("shown\n");
  // Text written while the console was off is dropped, not held back: it appears neither here nor
  // in the log after switching on.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\n");
  EXPECT_EQ(ReadFile(logPath_), "shown\n");
  EXPECT_TRUE(StartupConsole.Query(0, 0));
}

TEST(ErrStreamConsoleTest, KeepsEverythingWhenGrowing) {
  TErrStreamConsole c;
  EXPECT_STREQ(c.Text(), "");
  EXPECT_EQ(c.m_capacity, 102400);
  std::string expected;
  // Each piece has 11 characters, such as "00042:abcd|", so 20000 of them far exceed the starting
  // capacity of 102400 and force the buffer to grow.
  for (int i = 0; i < 20000; ++i) {
    c.Output("%05d:%s|", i, "abcd");  // 200,000 characters in small pieces
    // Adding 100000 and dropping the first digit pads with zeros as %05d does: 42 gives 100042,
    // then 00042.
    expected += std::to_string(100000 + i).substr(1) + ":abcd|";
  }
  EXPECT_EQ(std::string(c.Text()), expected);
  EXPECT_GT(c.m_capacity, 200000);
}

TEST(EnvironmentTest, ReadsSetAndUnsetVariables) {
  setenv("LUMENAR_TEST_VAR", "w\xC3\xA9rt", 1);
  char* v = Env_GetVariable("LUMENAR_TEST_VAR");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v, "w\xC3\xA9rt");
  // The caller owns the returned text and gives it back to the memory manager.
  MemoryManager::Release(v);
  unsetenv("LUMENAR_TEST_VAR");
  EXPECT_EQ(Env_GetVariable("LUMENAR_TEST_VAR"), nullptr);
}

}  // namespace
