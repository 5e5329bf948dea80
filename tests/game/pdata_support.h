// What the player-file tests share: the started game, INI files read back as sections of keys in
// file order, files put into the save area or the program folder, and the monster table's records
// as the monster table sets them up.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "data/file_layer.h"
#include "game/support/game_harness.h"
#include "game_link.h"
#include "support/builtin_call.h"

namespace pdatatest {

namespace fs = std::filesystem;
using gapi::Value;

// One INI file as written: sections in order, each with its keys and their texts in order.
struct IniText {
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;

  const std::vector<std::pair<std::string, std::string>>* Section(const std::string& name) const {
    for (const auto& s : sections) {
      if (s.first == name) return &s.second;
    }
    return nullptr;
  }
  // The text of section/key, "<missing>" when absent.
  std::string At(const std::string& section, const std::string& key) const {
    if (const auto* s = Section(section)) {
      for (const auto& kv : *s) {
        if (kv.first == key) return kv.second;
      }
    }
    return "<missing>";
  }
  // The section names, or the key names of one section, sorted: the file's order is the INI
  // service's own.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& s : sections) out.push_back(s.first);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> Keys(const std::string& section) const {
    std::vector<std::string> out;
    if (const auto* s = Section(section)) {
      for (const auto& kv : *s) out.push_back(kv.first);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  size_t KeyCount() const {
    size_t n = 0;
    for (const auto& s : sections) n += s.second.size();
    return n;
  }
};

inline IniText ReadIni(const fs::path& path) {
  IniText ini;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      ini.sections.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || ini.sections.empty()) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    ini.sections.back().second.push_back({line.substr(0, eq), value});
  }
  return ini;
}

inline void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The hexadecimal grid text of a w x h grid of reals, cells given as (x, y, value).
inline std::string GridText(int32_t w, int32_t h, const std::vector<std::tuple<int32_t, int32_t, double>>& cells,
                            double fill = 0) {
  const double grid = vm::Call("ds_grid_create", {vm::Num(w), vm::Num(h)}).Real();
  vm::Call("ds_grid_clear", {vm::Num(grid), vm::Num(fill)});
  for (const auto& [x, y, v] : cells) vm::Call("ds_grid_set", {vm::Num(grid), vm::Num(x), vm::Num(y), vm::Num(v)});
  const std::string text = vm::Call("ds_grid_write", {vm::Num(grid)}).Text();
  vm::Call("ds_grid_destroy", {vm::Num(grid)});
  return text;
}

class PdataTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h_.Start()) << h_.Error();
    MonsterTable();
  }

  // The monster table's records before any fight: twenty monsters, none beaten, no record.
  void MonsterTable() {
    h_.SetVar("mondata_max", 19);
    for (int32_t i = 0; i <= 19; ++i) {
      gapi::InstanceSet(game::GameInstance(), g.mondata_clear.ref()->id, 0, i);
      gapi::InstanceSet(game::GameInstance(), g.mondata_best.ref()->id, 9999, i);
    }
  }

  void SetAt(const game::Var& var, int32_t i, const Value& v) { gapi::InstanceSet(game::GameInstance(), var.ref()->id, v, i); }

  fs::path SaveArea() const { return fs::path(LoadSave_GetSaveRoot()); }
  fs::path Program() const { return fs::path(h_.ProgramFolder()); }

  // Cell (x, y) of the world map.
  std::string MapCode(int32_t x, int32_t y) const {
    return vm::Call("ds_grid_get", {vm::Num(h_.Var("pdata_worldmap").Real()), vm::Num(x), vm::Num(y)}).Text();
  }
  void SetMapCode(int32_t x, int32_t y, const char* code) {
    vm::Call("ds_grid_set", {vm::Num(h_.Var("pdata_worldmap").Real()), vm::Num(x), vm::Num(y), vm::Str(code)});
  }
  void ClearMap(const char* code = "000000") {
    vm::Call("ds_grid_clear", {vm::Num(h_.Var("pdata_worldmap").Real()), vm::Str(code)});
  }

  gametest::GameHarness h_;
};

}  // namespace pdatatest
