// The camera and view builtins: cameras through the manager, views through the view variables.
#include <cmath>
#include <string>

#include "room/camera.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "world/instance.h"

namespace {

// Counts must match exactly, so an extra argument is refused like a missing one. The message names
// the builtin because many of them share this check.
bool CountIs(int32_t argc, int32_t wanted, const char* name) {
  if (argc == wanted) return true;
  Error_Display((std::string(name) + "() - wrong number of arguments").c_str(), false);
  return false;
}

// The camera of argument 0, null (and the result left -1) for a wrong count or no such camera.
Camera* CameraArg(RValue& result, int32_t argc, RValue* args, int32_t wanted, const char* name) {
  // Set before any check, so an early return leaves -1. The setters built on this do not write the
  // result again, which makes -1 their answer on success as well. Argument 0 is read only after
  // the count has matched.
  Result_Real(result, -1);
  if (!CountIs(argc, wanted, name)) return nullptr;
  return CameraManager::GetCamera(Arg_GetInt32(args, 0));
}

// The 16 reals of a one-row array argument, or a report naming the builtin.
bool MatrixArg(RValue* v, const char* name, float out[16]) {
  if (v->Kind() != VALUE_ARRAY || v->arr == nullptr || v->arr->rowCount < 1) {
    Error_Report((std::string(name) + "() - array invalid (has it been created properly?)").c_str(), false);
    return false;
  }
  // Only the first row counts; further rows are ignored. Its length must be exactly 16, and out is
  // written only after both checks, so a refused array changes nothing.
  const ArrayRow& row = v->arr->rows[0];
  if (row.length != 16) {
    Error_Report((std::string(name) + "() - must be 16 entries in array").c_str(), false);
    return false;
  }
  for (int32_t i = 0; i < 16; ++i) out[i] = static_cast<float>(Value_GetReal(&row.cells[i]));
  return true;
}

void MatrixResult(RValue& result, const float m[16]) {
  // Widened to double for the script's array. Entries keep float precision: 0.1 set through
  // camera_set_view_mat reads back as about 0.100000001.
  double values[16];
  for (int32_t i = 0; i < 16; ++i) values[i] = m[i];
  Result_RealArray(result, values, 16);
}

RZL_BUILTIN(F_CameraCreate) {
  if (argc != 0) {
    Result_Real(result, -1);
    Error_Display("camera_create() - doesn't take any arguments", false);
    return;
  }
  Result_Real(result, CameraManager::Create()->GetID());
}

RZL_BUILTIN(F_CameraCreateView) {
  Result_Real(result, -1);
  // Tested before Create, so a refused call adds no camera to the manager.
  if (argc < 4) {
    Error_Display("camera_create_view() - must have at least 4 arguments", false);
    return;
  }
  Camera* c = CameraManager::Create();
  c->m_viewX = Arg_GetFloat(args, 0);
  c->m_viewY = Arg_GetFloat(args, 1);
  c->m_viewWidth = Arg_GetFloat(args, 2);
  c->m_viewHeight = Arg_GetFloat(args, 3);
  // Arguments from the fifth on are optional. A target of -1 follows nothing, a speed of -1 means
  // no limit in FollowAxis, and a border of 0 lets the target reach the edge before the view
  // moves.
  c->m_angle = argc > 4 ? Arg_GetFloat(args, 4) : 0.0f;
  c->m_target = argc > 5 ? Arg_GetInt32(args, 5) : -1;
  c->m_speedX = argc > 6 ? Arg_GetFloat(args, 6) : -1.0f;
  c->m_speedY = argc > 7 ? Arg_GetFloat(args, 7) : -1.0f;
  c->m_borderX = argc > 8 ? Arg_GetFloat(args, 8) : 0.0f;
  c->m_borderY = argc > 9 ? Arg_GetFloat(args, 9) : 0.0f;
  // A new camera starts with an identity projection, so this takes the 2-D branch. For 0, 0, 640,
  // 480 the view is centred on (320, 240).
  c->RebuildView();
  Result_Real(result, c->GetID());
}

RZL_BUILTIN(F_CameraDestroy) {
  Camera* c = CameraArg(result, argc, args, 1, "camera_destroy");
  if (c == nullptr) return;
  if (CameraManager::GetActiveCamera() == c) CameraManager::SetActiveCamera(-1);
  // The camera is deleted by this call, so c must not be used after it.
  CameraManager::Destroy(c->GetID());
}

RZL_BUILTIN(F_CameraApply) {
  if (Camera* c = CameraArg(result, argc, args, 1, "camera_apply")) c->Apply();
}

RZL_BUILTIN(F_CameraGetActive) {
  Camera* c = CameraManager::GetActiveCamera();
  Result_Real(result, c != nullptr ? c->GetID() : -1);
}

RZL_BUILTIN(F_CameraGetDefault) {
  // The default camera may have been destroyed since, and Destroy leaves g_DefaultCamera alone, so
  // the id is looked up before it is handed out.
  Result_Real(result, CameraManager::GetCamera(g_DefaultCamera) != nullptr ? g_DefaultCamera : -1);
}

RZL_BUILTIN(F_CameraSetDefault) {
  Result_Real(result, -1);
  if (argc < 1) return;
  const int32_t id = Arg_GetInt32(args, 0);
  // An unknown id keeps the present default; -1 finds no camera either, so it cannot clear it. The
  // result is -1 whether or not the id was taken.
  if (CameraManager::GetCamera(id) != nullptr) g_DefaultCamera = id;
}

// View picks the matrix at compile time, so both builtins share one set of checks. The rectangle
// fields are not updated to match the matrix, and a later RebuildView replaces what is set here.
template <bool View>
void SetMatrix(RValue& result, int32_t argc, RValue* args, const char* name) {
  Camera* c = CameraArg(result, argc, args, 2, name);
  if (c == nullptr) return;
  float m[16];
  if (!MatrixArg(&args[1], name, m)) return;
  if (View) {
    c->SetViewMatrix(m);
  } else {
    c->SetProjectionMatrix(m);
  }
}
RZL_BUILTIN(F_CameraSetViewMat) { SetMatrix<true>(result, argc, args, "camera_set_view_mat"); }
// A matrix whose element 11 is not 0 puts the camera in perspective, and RebuildView then goes on
// building 3-D views.
RZL_BUILTIN(F_CameraSetProjMat) { SetMatrix<false>(result, argc, args, "camera_set_proj_mat"); }

RZL_BUILTIN(F_CameraGetViewMat) {
  if (Camera* c = CameraArg(result, argc, args, 1, "camera_get_view_mat")) MatrixResult(result, c->m_view);
}
RZL_BUILTIN(F_CameraGetProjMat) {
  // This is the projection as stored; the sign flip Apply makes for the graphics interface does
  // not show here.
  if (Camera* c = CameraArg(result, argc, args, 1, "camera_get_proj_mat")) MatrixResult(result, c->m_projection);
}

// One int field set from argument 1.
template <int32_t Camera::*F>
void SetInt(RValue& result, int32_t argc, RValue* args, const char* name) {
  if (Camera* c = CameraArg(result, argc, args, 2, name)) c->*F = Arg_GetInt32(args, 1);
}
// Negative values stop following; up to 99999 the number is an object index, above that an
// instance id.
RZL_BUILTIN(F_CameraSetViewTarget) { SetInt<&Camera::m_target>(result, argc, args, "camera_set_view_target"); }
// A script of -1 gives RunUpdate its own following and rebuilding back.
RZL_BUILTIN(F_CameraSetUpdateScript) {
  SetInt<&Camera::m_updateScript>(result, argc, args, "camera_set_update_script");
}
RZL_BUILTIN(F_CameraSetBeginScript) { SetInt<&Camera::m_beginScript>(result, argc, args, "camera_set_begin_script"); }
RZL_BUILTIN(F_CameraSetEndScript) { SetInt<&Camera::m_endScript>(result, argc, args, "camera_set_end_script"); }

// A pair of float fields from arguments 1 and 2; marks the view set when the rectangle changes.
template <float Camera::*A, float Camera::*B, bool MarksView>
void SetPair(RValue& result, int32_t argc, RValue* args, const char* name) {
  Camera* c = CameraArg(result, argc, args, 3, name);
  if (c == nullptr) return;
  c->*A = Arg_GetFloat(args, 1);
  c->*B = Arg_GetFloat(args, 2);
  // Only a flag is set; the matrices wait for a rebuild in RunUpdate. After camera_set_view_pos(c,
  // 100, 50), camera_get_view_x answers 100 at once while camera_get_view_mat still gives the
  // earlier view.
  if (MarksView) c->m_viewSet = true;
}
RZL_BUILTIN(F_CameraSetViewPos) {
  SetPair<&Camera::m_viewX, &Camera::m_viewY, true>(result, argc, args, "camera_set_view_pos");
}
RZL_BUILTIN(F_CameraSetViewSize) {
  SetPair<&Camera::m_viewWidth, &Camera::m_viewHeight, true>(result, argc, args, "camera_set_view_size");
}
// Speed and border need no rebuild, since FollowAxis takes them afresh on each following update. A
// speed of 0 holds its axis still, a negative one lifts the limit.
RZL_BUILTIN(F_CameraSetViewSpeed) {
  SetPair<&Camera::m_speedX, &Camera::m_speedY, false>(result, argc, args, "camera_set_view_speed");
}
// A border of half the view or more centres the target: 320 on a width of 640.
RZL_BUILTIN(F_CameraSetViewBorder) {
  SetPair<&Camera::m_borderX, &Camera::m_borderY, false>(result, argc, args, "camera_set_view_border");
}
RZL_BUILTIN(F_CameraSetViewAngle) {
  Camera* c = CameraArg(result, argc, args, 2, "camera_set_view_angle");
  if (c == nullptr) return;
  c->m_angle = Arg_GetFloat(args, 1);
  c->m_viewSet = true;
}

template <typename T, T Camera::*F>
void Get(RValue& result, int32_t argc, RValue* args, const char* name) {
  // An unset target or script also holds -1, so the answer alone does not tell a missing camera
  // from an unset field.
  if (Camera* c = CameraArg(result, argc, args, 1, name)) Result_Real(result, c->*F);
}
// The macro turns a field and its type into template arguments, so the value is read directly from
// the camera and not derived from its matrices. After camera_set_view_mat the rectangle getters
// still give the earlier numbers.
#define CAMERA_GETTER(fn, T, field, name) \
  RZL_BUILTIN(fn) { Get<T, &Camera::field>(result, argc, args, name); }
CAMERA_GETTER(F_CameraGetViewTarget, int32_t, m_target, "camera_get_view_target")
CAMERA_GETTER(F_CameraGetUpdateScript, int32_t, m_updateScript, "camera_get_update_script")
CAMERA_GETTER(F_CameraGetBeginScript, int32_t, m_beginScript, "camera_get_begin_script")
CAMERA_GETTER(F_CameraGetEndScript, int32_t, m_endScript, "camera_get_end_script")
CAMERA_GETTER(F_CameraGetViewX, float, m_viewX, "camera_get_view_x")
CAMERA_GETTER(F_CameraGetViewY, float, m_viewY, "camera_get_view_y")
CAMERA_GETTER(F_CameraGetViewWidth, float, m_viewWidth, "camera_get_view_width")
CAMERA_GETTER(F_CameraGetViewHeight, float, m_viewHeight, "camera_get_view_height")
CAMERA_GETTER(F_CameraGetViewSpeedX, float, m_speedX, "camera_get_view_speed_x")
CAMERA_GETTER(F_CameraGetViewSpeedY, float, m_speedY, "camera_get_view_speed_y")
CAMERA_GETTER(F_CameraGetViewBorderX, float, m_borderX, "camera_get_view_border_x")
CAMERA_GETTER(F_CameraGetViewBorderY, float, m_borderY, "camera_get_view_border_y")
CAMERA_GETTER(F_CameraGetViewAngle, float, m_angle, "camera_get_view_angle")
#undef CAMERA_GETTER

// The view builtins read and assign the view variables, so they round and clamp the slot as
// view_xport[view] and its siblings do.
int32_t ViewVariable(const char* name) {
  return BuiltinVariable_Find(name);
}
void ViewGet(RValue& result, CInstance* self, RValue* args, const char* variable) {
  Result_Real(result, -1);
  const int32_t id = ViewVariable(variable);
  if (id < 0) return;
  // Argument 0 is the view number and serves as the array index. When the variable is missing, the
  // -1 set above remains.
  Variable_GetById(self, id, Arg_GetInt32(args, 0), &result);
}
void ViewSet(RValue& result, CInstance* self, RValue* args, const char* variable) {
  Result_Undefined(result);
  const int32_t id = ViewVariable(variable);
  if (id < 0) return;
  // The value travels as a real whatever kind argument 1 had; a plain number owns nothing, so no
  // Value_Free is needed.
  RValue value{};
  value.kind = VALUE_REAL;
  value.real = Arg_GetReal(args, 1);
  Variable_SetById(self, id, Arg_GetInt32(args, 0), &value);
}
#define VIEW_PAIR(get, set, variable)                                          \
  RZL_BUILTIN(get) { ViewGet(result, self, args, variable); } \
  RZL_BUILTIN(set) { ViewSet(result, self, args, variable); }
VIEW_PAIR(F_ViewGetVisible, F_ViewSetVisible, "view_visible")
VIEW_PAIR(F_ViewGetXport, F_ViewSetXport, "view_xport")
VIEW_PAIR(F_ViewGetYport, F_ViewSetYport, "view_yport")
VIEW_PAIR(F_ViewGetWport, F_ViewSetWport, "view_wport")
VIEW_PAIR(F_ViewGetHport, F_ViewSetHport, "view_hport")
VIEW_PAIR(F_ViewGetSurfaceId, F_ViewSetSurfaceId, "view_surface_id")
VIEW_PAIR(F_ViewGetCamera, F_ViewSetCamera, "view_camera")
#undef VIEW_PAIR

}  // namespace

void Camera_RegisterFunctions() {
  // The third entry matches the argument count each handler expects; for camera_create_view it is
  // the minimum of 4, with up to 10 read. A new builtin needs its row here as well as its handler.
  static const BuiltinRow kRows[] = {
      {"camera_create", &F_CameraCreate, 0, 1},
      {"camera_create_view", &F_CameraCreateView, 4, 1},
      {"camera_destroy", &F_CameraDestroy, 1, 1},
      {"camera_apply", &F_CameraApply, 1, 1},
      {"camera_get_active", &F_CameraGetActive, 0, 1},
      {"camera_get_default", &F_CameraGetDefault, 0, 1},
      {"camera_set_default", &F_CameraSetDefault, 1, 1},
      {"camera_set_view_mat", &F_CameraSetViewMat, 2, 1},
      {"camera_set_proj_mat", &F_CameraSetProjMat, 2, 1},
      {"camera_set_view_target", &F_CameraSetViewTarget, 2, 1},
      {"camera_set_update_script", &F_CameraSetUpdateScript, 2, 1},
      {"camera_set_begin_script", &F_CameraSetBeginScript, 2, 1},
      {"camera_set_end_script", &F_CameraSetEndScript, 2, 1},
      {"camera_set_view_pos", &F_CameraSetViewPos, 3, 1},
      {"camera_set_view_size", &F_CameraSetViewSize, 3, 1},
      {"camera_set_view_speed", &F_CameraSetViewSpeed, 3, 1},
      {"camera_set_view_border", &F_CameraSetViewBorder, 3, 1},
      {"camera_set_view_angle", &F_CameraSetViewAngle, 2, 1},
      {"camera_get_view_mat", &F_CameraGetViewMat, 1, 1},
      {"camera_get_proj_mat", &F_CameraGetProjMat, 1, 1},
      {"camera_get_view_target", &F_CameraGetViewTarget, 1, 1},
      {"camera_get_update_script", &F_CameraGetUpdateScript, 1, 1},
      {"camera_get_begin_script", &F_CameraGetBeginScript, 1, 1},
      {"camera_get_end_script", &F_CameraGetEndScript, 1, 1},
      {"camera_get_view_x", &F_CameraGetViewX, 1, 1},
      {"camera_get_view_y", &F_CameraGetViewY, 1, 1},
      {"camera_get_view_width", &F_CameraGetViewWidth, 1, 1},
      {"camera_get_view_height", &F_CameraGetViewHeight, 1, 1},
      {"camera_get_view_speed_x", &F_CameraGetViewSpeedX, 1, 1},
      {"camera_get_view_speed_y", &F_CameraGetViewSpeedY, 1, 1},
      {"camera_get_view_border_x", &F_CameraGetViewBorderX, 1, 1},
      {"camera_get_view_border_y", &F_CameraGetViewBorderY, 1, 1},
      {"camera_get_view_angle", &F_CameraGetViewAngle, 1, 1},
      {"view_get_visible", &F_ViewGetVisible, 1, 1},
      {"view_get_xport", &F_ViewGetXport, 1, 1},
      {"view_get_yport", &F_ViewGetYport, 1, 1},
      {"view_get_wport", &F_ViewGetWport, 1, 1},
      {"view_get_hport", &F_ViewGetHport, 1, 1},
      {"view_get_surface_id", &F_ViewGetSurfaceId, 1, 1},
      {"view_get_camera", &F_ViewGetCamera, 1, 1},
      {"view_set_visible", &F_ViewSetVisible, 2, 1},
      {"view_set_xport", &F_ViewSetXport, 2, 1},
      {"view_set_yport", &F_ViewSetYport, 2, 1},
      {"view_set_wport", &F_ViewSetWport, 2, 1},
      {"view_set_hport", &F_ViewSetHport, 2, 1},
      {"view_set_surface_id", &F_ViewSetSurfaceId, 2, 1},
      {"view_set_camera", &F_ViewSetCamera, 2, 1},
  };
  Builtin_AddRows(kRows);
}
