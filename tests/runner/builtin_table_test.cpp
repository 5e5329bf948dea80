// The builtin table the program registers, against a committed list: every install, every group,
// the carried game's header. A builtin lost to a clash of registrars (or one added by mistake) shows
// here as a changed line. To regenerate the list on purpose:
//   LUMENAR_UPDATE_GOLDENS=1 build/test/tests/runner_tests --gtest_filter='BuiltinTableTest.*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_support.h"
#include "runner/startup.h"
#include "runtime/builtin.h"
#include "support/builtin_call.h"
#include "support/value_makers.h"

namespace {

using vm::Num;

const char kGolden[] = LUMENAR_RUNNER_GOLDEN_DIR "/builtin_table.txt";

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One line a record, in call-id order: name, argument count, flag.
std::string TableText() {
  std::ostringstream out;
  for (int32_t i = 0; i < BuiltinFunctionTable.count; ++i) {
    const BuiltinFunction& f = BuiltinFunctionTable.records[i];
    out << f.name << ' ' << f.argc << ' ' << static_cast<int>(f.flag) << '\n';
  }
  return out.str();
}

TEST(BuiltinTableTest, TheProgramRegistersTheCommittedTable) {
  archfix::LoaderScope scope;
  Runner_InstallSubsystems();
  std::vector<uint8_t> image = ReadFile(LUMENAR_FIXTURE_ARCHIVE);
  ASSERT_FALSE(image.empty()) << LUMENAR_FIXTURE_ARCHIVE;
  testing::internal::CaptureStdout();
  Archive_PreScan(image.data(), image.size());
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(Archive_LoadStopped());
  const std::string got = TableText();

  // No name twice: a registrar run from two groups would show as repeated rows.
  std::vector<std::string> names;
  for (int32_t i = 0; i < BuiltinFunctionTable.count; ++i) {
    const std::string name = BuiltinFunctionTable.records[i].name;
    int32_t first = -1;
    ASSERT_TRUE(BuiltinFunction_FindId(name.c_str(), &first));
    EXPECT_EQ(first, i) << name << " is registered again at " << i;
  }

  // The trigonometry the game calls answers from this table.
  EXPECT_EQ(vm::RealOf("sin", {Num(0)}), 0.0);
  EXPECT_EQ(vm::RealOf("point_direction", {Num(0), Num(0), Num(10), Num(0)}), 0.0);
  EXPECT_EQ(vm::RealOf("lengthdir_x", {Num(10), Num(90)}), 0.0);
  EXPECT_EQ(vm::RealOf("point_in_rectangle", {Num(1), Num(1), Num(0), Num(0), Num(2), Num(2)}), 1.0);

  if (std::getenv("LUMENAR_UPDATE_GOLDENS") != nullptr) {
    std::ofstream(kGolden, std::ios::binary) << got;
    GTEST_SKIP() << "wrote " << kGolden;
  }
  const std::vector<uint8_t> want = ReadFile(kGolden);
  ASSERT_FALSE(want.empty()) << kGolden << " is missing";
  const std::string wantText(want.begin(), want.end());
  if (got == wantText) return;
  // Name the first line that differs rather than printing two tables of a thousand lines.
  std::istringstream g(got);
  std::istringstream w(wantText);
  std::string gl;
  std::string wl;
  for (int line = 1;; ++line) {
    const bool gotMore = static_cast<bool>(std::getline(g, gl));
    const bool wantMore = static_cast<bool>(std::getline(w, wl));
    if (!gotMore && !wantMore) break;
    if (gotMore != wantMore || gl != wl) {
      ADD_FAILURE() << "builtin table differs from " << kGolden << " at line " << line << ": got \""
                    << (gotMore ? gl : "<end>") << "\", want \"" << (wantMore ? wl : "<end>") << "\"";
      break;
    }
  }
}

}  // namespace
