/*
 * Runs one game at a time inside the test process. Start fills a temporary folder, redirects the
 * environment, the clock and a start-up hook, and then opens the runner. Step moves the clock and
 * has the runner do a frame, while the readers look at variables and pixels between steps. EndRun
 * undoes the redirections, and Stop also deletes the folder. The clock, the saved hook and the
 * saved environment are file-level variables shared by every harness object, so two must not run
 * together.
 */
#include "game/support/game_harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "archive/archive.h"
#include "doubles/frame_clock_double.h"
#include "game_link.h"
#include "gfx/display.h"
#include "gfx/png_golden.h"
#include "gfx/readback.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "platform/gamepad_sdl.h"
#include "input/io_state.h"
#include "input/gamepad.h"
#include "runner/main_loop.h"
#include "runner/startup.h"
#include "runtime/builtin.h"
#include "runtime/frame_clock.h"
#include "runtime/memory_manager.h"
#include "runtime/random.h"

// The archive the game's build assembles (game/CMakeLists.txt).
extern "C" uint8_t lumenar_carried_archive[];
// Marks the address one past the last byte; the archive's size is the distance between the two
// symbols.
extern "C" uint8_t lumenar_carried_archive_end[];

namespace gametest {

namespace fs = std::filesystem;

namespace {

constexpr int32_t kSeed = 20260101;
constexpr int32_t kSurfaceSize = 128;

// At file level because the clock replacement is a plain function pointer and cannot carry an
// object.
int64_t g_now = 0;
int64_t FakeNow() { return g_now; }

void (*g_realInitFunctions)() = nullptr;
BuiltinHandler g_realRandomize = nullptr;

// randomize as the runner has it, then the fixed seed: start-up's randomize leaves the generator
// where every test run finds it.
void SeededRandomize(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  if (g_realRandomize != nullptr) g_realRandomize(result, self, other, argc, args);
  // This holds for each later randomize call as well, not just the one at start-up: the generator
  // goes back to the same sequence.
  Random_Seed(kSeed);
}

// Stands in for the runner's own hook. The real hook runs first so that the lookup finds the
// builtins it registers. The old handler is read before the replacement goes in; the other way
// round, SeededRandomize would be saved as its own original and call itself without end.
void InitFunctionsThenSeed() {
  if (g_realInitFunctions != nullptr) g_realInitFunctions();
  int32_t id = -1;
  if (!BuiltinFunction_FindId("randomize", &id)) return;
  BuiltinFunction_GetInfo(id, nullptr, &g_realRandomize, nullptr, nullptr);
  BuiltinFunction_Replace("randomize", &SeededRandomize);
}

// Walks a table that ends with a null pointer. An unknown name gives null, which the callers turn
// into an undefined value or, for SetVar, into no effect.
const CompiledVariableRef* FindVariable(const char* name) {
  for (CompiledVariableRef* const* v = gamelink::Variables(); *v != nullptr; ++v) {
    if (std::string((*v)->name) == name) return *v;
  }
  return nullptr;
}

// Environment settings put back when the harness stops.
struct SavedEnv {
  std::string name;
  bool had;
  std::string value;
};
std::vector<SavedEnv> g_savedEnv;

void SetEnv(const char* name, const std::string& value) {
  const char* old = std::getenv(name);
  // The old value is copied into a string first, since setenv may invalidate the pointer getenv
  // returned.
  g_savedEnv.push_back({name, old != nullptr, old != nullptr ? old : ""});
  setenv(name, value.c_str(), 1);
}

void RestoreEnv() {
  // Newest first, so that a name set twice ends with its oldest value, the one from before the
  // harness.
  for (auto it = g_savedEnv.rbegin(); it != g_savedEnv.rend(); ++it) {
    if (it->had) {
      setenv(it->name.c_str(), it->value.c_str(), 1);
    } else {
      unsetenv(it->name.c_str());
    }
  }
  g_savedEnv.clear();
}

}  // namespace

GameHarness::~GameHarness() { Stop(); }

bool GameHarness::Start() {
  if (running_) return true;
  std::error_code ec;
  // A restart keeps the folders of the run before.
  if (root_.empty()) {
    root_ = (fs::temp_directory_path() / ("tarnwhistle_" + std::to_string(std::random_device{}()))).string();
  }
  programFolder_ = root_ + "/program";
  saveFolder_ = root_ + "/save";
  fs::create_directories(programFolder_ + "/music", ec);
  fs::create_directories(saveFolder_, ec);
  if (ec) {
    error_ = "cannot make " + root_ + ": " + ec.message();
    return false;
  }
  // The carried archive as the program folder's game file, beside the files the build bundles with
  // the program: the music and the room file.
  const std::string game = programFolder_ + "/tarnwhistle.win";
  {
    // The inner block closes the stream, so the whole archive is on disk before the runner opens
    // it.
    std::ofstream out(game, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(lumenar_carried_archive),
              static_cast<std::streamsize>(lumenar_carried_archive_end - lumenar_carried_archive));
  }
  for (const fs::directory_entry& e : fs::directory_iterator(LUMENAR_MUSIC_DIR, ec)) {
    // Overwriting matters on a restart, when the copies of the previous run are still there. An
    // error ends the loop and stays in ec, which skips the next copy and leads to the failure
    // branch.
    if (!fs::copy_file(e.path(), fs::path(programFolder_) / "music" / e.path().filename(),
                       fs::copy_options::overwrite_existing, ec)) {
      break;
    }
  }
  if (!ec) fs::copy_file(LUMENAR_EXPLORE_INI, fs::path(programFolder_) / "EXPLORE.ini", fs::copy_options::overwrite_existing, ec);
  if (ec) {
    // The message is built before remove_all reuses ec and clears the reason.
    error_ = "cannot fill the program folder " + programFolder_ + ": " + ec.message();
    fs::remove_all(root_, ec);
    root_.clear();
    return false;
  }

  // Set before the runner opens, because SDL reads its driver choice from the environment when it
  // initializes.
  SetEnv("XDG_DATA_HOME", saveFolder_);
  SetEnv("SDL_VIDEODRIVER", "offscreen");
  SetEnv("SDL_AUDIODRIVER", "dummy");
  g_now = 0;
  steps_ = 0;
  FrameClockDouble_Use(&FakeNow);

  std::vector<std::string> words = {"lumenar", "-game", game};
  words.insert(words.end(), extraArguments_.begin(), extraArguments_.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so words must not change from here on. The
  // closing null is not counted in the argument count, as for main.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Runner_Open(static_cast<int>(words.size()), argv.data(), &CompiledGameLink_Fill);
  g_realInitFunctions = g_ArchiveHooks.initFunctions;
  g_ArchiveHooks.initFunctions = &InitFunctionsThenSeed;

  game::CallRecording_Start();
  // Set before Runner_Begin so that a failed start still gets the full teardown: with it false,
  // EndRun would return at once and leave the clock, hook and environment replaced.
  running_ = true;
  const bool started = Runner_Begin();
  startupCalls_ = game::CallRecording_Stop();
  if (!started) {
    error_ = "the runner's start-up ended the run";
    Stop();
    return false;
  }
  // Frames follow the fake clock, not the room speed's wait.
  g_RunState.frameWaitOn = 0;
  // The runner's first frame pushes the frame state into the live one; done now, so input handed
  // in for the first step is not lost to it.
  IO_CopyLiveState();
  return true;
}

void GameHarness::Step(int32_t frames) {
  for (int32_t i = 0; i < frames && running_; ++i) {
    ++steps_;
    // Worked out from the step count, so rounding does not add up: steps 1, 2 and 3 give 16666,
    // 33333 and 50000, and step 60 gives exactly 1000000. Adding 16666 each time would reach only
    // 999960.
    g_now = steps_ * 1000000 / 60;
    Runner_Frame();
    // Inside the loop, so a key pressed before Step(3) is down for the first frame and up for the
    // other two.
    for (int32_t key : releaseAfterStep_) IO_LiveKeyUp(key, 0);
    releaseAfterStep_.clear();
  }
}

bool GameHarness::GameEnded() const { return running_ && g_RunState.running == 0; }

int GameHarness::Stop() {
  const int code = EndRun();
  std::error_code ec;
  // Also done when nothing is running; the exit code is then 0.
  if (!root_.empty()) fs::remove_all(root_, ec);
  root_.clear();
  return code;
}

bool GameHarness::Restart() {
  EndRun();
  return Start();
}

int GameHarness::EndRun() {
  if (!running_) return 0;
  // Cleared first, so a second call, such as the destructor's after Stop, does nothing.
  running_ = false;
  for (int32_t pad : pads_) PlatformPads_DetachVirtual(pad);
  pads_.clear();
  game::CallRecording_Stop();
  const int code = Runner_End();
  g_ArchiveHooks.initFunctions = g_realInitFunctions;
  FrameClockDouble_Use(nullptr);
  game::BindGameInstance(nullptr);
  RestoreEnv();
  return code;
}

void GameHarness::KeyDown(int32_t key) { IO_LiveKeyDown(key, 0, false); }
void GameHarness::KeyUp(int32_t key) { IO_LiveKeyUp(key, 0); }
void GameHarness::Press(int32_t key) {
  KeyDown(key);
  releaseAfterStep_.push_back(key);
}
void GameHarness::MouseAt(int32_t x, int32_t y) {
  // Remembered because button events carry a position too; before the first MouseAt it is (0, 0).
  mouseX_ = x;
  mouseY_ = y;
  IO_LiveMouseMove(x, y);
}
void GameHarness::MouseButton(int32_t button, bool down) {
  if (down) {
    IO_LiveMouseDown(button, mouseX_, mouseY_);
  } else {
    IO_LiveMouseUp(button, mouseX_, mouseY_);
  }
}

int32_t GameHarness::AttachPad() {
  const int32_t pad = PlatformPads_AttachVirtual(true, 6, 15, 0, 0x1111, 0x0001, "Harness pad");
  if (pad >= 0) {
    pads_.push_back(pad);
    Gamepads_DevicesChanged();
  }
  return pad;
}

int32_t GameHarness::AttachJoystick(int32_t buttons) {
  const int32_t stick = PlatformPads_AttachVirtual(false, 2, buttons, 0, 0x2222, 0x0002, "Harness joystick");
  if (stick >= 0) {
    pads_.push_back(stick);
    Gamepads_DevicesChanged();
  }
  return stick;
}

void GameHarness::Detach(int32_t device) {
  for (auto it = pads_.begin(); it != pads_.end(); ++it) {
    if (*it != device) continue;
    // Off the list, so EndRun does not detach it a second time. Erasing invalidates the iterator,
    // hence the return inside the loop. An id the harness did not attach is ignored.
    pads_.erase(it);
    PlatformPads_DetachVirtual(device);
    Gamepads_DevicesChanged();
    return;
  }
}

void GameHarness::PadButton(int32_t pad, int32_t button, bool down) { PlatformPads_SetVirtualButton(pad, button, down); }
void GameHarness::PadAxis(int32_t pad, int32_t axis, int32_t value) { PlatformPads_SetVirtualAxis(pad, axis, value); }

int64_t GameHarness::Now() const { return g_now; }

Value GameHarness::Var(const char* name) const {
  const CompiledVariableRef* ref = FindVariable(name);
  return ref != nullptr ? game::GetOn(game::GameInstance(), ref) : Value::Undefined();
}

Value GameHarness::Var(const char* name, int32_t index) const {
  const CompiledVariableRef* ref = FindVariable(name);
  return ref != nullptr ? gapi::InstanceGet(game::GameInstance(), ref->id, index) : Value::Undefined();
}

void GameHarness::SetVar(const char* name, const Value& value) {
  const CompiledVariableRef* ref = FindVariable(name);
  if (ref != nullptr) game::SetOn(game::GameInstance(), ref, value);
}

Value GameHarness::Global(const char* name) const {
  const CompiledVariableRef* ref = FindVariable(name);
  return ref != nullptr ? gapi::GlobalGet(ref->id) : Value::Undefined();
}

Value GameHarness::Call(int32_t script, std::initializer_list<Value> args) {
  gapi::Frame frame("game test", game::GameInstance(), game::GameInstance());
  std::vector<const Value*> pointers;
  // The addresses stay valid for the whole call, since the caller's argument list outlives it.
  for (const Value& v : args) pointers.push_back(&v);
  return game::CallScript(script, gamelink::ScriptName(script), static_cast<int32_t>(pointers.size()),
                          pointers.data());
}

void GameHarness::RecordCalls() { game::CallRecording_Start(); }
std::vector<game::CallRecord> GameHarness::TakeCalls() { return game::CallRecording_Stop(); }

std::vector<uint32_t> GameHarness::SurfacePixels() const {
  const int32_t id = Var("surface").Int();
  if (!Surface_Exists(id)) return {};
  DeviceTexture* texture = Texture_GetDeviceTexture(Surface_GetTexture(id));
  uint32_t* block = texture != nullptr ? Graphics_Texture_ReadPixels(texture, 0, 0, kSurfaceSize, kSurfaceSize) : nullptr;
  if (block == nullptr) return {};
  // Copied out because the block belongs to the caller of the read and has to be released with
  // Memory_Free.
  std::vector<uint32_t> pixels(block, block + kSurfaceSize * kSurfaceSize);
  Memory_Free(block);
  return pixels;
}

std::string GameHarness::SurfaceMatchesGolden(const std::string& name) const {
  GoldenImage image;
  image.width = kSurfaceSize;
  image.height = kSurfaceSize;
  image.pixels = SurfacePixels();
  if (image.pixels.empty()) return "the render surface does not exist";
  return Golden_Compare(name, image);
}

std::vector<uint32_t> GameHarness::WindowPixels(int32_t* width, int32_t* height) const {
  int32_t w = g_Display.backWidth, h = g_Display.backHeight;
  // The read writes the size it delivered back into w and h, and the copy below relies on that
  // size, not on the requested one. On failure the caller's width and height stay untouched.
  uint32_t* block = Graphics_Screen_ReadPixels(w, h, 0, 0, &w, &h);
  if (block == nullptr) return {};
  std::vector<uint32_t> pixels(block, block + static_cast<size_t>(w) * static_cast<size_t>(h));
  Memory_Free(block);
  *width = w;
  *height = h;
  return pixels;
}

std::string GameHarness::WindowMatchesGolden(const std::string& name) const {
  GoldenImage image;
  image.pixels = WindowPixels(&image.width, &image.height);
  if (image.pixels.empty()) return "the window cannot be read";
  return Golden_Compare(name, image);
}

}  // namespace gametest
