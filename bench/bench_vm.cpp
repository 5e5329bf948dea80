// Recursive fib(24) three ways: as bytecode in the interpreter, as the compiled game's code would
// be written (values, script calls by index), and by Debian's lua5.4 in a process of its own, which
// times its own runs so that starting it is not counted; and a loop of 10^7 additions over two
// locals, as bytecode and in lua5.4. Compare takes the bytecode and Lua in turns for several rounds
// and prints medians, ranges and the machine's load (pin it: taskset -c 2,3):
//   bench_vm --benchmark_filter=Compare
#include <benchmark/benchmark.h>

#include <ctime>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/subsystem_loader.h"
#include "runtime/builtin_kit.h"
#include "runtime/code.h"
#include "runtime/game_api.h"
#include "runtime/memory_manager.h"
#include "runtime/script.h"
#include "runtime/value.h"
#include "support/rounds.h"
#include "tools/vmasm.h"
#include "vm/vm.h"
#include "vm/vm_install.h"

namespace {

constexpr int32_t kN = 24;
constexpr double kFib24 = 46368;

// fib(n): n below 2 is itself, else fib(n - 1) + fib(n - 2); "main" calls it with kN.
const char* const kProgram = R"(
.code main
push.d 24
conv.d.v
call.i fib 1
ret.v
.code fib args=1
push.v arg.#0
push.d 2
set.d.v 1
bf recurse
push.v arg.#0
ret.v
recurse:
push.v arg.#0
push.d 1
sub.d.v
call.i fib 1
push.v arg.#0
push.d 2
sub.d.v
call.i fib 1
add.v.v
ret.v
.script fib fib
.code loop locals=2
push.d 0
conv.d.v
pop.v.v local.#100000
push.d 0
conv.d.v
pop.v.v local.#100001
top:
push.v local.#100001
push.i 10000000
set.i.v 1
bf done
push.v local.#100000
push.v local.#100001
add.v.v
pop.v.v local.#100000
push.v local.#100001
pushi.e 1
add.i.v
pop.v.v local.#100001
b top
done:
push.v local.#100000
ret.v
)";

// The loop's sum: 0 + 1 + ... + (10^7 - 1).
constexpr double kLoopSum = 49999995000000.0;

// The same function as compiled game code: values, the comparison epsilon, calls by script index.
void rzl_Script_fib(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) {
  gapi::Frame frame("rzl_Script_fib", self, other);
  const gapi::Value n = argc > 0 ? gapi::Value(*args[0]) : gapi::Value();
  if (gapi::Less(n.Real(), 2)) {
    gapi::SetResult(result, n);
    return;
  }
  const gapi::Value a(n.Real() - 1);
  const gapi::Value b(n.Real() - 2);
  const gapi::Value* first[] = {&a};
  const gapi::Value* second[] = {&b};
  const gapi::Value sum(gapi::CallScript(0, 1, first).Real() + gapi::CallScript(0, 1, second).Real());
  gapi::SetResult(result, sum);
}

const CompiledFunction kFib = {"rzl_Script_fib", &rzl_Script_fib};

struct Game {
  std::vector<std::unique_ptr<CCode>> units;
  std::unique_ptr<CScript> script;
  CScript* scripts[1] = {nullptr};
  char name[4] = "fib";
  char* names[1] = {name};
};

// One script, fib, with both forms: its bytecode unit and its compiled function.
Game& Load() {
  static Game* game = [] {
    auto* g = new Game;
    Subsystem_Load(kVMSubsystem);
    vmasm::Program program;
    std::string error;
    if (!vmasm::Assemble(kProgram, &program, &error)) {
      std::fprintf(stderr, "bench_vm: %s\n", error.c_str());
      std::exit(1);
    }
    for (const vmasm::Unit& u : program.units) {
      auto unit = std::make_unique<CCode>(-1, 0);
      auto* buffer = new VMBuffer;
      buffer->m_size = static_cast<int32_t>(u.words.size() * 4);
      buffer->m_code = static_cast<uint8_t*>(Memory_Alloc(u.words.size() * 4));
      std::memcpy(buffer->m_code, u.words.data(), u.words.size() * 4);
      buffer->m_locals = u.locals;
      buffer->m_arguments = u.arguments;
      unit->m_bytecode = buffer;
      unit->m_name = u.name == "main" ? "main" : u.name == "loop" ? "loop" : "fib";
      unit->m_argumentCount = u.arguments & 0x1FFF;
      unit->m_localCount = u.locals;
      g->units.push_back(std::move(unit));
    }
    g->script = std::make_unique<CScript>();
    g->script->m_code = g->units[1].get();
    g->script->m_compiled = &kFib;
    g->script->m_codeIndex = 0;
    g->script->m_name = "fib";
    g->scripts[0] = g->script.get();
    ScriptTable.scripts = g->scripts;
    ScriptTable.names = g->names;
    ScriptTable.count = 1;
    return g;
  }();
  return *game;
}

void BM_FibBytecode(benchmark::State& state) {
  Game& game = Load();
  RValue result;
  Value_Clear(&result);
  for (auto _ : state) {
    VM_ExecuteCode(game.units[0].get(), nullptr, nullptr, &result, nullptr, 0, nullptr, nullptr);
    benchmark::DoNotOptimize(result);
  }
  if (result.Kind() != VALUE_REAL || result.real != kFib24) state.SkipWithError("fib(24) came out wrong");
}
BENCHMARK(BM_FibBytecode)->Unit(benchmark::kMillisecond);

void BM_FibCompiledCode(benchmark::State& state) {
  Load();
  double answer = 0;
  for (auto _ : state) {
    const gapi::Value n(kN);
    const gapi::Value* args[] = {&n};
    answer = gapi::CallScript(0, 1, args).Real();
    benchmark::DoNotOptimize(answer);
  }
  if (answer != kFib24) state.SkipWithError("fib(24) came out wrong");
}
BENCHMARK(BM_FibCompiledCode)->Unit(benchmark::kMillisecond);

RZL_BUILTIN(BenchTwoNumbers) { Result_Real(result, Arg_GetReal(args, 0) * 0.5 + Arg_GetReal(args, 1)); }

bool ResolveBuiltin(const char* name, int32_t* index) { return BuiltinFunction_FindId(name, index); }

// A unit of 100 calls of a two-number builtin from bytecode (arguments pushed, result dropped);
// the time is per call.
void BM_BuiltinCallBytecode(benchmark::State& state) {
  Load();
  BuiltinFunction_Add("bench_vm_two_numbers", &BenchTwoNumbers, 2, 0);
  std::string text = ".code calls\n";
  for (int i = 0; i < 100; ++i) text += "push.d 3\nconv.d.v\npush.d 4\nconv.d.v\ncall.i bench_vm_two_numbers 2\npopz.v\n";
  text += "exit\n";
  vmasm::Program program;
  std::string error;
  if (!vmasm::Assemble(text, &program, &error) || !vmasm::ResolveFunctions(&program.units[0], &ResolveBuiltin, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const vmasm::Unit& u = program.units[0];
  CCode unit(-1, 0);
  auto* buffer = new VMBuffer;
  buffer->m_size = static_cast<int32_t>(u.words.size() * 4);
  buffer->m_code = static_cast<uint8_t*>(Memory_Alloc(u.words.size() * 4));
  std::memcpy(buffer->m_code, u.words.data(), u.words.size() * 4);
  unit.m_bytecode = buffer;
  unit.m_name = "calls";
  RValue result;
  Value_Clear(&result);
  for (auto _ : state) {
    VM_ExecuteCode(&unit, nullptr, nullptr, &result, nullptr, 0, nullptr, nullptr);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * 100);
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 100, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuiltinCallBytecode);

// Each iteration asks a lua5.4 process for one timed run of fib(24) after a warm-up run.
void BM_FibLua(benchmark::State& state) {
  const char* command =
      "lua5.4 -e 'local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
      "fib(24) local t = os.clock() local r = fib(24) io.write(string.format(\"%.9f %d\", os.clock() - t, r))' "
      "2>/dev/null";
  for (auto _ : state) {
    FILE* lua = popen(command, "r");
    double seconds = -1;
    long answer = 0;
    if (lua == nullptr || std::fscanf(lua, "%lf %ld", &seconds, &answer) != 2 || answer != 46368) {
      if (lua != nullptr) pclose(lua);
      state.SkipWithError("lua5.4 did not run (is the package installed?)");
      break;
    }
    pclose(lua);
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_FibLua)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Processor seconds, as lua5.4's os.clock counts them: a busy machine's waits count for neither.
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Seconds of one run of the bytecode loop.
double LoopBytecodeSeconds() {
  Game& game = Load();
  RValue result;
  Value_Clear(&result);
  const double start = CpuSeconds();
  VM_ExecuteCode(game.units[2].get(), nullptr, nullptr, &result, nullptr, 0, nullptr, nullptr);
  const double took = CpuSeconds() - start;
  return result.Kind() == VALUE_REAL && result.real == kLoopSum ? took : -1;
}

double FibBytecodeSeconds() {
  Game& game = Load();
  RValue result;
  Value_Clear(&result);
  const double start = CpuSeconds();
  VM_ExecuteCode(game.units[0].get(), nullptr, nullptr, &result, nullptr, 0, nullptr, nullptr);
  const double took = CpuSeconds() - start;
  return result.Kind() == VALUE_REAL && result.real == kFib24 ? took : -1;
}

// Seconds lua5.4 reports for one timed run of `body` after a warm-up run; -1 when it did not run
// or printed another answer.
double LuaSeconds(const char* body, long expected) {
  const std::string command = std::string("lua5.4 -e 'local function run() ") + body +
                              " end run() local t = os.clock() local r = run() "
                              "io.write(string.format(\"%.9f %d\", os.clock() - t, r))' 2>/dev/null";
  FILE* lua = popen(command.c_str(), "r");
  if (lua == nullptr) return -1;
  double seconds = -1;
  long answer = 0;
  const bool read = std::fscanf(lua, "%lf %ld", &seconds, &answer) == 2;
  pclose(lua);
  return read && answer == expected ? seconds : -1;
}

const char* const kLuaFib =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(24)";
const char* const kLuaLoop = "local s, i = 0, 0 while i < 10000000 do s = s + i i = i + 1 end return s";

void BM_LoopBytecode(benchmark::State& state) {
  for (auto _ : state) {
    const double seconds = LoopBytecodeSeconds();
    if (seconds < 0) {
      state.SkipWithError("the loop came out wrong");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_LoopBytecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoopLua(benchmark::State& state) {
  for (auto _ : state) {
    const double seconds = LuaSeconds(kLuaLoop, 49999995000000L);
    if (seconds < 0) {
      state.SkipWithError("lua5.4 did not run (is the package installed?)");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_LoopLua)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Each pair in turns for nine rounds; the ratio is the bytecode's time over Lua's per round.
void BM_Compare(benchmark::State& state) {
  constexpr int kRounds = 9;
  const double loadBefore = LoadAverage();
  PairRounds fib{}, loop{};
  bool failed = false;
  auto checked = [&failed](double seconds) {
    failed = failed || seconds < 0;
    return seconds * 1e3;
  };
  for (auto _ : state) {
    fib = MeasureInTurns(
        kRounds, [&] { return checked(FibBytecodeSeconds()); }, [&] { return checked(LuaSeconds(kLuaFib, 46368)); });
    loop = MeasureInTurns(
        kRounds, [&] { return checked(LoopBytecodeSeconds()); },
        [&] { return checked(LuaSeconds(kLuaLoop, 49999995000000L)); });
  }
  if (failed) {
    state.SkipWithError("a run came out wrong (is lua5.4 installed?)");
    return;
  }
  PrintPairHeader("ms, median [min-max]", "bytecode", "lua5.4");
  PrintPair("fib(24)", fib);
  PrintPair("10^7 additions over locals", loop);
  std::printf("%d rounds; processor time; load average (1 min) before %.2f, after %.2f\n", kRounds, loadBefore,
              LoadAverage());
  state.counters["ratio fib"] = fib.ratio.median;
  state.counters["ratio loop"] = loop.ratio.median;
}
BENCHMARK(BM_Compare)->Name("Compare")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
