// Eight parallel 4 MB downloads from a loopback server: through the request list (eight worker
// threads, the pump run as a game's steps would, the record freed after its event) against
// curl_multi alone fetching the same eight on one thread. Compare takes the pair in turns for
// several rounds and prints medians, ranges and the load, in wall time and in the process's
// processor time (the loopback server's share is the same on both sides):
//   bench_http --benchmark_filter=Compare
#include <benchmark/benchmark.h>
#include <time.h>

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "http/async_requests.h"
#include "http/http.h"
#include "http/loopback_http_server.h"
#include "support/rounds.h"

namespace {

// Serves one fixed body from a loopback server and fetches it eight times at once, either through
// HTTP_Get and the Async_ProcessRequests pump or through a curl multi handle. The list side learns
// of completion from CountDone, which adds to a Done on the caller's stack; the curl side collects
// bodies through Append. Both sides accept a batch only if its bytes total exactly 33,554,432.
// BM_Compare times the two Fetch functions in alternating order and reports medians and ratios.
constexpr int kParallel = 8;
constexpr size_t kBodyBytes = size_t{4} << 20;

const std::string& Body() {
  static const std::string body = [] {
    std::string s(kBodyBytes, '\0');
    // A repeating byte pattern that starts 7, 138, 13. The clients check only the length they
    // receive, not these values.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 131 + 7);
    return s;
  }();
  return body;
}

loopback::HttpServer::Handler Serve() {
  // The whole response is put together once and captured by value, so the handler does not rebuild
  // it for each request and stays valid after Serve returns.
  const std::string reply = loopback::Response(200, Body());
  return [reply](const loopback::Request&) { return loopback::Reply{reply}; };
}

// With the 40 iterations registered below this gives 40 * 8 + 8 = 328, one batch more than the
// timed loop fetches.
int BenchConnections(const benchmark::State& state) {
  return static_cast<int>(state.max_iterations) * kParallel + kParallel;
}

// Plain integers without a lock, so CountDone has to run on the thread that waits on count.
struct Done {
  int count = 0;
  int64_t bytes = 0;
};

int32_t CountDone(HTTP_REQ_CONTEXT* request, void* user, int32_t*) {
  auto* done = static_cast<Done*>(user);
  // Counts the request whatever its outcome, so the waiting loop can end; a failed or short
  // download shows up only as missing bytes.
  ++done->count;
  done->bytes += request->received;
  return 0;  // no event
}

void BM_RequestList(benchmark::State& state) {
  // Makes libcurl connect to the loopback address directly even when the environment names a
  // proxy. It has to be set before the first request.
  setenv("no_proxy", "127.0.0.1", 1);
  loopback::HttpServer server(Serve(), BenchConnections(state));
  const std::string url = server.Url("/body");
  for (auto _ : state) {
    Done done;
    for (int i = 0; i < kParallel; ++i) HTTP_Get(url.c_str(), &CountDone, nullptr, &done);
    // The requests hold a pointer to done, so the iteration must not end before the eighth
    // callback. The short sleep leaves the processor to the transfers instead of spinning on the
    // pump.
    while (done.count < kParallel) {
      Async_ProcessRequests();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (done.bytes != static_cast<int64_t>(kParallel * kBodyBytes)) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(state.iterations() * kParallel * static_cast<int64_t>(kBodyBytes));
}
// The fixed iteration count keeps the server's connection figure small and known. Real time is
// used because the downloads run on other threads, whose work the main thread's processor time
// would miss.
BENCHMARK(BM_RequestList)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

// libcurl takes any return value other than the byte count it passed as a write error and aborts
// the transfer. The bytes are not null-terminated, hence the append by length.
size_t Append(char* bytes, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(bytes, size * count);
  return size * count;
}

void BM_CurlMulti(benchmark::State& state) {
  setenv("no_proxy", "127.0.0.1", 1);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  loopback::HttpServer server(Serve(), BenchConnections(state));
  const std::string url = server.Url("/body");
  for (auto _ : state) {
    CURLM* multi = curl_multi_init();
    CURL* easy[kParallel];
    std::string bodies[kParallel];
    for (int i = 0; i < kParallel; ++i) {
      // Reserved up front so that appending never has to reallocate and copy a partly received
      // body.
      bodies[i].reserve(kBodyBytes + 1);
      easy[i] = curl_easy_init();
      curl_easy_setopt(easy[i], CURLOPT_URL, url.c_str());
      curl_easy_setopt(easy[i], CURLOPT_WRITEFUNCTION, &Append);
      curl_easy_setopt(easy[i], CURLOPT_WRITEDATA, &bodies[i]);
      curl_multi_add_handle(multi, easy[i]);
    }
    int running = 1;
    while (running > 0) {
      curl_multi_perform(multi, &running);
      // Sleeps until a socket is ready or 100 ms pass; without it the loop would spin. It is
      // skipped once the last transfer has finished, so no wait is added at the end.
      if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    size_t bytes = 0;
    for (int i = 0; i < kParallel; ++i) {
      bytes += bodies[i].size();
      // Each easy handle leaves the multi handle before it is cleaned up, and the multi handle
      // goes last.
      curl_multi_remove_handle(multi, easy[i]);
      curl_easy_cleanup(easy[i]);
    }
    curl_multi_cleanup(multi);
    if (bytes != kParallel * kBodyBytes) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(state.iterations() * kParallel * static_cast<int64_t>(kBodyBytes));
}
BENCHMARK(BM_CurlMulti)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

// One batch of eight each way; false on a short body.
bool FetchThroughList(const std::string& url) {
  Done done;
  for (int i = 0; i < kParallel; ++i) HTTP_Get(url.c_str(), &CountDone, nullptr, &done);
  // Returning earlier would leave the outstanding requests with a pointer to a dead Done.
  while (done.count < kParallel) {
    Async_ProcessRequests();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return done.bytes == static_cast<int64_t>(kParallel * kBodyBytes);
}

bool FetchThroughMulti(const std::string& url) {
  CURLM* multi = curl_multi_init();
  CURL* easy[kParallel];
  std::string bodies[kParallel];
  for (int i = 0; i < kParallel; ++i) {
    bodies[i].reserve(kBodyBytes + 1);
    easy[i] = curl_easy_init();
    curl_easy_setopt(easy[i], CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy[i], CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(easy[i], CURLOPT_WRITEDATA, &bodies[i]);
    curl_multi_add_handle(multi, easy[i]);
  }
  int running = 1;
  while (running > 0) {
    curl_multi_perform(multi, &running);
    if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  // Transfer results are not read one by one: a failed transfer also lowers running, and is
  // noticed here because the total falls short.
  size_t bytes = 0;
  for (int i = 0; i < kParallel; ++i) {
    bytes += bodies[i].size();
    curl_multi_remove_handle(multi, easy[i]);
    curl_easy_cleanup(easy[i]);
  }
  curl_multi_cleanup(multi);
  return bytes == kParallel * kBodyBytes;
}

// Processor time of all the process's threads, the server's included. 2 s and 500,000,000 ns come
// out as 2500.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The monotonic clock is unaffected by changes to the system time; its origin is arbitrary, so
// only differences mean anything.
double WallMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// 11 rounds; each round's figures are the medians of five batches each way.
void BM_Compare(benchmark::State& state) {
  constexpr int kRounds = 11;
  constexpr int kBatches = 5;
  setenv("no_proxy", "127.0.0.1", 1);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // (11 * 2 * 5 + 4) * 8 = 912 connections, against the 880 that the rounds use.
  loopback::HttpServer server(Serve(), (kRounds * 2 * kBatches + 4) * kParallel);
  const std::string url = server.Url("/body");
  bool ok = true;
  // Each side once a round: wall and processor milliseconds of a batch, medians of the batches.
  std::vector<double> wall[2], cpu[2], wallRatio, cpuRatio;
  // Side 0 is the request list and side 1 is curl_multi, in the arrays and in the printed columns.
  auto batch = [&](int side) {
    std::vector<double> w, c;
    for (int i = 0; i < kBatches; ++i) {
      const double w0 = WallMs();
      const double c0 = ProcessCpuMs();
      // The fetch stands to the left of && so that it still runs after an earlier failure; the
      // other way round, later batches would be skipped and timed as almost nothing.
      ok = (side == 0 ? FetchThroughList(url) : FetchThroughMulti(url)) && ok;
      c.push_back(ProcessCpuMs() - c0);
      w.push_back(WallMs() - w0);
    }
    wall[side].push_back(SpreadOf(w).median);
    cpu[side].push_back(SpreadOf(c).median);
  };
  const double loadBefore = LoadAverage();
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      // Swapping the order each round keeps a steady drift in machine load from always favouring
      // the same side.
      if (r % 2 == 0) {
        batch(0);
        batch(1);
      } else {
        batch(1);
        batch(0);
      }
      // Dividing within a round compares batches run close together, so load that slows both
      // largely cancels out. 30 ms against 20 ms gives 1.5; below 1 the request list was faster.
      wallRatio.push_back(wall[0].back() / wall[1].back());
      cpuRatio.push_back(cpu[0].back() / cpu[1].back());
    }
  }
  if (!ok) state.SkipWithError("short body");
  const PairRounds w{SpreadOf(wall[0]), SpreadOf(wall[1]), SpreadOf(wallRatio)};
  const PairRounds c{SpreadOf(cpu[0]), SpreadOf(cpu[1]), SpreadOf(cpuRatio)};
  PrintPairHeader("ms a batch, median [min-max]", "the request list", "curl_multi");
  PrintPair("8 x 4 MB, wall time", w);
  PrintPair("8 x 4 MB, process CPU", c);
  std::printf("%d rounds; load average (1 min) before %.2f, after %.2f\n", kRounds, loadBefore, LoadAverage());
  state.counters["wall ratio"] = w.ratio.median;
  state.counters["cpu ratio"] = c.ratio.median;
}
// One iteration already holds all 11 rounds, and the server's connection count covers just one
// pass.
BENCHMARK(BM_Compare)->Name("Compare")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
