// The particles of a room's world through their builtins: the group table, shapes, deletion,
// flags, the data written into buffers, the queries and the step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_list.h"
#include "physics/particle_system.h"
#include "physics/physics_install.h"
#include "physics/physics_world.h"
#include "physics_game.h"
#include "runtime/convert.h"
#include "support/builtin_call.h"
#include "world/instance.h"

using phyfix::PhysicsGame;
using ::testing::HasSubstr;
using vm::Call;
using vm::Num;

namespace {

// These tests drive the particle builtins by name, as a script would, then check the result
// through other builtins or directly in the world's `ParticleSystem`. A group takes three calls:
// begin sets its common values, a shape call gives its outline, and end makes the particles and
// returns the id, or -1 when refused. Builtins take pixels while `Position` and `Velocity` give
// world units, so at the 0.1 scale set here the tests multiply by 10 to compare. Deleted particles
// stay in place until `game.Step()`, so tests that count what is left must step first.
class ParticleWorld {
 public:
  ParticleWorld() : game(0.1f, 60, 60) { Physics_RegisterFunctions(); }
  // Runs before the `game` member is destroyed. The buffers are reached by id and not owned by
  // this object, so they are released here and none carries over into the next test.
  ~ParticleWorld() { Buffer_FreeAll(); }
  ParticleSystem& Particles() { return game.World()->Particles(); }
  // A group begun with the flags, place, angle and category given.
  void Begin(double x, double y, double angle = 0, double category = 0, double flags = 0) {
    // The builtin takes the flags first and the category last, while this helper puts both among
    // its trailing defaults. The group is only opened here; the caller must still give it a shape
    // and end it.
    Call("physics_particle_group_begin", {Num(flags), Num(0), Num(x), Num(y), Num(angle), Num(0), Num(0), Num(0),
                                          Num(0xFFFFFF), Num(1), Num(1), Num(category)});
  }
  // Runs the whole begin, shape, end sequence and returns the group id. Sizes are half extents, so
  // `Box(100, 100, 10, 10)` spans 90 to 110 on both axes.
  double Box(double x, double y, double halfWidth, double halfHeight) {
    Begin(x, y);
    Call("physics_particle_group_box", {Num(halfWidth), Num(halfHeight), Num(0)});
    return Call("physics_particle_group_end").Real();
  }
  // Makes a single particle at rest, outside the group calls, and returns its index, or -1 once
  // the maximum count is reached.
  double Particle(double x, double y, double category = 0, double flags = 0) {
    return Call("physics_particle_create",
                {Num(flags), Num(x), Num(y), Num(0), Num(0), Num(0xFFFFFF), Num(1), Num(category)})
        .Real();
  }
  // Particles already deleted are still counted until the next step removes them.
  double Count() { return Call("physics_particle_count").Real(); }
  PhysicsGame game;
};

// Reads at an absolute offset and leaves the buffer's position alone, which the data writer test
// relies on. The value is cleared before `Peek` fills it, and the number is copied out before the
// value is freed.
double PeekReal(IBuffer* buffer, int32_t offset, int32_t type) {
  RValue v;
  Value_Clear(&v);
  buffer->Peek(offset, type, &v);
  const double got = Value_GetReal(&v);
  Value_Free(&v);
  return got;
}

// `GroupSlots` is the size of the table, not the number of groups in use: it goes from 0 to 1, 3
// and 6, growing only when a new group finds no free slot.
TEST(physics_particles, GroupIdsReuseFreedSlotsAndTheTableGrowsOneThreeSix) {
  ParticleWorld w;
  EXPECT_EQ(w.Particles().GroupSlots(), 0);
  EXPECT_EQ(w.Box(100, 100, 10, 10), 0);
  EXPECT_EQ(w.Particles().GroupSlots(), 1);
  EXPECT_EQ(w.Box(200, 100, 10, 10), 1);
  EXPECT_EQ(w.Particles().GroupSlots(), 3);
  EXPECT_EQ(w.Box(300, 100, 10, 10), 2);
  EXPECT_EQ(w.Particles().GroupSlots(), 3);

  // Boxes of equal size fill with equal counts, so this one count is enough to predict the joined
  // total of `2 * each` below.
  const double each = Call("physics_particle_group_count", {Num(0)}).Real();
  EXPECT_GT(each, 0);
  // Deleting a whole group frees its slot at once, with no step in between, so the next box gets
  // id 1 again.
  Call("physics_particle_group_delete", {Num(1)});
  EXPECT_EQ(Call("physics_particle_group_count", {Num(1)}).Real(), 0);
  EXPECT_EQ(w.Box(200, 100, 10, 10), 1);

  // The particles of group 2 move into group 0 and slot 2 becomes free. The next box takes it, and
  // the one after that finds slots 0 to 2 full and grows the table to 6.
  Call("physics_particle_group_join", {Num(0), Num(2)});
  EXPECT_EQ(Call("physics_particle_group_count", {Num(0)}).Real(), 2 * each);
  EXPECT_EQ(Call("physics_particle_group_count", {Num(2)}).Real(), 0);
  EXPECT_EQ(w.Box(300, 100, 10, 10), 2);
  EXPECT_EQ(w.Box(400, 100, 10, 10), 3);
  EXPECT_EQ(w.Particles().GroupSlots(), 6);
  // Joining a group with itself or with a free slot changes nothing.
  Call("physics_particle_group_join", {Num(0), Num(0)});
  // Slot 5 lies inside the table of 6 but holds no group, so this tests a free slot and not an id
  // out of range.
  Call("physics_particle_group_join", {Num(0), Num(5)});
  EXPECT_EQ(Call("physics_particle_group_count", {Num(0)}).Real(), 2 * each);
  EXPECT_EQ(w.game.TakeError(), "");
}

TEST(physics_particles, JoinedGroupsKeepTheirParticlesTogether) {
  ParticleWorld w;
  w.Box(100, 100, 10, 10);  // 0
  w.Box(300, 100, 10, 10);  // 1
  w.Box(500, 100, 10, 10);  // 2
  // A group is one unbroken range of indices. Groups 0 and 2 are not neighbours, so the join has
  // to reorder particles and also move the range of group 1.
  Call("physics_particle_group_join", {Num(0), Num(2)});
  ParticleGroup* g = w.Particles().Group(0);
  ASSERT_NE(g, nullptr);
  // The group's range holds exactly the particles left and right, none of group 1 in between.
  for (int32_t i = g->first; i < g->first + g->count; ++i) {
    // The boxes cover 90 to 110, 290 to 310 and 490 to 510 pixels, so a particle between 200 and
    // 400 could only belong to the middle group.
    const float x = w.Particles().Position(i).x * 10.0f;
    EXPECT_TRUE(x < 200 || x > 400) << i;
  }
  ParticleGroup* middle = w.Particles().Group(1);
  ASSERT_NE(middle, nullptr);
  for (int32_t i = middle->first; i < middle->first + middle->count; ++i) {
    EXPECT_NEAR(w.Particles().Position(i).x * 10.0f, 300, 11) << i;
  }
}

TEST(physics_particles, GroupShapesFillTheirOutlineAndEmptyShapesMakeNothing) {
  ParticleWorld w;
  Call("physics_particle_set_radius", {Num(1)});  // lattice of 1.5 px
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> polygon;  // empty: the box below
    double halfWidth, halfHeight;
    // Ids run on from case to case because the groups made stay in the world: the boxes take 0 and
    // 1, the two refused shapes use up no slot, and the triangle gets 2. Adding or reordering
    // cases shifts these numbers.
    double id;       // -1: refused
    double maxHalf;  // the widest a particle lies from the centre in x
  };
  const Case cases[] = {
      {"box", {}, 6, 3, 0, 6},
      {"box of half width 0 is 1 wide", {}, 0, 3, 1, 1},
      {"two points", {{-6, 0}, {6, 0}}, 0, 0, -1, 0},
      {"three points on a line", {{-6, 0}, {0, 0}, {6, 0}}, 0, 0, -1, 0},
      {"triangle", {{-6, 0}, {6, 0}, {0, 6}}, 0, 0, 2, 6},
  };
  for (const Case& c : cases) {
    w.Begin(200, 200);
    if (c.polygon.empty()) {
      Call("physics_particle_group_box", {Num(c.halfWidth), Num(c.halfHeight), Num(0)});
    } else {
      Call("physics_particle_group_polygon", {Num(0)});
      // Points are relative to the group's place, so (-6, 0) lands at x 194 for a group at 200.
      for (auto [x, y] : c.polygon) Call("physics_particle_group_add_point", {Num(x), Num(y), Num(0)});
    }
    // Taken just before the end call, so that a refused shape can be shown to leave no particles
    // behind.
    const double before = w.Count();
    EXPECT_EQ(Call("physics_particle_group_end").Real(), c.id) << c.what;
    if (c.id < 0) {
      EXPECT_EQ(w.Count(), before) << c.what;
      continue;
    }
    const ParticleGroup* g = w.Particles().Group(static_cast<int32_t>(c.id));
    ASSERT_NE(g, nullptr) << c.what;
    EXPECT_GT(g->count, 0) << c.what;
    float widest = 0;
    for (int32_t i = g->first; i < g->first + g->count; ++i) {
      widest = std::max(widest, std::fabs(w.Particles().Position(i).x * 10.0f - 200.0f));
    }
    EXPECT_LE(widest, c.maxHalf + 0.01) << c.what;
    // The outermost particle may fall short of the outline by up to one lattice step of 1.5: for a
    // half width of 6 it must lie between 4.5 and 6.01. For the thin box the lower bound is
    // negative, so only the upper one tests anything.
    EXPECT_GE(widest, c.maxHalf - 1.5) << c.what;
  }
  // The shape persists: a group begun again without a shape is another triangle.
  w.Begin(400, 200);
  const double again = Call("physics_particle_group_end").Real();
  EXPECT_EQ(Call("physics_particle_group_count", {Num(again)}).Real(),
            Call("physics_particle_group_count", {Num(2)}).Real());
  // A polygon takes at most 8 points.
  w.Begin(200, 200);
  Call("physics_particle_group_polygon", {Num(0)});
  // The points lie on a parabola, so they form a convex outline. Twelve are offered and the last
  // four are dropped; the group is never ended, as only its definition is examined.
  for (int32_t i = 0; i < 12; ++i) Call("physics_particle_group_add_point", {Num(i), Num(i * i), Num(0)});
  EXPECT_EQ(w.game.World()->GroupDef().points.size(), 8u);
}

TEST(physics_particles, QueriesAnswerInPixelsAndDegreesAndZeroForBadIds) {
  ParticleWorld w;
  Call("physics_particle_set_density", {Num(2)});
  w.Begin(100, 50, 30);
  Call("physics_particle_group_circle", {Num(20), Num(0)});
  const double id = Call("physics_particle_group_end").Real();
  const double count = Call("physics_particle_group_count", {Num(id)}).Real();
  // Particles sit three quarters of a diameter apart, here 1.5 world units, and each has the mass
  // of one lattice square: 2 * 1.5 * 1.5 = 4.5 at density 2.
  const double stride = 0.75 * 2 * 1.0;  // radius 1 in world units
  EXPECT_NEAR(Call("physics_particle_group_get_mass", {Num(id)}).Real(), 2 * stride * stride * count, 1e-3);
  // The centre is that of the particles' mass, and the lattice need not lie evenly about the
  // group's place, hence the wide tolerance. `get_x` below returns the place itself and is held to
  // 1e-4.
  EXPECT_NEAR(Call("physics_particle_group_get_centre_x", {Num(id)}).Real(), 100, 1.5);
  EXPECT_NEAR(Call("physics_particle_group_get_centre_y", {Num(id)}).Real(), 50, 1.5);
  EXPECT_NEAR(Call("physics_particle_group_get_x", {Num(id)}).Real(), 100, 1e-4);
  // The angle comes back with its sign turned: begun at 30, read as -30.
  EXPECT_NEAR(Call("physics_particle_group_get_angle", {Num(id)}).Real(), -30, 1e-4);
  EXPECT_GT(Call("physics_particle_group_get_inertia", {Num(id)}).Real(), 0);
  EXPECT_NEAR(Call("physics_particle_get_radius").Real(), 10, 1e-5);
  for (const char* name : {"physics_particle_group_get_mass", "physics_particle_group_get_centre_x",
                           "physics_particle_group_get_angle", "physics_particle_group_count",
                           "physics_particle_get_group_flags"}) {
    // The only group has id 0, so these are an id below the table, the first one past it and one
    // far beyond.
    for (double bad : {-1.0, 1.0, 99.0}) EXPECT_EQ(Call(name, {Num(bad)}).Real(), 0) << name << " " << bad;
  }
  Call("physics_particle_set_group_flags", {Num(id), Num(6)});
  EXPECT_EQ(Call("physics_particle_get_group_flags", {Num(id)}).Real(), 6);
  EXPECT_EQ(w.game.TakeError(), "");
}

TEST(physics_particles, TheDataWriterPutsEachChosenValueInOrderAndKeepsThePosition) {
  ParticleWorld w;
  // Takes index 0, so that the particle under test has index 1 and a writer that ignored its index
  // would be noticed.
  w.Particle(0, 0);
  Call("physics_particle_create", {Num(3), Num(10), Num(20), Num(30), Num(-40), Num(0x336699), Num(0.5), Num(7)});
  const int32_t id = Buffer_Create(64, kBufferGrow, 1);
  IBuffer* buffer = Buffer_Get(id);
  // A position other than 0 shows that writing starts from the buffer's position and that the
  // position is put back afterwards.
  buffer->position = 4;

  // The mask bits choose flags (1), position (2), velocity (4), colour (8) and category (16). From
  // offset 4 they take 4, 8, 8, 4 and 4 bytes, which gives the offsets read below.
  Call("physics_particle_get_data_particle", {Num(1), Num(id), Num(1 | 2 | 4 | 8 | 16)});
  EXPECT_EQ(buffer->position, 4);
  EXPECT_EQ(PeekReal(buffer, 4, kBufferU32), 3);
  EXPECT_NEAR(PeekReal(buffer, 8, kBufferF32), 10, 1e-4);
  EXPECT_NEAR(PeekReal(buffer, 12, kBufferF32), 20, 1e-4);
  EXPECT_NEAR(PeekReal(buffer, 16, kBufferF32), 30, 1e-4);
  EXPECT_NEAR(PeekReal(buffer, 20, kBufferF32), -40, 1e-4);
  // Red and blue change places, 0x336699 becoming 0x996633, and alpha goes in the top byte: 0.5 *
  // 255 is 127.5, cut to 0x7F.
  EXPECT_EQ(PeekReal(buffer, 24, kBufferU32), 0x7F996633u);  // alpha 0.5 is 127
  EXPECT_EQ(PeekReal(buffer, 28, kBufferS32), 7);

  // Only the chosen values, still in their order.
  Call("physics_particle_get_data_particle", {Num(1), Num(id), Num(16 | 1)});
  EXPECT_EQ(PeekReal(buffer, 4, kBufferU32), 3);
  // Values left out leave no gap, so the category now sits at 8, where x was before.
  EXPECT_EQ(PeekReal(buffer, 8, kBufferS32), 7);

  // Index equal to the count, or below 0: nothing written.
  Call("physics_particle_set_flags", {Num(1), Num(0xAB)});
  for (double index : {2.0, -1.0}) {
    Call("physics_particle_get_data_particle", {Num(index), Num(id), Num(1)});
    EXPECT_EQ(PeekReal(buffer, 4, kBufferU32), 3) << index;
    EXPECT_EQ(buffer->position, 4) << index;
  }
  // Every particle, from the buffer's position.
  buffer->position = 0;
  // Two particles with flags only take 4 bytes each, at offsets 0 and 4, in index order.
  Call("physics_particle_get_data", {Num(id), Num(1)});
  EXPECT_EQ(PeekReal(buffer, 0, kBufferU32), 0);
  EXPECT_EQ(PeekReal(buffer, 4, kBufferU32), 0xAB);
  EXPECT_EQ(w.game.TakeError(), "");

  Call("physics_particle_get_data_particle", {Num(0), Num(id + 1), Num(1)});
  EXPECT_THAT(w.game.TakeError(), HasSubstr("Illegal Buffer Index"));
}

TEST(physics_particles, GroupDataCoversTheGroupsParticlesOnly) {
  ParticleWorld w;
  // Holds index 0, so the group's range does not start at the beginning. Its category 5 would show
  // up among the 9s if the range were ignored.
  w.Particle(0, 0, 5);
  w.Begin(100, 100, 0, 9);
  Call("physics_particle_group_box", {Num(5), Num(5), Num(0)});
  const double group = Call("physics_particle_group_end").Real();
  const auto count = static_cast<int32_t>(Call("physics_particle_group_count", {Num(group)}).Real());
  ASSERT_GT(count, 0);
  // A single byte cannot hold even one category, so the write has to grow the buffer.
  const int32_t id = Buffer_Create(1, kBufferGrow, 1);
  IBuffer* buffer = Buffer_Get(id);
  Call("physics_particle_group_get_data", {Num(group), Num(id), Num(16)});
  for (int32_t i = 0; i < count; ++i) EXPECT_EQ(PeekReal(buffer, 4 * i, kBufferS32), 9) << i;
  // One 4-byte category per particle and nothing more.
  EXPECT_EQ(buffer->usedSize, 4 * count);
}

TEST(physics_particles, FlagsChangeByIndexAndByCategory) {
  ParticleWorld w;
  for (double category : {1, 2, 2}) w.Particle(0, 0, category);
  struct Case {
    const char* fn;
    double target, flags;
    std::vector<uint32_t> expected;
  };
  // The rows share one world and build on each other. New flags replace the old ones: index 1 goes
  // from 8 to 16, not to 24. The row for category 5 matches no particle and leaves the flags as
  // they were.
  const Case cases[] = {
      {"physics_particle_set_flags", 1, 8, {0, 8, 0}},
      {"physics_particle_set_flags", 3, 9, {0, 8, 0}},  // past the end: ignored
      {"physics_particle_set_category_flags", 2, 16, {0, 16, 16}},
      {"physics_particle_set_category_flags", 5, 32, {0, 16, 16}},
      {"physics_particle_set_category_flags", 0, 64, {64, 64, 64}},  // category 0: every particle
  };
  for (const Case& c : cases) {
    Call(c.fn, {Num(c.target), Num(c.flags)});
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(w.Particles().Flags(i), c.expected[i]) << c.fn << " " << c.target;
  }
}

TEST(physics_particles, DestroyedParticlesKeepTheirIndexUntilTheNextStep) {
  ParticleWorld w;
  for (double category : {1, 2, 3, 4}) w.Particle(0, 0, category);
  Call("physics_particle_delete", {Num(1)});
  EXPECT_EQ(w.Count(), 4);
  EXPECT_EQ(w.Particles().Category(1), 2);
  // The step takes out index 1 and closes the gap in order, so category 3 moves down from index 2
  // to 1. An index kept across a step may therefore name another particle.
  w.game.Step();
  ASSERT_EQ(w.Count(), 3);
  EXPECT_EQ(w.Particles().Category(1), 3);
}

TEST(physics_particles, AGroupEmptiedByDeletionsLeavesItsSlotAfterTheStep) {
  ParticleWorld w;
  // Without gravity the untouched group stays where it is, so its x can be compared with 300 after
  // the step.
  Call("physics_world_gravity", {Num(0), Num(0)});
  EXPECT_EQ(w.Box(100, 100, 10, 10), 0);
  EXPECT_EQ(w.Box(300, 100, 10, 10), 1);
  // The box's corners are about 14 pixels from its centre, so a radius of 30 takes in the whole
  // group.
  Call("physics_particle_delete_region_circle", {Num(100), Num(100), Num(30)});
  EXPECT_GT(Call("physics_particle_group_count", {Num(0)}).Real(), 0);  // until the step
  w.game.Step();
  EXPECT_EQ(Call("physics_particle_group_count", {Num(0)}).Real(), 0);
  EXPECT_EQ(Call("physics_particle_group_get_x", {Num(0)}).Real(), 0);
  // Removing group 0's particles shifts the indices of group 1, yet its id and place are
  // unchanged.
  EXPECT_NEAR(Call("physics_particle_group_get_x", {Num(1)}).Real(), 300, 1e-4);
  EXPECT_EQ(w.Box(500, 100, 10, 10), 0);
}

TEST(physics_particles, RegionsDestroyWhatTheyHold) {
  struct Case {
    const char* what;
    int kind;  // 0 circle, 1 box, 2 polygon
    std::vector<double> args;
    std::vector<int32_t> left;  // categories left of 1 (at 100, 100), 2 (at 130, 100), 3 (at 100, 180)
  };
  // Box arguments are a centre and half extents, so the box spans x 95 to 105 and y 95 to 185. The
  // triangle's slanted edge is at y 94 at x 100 and at y 106 at x 130, so only the second particle
  // is inside. The two points make a line through the first particle but enclose nothing, so
  // nothing is deleted.
  const Case cases[] = {
      {"circle", 0, {100, 100, 20}, {2, 3}},
      {"wide circle", 0, {110, 100, 40}, {3}},
      {"box", 1, {100, 140, 5, 45}, {2}},
      {"triangle", 2, {90, 90, 140, 90, 140, 110}, {1, 3}},
      {"two points", 2, {0, 0, 500, 500}, {1, 2, 3}},
      {"empty list", 2, {}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    // A new world for each case, since deletions would otherwise carry over.
    ParticleWorld w;
    Call("physics_world_gravity", {Num(0), Num(0)});
    w.Particle(100, 100, 1);
    w.Particle(130, 100, 2);
    w.Particle(100, 180, 3);
    if (c.kind == 0) {
      Call("physics_particle_delete_region_circle", {Num(c.args[0]), Num(c.args[1]), Num(c.args[2])});
    } else if (c.kind == 1) {
      Call("physics_particle_delete_region_box", {Num(c.args[0]), Num(c.args[1]), Num(c.args[2]), Num(c.args[3])});
    } else {
      // The polygon is passed as a list of alternating x and y values.
      const int32_t list = DsListCreate();
      for (double v : c.args) DsListAddInt64(list, static_cast<int64_t>(v));
      Call("physics_particle_delete_region_poly", {Num(list)});
    }
    w.game.Step();
    std::vector<int32_t> left;
    for (int32_t i = 0; i < w.Particles().Count(); ++i) left.push_back(w.Particles().Category(i));
    EXPECT_EQ(left, c.left) << c.what;
    EXPECT_EQ(w.game.TakeError(), "") << c.what;
  }
}

TEST(physics_particles, TheMaximumCountStopsNewParticles) {
  ParticleWorld w;
  Call("physics_particle_set_max_count", {Num(3)});
  EXPECT_EQ(Call("physics_particle_get_max_count").Real(), 3);
  EXPECT_EQ(w.Particle(0, 0), 0);
  // Only two places are left, so the group is cut short but still made, with a valid id. Refusal
  // with -1 comes only when no particle fits, as the last check shows.
  EXPECT_EQ(w.Box(100, 100, 20, 20), 0);
  EXPECT_EQ(w.Count(), 3);
  EXPECT_EQ(Call("physics_particle_group_count", {Num(0)}).Real(), 2);
  EXPECT_EQ(w.Particle(0, 0), -1);
}

TEST(physics_particles, GroupsTooLargeForTheLatticeAreRefused) {
  ParticleWorld w;
  // With a spacing of 1.5 radii, the huge circle is over a million particles across and the tiny
  // ones need over 20 million to cross 40 pixels. A radius of 0 gives a spacing of 0, which never
  // gets across the shape.
  const struct {
    const char* what;
    double particleRadius, circleRadius;
  } cases[] = {
      {"a huge circle", 10, 1e7},
      {"particles of no size", 0, 20},
      {"particles far too small", 1e-6, 20},
  };
  for (const auto& c : cases) {
    Call("physics_particle_set_radius", {Num(c.particleRadius)});
    w.Begin(100, 100);
    Call("physics_particle_group_circle", {Num(c.circleRadius), Num(0)});
    EXPECT_EQ(Call("physics_particle_group_end").Real(), -1) << c.what;
    EXPECT_EQ(w.Count(), 0) << c.what;
  }
  // Particles far away or not numbers step without harm.
  Call("physics_particle_set_radius", {Num(10)});
  w.Particle(1e30, -1e30);
  w.Particle(NAN, 0);
  w.Particle(0, 0);
  w.game.Step();
  // The extreme particles are neither removed nor allowed to disturb the step, so all three
  // remain.
  EXPECT_EQ(w.Count(), 3);
}

TEST(physics_particles, AGroupDroppedOnAStaticBoxComesToRestOnIt) {
  ParticleWorld w;
  CInstance* floor = w.game.Make(phyfix::kFloor, 200, 300);
  w.game.BindBox(floor, 600, 10, 0);  // top at y 290
  Call("physics_particle_set_radius", {Num(3)});
  w.Begin(200, 200);
  Call("physics_particle_group_box", {Num(30), Num(20), Num(0)});
  const double group = Call("physics_particle_group_end").Real();
  // Taken before the wall particle is added, so indices 0 to `count - 1` are the group and index
  // `count` is the wall particle.
  const double count = w.Count();
  ASSERT_GT(count, 20);
  w.Particle(200, 100, 0, kParticleWallFlag);  // a wall particle stays where it is
  for (int32_t i = 0; i < 300; ++i) w.game.Step();
  // Stops the test if particles were lost or added, because the index ranges below would then be
  // wrong.
  ASSERT_EQ(w.Count(), count + 1);
  for (int32_t i = 0; i < count; ++i) {
    const b2Vec2 p = w.Particles().Position(i);
    // y grows downwards and the floor's top is at 290, so a centre of 287 just touches it. The
    // limit of 288 leaves one pixel for being pressed in.
    EXPECT_LT(p.y * 10.0f, 290.0f - 2.0f) << i << " at x " << p.x * 10.0f;  // radius 3: none sinks in
    EXPECT_GT(p.y * 10.0f, 200.0f) << i;          // and all have fallen
  }
  EXPECT_NEAR(Call("physics_particle_group_get_vel_y", {Num(group)}).Real(), 0, 0.5);
  // What is left is a little jostling, far from the 300 px/s of a particle still falling.
  for (int32_t i = 0; i < count; ++i) EXPECT_LT(w.Particles().Velocity(i).Length() * 10.0f, 15.0f) << i;
  EXPECT_NEAR(w.Particles().Position(static_cast<int32_t>(count)).y * 10.0f, 100.0f, 1e-4);
  // The box is static and the body feels nothing.
  EXPECT_EQ(floor->m_y, 300);
}

}  // namespace
