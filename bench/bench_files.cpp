// The file family: opening the game's world file and reading every key of it (as the game does 256
// times when it rebuilds its map), and json_decode of a 1 MB document against json-c's own parse,
// each side timed with the freeing of what it built.
#include <benchmark/benchmark.h>

#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/file_layer.h"
#include "data/ini_builtins.h"
#include "data/ini_file.h"
#include "data/json.h"
#include "runtime/memory_manager.h"

namespace {

namespace fs = std::filesystem;

// A save area of its own under the temporary folder.
struct FileArea {
  fs::path root;
  FileArea() {
    root = fs::temp_directory_path() / "lumenar_bench_files";
    // The folder name is the same in every run, so leftovers of an earlier one are cleared before
    // anything is written.
    fs::remove_all(root);
    fs::create_directories(root / "program");
    // Save() builds its path from this same data folder and the game name set below, so a change
    // to either must be made there too.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    LoadSave_SetGameName("BenchGame");
    LoadSave_SetProgramFolder((root / "program").c_str());
  }
  ~FileArea() { fs::remove_all(root); }
  fs::path Save() const { return root / "data" / "BenchGame"; }
};

FileArea& Area() {
  // Built on the first call, so a run of the JSON benchmarks alone never touches the environment
  // or the disk; the folder goes when the process exits normally.
  static FileArea area;
  return area;
}

// 256 rooms of a 16x16 world, each with its 7x7 tiles and a few more keys: about 300 KB.
struct WorldFile {
  std::vector<std::string> sections;
  std::vector<std::string> keys;
  size_t bytes = 0;
};

const WorldFile& World() {
  static WorldFile world = [] {
    WorldFile w;
    // A fixed seed gives the same file on every run, which keeps timings comparable.
    std::mt19937 rng(5);
    for (int k = 0; k < 49; ++k) w.keys.push_back("tile_" + std::to_string(k));
    for (const char* extra : {"monster", "treasure", "bricks", "wall_mask", "music"}) w.keys.push_back(extra);
    std::string text;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const std::string name = "room_" + std::to_string(x) + "_" + std::to_string(y);
        // Sections are stored in file order, x running fastest: room_3_2 is at index 2 * 16 + 3 =
        // 35.
        w.sections.push_back(name);
        text += "[" + name + "]\r\n";
        for (const std::string& key : w.keys) {
          text += key + "=\"" + std::to_string(rng() % 10000000) + "." + std::to_string(rng() % 100) + "\"\r\n";
        }
      }
    }
    fs::create_directories(Area().Save());
    // The stream is a temporary, so the text is flushed and the file closed by the end of this
    // statement, before a benchmark opens it.
    std::ofstream(Area().Save() / "world.ini", std::ios::binary) << text;
    w.bytes = text.size();
    return w;
  }();
  return world;
}

void BM_IniOpenAndReadEveryKey(benchmark::State& state) {
  // Fetched ahead of the loop, so making the file is not timed.
  const WorldFile& world = World();
  double sum = 0;
  for (auto _ : state) {
    Ini_Open("world.ini");
    for (const std::string& section : world.sections) {
      for (const std::string& key : world.keys) sum += Ini_ReadReal(section.c_str(), key.c_str(), 0);
    }
    // The caller owns what Ini_Close returns; releasing it here keeps memory level across
    // iterations and counts the freeing.
    MemoryManager::Release(Ini_Close());
  }
  benchmark::DoNotOptimize(sum);
  state.counters["file_KB"] = static_cast<double>(world.bytes) / 1024;
  // 256 sections of 49 + 5 keys make 13,824 reads per iteration.
  state.counters["keys"] = static_cast<double>(world.sections.size() * world.keys.size());
}
BENCHMARK(BM_IniOpenAndReadEveryKey)->Unit(benchmark::kMillisecond);

// Parse only, from a text already in memory.
void BM_IniParseText(benchmark::State& state) {
  // Called only to have world.ini written; without it this benchmark would find no file when run
  // alone through a filter.
  World();
  int64_t size = 0;
  uint8_t* bytes = LoadSave_ReadSaveFile("world.ini", &size);
  // The copy takes its length from size and adds the terminating zero that the parse below relies
  // on, as it is given a pointer and no length.
  const std::string text(reinterpret_cast<char*>(bytes), static_cast<size_t>(size));
  MemoryManager::Release(bytes);
  for (auto _ : state) {
    auto* ini = new IniFile();
    IniFile_OpenFromText(ini, text.c_str());
    benchmark::DoNotOptimize(ini->firstSection);
    IniFile_Destroy(ini);
  }
}
BENCHMARK(BM_IniParseText)->Unit(benchmark::kMillisecond);

// About 1 MB: an object holding 2,500 records, each an object with strings, numbers, a flag, a
// small array and a nested object.
const std::string& JsonDocument() {
  static const std::string doc = [] {
    std::mt19937 rng(9);
    std::string s = "{ \"version\": 3, \"records\": [";
    for (int i = 0; i < 2500; ++i) {
      if (i > 0) s += ", ";
      // A record comes to roughly 450 bytes, 200 to 299 of them the run of q's, so 2,500 records
      // make a little over 1 MB.
      s += "{ \"id\": " + std::to_string(i) + ", \"name\": \"record number " + std::to_string(rng()) +
           "\", \"x\": " + std::to_string(rng() % 1000) + "." + std::to_string(rng() % 1000) +
           ", \"alive\": " + (rng() % 2 ? "true" : "false") + ", \"tags\": [\"red\", \"green\", " +
           std::to_string(rng() % 50) + ", null], \"pos\": { \"room\": " + std::to_string(rng() % 256) +
           ", \"tile\": " + std::to_string(rng() % 49) + ", \"note\": \"a short note of some length\" }, " +
           "\"text\": \"" + std::string(200 + rng() % 100, 'q') + "\" }";
    }
    s += "] }";
    return s;
  }();
  return doc;
}

void BM_JsonCParse1MB(benchmark::State& state) {
  const std::string& doc = JsonDocument();
  for (auto _ : state) {
    json_object* root = json_tokener_parse(doc.c_str());
    benchmark::DoNotOptimize(root);
    // Drops the only reference, which frees the whole tree inside the timed loop.
    json_object_put(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_JsonCParse1MB)->Unit(benchmark::kMillisecond);

void BM_JsonDecode1MB(benchmark::State& state) {
  const std::string& doc = JsonDocument();
  for (auto _ : state) {
    json_object* root = Json_DecodeRoot(doc.c_str(), doc.size());
    const int32_t id = Json_ObjectToNewDsMap(root);
    // The tree goes before the map does, so the map must not point into it; the encode benchmark
    // depends on this too, reading the map after the same call.
    json_object_put(root);
    DsMap_DestroyById(id);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_JsonDecode1MB)->Unit(benchmark::kMillisecond);

void BM_JsonEncode1MB(benchmark::State& state) {
  const std::string& doc = JsonDocument();
  json_object* root = Json_DecodeRoot(doc.c_str(), doc.size());
  // One map, built outside the timing, serves every iteration, so encoding must leave it
  // unchanged.
  const int32_t id = Json_ObjectToNewDsMap(root);
  json_object_put(root);
  for (auto _ : state) {
    char* text = nullptr;
    Json_EncodeDsMapText(id, &text);
    benchmark::DoNotOptimize(text);
    // Each pass gets a new text, released here so that the time includes its freeing.
    MemoryManager::Release(text);
  }
  DsMap_DestroyById(id);
}
BENCHMARK(BM_JsonEncode1MB)->Unit(benchmark::kMillisecond);

}  // namespace
