// Particle types, systems and emitters through their builtins: defaults, the random ranges, the
// ageing and motion of one step, emitters, the messages of bad ids, the bounded spawning of one
// step, the effects and their speed factor, and the legacy tile builtins of the running room.
#include "draw/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/line_breaks.h"
#include "draw/background.h"
#include "draw/effects.h"
#include "draw/tile_builtins.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "room/layers.h"
#include "runtime/builtin.h"
#include "runtime/console.h"
#include "runtime/random.h"
#include "runtime/variables.h"
#include "support/builtin_call.h"
#include "world/objects_fixture.h"
#include "world/world_interface.h"

using vm::Num;

namespace {

// Fixture for driving the particle and tile builtins by their script names. It refills the global
// tables before a test and frees the particle data after it, so ids handed out in one test do not
// carry into the next.
class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The builtin table is global, and what gets registered depends on Version2Mode at that
    // moment, so it is emptied before the two sets are added.
    BuiltinFunction_FreeAll();
    Particle_RegisterFunctions();
    Tile_RegisterFunctions();
    Particle_InitTables();
    // A fixed seed makes the sampled counts further down, such as 800 give or take 120, repeat
    // from run to run.
    Random_Seed(12345);
  }
  void TearDown() override { Particle_FreeAll(); }

  // Reduces the result to a number. Tests that care about an undefined or array result use
  // vm::Call directly.
  static double Call(const char* name, std::vector<RValue> args = {}) { return vm::Call(name, std::move(args)).Real(); }
  static int32_t NewSystem() { return static_cast<int32_t>(Call("part_system_create")); }
  static int32_t NewType() { return static_cast<int32_t>(Call("part_type_create")); }
  // Indexes the live array of the system without any check, so the id must exist and i must be
  // below the particle count. The array can grow when particles are added, so look the particle up
  // again after a call that may spawn.
  static const Particle& P(int32_t system, int32_t i) { return ParticleSystem_Get(system)->particles[i]; }
  // What the debug console printed while fn ran.
  template <typename Fn>
  static std::string Printed(Fn fn) {
    // Headless mode is switched off only while fn runs and the earlier setting is put back, so the
    // console text lands in the captured stdout without changing later tests.
    const bool headless = g_ConsoleSettings.headless;
    g_ConsoleSettings.headless = false;
    testing::internal::CaptureStdout();
    fn();
    g_ConsoleSettings.headless = headless;
    return testing::internal::GetCapturedStdout();
  }
  // Whether the last reported error (taken) carries the text.
  static bool Reported(const std::string& text) { return vm::TakeReportedError().find(text) != std::string::npos; }

  objfix::GameScope game_;
};

TEST_F(ParticleTest, particle_ANewTypeHasItsDefaultsAndClearKeepsBlendAndTheLastThreeColourParameters) {
  const int32_t t = NewType();
  // A reference, not a copy: the checks after part_type_clear read the same type again and so see
  // what the clear changed in place.
  const ParticleType& d = *ParticleType_Get(t);
  EXPECT_EQ(d.sprite, -1);
  EXPECT_TRUE(d.animate);
  EXPECT_EQ(d.shape, 0);
  EXPECT_EQ(d.sizeMin, 1.0f);
  EXPECT_EQ(d.lifeMin, 100);
  EXPECT_EQ(d.lifeMax, 100);
  EXPECT_EQ(d.gravityDirection, 270.0f);
  EXPECT_EQ(d.alpha3, 1.0f);
  EXPECT_FALSE(d.additive);
  const int32_t expectedColours[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(d.colour[i], expectedColours[i]) << i;

  // Six different values show which slots a clear resets: 1, 2 and 3 go back to white, while 4, 5
  // and 6 stay.
  Call("part_type_colour_rgb", {Num(t), Num(1), Num(2), Num(3), Num(4), Num(5), Num(6)});
  Call("part_type_blend", {Num(t), Num(1)});
  Call("part_type_life", {Num(t), Num(7), Num(9)});
  Call("part_type_gravity", {Num(t), Num(2), Num(90)});
  Call("part_type_clear", {Num(t)});
  const int32_t kept[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 4, 5, 6};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(d.colour[i], kept[i]) << i;
  EXPECT_TRUE(d.additive);
  EXPECT_EQ(d.colourMode, 0);
  EXPECT_EQ(d.lifeMin, 100);
  EXPECT_EQ(d.gravityAmount, 0.0f);
  EXPECT_EQ(d.gravityDirection, 270.0f);

  // A destroyed type's id is the next new one.
  const int32_t other = NewType();
  // The lower of two ids is freed while the higher one stays in use, so getting t back shows that
  // the gap is filled before the table grows.
  Call("part_type_destroy", {Num(t)});
  EXPECT_EQ(Call("part_type_exists", {Num(t)}), 0);
  EXPECT_EQ(Call("part_type_exists", {Num(other)}), 1);
  EXPECT_EQ(NewType(), t);
}

TEST_F(ParticleTest, particle_RandomRangesStayInsideAndAnEmptyRangeIsItsMinimum) {
  // The nearest float to 1/6, widened to double. Comparing in double pins the exact
  // single-precision value.
  EXPECT_EQ(static_cast<double>(kParticleSixth), 0.1666666716337204);
  // 9 is not one of the three known distributions. It is held to the same bounds as the others,
  // but nothing is asked about its shape.
  for (int32_t distribution : {0, 1, 2, 9}) {
    EXPECT_EQ(Particle_RandomRange(5, 5, distribution), 5.0f) << distribution;
    // A maximum below the minimum counts as an empty range too: 5 to 3 gives 5, not a value
    // between them.
    EXPECT_EQ(Particle_RandomRange(5, 3, distribution), 5.0f) << distribution;
    int32_t nearEnds = 0;
    for (int32_t i = 0; i < 2000; ++i) {
      const float v = Particle_RandomRange(10, 20, distribution);
      ASSERT_GE(v, 10.0f) << distribution;
      ASSERT_LE(v, 20.0f) << distribution;
      // The outer fifths of 10 to 20 are 10 to 12 and 18 to 20, so an even spread puts about 0.4 x
      // 2000 = 800 samples there.
      if (v < 12 || v > 18) ++nearEnds;
    }
    // Linear puts 40 % in the outer fifths, gaussian far fewer, inverse gaussian far more.
    if (distribution == 1) {
      EXPECT_LT(nearEnds, 400);
    }
    if (distribution == 2) {
      EXPECT_GT(nearEnds, 1200);
    }
    if (distribution == 0) {
      EXPECT_NEAR(nearEnds, 800, 120);
    }
  }
}

TEST_F(ParticleTest, particle_BadIdsAreReportedOnTheDebugConsoleAndMakeNothing) {
  const int32_t s = NewSystem();
  const int32_t t = NewType();
  struct Case {
    const char* fn;
    std::vector<RValue> args;
    const char* printed;
  };
  // The printed text must match in full. The colour variant reports under the name of the plain
  // function, and a missing emitter is reported by stream but passed over silently by burst.
  std::vector<Case> cases = {
      {"part_particles_create", {Num(s + 5), Num(0), Num(0), Num(t), Num(3)},
       "part_particles_create :: particle system does not exist!\n"},
      {"part_particles_create", {Num(s), Num(0), Num(0), Num(t + 5), Num(3)},
       "part_particles_create :: particle type does not exist!\n"},
      {"part_particles_create_colour", {Num(-1), Num(0), Num(0), Num(t), Num(0xFF), Num(3)},
       "part_particles_create :: particle system does not exist!\n"},
      {"part_emitter_stream", {Num(s + 5), Num(0), Num(t), Num(3)},
       "part_emitter_stream :: particle system does not exist!\n"},
      {"part_emitter_stream", {Num(s), Num(0), Num(t), Num(3)},
       "part_emitter_stream :: specified emitter does not exist\n"},
      {"part_emitter_burst", {Num(s), Num(0), Num(t), Num(3)}, ""},
      {"part_system_update", {Num(s + 5)}, ""},
  };
  for (Case& c : cases) {
    EXPECT_EQ(Printed([&] { vm::Call(c.fn, c.args); }), c.printed) << c.fn;
    // Checked on the valid system after each call, so a refused call that still made particles
    // would be caught.
    EXPECT_EQ(Call("part_particles_count", {Num(s)}), 0) << c.fn;
  }
  EXPECT_EQ(Call("part_particles_count", {Num(s + 5)}), 0);
}

TEST_F(ParticleTest, particle_ASpawnOfTheSameTypeIsRefusedWithAScriptError) {
  const int32_t s = NewSystem();
  const int32_t t = NewType();
  // The type names itself as its step spawn. The setter takes this without complaint; the refusal
  // comes when the system is updated.
  Call("part_type_step", {Num(t), Num(2), Num(t)});
  Call("part_particles_create", {Num(s), Num(0), Num(0), Num(t), Num(1)});
  Call("part_system_update", {Num(s)});
  EXPECT_TRUE(Reported("\n\nError: a particle cannot spawn another of the same type\n"));
  // The refusal costs only the spawn. The particle itself lives on, since the default life is 100
  // steps.
  EXPECT_EQ(Call("part_particles_count", {Num(s)}), 1);

  // Another type is spawned by every living particle; a dying one makes its death type instead.
  const int32_t spark = NewType();
  // The existing particle takes up the changed type at its next update: 1 + 2 sparks = 3.
  Call("part_type_step", {Num(t), Num(2), Num(spark)});
  Call("part_system_update", {Num(s)});
  EXPECT_EQ(Call("part_particles_count", {Num(s)}), 3);
  const int32_t dying = NewType();
  // With a life of 1 both particles die in the first update. Had the step spawn run as well, the
  // count would be 2 x (3 + 5) = 16 rather than 6.
  Call("part_type_life", {Num(dying), Num(1), Num(1)});
  Call("part_type_death", {Num(dying), Num(3), Num(spark)});
  Call("part_type_step", {Num(dying), Num(5), Num(spark)});
  Call("part_particles_clear", {Num(s)});
  Call("part_particles_create", {Num(s), Num(0), Num(0), Num(dying), Num(2)});
  Call("part_system_update", {Num(s)});
  EXPECT_EQ(Call("part_particles_count", {Num(s)}), 2 * 3);
  EXPECT_EQ(vm::TakeReportedError(), "");
}

// A type of life 1 that dies into itself appended and killed particles without end in one step;
// the appends of one pass are bounded and the bound is told once.
TEST_F(ParticleTest, particle_SpawnsOfOneStepAreBoundedAndReportedOnce) {
  const int32_t s = NewSystem();
  const int32_t a = NewType(), b = NewType();
  struct Case {
    int32_t deathOfA, deathOfB, number;
  };
  // Three endless patterns: a type dying into itself, two types dying into each other in turn, and
  // a type leaving two of itself, whose number doubles with each generation.
  const Case cases[] = {{a, b, 1}, {b, a, 1}, {a, a, 2}};
  int32_t reports = 0;
  for (const Case& c : cases) {
    Call("part_type_life", {Num(a), Num(1), Num(1)});
    Call("part_type_life", {Num(b), Num(1), Num(1)});
    Call("part_type_death", {Num(a), Num(c.number), Num(c.deathOfA)});
    Call("part_type_death", {Num(b), Num(c.number), Num(c.deathOfB)});
    Call("part_particles_create", {Num(s), Num(4), Num(4), Num(a), Num(1)});
    const std::string printed = Printed([&] { Call("part_system_update", {Num(s)}); });
    // Counted over all three cases and compared after the loop: the message may appear for the
    // first of them but not again for the others.
    if (printed.find("more than 100000 particles spawned in one step") != std::string::npos) ++reports;
    // Every particle made in the pass died in it too.
    EXPECT_EQ(Call("part_particles_count", {Num(s)}), 0);
    // The array may grow past what it holds, so its capacity is bounded at twice the cap rather
    // than at the cap itself.
    EXPECT_LE(ParticleSystem_Get(s)->capacity, 2 * kParticleAppendCap);
  }
  EXPECT_EQ(reports, 1);
}

TEST_F(ParticleTest, particle_EmittersPlaceTheirParticlesInsideTheirShape) {
  const int32_t s = NewSystem();
  const int32_t t = NewType();
  const int32_t e = static_cast<int32_t>(Call("part_emitter_create", {Num(s)}));
  for (int32_t shape = 0; shape < 4; ++shape) {
    for (int32_t distribution = 0; distribution < 3; ++distribution) {
      Call("part_particles_clear", {Num(s)});
      // The region is given as left, right, top, bottom: x from 10 to 50 and y from 20 to 100.
      Call("part_emitter_region", {Num(s), Num(e), Num(10), Num(50), Num(20), Num(100), Num(shape), Num(distribution)});
      Call("part_emitter_burst", {Num(s), Num(e), Num(t), Num(60)});
      ASSERT_EQ(Call("part_particles_count", {Num(s)}), 60);
      for (int32_t i = 0; i < 60; ++i) {
        // Scales the position to 0..1 on both axes, by the width 40 and the height 80, so one
        // formula per shape serves for a region that is not square. No update has run since the
        // burst, so this is still the place of birth.
        const double f = (P(s, i).x - 10) / 40, g = (P(s, i).y - 20) / 80;
        ASSERT_TRUE(f >= 0 && f <= 1 && g >= 0 && g <= 1) << shape << " " << distribution;
        if (shape == 1) {
          // An ellipse filling the region becomes a circle of radius 0.5 after scaling, hence 0.25
          // for the squared distance. The small extra allows for float rounding.
          ASSERT_LE((f - 0.5) * (f - 0.5) + (g - 0.5) * (g - 0.5), 0.25 + 1e-5);
        }
        if (shape == 2) {
          // A diamond touching the middle of each side: the two distances from the centre add up
          // to at most 0.5.
          ASSERT_LE(std::fabs(f - 0.5) + std::fabs(g - 0.5), 0.5 + 1e-5);
        }
        if (shape == 3) {
          ASSERT_NEAR(f, g, 1e-5) << "the line is the diagonal";
        }
      }
    }
  }
  // A stream bursts at each step; a negative number makes one now and then.
  Call("part_particles_clear", {Num(s)});
  Call("part_emitter_stream", {Num(s), Num(e), Num(t), Num(4)});
  Call("part_system_update", {Num(s)});
  Call("part_system_update", {Num(s)});
  // Two updates of 4 each. None has died yet, as the type keeps its default life of 100.
  EXPECT_EQ(Call("part_particles_count", {Num(s)}), 8);
  Call("part_emitter_stream", {Num(s), Num(e), Num(t), Num(0)});
  Call("part_particles_clear", {Num(s)});
  for (int32_t i = 0; i < 300; ++i) Call("part_emitter_burst", {Num(s), Num(e), Num(t), Num(-3)});
  // A number of -3 makes one particle in about a third of the bursts, so 300 bursts give roughly
  // 100. The margin of 30 is well over three standard deviations of about 8.
  EXPECT_NEAR(Call("part_particles_count", {Num(s)}), 100, 30);
}

TEST_F(ParticleTest, particle_AFreedEmitterSlotIsReused) {
  const int32_t s = NewSystem();
  EXPECT_EQ(Call("part_emitter_create", {Num(s)}), 0);
  EXPECT_EQ(Call("part_emitter_create", {Num(s)}), 1);
  Call("part_emitter_destroy", {Num(s), Num(0)});
  EXPECT_EQ(Call("part_emitter_exists", {Num(s), Num(0)}), 0);
  EXPECT_EQ(Call("part_emitter_create", {Num(s)}), 0);
  // Slots 0 and 1 are both taken again by now, so the next emitter gets a new slot at the end.
  EXPECT_EQ(Call("part_emitter_create", {Num(s)}), 2);
  Call("part_emitter_destroy_all", {Num(s)});
  EXPECT_EQ(Call("part_emitter_exists", {Num(s), Num(1)}), 0);
  // Without a system there is nothing to hold the emitter, and the answer is -1 rather than an id.
  EXPECT_EQ(Call("part_emitter_create", {Num(s + 1)}), -1);
}

TEST_F(ParticleTest, particle_GravityFromRestAddsItsAmountToTheSpeedEachStep) {
  const int32_t s = NewSystem();
  const int32_t t = NewType();
  // Direction 270 points down the screen, where y grows, so x must stay at 10 throughout.
  Call("part_type_gravity", {Num(t), Num(0.5), Num(270)});
  Call("part_particles_create", {Num(s), Num(10), Num(10), Num(t), Num(1)});
  for (int32_t step = 1; step <= 4; ++step) {
    Call("part_system_update", {Num(s)});
    EXPECT_NEAR(P(s, 0).speed, 0.5 * step, 1e-5) << step;
    EXPECT_NEAR(P(s, 0).direction, 270, 1e-3) << step;
    EXPECT_NEAR(P(s, 0).x, 10, 1e-4) << step;
  }
  // The speed grows before the particle moves, so the first step already covers 0.5. The sum is 5
  // and y ends at 15; moving first would give only 0 + 0.5 + 1 + 1.5 = 3.
  EXPECT_NEAR(P(s, 0).y, 10 + 0.5 + 1 + 1.5 + 2, 1e-4);
}

TEST_F(ParticleTest, particle_AppearanceFollowsTheAgeAndAFrozenSystemWaitsForItsUpdate) {
  const int32_t s = NewSystem();
  const int32_t t = NewType();
  Call("part_type_life", {Num(t), Num(10), Num(10)});
  Call("part_type_alpha2", {Num(t), Num(1), Num(0)});
  Call("part_type_colour2", {Num(t), Num(0x0000FF), Num(0xFF0000)});
  // Shrinking by 0.3 a step from 1 would reach -0.5 after five steps, so the later check for 0
  // exercises the lower limit.
  Call("part_type_size", {Num(t), Num(1), Num(1), Num(-0.3), Num(0)});
  Call("part_particles_create", {Num(s), Num(0), Num(0), Num(t), Num(1)});
  EXPECT_EQ(P(s, 0).colour, 0x0000FF);
  // Turning automatic updating off affects the update of all systems only. The explicit
  // part_system_update below still ages the particle.
  Call("part_system_automatic_update", {Num(s), Num(0)});
  for (int32_t i = 0; i < 5; ++i) ParticleSystem_UpdateAll();
  EXPECT_EQ(P(s, 0).age, 0) << "frozen";
  for (int32_t i = 0; i < 5; ++i) Call("part_system_update", {Num(s)});
  // Age 5 of a life of 10 is half way, so alpha has gone from 1 to 0.5.
  EXPECT_FLOAT_EQ(P(s, 0).alpha, 0.5f);
  // Both changing bytes come to 127.5, which rounds to the even 128, or 0x80.
  EXPECT_EQ(P(s, 0).colour, 0x800080);  // half way: each byte rounded to even
  EXPECT_EQ(P(s, 0).size, 0.0f) << "never below 0";
  // The age now reaches the life of 10, and the particle is removed in that same update.
  for (int32_t i = 0; i < 5; ++i) Call("part_system_update", {Num(s)});
  EXPECT_EQ(Call("part_particles_count", {Num(s)}), 0);
}

TEST_F(ParticleTest, particle_DepthWalkersSkipSystemsNotDrawnAutomatically) {
  // With no system to draw, the walk answers -1e9, the value that also ends it once the last depth
  // has been passed.
  EXPECT_EQ(ParticleSystem_MaxDepth(), -1e9f);
  const int32_t a = NewSystem(), b = NewSystem(), c = NewSystem();
  Call("part_system_depth", {Num(a), Num(10)});
  Call("part_system_depth", {Num(b), Num(-5)});
  // The greatest depth of the three goes to the system that is then taken out of automatic
  // drawing. If the walkers counted it, the maximum would be 50 instead of 10.
  Call("part_system_depth", {Num(c), Num(50)});
  Call("part_system_automatic_draw", {Num(c), Num(0)});
  EXPECT_EQ(ParticleSystem_MaxDepth(), 10.0f);
  EXPECT_EQ(ParticleSystem_NextDepthBelow(10), -5.0f);
  // The search is strictly below the given depth, so passing in the depth just drawn moves on
  // instead of finding the same system again.
  EXPECT_EQ(ParticleSystem_NextDepthBelow(-5), -1e9f);
  Call("part_system_destroy", {Num(b)});
  EXPECT_EQ(Call("part_system_exists", {Num(b)}), 0);
  EXPECT_EQ(NewSystem(), b);
}

// The layer builtins exist in layer games only; there a system needs a layer of the room.
TEST_F(ParticleTest, particle_LayerGamesPlaceSystemsOnLayersOfTheRoom) {
  int32_t id = -1;
  EXPECT_FALSE(BuiltinFunction_FindId("part_system_create_layer", &id));
  // The mode has to be set before registering, because registration decides by it whether the
  // layer builtins are added.
  Version2Mode = true;
  BuiltinFunction_FreeAll();
  Particle_RegisterFunctions();
  Room* room = game_.StartRoom(200, 100);
  Layer_InitPools();
  const int32_t effects = Layer_Create(room, 0, "Effects")->id;
  EXPECT_EQ(vm::Call("part_system_create_layer", {vm::Str("nowhere"), Num(1)}).Real(), -1);
  // The unknown layer name is refused before a system is made, so no unused one is left behind.
  EXPECT_EQ(ParticleSystem_Count(), 0);
  const int32_t s = static_cast<int32_t>(vm::Call("part_system_create_layer", {vm::Str("Effects")}).Real());
  EXPECT_EQ(Call("part_system_get_layer", {Num(s)}), effects);
  EXPECT_TRUE(ParticleSystem_Get(s)->destroyAtRoomEnd) << "not persistent without the flag";
  const int32_t kept = static_cast<int32_t>(Call("part_system_create"));
  // The id after the only layer's belongs to no layer of this room.
  EXPECT_EQ(Call("part_system_layer", {Num(kept), Num(effects + 1)}), -1);
  EXPECT_EQ(Call("part_system_get_layer", {Num(kept)}), -1) << "no such layer: not moved";
  // At the room's end the systems not kept go.
  ParticleSystem_RemoveFromRoomLayers();
  EXPECT_FALSE(ParticleSystem_Exists(s));
  EXPECT_TRUE(ParticleSystem_Exists(kept));
  // The layers go back to the pools first, and then the pools are freed.
  Layer_FreeRoomLayers(room);
  Layer_FreePools();
  // The mode is global and decides what the next SetUp registers, so it must be off again when
  // this test ends.
  Version2Mode = false;
}

// ---------------------------------------------------------------------------------------------
// Effects

class ParticleEffectTest : public ParticleTest {
 protected:
  // The room must be running before an effect is made: its size places the rain and its speed
  // scales the effect timings.
  void SetUp() override {
    ParticleTest::SetUp();
    room_ = game_.StartRoom(200, 100);
  }
  void TearDown() override {
    // Cleared here as well, since a test of this fixture leaves the mode on when it ends.
    Version2Mode = false;
    ParticleTest::TearDown();
  }
  Room* room_ = nullptr;
};

TEST_F(ParticleEffectTest, particle_EffectsMakeTwoSystemsAndTheirTypesOnce) {
  // Holding one type first shows that the effect types take the ids that follow it instead of
  // assuming they start at 0.
  const int32_t before = NewType();  // the effects take the lowest free ids after it
  Call("effect_create_below", {Num(0), Num(50), Num(50), Num(1), Num(0xFFFFFF)});
  const int32_t below = Effect_System(true), above = Effect_System(false);
  // A greater depth lies further back, so the below system is drawn behind ordinary content and
  // the above system in front of it.
  EXPECT_EQ(ParticleSystem_Get(below)->depth, 100000.0f);
  EXPECT_EQ(ParticleSystem_Get(above)->depth, -100000.0f);
  for (int32_t i = 0; i < kEffectTypeCount; ++i) EXPECT_EQ(Effect_TypeId(i), before + 1 + i) << i;
  EXPECT_EQ(ParticleType_Count(), before + 1 + kEffectTypeCount);
  // 20 of the medium explosion's first type, then its black core.
  ASSERT_EQ(Call("part_particles_count", {Num(below)}), 21);
  EXPECT_EQ(P(below, 0).type, Effect_TypeId(2));
  EXPECT_EQ(P(below, 20).type, Effect_TypeId(3));
  // The core stays black although white was asked for; the colour argument reaches only the first
  // 20 particles.
  EXPECT_EQ(P(below, 20).colour, 0);
  EXPECT_EQ(P(below, 0).colour, 0xFFFFFF);

  Call("effect_create_above", {Num(6), Num(5), Num(5), Num(0), Num(0xFF)});
  EXPECT_EQ(ParticleType_Count(), before + 1 + kEffectTypeCount) << "made once";
  EXPECT_EQ(Call("part_particles_count", {Num(above)}), 1);
  Call("effect_clear");
  EXPECT_EQ(Call("part_particles_count", {Num(below)}) + Call("part_particles_count", {Num(above)}), 0);

  // Layer games put the systems elsewhere.
  Particle_FreeAll();
  // The depths are chosen when the two systems are made, so the old ones had to be freed before
  // the mode changes.
  Version2Mode = true;
  Effect_Create(true, 1, 0, 0, 0, 0);
  EXPECT_EQ(ParticleSystem_Get(Effect_System(true))->depth, 50.0f);
  EXPECT_EQ(ParticleSystem_Get(Effect_System(false))->depth, -15000.0f);
}

TEST_F(ParticleEffectTest, particle_EffectSizesKindsAndPositions) {
  const auto made = [](bool below) { return ParticleSystem_CountParticles(Effect_System(below)); };
  // An unknown size is medium: the ring lives 13 to 15 steps.
  Effect_Create(false, 1, 30, 40, 7, 0xFF);
  ASSERT_EQ(made(false), 1);
  EXPECT_GE(P(Effect_System(false), 0).lifetime, 13);
  EXPECT_LE(P(Effect_System(false), 0).lifetime, 15);
  EXPECT_EQ(P(Effect_System(false), 0).type, Effect_TypeId(7));
  Effect_Clear();
  // Kinds just outside the known range at either end make nothing and leave both systems empty.
  Effect_Create(false, 12, 30, 40, 1, 0xFF);
  Effect_Create(true, -1, 30, 40, 1, 0xFF);
  EXPECT_EQ(made(false) + made(true), 0);

  struct Case {
    int32_t kind, size, count;
  };
  // The number made depends on kind and size together: kind 3 goes from 75 to 150 to 250, while
  // kind 10 goes from 2 to 9 between small and large.
  const Case counts[] = {{3, 0, 75}, {3, 1, 150}, {3, 2, 250}, {4, 0, 6}, {5, 2, 16}, {10, 0, 2}, {10, 2, 9}, {11, 1, 3}};
  for (const Case& c : counts) {
    // Emptied first, so the count is that of a single call.
    Effect_Clear();
    Effect_Create(false, c.kind, 30, 40, c.size, 0xFF);
    EXPECT_EQ(made(false), c.count) << c.kind << " " << c.size;
  }
  // Smoke lies within 15 of the point (medium); rain falls from above the whole room, whatever
  // the point given.
  Effect_Clear();
  Effect_Create(false, 4, 30, 40, 1, 0xFF);
  for (int32_t i = 0; i < made(false); ++i) {
    // The half-open range 15 to 45 is the point's x of 30 with 15 on either side.
    EXPECT_GE(P(Effect_System(false), i).x, 15.0f);
    EXPECT_LT(P(Effect_System(false), i).x, 45.0f);
  }
  Effect_Clear();
  // Twenty calls at 9 particles each give 180 random positions to check, from a point far outside
  // the room that would show up at once if it were used.
  for (int32_t i = 0; i < 20; ++i) Effect_Create(false, 10, -500, -500, 2, 0xFF);
  for (int32_t i = 0; i < made(false); ++i) {
    const Particle& p = P(Effect_System(false), i);
    // In a room 200 wide, x runs from 0 to 240, that is 40 past the right edge, and y starts 10 to
    // 30 above the top.
    EXPECT_TRUE(p.x >= 0 && p.x < 240 && p.y >= -30 && p.y < -10) << p.x << " " << p.y;
    EXPECT_EQ(p.lifetime, 20) << "a fifth of the room's height";
  }
}

double g_fps = 0;
// Stands in for the getter of the fps variable, so the test decides the frame rate the effects
// read instead of measuring one.
bool FakeFps(CInstance*, int32_t, RValue* r) {
  r->kind = VALUE_REAL;
  r->real = g_fps;
  return true;
}

TEST_F(ParticleEffectTest, particle_EffectTimingsScaleWithTheSpeedTheGameKeeps) {
  struct Case {
    double speed, fps, k;
  };
  // The factor is 30 over the rate being kept. At speed 60 with 45 fps the real rate counts, 30 /
  // 45, but 110 fps at speed 120 is near enough to count as 120. A rate above the speed, 70
  // against 60, changes nothing.
  const Case cases[] = {{60, 60, 0.5}, {60, 45, 30.0 / 45}, {60, 70, 0.5}, {30, 30, 1}, {60, 30, 1}, {120, 110, 30.0 / 120}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Effect_SpeedFactorOf(c.speed, c.fps), c.k) << c.speed << " " << c.fps;

  // Through the room's speed and the fps variable: lives double and speeds halve.
  BuiltinVariable_Add("fps", &FakeFps, nullptr);
  // Rate and speed are set before the first effect, because the effect types are made once and
  // take their scaled values then.
  g_fps = 60;
  room_->m_speed = 60;
  EXPECT_EQ(Effect_SpeedFactor(), 0.5);
  Effect_Create(true, 0, 0, 0, 1, 0xFF);
  const ParticleType& burst = *ParticleType_Get(Effect_TypeId(2));
  // At factor 0.5 the lives of 24 to 34 steps correspond to 12 to 17 steps at factor 1.
  EXPECT_EQ(burst.lifeMin, 24);
  EXPECT_EQ(burst.lifeMax, 34);
  EXPECT_FLOAT_EQ(burst.speedMin, 2.0f);
  EXPECT_FLOAT_EQ(burst.speedIncrease, -0.09f);
  // Removes the fake getter so that later tests do not read g_fps.
  BuiltinVariable_FreeAll();
}

// ---------------------------------------------------------------------------------------------
// Legacy tiles

class particle_LegacyTiles : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    room_ = game_.StartRoom(64, 64);
    background_ = Background_CreateEmpty();
  }
  void TearDown() override {
    Background_FreeAll();
    ParticleTest::TearDown();
  }
  double AddTile(float depth) {
    // An 8 x 8 piece from the background's top left corner, placed at (4, 5) in the room.
    return Call("tile_add", {Num(background_), Num(0), Num(0), Num(8), Num(8), Num(4), Num(5), Num(depth)});
  }
  Room* room_ = nullptr;
  int32_t background_ = -1;
};

TEST_F(particle_LegacyTiles, IdsGrowFromTheLastTileIdAndMissingTilesAreReported) {
  // Set by hand so that the ids are known: each new tile takes the last id plus one.
  g_LastTileId = 10000500;
  EXPECT_EQ(AddTile(10), 10000501);
  EXPECT_EQ(AddTile(5), 10000502);
  EXPECT_EQ(Call("tile_get_count"), 2);
  EXPECT_EQ(Call("tile_get_id", {Num(1)}), 10000502);
  // The index equals the number of tiles, so it is one past the end and gives -1.
  EXPECT_EQ(Call("tile_get_id", {Num(2)}), -1);
  EXPECT_EQ(Call("tile_get_x", {Num(10000501)}), 4);
  EXPECT_EQ(Call("tile_get_alpha", {Num(10000501)}), 1);
  EXPECT_EQ(Call("tile_get_blend", {Num(10000501)}), 0xFFFFFF);

  Call("tile_delete", {Num(10000501)});
  EXPECT_EQ(Call("tile_exists", {Num(10000501)}), 0);
  // Asking whether a deleted tile exists is not an error, whereas reading its x just below answers
  // 0 and reports one.
  EXPECT_EQ(vm::TakeReportedError(), "");
  EXPECT_EQ(Call("tile_get_x", {Num(10000501)}), 0);
  EXPECT_TRUE(Reported("Tile does not exist."));
  EXPECT_EQ(Call("tile_add", {Num(background_ + 1), Num(0), Num(0), Num(8), Num(8), Num(4), Num(5), Num(0)}), -1);
  EXPECT_TRUE(Reported("Background does not exist."));

  // Setters write in place; a new depth leaves the array order to the room's drawing.
  AddTile(1);
  Call("tile_set_depth", {Num(10000502), Num(-3)});
  // Deeper tiles come first when sorted, so sorting at once would have put the tile at depth 1
  // ahead of this one at -3. It is still at index 0.
  EXPECT_EQ(Call("tile_get_id", {Num(0)}), 10000502);
  EXPECT_EQ(Call("tile_get_depth", {Num(10000502)}), -3);
  Call("tile_set_scale", {Num(10000502), Num(2), Num(0.5)});
  EXPECT_EQ(Call("tile_get_yscale", {Num(10000502)}), 0.5);
  // At scale 2 by 0.5 the tile covers x from 4 to 20 and y from 5 to 9: (10, 6) lies inside and
  // (40, 6) does not.
  EXPECT_EQ(Call("tile_layer_find", {Num(-3), Num(10), Num(6)}), 10000502);
  EXPECT_EQ(Call("tile_layer_find", {Num(-3), Num(40), Num(6)}), -1);
}

TEST_F(particle_LegacyTiles, IdListsAnswerNothingWithoutTilesAndZeroWithoutAMatch) {
  // A room without tiles gives undefined rather than an empty array, with or without a depth.
  EXPECT_TRUE(vm::Call("tile_get_ids").IsUndefined());
  EXPECT_TRUE(vm::Call("tile_get_ids_at_depth", {Num(1000)}).IsUndefined());
  const double a = AddTile(10), b = AddTile(5), c = AddTile(10);
  const auto cells = [](const vm::Result& r) {
    std::vector<double> out;
    // A result that is not an array becomes an empty list, so a wrong kind fails the comparison
    // instead of being read as an array.
    if (r.Kind() != VALUE_ARRAY) return out;
    const ArrayRow& row = r.v.arr->rows[0];
    for (int32_t i = 0; i < row.length; ++i) out.push_back(row.cells[i].real);
    return out;
  };
  EXPECT_EQ(cells(vm::Call("tile_get_ids")), (std::vector<double>{a, b, c}));
  EXPECT_EQ(cells(vm::Call("tile_get_ids_at_depth", {Num(10)})), (std::vector<double>{a, c}));
  // Once the room has tiles, a depth without a match gives an array holding a single 0, so its
  // length alone does not tell a match from none.
  EXPECT_EQ(cells(vm::Call("tile_get_ids_at_depth", {Num(1000)})), (std::vector<double>{0}));
  std::vector<RValue> five = {Num(5)};
  vm::Result r;
  vm::CallBuiltinInto(&r.v, "tile_get_ids", five);
  EXPECT_TRUE(Reported("Incorrect argument count"));
  // The refused call must leave the result undefined instead of a partly built list.
  EXPECT_TRUE(r.IsUndefined());
}

}  // namespace
