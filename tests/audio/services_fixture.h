// The audio system with its builtins registered, a program folder of its own, the buffer builtins,
// and the asynchronous events it posts collected instead of performed.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/al/audio_clock_double.h"
#include "audio/audio_builtins.h"
#include "audio/sound_builtins.h"
#include "audio_fixture.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_builders.h"
#include "data/ds_map.h"
#include "data/file_layer.h"
#include "runtime/builtin.h"
#include "runtime/console.h"
#include "runtime/http_interface.h"
#include "support/builtin_call.h"

struct PostedEvent {
  int32_t event;
  int32_t map;
  int32_t buffer;  // -1 when none
};

class AudioServicesTest : public AudioSystemTest {
 protected:
  void SetUp() override {
    AudioSystemTest::SetUp();
    namespace fs = std::filesystem;
    root_ = fs::path(testing::TempDir()) / ("lumenar_audio_services_" + std::to_string(std::random_device{}()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "program");
    fs::create_directories(root_ / "home");
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    LoadSave_SetGameName("AudioServices");
    LoadSave_SetProgramFolder((root_ / "program").c_str());
    s_clock = 0;
    AudioClockDouble_Use(&FakeClock);
    Posted().clear();
    g_Http.asyncPostMapEvent = [](int32_t map, int32_t event) {
      Posted().push_back({event, map, -1});
      return true;
    };
    g_Http.asyncPostMapEventWithBuffer = [](int32_t map, int32_t buffer, int32_t event) {
      Posted().push_back({event, map, buffer});
      return true;
    };
    BuiltinFunction_FreeAll();
    Audio_RegisterFunctions();
    Sound_AddResourceRows();
    Buffer_RegisterFunctions();
  }
  void TearDown() override {
    AudioSystemTest::TearDown();
    AudioClockDouble_Use(nullptr);
    Buffer_FreeAll();
    FreeAllDataStructures();
    BuiltinFunction_FreeAll();
    HttpInterface_Reset();
    std::filesystem::remove_all(root_);
  }

  static std::vector<PostedEvent>& Posted() {
    static std::vector<PostedEvent> events;
    return events;
  }

  // A map's pairs sorted by key, "key=value" joined by spaces (reals printed as %g).
  static std::string MapText(int32_t id) {
    const DsMap* m = DsMap_GetByIndex(id);
    if (m == nullptr) return "<no map>";
    std::vector<std::string> pairs;
    for (DsMapEntry* e = m->FindFirst(); e != nullptr; e = m->Next(e)) {
      std::string pair = std::string(Value_GetText(&e->key)) + "=";
      if (e->value.Kind() == VALUE_STRING) {
        pair += Value_GetText(&e->value);
      } else {
        char n[32];
        std::snprintf(n, sizeof n, "%g", e->value.real);
        pair += n;
      }
      pairs.push_back(pair);
    }
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    for (const std::string& p : pairs) out += (out.empty() ? "" : " ") + p;
    return out;
  }

  void WriteProgramFile(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(root_ / "program" / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string ProgramPath(const char* name) const { return (root_ / "program" / name).string(); }

  // What the debug console printed while fn ran.
  template <typename Fn>
  static std::string Printed(Fn fn) {
    const bool headless = g_ConsoleSettings.headless;
    g_ConsoleSettings.headless = false;
    testing::internal::CaptureStdout();
    fn();
    g_ConsoleSettings.headless = headless;
    return testing::internal::GetCapturedStdout();
  }

  static double Call(const char* name, std::vector<RValue> args = {}) {
    vm::Result r = vm::Call(name, std::move(args));
    return r.Kind() == VALUE_REAL ? r.Real() : -12345.0;
  }
  static std::string Text(const char* name, std::vector<RValue> args = {}) {
    return vm::Call(name, std::move(args)).Text();
  }

  // A buffer of 16-bit samples.
  static int32_t S16Buffer(const std::vector<int16_t>& samples) {
    const int32_t id = Buffer_Create(static_cast<int32_t>(samples.size() * 2), 0, 1);
    std::memcpy(Buffer_Get(id)->data, samples.data(), samples.size() * 2);
    return id;
  }

  // Mixes every block due in `ms` milliseconds of the silent device's clock.
  // Frame stamps and mixes read the same fake clock, so where a sound starts in a block never
  // depends on how busy the machine is.
  void PumpMs(int64_t ms) {
    s_clock += ms * 1000;
    device_->Pump(s_clock);
  }
  static int64_t FakeClock() { return s_clock; }

  std::filesystem::path root_;
  inline static int64_t s_clock = 0;
};
