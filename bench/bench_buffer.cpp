// Checksums of 16 MB (CRC-32 against zlib's), typed buffer writes and reads through the builtins, and
// value serialisation of 100,000 mixed values. Compare takes the two CRC-32s in turns and prints
// medians, ranges and the load:
//   bench_buffer --benchmark_filter=Compare
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/checksum.h"
#include "data/value_serialise.h"
#include "runtime/builtin.h"
#include "runtime/value.h"
#include "support/rounds.h"

namespace {

constexpr size_t kHashBytes = size_t{16} << 20;
constexpr int kLoop = 1000000;
constexpr int kValues = 100000;

// Filled once from a fixed seed, so every checksum here reads the same bytes. The benchmarks call
// it before their timed loops, which keeps the filling out of the figures.
const std::vector<uint8_t>& HashInput() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(kHashBytes);
    std::mt19937 rng(1);
    for (uint8_t& b : d) b = static_cast<uint8_t>(rng());
    return d;
  }();
  return data;
}

void BM_Crc32(benchmark::State& state) {
  const auto& d = HashInput();
  for (auto _ : state) benchmark::DoNotOptimize(Crc32(d.data(), d.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32(benchmark::State& state) {
  const auto& d = HashInput();
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, d.data(), static_cast<uInt>(d.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);

// Processor milliseconds of the better of two checksums of the 16 MB.
template <class Checksum>
double BestMs(Checksum checksum) {
  // Starts above any likely time, so the first run always replaces it. Taking the smaller of two
  // runs drops one that was disturbed; the division turns nanoseconds into milliseconds.
  double best = 1e9;
  for (int i = 0; i < 2; ++i) {
    const double start = ThreadCpuNs();
    benchmark::DoNotOptimize(checksum());
    best = std::min(best, (ThreadCpuNs() - start) / 1e6);
  }
  return best;
}

void BM_Compare(benchmark::State& state) {
  const auto& d = HashInput();
  constexpr int kRounds = 15;
  const double loadBefore = LoadAverage();
  PairRounds p{};
  for (auto _ : state) {
    // The order of the two lambdas must match the column names given to PrintPairHeader below.
    // Iterations(1) makes this loop run once, so p holds a single set of 15 rounds.
    p = MeasureInTurns(
        kRounds, [&] { return BestMs([&] { return Crc32(d.data(), d.size()); }); },
        [&] { return BestMs([&] { return crc32(0, d.data(), static_cast<uInt>(d.size())); }); });
  }
  PrintPairHeader("ms, median [min-max]", "Crc32", "zlib crc32");
  PrintPair("16 MB", p);
  std::printf("%d rounds; load average (1 min) before %.2f, after %.2f\n", kRounds, loadBefore, LoadAverage());
  state.counters["ratio"] = p.ratio.median;
}
BENCHMARK(BM_Compare)->Name("Compare")->Iterations(1)->Unit(benchmark::kSecond);

void BM_Md5(benchmark::State& state) {
  const auto& d = HashInput();
  for (auto _ : state) {
    Md5Context c;
    // The digest is built up inside the context, so each iteration has to start again from a fresh
    // one.
    Md5_Init(&c);
    Md5_Update(&c, d.data(), d.size());
    Md5_Final(&c);
    benchmark::DoNotOptimize(c.digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_Md5)->Unit(benchmark::kMillisecond);

void BM_Sha1(benchmark::State& state) {
  const auto& d = HashInput();
  for (auto _ : state) {
    Sha1Context c;
    Sha1_Reset(&c);
    Sha1_Input(&c, d.data(), d.size());
    Sha1_Result(&c);
    benchmark::DoNotOptimize(c.state);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_Sha1)->Unit(benchmark::kMillisecond);

int32_t BuiltinId(const char* name) {
  static bool registered = false;
  // The buffer functions must be in the table before a name can be looked up, and the flag keeps
  // later calls from adding them again.
  if (!registered) {
    Buffer_RegisterFunctions();
    registered = true;
  }
  int32_t id = -1;
  BuiltinFunction_FindId(name, &id);
  return id;
}

// buffer_write kLoop values, buffer_seek to the start, buffer_read them back: as compiled code
// calls the builtins.
void WriteReadLoop(benchmark::State& state, int32_t type, int32_t bufferType) {
  // The names are resolved before the timed loop, so only the calls by index are measured.
  const int32_t write = BuiltinId("buffer_write");
  const int32_t read = BuiltinId("buffer_read");
  const int32_t seek = BuiltinId("buffer_seek");
  // Sized for exactly kLoop values with an alignment of 1, so there is no padding: a million F64
  // values take 8,000,000 bytes. A longer write loop would need a larger buffer.
  const int32_t id = Buffer_Create(Buffer_SizeOfType(type) * kLoop, bufferType, 1);
  RValue buffer = Value_Real(id), dataType = Value_Real(type), value = Value_Real(0);
  RValue zero = Value_Real(0), result = Value_Real(0);
  // The arrays hold pointers, so changing value.real in the loop changes what the next call
  // writes.
  RValue* writeArgs[] = {&buffer, &dataType, &value};
  RValue* readArgs[] = {&buffer, &dataType};
  RValue* seekArgs[] = {&buffer, &zero, &zero};
  for (auto _ : state) {
    for (int i = 0; i < kLoop; ++i) {
      // Stays within 0 to 127, which each of the tested types can hold, U8 included.
      value.real = i & 0x7F;
      Code_CallBuiltin(nullptr, nullptr, &result, 3, write, writeArgs);
    }
    Code_CallBuiltin(nullptr, nullptr, &result, 3, seek, seekArgs);
    for (int i = 0; i < kLoop; ++i) Code_CallBuiltin(nullptr, nullptr, &result, 2, read, readArgs);
    // The reads leave the position at the end of a full buffer; the next iteration's writes must
    // begin at the start again.
    Code_CallBuiltin(nullptr, nullptr, &result, 3, seek, seekArgs);
    benchmark::DoNotOptimize(result);
  }
  Buffer_DeleteIndex(id);
  // Writes and reads both count, so an iteration is two million items; the two seeks are left out.
  state.SetItemsProcessed(state.iterations() * kLoop * 2);
}

void BM_BufferWriteRead_U8(benchmark::State& state) { WriteReadLoop(state, kBufferU8, kBufferFixed); }
void BM_BufferWriteRead_S32(benchmark::State& state) { WriteReadLoop(state, kBufferS32, kBufferFixed); }
void BM_BufferWriteRead_F64(benchmark::State& state) { WriteReadLoop(state, kBufferF64, kBufferFixed); }
// Differs from the U8 run only in the buffer type, so the two figures compare the types directly.
void BM_BufferWriteRead_FastU8(benchmark::State& state) { WriteReadLoop(state, kBufferU8, kBufferFast); }
BENCHMARK(BM_BufferWriteRead_U8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferWriteRead_S32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferWriteRead_F64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferWriteRead_FastU8)->Unit(benchmark::kMillisecond);

// Mixed values as instance variables hold them: numbers, short texts, int32s and small arrays.
std::vector<RValue> MixedValues() {
  std::vector<RValue> values(kValues);
  std::mt19937 rng(3);
  for (int i = 0; i < kValues; ++i) {
    RValue& v = values[i];
    Value_Clear(&v);
    // One draw picks the kind, each about a quarter of the time, and numbers and int32s take a
    // second draw. The fixed seed gives the same mix in every run.
    switch (rng() % 4) {
      case 0: v = Value_Real(rng() * 0.25); break;
      case 1: Value_SetString(&v, "player_name_value"); break;
      case 2:
        v.kind = VALUE_INT32;
        v.v32 = static_cast<int32_t>(rng());
        break;
      default:
        // Setting indices 0 to 3 one after another turns the cleared value into an array of four
        // reals.
        for (int c = 0; c < 4; ++c) {
          RValue cell = Value_Real(c);
          Value_SetIndexed(&v, &cell, c);
        }
        break;
    }
  }
  return values;
}

void BM_SerialiseMixedValues(benchmark::State& state) {
  std::vector<RValue> values = MixedValues();
  // Far too small for 100,000 values, so the first pass also pays for growth.
  Buffer_Standard buffer(1024, kBufferGrow, 1);
  for (auto _ : state) {
    buffer.Seek(0, 0);
    for (const RValue& v : values) RValue_Serialise(&v, &buffer);
    // The values lie one after another with no index, so reading starts at the first and takes
    // exactly as many as were written.
    buffer.Seek(0, 0);
    for (int i = 0; i < kValues; ++i) {
      RValue back;
      Value_Clear(&back);
      RValue_Deserialise(&back, &buffer);
      // Strings and arrays read back hold memory of their own, which would pile up by 100,000
      // values an iteration.
      Value_Free(&back);
    }
  }
  for (RValue& v : values) Value_Free(&v);
  // Here an item is one value written and read back, unlike in WriteReadLoop, where each direction
  // counts.
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_SerialiseMixedValues)->Unit(benchmark::kMillisecond);

}  // namespace
