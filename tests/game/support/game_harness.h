// The one way game tests run the game: the real runner in this process on the game's archive, with
// offscreen video, a silent audio device, a temporary save area and program folder, a fixed random
// seed right after start-up's randomize, a fake microsecond clock that moves a sixtieth of a second
// a step, and input handed in per step through the live input layer and SDL virtual pads. Frames
// run through the runner's own frame function.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "game/core/link.h"

namespace gametest {

using gapi::Value;

class GameHarness {
 public:
  GameHarness() = default;
  ~GameHarness();
  GameHarness(const GameHarness&) = delete;
  GameHarness& operator=(const GameHarness&) = delete;

  // Boots the game up to its first frame (obj_game's Create has run). False, with the reason in
  // Error(), when start-up failed.
  bool Start();
  // Command-line words added after the game's own on the next Start (and Restart), e.g.
  // {"-record", path} or {"-playback", path}.
  void SetExtraArguments(std::vector<std::string> words) { extraArguments_ = std::move(words); }
  // Runs `frames` frames; input queued with Press/KeyDown/KeyUp/MouseAt reaches the first.
  void Step(int32_t frames = 1);
  // Ends the game and the runner (the destructor does it too); answers the exit code.
  int Stop();
  // Ends the game and starts it again on the same save area and program folder, as a player who
  // quits and comes back; false as Start.
  bool Restart();
  const std::string& Error() const { return error_; }
  // True once the game has asked to end (game_end) and the runner has left its loop.
  bool GameEnded() const;

  // Input for the next step. Press holds a key for one step and lets it go after it.
  void KeyDown(int32_t key);
  void KeyUp(int32_t key);
  void Press(int32_t key);
  // The mouse at a position of the window's client area.
  void MouseAt(int32_t x, int32_t y);
  // A mouse button (1 left, 2 right, 3 middle) goes down or up where the mouse is.
  void MouseButton(int32_t button, bool down);
  // A virtual gamepad (an SDL game controller); its instance id, or -1.
  int32_t AttachPad();
  void PadButton(int32_t pad, int32_t button, bool down);
  void PadAxis(int32_t pad, int32_t axis, int32_t value);
  // A virtual plain joystick (not a game controller) with two axes; its instance id, or -1. Its
  // axes and buttons are set with PadAxis and PadButton.
  int32_t AttachJoystick(int32_t buttons);
  // Unplugs a pad or joystick the harness attached.
  void Detach(int32_t device);

  // The fake clock: microseconds since start-up.
  int64_t Now() const;
  int64_t StepsRun() const { return steps_; }

  // obj_game's variables and the game's globals by name (element `index` of an array).
  Value Var(const char* name) const;
  Value Var(const char* name, int32_t index) const;
  void SetVar(const char* name, const Value& value);
  Value Global(const char* name) const;
  // Runs a script of the game's table with obj_game as self and other.
  Value Call(int32_t script, std::initializer_list<Value> args = {});

  // The script calls start-up made, with their depth below obj_game's Create (0: scr_game_init).
  const std::vector<game::CallRecord>& StartupCalls() const { return startupCalls_; }
  // Records the script calls of the steps that follow until TakeCalls.
  void RecordCalls();
  std::vector<game::CallRecord> TakeCalls();

  // The 128 x 128 render surface (obj_game's `surface`), 0xAARRGGBB, row 0 on top; empty when the
  // surface does not exist.
  std::vector<uint32_t> SurfacePixels() const;
  // Compares the surface with tests/game/golden/<name>.png; "" when equal, else the failure text.
  std::string SurfaceMatchesGolden(const std::string& name) const;
  // The window's picture as the last frame left it (the back buffer, 512 x 512 for the game),
  // 0xAARRGGBB, row 0 on top; *width and *height get its size.
  std::vector<uint32_t> WindowPixels(int32_t* width, int32_t* height) const;
  // Compares the window's picture with tests/game/golden/<name>.png.
  std::string WindowMatchesGolden(const std::string& name) const;

  const std::string& ProgramFolder() const { return programFolder_; }
  const std::string& SaveFolder() const { return saveFolder_; }

 private:
  int EndRun();

  bool running_ = false;
  int64_t steps_ = 0;
  std::string error_;
  std::string root_;
  std::string programFolder_;
  std::string saveFolder_;
  std::vector<game::CallRecord> startupCalls_;
  std::vector<int32_t> releaseAfterStep_;
  std::vector<int32_t> pads_;
  std::vector<std::string> extraArguments_;
  int32_t mouseX_ = 0;
  int32_t mouseY_ = 0;
};

}  // namespace gametest
