// Growth with size of the operations a game repeats on one structure, string or buffer: each
// benchmark runs at sizes 10^3 .. 10^6 (or the sizes noted) and reports the time per item, which
// stays flat when the cost is linear. All of them call the builtins as compiled code does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/buffer_table.h"
#include "data/ds_builtins.h"
#include "runtime/builtin.h"
#include "runtime/string_builtins.h"
#include "runtime/operators.h"
#include "runtime/value.h"

namespace {

RValue Text(const char* t) {
  RValue v;
  Value_Clear(&v);
  Value_SetString(&v, t);
  return v;
}

// Builtins by name, registered once.
int32_t Builtin(const char* name) {
  static bool registered = [] {
    Ds_RegisterFunctions();
    Buffer_RegisterFunctions();
    String_RegisterFunctions();
    return true;
  }();
  (void)registered;
  int32_t id = -1;
  BuiltinFunction_FindId(name, &id);
  return id;
}

// Calls a builtin; the result is released unless the caller keeps it.
struct Call {
  int32_t index;
  explicit Call(const char* name) : index(Builtin(name)) {}
  RValue operator()(std::initializer_list<RValue*> args) const {
    RValue result = Value_Real(0);
    Code_CallBuiltin(nullptr, nullptr, &result, static_cast<int32_t>(args.size()), index,
                     const_cast<RValue**>(args.begin()));
    return result;
  }
  double Number(std::initializer_list<RValue*> args) const {
    RValue r = (*this)(args);
    const double d = r.real;
    Value_Free(&r);
    return d;
  }
};

void Sizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);
}

// ---------------------------------------------------------------------------------------------
// Lists

// One push and one pop at the end of a list of n values.
void BM_ListPushPopAtEnd(benchmark::State& state) {
  const Call create("ds_list_create"), destroy("ds_list_destroy"), add("ds_list_add"), size("ds_list_size"),
      insert("ds_list_insert"), del("ds_list_delete");
  RValue id = Value_Real(create.Number({}));
  RValue v = Value_Real(1);
  for (int64_t i = 0; i < state.range(0); ++i) add({&id, &v});
  for (auto _ : state) {
    RValue at = Value_Real(size.Number({&id}));
    insert({&id, &at, &v});
    del({&id, &at});
  }
  destroy({&id});
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListPushPopAtEnd)->RangeMultiplier(10)->Range(1000, 1000000);

// A list of n values built with ds_list_insert at its size (or ds_list_set), then destroyed.
void BuildList(benchmark::State& state, const char* how) {
  const Call create("ds_list_create"), destroy("ds_list_destroy"), put(how);
  const int64_t n = state.range(0);
  RValue v = Value_Real(2);
  for (auto _ : state) {
    RValue id = Value_Real(create.Number({}));
    for (int64_t i = 0; i < n; ++i) {
      RValue at = Value_Real(static_cast<double>(i));
      put({&id, &at, &v});
    }
    destroy({&id});
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}
void BM_ListBuildByInsertAtSize(benchmark::State& state) { BuildList(state, "ds_list_insert"); }
void BM_ListBuildBySetAtSize(benchmark::State& state) { BuildList(state, "ds_list_set"); }
BENCHMARK(BM_ListBuildByInsertAtSize)->Apply(Sizes);
BENCHMARK(BM_ListBuildBySetAtSize)->Apply(Sizes);

// n values pushed into a new structure with one builtin, then the structure destroyed.
void Fill(benchmark::State& state, const char* createName, const char* push, const char* destroyName, bool priority) {
  const Call create(createName), destroy(destroyName), put(push);
  const int64_t n = state.range(0);
  for (auto _ : state) {
    RValue id = Value_Real(create.Number({}));
    for (int64_t i = 0; i < n; ++i) {
      RValue v = Value_Real(static_cast<double>(i));
      if (priority) {
        put({&id, &v, &v});
      } else {
        put({&id, &v});
      }
    }
    destroy({&id});
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}
void BM_StackPush(benchmark::State& state) { Fill(state, "ds_stack_create", "ds_stack_push", "ds_stack_destroy", false); }
void BM_QueueEnqueue(benchmark::State& state) {
  Fill(state, "ds_queue_create", "ds_queue_enqueue", "ds_queue_destroy", false);
}
void BM_PriorityAdd(benchmark::State& state) {
  Fill(state, "ds_priority_create", "ds_priority_add", "ds_priority_destroy", true);
}
BENCHMARK(BM_StackPush)->Apply(Sizes);

// The same growth in a std::vector of 16-byte values: what the memory system alone costs (fresh
// pages of large blocks dominate at 10^6 on some machines).
void BM_StdVectorPush(benchmark::State& state) {
  struct Slot {
    double d;
    uint64_t kind;
  };
  const int64_t n = state.range(0);
  for (auto _ : state) {
    std::vector<Slot> v;
    for (int64_t i = 0; i < n; ++i) v.push_back(Slot{static_cast<double>(i), 0});
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_StdVectorPush)->Apply(Sizes);
BENCHMARK(BM_QueueEnqueue)->Apply(Sizes);
BENCHMARK(BM_PriorityAdd)->Apply(Sizes);

// ---------------------------------------------------------------------------------------------
// Priority queues: n adds with many tied priorities, then delete until empty.

void DrainPriority(benchmark::State& state, const char* deleteName) {
  const Call create("ds_priority_create"), destroy("ds_priority_destroy"), add("ds_priority_add"), del(deleteName);
  const int64_t n = state.range(0);
  std::mt19937 rng(11);
  std::vector<double> priorities(static_cast<size_t>(n));
  for (double& p : priorities) p = static_cast<double>(rng() % static_cast<uint32_t>(n / 4 + 1));
  double check = 0;
  for (auto _ : state) {
    RValue id = Value_Real(create.Number({}));
    for (int64_t i = 0; i < n; ++i) {
      RValue v = Value_Real(static_cast<double>(i));
      RValue p = Value_Real(priorities[static_cast<size_t>(i)]);
      add({&id, &v, &p});
    }
    for (int64_t i = 0; i < n; ++i) check += del.Number({&id});
    destroy({&id});
  }
  benchmark::DoNotOptimize(check);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}
void BM_PriorityDeleteMinUntilEmpty(benchmark::State& state) { DrainPriority(state, "ds_priority_delete_min"); }
void BM_PriorityDeleteMaxUntilEmpty(benchmark::State& state) { DrainPriority(state, "ds_priority_delete_max"); }
BENCHMARK(BM_PriorityDeleteMinUntilEmpty)->Apply(Sizes);
BENCHMARK(BM_PriorityDeleteMaxUntilEmpty)->Apply(Sizes);

// ---------------------------------------------------------------------------------------------
// Maps: a whole walk with find_first / find_next (or find_last / find_previous).

void WalkMap(benchmark::State& state, bool numbers, bool backwards) {
  const Call create("ds_map_create"), destroy("ds_map_destroy"), add("ds_map_add"),
      first(backwards ? "ds_map_find_last" : "ds_map_find_first"),
      next(backwards ? "ds_map_find_previous" : "ds_map_find_next");
  const int64_t n = state.range(0);
  RValue id = Value_Real(create.Number({}));
  RValue one = Value_Real(1);
  for (int64_t i = 0; i < n; ++i) {
    RValue key = numbers ? Value_Real(static_cast<double>(i) * 1.5) : Text(("key" + std::to_string(i)).c_str());
    add({&id, &key, &one});
    Value_Free(&key);
  }
  int64_t visited = 0;
  for (auto _ : state) {
    RValue key = first({&id});
    while (key.Kind() != VALUE_UNDEFINED) {
      ++visited;
      RValue following = next({&id, &key});
      Value_Free(&key);
      key = following;
    }
  }
  destroy({&id});
  benchmark::DoNotOptimize(visited);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}
void BM_MapWalkNumberKeys(benchmark::State& state) { WalkMap(state, true, false); }
void BM_MapWalkNumberKeysBackwards(benchmark::State& state) { WalkMap(state, true, true); }
void BM_MapWalkStringKeys(benchmark::State& state) { WalkMap(state, false, false); }
BENCHMARK(BM_MapWalkNumberKeys)->Apply(Sizes);
BENCHMARK(BM_MapWalkNumberKeysBackwards)->Apply(Sizes);
BENCHMARK(BM_MapWalkStringKeys)->Apply(Sizes);

// ---------------------------------------------------------------------------------------------
// Buffers: a grow buffer built from 4 KB pieces with buffer_copy at its end. Sizes in KB.

void BM_BufferCopyAppend(benchmark::State& state) {
  const Call create("buffer_create"), del("buffer_delete"), copy("buffer_copy"), size("buffer_get_size");
  const int64_t pieces = state.range(0) / 4;
  RValue pieceSize = Value_Real(4096), fixed = Value_Real(0), grow = Value_Real(1);
  RValue one = Value_Real(1), zero = Value_Real(0);
  RValue source = Value_Real(create.Number({&pieceSize, &fixed, &one}));
  for (auto _ : state) {
    RValue target = Value_Real(create.Number({&one, &grow, &one}));
    RValue end = Value_Real(0);
    for (int64_t i = 0; i < pieces; ++i) {
      copy({&source, &zero, &pieceSize, &target, &end});
      end.real += 4096;
    }
    benchmark::DoNotOptimize(size.Number({&target}));
    del({&target});
  }
  del({&source});
  state.SetBytesProcessed(state.iterations() * pieces * 4096);
  state.SetComplexityN(pieces);
}
// The same bytes appended to a std::vector.
void BM_StdVectorAppend4KB(benchmark::State& state) {
  const int64_t pieces = state.range(0) / 4;
  const std::vector<uint8_t> piece(4096, 7);
  for (auto _ : state) {
    std::vector<uint8_t> v;
    for (int64_t i = 0; i < pieces; ++i) v.insert(v.end(), piece.begin(), piece.end());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetBytesProcessed(state.iterations() * pieces * 4096);
  state.SetComplexityN(pieces);
}
BENCHMARK(BM_StdVectorAppend4KB)->RangeMultiplier(4)->Range(1024, 65536)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_BufferCopyAppend)->RangeMultiplier(4)->Range(1024, 65536)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Strings

// s += "abcdefgh", n times, on a text held by one variable.
void BM_StringAddAssign(benchmark::State& state) {
  const int64_t n = state.range(0);
  RValue piece = Text("abcdefgh");
  for (auto _ : state) {
    RValue s = Text("");
    for (int64_t i = 0; i < n; ++i) Value_AddAssign(&s, &piece);
    benchmark::DoNotOptimize(s.str);
    Value_Free(&s);
  }
  Value_Free(&piece);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_StringAddAssign)->Apply(Sizes);

void BM_StdStringAppend(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    std::string s;
    for (int64_t i = 0; i < n; ++i) s += "abcdefgh";
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_StdStringAppend)->Apply(Sizes);

// A text of n characters, ASCII or with a two-byte character in every eight.
std::string LoopText(int64_t n, bool ascii) {
  std::string t;
  for (int64_t i = 0; i < n; ++i) {
    if (!ascii && i % 8 == 7) {
      t += "\xC3\xA9";
    } else {
      t += static_cast<char>('a' + i % 26);
    }
  }
  return t;
}

// for (i = 1; i <= n; i++) builtin(text, i [, 1]) over an n-character text.
void CharLoop(benchmark::State& state, const char* name, bool ascii, bool withCount) {
  const Call f(name);
  const int64_t n = state.range(0);
  RValue text = Text(LoopText(n, ascii).c_str());
  RValue one = Value_Real(1);
  for (auto _ : state) {
    for (int64_t i = 1; i <= n; ++i) {
      RValue index = Value_Real(static_cast<double>(i));
      RValue r = withCount ? f({&text, &index, &one}) : f({&text, &index});
      Value_Free(&r);
    }
  }
  Value_Free(&text);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}
void BM_StringCharAtLoop(benchmark::State& state) { CharLoop(state, "string_char_at", true, false); }
void BM_StringCharAtLoopUtf8(benchmark::State& state) { CharLoop(state, "string_char_at", false, false); }
void BM_StringOrdAtLoopUtf8(benchmark::State& state) { CharLoop(state, "string_ord_at", false, false); }
void BM_StringCopyLoopUtf8(benchmark::State& state) { CharLoop(state, "string_copy", false, true); }
BENCHMARK(BM_StringCharAtLoop)->Apply(Sizes);
BENCHMARK(BM_StringCharAtLoopUtf8)->Apply(Sizes);
BENCHMARK(BM_StringOrdAtLoopUtf8)->Apply(Sizes);
BENCHMARK(BM_StringCopyLoopUtf8)->Apply(Sizes);
// string_delete makes an n-byte result every call, so the loop copies n^2 bytes whatever the walk
// costs; the sizes stop at 10^5.
void BM_StringDeleteLoopUtf8(benchmark::State& state) { CharLoop(state, "string_delete", false, true); }
BENCHMARK(BM_StringDeleteLoopUtf8)->RangeMultiplier(10)->Range(1000, 100000);

}  // namespace
