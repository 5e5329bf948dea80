// The physics builtins: their table, the world, fixture and body builtins and their reports, and
// the particle rows' reports without a world.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics/physics_body.h"
#include "physics/physics_fixture.h"
#include "physics/physics_install.h"
#include "physics/physics_world.h"
#include "physics_game.h"
#include "room/running_room.h"
#include "runtime/builtin.h"
#include "support/builtin_call.h"
#include "world/instance.h"

using phyfix::PhysicsGame;
using ::testing::HasSubstr;
using vm::Call;
using vm::Num;

namespace {

// Matched as a substring, so a test can look for this text alone or put a builtin's name and "() "
// before it to pin which name the message starts with.
constexpr const char* kNoWorld = "The current room does not have a physics world representation";

// One expected registration: the name, argument count and flag that must stand at the same
// position in the runtime's table.
struct Row {
  const char* name;
  int32_t argc;
  uint8_t flag;
};
// The whole table in its order.
const std::vector<Row>& ExpectedRows() {
  // Built on the first call and kept for the whole run, so the reference handed out stays valid.
  // The position of a row matters, because the test compares by index.
  static const std::vector<Row> rows = {
      {"physics_world_create", 1, 1}, {"physics_world_gravity", 2, 1}, {"physics_world_update_speed", 1, 1},
      {"physics_world_update_iterations", 1, 1}, {"physics_world_draw_debug", 1, 1}, {"physics_pause_enable", 1, 1},
      {"physics_fixture_create", 0, 1}, {"physics_fixture_set_kinematic", 1, 1}, {"physics_fixture_set_awake", 2, 1},
      {"physics_fixture_set_density", 2, 1}, {"physics_fixture_set_restitution", 2, 1},
      {"physics_fixture_set_friction", 2, 1}, {"physics_fixture_set_collision_group", 2, 1},
      {"physics_fixture_set_sensor", 2, 1}, {"physics_fixture_set_linear_damping", 2, 1},
      {"physics_fixture_set_angular_damping", 2, 1}, {"physics_fixture_set_circle_shape", 2, 1},
      {"physics_fixture_set_box_shape", 3, 1}, {"physics_fixture_set_edge_shape", 5, 1},
      {"physics_fixture_set_polygon_shape", 1, 1}, {"physics_fixture_set_chain_shape", 2, 1},
      {"physics_fixture_add_point", 3, 1}, {"physics_fixture_bind", 2, 1}, {"physics_fixture_bind_ext", 4, 1},
      {"physics_fixture_delete", 1, 1}, {"physics_apply_force", 4, 1}, {"physics_apply_impulse", 4, 1},
      {"physics_apply_angular_impulse", 1, 1}, {"physics_apply_local_force", 4, 1},
      {"physics_apply_local_impulse", 4, 1}, {"physics_apply_torque", 1, 1}, {"physics_mass_properties", 4, 1},
      {"physics_draw_debug", 0, 1}, {"physics_test_overlap", 4, 1}, {"physics_remove_fixture", 2, 1},
      {"physics_get_friction", 1, 1}, {"physics_get_density", 1, 1}, {"physics_get_restitution", 1, 1},
      {"physics_set_friction", 2, 1}, {"physics_set_density", 2, 1}, {"physics_set_restitution", 2, 1},
      {"physics_joint_distance_create", 7, 1}, {"physics_joint_rope_create", 8, 1},
      {"physics_joint_revolute_create", 11, 1}, {"physics_joint_prismatic_create", 13, 1},
      {"physics_joint_pulley_create", 12, 1}, {"physics_joint_wheel_create", 12, 1},
      {"physics_joint_gear_create", 5, 1}, {"physics_joint_weld_create", 8, 1},
      {"physics_joint_friction_create", 7, 0}, {"physics_joint_enable_motor", 2, 1},
      {"physics_joint_get_value", 2, 1}, {"physics_joint_set_value", 3, 1}, {"physics_joint_delete", 1, 1},
      {"physics_particle_create", 8, 1}, {"physics_particle_delete", 1, 1},
      {"physics_particle_delete_region_circle", 3, 0}, {"physics_particle_delete_region_box", 4, 0},
      {"physics_particle_delete_region_poly", 1, 0}, {"physics_particle_set_flags", 2, 0},
      {"physics_particle_set_category_flags", 2, 0}, {"physics_particle_draw", 4, 1},
      {"physics_particle_draw_ext", 9, 1}, {"physics_particle_count", 0, 1}, {"physics_particle_get_data", 2, 1},
      {"physics_particle_get_data_particle", 3, 1}, {"physics_particle_group_begin", 12, 1},
      {"physics_particle_group_circle", 2, 1}, {"physics_particle_group_box", 3, 1},
      {"physics_particle_group_polygon", 1, 1}, {"physics_particle_group_add_point", 3, 1},
      {"physics_particle_group_end", 0, 1}, {"physics_particle_group_join", 2, 1},
      {"physics_particle_group_delete", 1, 1}, {"physics_particle_group_count", 1, 1},
      {"physics_particle_group_get_data", 3, 1}, {"physics_particle_group_get_mass", 1, 0},
      {"physics_particle_group_get_inertia", 1, 0}, {"physics_particle_group_get_centre_x", 1, 0},
      {"physics_particle_group_get_centre_y", 1, 0}, {"physics_particle_group_get_vel_x", 1, 0},
      {"physics_particle_group_get_vel_y", 1, 0}, {"physics_particle_group_get_ang_vel", 1, 0},
      {"physics_particle_group_get_x", 1, 0}, {"physics_particle_group_get_y", 1, 0},
      {"physics_particle_group_get_angle", 1, 0}, {"physics_particle_set_group_flags", 2, 0},
      {"physics_particle_get_group_flags", 1, 0}, {"physics_particle_get_max_count", 0, 0},
      {"physics_particle_get_radius", 0, 0}, {"physics_particle_get_density", 0, 0},
      {"physics_particle_get_damping", 0, 0}, {"physics_particle_get_gravity_scale", 0, 0},
      {"physics_particle_set_max_count", 1, 0}, {"physics_particle_set_radius", 1, 0},
      {"physics_particle_set_density", 1, 0}, {"physics_particle_set_damping", 1, 0},
      {"physics_particle_set_gravity_scale", 1, 0},
  };
  return rows;
}

TEST(physics_builtins, RegistersTheNinetyEightInOrderWithTheirCountsAndFlags) {
  // The table is shared by the whole process and may already hold rows, so the comparison starts
  // from the count found before registering, not from zero.
  const int32_t start = BuiltinFunctionTable.count;
  Physics_RegisterFunctions();
  const std::vector<Row>& rows = ExpectedRows();
  // Both sizes must be right before the loop runs, since it indexes the table by the expected
  // rows. A mismatch ends the test here instead of reading past what was registered.
  ASSERT_EQ(rows.size(), 98u);
  ASSERT_EQ(BuiltinFunctionTable.count - start, 98);
  int32_t zeroFlags = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const BuiltinFunction& f = BuiltinFunctionTable.records[start + static_cast<int32_t>(i)];
    EXPECT_STREQ(f.name, rows[i].name) << i;
    EXPECT_EQ(f.argc, rows[i].argc) << rows[i].name;
    EXPECT_EQ(f.flag, rows[i].flag) << rows[i].name;
    if (f.flag == 0) ++zeroFlags;
  }
  // A total that does not come from the expected rows: 1 friction joint, 3 region deletes, 2
  // particle flag setters, 10 group getters, 2 group flag rows, 5 particle getters and 5 particle
  // setters make 28.
  EXPECT_EQ(zeroFlags, 28);
}

// A world at scale 0.1 with the builtins registered.
class BuiltinWorld {
 public:
  // A scale of 0 gives a room without a physics world, which the error tests below depend on. The
  // builtins are registered here because the tests reach them by name through Call.
  explicit BuiltinWorld(float scale = 0.1f) : game(scale, 60, 30) { Physics_RegisterFunctions(); }
  // Returns the id of a fixture definition that is not bound to anything yet. The sizes are half
  // extents, so the default 4 makes a box 8 pixels wide and high. One id can be bound to many
  // instances.
  double Fixture(double half = 4) {
    const double f = Call("physics_fixture_create").Real();
    Call("physics_fixture_set_box_shape", {Num(f), Num(half), Num(half)});
    Call("physics_fixture_set_density", {Num(f), Num(1)});
    return f;
  }
  PhysicsGame game;
};

// Bind answers with the index of the new fixture on the last body it reached, or -1 if it reached
// none. The steps build on each other: the second bind to boxes[1] gives the index 1 that the
// removal later asks for.
TEST(physics_builtins, BindingReachesEveryInstanceOfTheTargetAndAnswersTheLast) {
  BuiltinWorld w;
  CInstance* boxes[] = {w.game.Make(phyfix::kBox, 0, 0), w.game.Make(phyfix::kBox, 50, 0),
                        w.game.Make(phyfix::kBox, 100, 0)};
  const double f = w.Fixture();
  // The target is an object, so all three boxes get a body from one call. Each had no fixture
  // before, so the last one answers index 0.
  EXPECT_EQ(Call("physics_fixture_bind", {Num(f), Num(phyfix::kBox)}, boxes[0]).Real(), 0);
  for (CInstance* b : boxes) EXPECT_NE(b->m_physicsBody, nullptr);
  // A target of -1 means the calling instance. boxes[1] already carries fixture 0 from the call
  // above, so this one becomes 1.
  EXPECT_EQ(Call("physics_fixture_bind", {Num(f), Num(-1)}, boxes[1]).Real(), 1);
  // A destroyed instance is passed over even when it is named by its own id and still has a body,
  // so the bind below finds nothing and answers -1.
  boxes[2]->m_destroyed = true;
  EXPECT_EQ(Call("physics_fixture_bind", {Num(f), Num(boxes[2]->m_id)}, boxes[0]).Real(), -1);
  // No floor instance exists yet, so the same call that succeeds two lines further down answers -1
  // here.
  EXPECT_EQ(Call("physics_fixture_bind_ext", {Num(f), Num(phyfix::kFloor), Num(3), Num(4)}, boxes[0]).Real(), -1);
  CInstance* offset = w.game.Make(phyfix::kFloor, 100, 100);
  EXPECT_EQ(Call("physics_fixture_bind_ext", {Num(f), Num(phyfix::kFloor), Num(3), Num(4)}, boxes[0]).Real(), 0);
  // The offset is kept in pixels as it was passed in. Converted by the world scale of 0.1 it would
  // read 0.3.
  EXPECT_EQ(offset->m_physicsBody->m_xoffset, 3.0f);
  EXPECT_EQ(w.game.TakeError(), "");
  // Removal: the last instance with a body decides; without one the answer stays -1.
  EXPECT_EQ(Call("physics_remove_fixture", {Num(boxes[1]->m_id), Num(1)}).Real(), 1);
  // Fixture 1 went with the previous call, so the same request now answers 0. That differs from
  // the -1 below, where there is no instance with a body at all.
  EXPECT_EQ(Call("physics_remove_fixture", {Num(boxes[1]->m_id), Num(1)}).Real(), 0);
  EXPECT_EQ(Call("physics_remove_fixture", {Num(phyfix::kPlain), Num(0)}).Real(), -1);
}

// The target's box has half size 2 at (0, 15) and so covers y 13 to 17. Turned by 90 the bar
// covers y 10 to 20 and hits it; turned by -90 it covers y -20 to -10 and misses; unturned it
// stays at x 10 to 20, beside the box.
TEST(physics_builtins, TestOverlapTurnsTheShapeByTheAngleAsGiven) {
  BuiltinWorld w;
  CInstance* self = w.game.Make(phyfix::kBox, 0, 0);
  CInstance* target = w.game.Make(phyfix::kFloor, 0, 15);
  // A bar from x 10 to 20 beside the body's origin: turned +90 degrees it lies below (y down).
  const double bar = Call("physics_fixture_create").Real();
  Call("physics_fixture_set_polygon_shape", {Num(bar)});
  // The corners run clockwise on a screen whose y points down, the order a polygon fixture
  // requires. They must be added before the bind.
  for (const auto& p : std::vector<std::pair<double, double>>{{10, -1}, {20, -1}, {20, 1}, {10, 1}}) {
    Call("physics_fixture_add_point", {Num(bar), Num(p.first), Num(p.second)});
  }
  Call("physics_fixture_bind", {Num(bar), Num(-1)}, self);
  Call("physics_fixture_bind", {Num(w.Fixture(2)), Num(-1)}, target);
  EXPECT_EQ(w.game.TakeError(), "");
  // The angle in degrees and the answer expected for it, 1 for an overlap and 0 for none.
  struct Case {
    double angle;
    double hit;
  };
  for (const Case c : {Case{90, 1}, Case{-90, 0}, Case{0, 0}}) {
    EXPECT_EQ(Call("physics_test_overlap", {Num(0), Num(0), Num(c.angle), Num(phyfix::kFloor)}, self).Real(), c.hit)
        << c.angle;
  }
  // -1 tests against the instance itself where it stands.
  EXPECT_EQ(Call("physics_test_overlap", {Num(5), Num(0), Num(0), Num(-1)}, self).Real(), 1);
}

// Follows one room from having no world, through creating and changing one, to having no current
// room. The order matters, as later checks use the world and body made earlier.
TEST(physics_builtins, WorldBuiltinsMakeAndChangeTheRoomsWorld) {
  BuiltinWorld w(0.0f);
  CInstance* self = w.game.Make(phyfix::kBox, 10, 10);
  Call("physics_world_gravity", {Num(0), Num(5)});
  EXPECT_THAT(w.game.TakeError(), HasSubstr(kNoWorld));
  // Checks the builtin's name in the message as well as its text.
  Call("physics_pause_enable", {Num(1)});
  EXPECT_THAT(w.game.TakeError(), HasSubstr("physics_pause_enable() " + std::string(kNoWorld)));
  Call("physics_world_create", {Num(0.05)});
  PhysicsWorld* world = w.game.World();
  ASSERT_NE(world, nullptr);
  EXPECT_FLOAT_EQ(world->Scale(), 0.05f);
  // Nobody has set a speed on this world: creation takes it from the room, as the change to 45
  // below confirms.
  EXPECT_EQ(world->UpdateSpeed(), 30);
  Call("physics_fixture_bind", {Num(w.Fixture()), Num(-1)}, self);
  // The position is in the library's units. It is remembered to show that changing the scale does
  // not move or convert bodies that already exist.
  const b2Vec2 before = self->m_physicsBody->Body()->GetPosition();
  w.game.RoomOf()->m_speed = 45;
  // A second create keeps the room's world object and its bodies, and renews just the scale and
  // the update speed, here 0.2 and the room's new 45.
  Call("physics_world_create", {Num(0.2)});
  EXPECT_EQ(w.game.World(), world);
  EXPECT_FLOAT_EQ(world->Scale(), 0.2f);
  EXPECT_EQ(world->UpdateSpeed(), 45);
  EXPECT_EQ(self->m_physicsBody->Body()->GetPosition(), before);
  Call("physics_world_update_speed", {Num(120)});
  Call("physics_world_update_iterations", {Num(3)});
  Call("physics_pause_enable", {Num(1)});
  Call("physics_world_gravity", {Num(1), Num(-2)});
  EXPECT_EQ(world->UpdateSpeed(), 120);
  EXPECT_EQ(world->Iterations(), 3);
  EXPECT_TRUE(world->Paused());
  EXPECT_EQ(world->Library()->GetGravity(), b2Vec2(1, -2));
  EXPECT_EQ(w.game.TakeError(), "");
  // The current room is a process-wide global, so it is saved before being cleared for the checks
  // without a room.
  Room* room = g_RunRoom;
  Room_SetCurrent(nullptr, -1);
  Call("physics_world_create", {Num(0.1)});
  EXPECT_THAT(w.game.TakeError(), HasSubstr("No room is available to create a physics world for"));
  // Without a room gravity reports the same text as create, not the missing world message it gave
  // at the start of the test.
  Call("physics_world_gravity", {Num(0), Num(1)});
  EXPECT_THAT(w.game.TakeError(), HasSubstr("No room is available to create a physics world for"));
  // Put back before the fixture's game is torn down at the end of the scope, and before other
  // tests run.
  Room_SetCurrent(room, 0);
}

TEST(physics_builtins, FixtureAndBodyBuiltinsReportWhatTheyLack) {
  // What the room and the calling instance have, the call to make, and the outcome. An empty error
  // means that no error may be reported. A body needs a world, so body is set only where world is.
  struct Case {
    bool world;
    bool body;
    const char* name;
    std::vector<double> args;
    const char* error;
    double result;  // NaN: not checked
  };
  const double fixture = -7;  // replaced by a real id below
  // A missing fixture definition is an error, but index 9 on a body with one fixture is not: the
  // getter quietly answers 0. The add_point row fails because its fixture has been given a box
  // shape, not a polygon.
  const std::vector<Case> cases = {
      {true, true, "physics_fixture_set_density", {123456, 1}, "The physics fixture does not exist", NAN},
      {false, false, "physics_fixture_set_circle_shape", {fixture, 4}, kNoWorld, NAN},
      {true, true, "physics_fixture_add_point", {fixture, 1, 1},
       "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points", NAN},
      {false, false, "physics_fixture_bind", {fixture, -1},
       "Cannot bind a fixture if no physics world exists for the current room", -1},
      {false, false, "physics_remove_fixture", {-1, 0},
       "Cannot bind a fixture if no physics world exists for the current room", -1},
      {true, false, "physics_apply_force", {0, 0, 1, 1}, "The instance does not have an associated physics", NAN},
      {false, false, "physics_apply_impulse", {0, 0, 1, 1}, kNoWorld, NAN},
      {true, false, "physics_apply_torque", {1}, "The instance does not have an associated physics", NAN},
      {true, false, "physics_get_friction", {0}, "The instance does not have an associated physics", -1},
      {true, true, "physics_get_density", {9}, "", 0},
      {true, true, "physics_get_restitution", {0}, "", 0.25},
      {true, true, "physics_set_friction", {0, 0.5}, "", 0},
      {false, false, "physics_world_update_speed", {30}, kNoWorld, NAN},
      {false, false, "physics_draw_debug", {}, kNoWorld, NAN},
  };
  // A fresh game for each case keeps bodies and pending errors from reaching the next one.
  for (const Case& c : cases) {
    BuiltinWorld w(c.world ? 0.1f : 0.0f);
    CInstance* self = w.game.Make(phyfix::kBox, 10, 10);
    const double f = Call("physics_fixture_create").Real();
    // The body is built through the C++ interface instead of the builtins, so a setup fault cannot
    // be mistaken for the builtin under test. The restitution of 0.25 is exact in float and
    // double, which lets the getter's row compare for equality.
    if (c.body) {
      PhysicsFixture* def = PhysicsFixture_Find(static_cast<int32_t>(f));
      def->SetBoxShape(0.5f, 0.5f);
      def->m_restitution = 0.25f;
      w.game.World()->BindFixture(def, self, 0, 0);
    }
    std::vector<RValue> args;
    // The placeholder is copied unchanged, so exact comparison finds it. No row may use -7 as a
    // real argument, as it would be swapped for the fixture id.
    for (double a : c.args) args.push_back(Num(a == fixture ? f : a));
    const double got = Call(c.name, std::move(args), self).Real();
    const std::string error = w.game.TakeError();
    // An empty expectation needs its own comparison, because the substring matcher would accept
    // any message for an empty string.
    if (*c.error == '\0') {
      EXPECT_EQ(error, "") << c.name;
    } else {
      EXPECT_THAT(error, HasSubstr(c.error)) << c.name;
    }
    // NaN marks an unchecked result and never compares equal, so it has to be tested for before
    // the comparison.
    if (!std::isnan(c.result)) {
      EXPECT_EQ(got, c.result) << c.name;
    }
  }
}

// The name in the message is not always that of the builtin called: several rows report another
// one's name, and the table pins that text as it is.
TEST(physics_builtins, ParticleRowsWithoutAWorldNameTheirBuiltin) {
  BuiltinWorld w(0.0f);
  // The builtin to call with that many zero arguments, the name its message must carry, and the
  // result expected.
  struct Case {
    const char* name;
    int32_t argc;
    const char* named;
    double result;  // NaN: not checked
  };
  // Seven of these rows report a name other than their own, such as set_density naming set_radius.
  // Just physics_particle_create and physics_particle_group_end name themselves.
  const Case cases[] = {
      {"physics_particle_set_density", 1, "physics_particle_set_radius", NAN},
      {"physics_particle_get_group_flags", 1, "physics_particle_create", -1},
      {"physics_particle_create", 8, "physics_particle_create", -1},
      {"physics_particle_set_flags", 2, "physics_particle_group_delete", NAN},
      {"physics_particle_draw_ext", 9, "physics_particles_draw", NAN},
      {"physics_particle_get_data", 2, "physics_particle_data", -1},
      {"physics_particle_group_get_ang_vel", 1, "physics_particle_group_get_x", NAN},
      {"physics_particle_get_max_count", 0, "physics_particle_max_count", -1},
      {"physics_particle_group_end", 0, "physics_particle_group_end", -1},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (int32_t i = 0; i < c.argc; ++i) args.push_back(Num(0));
    const double got = Call(c.name, std::move(args)).Real();
    EXPECT_THAT(w.game.TakeError(), HasSubstr(std::string(c.named) + "() " + kNoWorld)) << c.name;
    if (!std::isnan(c.result)) {
      EXPECT_EQ(got, c.result) << c.name;
    }
  }
}

// With a world present the calls get as far as checking their arguments. Buffer and list 999 do
// not exist, and each has its own message, while counting in a world without particles is no
// error.
TEST(physics_builtins, ParticleRowsWithAWorldCheckTheirBuffersAndLists) {
  BuiltinWorld w;
  EXPECT_EQ(Call("physics_particle_get_data", {Num(999), Num(0)}).Real(), -1);
  EXPECT_THAT(w.game.TakeError(), HasSubstr("Illegal Buffer Index"));
  Call("physics_particle_delete_region_poly", {Num(999)});
  EXPECT_THAT(w.game.TakeError(), HasSubstr("Data structure with index does not exist."));
  EXPECT_EQ(Call("physics_particle_count").Real(), 0);
  EXPECT_EQ(w.game.TakeError(), "");
}

}  // namespace

namespace {

// A floor, 40 boxes over it and a chain of 8 links jointed to a fixed anchor, all made through the
// builtins and stepped for two seconds.
TEST(physics_builtins, BoxesComeToRestOnTheFloorAndAChainHangsFromItsAnchor) {
  BuiltinWorld w;
  // At 60 steps a second the 120 steps below make the two seconds.
  w.game.RoomOf()->m_speed = 60;
  CInstance* floor = w.game.Make(phyfix::kFloor, 320, 460);
  const double slab = Call("physics_fixture_create").Real();
  // Centred on y 460 with half height 5, the slab has its top at y 455 and spans x 20 to 620, wide
  // enough for all ten columns.
  Call("physics_fixture_set_box_shape", {Num(slab), Num(300), Num(5)});
  Call("physics_fixture_bind", {Num(slab), Num(-1)}, floor);
  std::vector<CInstance*> boxes;
  const double box = w.Fixture(4);
  // Four rows of ten, 20 pixels apart. Columns start at x 100 to 280 and rows at y 430, 410, 390
  // and 370, so the 8 pixel boxes start clear of each other and of the floor.
  for (int32_t i = 0; i < 40; ++i) {
    CInstance* b = w.game.Make(phyfix::kBox, 100.0f + static_cast<float>(i % 10) * 20.0f,
                               430.0f - static_cast<float>(i / 10) * 20.0f);
    Call("physics_fixture_bind", {Num(box), Num(-1)}, b);
    boxes.push_back(b);
  }
  CInstance* anchor = w.game.Make(phyfix::kPlain, 500, 100);
  const double pin = Call("physics_fixture_create").Real();
  Call("physics_fixture_set_circle_shape", {Num(pin), Num(2)});
  Call("physics_fixture_bind", {Num(pin), Num(-1)}, anchor);
  const double link = Call("physics_fixture_create").Real();
  Call("physics_fixture_set_box_shape", {Num(link), Num(6), Num(2)});
  Call("physics_fixture_set_density", {Num(link), Num(1)});
  CInstance* previous = anchor;
  std::vector<CInstance*> chain;
  // Links are 12 pixels long and laid out level, end to end. Link 0 is centred on 506 and jointed
  // at 500 to the anchor; link 1 is centred on 518 and jointed at 512 to link 0, and so on to the
  // right.
  for (int32_t i = 0; i < 8; ++i) {
    CInstance* l = w.game.Make(phyfix::kPlain, 506.0f + static_cast<float>(i) * 12.0f, 100);
    Call("physics_fixture_bind", {Num(link), Num(-1)}, l);
    const double joint =
        Call("physics_joint_revolute_create", {Num(previous->m_id), Num(l->m_id), Num(500.0 + i * 12.0), Num(100),
                                               Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)})
            .Real();
    EXPECT_GE(joint, 1);
    chain.push_back(l);
    previous = l;
  }
  // Stops before stepping if any bind or joint call reported an error, as the positions would then
  // say nothing about the simulation.
  ASSERT_EQ(w.game.TakeError(), "");
  for (int32_t s = 0; s < 120; ++s) w.game.Step();
  for (CInstance* b : boxes) {
    // The lower edge of a box, 4 below its centre, may sink at most half a pixel past the floor's
    // top at 455.
    EXPECT_LE(b->m_y + 4.0f, 455.5f);
    // The highest row started at 370, so even its boxes must have fallen. A settled column of four
    // would have its top centre near 427.
    EXPECT_GT(b->m_y, 370.0f);
    // The speed is in the library's units: 0.5 is 5 pixels a second at scale 0.1, so slight jitter
    // is allowed.
    EXPECT_LT(b->m_physicsBody->Body()->GetLinearVelocity().Length(), 0.5f);
  }
  for (CInstance* l : chain) {
    EXPECT_GT(l->m_y, 100.0f);
    // If the joints hold, the last link's centre is at most 7 * 12 + 6 = 90 pixels from the
    // anchor, so going beyond 100 means the chain came apart.
    EXPECT_LT(std::fabs(l->m_x - 500.0f), 100.0f);
  }
  // The links keep their spacing: the joints hold.
  for (size_t i = 1; i < chain.size(); ++i) {
    // Two links in line have centres 12 apart, and a bend brings them closer. The tolerance of 0.5
    // therefore also asks that neighbours hang nearly straight.
    EXPECT_NEAR(std::hypot(chain[i]->m_x - chain[i - 1]->m_x, chain[i]->m_y - chain[i - 1]->m_y), 12.0f, 0.5f);
  }
}

}  // namespace
