// Text search builtins on 1 MB against the same search with std::string, side by side: string_pos
// of a word near the end, string_count of a frequent word, string_replace_all of it. Each text is
// measured in ASCII and with a two-byte character in every eight.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/builtin.h"
#include "runtime/string_builtins.h"
#include "runtime/value.h"

namespace {

// Runs three searches over a cached text of just under 1 MB, once through the runtime's builtin
// call path and once as plain std::string code. Each builtin benchmark looks up its function id
// and builds its argument values before the timed loop, so the loop holds only the call, reading
// the result and freeing it. The argument values are reused by every iteration and freed after the
// loop. The std::string versions use only the ASCII text, so compare them with the ASCII builtins.
constexpr size_t kBytes = size_t{1} << 20;

// The caller owns the returned value and must pass it to Value_Free.
RValue Text(const std::string& t) {
  RValue v;
  Value_Clear(&v);
  Value_SetString(&v, t.c_str());
  return v;
}

// Registration sits in a static initialiser, so it runs on the first lookup only, however many
// benchmarks ask for an id.
int32_t Builtin(const char* name) {
  static bool registered = [] {
    String_RegisterFunctions();
    return true;
  }();
  (void)registered;
  int32_t id = -1;
  BuiltinFunction_FindId(name, &id);
  return id;
}

// About 1 MB of words separated by spaces; "needle" occurs once, 64 bytes before the end.
const std::string& Haystack(bool ascii) {
  static const auto make = [](bool a) {
    std::string t;
    const char* words[] = {"alpha", "beta", "gamma", "delta", "the", "quick", "brown", "fox"};
    // Eight ASCII words and their spaces take 43 bytes, so 24,382 full rounds give 1,048,426
    // bytes; four more words reach 1,048,449 and end the loop. "the" therefore occurs 24,382
    // times.
    for (size_t i = 0; t.size() < kBytes - 128; ++i) {
      t += words[i % 8];
      t += (!a && i % 8 == 3) ? "\xC3\xA9 " : " ";
    }
    t += "needle";
    t.append(58, 'z');
    return t;
  };
  // Both texts are built on the first call, whichever is asked for, and live until exit, so the
  // returned reference stays valid.
  static const std::string asciiText = make(true);
  static const std::string utf8Text = make(false);
  return ascii ? asciiText : utf8Text;
}

// A null c means a two-argument call: the array still has three entries, but the count passed is
// 2.
double CallNumber(int32_t index, RValue* a, RValue* b, RValue* c) {
  RValue result;
  Value_Clear(&result);
  RValue* args[] = {a, b, c};
  Code_CallBuiltin(nullptr, nullptr, &result, c != nullptr ? 3 : 2, index, args);
  // A string result is reduced to its length, so it can be freed here and callers have nothing to
  // release.
  const double d = result.Kind() == VALUE_REAL ? result.real : static_cast<double>(result.str->m_length);
  Value_Free(&result);
  return d;
}

void Pos(benchmark::State& state, bool ascii) {
  const int32_t pos = Builtin("string_pos");
  RValue text = Text(Haystack(ascii));
  RValue needle = Text("needle");
  // string_pos and string_count take the searched word first; string_replace_all takes the text
  // first.
  for (auto _ : state) benchmark::DoNotOptimize(CallNumber(pos, &needle, &text, nullptr));
  Value_Free(&text);
  Value_Free(&needle);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
void BM_StringPos(benchmark::State& state) { Pos(state, true); }
void BM_StringPosUtf8(benchmark::State& state) { Pos(state, false); }
BENCHMARK(BM_StringPos)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringPosUtf8)->Unit(benchmark::kMicrosecond);

void BM_StdStringFind(benchmark::State& state) {
  const std::string& text = Haystack(true);
  for (auto _ : state) benchmark::DoNotOptimize(text.find("needle"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_StdStringFind)->Unit(benchmark::kMicrosecond);

void Count(benchmark::State& state, bool ascii) {
  const int32_t count = Builtin("string_count");
  RValue text = Text(Haystack(ascii));
  RValue word = Text("the");
  for (auto _ : state) benchmark::DoNotOptimize(CallNumber(count, &word, &text, nullptr));
  Value_Free(&text);
  Value_Free(&word);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
void BM_StringCount(benchmark::State& state) { Count(state, true); }
void BM_StringCountUtf8(benchmark::State& state) { Count(state, false); }
BENCHMARK(BM_StringCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringCountUtf8)->Unit(benchmark::kMicrosecond);

// Overlapping occurrences, as string_count counts them.
void BM_StdStringCount(benchmark::State& state) {
  const std::string& text = Haystack(true);
  for (auto _ : state) {
    size_t n = 0;
    // "the" cannot overlap itself, so stepping by one byte finds the same matches as stepping by
    // three.
    for (size_t at = text.find("the"); at != std::string::npos; at = text.find("the", at + 1)) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_StdStringCount)->Unit(benchmark::kMicrosecond);

void ReplaceAll(benchmark::State& state, bool ascii) {
  const int32_t replace = Builtin("string_replace_all");
  RValue text = Text(Haystack(ascii));
  RValue word = Text("the");
  RValue with = Text("a");
  for (auto _ : state) benchmark::DoNotOptimize(CallNumber(replace, &text, &word, &with));
  Value_Free(&text);
  Value_Free(&word);
  Value_Free(&with);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
void BM_StringReplaceAll(benchmark::State& state) { ReplaceAll(state, true); }
void BM_StringReplaceAllUtf8(benchmark::State& state) { ReplaceAll(state, false); }
BENCHMARK(BM_StringReplaceAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringReplaceAllUtf8)->Unit(benchmark::kMicrosecond);

// The same result built into a new std::string.
void BM_StdStringReplaceAll(benchmark::State& state) {
  const std::string& text = Haystack(true);
  for (auto _ : state) {
    std::string out;
    // Each replacement shortens the text by two bytes, so this capacity is enough and the appends
    // never reallocate.
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at = text.find("the"); at != std::string::npos; at = text.find("the", from)) {
      out.append(text, from, at - from);
      out += "a";
      from = at + 3;
    }
    // Copies what follows the last match, or the whole text if there was none.
    out.append(text, from, std::string::npos);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_StdStringReplaceAll)->Unit(benchmark::kMicrosecond);

}  // namespace
