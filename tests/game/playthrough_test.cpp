// The whole game played as a player would, keyboard only with the mouse off the field: from the
// title into save file FILEA, along the route kept with the world's sources (room by room, the
// presses made there, the treasures taken, the doorways used and the fights met), every fight won by
// the fight player, out of the world into the credits, back to the title and EXIT.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <random>
#include <vector>

#include "game/core/assets.h"
#include "game/support/combat_solver.h"
#include "game/support/game_harness.h"
#include "game_link.h"
#include "tools/world/world_check.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

constexpr int32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kA = 90;

struct Explorer {
  bool exists = false;
  bool resting = false;
};

class Player {
 public:
  explicit Player(GameHarness* h) : h_(*h) {}

  // A press in one step, then a quiet step so the next press of the same key is a new one.
  void Tap(int32_t key) {
    h_.Press(key);
    Step();
    Step();
  }
  void Step() {
    h_.Step();
    ++frames_;
  }
  int64_t Frames() const { return frames_; }

  // Runs frames until `ready` holds; false after `limit` frames.
  template <typename F>
  bool WaitFor(F ready, int32_t limit) {
    for (int32_t k = 0; k < limit; ++k) {
      if (ready()) return true;
      Step();
    }
    return ready();
  }

  static bool Is(const game::Var& v, const char* text) {
    const Value value = v.get();
    return value.IsString() && std::string(value.Text()) == text;
  }

  static Explorer ReadExplorer() {
    gapi::Frame frame("play-through", game::GameInstance(), game::GameInstance());
    Explorer e;
    for (game::With w(obj::obj_exp_player); w.Next();) {
      e.exists = true;
      e.resting = bv.x.real() == my.x2.real() && bv.y.real() == my.y2.real() && !(my.pause_timer.real() > 0);
    }
    return e;
  }

  // The explorer takes a press: play runs, nothing fades, no monster is being met.
  static bool Walkable() {
    if (g.scene.real() != script::scr_scene_explore || !Is(g.state, "explore") || g.phase.real() != 1) return false;
    if (g.transition.real() > 0 || g.transbloom.real() > 0) return false;
    if (vm_Exists(g.exp_trigger.real())) return false;
    const Explorer e = ReadExplorer();
    return e.exists && e.resting;
  }
  static bool vm_Exists(double id) {
    gapi::Frame frame("play-through", game::GameInstance(), game::GameInstance());
    return bi::instance_exists(id).True();
  }

  // One fight from its start to the way back; true when it was won.
  bool Fight() {
    if (!WaitFor([] { return g.scene.real() == script::scr_scene_combat; }, 200)) {
      error_ = "no fight began";
      return false;
    }
    for (int32_t guard = 0; guard < 60000; ++guard) {
      if (g.scene.real() != script::scr_scene_combat) return g.phase.real() == 1;
      const bool prompt = Is(g.state, "dialogue") && !Is(g.cb_command_A, "");
      if (prompt) {
        Tap(kA);
        continue;
      }
      if (Is(g.state, "puzzle") && g.phase.real() == 1 && g.timer.real() == 0) {
        const gametest::CombatMove move =
            gametest::CombatChoose(gametest::ReadCombatBoard(h_, "cb_field"), gametest::ReadCombatBoard(h_, "cb_now"),
                                   gametest::ReadCombatBoard(h_, "cb_hold"), gametest::ReadCombatBoard(h_, "cb_next"), g.cb_player_HP.i());
        ++placements_;
        for (int32_t key : gametest::CombatKeys(move, g.cb_cursor_x.i(), g.cb_cursor_y.i())) {
          if (!(Is(g.state, "puzzle") && g.phase.real() == 1)) break;  // the clock placed it first
          Tap(key);
        }
        continue;
      }
      Step();
    }
    error_ = "a fight never ended";
    return false;
  }

  // One line of the route, in the room it names.
  bool Line(const worldtool::RouteLine& line) {
    if (!WaitFor(&Walkable, 600)) return Fail(line, "the explorer never got ready" + Why());
    if (g.exp_x.i() != line.roomX || g.exp_y.i() != line.roomY) {
      return Fail(line, "the explorer is in room " + std::to_string(g.exp_x.i()) + " " + std::to_string(g.exp_y.i()));
    }
    int32_t last = 0;
    for (const std::string& token : line.tokens) {
      if (token == "L" || token == "R" || token == "U" || token == "D") {
        last = token == "L" ? kLeft : token == "R" ? kRight : token == "U" ? kUp : kDown;
        if (!WaitFor(&Walkable, 600)) return Fail(line, "the explorer never got ready for " + token + Why());
        h_.Press(last);
        Step();
        ++presses_;
      } else if (token == "fight") {
        int32_t tries = 0;
        while (!Fight()) {
          if (!error_.empty() || ++tries == 3) return Fail(line, error_.empty() ? "three fights lost" : error_);
          ++lost_;
          // Lost: the room is built again with the monster in it; walk into it once more.
          if (!WaitFor(&Walkable, 600)) return Fail(line, "no way back after a lost fight");
          h_.Press(last);
          Step();
        }
        ++fights_;
        speeds_.push_back(g.cb_monster_SPD.i());  // as the fight read it from the monster's picture
      } else if (token == "A") {
        const auto open = [] { return Is(g.state, "treasure") && g.phase.real() == 3 && g.timer.real() == 0; };
        if (!WaitFor(open, 600)) return Fail(line, "no treasure screen");
        Tap(kA);
      } else if (token.rfind("map ", 0) == 0) {
        int32_t x = 0, y = 0;
        std::istringstream(token.substr(4)) >> x >> y;
        if (!WaitFor([] { return Is(g.state, "worldmap") && g.phase.real() == 0; }, 600)) return Fail(line, "no map");
        Step();
        for (int32_t k = 0; k < 40 && g.cursor_x.i() != x; ++k) Tap(g.cursor_x.i() < x ? kRight : kLeft);
        for (int32_t k = 0; k < 40 && g.cursor_y.i() != y; ++k) Tap(g.cursor_y.i() < y ? kDown : kUp);
        Tap(kA);
      } else {
        return Fail(line, "unknown step " + token);
      }
    }
    return true;
  }

  // What kept the explorer from taking a press.
  std::string Why() const {
    std::ostringstream o;
    if (h_.GameEnded()) return " (the game had ended: a stop signal or game_end)";
    const Value state = g.state.get();
    o << " (scene " << g.scene.real() << ", state " << (state.IsString() ? state.Text() : "?") << ", phase "
      << g.phase.real() << ", transition " << g.transition.real() << ", bloom " << g.transbloom.real() << ", trigger "
      << g.exp_trigger.real() << (vm_Exists(g.exp_trigger.real()) ? " alive" : "");
    gapi::Frame frame("play-through", game::GameInstance(), game::GameInstance());
    for (game::With w(obj::obj_exp_player); w.Next();) {
      o << ", explorer at " << bv.x.real() << " " << bv.y.real() << " heading for " << my.x2.real() << " "
        << my.y2.real() << ", pause " << my.pause_timer.real();
    }
    o << ")";
    return o.str();
  }

  bool Fail(const worldtool::RouteLine& line, const std::string& why) {
    error_ = "route line " + std::to_string(line.lineNo) + ": " + why;
    return false;
  }

  const std::string& Error() const { return error_; }
  int32_t presses_ = 0, fights_ = 0, lost_ = 0, placements_ = 0;
  std::vector<int32_t> speeds_;  // the monster's speed in each fight won

 private:
  GameHarness& h_;
  int64_t frames_ = 0;
  std::string error_;
};

// The save area's files and their bytes.
std::map<std::string, std::string> SaveFiles(const GameHarness& h) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(h.SaveFolder(), ec)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[std::filesystem::relative(e.path(), h.SaveFolder()).string()] = bytes.str();
  }
  return files;
}

// A quarter of an hour under the sanitizers: ctest runs it as playthrough_Route with a timeout of its
// own (tests/CMakeLists.txt), not with the other game tests.
TEST(playthrough_Route, DISABLED_FromTheTitleThroughEveryRoomOfTheRouteToTheCreditsAndExit) {
  std::ifstream in(std::string(LUMENAR_WORLD_DIR) + "/route.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<worldtool::RouteLine> route;
  std::string error;
  ASSERT_TRUE(worldtool::ParseRoute(text.str(), &route, &error)) << error;

  const auto began = std::chrono::steady_clock::now();
  // The run is recorded; a fresh runner plays the recording back with no input of its own.
  const std::string recording =
      (std::filesystem::temp_directory_path() / ("tarnwhistle_route_" + std::to_string(std::random_device{}()) + ".rec")).string();
  struct RemoveAtEnd {
    std::string path;
    ~RemoveAtEnd() { std::remove(path.c_str()); }
  } removeRecording{recording};
  GameHarness h;
  h.SetExtraArguments({"-record", recording});
  ASSERT_TRUE(h.Start()) << h.Error();
  h.MouseAt(0, 0);
  Player p(&h);
  // The title's fade-in, then ESCAPE: save file FILEA from the start.
  p.WaitFor([] { return g.transition.real() == 0; }, 200);
  p.Tap(kA);
  ASSERT_TRUE(p.WaitFor([] { return g.scene.real() == script::scr_scene_explore; }, 400));
  for (const worldtool::RouteLine& line : route) ASSERT_TRUE(p.Line(line)) << p.Error();

  // Off the top of the world with every treasure: the credits, page by page, then the title.
  ASSERT_TRUE(p.WaitFor([] { return g.scene.real() == script::scr_scene_credits; }, 600));
  for (int32_t i = 0; i < 12; ++i) EXPECT_GT(g.pdata_item[i].real(), 0.5) << i;
  for (int32_t k = 0; k < 200 && g.scene.real() == script::scr_scene_credits; ++k) {
    p.WaitFor([] { return !(g.timer.real() > 0) || g.scene.real() != script::scr_scene_credits; }, 400);
    p.Tap(kA);
  }
  ASSERT_EQ(g.scene.real(), script::scr_scene_splash);
  // A newcomer's first fights on the route are against slow clocks.
  ASSERT_GE(p.speeds_.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_LE(p.speeds_[i], 2) << "fight " << i + 1;
  p.WaitFor([] { return g.transition.real() == 0; }, 200);
  for (int32_t k = 0; k < 4 && g.menu_choice.i() != 3; ++k) p.Tap(kUp);
  ASSERT_EQ(g.menu_choice.i(), 3);
  h.Press(kA);
  for (int32_t k = 0; k < 2 && !h.GameEnded(); ++k) p.Step();
  EXPECT_TRUE(h.GameEnded());
  const int64_t steps = h.StepsRun();
  const std::map<std::string, std::string> saved = SaveFiles(h);
  EXPECT_FALSE(saved.empty());
  EXPECT_EQ(h.Stop(), 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("route: %zu lines, %d presses, %d fights (%d lost), %d placements, %lld frames, %.1f s\n", route.size(),
              p.presses_, p.fights_, p.lost_, p.placements_, static_cast<long long>(p.Frames()), seconds);

  const auto replayBegan = std::chrono::steady_clock::now();
  GameHarness replay;
  replay.SetExtraArguments({"-playback", recording});
  ASSERT_TRUE(replay.Start()) << replay.Error();
  for (int64_t k = 0; k < steps + 600 && !replay.GameEnded(); ++k) replay.Step();
  EXPECT_TRUE(replay.GameEnded());
  EXPECT_EQ(replay.StepsRun(), steps);
  EXPECT_TRUE(SaveFiles(replay) == saved) << "the replay's save area differs from the recorded run's";
  EXPECT_EQ(replay.Stop(), 0);
  std::printf("replay: %lld frames, %.1f s\n", static_cast<long long>(steps),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - replayBegan).count());
}

}  // namespace
