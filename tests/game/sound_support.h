// What the sound tests share: the game started with both volumes at 1, the audio service read
// through its builtins, and music folders filled with short Ogg files before a new scan.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>

#include "data/file_layer.h"
#include "game/support/game_harness.h"
#include "game_link.h"
#include "support/builtin_call.h"

namespace soundtest {

namespace fs = std::filesystem;
using gapi::Value;

// The bytes of one of the build's music files: a short, valid Ogg stream.
inline std::string OggBytes() {
  std::string first;
  for (const fs::directory_entry& e : fs::directory_iterator(LUMENAR_MUSIC_DIR)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() == ".ogg" && (first.empty() || name < first)) first = name;
  }
  std::ifstream in(fs::path(LUMENAR_MUSIC_DIR) / first, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the consoles printed while fn ran (the audio service reports on the debug console).
inline std::string CaptureDebug(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

class SoundTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h_.Start()) << h_.Error();
    h_.SetVar("volume_sfx", 1);
    h_.SetVar("volume_bgm", 1);
  }

  fs::path ProgramMusic() const { return fs::path(h_.ProgramFolder()) / "music"; }
  fs::path SaveArea() const { return fs::path(LoadSave_GetSaveRoot()); }
  // The game file's folder with its final "/", as the scripts read it.
  static std::string WorkingDirectory() { return LoadSave_GetWorkingDirectory(); }

  // Replaces both music folders with Ogg files of these names and runs the scan again.
  void MusicFolders(std::initializer_list<const char*> saveArea, std::initializer_list<const char*> program) {
    const std::string ogg = OggBytes();
    fs::remove_all(ProgramMusic());
    fs::remove_all(SaveArea() / "music");
    fs::create_directories(ProgramMusic());
    if (saveArea.size() > 0) fs::create_directories(SaveArea() / "music");
    for (const char* name : saveArea) std::ofstream(SaveArea() / "music" / name, std::ios::binary) << ogg;
    for (const char* name : program) std::ofstream(ProgramMusic() / name, std::ios::binary) << ogg;
    h_.Call(script::scr_caudio_sync_ost);
  }

  static bool Playing(double id) { return vm::Call("audio_is_playing", {vm::Num(id)}).Real() > 0.5; }
  static double Gain(double id) { return vm::Call("audio_sound_get_gain", {vm::Num(id)}).Real(); }
  static double Pitch(double id) { return vm::Call("audio_sound_get_pitch", {vm::Num(id)}).Real(); }
  static std::string NameOf(double id) { return vm::Call("audio_get_name", {vm::Num(id)}).Text(); }

  gametest::GameHarness h_;
};

}  // namespace soundtest
