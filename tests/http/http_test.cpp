/*
 * Runs HTTP requests end to end against small servers on the loopback address. A test starts a
 * request through HTTP_Get, the g_Http table or the http_ builtins, workers transfer it, and
 * Async_ProcessRequests delivers the result, so nothing arrives unless the test pumps. Results are
 * observed in two ways: the instance's event handler copies the event's maps into seen_, and
 * completion functions such as Store copy the record or body into a struct of the test. Both copy
 * because maps and records are gone after delivery. Environment variables and the save folders
 * point into a directory of the test's own.
 */
#include "archive/subsystem_loader.h"
#include "http/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/ds_map.h"
#include "data/file_layer.h"
#include "http/http_builtins.h"
#include "http/loopback_http_server.h"
#include "http/http_install.h"
#include "http/async_requests.h"
#include "room/running_room.h"
#include "runtime/builtin.h"
#include "runtime/console.h"
#include "runtime/http_interface.h"
#include "runtime/variables.h"
#include "support/builtin_call.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/objects_fixture.h"

using namespace objfix;
using loopback::HttpServer;
using loopback::Reply;
using loopback::Response;
namespace fs = std::filesystem;

namespace {

constexpr int32_t kAsyncCode = 14;
// An upper bound for waiting that only a failing test uses up; PumpUntil returns as soon as its
// condition holds.
constexpr auto kPatience = std::chrono::seconds(20);

// One pair copied out of a map. isText says which member holds the value: for text real is 0, for
// other kinds text is empty.
struct Field {
  std::string key;
  bool isText;
  std::string text;
  double real;
};

// One asynchronous event 62 as the instance saw it: async_load's pairs in the map's order, and the
// pairs of the map its "response_headers" names.
struct Seen {
  std::vector<Field> fields;
  std::vector<Field> headers;

  // The pointer leads into fields, so it is good only as long as this Seen lives and is not
  // changed.
  const Field* Find(const std::string& key) const {
    for (const Field& f : fields) {
      if (f.key == key) return &f;
    }
    return nullptr;
  }
  // A missing key and a text value both give -12345, a number no test expects, so they cannot be
  // mistaken for a status of -1 or 0.
  double Real(const std::string& key) const {
    const Field* f = Find(key);
    return f != nullptr && !f->isText ? f->real : -12345;
  }
  // Keeps a missing or numeric value apart from an empty text, which is a valid result for a
  // failed request.
  std::string Text(const std::string& key) const {
    const Field* f = Find(key);
    return f != nullptr && f->isText ? f->text : "<none>";
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const Field& f : fields) keys.push_back(f.key);
    return keys;
  }
  std::string Header(const std::string& name) const {
    for (const Field& f : headers) {
      if (f.key == name) return f.text;
    }
    return "<none>";
  }
};

// Copies the pairs so that they outlast the map. The lock is held from the lookup to the end of
// the walk, and an id without a map gives an empty list.
std::vector<Field> Snapshot(int32_t mapId) {
  std::vector<Field> fields;
  DsLock lock;
  const DsMap* map = DsMap_GetByIndex(mapId);
  if (map == nullptr) return fields;
  for (const DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e)) {
    const char* key = Value_GetText(&e->key);
    const bool isText = e->value.Kind() == VALUE_STRING;
    const char* text = isText ? Value_GetText(&e->value) : nullptr;
    fields.push_back({key != nullptr ? key : "", isText, text != nullptr ? text : "", isText ? 0 : e->value.real});
  }
  return fields;
}

// The order a map made with these keys, added in this order, walks them in.
std::vector<std::string> OrderOf(const std::vector<std::string>& keys) {
  // The walk order belongs to the map and is not the order of insertion, so the expected order is
  // taken from a real map with the same keys instead of being written out.
  const int32_t id = CreateDsMap(0);
  std::vector<std::string> order;
  {
    // The inner block ends the lock's life before Snapshot takes its own.
    DsLock lock;
    DsMap* map = DsMap_GetByIndex(id);
    for (const std::string& k : keys) map->AddPair(k.c_str(), 0, nullptr);
  }
  for (const Field& f : Snapshot(id)) order.push_back(f.key);
  DsMap_DestroyById(id);
  return order;
}

// Calls a builtin and releases its arguments; its number.
double CallReal(const char* name, std::vector<RValue> args) { return vm::Call(name, std::move(args)).Real(); }

// With the default of -1 no Content-Length is added; otherwise it goes in as a number, not as
// text. The map is left to the test: TearDown frees whatever is still there.
int32_t HeaderMap(const std::vector<std::pair<std::string, std::string>>& pairs, int32_t contentLength = -1) {
  const int32_t id = CreateDsMap(0);
  DsLock lock;
  DsMap* map = DsMap_GetByIndex(id);
  for (const auto& [k, v] : pairs) map->AddPair(k.c_str(), 0, v.c_str());
  if (contentLength >= 0) map->AddPair("Content-Length", contentLength, nullptr);
  return id;
}

// Sets up a room with one instance that handles event 62, plus a private directory for saved
// files. The builtins outlive a single test, so they are registered only when http_get cannot be
// found yet.
class http_Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps a proxy configured in the environment from taking the requests meant for the loopback
    // servers.
    setenv("no_proxy", "127.0.0.1", 1);
    savedHttp_ = g_Http;
    Subsystem_Load(kHttpSubsystem);
    int32_t index = -1;
    if (!BuiltinFunction_FindId("http_get", &index)) Http_RegisterFunctions();
    ASSERT_TRUE(LoadObjects(image_, {Object("obj_async", -100, {{EVENT_OTHER, 62, kAsyncCode}})}));
    game_.StartRoom();
    g_RunRoom->AddInstance(0, 0, 0);
    Object_Lists_Build();
    Behaviour(kAsyncCode) = [this](CInstance*, CInstance*) {
      Seen seen{Snapshot(AsyncLoadMapId), {}};
      // Progress events have no header map, so the key is checked first. The header map must be
      // copied here, inside the event, because it goes away with the record.
      if (seen.Find("response_headers") != nullptr) {
        seen.headers = Snapshot(static_cast<int32_t>(seen.Real("response_headers")));
      }
      seen_.push_back(seen);
    };

    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(testing::TempDir()) / (std::string("lumenar_http_") + info->name());
    // Clears what an interrupted earlier run of the same test may have left, so that a file found
    // later was written by this run.
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "program");
    // The save area is derived from these variables and the game name, so a saved file lands below
    // data/Tarn in the test's directory and not in the user's home.
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    LoadSave_SetRoamingSaveArea(false);
    LoadSave_SetGameName("Tarn");
    LoadSave_SetProgramFolder((root_ / "program").c_str());
  }

  void TearDown() override {
    // The handler captures this, so it is dropped before the fixture goes away. Records are
    // deleted next, ahead of the maps and buffers they refer to.
    Behaviour(kAsyncCode) = nullptr;
    AsyncRequest_DeleteAll();
    FreeAllDataStructures();
    Buffer_FreeAll();
    g_Http = savedHttp_;
    LoadSave_SetGameName("Tarn");
    std::error_code ec;
    // The overload with an error code does not throw, so a directory that cannot be removed does
    // not disturb the end of the test.
    fs::remove_all(root_, ec);
  }

  // Runs steps of the pump until the condition holds; false after the test's patience ran out.
  static bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      // The pass comes before the check, so even a condition that is true from the start gets one
      // run of the pump.
      Async_ProcessRequests();
      if (done()) return true;
      // The pause leaves the workers time to move data instead of spinning on the list.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // The final event of a request (progress events carry no "http_status").
  const Seen* FinalOf(int32_t id) const {
    // The result points into seen_, which may move when another event is appended; look it up
    // again after pumping.
    for (const Seen& s : seen_) {
      if (s.Real("id") == id && s.Find("http_status") != nullptr) return &s;
    }
    return nullptr;
  }
  // Returns a copy, so it stays good while later passes add events. On a timeout the failure is
  // recorded and an empty Seen comes back, whose lookups give the placeholder values instead of
  // following a null pointer.
  Seen AwaitFinal(int32_t id) {
    EXPECT_TRUE(PumpUntil([&] { return FinalOf(id) != nullptr; })) << "no event for request " << id;
    const Seen* s = FinalOf(id);
    return s != nullptr ? *s : Seen{};
  }

  // What the debug console printed while fn ran.
  template <typename Fn>
  static std::string Printed(Fn fn) {
    // The headless flag is switched off only around fn, so the console output reaches the captured
    // stdout, and the earlier setting is restored afterwards.
    const bool headless = g_ConsoleSettings.headless;
    g_ConsoleSettings.headless = false;
    testing::internal::CaptureStdout();
    fn();
    g_ConsoleSettings.headless = headless;
    return testing::internal::GetCapturedStdout();
  }

  HttpInterface savedHttp_{};
  GameScope game_;
  ArchiveImage image_;
  std::vector<Seen> seen_;
  fs::path root_;
};

// What a request record held when it was complete.
struct Stored {
  bool done = false;
  int32_t httpStatus = 0;
  int64_t received = 0;
  int32_t capacity = 0;
  int64_t contentLength = 0;
  std::string body;
  std::string error;
};
// A completion function that keeps the record's state for the test. The cast to
// HTTP_REQ_CONTEXT_WIN32 is unchecked, so pass it only to HTTP_Get, whose records are of that
// type. It returns 0, a number the test object has no handler for, so seen_ stays untouched.
int32_t Store(HTTP_REQ_CONTEXT* request, void* user, int32_t*) {
  auto* s = static_cast<Stored*>(user);
  s->done = true;
  s->httpStatus = request->httpStatus;
  s->received = request->received;
  s->capacity = request->capacity;
  s->contentLength = request->contentLength;
  s->body.assign(reinterpret_cast<const char*>(request->data), static_cast<size_t>(request->received));
  s->error = static_cast<HTTP_REQ_CONTEXT_WIN32*>(request)->errorText;
  return 0;
}

// Steps through the alphabet by 7, giving a, h, o, v, c and so on. As 7 and 26 share no factor,
// all 26 letters come before it repeats, so a chunk stored at the wrong place shows up unless it
// is off by a multiple of 26.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
  return s;
}

TEST_F(http_Fixture, TheBodyIsStoredWholeAndAStatedLengthIsBelievedOnlyWithinTheCap) {
  const std::string body = Pattern(300000);
  struct Case {
    const char* name;
    std::string reply;
    size_t received;
    int32_t capacity;
    int64_t contentLength;
    const char* errorStart;
  };
  // For the unstated length the block goes 131072, 196608, 294912 and, as that is still short of
  // 300000, 442368. A stated length gets a block of exactly one byte more. The claim of 4294967296
  // is 2 to the power of 32, one more than 32 bits can hold, so contentLength has to keep 64 bits.
  const std::vector<Case> cases = {
      // Without a length the block grows by half from 128 KiB as chunks arrive.
      {"unstated", Response(200, body, {}, false), 300000, 442368, -1, ""},
      {"stated", Response(200, body), 300000, 300001, 300000, ""},
      // A claim of 4 GB costs no 4 GB: the block keeps its first size and the short body is kept.
      {"4 GB claimed", Response(200, body.substr(0, 1000), {"Content-Length: 4294967296"}, false), 1000, 131072,
       4294967296LL, "InternetReadFile: "},
  };
  for (const Case& c : cases) {
    HttpServer server([&](const loopback::Request&) { return Reply{c.reply}; });
    Stored stored;
    ASSERT_TRUE(HTTP_Get(server.Url("/body").c_str(), &Store, nullptr, &stored)) << c.name;
    // The request writes into stored, a local of this loop, so the wait for its completion must
    // end before the round does.
    ASSERT_TRUE(PumpUntil([&] { return stored.done; })) << c.name;
    EXPECT_EQ(stored.received, static_cast<int64_t>(c.received)) << c.name;
    EXPECT_EQ(stored.body, body.substr(0, c.received)) << c.name;
    EXPECT_EQ(stored.capacity, c.capacity) << c.name;
    EXPECT_EQ(stored.contentLength, c.contentLength) << c.name;
    // Only the start is compared: it names the step that failed, and the text behind it may differ
    // between systems.
    EXPECT_EQ(stored.error.substr(0, std::string(c.errorStart).size()), c.errorStart) << c.name << ": " << stored.error;
  }
}

// A finished request's block serves the next stated length that fits it closely; the new body is
// all that is read of it.
TEST_F(http_Fixture, AFinishedRequestsBlockServesTheNextBodyThatFitsIt) {
  // Filled with one letter so that bytes left in a reused block would stand out against the
  // pattern of the second body.
  const std::string first(300000, 'A');
  const std::string body = Pattern(290000);
  std::string reply = Response(200, first);
  // The handler reads reply by reference, so one server gives a different answer in each step. It
  // is changed only between requests, after the previous one has completed.
  HttpServer server([&](const loopback::Request&) { return Reply{reply}; });
  struct Step {
    std::string reply;
    size_t length;
    int32_t capacity;
  };
  // The capacity reveals where the block came from. 290000 bytes need 290001, yet 300001 is
  // expected, the first request's block; 200000 bytes get a fresh 200001 because the old block
  // would be far too large.
  const std::vector<Step> steps = {
      {Response(200, first), 300000, 300001},
      {Response(200, body), 290000, 300001},  // the first one's block
      {Response(200, body.substr(0, 200000)), 200000, 200001},  // too large a block to take
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    reply = steps[i].reply;
    Stored stored;
    ASSERT_TRUE(HTTP_Get(server.Url("/body").c_str(), &Store, nullptr, &stored)) << i;
    ASSERT_TRUE(PumpUntil([&] { return stored.done; })) << i;
    EXPECT_EQ(stored.received, static_cast<int64_t>(steps[i].length)) << i;
    EXPECT_EQ(stored.body, i == 0 ? first : body.substr(0, steps[i].length)) << i;
    EXPECT_EQ(stored.capacity, steps[i].capacity) << i;
  }
}

TEST_F(http_Fixture, GetDeliversStatusHeadersAndBodyInItsMap) {
  HttpServer server([](const loopback::Request& r) {
    return Reply{Response(404, "missing " + r.target, {"X-Twice: first", "X-Twice: second", "X-Empty: "})};
  });
  const int32_t first = static_cast<int32_t>(CallReal("http_get", {vm::Str(server.Url("/a").c_str())}));
  // Started while the first may still be running. Events can arrive in either order, since
  // AwaitFinal searches seen_ by id and also finds one that came during an earlier wait.
  const int32_t second = static_cast<int32_t>(CallReal("http_get", {vm::Str(server.Url("/b").c_str())}));
  ASSERT_GE(first, 0);
  EXPECT_EQ(second, first + 1);
  const Seen seen = AwaitFinal(first);
  EXPECT_EQ(seen.Keys(), OrderOf({"id", "url", "result", "http_status", "response_headers", "status"}));
  EXPECT_EQ(seen.Text("url"), server.Url("/a"));
  EXPECT_EQ(seen.Text("result"), "missing /a");
  EXPECT_EQ(seen.Real("http_status"), 404);
  // A status of 0 means the transfer succeeded; a 404 is still a complete answer, and only
  // http_status tells of it.
  EXPECT_EQ(seen.Real("status"), 0);
  EXPECT_EQ(seen.Header("X-Twice"), "first") << "a repeated header keeps its first value";
  // The body "missing /a" has ten characters. Response headers are kept as text, so the length is
  // compared as a string.
  EXPECT_EQ(seen.Header("Content-Length"), "10");
  EXPECT_EQ(seen.Header("X-Empty"), "");
  // The header map lives with its record: gone after the event.
  EXPECT_EQ(DsMap_GetByIndex(static_cast<int32_t>(seen.Real("response_headers"))), nullptr);
  EXPECT_EQ(AwaitFinal(second).Text("result"), "missing /b");
  // The server saw the agent's name.
  EXPECT_EQ(server.Requests().at(0).Header("User-Agent"), "Lumenar HTTP");
}

TEST_F(http_Fixture, EightRunAtOnceAndWaitingRequestsStartOldestFirst) {
  // The second member of the reply makes the server hold it until Release, which keeps the workers
  // occupied for as long as the test wants.
  HttpServer server([](const loopback::Request&) { return Reply{Response(200, "slow"), true}; });
  // Sized once at the start, because each request keeps the address of its element.
  std::vector<Stored> stored(10);
  std::vector<HTTP_REQ_CONTEXT*> records;
  for (size_t i = 0; i < stored.size(); ++i) {
    ASSERT_TRUE(HTTP_Get(server.Url("/slow/" + std::to_string(i)).c_str(), &Store, nullptr, &stored[i]));
    // A new request goes to the head of the list, so the head right after HTTP_Get is the record
    // just made. Only the records at 8 and 9 are read later, and only while they cannot have been
    // delivered.
    records.push_back(AsyncRequest_Head());
  }
  ASSERT_TRUE(PumpUntil([&] { return server.Held() == 8; }));
  EXPECT_EQ(HTTP_RunningWorkers(), 8);
  EXPECT_EQ(records[8]->status, kAsyncGetWaiting);
  EXPECT_EQ(records[9]->status, kAsyncGetWaiting);

  server.Release(1);
  ASSERT_TRUE(PumpUntil([&] { return records[8]->status != kAsyncGetWaiting; }));
  EXPECT_EQ(records[9]->status, kAsyncGetWaiting) << "one free place starts one request, the oldest";
  EXPECT_EQ(HTTP_RunningWorkers(), 8);
  int32_t finished = 0;
  for (const Stored& s : stored) finished += s.done ? 1 : 0;
  EXPECT_EQ(finished, 1);

  // Nine requests are still open and no other Release follows, so this one also has to let through
  // the last request, which has not started yet.
  server.Release(100);
  ASSERT_TRUE(PumpUntil([&] {
    for (const Stored& s : stored) {
      if (!s.done) return false;
    }
    return true;
  }));
  for (const Stored& s : stored) EXPECT_EQ(s.body, "slow");
  EXPECT_EQ(HTTP_RunningWorkers(), 0);
  EXPECT_EQ(server.Requests().size(), 10u);
}

TEST_F(http_Fixture, ProgressEventsComeWhileTheBodyArrives) {
  const std::string body = Pattern(5000);
  const std::string reply = Response(200, body);
  // What precedes the body is the length of the head. The server sends the head and 1200 body
  // bytes, then holds the rest, so the download stands still at a known count.
  const size_t headEnd = reply.size() - body.size();
  HttpServer server([&](const loopback::Request&) { return Reply{reply, true, headEnd + 1200}; });
  const int32_t id = static_cast<int32_t>(CallReal("http_get", {vm::Str(server.Url("/p").c_str())}));
  ASSERT_GE(id, 0);
  // Searches all events, since earlier ones may report fewer than 1200 bytes. It is called anew
  // for each check because seen_ can move while pumping.
  auto progress = [&]() -> const Seen* {
    for (const Seen& s : seen_) {
      if (s.Real("id") == id && s.Real("status") == 1 && s.Real("sizeDownloaded") == 1200) return &s;
    }
    return nullptr;
  };
  ASSERT_TRUE(PumpUntil([&] { return progress() != nullptr; }));
  EXPECT_EQ(progress()->Real("contentLength"), 5000);
  EXPECT_EQ(progress()->Text("url"), server.Url("/p"));
  EXPECT_EQ(FinalOf(id), nullptr);
  server.Release(1);
  EXPECT_EQ(AwaitFinal(id).Text("result"), body);
}

// Runs the one-connection TLS server of tests/http/data; its port, 0 when python3 is missing.
struct TlsServer {
  FILE* pipe = nullptr;
  int port = 0;
  TlsServer() {
    const std::string dir = LUMENAR_NET_DATA_DIR;
    const std::string command = "python3 " + dir + "/tls_server.py " + dir + "/loopback_cert.pem " + dir +
                                "/loopback_key.pem 2>/dev/null";
    pipe = popen(command.c_str(), "r");
    char line[32] = {0};
    // fgets waits until the script prints its port or ends. When python3 is missing popen still
    // succeeds, as the shell itself starts, but no line comes and port stays 0.
    if (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) port = std::atoi(line);
  }
  // pclose waits for the child process, so this can take until the server's own time limit if
  // nothing connected.
  ~TlsServer() {
    if (pipe != nullptr) pclose(pipe);  // the server ends after its one connection or 20 s
  }
};

TEST_F(http_Fixture, AFailedRequestStillDeliversItsEventAndPrintsItsError) {
  int refusedPort = 0;
  {
    // Opens a server just to learn a port number, then closes it at the end of the block, so that
    // connecting to that port is refused.
    HttpServer closed([](const loopback::Request&) { return Reply{}; });
    refusedPort = closed.Port();
  }
  TlsServer tls;
  if (tls.port == 0) GTEST_SKIP() << "python3 could not start the TLS server";
  struct Case {
    std::string url;
    const char* printed;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:" + std::to_string(refusedPort) + "/", "HttpError:InternetConnect: "},
      // A self-signed certificate is not trusted.
      {"https://127.0.0.1:" + std::to_string(tls.port) + "/", "HttpError:HttpSendRequest: "},
  };
  for (const Case& c : cases) {
    const int32_t id = static_cast<int32_t>(CallReal("http_get", {vm::Str(c.url.c_str())}));
    ASSERT_GE(id, 0) << c.url;
    Seen seen;
    // The wait runs inside Printed because the error line appears while the request is being
    // completed.
    const std::string printed = Printed([&] { seen = AwaitFinal(id); });
    // No answer arrived, so http_status still shows the 200 that a new record starts with. The
    // failure is told by the status of -1.
    EXPECT_EQ(seen.Real("http_status"), 200) << c.url;
    EXPECT_EQ(seen.Real("status"), -1) << c.url;
    EXPECT_EQ(seen.Text("result"), "") << c.url;
    EXPECT_EQ(printed.substr(0, std::string(c.printed).size()), c.printed) << c.url << ": " << printed;
  }
}

TEST_F(http_Fixture, OnlyHttpAndHttpsUrlsStartAnything) {
  const int32_t headers = HeaderMap({});
  // The check is case-sensitive and wants both slashes, so a capital letter in the scheme is
  // enough to be refused.
  const std::vector<std::string> urls = {"ftp://x", "HTTP://x", "Https://x", "", "http:/x"};
  for (const std::string& url : urls) {
    // Reading the next id does not use it up. If it is unchanged afterwards, no record was made at
    // all, not even one that was removed again.
    const int32_t before = AsyncRequest_NextId();
    EXPECT_EQ(CallReal("http_get", {vm::Str(url.c_str())}), -1) << url;
    EXPECT_EQ(CallReal("http_post_string", {vm::Str(url.c_str()), vm::Str("a")}), -1) << url;
    EXPECT_EQ(CallReal("http_get_file", {vm::Str(url.c_str()), vm::Str("f.txt")}), -1) << url;
    EXPECT_EQ(CallReal("http_request", {vm::Str(url.c_str()), vm::Str("GET"), vm::Num(headers), vm::Str("")}), -1)
        << url;
    EXPECT_EQ(AsyncRequest_NextId(), before) << url;
    EXPECT_EQ(AsyncRequest_Head(), nullptr) << url;
  }
  // A refused http_get_file must not leave an empty file behind either.
  EXPECT_FALSE(fs::exists(root_ / "data" / "Tarn" / "f.txt"));
}

TEST_F(http_Fixture, GetFileWritesTheBodyIntoTheSaveAreaEvenWhenEmpty) {
  for (const std::string body : {"", "file body"}) {
    HttpServer server([&](const loopback::Request&) { return Reply{Response(200, body)}; });
    const int32_t id = static_cast<int32_t>(
        CallReal("http_get_file", {vm::Str(server.Url("/f").c_str()), vm::Str("sub/got.txt")}));
    ASSERT_GE(id, 0);
    const Seen seen = AwaitFinal(id);
    const std::string path = LoadSave_SavePath("sub/got.txt");
    EXPECT_EQ(seen.Keys(), OrderOf({"id", "url", "result", "http_status", "response_headers", "status"}));
    // For a file request the result is the full path of the file and not the body.
    EXPECT_EQ(seen.Text("result"), path);
    EXPECT_EQ(seen.Real("status"), 0);
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), body);
    // Removed so that the second round cannot find the file of the first. The sub folder is not
    // made by the test either; the download has to create it.
    fs::remove(path);
  }
}

TEST_F(http_Fixture, RequestBodiesComeFromTextOrTheBufferAndNeverPastIt) {
  HttpServer server([](const loopback::Request&) { return Reply{Response(200, "hello")}; });
  // A buffer of 20 bytes "abcdefghij" then zeros, at a position.
  auto buffer = [](int32_t size, const std::string& bytes, int32_t position) {
    const int32_t id = Buffer_Create(size, kBufferGrow, 1);
    IBuffer* b = Buffer_Get(id);
    std::memcpy(b->data, bytes.data(), bytes.size());
    // The position decides the buffer's role: anything but 0 makes it the source of the request
    // body, while at 0 it receives the response.
    b->Seek(0, position);
    return id;
  };
  struct Case {
    const char* name;
    // A function and not a ready id, so that each request starts only when its case is reached and
    // the count of server requests can be checked one by one.
    std::function<int32_t()> start;
    const char* method;
    std::string body;
    std::pair<const char*, const char*> header;  // a header the server must see
  };
  const std::string url = server.Url("/r");
  const std::vector<Case> cases = {
      {"post string", [&] { return int32_t(CallReal("http_post_string", {vm::Str(url.c_str()), vm::Str("a=1&b=2")})); },
       "POST", "a=1&b=2", {"Content-Type", "application/x-www-form-urlencoded"}},
      {"text body with a verb",
       [&] {
         return int32_t(CallReal("http_request", {vm::Str(url.c_str()), vm::Str("PUT"),
                                                    vm::Num(HeaderMap({{"X-Custom", "v 1"}})), vm::Str("payload")}));
       },
       "PUT", "payload", {"X-Custom", "v 1"}},
      {"stated length from a buffer",
       [&] {
         // The position is 10 but the body is "abcde": the stated five bytes are taken from the
         // start of the buffer, not from its position.
         return int32_t(CallReal("http_request", {vm::Str(url.c_str()), vm::Str("POST"), vm::Num(HeaderMap({}, 5)),
                                                    vm::Num(buffer(20, "abcdefghij", 10))}));
       },
       "POST", "abcde", {"Content-Length", "5"}},
      {"stated length past the buffer",
       [&] {
         // A length of 1000000 is cut to the ten bytes the buffer has, and the Content-Length sent
         // is corrected to match.
         return int32_t(CallReal("http_request", {vm::Str(url.c_str()), vm::Str("POST"),
                                                    vm::Num(HeaderMap({}, 1000000)),
                                                    vm::Num(buffer(10, "0123456789", 10))}));
       },
       "POST", "0123456789", {"Content-Length", "10"}},
      {"no length: up to the first zero",
       [&] {
         // The length 7 is given because a plain literal would end at its zero. Without a stated
         // length the body stops at that zero, so three bytes go out although the position is 7.
         return int32_t(CallReal("http_request", {vm::Str(url.c_str()), vm::Str("POST"), vm::Num(HeaderMap({})),
                                                    vm::Num(buffer(20, std::string("abc\0def", 7), 7))}));
       },
       "POST", "abc", {"Content-Length", "3"}},
      {"no zero in the buffer",
       [&] {
         // No zero is found in four bytes, so the search has to stop at the buffer's size and send
         // all four.
         return int32_t(CallReal("http_request", {vm::Str(url.c_str()), vm::Str("POST"), vm::Num(HeaderMap({})),
                                                    vm::Num(buffer(4, "wxyz", 2))}));
       },
       "POST", "wxyz", {"Content-Length", "4"}},
      {"user and password from the URL",
       [&] {
         // The credentials leave the URL and travel as Basic authorization: "dTpw" is the Base64
         // form of the three bytes "u:p".
         const std::string auth = "http://u:p@127.0.0.1:" + std::to_string(server.Port()) + "/r";
         return int32_t(CallReal("http_get", {vm::Str(auth.c_str())}));
       },
       "GET", "", {"Authorization", "Basic dTpw"}},
  };
  for (const Case& c : cases) {
    const size_t before = server.Requests().size();
    const int32_t id = c.start();
    ASSERT_GE(id, 0) << c.name;
    const Seen seen = AwaitFinal(id);
    EXPECT_EQ(seen.Text("result"), "hello") << c.name;
    const std::vector<loopback::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1) << c.name;
    EXPECT_EQ(requests.back().method, c.method) << c.name;
    EXPECT_EQ(requests.back().body, c.body) << c.name;
    EXPECT_EQ(requests.back().Header(c.header.first), c.header.second) << c.name;
  }
}

TEST_F(http_Fixture, ABufferAtPositionZeroReceivesTheResponse) {
  HttpServer server([](const loopback::Request&) { return Reply{Response(200, "hello")}; });
  // Two bytes are too few for the five of "hello", so the buffer has to grow before the response
  // is written.
  const int32_t buffer = Buffer_Create(2, kBufferFixed, 1);
  const int32_t id = static_cast<int32_t>(CallReal(
      "http_request", {vm::Str(server.Url("/r").c_str()), vm::Str("GET"), vm::Num(HeaderMap({})), vm::Num(buffer)}));
  ASSERT_GE(id, 0);
  const Seen seen = AwaitFinal(id);
  EXPECT_EQ(seen.Keys(), OrderOf({"id", "url", "result", "http_status", "response_headers", "contentLength",
                                  "sizeDownloaded", "status"}));
  // With a receiving buffer the result is the number of bytes written, not the text, and the map
  // gains the two size keys.
  EXPECT_EQ(seen.Real("result"), 5);
  EXPECT_EQ(seen.Real("contentLength"), 5);
  EXPECT_EQ(seen.Real("sizeDownloaded"), 5);
  EXPECT_EQ(seen.Real("status"), 0);
  // At position 0 the buffer adds no request body, so its two bytes are not sent.
  EXPECT_EQ(server.Requests().at(0).body, "");
  // A fixed buffer grows to hold the response too.
  IBuffer* b = Buffer_Get(buffer);
  ASSERT_GE(b->size, 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->data), 5), "hello");
  EXPECT_EQ(b->position, 5);
}

TEST_F(http_Fixture, LineBreaksInHeadersOrTheVerbRefuseTheRequest) {
  HttpServer server([](const loopback::Request&) { return Reply{Response(200, "x")}; });
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    const char* verb;
  };
  // A line break inside a name, value or verb would end the line and let the rest go out as a
  // header of its own. A space in the verb would likewise end the method early and put another
  // target into the request line. Each case must be refused before a record exists.
  const std::vector<Case> cases = {
      {"value", {{"X-A", "v\r\nInjected: 1"}}, "GET"},
      {"value with a lone LF", {{"X-A", "v\nInjected: 1"}}, "GET"},
      {"name", {{"X-A\r\nInjected", "1"}}, "GET"},
      {"verb", {}, "GET / HTTP/1.1\r\nInjected: 1\r\nX:"},
      {"verb with a space", {}, "GET /other"},
  };
  for (const Case& c : cases) {
    const int32_t before = AsyncRequest_NextId();
    EXPECT_EQ(CallReal("http_request", {vm::Str(server.Url("/r").c_str()), vm::Str(c.verb),
                                          vm::Num(HeaderMap(c.headers)), vm::Str("body")}),
              -1)
        << c.name;
    EXPECT_EQ(AsyncRequest_NextId(), before) << c.name;
  }
  // The condition is true at once, so this runs exactly one pass, which would give a wrongly
  // queued request its chance to start.
  PumpUntil([] { return true; });
  EXPECT_TRUE(server.Requests().empty());
}

struct CallerSeen {
  int32_t status = 0;
  std::string body;
  bool bodyNull = false;
  int32_t done = 0;
  int32_t cleanups = 0;
};
// The completion function for callers of the networking table, which get the status and body
// instead of the record. It offers no map and returns 60, for which the test object has no
// handler.
int32_t CallerDone(const char*, int32_t status, const uint8_t* body, int64_t size, void* user, int32_t* mapId) {
  auto* s = static_cast<CallerSeen*>(user);
  ++s->done;
  s->status = status;
  s->bodyNull = body == nullptr;
  if (body != nullptr) s->body.assign(reinterpret_cast<const char*>(body), static_cast<size_t>(size));
  *mapId = -1;
  return 60;
}
void CallerCleanup(void* user) { ++static_cast<CallerSeen*>(user)->cleanups; }

TEST_F(http_Fixture, TheNetworkingTablesGetServesUrlLoads) {
  HttpServer server([](const loopback::Request&) { return Reply{Response(201, "png bytes")}; });
  CallerSeen ok;
  ASSERT_TRUE(g_Http.httpGet(server.Url("/s.png").c_str(), &CallerDone, &CallerCleanup, &ok));
  // Waits for the clean-up and not for the completion, since the clean-up still writes to this
  // local struct and comes last.
  ASSERT_TRUE(PumpUntil([&] { return ok.cleanups > 0; }));
  EXPECT_EQ(ok.done, 1);
  EXPECT_EQ(ok.cleanups, 1);
  EXPECT_EQ(ok.status, 201);
  EXPECT_EQ(ok.body, "png bytes");

  HttpServer empty([](const loopback::Request&) { return Reply{Response(200, "")}; });
  CallerSeen none;
  ASSERT_TRUE(g_Http.httpGet(empty.Url("/e.png").c_str(), &CallerDone, &CallerCleanup, &none));
  ASSERT_TRUE(PumpUntil([&] { return none.cleanups > 0; }));
  EXPECT_TRUE(none.bodyNull) << "no body arrived: none is handed over";
}

TEST_F(http_Fixture, ShutdownStopsTransfersThatAreStillWaiting) {
  HttpServer server([](const loopback::Request&) { return Reply{Response(200, "late"), true}; });
  std::vector<Stored> stored(4);
  for (Stored& s : stored) ASSERT_TRUE(HTTP_Get(server.Url("/held").c_str(), &Store, nullptr, &s));
  // Makes sure all four transfers are really under way on the server before they are cancelled, so
  // the test covers running workers and not just queued records.
  ASSERT_TRUE(PumpUntil([&] { return server.Held() == 4; }));
  const auto start = std::chrono::steady_clock::now();
  HTTP_CancelAll();
  AsyncRequest_DeleteAll();
  // The server would hold its replies indefinitely, so a shutdown that waited for the transfers
  // would not come back in time; the workers have to be broken off.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(HTTP_RunningWorkers(), 0);
  EXPECT_EQ(AsyncRequest_Head(), nullptr);
  for (const Stored& s : stored) EXPECT_FALSE(s.done) << "deleted without its event";
  // Lets the held replies go before the server is destroyed at the end of the test.
  server.Release(4);
}

}  // namespace
