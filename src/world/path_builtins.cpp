// The path builtins of the resource group over the path table.
#include "runtime/builtin_kit.h"
#include "runtime/error.h"
#include "world/path.h"

namespace {

// Null for an id outside the table or an empty slot, so each handler tests it before use. The
// getters then answer a fallback value, while the setters and point edits do nothing and report
// nothing.
Path* PathArg(const RValue* args) { return Path_Data(Arg_GetInt32(args, 0)); }

RZL_BUILTIN(F_PathExists) { Result_Bool(result, Path_Exists(Arg_GetInt32(args, 0))); }

RZL_BUILTIN(F_PathGetName) { Result_String(result, Path_GetName(Arg_GetInt32(args, 0))); }

RZL_BUILTIN(F_PathGetLength) {
  const Path* p = PathArg(args);
  Result_Real(result, p != nullptr ? p->GetLength() : -1.0);
}

RZL_BUILTIN(F_PathGetTime) {
  const Path* p = PathArg(args);
  Result_Real(result, p != nullptr ? p->GetTime() * Arg_GetFloat(args, 1) : -1.0);
}

// An archive path may answer a kind other than 0 or 1, because Load keeps the stored number.
RZL_BUILTIN(F_PathGetKind) {
  const Path* p = PathArg(args);
  Result_Real(result, p != nullptr ? p->GetKind() : -1.0);
}

// False for a missing path as well as for an open one; path_exists tells the two apart.
RZL_BUILTIN(F_PathGetClosed) {
  const Path* p = PathArg(args);
  Result_Bool(result, p != nullptr && p->GetClosed());
}

RZL_BUILTIN(F_PathGetPrecision) {
  const Path* p = PathArg(args);
  Result_Real(result, p != nullptr ? p->GetPrecision() : -1.0);
}

// Counts the control points, not the internal points that a smooth path is drawn out into.
RZL_BUILTIN(F_PathGetNumber) {
  const Path* p = PathArg(args);
  Result_Real(result, p != nullptr ? p->GetCount() : -1.0);
}

enum Field { kX, kY, kSpeed };

// Two different fallbacks meet here: a missing path gives -1 for any field, while a bad point
// index on an existing path gives 0 for x and y and 1 for the speed, from GetPoint.
void PointField(RValue& result, const RValue* args, Field f) {
  const Path* p = PathArg(args);
  if (p == nullptr) return Result_Real(result, -1.0);
  const PathNode n = p->GetPoint(Arg_GetInt32(args, 1));
  Result_Real(result, f == kX ? n.x : (f == kY ? n.y : n.speed));
}

RZL_BUILTIN(F_PathGetPointX) { PointField(result, args, kX); }
RZL_BUILTIN(F_PathGetPointY) { PointField(result, args, kY); }
RZL_BUILTIN(F_PathGetPointSpeed) { PointField(result, args, kSpeed); }

// The second argument is a fraction of the length, not a point index: 0.5 is halfway along, and
// values outside 0 to 1 stop at the ends. An existing path without points gives 0, 0 and 100. Each
// call computes the whole position and keeps one field.
void PositionField(RValue& result, const RValue* args, Field f) {
  const Path* p = PathArg(args);
  if (p == nullptr) return Result_Real(result, -1.0);
  double x, y, speed;
  p->GetPosition(Arg_GetFloat(args, 1), &x, &y, &speed);
  Result_Real(result, f == kX ? x : (f == kY ? y : speed));
}

RZL_BUILTIN(F_PathGetX) { PositionField(result, args, kX); }
RZL_BUILTIN(F_PathGetY) { PositionField(result, args, kY); }
RZL_BUILTIN(F_PathGetSpeed) { PositionField(result, args, kSpeed); }

// Any kind but 1 makes the path straight.
RZL_BUILTIN(F_PathSetKind) {
  if (Path* p = PathArg(args)) p->SetKind(Arg_GetInt32(args, 1));
}

RZL_BUILTIN(F_PathSetClosed) {
  if (Path* p = PathArg(args)) p->SetClosed(Arg_GetBool(args, 1));
}

// Out-of-range values are clamped, not refused: 20 becomes 8. On a smooth path, 0 leaves no curve
// points, so a closed one falls back to straight lines and an open one to a single line between
// its ends.
RZL_BUILTIN(F_PathSetPrecision) {
  if (Path* p = PathArg(args)) p->SetPrecision(Arg_GetInt32(args, 1));
}

RZL_BUILTIN(F_PathAdd) { Result_Real(result, Path_Add()); }

// Path_Duplicate signals a missing source with -1; the script gets 0 instead, together with the
// report.
RZL_BUILTIN(F_PathDuplicate) {
  const int32_t id = Path_Duplicate(Arg_GetInt32(args, 0));
  if (id < 0) {
    Error_Report("Trying to duplicate non-existing path.", false);
    return Result_Real(result, 0);
  }
  Result_Real(result, id);
}

// Assigning an existing path to itself raises two reports, first the one from Path_Assign and then
// this one. The target may be an empty slot, but its id must lie inside the table.
RZL_BUILTIN(F_PathAssign) {
  if (!Path_Assign(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) Error_Report("Error assigning a path.", false);
}

// Both ids are resolved first, so a failure leaves the target unchanged. Naming the same path
// twice is fine and doubles its points, since Append works from a copy.
RZL_BUILTIN(F_PathAppend) {
  Path* p = PathArg(args);
  if (p == nullptr) return Error_Report("Appending to non-existing path.", false);
  const Path* appended = Path_Data(Arg_GetInt32(args, 1));
  if (appended == nullptr) return Error_Report("Appending a non-existing path.", false);
  p->Append(appended);
}

RZL_BUILTIN(F_PathDelete) {
  if (Path_Delete(Arg_GetInt32(args, 0))) return Result_Real(result, 1);
  Error_Report("Trying to delete non-existing path.", false);
  Result_Real(result, 0);
}

// The new point's index, which AddPoint returns, is dropped; a script can get it as
// path_get_number - 1.
RZL_BUILTIN(F_PathAddPoint) {
  if (Path* p = PathArg(args)) p->AddPoint(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}

// An index equal to the point count appends; anything outside 0 to count is ignored.
RZL_BUILTIN(F_PathInsertPoint) {
  if (Path* p = PathArg(args)) {
    p->InsertPoint(Arg_GetInt32(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
  }
}

// Replaces position and speed together, so a caller changing one value must pass the other two
// again.
RZL_BUILTIN(F_PathChangePoint) {
  if (Path* p = PathArg(args)) {
    p->ChangePoint(Arg_GetInt32(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
  }
}

RZL_BUILTIN(F_PathDeletePoint) {
  if (Path* p = PathArg(args)) p->DeletePoint(Arg_GetInt32(args, 1));
}

// The path itself remains and keeps its id and settings, unlike with path_delete.
RZL_BUILTIN(F_PathClearPoints) {
  if (Path* p = PathArg(args)) p->Clear();
}

RZL_BUILTIN(F_PathReverse) {
  if (Path* p = PathArg(args)) p->Reverse();
}

RZL_BUILTIN(F_PathMirror) {
  if (Path* p = PathArg(args)) p->Mirror();
}

RZL_BUILTIN(F_PathFlip) {
  if (Path* p = PathArg(args)) p->Flip();
}

RZL_BUILTIN(F_PathRotate) {
  if (Path* p = PathArg(args)) p->Rotate(Arg_GetFloat(args, 1));
}

// The factors work about the centre of the bounding box: 1 leaves an axis as it is, and an x
// factor of -1 gives the same result as path_mirror.
RZL_BUILTIN(F_PathRescale) {
  if (Path* p = PathArg(args)) p->Rescale(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

RZL_BUILTIN(F_PathShift) {
  if (Path* p = PathArg(args)) p->Shift(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

}  // namespace

// The number after each handler matches the arguments it reads, so it has to change with the
// handler: F_PathInsertPoint reads args 0 to 4 and is listed with 5. Two names, path_get_name and
// path_name, share one handler. The array is static, so the rows outlive this call.
void Path_AddResourceRows() {
  static const BuiltinRow kRows[] = {
      {"path_exists", F_PathExists, 1, 0},
      {"path_get_name", F_PathGetName, 1, 0},
      {"path_name", F_PathGetName, 1, 0},
      {"path_get_length", F_PathGetLength, 1, 0},
      {"path_get_time", F_PathGetTime, 2, 0},
      {"path_get_kind", F_PathGetKind, 1, 0},
      {"path_get_closed", F_PathGetClosed, 1, 0},
      {"path_get_precision", F_PathGetPrecision, 1, 0},
      {"path_get_number", F_PathGetNumber, 1, 0},
      {"path_get_point_x", F_PathGetPointX, 2, 0},
      {"path_get_point_y", F_PathGetPointY, 2, 0},
      {"path_get_point_speed", F_PathGetPointSpeed, 2, 0},
      {"path_get_x", F_PathGetX, 2, 0},
      {"path_get_y", F_PathGetY, 2, 0},
      {"path_get_speed", F_PathGetSpeed, 2, 0},
      {"path_set_kind", F_PathSetKind, 2, 1},
      {"path_set_closed", F_PathSetClosed, 2, 1},
      {"path_set_precision", F_PathSetPrecision, 2, 1},
      {"path_add", F_PathAdd, 0, 1},
      {"path_duplicate", F_PathDuplicate, 1, 1},
      {"path_assign", F_PathAssign, 2, 1},
      {"path_append", F_PathAppend, 2, 1},
      {"path_delete", F_PathDelete, 1, 1},
      {"path_add_point", F_PathAddPoint, 4, 1},
      {"path_insert_point", F_PathInsertPoint, 5, 1},
      {"path_change_point", F_PathChangePoint, 5, 1},
      {"path_delete_point", F_PathDeletePoint, 2, 1},
      {"path_clear_points", F_PathClearPoints, 1, 1},
      {"path_reverse", F_PathReverse, 1, 1},
      {"path_mirror", F_PathMirror, 1, 1},
      {"path_flip", F_PathFlip, 1, 1},
      {"path_rotate", F_PathRotate, 2, 1},
      {"path_rescale", F_PathRescale, 3, 1},
      {"path_shift", F_PathShift, 3, 1},
  };
  Builtin_AddRows(kRows);
}
