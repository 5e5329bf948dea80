// The collision and position builtins of the Game group over the query cores.
#include <cmath>

#include "room/collision_commands.h"
#include "room/instance_commands.h"
#include "runtime/builtin_kit.h"
#include "world/collision_queries.h"
#include "world/instance.h"

namespace {

// A null hit becomes kNoone (-4), so the script gets a number whether or not the query found
// anything.
void ResultId(RValue& result, const CInstance* found) { Result_Real(result, found != nullptr ? found->m_id : kNoone); }

// self (-1) and other (-2) name the calling and the other instance where there is one.
int32_t TranslateKeyword(int32_t target, CInstance* self, CInstance* other) {
  // Both keywords need a non-null instance. Without one, -1 or -2 falls through unchanged, as does
  // any other target such as -3 or an object index.
  if (target == -1 && self != nullptr) return self->m_id;
  if (target == -2 && other != nullptr) return other->m_id;
  return target;
}

RZL_BUILTIN(F_CollisionPoint) {
  ResultId(result, Command_CollisionPoint(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2),
                                          Arg_GetBool(args, 3), Arg_GetBool(args, 4)));
}

RZL_BUILTIN(F_CollisionRectangle) {
  ResultId(result, Command_CollisionRectangle(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                              Arg_GetFloat(args, 3), Arg_GetInt32(args, 4), Arg_GetBool(args, 5),
                                              Arg_GetBool(args, 6)));
}

RZL_BUILTIN(F_CollisionEllipse) {
  ResultId(result, Command_CollisionEllipse(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                            Arg_GetFloat(args, 3), Arg_GetInt32(args, 4), Arg_GetBool(args, 5),
                                            Arg_GetBool(args, 6)));
}

// The circle has no command of its own: it is passed on as the ellipse filling its bounding
// square. With x = 100, y = 50 and r = 10 the box is 90, 40 to 110, 60. One radius replaces two
// corner coordinates, so the target sits at index 3 here and not at 4 as in the ellipse form.
RZL_BUILTIN(F_CollisionCircle) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), r = Arg_GetFloat(args, 2);
  ResultId(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, Arg_GetInt32(args, 3),
                                            Arg_GetBool(args, 4), Arg_GetBool(args, 5)));
}

RZL_BUILTIN(F_CollisionLine) {
  ResultId(result, Command_CollisionLine(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                         Arg_GetFloat(args, 3), Arg_GetInt32(args, 4), Arg_GetBool(args, 5),
                                         Arg_GetBool(args, 6)));
}

// Unlike instance_place, this hands on no calling instance, only the point and the target.
RZL_BUILTIN(F_InstancePosition) {
  ResultId(result, Command_InstancePosition(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2)));
}

RZL_BUILTIN(F_InstanceNearest) {
  ResultId(result, Command_InstanceNearest(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2)));
}

RZL_BUILTIN(F_InstanceFurthest) {
  ResultId(result, Command_InstanceFurthest(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2)));
}

RZL_BUILTIN(F_InstancePlace) {
  ResultId(result, Command_InstancePlace(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2)));
}

RZL_BUILTIN(F_PlaceFree) { Result_Bool(result, Command_PlaceFree(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1))); }

RZL_BUILTIN(F_PlaceEmpty) {
  Result_Bool(result, Command_PlaceEmpty(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)));
}

// The keywords are resolved before the query, so "other" is tested as that one instance's id. A
// target of kNoone is answered false at once and the query never sees it.
RZL_BUILTIN(F_PlaceMeeting) {
  const int32_t target = TranslateKeyword(Arg_GetInt32(args, 2), self, other);
  if (target == kNoone) {
    Result_Bool(result, false);
    return;
  }
  Result_Bool(result, Command_PlaceMeeting(self, target, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)));
}

// Whether v lies within 0.001 of a multiple of the snap (a snap of 0 or below is not checked).
bool Snapped(double v, double snap) {
  // Returning early also keeps the division below from dividing by zero.
  if (snap <= 0) return true;
  // Rounding to the nearest multiple lets a value just short of a step count too. With a snap of
  // 16, v = 31.9995 gives 1.99997, rounded to 2, and is 0.0005 away from 32: snapped. v = 33 also
  // rounds to 2 but is 1 away: not snapped.
  return std::fabs(v - snap * std::nearbyint(v / snap)) < 0.001;
}

// The arguments are the two step sizes, not a position; the position tested is the caller's own.
// Without a caller the && stops before self is read and the answer is false.
RZL_BUILTIN(F_PlaceSnapped) {
  const double h = Arg_GetReal(args, 0), v = Arg_GetReal(args, 1);
  Result_Bool(result, self != nullptr && Snapped(self->m_x, h) && Snapped(self->m_y, v));
}

// The negation of a meeting test against kTargetAll, so a single hit of any kind makes the
// position not empty.
RZL_BUILTIN(F_PositionEmpty) {
  Result_Bool(result, !Command_PositionMeeting(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), kTargetAll));
}

// This one goes to the query core directly and reads its coordinates with Arg_GetReal, where
// position_empty narrows them to float first. The keywords are resolved here because the query is
// given no calling instance.
RZL_BUILTIN(F_PositionMeeting) {
  const int32_t target = TranslateKeyword(Arg_GetInt32(args, 2), self, other);
  Result_BoolValue(result, Collision_PositionMeetingQuery(Arg_GetReal(args, 0), Arg_GetReal(args, 1), target));
}

// Nothing is written to result, here or in position_change; both are called for their effect
// alone.
RZL_BUILTIN(F_PositionDestroy) { Command_PositionDestroy(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)); }

RZL_BUILTIN(F_PositionChange) {
  Command_PositionChange(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2), Arg_GetBool(args, 3));
}

}  // namespace

// Each row holds the script name, the function and its argument count. The count has to match the
// highest index the function reads: collision_circle reads 0 to 5, so it is 6. The table is static
// and therefore outlives this call.
void Collision_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"collision_point", F_CollisionPoint, 5, 0},
      {"collision_rectangle", F_CollisionRectangle, 7, 0},
      {"collision_ellipse", F_CollisionEllipse, 7, 0},
      {"collision_circle", F_CollisionCircle, 6, 0},
      {"collision_line", F_CollisionLine, 7, 0},
      {"instance_position", F_InstancePosition, 3, 0},
      {"instance_nearest", F_InstanceNearest, 3, 0},
      {"instance_furthest", F_InstanceFurthest, 3, 0},
      {"instance_place", F_InstancePlace, 3, 0},
      {"place_free", F_PlaceFree, 2, 0},
      {"place_empty", F_PlaceEmpty, 2, 0},
      {"place_meeting", F_PlaceMeeting, 3, 0},
      {"place_snapped", F_PlaceSnapped, 2, 0},
      {"position_empty", F_PositionEmpty, 2, 0},
      {"position_meeting", F_PositionMeeting, 3, 0},
      {"position_destroy", F_PositionDestroy, 2, 0},
      {"position_change", F_PositionChange, 4, 0},
  };
  Builtin_AddRows(kRows);
}
