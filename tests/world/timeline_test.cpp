/*
 * Checks timelines from their bytes to the handlers they run. A timeline is a table of moments
 * sorted by step; the tests fill it by hand, through the script functions or from a TMLN chunk
 * built in an ArchiveImage. The running tests load objects, then timelines, start a room and add
 * an instance, whose timeline fields HandleTimeLines advances; the recorded hits show which
 * moments ran. The tables are global, so a GameScope has to live as long as the test or case.
 */
#include "world/timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects_fixture.h"
#include "room/running_room.h"
#include "archive/chunk_image.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runtime/code.h"
#include "support/builtin_call.h"

using namespace objfix;
using vm::Num;
using vm::RealOf;
using vm::TextOf;

namespace {

std::vector<int32_t> Steps(const CTimeLine* tl) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < tl->GetMomentCount(); ++i) out.push_back(tl->GetMomentTime(i));
  return out;
}

// A TMLN chunk of the given timelines (an empty name leaves the index without one); returns the
// chunk's offset and fills its size.
uint32_t TimelineChunk(ArchiveImage& image,
                       const std::vector<std::pair<std::string, std::vector<std::pair<int32_t, int32_t>>>>& timelines,
                       size_t* size) {
  std::vector<uint32_t> entries;
  for (const auto& t : timelines) entries.push_back(t.first.empty() ? 0 : image.TimelineEntry(t.first, t.second));
  const uint32_t chunk = image.Chunk(entries);
  *size = 4 + 4 * entries.size();
  return chunk;
}

bool LoadTimelines(ArchiveImage& image,
                   const std::vector<std::pair<std::string, std::vector<std::pair<int32_t, int32_t>>>>& timelines) {
  size_t size = 0;
  const uint32_t chunk = TimelineChunk(image, timelines, &size);
  // The pointer is taken once the chunk is complete: appending can move the vector's storage, and
  // a pointer fetched earlier would then dangle.
  const uint8_t* base = image.Bytes().data();
  return TimeLine_LoadChunk(base + chunk, size, base, image.Size());
}

}  // namespace

TEST(TimeLines, MomentTable) {
  GameScope game;
  CTimeLine tl;
  EXPECT_EQ(tl.FindFirstAtOrAfter(3), 0);
  EXPECT_EQ(tl.FindLastAtOrBefore(3), -1);
  tl.ClearMoment(3);  // nothing on an empty timeline
  for (int32_t step : {30, 10, 20}) tl.AddMomentScript(step, step / 10);
  EXPECT_EQ(Steps(&tl), (std::vector<int32_t>{10, 20, 30}));
  // Index 1 is step 20 with script 2, stored as twice the script index plus one: 5.
  EXPECT_EQ(tl.GetMomentEvent(1), TimeLineEntry{2 * 2 + 1});
  // A second script at step 20 replaces the first; AddMomentScript alone leaves it.
  tl.AddMomentScript(20, 7);
  EXPECT_EQ(tl.GetMomentEvent(1), TimeLineEntry{2 * 2 + 1});
  tl.SetMomentScript(20, 7);
  EXPECT_EQ(tl.GetMomentCount(), 3);
  EXPECT_TRUE(TimeLineEntry_IsScript(tl.GetMomentEvent(1)));
  EXPECT_EQ(TimeLineEntry_Script(tl.GetMomentEvent(1)), 7);

  struct Find {
    double position;
    int32_t firstAtOrAfter, lastAtOrBefore;
  };
  // The table is 10, 20, 30. Position 25.5 lies between indices 1 and 2, hence 2 looking forward
  // and 1 looking back. Position 31 has nothing after it and yields the count, 3; position 9 has
  // nothing before it and yields -1.
  for (const Find f : {Find{25.5, 2, 1}, Find{31, 3, 2}, Find{9, 0, -1}, Find{20, 1, 1}, Find{10, 0, 0}}) {
    EXPECT_EQ(tl.FindFirstAtOrAfter(f.position), f.firstAtOrAfter) << f.position;
    EXPECT_EQ(tl.FindLastAtOrBefore(f.position), f.lastAtOrBefore) << f.position;
  }
  EXPECT_EQ(tl.FindMoment(20), 1);
  EXPECT_EQ(tl.FindMoment(25), -1);
  // An index out of range reads as step 0 or an empty entry. Step 0 is also valid, so a caller has
  // to check the index against the count.
  EXPECT_EQ(tl.GetMomentTime(3), 0);
  EXPECT_EQ(tl.GetMomentEvent(-1), TimeLineEntry{0});

  tl.ClearMoment(25);
  EXPECT_EQ(Steps(&tl), (std::vector<int32_t>{10, 20, 30}));
  tl.ClearMoment(20);
  EXPECT_EQ(Steps(&tl), (std::vector<int32_t>{10, 30}));
  tl.ClearMoment(99);
  tl.ClearMoment(30);
  tl.ClearMoment(10);
  EXPECT_EQ(tl.GetMomentCount(), 0);
}

TEST(TimeLines, ChunkLoadingAndTable) {
  GameScope game;
  ArchiveImage image;
  // The unnamed second timeline still takes up index 1, so tl_empty lands on index 2 and the count
  // is 3 although two timelines exist.
  ASSERT_TRUE(LoadTimelines(image, {{"tl_walk", {{0, 14}, {2, 15}, {5, 16}}}, {"", {}}, {"tl_empty", {}}}))
      << ChunkImage_LastError();
  EXPECT_EQ(TimeLine_Count(), 3);
  EXPECT_TRUE(TimeLine_Exists(0));
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_FALSE(TimeLine_Exists(3));
  EXPECT_STREQ(TimeLine_NameOf(2), "tl_empty");
  EXPECT_STREQ(TimeLine_GetName(0), "tl_walk");  // through the runtime's service
  EXPECT_STREQ(TimeLine_NameOf(1), "<undefined>");
  EXPECT_EQ(TimeLine_FindByName("tl_empty"), 2);
  EXPECT_EQ(TimeLine_FindByName("tl_none"), -1);
  const CTimeLine* walk = TimeLine_Data(0);
  EXPECT_EQ(Steps(walk), (std::vector<int32_t>{0, 2, 5}));
  const CEvent* moment = TimeLineEntry_Event(walk->GetMomentEvent(2));
  ASSERT_NE(moment, nullptr);
  ASSERT_NE(moment->m_code, nullptr);
  EXPECT_EQ(moment->m_code->m_index, 16);
  EXPECT_TRUE(TimeLine_PrepareAll());
  EXPECT_EQ(g_EventContext.eventType, EVENT_TIMELINE);
}

TEST(TimeLines, BadRecordsFailTheLoadAndKeepTheTable) {
  struct Case {
    const char* what;
    const char* message;
    std::function<void(ArchiveImage& image, uint32_t chunk, uint32_t entry)> damage;
  };
  // Follows the entry to the action list of its first moment, whose offset is stored 12 bytes in.
  // The list begins with its count, and the first action's offset follows 4 bytes later.
  auto listOf = [](ArchiveImage& im, uint32_t entry) {
    uint32_t v = 0;
    std::memcpy(&v, im.Bytes().data() + entry + 12, 4);
    return v;
  };
  // The large counts also probe 32-bit arithmetic: 0x40000000 times 4 or 8 bytes wraps to 0, and
  // so does 4 + 4 * 0x7FFFFFFF. The offsets near the end start inside the image but do not fit: a
  // 4-byte count at Size() - 2 runs 2 bytes over, and a 56-byte action at Size() - 20 runs 36
  // bytes over.
  const Case cases[] = {
      {"count beyond the chunk", "do not fit", [](ArchiveImage& im, uint32_t c, uint32_t) { im.Patch(c, 1000); }},
      {"entry outside", "outside", [](ArchiveImage& im, uint32_t c, uint32_t) { im.Patch(c + 4, im.Size()); }},
      {"name outside", "name", [](ArchiveImage& im, uint32_t, uint32_t e) { im.Patch(e, im.Size() + 1); }},
      {"moment count", "moment table", [](ArchiveImage& im, uint32_t, uint32_t e) { im.Patch(e + 4, 0x40000000); }},
      {"action list outside", "action list",
       [](ArchiveImage& im, uint32_t, uint32_t e) { im.Patch(e + 12, im.Size() - 2); }},
      {"action count", "action list",
       [&](ArchiveImage& im, uint32_t, uint32_t e) { im.Patch(listOf(im, e), 0x7FFFFFFF); }},
      {"action outside", "action of moment",
       [&](ArchiveImage& im, uint32_t, uint32_t e) { im.Patch(listOf(im, e) + 4, im.Size() - 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameScope game;
    ArchiveImage good;
    // A valid timeline goes in first, so that the failed load has something it could destroy.
    ASSERT_TRUE(LoadTimelines(good, {{"kept", {{1, 1}}}}));
    ArchiveImage image;
    const uint32_t entry = image.TimelineEntry("broken", {{3, 2}, {4, 3}});
    const uint32_t chunk = image.Chunk({entry});
    c.damage(image, chunk, entry);
    const uint8_t* base = image.Bytes().data();
    EXPECT_FALSE(TimeLine_LoadChunk(base + chunk, 8, base, image.Size()));
    EXPECT_NE(std::string(ChunkImage_LastError()).find(c.message), std::string::npos) << ChunkImage_LastError();
    EXPECT_EQ(TimeLine_Count(), 1);
    EXPECT_STREQ(TimeLine_NameOf(0), "kept");
  }
}

TEST(TimeLines, Builtins) {
  GameScope game;
  TimeLine_AddResourceRows();
  EXPECT_EQ(RealOf("timeline_add", {}), 0);
  EXPECT_EQ(RealOf("timeline_add", {}), 1);
  EXPECT_EQ(TextOf("timeline_get_name", {Num(1)}), "__newtimeline1");
  EXPECT_EQ(TextOf("timeline_name", {Num(5)}), "<undefined>");
  EXPECT_EQ(RealOf("timeline_exists", {Num(1)}), 1);
  EXPECT_EQ(RealOf("timeline_max_moment", {Num(0)}), 0);
  EXPECT_EQ(RealOf("timeline_max_moment", {Num(99)}), -1);
  EXPECT_EQ(RealOf("timeline_size", {Num(99)}), -1);
  for (int32_t step : {30, 10, 20}) RealOf("timeline_moment_add_script", {Num(0), Num(step), Num(step)});
  // Adding again at step 20 replaces the script, unlike the bare AddMomentScript, so the size
  // stays 3 and index 1 holds script 4.
  RealOf("timeline_moment_add_script", {Num(0), Num(20), Num(4)});
  EXPECT_EQ(RealOf("timeline_size", {Num(0)}), 3);
  EXPECT_EQ(RealOf("timeline_max_moment", {Num(0)}), 30);
  EXPECT_EQ(TimeLineEntry_Script(TimeLine_Data(0)->GetMomentEvent(1)), 4);
  RealOf("timeline_moment_clear", {Num(0), Num(30)});
  EXPECT_EQ(RealOf("timeline_max_moment", {Num(0)}), 20);
  RealOf("timeline_moment_add", {Num(0), Num(50), Num(1)});  // deprecated: nothing
  EXPECT_EQ(RealOf("timeline_size", {Num(0)}), 2);
  RealOf("timeline_clear", {Num(0)});
  EXPECT_EQ(RealOf("timeline_size", {Num(0)}), 0);

  // Deleting keeps the other timelines at their indices.
  EXPECT_EQ(RealOf("timeline_delete", {Num(0)}), 1);
  EXPECT_EQ(game.TakeError(), "");
  EXPECT_EQ(RealOf("timeline_delete", {Num(0)}), 0);
  EXPECT_NE(game.TakeError().find("Trying to delete non-existing timeline."), std::string::npos);
  EXPECT_EQ(RealOf("timeline_exists", {Num(0)}), 0);
  EXPECT_EQ(TextOf("timeline_get_name", {Num(1)}), "__newtimeline1");
  // The freed index 0 is not handed out again; the new timeline gets the next one, 2.
  EXPECT_EQ(RealOf("timeline_add", {}), 2);
}

TEST(TimeLines, TheStepRunsTheMomentsPassed) {
  struct Case {
    const char* what;
    float position, speed;
    bool loop;
    std::vector<std::vector<int32_t>> moments;  // the steps of the moments run, per step
    float finalPosition;
  };
  // A forward step runs the moments from the old position up to but not including the new one; a
  // backward step mirrors this. Two at a time covers [0, 2), [2, 4), [4, 6) and [6, 8), hence 0,
  // 2, 5, nothing, and ends at 8. Backward by 3 from 5 covers (2, 5] and (-1, 2], so 2 runs before
  // 0. With looping, passing the last moment puts the position back to 0, and passing below 0 puts
  // it on the last moment: 2.5 falls to -0.5 after three steps, becomes 5 and ends at 4.
  const Case cases[] = {
      {"forward", 0, 1, false, {{0}, {}, {2}, {}, {}, {5}, {}}, 7},
      {"forward, looping", 0, 1, true, {{0}, {}, {2}, {}, {}, {5}, {0}}, 1},
      {"two at a time", 0, 2, false, {{0}, {2}, {5}, {}}, 8},
      {"backward", 5, -1, false, {{5}, {}, {}, {2}, {}, {0}, {}}, -2},
      {"backward, looping", 2.5, -1, true, {{2}, {}, {0}, {5}}, 4},
      {"backward across two", 5, -3, false, {{5}, {2, 0}}, -1},
      {"standing still", 3, 0, false, {{}, {}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameScope game;
    ArchiveImage image;
    ASSERT_TRUE(LoadObjects(image, {Object("obj_player")}));
    ASSERT_TRUE(LoadTimelines(image, {{"tl", {{0, 14}, {2, 15}, {5, 16}}}}));
    game.StartRoom();
    CInstance* i = g_RunRoom->AddInstance(0, 0, 0);
    i->m_timelineIndex = 0;
    i->m_timelineRunning = true;
    i->m_timelinePosition = c.position;
    // The previous position starts level with the current one; a gap between them would count as
    // moments passed and run them in the first step.
    i->m_timelinePrevious = c.position;
    i->m_timelineSpeed = c.speed;
    i->m_timelineLoop = c.loop;
    std::vector<std::vector<int32_t>> seen;
    for (size_t s = 0; s < c.moments.size(); ++s) {
      Hits().clear();
      HandleTimeLines();
      std::vector<int32_t> steps;
      for (const Hit& h : Hits()) {
        EXPECT_EQ(h.context.objectIndex, 0);
        EXPECT_EQ(h.context.eventType, EVENT_TIMELINE);
        EXPECT_EQ(h.self, i);
        // The event number is the moment's step, not its code index, so the case table can list
        // steps.
        steps.push_back(h.context.eventNumber);
      }
      seen.push_back(steps);
    }
    EXPECT_EQ(seen, c.moments);
    EXPECT_EQ(i->m_timelinePosition, c.finalPosition);
  }
}

TEST(TimeLines, MomentsMayMoveThePositionOrDeleteTheTimeline) {
  GameScope game;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_player")}));
  ASSERT_TRUE(LoadTimelines(image, {{"tl", {{0, 14}, {1, 15}, {2, 16}}}}));
  game.StartRoom();
  CInstance* i = g_RunRoom->AddInstance(0, 0, 0);
  i->m_timelineIndex = 0;
  i->m_timelineRunning = true;
  i->m_timelineSpeed = 3;

  // A position set directly with speed 0 runs the moments passed since the last step.
  i->m_timelineSpeed = 0;
  i->m_timelinePosition = 2;
  HandleTimeLines();
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{14, 15}));
  EXPECT_EQ(i->m_timelinePrevious, 2);

  // A moment that sets the position wins over the step's advance.
  Hits().clear();
  i->m_timelinePosition = 0;
  i->m_timelinePrevious = 0;
  i->m_timelineSpeed = 3;
  Behaviour(14) = [](CInstance* self, CInstance*) { self->m_timelinePosition = 10; };
  HandleTimeLines();
  // The range [0, 3) is settled before the handlers run, so codes 15 and 16 still follow after
  // code 14 has moved the position to 10. The result stays 10 instead of the 3 that the step's
  // advance would give.
  EXPECT_EQ(HitCodes(), (std::vector<int32_t>{14, 15, 16}));
  EXPECT_EQ(i->m_timelinePosition, 10);

  // A moment that deletes its timeline stops the pass over its moments.
  Hits().clear();
  i->m_timelinePosition = 0;
  Behaviour(14) = [](CInstance*, CInstance*) { TimeLine_Delete(0); };
  HandleTimeLines();
  // Codes 15 and 16 do not run, since their moments went with the timeline; a pass has to notice
  // this once a handler returns.
  EXPECT_EQ(HitCodes(), std::vector<int32_t>{14});
  Hits().clear();
  HandleTimeLines();
  EXPECT_TRUE(Hits().empty());
}
