// The Steam tests' ground: a program folder holding a variant of the stand-in Steam library as
// libsteam_api.so, its scripted state, the header's application id, and one object with the
// asynchronous events that snapshots every async_load it is handed.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fake_steam/fake_steam.h"
#include "runtime/http_interface.h"
#include "world/objects_fixture.h"

namespace steamfix {

// One async_load as the instance saw it: every key with its value printed ("i64:" before an int64,
// a whole real without decimals), and the maps of a nested "results_list".
struct Event {
  int32_t number = -1;
  std::map<std::string, std::string> keys;
  std::vector<std::map<std::string, std::string>> results;
  bool Has(const std::string& key) const { return keys.count(key) > 0; }
  std::string operator[](const std::string& key) const {
    auto it = keys.find(key);
    return it != keys.end() ? it->second : "<none>";
  }
};

// Which build of the stand-in library the program folder holds.
enum class Library { Whole, WithoutCallResults, WithoutRunCallbacks, None };

class SteamTest : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(Library::Whole); }
  void TearDown() override;

  // Lays out the folder with the library (called again by a test that wants another one).
  void Prepare(Library library);
  // Steam_Init with the header's application id, capturing the debug console.
  std::string Start(int32_t appId = 480);
  // Registers the Steam builtins afresh (which starts Steam with the header's application id),
  // capturing the debug console.
  std::string StartBuiltins(int32_t appId = 480);
  // Starts Steam and delivers the statistics.
  void StartWithStats();
  // Steam_Update then the asynchronous pump; the events the instance saw.
  std::vector<Event> Step();
  std::vector<Event> StepCapturing(std::string* log);

  fakesteam::State& fake() { return *fake_; }
  const std::filesystem::path& Program() const { return program_; }
  const std::filesystem::path& Save() const { return save_; }

  std::vector<Event> events_;

 private:
  HttpInterface savedHttp_{};
  objfix::GameScope game_;
  objfix::ArchiveImage image_;
  std::filesystem::path root_, program_, save_;
  void* library_ = nullptr;
  fakesteam::State* fake_ = nullptr;
  bool prepared_ = false;
};

}  // namespace steamfix
