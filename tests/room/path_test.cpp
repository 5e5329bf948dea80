// Paths (the record, the table, the PATH chunk and the path builtins), path following's start and
// end, motion planning with its grids, and the motion builtins, in a running room.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/ds_grid.h"
#include "room/instance_commands.h"
#include "room/motion_builtins.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "runtime/draw_interface.h"
#include "runtime/random.h"
#include "support/builtin_call.h"
#include "tools/archive_writer.h"
#include "world/instance.h"
#include "world/motion_commands.h"
#include "world/motion_planning.h"
#include "world/object_type.h"
#include "world/objects_fixture.h"
#include "world/path.h"
#include "world/world_interface.h"

using objfix::Object;
using vm::Call;
using vm::Num;

namespace {

// Objects: 0 obj_wall (solid), 1 obj_mover, 2 obj_bare (no sprite). Sprite 0: a 10 x 10 square with
// its origin at the top left.
enum : int32_t { kWall = 0, kMover = 1, kBare = 2 };

// Sprite 0 is the one index that exists, so obj_bare's -1 has neither frames nor geometry in these
// tests.
bool SpriteExists(int32_t s) { return s == 0; }
int32_t Frames(int32_t s) { return s == 0 ? 1 : 0; }
bool Geometry(int32_t s, SpriteGeometry* g) {
  // A refused sprite leaves *g as the caller passed it; the false result is the whole answer.
  if (s != 0) return false;
  *g = SpriteGeometry{0, 0, 9, 9, 0, 0, 10, 10, false};
  return true;
}
// The three mask hooks answer true whatever they are asked, so a mask never rules out a hit. The
// expected collisions below can therefore be worked out from the bounding boxes alone, 10 pixels a
// side with both edges included: x to x + 9.
bool MaskPoint(const MaskPlacement&, int32_t, int32_t) { return true; }
bool MaskArea(const MaskPlacement&, int32_t, int32_t, int32_t, int32_t) { return true; }
bool MaskPair(const MaskPlacement&, const MaskPlacement&) { return true; }

// A running room of the objects above with the motion, path and ds_grid builtins.
class PathWorld {
 public:
  // Both globals are copied in the initialiser list, before the body overwrites the hooks. The two
  // copies are declared ahead of game_, so they are also taken before the game scope is
  // constructed.
  explicit PathWorld(int32_t width = 640, int32_t height = 480)
      : savedHooks_(g_InstanceHooks), savedWorld_(g_World) {
    objfix::ObjectSpec wall = Object("obj_wall");
    wall.solid = true;
    wall.sprite = 0;
    objfix::ObjectSpec mover = Object("obj_mover");
    mover.sprite = 0;
    objfix::ObjectSpec bare = Object("obj_bare");
    bare.sprite = -1;
    // The order of this list gives the objects their indices, so it has to match kWall, kMover and
    // kBare.
    EXPECT_TRUE(objfix::LoadObjects(image_, {wall, mover, bare}));
    Object_Lists_Build();
    g_InstanceHooks.spriteExists = &SpriteExists;
    g_InstanceHooks.spriteFrameCount = &Frames;
    g_InstanceHooks.spriteGeometry = &Geometry;
    g_InstanceHooks.maskPoint = &MaskPoint;
    g_InstanceHooks.maskRectangle = &MaskArea;
    g_InstanceHooks.maskEllipse = &MaskArea;
    g_InstanceHooks.maskPair = &MaskPair;
    game_.StartRoom(width, height);
    Instance_RegisterFunctions();
    Path_AddResourceRows();
    DsGrid_RegisterBuiltins();
    Path_InitTable();
    // The potential settings outlive a world and the destructor does not put them back. Setting
    // them here keeps the 45, 5, 2.5 left by the settings test from changing the way a later
    // potential path takes.
    MotionPlanning_SetPotential(30, 10, 3, true);
    savedLastId_ = g_LastInstanceId;
    g_LastInstanceId = 100000;
  }
  // The path, grid and data structure tables are emptied first, then the saved globals go back.
  // Members are destroyed after this body, so game_ ends with the restored hooks and world in
  // place.
  ~PathWorld() {
    Path_FreeAll();
    MpGrid_FreeAll();
    FreeAllDataStructures();
    g_LastInstanceId = savedLastId_;
    g_InstanceHooks = savedHooks_;
    g_World = savedWorld_;
  }
  // A copy would run the same restore a second time and free the shared tables under the first
  // world, so copying is ruled out.
  PathWorld(const PathWorld&) = delete;
  PathWorld& operator=(const PathWorld&) = delete;

  // The object comes first here, while AddInstance takes the position first.
  CInstance* Make(int32_t object, float x, float y) { return g_RunRoom->AddInstance(x, y, object); }
  // Taking the text also empties it: tests call this once to drop an expected report and later
  // compare with "" to show that nothing new came in.
  std::string TakeError() { return game_.TakeError(); }

 private:
  InstanceHooks savedHooks_;
  WorldInterface savedWorld_;
  objfix::GameScope game_;
  objfix::ArchiveImage image_;
  int32_t savedLastId_ = 0;
};

// A new path with the points (speed 100 each).
int32_t NewPath(const std::vector<std::pair<float, float>>& points) {
  // path_add leaves the path closed, straight and at precision 4. Tests that need an open path
  // must call path_set_closed themselves.
  const int32_t p = Call("path_add").Id();
  for (const auto& xy : points) Call("path_add_point", {Num(p), Num(xy.first), Num(xy.second), Num(100)});
  return p;
}

// Reads the defined points, not the internal ones made by subdivision. A missing path gives an
// empty list, just like a path without points, so tests that care must ask path_exists as well.
std::vector<std::pair<float, float>> PointsOf(int32_t path) {
  std::vector<std::pair<float, float>> out;
  const Path* p = Path_Data(path);
  for (int32_t i = 0; p != nullptr && i < p->GetCount(); ++i) out.emplace_back(p->GetPoint(i).x, p->GetPoint(i).y);
  return out;
}

using Points = std::vector<std::pair<float, float>>;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The path record through its builtins

TEST(path_Record, AStraightClosedSquareReturnsToItsStartOverItsPerimeter) {
  PathWorld world;
  const int32_t p = NewPath({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // Four corners plus a repeat of the first one that closes the loop.
  ASSERT_EQ(Path_Data(p)->InternalPoints().size(), 5u);
  EXPECT_EQ(Call("path_get_length", {Num(p)}).Real(), 40.0);
  EXPECT_EQ(Call("path_get_closed", {Num(p)}).Real(), 1.0);
  // A quarter of the way: the second corner; seven eighths: half way home along the left side.
  const struct {
    // Positions run from 0 to 1 over the length: 0.875 of 40 is 35 pixels, which is 30 to the last
    // corner and 5 more up the left side. A position below 0, such as -3, counts as 0.
    double t, x, y;
  } at[] = {{0.25, 10, 0}, {0.125, 5, 0}, {0.875, 0, 5}, {1.0, 0, 0}, {-3, 0, 0}};
  for (const auto& c : at) {
    EXPECT_EQ(Call("path_get_x", {Num(p), Num(c.t)}).Real(), c.x) << c.t;
    EXPECT_EQ(Call("path_get_y", {Num(p), Num(c.t)}).Real(), c.y) << c.t;
  }
  // Open: the way back is gone.
  Call("path_set_closed", {Num(p), Num(0)});
  EXPECT_EQ(Call("path_get_length", {Num(p)}).Real(), 30.0);
  // Time counts steps at speed factor 100 = one pixel per step; half speed on one point doubles
  // the two segments that touch it.
  Call("path_change_point", {Num(p), Num(1), Num(10), Num(0), Num(50)});
  // A segment runs at the mean speed of its two ends: (100 + 50) / 2 = 75, so 10 pixels take 10 /
  // 0.75 = 13.33 steps. Two such segments and one at full speed make about 36.67 steps.
  EXPECT_NEAR(Call("path_get_time", {Num(p), Num(1)}).Real(), 10 / 0.75 + 10 / 0.75 + 10, 1e-4);
  // One third of the open path's 30 pixels is exactly the second point, where the speed is the 50
  // just set.
  EXPECT_NEAR(Call("path_get_speed", {Num(p), Num(1.0 / 3)}).Real(), 50, 1e-3);
}

TEST(path_Record, ANewPathIsEmptyAndAnswersTheDefaultPosition) {
  PathWorld world;
  const int32_t p = Call("path_add").Id();
  EXPECT_EQ(Call("path_get_length", {Num(p)}).Real(), 0.0);
  // Without points there is no length to divide by, so the answer has to come from the defaults:
  // position 0 and speed 100.
  EXPECT_EQ(Call("path_get_x", {Num(p), Num(0.5)}).Real(), 0.0);
  EXPECT_EQ(Call("path_get_speed", {Num(p), Num(0.5)}).Real(), 100.0);
  EXPECT_EQ(Call("path_get_precision", {Num(p)}).Real(), 4.0);
  EXPECT_EQ(Call("path_get_kind", {Num(p)}).Real(), 0.0);
  EXPECT_EQ(Call("path_get_name", {Num(p)}).Text(), "__newpath" + std::to_string(p));
  // Outside the points: the fixed point {0, 0, 1}.
  Call("path_add_point", {Num(p), Num(7), Num(8), Num(100)});
  EXPECT_EQ(Call("path_get_point_x", {Num(p), Num(99)}).Real(), 0.0);
  EXPECT_EQ(Call("path_get_point_speed", {Num(p), Num(99)}).Real(), 1.0);
  EXPECT_EQ(Call("path_get_point_y", {Num(p), Num(0)}).Real(), 8.0);
  // A single point: every position is that point.
  EXPECT_EQ(Call("path_get_y", {Num(p), Num(0.7)}).Real(), 8.0);
}

TEST(path_Record, SmoothPathsSubdivideOnlyWhereTheyHaveRoom) {
  PathWorld world;
  // Expected sizes of the subdivided point list. In the long open cases a corner yields 0, 1 and 3
  // points at precision 0, 1 and 2, and the two end points are added to that.
  struct Case {
    Points points;
    bool closed;
    int32_t precision;
    size_t internal;
    const char* what;
  };
  const Case cases[] = {
      {{{0, 0}, {100, 0}, {100, 100}}, false, 0, 2u, "precision 0, open: the end points only"},
      {{{0, 0}, {100, 0}, {100, 100}}, false, 1, 3u, "one level: the corner's midpoint"},
      {{{0, 0}, {100, 0}, {100, 100}}, false, 2, 5u, "two levels: three points at the corner"},
      {{{0, 0}, {2, 0}, {2, 2}}, false, 8, 3u, "segments under 4 pixels are not split, whatever the precision"},
      {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true, 1, 5u, "closed: one point per corner and the close"},
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 0, 5u, "closed at precision 0: the straight closed path"},
  };
  for (const Case& c : cases) {
    const int32_t p = NewPath(c.points);
    Call("path_set_kind", {Num(p), Num(1)});
    // Set for the open cases as well, because NewPath hands back a closed path.
    Call("path_set_closed", {Num(p), Num(c.closed)});
    Call("path_set_precision", {Num(p), Num(c.precision)});
    const Path* path = Path_Data(p);
    EXPECT_EQ(path->InternalPoints().size(), c.internal) << c.what;
    const Path::Internal& first = path->InternalPoints().front();
    const Path::Internal& last = path->InternalPoints().back();
    // A closed path must come back to exactly the point it began with, since any difference would
    // show as a jump when a follower wraps round. An open one must still begin and end on its own
    // defined points even though the corners between are rounded.
    if (c.closed) {
      EXPECT_TRUE(first.x == last.x && first.y == last.y) << c.what;
    } else {
      EXPECT_TRUE(first.x == c.points.front().first && last.y == c.points.back().second) << c.what;
    }
  }
  // The closed square at precision 0 keeps a usable length: its perimeter.
  const int32_t square = Path_GetCount() - 1;
  EXPECT_EQ(Call("path_get_length", {Num(square)}).Real(), 40.0);
  // Kinds other than 0 and 1 are straight; precision is kept within 0..8.
  Call("path_set_kind", {Num(square), Num(7)});
  EXPECT_EQ(Call("path_get_kind", {Num(square)}).Real(), 0.0);
  Call("path_set_precision", {Num(square), Num(12)});
  EXPECT_EQ(Call("path_get_precision", {Num(square)}).Real(), 8.0);
}

TEST(path_Record, TransformsTurnAboutTheCentreOfThePoints) {
  PathWorld world;
  const int32_t p = NewPath({{0, 0}, {10, 0}});
  // The centre is (5, 0). Turning (10, 0) by 90 degrees gives (5, -5), because y grows downwards
  // and a positive angle turns anticlockwise on screen.
  Call("path_rotate", {Num(p), Num(90)});  // the point right of the centre goes above it
  EXPECT_NEAR(Path_Data(p)->GetPoint(1).x, 5, 1e-5);
  EXPECT_NEAR(Path_Data(p)->GetPoint(1).y, -5, 1e-5);
  const int32_t q = NewPath({{0, 0}, {10, 20}});
  // Mirroring about x = 5 swaps the x values to (10, 0) and (0, 20); the shift by (1, 2) then
  // gives (11, 2) and (1, 22).
  Call("path_mirror", {Num(q)});
  Call("path_shift", {Num(q), Num(1), Num(2)});
  EXPECT_EQ(PointsOf(q), (Points{{11, 2}, {1, 22}}));
  // The flip about y = 12 gives (11, 22) and (1, 2). Doubling the width about x = 6 then moves 11
  // to 6 + 10 = 16 and 1 to 6 - 10 = -4.
  Call("path_flip", {Num(q)});
  Call("path_rescale", {Num(q), Num(2), Num(1)});
  EXPECT_EQ(PointsOf(q), (Points{{16, 22}, {-4, 2}}));
  // Reversed, the points are (-4, 2) and (16, 22). The insert puts (0, 0) between them and the
  // delete drops the first, which leaves (0, 0) and (16, 22).
  Call("path_reverse", {Num(q)});
  Call("path_insert_point", {Num(q), Num(1), Num(0), Num(0), Num(100)});
  Call("path_insert_point", {Num(q), Num(9), Num(0), Num(0), Num(100)});  // past the end: ignored
  Call("path_delete_point", {Num(q), Num(0)});
  EXPECT_EQ(PointsOf(q), (Points{{0, 0}, {16, 22}}));
  // Source and target are the same list here, so the append has to stop after the two points that
  // were there at the start: 2 become 4, not an endless run.
  Call("path_append", {Num(q), Num(q)});
  EXPECT_EQ(Call("path_get_number", {Num(q)}).Real(), 4.0);
  Call("path_clear_points", {Num(q)});
  EXPECT_EQ(Call("path_get_number", {Num(q)}).Real(), 0.0);
}

TEST(path_Table, MissingPathsAndMisuseReportTheirTexts) {
  PathWorld world;
  const int32_t p = NewPath({{1, 2}});
  // Assigning a path to itself: two reports, in this order.
  testing::internal::CaptureStderr();
  Call("path_assign", {Num(p), Num(p)});
  const std::string err = testing::internal::GetCapturedStderr();
  const size_t self = err.find("ERROR: Can not assign a path to itself!");
  const size_t failed = err.find("Error assigning a path.");
  ASSERT_NE(self, std::string::npos) << err;
  ASSERT_NE(failed, std::string::npos) << err;
  EXPECT_LT(self, failed);
  // Drops the reports of the self-assignment so that the first case below sees its own message and
  // no older one.
  world.TakeError();

  const struct {
    const char* fn;
    std::vector<RValue> args;
    const char* message;
    double result;  // NaN: none
  } cases[] = {
      {"path_duplicate", {Num(77)}, "Trying to duplicate non-existing path.", 0},
      {"path_append", {Num(77), Num(p)}, "Appending to non-existing path.", NAN},
      {"path_append", {Num(p), Num(77)}, "Appending a non-existing path.", NAN},
      {"path_delete", {Num(77)}, "Trying to delete non-existing path.", 0},
      {"path_assign", {Num(77), Num(p)}, "Error assigning a path.", NAN},
      {"path_assign", {Num(p), Num(77)}, "Error assigning a path.", NAN},
  };
  for (const auto& c : cases) {
    vm::Result r = Call(c.fn, c.args);
    EXPECT_NE(world.TakeError().find(c.message), std::string::npos) << c.fn;
    // NaN compares unequal even to itself, so a case without a result must skip the comparison
    // instead of expecting NaN.
    if (!std::isnan(c.result)) {
      EXPECT_EQ(r.Real(), c.result) << c.fn;
    }
  }
  EXPECT_EQ(Path_Data(p)->GetCount(), 1);  // nothing appended

  // Getters of a missing path answer -1 (closed: 0) and report nothing.
  for (const char* fn : {"path_get_length", "path_get_kind", "path_get_precision", "path_get_number"}) {
    EXPECT_EQ(Call(fn, {Num(77)}).Real(), -1.0) << fn;
  }
  EXPECT_EQ(Call("path_get_x", {Num(-1), Num(0.5)}).Real(), -1.0);
  EXPECT_EQ(Call("path_get_point_x", {Num(77), Num(0)}).Real(), -1.0);
  EXPECT_EQ(Call("path_get_closed", {Num(77)}).Real(), 0.0);
  EXPECT_EQ(Call("path_get_name", {Num(77)}).Text(), "<undefined>");
  // The loop above took each case's message, so any text found here would have come from one of
  // the getters.
  EXPECT_EQ(world.TakeError(), "");
}

TEST(path_Table, SlotsAreNeverReusedAndAssignFillsAnEmptyOne) {
  PathWorld world;
  const int32_t a = NewPath({{1, 1}, {5, 1}});
  const int32_t b = NewPath({{2, 2}});
  EXPECT_EQ(Call("path_delete", {Num(a)}).Real(), 1.0);
  EXPECT_EQ(Call("path_exists", {Num(a)}).Real(), 0.0);
  const int32_t c = Call("path_add").Id();
  // The new path goes after b although slot a is free, so an id kept by a script cannot start to
  // mean a different path through path_add.
  EXPECT_EQ(c, b + 1);
  // An empty slot takes the copy; its name stays empty.
  Call("path_assign", {Num(a), Num(b)});
  EXPECT_EQ(Call("path_exists", {Num(a)}).Real(), 1.0);
  EXPECT_EQ(PointsOf(a), (Points{{2, 2}}));
  EXPECT_EQ(Call("path_get_name", {Num(a)}).Text(), "");
  // A duplicate is independent of its source.
  const int32_t d = Call("path_duplicate", {Num(b)}).Id();
  // The source is moved after the copy was made; if the two shared their points, d would read (12,
  // 2).
  Call("path_shift", {Num(b), Num(10), Num(0)});
  EXPECT_EQ(PointsOf(d), (Points{{2, 2}}));
  EXPECT_EQ(Path_FindByName(("__newpath" + std::to_string(d)).c_str()), d);
}

// ---------------------------------------------------------------------------------------------
// The PATH chunk

namespace {

// The whole archive is kept, not just the chunk, because the offsets stored in PATH count from the
// start of the image. The pair at and size marks the chunk's data within it, and size stays 0 if
// the archive has no such chunk.
struct BuiltPaths {
  std::vector<uint8_t> image;
  uint32_t at = 0;
  uint32_t size = 0;
};

BuiltPaths BuildPaths(const std::vector<lumarc::PathSpec>& paths) {
  lumarc::ArchiveWriter writer;
  writer.Paths(paths);
  lumarc::BuiltArchive built;
  std::string error;
  // EXPECT rather than ASSERT, since a fatal assertion returns without a value and so cannot be
  // used in a function that returns one.
  EXPECT_TRUE(writer.Build(&built, &error)) << error;
  BuiltPaths out;
  out.image = built.bytes;
  out.at = built.DataOffset("PATH");
  for (const lumarc::ChunkPlacement& c : built.chunks) {
    if (c.tag == "PATH") out.size = c.size;
  }
  return out;
}

// The copy through memcpy works at unaligned offsets. There is no bounds check, so the caller must
// keep at + 4 within the image.
uint32_t WordAt(const std::vector<uint8_t>& b, uint32_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void PutWord(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

}  // namespace

TEST(path_Chunk, TheWritersPathsLoadWithNamesKindsAndPoints) {
  PathWorld world;
  lumarc::PathSpec square;
  square.name = "pth_square";
  square.closed = 1;
  square.points = {{0, 0, 100}, {10, 0, 50}, {10, 10, 100}, {0, 10, 100}};
  lumarc::PathSpec gap;
  // An absent entry still takes up slot 1, so pth_curve keeps index 2 and the count is 3.
  gap.present = false;
  lumarc::PathSpec curve;
  curve.name = "pth_curve";
  curve.kind = 1;
  curve.precision = 30;  // as stored; the subdivision stays bounded
  curve.points = {{0, 0, 100}, {1000, 0, 100}, {1000, 1000, 100}};
  BuiltPaths b = BuildPaths({square, gap, curve});
  // The loader gets both the chunk and the full image, as it has to follow offsets that lead out
  // of the chunk's own numbering and check them against the image's size.
  ASSERT_TRUE(Path_LoadChunk(b.image.data() + b.at, b.size, b.image.data(), b.image.size()));
  EXPECT_EQ(Path_GetCount(), 3);
  EXPECT_EQ(Path_FindByName("pth_curve"), 2);
  EXPECT_FALSE(Path_Exists(1));
  EXPECT_EQ(Call("path_get_name", {Num(1)}).Text(), "<undefined>");
  EXPECT_EQ(Call("path_get_length", {Num(0)}).Real(), 40.0);
  EXPECT_EQ(Call("path_get_point_speed", {Num(0), Num(1)}).Real(), 50.0);
  // Loading keeps the stored 30, unlike path_set_precision, which cuts its value to 8.
  EXPECT_EQ(Call("path_get_precision", {Num(2)}).Real(), 30.0);
  // Thirty halvings without a limit would make about a thousand million points. Staying under 1000
  // shows that the subdivision stops early, whatever precision the archive asks for.
  EXPECT_LT(Path_Data(2)->InternalPoints().size(), 1000u);
  // A path added afterwards lands after the archive's slots.
  EXPECT_EQ(Call("path_add").Id(), 3);
}

TEST(path_Chunk, DamagedChunksAreRefusedAndLeaveNoPaths) {
  PathWorld world;
  lumarc::PathSpec one;
  one.points = {{1, 2, 100}, {3, 4, 100}};
  // Each value breaks one field. The chunk starts with the path count, followed by the offset of
  // each entry; within an entry the name's offset is at 0 and the point count at 16.
  enum Damage { kCount, kEntryOffset, kPointCount, kNegativePoints, kName };
  for (Damage d : {kCount, kEntryOffset, kPointCount, kNegativePoints, kName}) {
    // Built anew for each kind of damage, so that a refusal can be traced to one broken field.
    BuiltPaths b = BuildPaths({one});
    const uint32_t entry = WordAt(b.image, b.at + 4);
    switch (d) {
      case kCount: PutWord(b.image, b.at, 1000000); break;
      // Eight bytes before the end of the image an entry begins inside it but has no room for the
      // point count at offset 16, so checking the start of the entry is not enough.
      case kEntryOffset: PutWord(b.image, b.at + 4, static_cast<uint32_t>(b.image.size()) - 8); break;
      case kPointCount: PutWord(b.image, entry + 16, 0x10000000); break;
      // Read as a signed number this is -1, which a check for too many points alone would let
      // through.
      case kNegativePoints: PutWord(b.image, entry + 16, 0xFFFFFFFF); break;
      case kName: PutWord(b.image, entry, static_cast<uint32_t>(b.image.size()) + 40); break;
    }
    EXPECT_FALSE(Path_LoadChunk(b.image.data() + b.at, b.size, b.image.data(), b.image.size())) << d;
    // A refused chunk must not leave a half-filled table, so even the slot count goes back to 0.
    EXPECT_EQ(Path_GetCount(), 0) << d;
  }
}

// ---------------------------------------------------------------------------------------------
// Path-finding grids

namespace {

// A grid of 10 x 10 cells at (0, 0) with the forbidden cells given.
int32_t Grid(int32_t hcells, int32_t vcells, const std::vector<std::pair<int32_t, int32_t>>& forbidden = {}) {
  // The arguments are left, top, the cells across and down, then a cell's width and height.
  const int32_t g = Call("mp_grid_create", {Num(0), Num(0), Num(hcells), Num(vcells), Num(10), Num(10)}).Id();
  for (const auto& c : forbidden) Call("mp_grid_add_cell", {Num(g), Num(c.first), Num(c.second)});
  return g;
}

// Run after a search to show that the grid holds nothing but 0 (free) and -1 (forbidden), so that
// the next search starts from a clean state. The id must belong to a live grid, as the pointer is
// used unchecked.
bool EveryCellFreeOrForbidden(int32_t g, int32_t hcells, int32_t vcells) {
  const CGrid* grid = MpGrid_Get(g);
  for (int32_t h = 0; h < hcells; ++h) {
    for (int32_t v = 0; v < vcells; ++v) {
      const int32_t c = grid->GetCell(h, v);
      if (c != 0 && c != -1) return false;
    }
  }
  return true;
}

}  // namespace

TEST(path_Grid, CreationRefusesEmptyOrOversizedGrids) {
  PathWorld world;
  // The last case overflows: 65536 x 65536 cells is 2 to the power 32, which wraps to 0 in 32 bits
  // and would look like a tiny grid if the product were not checked in a wider type.
  const struct {
    int32_t hcells, vcells, w, h;
  } refused[] = {{0, 5, 10, 10}, {5, -1, 10, 10}, {5, 5, 0, 10}, {5, 5, 10, -3}, {1 << 16, 1 << 16, 1, 1}};
  for (const auto& r : refused) {
    EXPECT_EQ(Call("mp_grid_create", {Num(0), Num(0), Num(r.hcells), Num(r.vcells), Num(r.w), Num(r.h)}).Real(), -1.0)
        << r.hcells << " x " << r.vcells << " cells of " << r.w << " x " << r.h;
  }
  // Ids are slots: a destroyed grid's slot is taken again.
  const int32_t a = Grid(2, 2), b = Grid(2, 2);
  EXPECT_EQ(b, a + 1);
  Call("mp_grid_destroy", {Num(a)});
  // -1 is also the value of a forbidden cell, so a script cannot tell a missing grid, a cell
  // outside and a forbidden cell apart by this result.
  EXPECT_EQ(Call("mp_grid_get_cell", {Num(a), Num(0), Num(0)}).Real(), -1.0);
  EXPECT_EQ(Grid(3, 3), a);
  // Outside the grid a cell reads -1; cell operations there change nothing.
  Call("mp_grid_add_cell", {Num(b), Num(2), Num(0)});
  EXPECT_EQ(Call("mp_grid_get_cell", {Num(b), Num(2), Num(0)}).Real(), -1.0);
  // The -1 read outside says nothing about whether the add was ignored. The neighbour still being
  // 0 shows that the write did not spill into the grid.
  EXPECT_EQ(Call("mp_grid_get_cell", {Num(b), Num(1), Num(0)}).Real(), 0.0);
}

TEST(path_Grid, RectanglesAndInstancesMarkTheCellsTheyCover) {
  PathWorld world;
  const int32_t g = Grid(4, 4);
  // Ends a few pixels left of the grid: the truncating division still reaches column 0.
  Call("mp_grid_add_rectangle", {Num(g), Num(-8), Num(12), Num(-3), Num(12)});
  EXPECT_EQ(Call("mp_grid_get_cell", {Num(g), Num(0), Num(1)}).Real(), -1.0);
  // In x, 39 and 25 become columns 3 and 2 and are put in order; in y, 500 / 10 = 50 is cut to row
  // 3. That marks (2, 3) and (3, 3) and leaves column 1 free.
  Call("mp_grid_add_rectangle", {Num(g), Num(39), Num(39), Num(25), Num(500)});  // corners swapped, clamped
  EXPECT_EQ(Call("mp_grid_get_cell", {Num(g), Num(2), Num(3)}).Real(), -1.0);
  EXPECT_EQ(Call("mp_grid_get_cell", {Num(g), Num(3), Num(3)}).Real(), -1.0);
  EXPECT_EQ(Call("mp_grid_get_cell", {Num(g), Num(1), Num(3)}).Real(), 0.0);
  // Covers columns 0 to 3 and rows 0 to 3, the whole grid, so the mark left at (0, 1) is gone too
  // and the instance check below starts from free cells.
  Call("mp_grid_clear_rectangle", {Num(g), Num(0), Num(0), Num(39), Num(35)});
  EXPECT_EQ(Call("mp_grid_get_cell", {Num(g), Num(3), Num(3)}).Real(), 0.0);

  // Instances: a wall on cells (1..2, 1..2) by its box (15..24); a destroyed one adds nothing.
  world.Make(kWall, 15, 15);
  // Its box would cover cell (0, 3), which the loop expects to be free.
  world.Make(kWall, 0, 30)->m_destroyed = true;
  Call("mp_grid_add_instances", {Num(g), Num(kWall), Num(0)});
  for (int32_t h = 0; h < 4; ++h) {
    for (int32_t v = 0; v < 4; ++v) {
      const bool covered = h >= 1 && h <= 2 && v >= 1 && v <= 2;
      EXPECT_EQ(Call("mp_grid_get_cell", {Num(g), Num(h), Num(v)}).Real(), covered ? -1.0 : 0.0) << h << "," << v;
    }
  }
}

TEST(path_Grid, FoundPathsRunFromTheStartThroughCellCentresToTheGoal) {
  PathWorld world;
  // The odd point (99, 99) must disappear with the first search: a found way replaces the path's
  // points instead of adding to them.
  const int32_t path = NewPath({{99, 99}});
  struct Case {
    int32_t hcells, vcells;
    std::vector<std::pair<int32_t, int32_t>> forbidden;
    int32_t xs, ys, xg, yg;
    bool diag;
    Points expected;
    const char* what;
  };
  // The ends are the exact pixels given and the points between are cell centres, 10 * cell + 5. In
  // the second case the walk back from cell (2, 2) goes left to (1, 2) and (0, 2), then up to (0,
  // 1), which read forwards gives (5, 15), (5, 25), (15, 25). In the last case the step from (1,
  // 2) to (2, 1) would pass the forbidden (2, 2), so the way goes up through (1, 1) first.
  const Case cases[] = {
      {3, 3, {}, 2, 3, 7, 8, true, {{2, 3}, {7, 8}}, "the goal in the start cell: start and goal"},
      {3, 3, {}, 2, 3, 28, 27, false, {{2, 3}, {5, 15}, {5, 25}, {15, 25}, {28, 27}},
       "the walk back prefers left, then up"},
      {3, 3, {}, 2, 3, 28, 27, true, {{2, 3}, {15, 15}, {28, 27}}, "diagonals across open corners"},
      {4, 4, {{1, 1}, {1, 3}, {3, 0}}, 5, 5, 35, 35, true,
       {{5, 5}, {15, 5}, {25, 5}, {25, 15}, {35, 25}, {35, 35}},
       "left and right are reached before up and down"},
      {5, 4, {{0, 3}, {1, 0}, {2, 0}, {2, 2}, {4, 3}}, 15, 25, 45, 25, true,
       {{15, 25}, {15, 15}, {25, 15}, {35, 15}, {45, 25}},
       "the walk back never crosses a forbidden corner"},
  };
  for (const Case& c : cases) {
    const int32_t g = Grid(c.hcells, c.vcells, c.forbidden);
    EXPECT_EQ(Call("mp_grid_path",
                   {Num(g), Num(path), Num(c.xs), Num(c.ys), Num(c.xg), Num(c.yg), Num(c.diag)})
                  .Real(),
              1.0)
        << c.what;
    EXPECT_EQ(PointsOf(path), c.expected) << c.what;
    // The path was closed when it was made, so the search has to open it; otherwise a follower
    // would run straight from the goal back to the start.
    EXPECT_EQ(Call("path_get_closed", {Num(path)}).Real(), 0.0) << c.what;
    EXPECT_TRUE(EveryCellFreeOrForbidden(g, c.hcells, c.vcells)) << c.what;
  }
}

TEST(path_Grid, UnreachableOrOutsideEndsLeaveThePathAlone) {
  PathWorld world;
  const int32_t path = NewPath({{99, 99}});
  // A wall across column 1 with a gap only diagonally reachable past a forbidden corner.
  const int32_t g = Grid(3, 3, {{1, 0}, {1, 1}, {1, 2}});
  // The grid covers pixels 0 to 29. An x of 30 is already column 3, while -1 / 10 truncates to
  // column 0, so a start left of the grid has to be caught before the division.
  const struct {
    int32_t xs, ys, xg, yg;
    const char* what;
  } cases[] = {
      {5, 5, 25, 5, "behind a wall"},
      {5, 5, 15, 5, "a forbidden goal cell"},
      {15, 15, 5, 5, "a forbidden start cell"},
      {5, 5, 30, 5, "the goal on the right edge (outside)"},
      {-1, 5, 5, 25, "the start left of the grid"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call("mp_grid_path", {Num(g), Num(path), Num(c.xs), Num(c.ys), Num(c.xg), Num(c.yg), Num(1)}).Real(), 0.0)
        << c.what;
    EXPECT_EQ(PointsOf(path), (Points{{99, 99}})) << c.what;
    EXPECT_TRUE(EveryCellFreeOrForbidden(g, 3, 3)) << c.what;
  }
  // A missing grid answers 0; a missing path is reported and answers nothing.
  EXPECT_EQ(Call("mp_grid_path", {Num(42), Num(path), Num(5), Num(5), Num(5), Num(5), Num(1)}).Real(), 0.0);
  // A missing path differs from a search that fails: it reports an error and gives no value, where
  // an unreachable goal or a missing grid gives 0.
  EXPECT_TRUE(Call("mp_grid_path", {Num(g), Num(42), Num(5), Num(5), Num(5), Num(5), Num(1)}).IsUndefined());
  EXPECT_NE(world.TakeError().find("Trying to assign to a non-existing path."), std::string::npos);
}

TEST(path_Grid, ALongSearchGrowsTheSharedQueueAndStillFindsTheWay) {
  PathWorld world;
  // From the middle of a 700 x 700 grid with diagonals the frontier outgrows the queue's first 4096
  // entries.
  const int32_t g = Call("mp_grid_create", {Num(0), Num(0), Num(700), Num(700), Num(1), Num(1)}).Id();
  const int32_t path = Call("path_add").Id();
  ASSERT_EQ(Call("mp_grid_path", {Num(g), Num(path), Num(350), Num(350), Num(0), Num(699), Num(1)}).Real(), 1.0);
  const Points points = PointsOf(path);
  // A shortest way: one point per cell on it, each a king's move from the one before.
  ASSERT_EQ(points.size(), 351u);
  for (size_t i = 1; i < points.size(); ++i) {
    EXPECT_LE(std::fabs(points[i].first - points[i - 1].first), 1.0f) << i;
    EXPECT_LE(std::fabs(points[i].second - points[i - 1].second), 1.0f) << i;
  }
  EXPECT_EQ(points.back(), (std::pair<float, float>{0, 699}));
  EXPECT_TRUE(EveryCellFreeOrForbidden(g, 700, 700));
  // Without diagonals the way is as long as both distances together.
  ASSERT_EQ(Call("mp_grid_path", {Num(g), Num(path), Num(0), Num(0), Num(199), Num(199), Num(0)}).Real(), 1.0);
  // 199 + 199 = 398 moves, so 399 points. The length comes out as exactly 398 because the centre
  // of a one pixel cell falls on the cell's own coordinate, so the exact ends add no extra
  // fraction.
  EXPECT_EQ(Path_Data(path)->GetCount(), 399);
  EXPECT_EQ(Call("path_get_length", {Num(path)}).Real(), 398.0);
}

TEST(path_Grid, TheDsGridCopyChecksBothGridsAndTheirSizes) {
  PathWorld world;
  const int32_t g = Grid(3, 2, {{2, 1}});
  const int32_t same = Call("ds_grid_create", {Num(3), Num(2)}).Id();
  // It has six cells just like the 3 x 2 grid, so comparing the totals would miss the mismatch;
  // width and height must each agree.
  const int32_t other = Call("ds_grid_create", {Num(2), Num(3)}).Id();
  Call("mp_grid_to_ds_grid", {Num(g), Num(other)});
  EXPECT_NE(world.TakeError().find("Error, grid sizes do not match (mp_grid_to_ds_grid) \n"), std::string::npos);
  Call("mp_grid_to_ds_grid", {Num(g), Num(99)});
  EXPECT_NE(world.TakeError().find("Invalid source or destination grid"), std::string::npos);
  Call("mp_grid_to_ds_grid", {Num(17), Num(same)});
  EXPECT_NE(world.TakeError().find("Invalid source or destination grid"), std::string::npos);
  Call("mp_grid_to_ds_grid", {Num(g), Num(same)});
  EXPECT_EQ(world.TakeError(), "");
  auto* ds = static_cast<DsGrid*>(DsGridTable.Get(same));
  // The cells are copied as they are, so forbidden arrives as the real number -1 and free as 0.
  EXPECT_EQ(ds->Cell(2, 1)->real, -1.0);
  EXPECT_EQ(ds->Cell(1, 1)->real, 0.0);
}

namespace {
struct DrawnRectangle {
  float x1, y1, x2, y2;
  int32_t colours[4];
  bool outline;
};
// The hook is a plain function pointer with nowhere to carry a target, so the recorder has to
// write to a global. The test clears it before drawing.
std::vector<DrawnRectangle> g_drawn;
void RecordRectangle(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                     bool outline) {
  g_drawn.push_back({x1, y1, x2, y2, {c1, c2, c3, c4}, outline});
}
}  // namespace

TEST(path_Grid, DrawingColoursForbiddenCellsRedAndFreeCellsGreen) {
  PathWorld world;
  const InstanceHooks savedHooks = g_InstanceHooks;
  g_InstanceHooks.drawRectangleColour = &RecordRectangle;
  g_drawn.clear();
  const int32_t g = Call("mp_grid_create", {Num(100), Num(50), Num(2), Num(1), Num(8), Num(6)}).Id();
  Call("mp_grid_add_cell", {Num(g), Num(1), Num(0)});
  Call("mp_grid_draw", {Num(g)});
  Call("mp_grid_draw", {Num(g + 1)});  // no such grid: nothing
  // Restored before the ASSERT below, which can leave the test early, so the recorder is not left
  // installed for anything that follows.
  g_InstanceHooks = savedHooks;
  ASSERT_EQ(g_drawn.size(), 2u);
  const DrawnRectangle& free = g_drawn[0];
  const DrawnRectangle& forbidden = g_drawn[1];
  EXPECT_EQ((std::vector<float>{free.x1, free.y1, free.x2, free.y2}), (std::vector<float>{100, 50, 108, 56}));
  // The right edge of a cell, 100 + 8 = 108, is also the left edge of the next one, so
  // neighbouring rectangles share their border coordinate.
  EXPECT_EQ((std::vector<float>{forbidden.x1, forbidden.x2}), (std::vector<float>{108, 116}));
  // The same colour at the four corners makes each cell a flat fill rather than a gradient.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(free.colours[k], 0x8000);
    EXPECT_EQ(forbidden.colours[k], 255);
  }
  EXPECT_FALSE(free.outline);
}

// ---------------------------------------------------------------------------------------------
// Motion planning steps and paths

TEST(path_Planning, PotentialSettingsStoreAtLeastOne) {
  PathWorld world;
  // Each of the three numbers is raised from 0 to 1, so a turn or a look ahead cannot be of zero
  // size; the flag is stored as given.
  Call("mp_potential_settings", {Num(0), Num(0), Num(0), Num(0)});
  const PotentialSettings s = MotionPlanning_Potential();
  EXPECT_EQ((std::vector<float>{s.maxRotation, s.rotationStep, s.ahead}), (std::vector<float>{1, 1, 1}));
  EXPECT_FALSE(s.onSpot);
  Call("mp_potential_settings", {Num(45), Num(5), Num(2.5), Num(1)});
  EXPECT_EQ(MotionPlanning_Potential().ahead, 2.5f);
}

TEST(path_Planning, LinearStepsAnswerReachedEvenWhenTheGoalIsBlocked) {
  PathWorld world;
  CInstance* me = world.Make(kMover, 0, 0);
  world.Make(kWall, 20, 0);
  // Within one step of a blocked goal: reached, but no move.
  EXPECT_EQ(Call("mp_linear_step", {Num(22), Num(0), Num(30), Num(0)}, me).Real(), 1.0);
  EXPECT_EQ(me->m_x, 0.0f);
  // A free step towards a goal further away: moves by the step and faces it.
  EXPECT_EQ(Call("mp_linear_step", {Num(0), Num(100), Num(4), Num(0)}, me).Real(), 0.0);
  EXPECT_EQ(me->m_y, 4.0f);
  // Down the screen is 270 degrees, since y grows downwards and angles turn anticlockwise.
  EXPECT_EQ(me->m_direction, 270.0f);
  // The object form treats only that object's instances as obstacles.
  EXPECT_EQ(Call("mp_linear_step_object", {Num(5), Num(4), Num(5), Num(kMover)}, me).Real(), 1.0);
  EXPECT_EQ(me->m_x, 5.0f);
}

TEST(path_Planning, LinearPathsStopAtObstaclesAndPutTheCallerBack) {
  PathWorld world;
  CInstance* me = world.Make(kMover, 0, 0);
  // A direction the search itself would not produce, so the checks below can see that it was put
  // back. Planning moves the real instance to test places, so position and direction have to be
  // restored afterwards.
  me->SetDirection(45);
  const int32_t path = Call("path_add").Id();
  EXPECT_EQ(Call("mp_linear_path", {Num(path), Num(40), Num(0), Num(10), Num(0)}, me).Real(), 1.0);
  EXPECT_EQ(PointsOf(path), (Points{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}));
  EXPECT_EQ(me->m_x, 0.0f);
  EXPECT_EQ(me->m_direction, 45.0f);

  // At x = 20 the mover's box, 20 to 29, would run into the wall's 25 to 34, so the way ends
  // before the goal. The caller must be put back on this failing exit as well.
  world.Make(kWall, 25, 0);
  EXPECT_EQ(Call("mp_linear_path", {Num(path), Num(40), Num(0), Num(10), Num(0)}, me).Real(), 0.0);
  EXPECT_EQ(me->m_x, 0.0f);
  EXPECT_EQ(me->m_direction, 45.0f);
  // Bad step sizes and factors find nothing; a missing path is reported.
  EXPECT_EQ(Call("mp_linear_path", {Num(path), Num(40), Num(0), Num(0), Num(0)}, me).Real(), 0.0);
  EXPECT_EQ(Call("mp_potential_path", {Num(path), Num(40), Num(0), Num(4), Num(0.5), Num(0)}, me).Real(), 0.0);
  EXPECT_TRUE(Call("mp_linear_path", {Num(99), Num(40), Num(0), Num(10), Num(0)}, me).IsUndefined());
  EXPECT_NE(world.TakeError().find("Trying to assign to a non-existing path."), std::string::npos);
}

TEST(path_Planning, PotentialPathsStepAroundAnObstacle) {
  PathWorld world;
  CInstance* me = world.Make(kMover, 0, 100);
  // The wall stands on the straight line to the goal: a box 10 wide at y = 100 is blocked from x =
  // 31 on, so the way has to leave the line and return to it.
  world.Make(kWall, 40, 100);
  const int32_t path = Call("path_add").Id();
  ASSERT_EQ(Call("mp_potential_path", {Num(path), Num(100), Num(100), Num(4), Num(4), Num(0)}, me).Real(), 1.0);
  const Path* p = Path_Data(path);
  EXPECT_EQ(p->GetPoint(p->GetCount() - 1).x, 100.0f);
  // Every point of the way keeps the mover's box clear of the wall's.
  for (int32_t i = 0; i < p->GetCount(); ++i) {
    const PathNode n = p->GetPoint(i);
    // Both edges of a box count as covered: at x = 30 the mover ends at 39 and is clear, at x = 31
    // it ends at 40 and touches the wall.
    const bool overlaps = n.x + 9 >= 40 && n.x <= 49 && n.y + 9 >= 100 && n.y <= 109;
    EXPECT_FALSE(overlaps) << i << ": " << n.x << ", " << n.y;
  }
  EXPECT_EQ(me->m_x, 0.0f);
  EXPECT_EQ(me->m_y, 100.0f);
}

// ---------------------------------------------------------------------------------------------
// Path following's start and end

TEST(path_Follow, PathStartKeepsOnlyPathsWithLength) {
  PathWorld world;
  CInstance* me = world.Make(kMover, 3, 4);
  const int32_t path = NewPath({{10, 20}, {50, 20}});
  // Opened so that position 1 is the far end at (50, 20); on a closed path it would be the start
  // again and the backwards case could not be told from a forwards one.
  Call("path_set_closed", {Num(path), Num(0)});
  Call("path_start", {Num(path), Num(-2), Num(0), Num(1)}, me);  // absolute, backwards: at the end
  EXPECT_EQ(me->m_pathIndex, path);
  EXPECT_EQ((std::vector<float>{me->m_x, me->m_y, me->m_pathPosition}), (std::vector<float>{50, 20, 1}));
  Call("path_end", {}, me);
  EXPECT_EQ(me->m_pathIndex, -1);
  const int32_t dot = NewPath({{1, 1}});
  // Three ways to have nothing to follow: a single point without length, an id without a path and
  // a negative id. Each must leave the index at -1.
  for (int32_t p : {dot, 42, -7}) {
    Call("path_start", {Num(p), Num(1), Num(0), Num(0)}, me);
    EXPECT_EQ(me->m_pathIndex, -1) << p;
  }
  // Relative: the caller stays and becomes the origin.
  Call("path_start", {Num(path), Num(1), Num(0), Num(0)}, me);
  EXPECT_EQ((std::vector<float>{me->m_x, me->m_pathOriginX}), (std::vector<float>{50, 50}));
}

// ---------------------------------------------------------------------------------------------
// The motion builtins

TEST(path_Motion, MoveWrapCrossesOnlyPastTheMargin) {
  PathWorld world(200, 100);
  CInstance* me = world.Make(kBare, 0, 0);
  // A wrap moves by the room's size plus twice the margin: with a margin of 10, -12 is past -10
  // and becomes -12 + 200 + 20 = 208; with 4, a y of 120 is past 104 and becomes 120 - 100 - 8 =
  // 12. An axis that is not switched on keeps its value, as the x of -12 in the fifth case does.
  const struct {
    float x, y;
    bool hor, vert;
    float margin;
    float wantX, wantY;
  } cases[] = {
      {-0.5f, 5, true, false, 0, 199.5f, 5},
      {200, 5, true, false, 0, 200, 5},  // strictly greater
      {201, 5, true, false, 0, 1, 5},
      {-12, 5, true, false, 10, 208, 5},
      {-12, -3, false, true, 0, -12, 97},
      {5, 120, true, true, 4, 5, 12},
  };
  for (const auto& c : cases) {
    me->SetPosition(c.x, c.y);
    Call("move_wrap", {Num(c.hor), Num(c.vert), Num(c.margin)}, me);
    EXPECT_EQ(me->m_x, c.wantX) << c.x << ", " << c.y;
    EXPECT_EQ(me->m_y, c.wantY) << c.x << ", " << c.y;
  }
}

TEST(path_Motion, MoveContactAndOutsideStepOnePixelAtATime) {
  // Wide enough for the 1000 pixel run below to end inside the room.
  PathWorld world(4000, 480);
  CInstance* me = world.Make(kMover, 0, 0);
  world.Make(kWall, 100, 0);
  // Up to the wall: the box (x .. x + 9) stops just short of 100.
  Call("move_contact_solid", {Num(0), Num(0)}, me);
  EXPECT_EQ(me->m_x, 90.0f);
  me->SetPosition(0, 0);
  Call("move_contact_solid", {Num(0), Num(5)}, me);
  EXPECT_EQ(me->m_x, 5.0f);
  // Without a wall in the way: at most 1000 pixels.
  me->SetPosition(0, 200);
  Call("move_contact_all", {Num(0), Num(0)}, me);
  EXPECT_EQ(me->m_x, 1000.0f);
  // Starting inside the wall: move_contact_solid stays, move_contact moves out (here to the left).
  me->SetPosition(95, 0);
  Call("move_contact_solid", {Num(180), Num(0)}, me);
  EXPECT_EQ(me->m_x, 95.0f);
  Call("move_contact", {Num(180)}, me);
  EXPECT_EQ(me->m_x, 90.0f);
  // Already free: move_outside_all answers 1 at once.
  EXPECT_EQ(Call("move_outside_all", {Num(0), Num(3)}, me).Real(), 0.0);  // no result: a statement
  // The command is called directly because the builtin hands no result to the script, so its
  // answer can be seen only here.
  EXPECT_TRUE(Command_MoveOutside(me, 0, 3, true));
  EXPECT_EQ(me->m_x, 90.0f);
  me->SetPosition(98, 0);
  // From 98 the steps lead to 99, 100 and 101, where the box still overlaps the wall's 100 to 109.
  // The mover stays where the last step left it instead of going back to 98.
  EXPECT_FALSE(Command_MoveOutside(me, 0, 3, true));  // three steps are not enough
  EXPECT_EQ(me->m_x, 101.0f);
}

TEST(path_Motion, SimpleBouncesTurnTheBlockedComponents) {
  const struct {
    // The mover's box is 100 to 109 and its speed (4, 3), so three places are tried: (104, 100),
    // (100, 103) and (104, 103). A wall at x = 112 is touched by the first, whose box ends at 113.
    // One at (112, 112) is touched by the third alone, and then both components turn.
    std::vector<std::pair<float, float>> walls;
    float hs, vs;
    float wantH, wantV;
    const char* what;
  } cases[] = {
      {{{112, 100}}, 4, 3, -4, 3, "a wall to the right: hspeed only"},
      {{{100, 112}}, 4, 3, 4, -3, "a floor: vspeed only"},
      {{{112, 100}, {100, 112}}, 4, 3, -4, -3, "a corner: both"},
      {{{112, 112}}, 4, 3, -4, -3, "only the diagonal place blocked: both"},
      {{{140, 140}}, 4, 3, 4, 3, "free all round: unchanged"},
  };
  for (const auto& c : cases) {
    // A new world for each case, so walls of the case before cannot block this one.
    PathWorld fresh;
    CInstance* me = fresh.Make(kMover, 100, 100);
    for (const auto& w : c.walls) fresh.Make(kWall, w.first, w.second);
    me->SetHSpeed(c.hs);
    me->SetVSpeed(c.vs);
    Call("move_bounce_solid", {Num(0)}, me);
    EXPECT_NEAR(me->m_hspeed, c.wantH, 1e-4) << c.what;
    EXPECT_NEAR(me->m_vspeed, c.wantV, 1e-4) << c.what;
  }
}

TEST(path_Motion, AdvancedBounceKeepsDirectionUnlessSomethingWasHit) {
  PathWorld world;
  CInstance* me = world.Make(kMover, 100, 100);
  me->SetDirection(0);
  me->SetSpeed(5);
  Call("move_bounce", {Num(1)}, me);
  EXPECT_EQ(me->m_direction, 0.0f);
  // Straight into a wall across the way: it turns back.
  world.Make(kWall, 107, 60);
  world.Make(kWall, 107, 70);
  world.Make(kWall, 107, 80);
  world.Make(kWall, 107, 90);
  world.Make(kWall, 107, 100);
  world.Make(kWall, 107, 110);
  world.Make(kWall, 107, 120);
  world.Make(kWall, 107, 130);
  world.Make(kWall, 107, 140);
  Call("move_bounce", {Num(1)}, me);
  EXPECT_NEAR(me->m_direction, 180.0f, 1e-3);
}

TEST(path_Motion, DistancesMeasureBetweenBoxes) {
  PathWorld world(200000, 480);
  CInstance* me = world.Make(kMover, 0, 0);  // box 0..9
  EXPECT_EQ(Call("distance_to_point", {Num(5), Num(5)}, me).Real(), 0.0);
  // The box ends at 9 on both axes, so the gaps are 3 and 4 and the distance is 5.
  EXPECT_EQ(Call("distance_to_point", {Num(12), Num(13)}, me).Real(), 5.0);
  EXPECT_EQ(Call("distance_to_object", {Num(-4)}, me).Real(), 1000000.0);
  EXPECT_EQ(Call("distance_to_object", {Num(-1)}, me).Real(), 1000000.0);  // itself
  // Boxes 60,000 pixels apart: the squares do not fit 32 bits.
  CInstance* far = world.Make(kWall, 60009, 0);
  // 60009 - 9 = 60000, whose square, 3,600,000,000, is above the largest signed 32-bit value,
  // 2,147,483,647.
  EXPECT_EQ(Call("distance_to_object", {Num(kWall)}, me).Real(), 60000.0);
  world.Make(kWall, 30, 40);  // box 30..39 x 40..49: 21 x 31 away
  // With two walls in the room the nearer one decides: 30 - 9 = 21 across and 40 - 9 = 31 down,
  // about 37.4.
  EXPECT_NEAR(Call("distance_to_object", {Num(kWall)}, me).Real(), std::sqrt(21.0 * 21 + 31 * 31), 1e-3);
  // A deactivated instance gets the same 1000000 as no instance at all, so it cannot win a search
  // for the nearest.
  far->m_deactivated = true;
  EXPECT_EQ(Instance_BBoxDistance(far, me), 1000000.0f);
}

TEST(path_Motion, MoveRandomPicksFreeSnappedPlacesAndSkipsTheDrawForARoomWithoutRoom) {
  {
    // The enclosing block ends this world before the narrow one is built, so two worlds do not
    // hold the shared tables at once.
    PathWorld world(200, 100);
    CInstance* me = world.Make(kMover, 0, 0);
    Random_Seed(7);
    for (int i = 0; i < 40; ++i) {
      // Snap 16 applies to x alone; the 0 leaves y on any whole pixel. The box is 10 pixels, so
      // 190 and 90 are the last places that keep it inside the room.
      Call("move_random", {Num(16), Num(0)}, me);
      EXPECT_EQ(std::fmod(me->m_x, 16.0f), 0.0f) << me->m_x;
      EXPECT_TRUE(me->m_x >= 0 && me->m_x <= 190 && me->m_y >= 0 && me->m_y <= 90) << me->m_x << ", " << me->m_y;
    }
  }
  // The box's span (right - left) as wide as the room: x takes the low end without a draw, so
  // only y draws.
  PathWorld narrow(9, 100);
  CInstance* boxed = narrow.Make(kMover, 0, 0);
  Random_Seed(11);
  Call("move_random", {Num(0), Num(0)}, boxed);
  // The next number shows how many were drawn. After the same seed is set again, one draw for y
  // has to lead to this same number; a draw for x as well would have put the sequence one further.
  const uint32_t next = Random_Next();
  Random_Seed(11);
  // The free span in y is 100 - 9 = 91 places, 0 to 90.
  const auto y = static_cast<float>(Random_Mod(91));
  EXPECT_EQ(Random_Next(), next);
  EXPECT_EQ(boxed->m_x, 0.0f);
  EXPECT_EQ(boxed->m_y, y);
}

TEST(path_Motion, SnapTowardsAndMotionSetters) {
  PathWorld world;
  CInstance* me = world.Make(kBare, 13, 27);
  // A step of 0 leaves that axis alone, so y stays 27 while x goes from 13 to 10.
  Call("move_snap", {Num(10), Num(0)}, me);
  EXPECT_EQ((std::vector<float>{me->m_x, me->m_y}), (std::vector<float>{10, 27}));
  // The target is straight above the mover at (10, 27), hence direction 90 and a negative vspeed.
  Call("move_towards_point", {Num(10), Num(0), Num(3)}, me);
  EXPECT_EQ(me->m_direction, 90.0f);
  EXPECT_NEAR(me->m_vspeed, -3.0f, 1e-5);
  Call("motion_set", {Num(180), Num(2)}, me);
  EXPECT_NEAR(me->m_hspeed, -2.0f, 1e-5);
  // Adds to the motion already there: 2 to the right cancels the 2 to the left. The sum goes
  // through sines and cosines, so the check allows a small rest.
  Call("motion_add", {Num(0), Num(2)}, me);
  EXPECT_NEAR(me->m_speed, 0.0f, 1e-5);
}
