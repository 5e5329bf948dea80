// The physics particle builtins: arguments read in their kinds, the world checked (each row names
// the builtin its report gives), the particle layer called.
#include <cstdio>
#include <vector>

#include "data/buffer_table.h"
#include "data/ds_list.h"
#include "physics/particle_operations.h"
#include "physics/physics_install.h"
#include "physics/physics_world.h"
#include "runtime/builtin_kit.h"
#include "runtime/error.h"
#include "runtime/convert.h"
#include "runtime/value.h"

namespace {

// Turns the degrees given to the extended draw into radians.
constexpr float kPi = 3.14159265358979323846f;

// The world, or the report "<name>() The current room does not have ..." and null.
PhysicsWorld* ParticleWorld(const char* name) {
  // The world is looked up on each call and not kept, so a builtin acts on whichever world is
  // current at that moment.
  PhysicsWorld* world = PhysicsWorld_Current();
  if (world == nullptr) {
    char text[256];
    // The fixed text is 64 characters and the longest name passed here 37, so a report takes 101
    // of the 256 bytes; snprintf would cut a longer one instead of overrunning.
    std::snprintf(text, sizeof text, "%s() The current room does not have a physics world representation", name);
    Error_Report(text, false);
  }
  return world;
}

// Callers check the world first and come here only when there is one, so a call that lacks both
// world and buffer gives one report, the world's.
IBuffer* BufferOrReport(int32_t id) {
  IBuffer* buffer = Buffer_Get(id);
  if (buffer == nullptr) Error_Report("Illegal Buffer Index", false);
  return buffer;
}

// Writes the result only when there is a world. Without one it stays as the caller left it, so a
// getter that wants a certain answer for that case must set it before calling.
void GroupValue(RValue& result, const char* name, int32_t group, ParticleGroupValue which) {
  if (PhysicsWorld* world = ParticleWorld(name)) Result_Real(result, PhysicsParticles_GroupValue(world, group, which));
}
// The counterpart of GroupValue for values of the whole particle system, with the same rule: no
// world, no write to the result.
void SystemValue(RValue& result, const char* name, ParticleSystemValue which) {
  if (PhysicsWorld* world = ParticleWorld(name)) Result_Real(result, PhysicsParticles_SystemValue(world, which));
}
// Takes a double so that one function serves both the whole-number count and the float settings;
// each setter reads its argument in its own kind first.
void SetSystemValue(const char* name, ParticleSystemValue which, double value) {
  if (PhysicsWorld* world = ParticleWorld(name)) PhysicsParticles_SetSystemValue(world, which, value);
}

// Reads all eight arguments before the world is checked, so arguments are converted even when the
// call then ends in a report.
RZL_BUILTIN(F_ParticleCreate) {
  const uint32_t flags = Arg_GetUInt32(args, 0);
  const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
  const float xv = Arg_GetFloat(args, 3), yv = Arg_GetFloat(args, 4);
  const int32_t colour = Arg_GetInt32(args, 5);
  const float alpha = Arg_GetFloat(args, 6);
  const int32_t category = Arg_GetInt32(args, 7);
  // Set first, so that -1 stands when there is no world; otherwise the layer's answer replaces it.
  Result_Real(result, -1);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_create")) {
    Result_Real(result, PhysicsParticles_Create(world, flags, x, y, xv, yv, colour, alpha, category));
  }
}
RZL_BUILTIN(F_ParticleDelete) {
  const int32_t index = Arg_GetInt32(args, 0);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_delete")) PhysicsParticles_Delete(world, index);
}
// Centre and radius go to the layer as the script gave them; no scale is applied at this level.
RZL_BUILTIN(F_ParticleDeleteRegionCircle) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), r = Arg_GetFloat(args, 2);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_delete_region_circle")) {
    PhysicsParticles_DeleteInCircle(world, x, y, r);
  }
}
// The four numbers are passed on in argument order, without sorting or clamping, so a negative
// width or height reaches the layer unchanged.
RZL_BUILTIN(F_ParticleDeleteRegionBox) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const float w = Arg_GetFloat(args, 2), h = Arg_GetFloat(args, 3);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_delete_region_box")) {
    PhysicsParticles_DeleteInBox(world, x, y, w, h);
  }
}
// The polygon comes as the id of a list holding x and y in turn. The world is checked before the
// list, so a missing world is reported even when the list is bad too.
RZL_BUILTIN(F_ParticleDeleteRegionPoly) {
  const int32_t listId = Arg_GetInt32(args, 0);
  PhysicsWorld* world = ParticleWorld("physics_particle_delete_region_poly");
  if (world == nullptr) return;
  CDS_List* list = DsList_Find(listId);
  // An unknown list, or one without a full pair, ends the call silently: nothing is deleted and
  // nothing reported.
  if (list == nullptr || list->GetCount() < 2) return;
  std::vector<ParticlePoint> points;
  // Testing i + 1 keeps the second read of a pair inside the list. With 5 items, i takes 0 and 2,
  // which gives two points, and the unpaired item 4 is ignored.
  for (int32_t i = 0; i + 1 < list->GetCount(); i += 2) {
    // List items are read as reals and narrowed to float, the kind the points hold.
    points.push_back(ParticlePoint{static_cast<float>(Value_GetReal(list->GetItem(i))),
                                   static_cast<float>(Value_GetReal(list->GetItem(i + 1)))});
  }
  PhysicsParticles_DeleteInPolygon(world, points);
}
RZL_BUILTIN(F_ParticleSetFlags) {
  const int32_t index = Arg_GetInt32(args, 0);
  const uint32_t flags = Arg_GetUInt32(args, 1);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_group_delete")) {
    PhysicsParticles_SetFlags(world, index, flags);
  }
}
// The first argument selects by category, the number given as the last argument at creation, not
// by particle index.
RZL_BUILTIN(F_ParticleSetCategoryFlags) {
  const int32_t category = Arg_GetInt32(args, 0);
  const uint32_t flags = Arg_GetUInt32(args, 1);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_group_delete")) {
    PhysicsParticles_SetCategoryFlags(world, category, flags);
  }
}
RZL_BUILTIN(F_ParticleDraw) {
  // The last five fields are the plain look: factors 1 and 1, angle 0, colour 0xFFFFFF and alpha
  // 1. They fill the slots that the extended draw takes from arguments 4 to 8, so the two
  // initialisers must keep the same field order.
  ParticleDrawSettings s{Arg_GetUInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                         1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f};
  if (PhysicsWorld* world = ParticleWorld("physics_particles_draw")) PhysicsParticles_Draw(world, s);
}
RZL_BUILTIN(F_ParticleDrawExt) {
  // Argument 6 is in degrees and is stored in radians: 90 * kPi / 180 gives about 1.5708. Braced
  // initialisers are evaluated left to right, so the arguments are read in order.
  ParticleDrawSettings s{Arg_GetUInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                         Arg_GetFloat(args, 4),  Arg_GetFloat(args, 5), Arg_GetFloat(args, 6) * kPi / 180.0f,
                         Arg_GetInt32(args, 7),  Arg_GetFloat(args, 8)};
  if (PhysicsWorld* world = ParticleWorld("physics_particles_draw")) PhysicsParticles_DrawExt(world, s);
}
RZL_BUILTIN(F_ParticleCount) {
  // A negative answer lets a script tell a missing world from a world with 0 particles.
  Result_Real(result, -1);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_count")) Result_Real(result, PhysicsParticles_Count(world));
}
RZL_BUILTIN(F_ParticleGetData) {
  const int32_t buffer = Arg_GetInt32(args, 0);
  const uint32_t flags = Arg_GetUInt32(args, 1);
  Result_Real(result, -1);
  // World first, then buffer; the layer is called only when both exist, so it gets neither as
  // null.
  PhysicsWorld* world = ParticleWorld("physics_particle_data");
  if (world == nullptr) return;
  if (IBuffer* b = BufferOrReport(buffer)) PhysicsParticles_GetData(world, b, flags);
}
// Differs from the read of all particles by the leading index, which moves the buffer id to
// argument 1 and the flags to argument 2.
RZL_BUILTIN(F_ParticleGetDataParticle) {
  const int32_t index = Arg_GetInt32(args, 0);
  const int32_t buffer = Arg_GetInt32(args, 1);
  const uint32_t flags = Arg_GetUInt32(args, 2);
  Result_Real(result, -1);
  PhysicsWorld* world = ParticleWorld("physics_particle_get_data_particle");
  if (world == nullptr) return;
  if (IBuffer* b = BufferOrReport(buffer)) PhysicsParticles_GetParticleData(world, index, b, flags);
}
// Twelve arguments fill the settings one to one, by position. A field moved in the struct would
// silently take another argument wherever the kinds still convert, so both orders must change
// together.
RZL_BUILTIN(F_ParticleGroupBegin) {
  // Kinds by position: 0 and 1 unsigned, 2 to 7 float, 8 signed, 9 and 10 float, 11 signed. No
  // angle or length is converted here, unlike the angle of the extended draw.
  const ParticleGroupSettings s{Arg_GetUInt32(args, 0), Arg_GetUInt32(args, 1), Arg_GetFloat(args, 2),
                                Arg_GetFloat(args, 3),  Arg_GetFloat(args, 4),  Arg_GetFloat(args, 5),
                                Arg_GetFloat(args, 6),  Arg_GetFloat(args, 7),  Arg_GetInt32(args, 8),
                                Arg_GetFloat(args, 9),  Arg_GetFloat(args, 10), Arg_GetInt32(args, 11)};
  if (PhysicsWorld* world = ParticleWorld("physics_particle_group_begin")) PhysicsParticles_GroupBegin(world, s);
}
// Like the other group builtins between begin and end, it passes on only its own numbers. No group
// state is held at this level, so each call looks up the current world anew.
RZL_BUILTIN(F_ParticleGroupCircle) {
  const float radius = Arg_GetFloat(args, 0);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_group_circle")) {
    PhysicsParticles_GroupCircle(world, radius);
  }
}
RZL_BUILTIN(F_ParticleGroupBox) {
  const float w = Arg_GetFloat(args, 0), h = Arg_GetFloat(args, 1);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_group_box")) PhysicsParticles_GroupBox(world, w, h);
}
RZL_BUILTIN(F_ParticleGroupPolygon) {
  if (PhysicsWorld* world = ParticleWorld("physics_particle_group_polygon")) PhysicsParticles_GroupPolygon(world);
}
// Adds one point per call; a script builds an outline by calling it repeatedly, and the order of
// the calls is the order in which the layer gets the points.
RZL_BUILTIN(F_ParticleGroupAddPoint) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_group_add_point")) {
    PhysicsParticles_GroupAddPoint(world, x, y);
  }
}
RZL_BUILTIN(F_ParticleGroupEnd) {
  // The answer of the end call is the value a script gets for the group, so the case without a
  // world needs its own number, -1.
  Result_Real(result, -1);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_group_end")) {
    Result_Real(result, PhysicsParticles_GroupEnd(world));
  }
}
// Both group numbers are handed over in the script's order and are not compared, so the same
// number given twice reaches the layer as it is.
RZL_BUILTIN(F_ParticleGroupJoin) {
  const int32_t a = Arg_GetInt32(args, 0), b = Arg_GetInt32(args, 1);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_group_join")) PhysicsParticles_GroupJoin(world, a, b);
}
RZL_BUILTIN(F_ParticleGroupDelete) {
  const int32_t group = Arg_GetInt32(args, 0);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_group_delete")) {
    PhysicsParticles_GroupDelete(world, group);
  }
}
// Counts one group, where the builtin without arguments counts the particles of the whole world.
RZL_BUILTIN(F_ParticleGroupCount) {
  const int32_t group = Arg_GetInt32(args, 0);
  Result_Real(result, -1);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_group_count")) {
    Result_Real(result, PhysicsParticles_GroupCount(world, group));
  }
}
RZL_BUILTIN(F_ParticleGroupGetData) {
  // The group number comes first, as the particle index does in the single-particle read; the
  // buffer is resolved only once the world is known.
  const int32_t group = Arg_GetInt32(args, 0);
  const int32_t buffer = Arg_GetInt32(args, 1);
  const uint32_t flags = Arg_GetUInt32(args, 2);
  Result_Real(result, -1);
  PhysicsWorld* world = ParticleWorld("physics_particle_group_get_data");
  if (world == nullptr) return;
  if (IBuffer* b = BufferOrReport(buffer)) PhysicsParticles_GroupGetData(world, group, b, flags);
}
RZL_BUILTIN(F_ParticleGroupGetMass) {
  const int32_t group = Arg_GetInt32(args, 0);
  // GroupValue writes nothing without a world, so this -1 is then the answer.
  Result_Real(result, -1);
  GroupValue(result, "physics_particle_group_get_mass", group, ParticleGroupValue::kMass);
}
// From here on the group getters differ only in the enumerator, which alone decides the value
// read; the group number is passed on unchecked.
RZL_BUILTIN(F_ParticleGroupGetInertia) {
  GroupValue(result, "physics_particle_group_get_inertia", Arg_GetInt32(args, 0), ParticleGroupValue::kInertia);
}
RZL_BUILTIN(F_ParticleGroupGetCentreX) {
  GroupValue(result, "physics_particle_group_get_centre_x", Arg_GetInt32(args, 0), ParticleGroupValue::kCentreX);
}
RZL_BUILTIN(F_ParticleGroupGetCentreY) {
  GroupValue(result, "physics_particle_group_get_centre_y", Arg_GetInt32(args, 0), ParticleGroupValue::kCentreY);
}
RZL_BUILTIN(F_ParticleGroupGetVelX) {
  GroupValue(result, "physics_particle_group_get_vel_x", Arg_GetInt32(args, 0), ParticleGroupValue::kVelX);
}
RZL_BUILTIN(F_ParticleGroupGetVelY) {
  GroupValue(result, "physics_particle_group_get_vel_y", Arg_GetInt32(args, 0), ParticleGroupValue::kVelY);
}
RZL_BUILTIN(F_ParticleGroupGetAngVel) {
  GroupValue(result, "physics_particle_group_get_x", Arg_GetInt32(args, 0), ParticleGroupValue::kAngVel);
}
RZL_BUILTIN(F_ParticleGroupGetX) {
  GroupValue(result, "physics_particle_group_get_x", Arg_GetInt32(args, 0), ParticleGroupValue::kX);
}
RZL_BUILTIN(F_ParticleGroupGetY) {
  GroupValue(result, "physics_particle_group_get_y", Arg_GetInt32(args, 0), ParticleGroupValue::kY);
}
RZL_BUILTIN(F_ParticleGroupGetAngle) {
  GroupValue(result, "physics_particle_group_get_angle", Arg_GetInt32(args, 0), ParticleGroupValue::kAngle);
}
// Replaces nothing by itself: the flags go on whole, and how they combine with those already set
// is decided in the layer. A script that wants to change one flag can read the present ones first.
RZL_BUILTIN(F_ParticleSetGroupFlags) {
  const int32_t group = Arg_GetInt32(args, 0);
  const uint32_t flags = Arg_GetUInt32(args, 1);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_group_delete")) {
    PhysicsParticles_SetGroupFlags(world, group, flags);
  }
}
RZL_BUILTIN(F_ParticleGetGroupFlags) {
  const int32_t group = Arg_GetInt32(args, 0);
  // With a world the layer's flags replace this -1.
  Result_Real(result, -1);
  if (PhysicsWorld* world = ParticleWorld("physics_particle_create")) {
    Result_Real(result, PhysicsParticles_GetGroupFlags(world, group));
  }
}
RZL_BUILTIN(F_ParticleGetMaxCount) {
  // Preset for the same reason as in the mass getter: SystemValue leaves the result alone when
  // there is no world.
  Result_Real(result, -1);
  SystemValue(result, "physics_particle_max_count", ParticleSystemValue::kMaxCount);
}
// This getter and the three after it preset no result, so without a world the value is the one the
// runtime put there before the call.
RZL_BUILTIN(F_ParticleGetRadius) { SystemValue(result, "physics_particle_radius", ParticleSystemValue::kRadius); }
RZL_BUILTIN(F_ParticleGetDensity) { SystemValue(result, "physics_particle_density", ParticleSystemValue::kDensity); }
RZL_BUILTIN(F_ParticleGetDamping) { SystemValue(result, "physics_particle_damping", ParticleSystemValue::kDamping); }
RZL_BUILTIN(F_ParticleGetGravityScale) {
  SystemValue(result, "physics_particle_gravity_scale", ParticleSystemValue::kGravityScale);
}
// The count is read as a 32-bit integer and then widened to double, which holds each such integer
// exactly.
RZL_BUILTIN(F_ParticleSetMaxCount) {
  SetSystemValue("physics_particle_set_max_count", ParticleSystemValue::kMaxCount, Arg_GetInt32(args, 0));
}
// Read as float before widening, so the layer receives the float's value: 0.1 arrives as about
// 0.100000001.
RZL_BUILTIN(F_ParticleSetRadius) {
  SetSystemValue("physics_particle_set_radius", ParticleSystemValue::kRadius, Arg_GetFloat(args, 0));
}
RZL_BUILTIN(F_ParticleSetDensity) {
  SetSystemValue("physics_particle_set_radius", ParticleSystemValue::kDensity, Arg_GetFloat(args, 0));
}
RZL_BUILTIN(F_ParticleSetDamping) {
  SetSystemValue("physics_particle_set_damping", ParticleSystemValue::kDamping, Arg_GetFloat(args, 0));
}
RZL_BUILTIN(F_ParticleSetGravityScale) {
  SetSystemValue("physics_particle_set_gravity_scale", ParticleSystemValue::kGravityScale, Arg_GetFloat(args, 0));
}

// Binds each script name to its function. The first number of a row is never below the count of
// arguments its function reads: create reads 0 to 7 and has 8. A function that starts to read a
// further argument needs that number raised with it.
constexpr BuiltinRow kParticleRows[] = {
    {"physics_particle_create", F_ParticleCreate, 8, 1},
    {"physics_particle_delete", F_ParticleDelete, 1, 1},
    {"physics_particle_delete_region_circle", F_ParticleDeleteRegionCircle, 3, 0},
    {"physics_particle_delete_region_box", F_ParticleDeleteRegionBox, 4, 0},
    {"physics_particle_delete_region_poly", F_ParticleDeleteRegionPoly, 1, 0},
    {"physics_particle_set_flags", F_ParticleSetFlags, 2, 0},
    {"physics_particle_set_category_flags", F_ParticleSetCategoryFlags, 2, 0},
    {"physics_particle_draw", F_ParticleDraw, 4, 1},
    {"physics_particle_draw_ext", F_ParticleDrawExt, 9, 1},
    {"physics_particle_count", F_ParticleCount, 0, 1},
    {"physics_particle_get_data", F_ParticleGetData, 2, 1},
    {"physics_particle_get_data_particle", F_ParticleGetDataParticle, 3, 1},
    {"physics_particle_group_begin", F_ParticleGroupBegin, 12, 1},
    {"physics_particle_group_circle", F_ParticleGroupCircle, 2, 1},
    {"physics_particle_group_box", F_ParticleGroupBox, 3, 1},
    {"physics_particle_group_polygon", F_ParticleGroupPolygon, 1, 1},
    {"physics_particle_group_add_point", F_ParticleGroupAddPoint, 3, 1},
    {"physics_particle_group_end", F_ParticleGroupEnd, 0, 1},
    {"physics_particle_group_join", F_ParticleGroupJoin, 2, 1},
    {"physics_particle_group_delete", F_ParticleGroupDelete, 1, 1},
    {"physics_particle_group_count", F_ParticleGroupCount, 1, 1},
    {"physics_particle_group_get_data", F_ParticleGroupGetData, 3, 1},
    {"physics_particle_group_get_mass", F_ParticleGroupGetMass, 1, 0},
    {"physics_particle_group_get_inertia", F_ParticleGroupGetInertia, 1, 0},
    {"physics_particle_group_get_centre_x", F_ParticleGroupGetCentreX, 1, 0},
    {"physics_particle_group_get_centre_y", F_ParticleGroupGetCentreY, 1, 0},
    {"physics_particle_group_get_vel_x", F_ParticleGroupGetVelX, 1, 0},
    {"physics_particle_group_get_vel_y", F_ParticleGroupGetVelY, 1, 0},
    {"physics_particle_group_get_ang_vel", F_ParticleGroupGetAngVel, 1, 0},
    {"physics_particle_group_get_x", F_ParticleGroupGetX, 1, 0},
    {"physics_particle_group_get_y", F_ParticleGroupGetY, 1, 0},
    {"physics_particle_group_get_angle", F_ParticleGroupGetAngle, 1, 0},
    {"physics_particle_set_group_flags", F_ParticleSetGroupFlags, 2, 0},
    {"physics_particle_get_group_flags", F_ParticleGetGroupFlags, 1, 0},
    {"physics_particle_get_max_count", F_ParticleGetMaxCount, 0, 0},
    {"physics_particle_get_radius", F_ParticleGetRadius, 0, 0},
    {"physics_particle_get_density", F_ParticleGetDensity, 0, 0},
    {"physics_particle_get_damping", F_ParticleGetDamping, 0, 0},
    {"physics_particle_get_gravity_scale", F_ParticleGetGravityScale, 0, 0},
    {"physics_particle_set_max_count", F_ParticleSetMaxCount, 1, 0},
    {"physics_particle_set_radius", F_ParticleSetRadius, 1, 0},
    {"physics_particle_set_density", F_ParticleSetDensity, 1, 0},
    {"physics_particle_set_damping", F_ParticleSetDamping, 1, 0},
    {"physics_particle_set_gravity_scale", F_ParticleSetGravityScale, 1, 0},
};
// Stops the build when a row is added or lost without this number being changed. It counts only; a
// name paired with the wrong function passes.
static_assert(sizeof kParticleRows / sizeof kParticleRows[0] == 44);

}  // namespace

// The functions above have internal linkage, so this table is the way the runtime reaches them.
// The table has static storage and outlives the call.
void PhysicsParticleBuiltins_AddRows() { Builtin_AddRows(kParticleRows); }
