// Eight parallel 4 MB downloads from a loopback server: through the request list (eight worker
// threads, the pump run as a game's steps would, the record freed after its event) against
// curl_multi alone fetching the same eight on one thread.
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "http/async_requests.h"
#include "http/http.h"
#include "http/loopback_http_server.h"

namespace {

constexpr int kParallel = 8;
constexpr size_t kBodyBytes = size_t{4} << 20;

const std::string& Body() {
  static const std::string body = [] {
    std::string s(kBodyBytes, '\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 131 + 7);
    return s;
  }();
  return body;
}

loopback::HttpServer::Handler Serve() {
  const std::string reply = loopback::Response(200, Body());
  return [reply](const loopback::Request&) { return loopback::Reply{reply}; };
}

int BenchConnections(const benchmark::State& state) {
  return static_cast<int>(state.max_iterations) * kParallel + kParallel;
}

struct Done {
  int count = 0;
  int64_t bytes = 0;
};

int32_t CountDone(HTTP_REQ_CONTEXT* request, void* user, int32_t*) {
  auto* done = static_cast<Done*>(user);
  ++done->count;
  done->bytes += request->received;
  return 0;  // no event
}

void BM_RequestList(benchmark::State& state) {
  setenv("no_proxy", "127.0.0.1", 1);
  loopback::HttpServer server(Serve(), BenchConnections(state));
  const std::string url = server.Url("/body");
  for (auto _ : state) {
    Done done;
    for (int i = 0; i < kParallel; ++i) HTTP_Get(url.c_str(), &CountDone, nullptr, &done);
    while (done.count < kParallel) {
      Async_ProcessRequests();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (done.bytes != static_cast<int64_t>(kParallel * kBodyBytes)) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(state.iterations() * kParallel * static_cast<int64_t>(kBodyBytes));
}
BENCHMARK(BM_RequestList)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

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
    size_t bytes = 0;
    for (int i = 0; i < kParallel; ++i) {
      bytes += bodies[i].size();
      curl_multi_remove_handle(multi, easy[i]);
      curl_easy_cleanup(easy[i]);
    }
    curl_multi_cleanup(multi);
    if (bytes != kParallel * kBodyBytes) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(state.iterations() * kParallel * static_cast<int64_t>(kBodyBytes));
}
BENCHMARK(BM_CurlMulti)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

}  // namespace
