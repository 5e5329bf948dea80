// A game's extension packages at start: each file's init function runs before the first room, and
// an init function that cannot be found keeps the first room from starting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "runner_game_fixture.h"
#include "runtime/services.h"
#include "world/object_type.h"

using rungame::Behaviour;
using rungame::Label;
using rungame::Log;

namespace {

namespace fs = std::filesystem;

lumarc::ExtensionPackageSpec Package(const char* name, const char* function, int32_t id, lumarc::Text init) {
  lumarc::ExtensionFunctionSpec f;
  f.name = function;
  f.externalName = function;
  f.id = id;
  lumarc::ExtensionFileSpec file;
  file.fileName = "absent_library.so";  // nothing binds: the call is made and does nothing
  file.initFunction = std::move(init);
  file.functions = {f};
  lumarc::ExtensionPackageSpec p;
  p.name = name;
  p.files = {file};
  return p;
}

TEST(RunnerExtensionTest, TheFirstRoomStartsOnlyWhenEveryInitFunctionIsFound) {
  struct Case {
    const char* init;
    bool roomStarts;
  };
  const Case cases[] = {
      {"ext_ready", true},       // a function of the same package
      {"ext_elsewhere", false},  // a function of another package
  };
  const fs::path root = fs::path(testing::TempDir()) / ("lumenar_ext_game_" + std::to_string(std::random_device{}()));
  fs::create_directories(root);
  std::string savedData;
  if (const char* v = std::getenv("XDG_DATA_HOME")) savedData = v;
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  for (const Case& c : cases) {
    rungame::Reset();
    Label(0) = "room creation";
    Behaviour(1) = [](CInstance*) { Game_End(); };
    rungame::GameSpec g;
    g.objects = {{"obj_driver", false, {{EVENT_STEP, 0, 1}}}};
    g.rooms = {{"rm_only", 60, false, 0, {{0, 0, 0, 100001}}}};
    g.roomOrder = {0};
    g.extensions = {Package("first", "ext_ready", 0, c.init), Package("second", "ext_elsewhere", 1, std::nullopt)};
    const std::string path = rungame::WriteArchive(g, "extensions");
    rungame::RunRunner({"-headless", "-game", path});
    const std::vector<std::string>& log = Log();
    EXPECT_EQ(std::find(log.begin(), log.end(), "room creation") != log.end(), c.roomStarts) << c.init;
    fs::remove(path);
  }
  rungame::Reset();
  if (savedData.empty()) {
    unsetenv("XDG_DATA_HOME");
  } else {
    setenv("XDG_DATA_HOME", savedData.c_str(), 1);
  }
  fs::remove_all(root);
}

}  // namespace
