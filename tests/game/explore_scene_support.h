// What the exploration-scene tests share: a started game with a fixed palette, the scene entered in
// a state and phase, keys pressed for one step with the script calls of that step, a fixture room
// file of layer "fx", and a room monster to walk into.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/pdata_support.h"

namespace exploretest {

using gapi::Value;
using Calls = std::vector<game::CallRecord>;
using Cells = std::vector<std::tuple<int32_t, int32_t, double>>;

constexpr int32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kA = 90, kB = 88, kStart = 13;
constexpr int32_t kExplorerObject = 4, kMonsterObject = 9;
constexpr int32_t kSplash = 136, kCredits = 137, kExplore = 138, kCombat = 140;

inline int32_t Count(const Calls& calls, const std::string& call) {
  int32_t n = 0;
  for (const game::CallRecord& c : calls) n += c.call == call ? 1 : 0;
  return n;
}
inline bool Has(const Calls& calls, const std::string& call) { return Count(calls, call) > 0; }

inline int32_t Rgb(int32_t r, int32_t g, int32_t b) { return r | g << 8 | b << 16; }

// A room of the fixture room file: its place, its cells and its values.
struct Room {
  int32_t x, y;
  Cells cells;
  double treasure = 0;
  double monster = 0;
};

class ExploreTest : public pdatatest::PdataTest {
 protected:
  void SetUp() override {
    PdataTest::SetUp();
    const int32_t pal[4] = {Rgb(24, 20, 40), Rgb(120, 190, 255), Rgb(255, 110, 150), Rgb(250, 246, 228)};
    for (int32_t k = 0; k < 4; ++k) g.pal[k] = pal[k];
  }

  // The exploration scene started as the title starts it, then put into `state` and `phase`.
  void Enter(const char* state, int32_t phase, double timer = 0) {
    h_.Call(script::scr_game_scene, {kExplore, state, phase, timer, 1, 1});
  }
  // Play with the fade-in and the bloom over.
  void Playing() {
    Enter("explore", 1);
    g.transition = 0;
    g.transbloom = 0;
  }

  // Presses `keys` in one step; the calls of that step.
  Calls StepWith(std::initializer_list<int32_t> keys = {}) {
    for (const int32_t k : keys) h_.Press(k);
    h_.RecordCalls();
    h_.Step();
    return h_.TakeCalls();
  }
  // A press, then a quiet step, so that the next press of the same key is a new one.
  Calls Tap(int32_t key) {
    Calls calls = StepWith({key});
    h_.Step();
    return calls;
  }

  // Writes the room file of layer "fx" into the program folder and makes "fx" the world's layer.
  void RoomFile(const std::vector<Room>& rooms) {
    std::string text;
    for (const Room& r : rooms) {
      text += "[fx_" + std::to_string(r.x) + "_" + std::to_string(r.y) + "]\nGRID=\"" +
              pdatatest::GridText(7, 7, r.cells) + "\"\nTREASURE=\"" + std::to_string(r.treasure) +
              "\"\nMONSTER=\"" + std::to_string(r.monster) + "\"\nTILESET=\"0\"\nMUSIC=\"0\"\n";
    }
    pdatatest::WriteText(Program() / "EXPLORE.ini", text);
    g.exp_layer = "fx";
  }

  // A room monster for the explorer to have walked into: its instance id.
  double Monster(int32_t index) {
    const double id = vm::Call("instance_create", {vm::Num(48), vm::Num(32), vm::Num(kMonsterObject)}).Real();
    for (game::With w(static_cast<int32_t>(id)); w.Next();) my.monster = index;
    return id;
  }

  // Where the explorer stands, or (-1, -1) without one.
  std::pair<double, double> Explorer() const {
    std::pair<double, double> at{-1, -1};
    for (game::With w(kExplorerObject); w.Next();) at = {bv.x.real(), bv.y.real()};
    return at;
  }

  std::string Phase() const { return std::string(g.state.text()) + " " + bi::string(g.phase).Text(); }
};

// Walls all round a room.
inline Cells Walled(Cells more = {}) {
  Cells c;
  for (int32_t k = 0; k < 7; ++k) {
    c.push_back({k, 0, 2});
    c.push_back({k, 6, 2});
    c.push_back({0, k, 2});
    c.push_back({6, k, 2});
  }
  c.insert(c.end(), more.begin(), more.end());
  return c;
}

}  // namespace exploretest
