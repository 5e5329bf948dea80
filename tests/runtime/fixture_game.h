// Test support: a tiny compiled game linked into the runtime test program. It is the program's one
// definition of CompiledGameLink_Fill; other tests of this program use it rather than defining
// their own.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/code.h"
#include "runtime/compiled_game.h"
#include "runtime/value.h"

namespace fixture {

// Code indices of the game's compiled functions.
constexpr int32_t kScrSum = 0;       // result := the sum of the arguments as numbers
constexpr int32_t kScrArgCount = 1;  // result := CurrentArgumentCount
constexpr int32_t kScrGetName = 2;   // result := script_get_name (argument 0) through its bound reference
constexpr int32_t kScrEmpty = 3;     // does nothing
constexpr int32_t kObjGameStep = 4;  // event: records self and other
constexpr int32_t kFunctionCount = 5;

// What the game's functions saw, oldest call first.
struct Call {
  int32_t code;
  CInstance* self;
  CInstance* other;
  int32_t argc;            // -1 for an event
  int32_t currentCount;    // CurrentArgumentCount during the call
  std::vector<double> args;  // numeric arguments as read through args
};
std::vector<Call>& Calls();

// The game's variable records (users first, then builtins) and builtin references.
extern CompiledVariableRef kVarScore, kVarLives, kVarName, kVarX, kVarArgumentCount;
extern CompiledBuiltinRef kRefScriptGetName, kRefScriptExecute, kRefScrSum;
extern const CompiledFunction kFunctions[kFunctionCount];

// Resets the records' ids to what the game writes before the runner binds them.
void ResetRecords();

// Builds an archive image piece by piece. Offset 0 is never a text: the image starts with a header.
class ImageBuilder {
 public:
  ImageBuilder();
  uint32_t U32(uint32_t value);      // returns the offset written
  uint32_t Text(const char* text);   // NUL-terminated; returns its offset
  uint32_t Record(uint32_t first, uint32_t second) {
    const uint32_t at = U32(first);
    U32(second);
    return at;
  }
  // A SCPT chunk {count, offsets}; returns its offset.
  uint32_t ScriptChunk(const std::vector<uint32_t>& recordOffsets);
  void Patch(uint32_t offset, uint32_t value);
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The game's scripts, in code-index order: scr_sum, scr_arg_count, scr_get_name, scr_empty.
constexpr int32_t kScriptCount = 4;

// While alive, the fixture game is loaded as the runner loads a game: the script builtins and the
// builtin variables x and argument_count registered, the link loaded and its names registered, the
// SCPT chunk read, the link bound and the scripts prepared. Everything is torn down afterwards.
class LoadedGame {
 public:
  LoadedGame();
  ~LoadedGame();
  LoadedGame(const LoadedGame&) = delete;
  LoadedGame& operator=(const LoadedGame&) = delete;

 private:
  GameCodeInfo savedGameCode_;
  std::vector<uint8_t> image_;  // the script names point into it
};

}  // namespace fixture
