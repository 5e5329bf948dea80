// The motion builtins (move_*, motion_*, distance_*), path_start and path_end, and motion planning
// with its grids (mp_*), over the cores of the world library.
#include "room/motion_builtins.h"

#include "runtime/builtin_kit.h"
#include "runtime/error.h"
#include "world/collision_queries.h"
#include "world/instance.h"
#include "world/motion_commands.h"
#include "world/motion_planning.h"
#include "world/path.h"
#include "world/with.h"
#include "world/world_interface.h"

namespace {

// The builtins that touch members of self test it for null first; those like this one, which only
// pass self on to a world command, leave that case to the command.
RZL_BUILTIN(F_MoveRandom) { Command_MoveRandom(self, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }

RZL_BUILTIN(F_MoveSnap) { Command_MoveSnap(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)); }

RZL_BUILTIN(F_MoveTowardsPoint) {
  Command_MoveTowardsPoint(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

// Chooses by whether self fits where it stands: with its own place free it moves along the
// direction up to a contact, otherwise it moves along the direction out of the overlap. Self's
// position is read here, so a null self has to leave first. The fixed -1 fills the place where
// move_contact_solid and move_outside_solid pass their second argument, and the closing false
// makes the same choice as those two.
RZL_BUILTIN(F_MoveContact) {
  if (self == nullptr) return;
  const float dir = Arg_GetFloat(args, 0);
  if (Command_PlaceFree(self, self->m_x, self->m_y)) {
    Command_MoveContact(self, dir, -1.0f, false);
  } else {
    Command_MoveOutside(self, dir, -1.0f, false);
  }
}

// The solid and all variants from here to move_bounce_all share one command per pair and differ in
// the closing flag alone: false for solid, true for all. A change to a command therefore reaches
// both of its builtins, and move_contact too where it uses that command.
RZL_BUILTIN(F_MoveContactSolid) { Command_MoveContact(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), false); }
RZL_BUILTIN(F_MoveContactAll) { Command_MoveContact(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), true); }
RZL_BUILTIN(F_MoveOutsideSolid) { Command_MoveOutside(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), false); }
RZL_BUILTIN(F_MoveOutsideAll) { Command_MoveOutside(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), true); }
// Registered under two names, move_bounce and move_bounce_solid, so both have to keep the same
// behaviour.
RZL_BUILTIN(F_MoveBounceSolid) { Command_MoveBounce(self, Arg_GetBool(args, 0), false); }
RZL_BUILTIN(F_MoveBounceAll) { Command_MoveBounce(self, Arg_GetBool(args, 0), true); }

RZL_BUILTIN(F_MoveWrap) {
  Command_MoveWrap(self, Arg_GetBool(args, 0), Arg_GetBool(args, 1), Arg_GetFloat(args, 2));
}

RZL_BUILTIN(F_MotionSet) {
  if (self == nullptr) return;
  self->SetDirection(Arg_GetFloat(args, 0));
  self->SetSpeed(Arg_GetFloat(args, 1));
}

RZL_BUILTIN(F_MotionAdd) {
  if (self != nullptr) self->AddMotion(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

RZL_BUILTIN(F_DistanceToPoint) {
  Result_Real(result, Command_DistanceToPoint(self, Arg_GetReal(args, 0), Arg_GetReal(args, 1)));
}

RZL_BUILTIN(F_DistanceToObject) {
  Result_Real(result, Command_DistanceToObject(self, other, Arg_GetInt32(args, 0)));
}

// A path that doesn't exist is turned into -1, the value path_end stores, and StartPath still runs
// with it. The builtin's last two arguments swap places on the way, and the flag in args 3 is
// inverted. For example, path_start(7, 4, 1, true) becomes StartPath(7, 4, 1, 0, false, 1), or the
// same call with -1 in front if there is no path 7.
RZL_BUILTIN(F_PathStart) {
  if (self == nullptr) return;
  const int32_t path = Arg_GetInt32(args, 0);
  self->StartPath(Path_Exists(path) ? path : -1, Arg_GetFloat(args, 1), 1.0f, 0.0f, !Arg_GetBool(args, 3),
                  Arg_GetInt32(args, 2));
}

// Clears the path index and nothing else; the other values StartPath was given are not reset here.
RZL_BUILTIN(F_PathEnd) {
  if (self != nullptr) self->m_pathIndex = -1;
}

// ---------------------------------------------------------------------------------------------
// Motion planning

RZL_BUILTIN(F_MpLinearStep) {
  // The plain step builtins aim at kTargetAll and let the caller set the last flag through args 3.
  // Their _object forms read a target from that same args 3 and fix the flag at false, so the
  // fourth argument means something different in each pair.
  Result_Bool(result, Command_LinearStep(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                         kTargetAll, Arg_GetBool(args, 3)));
}

RZL_BUILTIN(F_MpPotentialStep) {
  Result_Bool(result, Command_PotentialStep(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1),
                                            Arg_GetFloat(args, 2), kTargetAll, Arg_GetBool(args, 3)));
}

// Here args 3 is read as an integer target; the flag that mp_linear_step takes from that place is
// always false.
RZL_BUILTIN(F_MpLinearStepObject) {
  Result_Bool(result, Command_LinearStep(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                         Arg_GetInt32(args, 3), false));
}

RZL_BUILTIN(F_MpPotentialStepObject) {
  Result_Bool(result, Command_PotentialStep(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1),
                                            Arg_GetFloat(args, 2), Arg_GetInt32(args, 3), false));
}

// No instance is passed on, so the settings cannot differ between the instances that call
// mp_potential_step; a change made by one holds for the others.
RZL_BUILTIN(F_MpPotentialSettings) {
  MotionPlanning_SetPotential(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                              Arg_GetBool(args, 3));
}

// The path builtins name their path first; a missing one is reported and leaves the result unset.
bool PathGiven(const RValue* args) {
  if (Path_Exists(Arg_GetInt32(args, 0))) return true;
  Error_Report("Trying to assign to a non-existing path.", false);
  return false;
}

// The path test comes before the planning, so a missing path costs one report and no search. The
// path takes args 0, which puts the coordinates one place later than in mp_linear_step.
RZL_BUILTIN(F_MpLinearPath) {
  if (!PathGiven(args)) return;
  Result_Bool(result, Command_LinearPath(self, Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                         Arg_GetFloat(args, 3), kTargetAll, Arg_GetBool(args, 4)));
}

// Takes one float more than the linear form, in args 4, which pushes the flag to args 5. The
// _object variant shifts in the same way: its target is args 5 here but args 4 for the linear
// path.
RZL_BUILTIN(F_MpPotentialPath) {
  if (!PathGiven(args)) return;
  Result_Bool(result, Command_PotentialPath(self, Arg_GetInt32(args, 0), Arg_GetFloat(args, 1),
                                            Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                                            kTargetAll, Arg_GetBool(args, 5)));
}

RZL_BUILTIN(F_MpLinearPathObject) {
  if (!PathGiven(args)) return;
  Result_Bool(result, Command_LinearPath(self, Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                         Arg_GetFloat(args, 3), Arg_GetInt32(args, 4), false));
}

RZL_BUILTIN(F_MpPotentialPathObject) {
  if (!PathGiven(args)) return;
  Result_Bool(result, Command_PotentialPath(self, Arg_GetInt32(args, 0), Arg_GetFloat(args, 1),
                                            Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                                            Arg_GetInt32(args, 5), false));
}

// Turns the grid index in args 0 into its grid. The result can be null, so callers test it before
// use: the ones that change or draw a grid then do nothing, while those with a result choose one
// for that case.
CGrid* GridArg(const RValue* args) { return MpGrid_Get(Arg_GetInt32(args, 0)); }

// The number handed back is the index that the other mp_grid builtins expect as their first
// argument.
RZL_BUILTIN(F_MpGridCreate) {
  Result_Real(result, MpGrid_Create(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                    Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}

RZL_BUILTIN(F_MpGridDestroy) { MpGrid_Destroy(Arg_GetInt32(args, 0)); }

RZL_BUILTIN(F_MpGridClearAll) {
  if (CGrid* g = GridArg(args)) g->ClearAll();
}

RZL_BUILTIN(F_MpGridClearCell) {
  if (CGrid* g = GridArg(args)) g->ClearCell(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

RZL_BUILTIN(F_MpGridClearRectangle) {
  if (CGrid* g = GridArg(args)) {
    g->ClearRectangle(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
  }
}

RZL_BUILTIN(F_MpGridAddCell) {
  if (CGrid* g = GridArg(args)) g->AddCell(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

// A missing grid answers -1 rather than leaving the result unset.
RZL_BUILTIN(F_MpGridGetCell) {
  const CGrid* g = GridArg(args);
  Result_Real(result, g != nullptr ? g->GetCell(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)) : -1);
}

RZL_BUILTIN(F_MpGridAddRectangle) {
  if (CGrid* g = GridArg(args)) {
    g->AddRectangle(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
  }
}

// Walks the target as a with statement would, which is why self and other go to the iterator along
// with args 1. The grid is looked up first, so no walk starts without one.
RZL_BUILTIN(F_MpGridAddInstances) {
  CGrid* g = GridArg(args);
  if (g == nullptr) return;
  const bool precise = Arg_GetBool(args, 2);
  WithIterator it;
  // The instance declared in the loop condition ends the walk when it is null. WithIterator_Next
  // runs after each pass, including one whose instance was skipped.
  for (WithIterator_Init(&it, Arg_GetInt32(args, 1), self, other, false); CInstance* i = WithIterator_NextInstance(&it);
       WithIterator_Next(&it)) {
    // The walk can hand out instances that are marked destroyed or deactivated but still linked;
    // they must not block cells.
    if (!i->m_destroyed && !i->m_deactivated) g->AddInstance(i, precise);
  }
}

// The two failures differ: a missing path is reported and leaves the result unset, while a missing
// grid quietly answers false. The path is tested first, so when both are missing the report is
// what happens.
RZL_BUILTIN(F_MpGridPath) {
  const int32_t path = Arg_GetInt32(args, 1);
  if (!Path_Exists(path)) return Error_Report("Trying to assign to a non-existing path.", false);
  CGrid* g = GridArg(args);
  if (g == nullptr) return Result_Bool(result, false);
  Result_Bool(result, g->FindPath(Path_Data(path), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                                  Arg_GetInt32(args, 4), Arg_GetInt32(args, 5), Arg_GetBool(args, 6)));
}

RZL_BUILTIN(F_MpGridDraw) {
  if (const CGrid* g = GridArg(args)) g->Draw();
}

RZL_BUILTIN(F_MpGridToDsGrid) { MpGrid_ToDsGrid(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }

}  // namespace

// Each row gives the script name, the function, its argument count and a flag. The count has to
// cover the highest index the function reads: mp_grid_path reads args 0 to 6 and so has 7,
// path_start reads 0 to 3 and has 4. Change the two together. The table is static, so its rows
// outlive this call.
void Motion_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"move_random", F_MoveRandom, 2, 0},
      {"move_snap", F_MoveSnap, 2, 0},
      {"move_towards_point", F_MoveTowardsPoint, 3, 0},
      {"move_contact", F_MoveContact, 1, 0},
      {"move_contact_solid", F_MoveContactSolid, 2, 0},
      {"move_contact_all", F_MoveContactAll, 2, 0},
      {"move_outside_solid", F_MoveOutsideSolid, 2, 0},
      {"move_outside_all", F_MoveOutsideAll, 2, 0},
      {"move_bounce", F_MoveBounceSolid, 1, 0},
      {"move_bounce_solid", F_MoveBounceSolid, 1, 0},
      {"move_bounce_all", F_MoveBounceAll, 1, 0},
      {"move_wrap", F_MoveWrap, 3, 0},
      {"motion_set", F_MotionSet, 2, 0},
      {"motion_add", F_MotionAdd, 2, 0},
      {"distance_to_point", F_DistanceToPoint, 2, 0},
      {"distance_to_object", F_DistanceToObject, 1, 0},
      {"path_start", F_PathStart, 4, 0},
      {"path_end", F_PathEnd, 0, 0},
      {"mp_linear_step", F_MpLinearStep, 4, 0},
      {"mp_potential_step", F_MpPotentialStep, 4, 0},
      {"mp_linear_step_object", F_MpLinearStepObject, 4, 0},
      {"mp_potential_step_object", F_MpPotentialStepObject, 4, 0},
      {"mp_potential_settings", F_MpPotentialSettings, 4, 0},
      {"mp_linear_path", F_MpLinearPath, 5, 1},
      {"mp_potential_path", F_MpPotentialPath, 6, 1},
      {"mp_linear_path_object", F_MpLinearPathObject, 5, 1},
      {"mp_potential_path_object", F_MpPotentialPathObject, 6, 1},
      {"mp_grid_create", F_MpGridCreate, 6, 1},
      {"mp_grid_destroy", F_MpGridDestroy, 1, 1},
      {"mp_grid_clear_all", F_MpGridClearAll, 1, 1},
      {"mp_grid_clear_cell", F_MpGridClearCell, 3, 1},
      {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5, 1},
      {"mp_grid_add_cell", F_MpGridAddCell, 3, 1},
      {"mp_grid_get_cell", F_MpGridGetCell, 3, 1},
      {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5, 1},
      {"mp_grid_add_instances", F_MpGridAddInstances, 3, 1},
      {"mp_grid_path", F_MpGridPath, 7, 1},
      {"mp_grid_draw", F_MpGridDraw, 1, 1},
      {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 2, 1},
  };
  Builtin_AddRows(kRows);
}

