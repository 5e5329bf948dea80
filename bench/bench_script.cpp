// The cost of calling a script of the compiled game by index, next to a direct call of its function
// and the other two ways scripts are run (with an argument array, and through script_execute).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "runtime/builtin.h"
#include "runtime/code.h"
#include "runtime/compiled_game.h"
#include "runtime/script.h"
#include "runtime/value.h"

namespace {

// The body is empty and leaves the result as it was, so the time of each benchmark below is the
// cost of reaching the function.
void rzl_Script_scr_empty(CInstance*, CInstance*, RValue*, int32_t, RValue**) {}

// Position 0 here is the code index that the SCPT record built in LoadGame names, so both must
// change together if entries are added.
const CompiledFunction kFunctions[] = {{"rzl_Script_scr_empty", &rzl_Script_scr_empty}};

RValue Number(double d) {
  RValue v;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

// Appends the value low byte first: 0x00000112 becomes 12 01 00 00.
void Put32(std::vector<uint8_t>& image, uint32_t value) {
  for (int i = 0; i < 4; ++i) image.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Loads the one-script game once: link, SCPT chunk {scr_empty -> code index 0}, prepare.
int32_t LoadGame() {
  static std::vector<uint8_t> image;
  static int32_t scriptIndex = [] {
    CompiledGameLink_Load([](CompiledGameLink* link) {
      CompiledGameLink_Fill(link);
      return true;
    });
    Script_AddResourceRows();
    // Offsets count from the start of the image. After this 8-byte header the name lies at 8, its
    // nine characters and terminator end at 18 where the record starts, and the chunk body follows
    // at 26. Offsets are kept, not pointers, because push_back can move the bytes.
    image = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    const auto name = static_cast<uint32_t>(image.size());
    for (const char* p = "scr_empty"; *p != '\0'; ++p) image.push_back(static_cast<uint8_t>(*p));
    image.push_back(0);
    const auto record = static_cast<uint32_t>(image.size());
    Put32(image, name);
    Put32(image, 0);
    const auto chunk = static_cast<uint32_t>(image.size());
    Put32(image, 1);
    Put32(image, record);
    Script_ReadChunk(image.data() + chunk, image.data(), image.size());
    Script_Prepare();
    return Script_IndexOf("scr_empty");
  }();
  return scriptIndex;
}

void BM_DirectCall(benchmark::State& state) {
  LoadGame();
  // The volatile pointer is read again on each pass, so the compiler cannot inline the empty body
  // and remove the call.
  CompiledScriptFn volatile fn = kFunctions[0].script;
  RValue result = Number(0);
  for (auto _ : state) {
    fn(nullptr, nullptr, &result, 0, nullptr);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DirectCall);

void BM_ScriptCallByIndex(benchmark::State& state) {
  const int32_t index = LoadGame();
  RValue result = Number(0);
  for (auto _ : state) {
    Script_CallByIndex(nullptr, nullptr, &result, 0, index, nullptr);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ScriptCallByIndex);

void BM_ScriptRunWithArgs(benchmark::State& state) {
  const int32_t index = LoadGame();
  RValue args[2];
  RValue result = Number(0);
  for (auto _ : state) {
    // Both arguments are written anew inside the timed loop, so their cost is part of the figure.
    args[0] = Number(1);
    args[1] = Number(2);
    Script_RunWithArgs(index, nullptr, nullptr, 2, &result, {2, args});
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ScriptRunWithArgs);

void BM_ScriptExecuteBuiltin(benchmark::State& state) {
  const int32_t index = LoadGame();
  int32_t id = -1;
  // The name is looked up once, outside the timing.
  BuiltinFunction_FindId("script_execute", &id);
  // The script index travels as a real in the first argument; a and b follow it, which makes the
  // count 3.
  RValue script = Number(index);
  RValue a = Number(1);
  RValue b = Number(2);
  RValue* args[] = {&script, &a, &b};
  RValue result = Number(0);
  for (auto _ : state) {
    Code_CallBuiltin(nullptr, nullptr, &result, 3, id, args);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ScriptExecuteBuiltin);

}  // namespace

// The one compiled game of this program.
void CompiledGameLink_Fill(CompiledGameLink* link) {
  // The count must equal the number of entries in kFunctions.
  link->functionCount = 1;
  link->functions = kFunctions;
}
