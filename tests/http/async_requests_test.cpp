/*
 * Tests the global list of asynchronous request records and the pump that turns completed ones
 * into events. The fixture puts one instance in a room whose handler notes each event's number,
 * its async_load id and the map's tag; a test fills the list, runs Async_ProcessRequests and
 * compares the notes. Records come from the Async_Post calls, from a buffer save, or straight from
 * the HTTP_REQ_CONTEXT constructor with a status set by hand, so no network is needed. Because the
 * list and g_Http are global, TearDown empties the one and restores the other.
 */
#include "archive/subsystem_loader.h"
#include "http/async_requests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_async.h"
#include "data/buffer_file.h"
#include "data/buffer_file_double.h"
#include "data/buffer_table.h"
#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/ds_map.h"
#include "http/http_install.h"
#include "http/http.h"
#include "room/running_room.h"
#include "runtime/http_interface.h"
#include "runtime/variables.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/objects_fixture.h"

using namespace objfix;

namespace {

// Read before any test makes a record.
const int32_t kIdAtStart = AsyncRequest_NextId();

// Links the two halves of the fixture: the event specs built in SetUp carry this code, and
// Behaviour(kAsyncCode) holds the function that runs for it.
constexpr int32_t kAsyncCode = 13;

// One asynchronous event as an instance saw it: its number, async_load and the map's "tag".
struct Seen {
  int32_t number;
  int32_t mapId;
  double tag;
};

// The value of a string key in a live map, null when either is missing.
const RValue* MapValue(int32_t mapId, const char* key) {
  DsLock lock;
  DsMap* map = DsMap_GetByIndex(mapId);
  if (map == nullptr) return nullptr;
  // Find takes its key as an RValue, so a temporary string is built and released again before the
  // result is tested; both the found and the missing case thus free it.
  RValue k{};
  Value_SetString(&k, key);
  DsMapEntry* entry = map->Find(&k);
  Value_Free(&k);
  return entry != nullptr ? &entry->value : nullptr;
}
// A missing map or key reads as -1, so tags used by the tests are not negative. The kind of the
// value is not checked: use it for numeric keys only.
double MapReal(int32_t mapId, const char* key) {
  const RValue* v = MapValue(mapId, key);
  return v != nullptr ? v->real : -1;
}
std::string MapText(int32_t mapId, const char* key) {
  const RValue* v = MapValue(mapId, key);
  const char* text = v != nullptr ? Value_GetText(v) : nullptr;
  return text != nullptr ? text : "<none>";
}
double MapTag(int32_t mapId) { return MapReal(mapId, "tag"); }

int32_t TaggedMap(double tag) {
  return CreateDsMap(1, "tag", tag, static_cast<const char*>(nullptr));
}

// Order matters in SetUp: the objects must be loaded and the room started before g_RunRoom can
// take an instance, and the object lists are built once that instance exists.
class async_Pump : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the subsystem is loaded, so that TearDown puts back the table as it stood
    // before the test.
    savedHttp_ = g_Http;
    Subsystem_Load(kHttpSubsystem);
    std::vector<EventSpec> events;
    // The range is wider than the asynchronous numbers on purpose: the object has a handler for 58
    // or 65 too, so their absence from seen_ is the pump's doing.
    for (int32_t n = 58; n <= 77; ++n) events.push_back({EVENT_OTHER, n, kAsyncCode});
    ASSERT_TRUE(LoadObjects(image_, {Object("obj_async", -100, events)}));
    game_.StartRoom();
    g_RunRoom->AddInstance(0, 0, 0);
    Object_Lists_Build();
    Behaviour(kAsyncCode) = [this](CInstance*, CInstance*) {
      // The event is noted before onEvent_ runs, so a hook that looks at seen_.size() already
      // counts the current event.
      seen_.push_back({g_EventContext.eventNumber, AsyncLoadMapId, MapTag(AsyncLoadMapId)});
      if (onEvent_) onEvent_();
    };
  }
  void TearDown() override {
    Behaviour(kAsyncCode) = nullptr;
    // Records go first, while the maps and buffers whose ids they hold still exist for their
    // clean-up.
    AsyncRequest_DeleteAll();
    FreeAllDataStructures();
    Buffer_FreeAll();
    g_Http = savedHttp_;
  }

  std::vector<double> Tags() const {
    std::vector<double> tags;
    for (const Seen& s : seen_) tags.push_back(s.tag);
    return tags;
  }

  HttpInterface savedHttp_{};
  GameScope game_;
  ArchiveImage image_;
  std::vector<Seen> seen_;
  std::function<void()> onEvent_;
};

// A record completed by hand, delivering a tagged map with the given event number.
struct Completed {
  double tag;
  int32_t number;
};
// The map is made only here, at delivery, so a record deleted without its event leaves no map
// behind. The return value is the event number to fire.
int32_t BuildCompleted(HTTP_REQ_CONTEXT*, void* user, int32_t* mapId) {
  const auto* c = static_cast<const Completed*>(user);
  *mapId = TaggedMap(c->tag);
  return c->number;
}
void FreeCompleted(HTTP_REQ_CONTEXT* request) { delete static_cast<Completed*>(request->user); }

// The constructor itself links the record into the list, at the head unless append is set. The
// status is set by hand because a new record is kAsyncMade, which the pump passes over. Do not use
// the returned pointer after a pass that delivers the record.
HTTP_REQ_CONTEXT* MakeRecord(double tag, int32_t number = 72, bool append = false) {
  auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, &BuildCompleted, &FreeCompleted, new Completed{tag, number}, append);
  request->status = kAsyncComplete;
  return request;
}

TEST(async_Ids, StartAtZeroAndNeverReset) {
  EXPECT_EQ(kIdAtStart, 0);
  const int32_t before = AsyncRequest_NextId();
  auto* first = new HTTP_REQ_CONTEXT("http://a/", 8, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(first->id, before);
  EXPECT_EQ(first->status, kAsyncMade);
  EXPECT_EQ(first->httpStatus, 200);
  EXPECT_EQ(first->contentLength, -1);
  EXPECT_EQ(std::string(first->url), "http://a/");
  for (int32_t i = 0; i < first->capacity; ++i) EXPECT_EQ(first->data[i], 0xFF);
  EXPECT_NE(DsMap_GetByIndex(first->headerMap), nullptr);
  // Copied out now, since the record cannot be read after AsyncRequest_Remove.
  const int32_t headerMap = first->headerMap;
  AsyncRequest_Remove(first);
  EXPECT_EQ(DsMap_GetByIndex(headerMap), nullptr) << "the record's header map goes with it";
  // What a game restart empties does not reset the counter; posted events take ids too.
  FreeAllDataStructures();
  Async_PostMapEvent(-1, 72);
  EXPECT_EQ(AsyncRequest_Head()->id, before + 1);
  AsyncRequest_DeleteAll();
  EXPECT_EQ(AsyncRequest_NextId(), before + 2);
}

TEST_F(async_Pump, RequestsAtTheHeadPostedEventsAtTheTail) {
  Async_PostMapEvent(TaggedMap(1), 72);
  MakeRecord(10);
  Async_PostMapEvent(TaggedMap(2), 72);
  MakeRecord(11);
  // A record that is not complete stays and is passed over.
  auto* waiting = new HTTP_REQ_CONTEXT(nullptr, 0, &BuildCompleted, &FreeCompleted, new Completed{99, 72}, false);
  Async_ProcessRequests();
  // The list grows as 1, then 10 1, then 10 1 2, then 11 10 1 2, and the waiting 99 goes in front.
  // Walking from the head and skipping 99 gives 11, 10, 1, 2.
  EXPECT_EQ(Tags(), (std::vector<double>{11, 10, 1, 2}));
  EXPECT_EQ(AsyncRequest_Head(), waiting);
  EXPECT_EQ(waiting->next, nullptr);
  EXPECT_EQ(AsyncLoadMapId, -1);
  // Made complete later, it comes in the next step.
  waiting->status = kAsyncComplete;
  seen_.clear();
  Async_ProcessRequests();
  EXPECT_EQ(Tags(), (std::vector<double>{99}));
  EXPECT_EQ(AsyncRequest_Head(), nullptr);
}

TEST_F(async_Pump, RecordsMadeByEventCodeComeInTheSamePass) {
  Async_PostMapEvent(TaggedMap(1), 72);
  Async_PostMapEvent(TaggedMap(2), 72);
  onEvent_ = [this] {
    // Only the first event makes records; without the guard every event would add two more.
    if (seen_.size() == 1) {
      Async_PostMapEvent(TaggedMap(3), 72);  // behind the event already waiting
      MakeRecord(4);                          // at the head: before it
    }
  };
  Async_ProcessRequests();
  // After 1 is delivered the list holds 2; posting 3 gives 2 3 and the record 4 gives 4 2 3.
  // Seeing 4 next requires the pump to look at the head again after an event instead of following
  // a pointer it kept.
  EXPECT_EQ(Tags(), (std::vector<double>{1, 4, 2, 3}));
  EXPECT_EQ(AsyncRequest_Head(), nullptr);
}

TEST_F(async_Pump, OnlyTheAsynchronousNumbersFire) {
  std::vector<int32_t> maps;
  for (int32_t n = 58; n <= 77; ++n) {
    maps.push_back(TaggedMap(n));
    Async_PostMapEvent(maps.back(), n);
  }
  Async_ProcessRequests();
  std::vector<int32_t> fired;
  for (const Seen& s : seen_) fired.push_back(s.number);
  // Of the twenty posted numbers 58, 59, 65, 66, 68, 76 and 77 are dropped without an event.
  EXPECT_EQ(fired, (std::vector<int32_t>{60, 61, 62, 63, 64, 67, 69, 70, 71, 72, 73, 74, 75}));
  // Every map is gone afterwards, fired or dropped, and async_load reads -1 again.
  for (int32_t id : maps) EXPECT_EQ(DsMap_GetByIndex(id), nullptr) << id;
  EXPECT_EQ(AsyncLoadMapId, -1);
  // Maps were made in step with the numbers from 58 up, so event 60 must have seen maps[2].
  for (const Seen& s : seen_) EXPECT_EQ(s.mapId, maps[static_cast<size_t>(s.number - 58)]);
}

TEST_F(async_Pump, AMapMadeInTheSlotOfAsyncLoadIsLeftAlone) {
  const int32_t posted = TaggedMap(1);
  Async_PostMapEvent(posted, 72);
  int32_t remade = -1;
  onEvent_ = [&remade] {
    // The event code destroys its own map and makes another, which takes over the same id. A pump
    // that destroyed by id alone after the event would hit the new map.
    DsMap_DestroyById(AsyncLoadMapId);
    remade = TaggedMap(2);
  };
  Async_ProcessRequests();
  ASSERT_EQ(remade, posted) << "the new map took the freed slot";
  EXPECT_EQ(MapTag(remade), 2) << "neither the pump nor the clean-up destroyed the script's map";
  EXPECT_EQ(AsyncLoadMapId, -1);
}

TEST_F(async_Pump, APostedBufferIsDeletedAfterItsEvent) {
  const int32_t buffer = Buffer_Create(4, kBufferFixed, 1);
  ASSERT_GE(buffer, 0);
  bool presentDuringEvent = false;
  onEvent_ = [&] { presentDuringEvent = Buffer_Get(buffer) != nullptr; };
  Async_PostMapEventWithBuffer(TaggedMap(1), buffer, 73);
  Async_ProcessRequests();
  EXPECT_TRUE(presentDuringEvent);
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

TEST_F(async_Pump, ShutdownDeletesEveryRecordWithItsCleanUpAndNoEvent) {
  const int32_t buffer = Buffer_Create(4, kBufferFixed, 1);
  const int32_t map = TaggedMap(1);
  Async_PostMapEventWithBuffer(map, buffer, 73);
  MakeRecord(2);  // its clean-up frees its user object (the leak check sees it)
  auto* waiting = new HTTP_REQ_CONTEXT("http://host/", 16, nullptr, nullptr, nullptr, false);
  const int32_t headerMap = waiting->headerMap;
  // Transfers are stopped before the records they work on are deleted.
  HTTP_CancelAll();
  AsyncRequest_DeleteAll();
  EXPECT_EQ(AsyncRequest_Head(), nullptr);
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
  EXPECT_EQ(DsMap_GetByIndex(map), nullptr);
  EXPECT_EQ(DsMap_GetByIndex(headerMap), nullptr);
}

TEST_F(async_Pump, ProgressEventsWhileReceiving) {
  auto* receiving = new HTTP_REQ_CONTEXT("http://host/file", 0, &BuildCompleted, &FreeCompleted,
                                         new Completed{5, 62}, false);
  receiving->status = kAsyncReceiving;
  receiving->contentLength = 100;
  receiving->received = 40;
  // Without a builder a receiving record gets no progress event.
  auto* silent = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, true);
  silent->status = kAsyncReceiving;
  int32_t progressMap = -1;
  std::string url;
  double downloaded = 0;
  onEvent_ = [&] {
    progressMap = AsyncLoadMapId;
    url = MapText(AsyncLoadMapId, "url");
    downloaded = MapReal(AsyncLoadMapId, "sizeDownloaded");
  };
  // Each pass gives a receiving record one progress event, hence two in all. The url and
  // sizeDownloaded keys are not ones BuildCompleted adds, so this map does not come from the
  // record's builder.
  Async_ProcessRequests();
  Async_ProcessRequests();
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].number, 62);
  EXPECT_EQ(url, "http://host/file");
  EXPECT_EQ(downloaded, 40);
  EXPECT_EQ(DsMap_GetByIndex(progressMap), nullptr);
  EXPECT_EQ(AsyncRequest_Head(), receiving) << "a receiving record stays in the list";
}

TEST_F(async_Pump, EventCodeThatKeepsPostingCannotHoldTheStep) {
  // Every event posts its successor, so the list never runs dry by itself and only the limit per
  // pass ends the loop. With the hook removed, the one record left over is delivered by the next
  // pass.
  onEvent_ = [] { Async_PostMapEvent(-1, 72); };
  Async_PostMapEvent(-1, 72);
  Async_ProcessRequests();
  EXPECT_EQ(seen_.size(), static_cast<size_t>(kAsyncDeliveriesPerPass));
  EXPECT_NE(AsyncRequest_Head(), nullptr);
  onEvent_ = nullptr;
  Async_ProcessRequests();
  EXPECT_EQ(AsyncRequest_Head(), nullptr);
}

TEST_F(async_Pump, BufferSavesAreRecordsOfTheList) {
  std::string written;
  const BufferFileHooks savedFiles = g_BufferFileDouble;
  // The double accepts the write only for the name with "default/" put in front of "slot", a
  // length of four and the right bytes, so the status of 1 checked below covers all three.
  g_BufferFileDouble.writeSaveFile = [](const char* name, const void* bytes, int64_t length) {
    return std::string(name) == "default/slot" && length == 4 && std::memcmp(bytes, "abcd", 4) == 0;
  };
  const int32_t id = Buffer_Create(4, kBufferFixed, 1);
  std::memcpy(Buffer_Get(id)->data, "abcd", 4);
  const int32_t expected = AsyncRequest_NextId();
  double status = -1;
  double requestId = -1;
  onEvent_ = [&] {
    status = MapReal(AsyncLoadMapId, "status");
    requestId = MapReal(AsyncLoadMapId, "id");
  };
  EXPECT_EQ(BufferAsync_Save(id, "slot", 0, -1), expected);
  ASSERT_NE(AsyncRequest_Head(), nullptr);
  Async_ProcessRequests();
  g_BufferFileDouble = savedFiles;
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].number, 72);
  EXPECT_EQ(requestId, expected);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(AsyncRequest_Head(), nullptr);
  BufferAsync_Reset();
}

}  // namespace
