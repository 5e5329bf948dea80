/*
 * Turns a camera's rectangle, angle and follow settings into matrices and hands them to the
 * graphics interface. RunUpdate moves the rectangle after its target and rebuilds; both matrix
 * setters end in Recompute, which refreshes the product, its inverse and the 2-D flag; Apply sends
 * the result to g_Gfx and makes the camera active. The manager functions share g_Cameras, a list
 * of owned cameras searched by id. A saved game replaces that list in two steps, ReadStaged and
 * then CommitStaged.
 */
#include "room/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/buffer.h"
#include "room/running_room.h"
#include "room/saved_fields.h"
#include "runtime/gc.h"
#include "runtime/gfx_interface.h"
#include "runtime/instance_ids.h"
#include "runtime/matrix.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/world_interface.h"

int32_t g_DefaultCamera = -1;

namespace {

// The list owns its cameras and active only points at one of them, so code that deletes a camera
// must clear active too. lastFound is a hint that may go stale.
struct ManagerState {
  int32_t nextId = 0;
  Camera* active = nullptr;
  CInstance* dummy = nullptr;
  std::vector<Camera*> cameras;  // ascending ids
  int32_t lastFound = 0;
};
ManagerState g_Cameras;

void Identity(float m[16]) {
  std::memset(m, 0, sizeof(float) * 16);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

Matrix ToMatrix(const float m[16]) {
  Matrix out;
  std::memcpy(out.m, m, sizeof out.m);
  return out;
}

void Inverse(const float m[16], float out[16]) {
  Matrix t = ToMatrix(m);
  Matrix_Inverse(&t);
  std::memcpy(out, t.m, sizeof t.m);
}

// The room point a clip-space point maps to through the inverse view-projection.
Vec3 ClipToRoom(const float m[16], float x, float y) {
  // Row vector (x, y, 0, 1) times m, so row 2 plays no part. A w of 0 skips the division, which
  // would not be finite.
  const float rx = x * m[0] + y * m[4] + m[12];
  const float ry = x * m[1] + y * m[5] + m[13];
  const float rz = x * m[2] + y * m[6] + m[14];
  const float rw = x * m[3] + y * m[7] + m[15];
  if (rw != 0.0f && rw != 1.0f) return Vec3{rx / rw, ry / rw, rz / rw};
  return Vec3{rx, ry, rz};
}

float Distance(Vec3 a, Vec3 b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// One axis of following: the view start that keeps the target inside the borders, held to the
// room (a view larger than the room ends at a negative start), then limited by the speed.
float FollowAxis(float old, float p, float border, float size, float roomSize, float speed) {
  // With size 640, border 100 and old 0, a target at p 600 gives v = 600 + 100 - 640 = 60; a speed
  // of 5 then lets the view reach only 5 in this update.
  float v;
  if (2.0f * border >= size) {
    v = p - size / 2.0f;
  } else if (old > p - border) {
    v = p - border;
  } else if (p + border > old + size) {
    v = p + border - size;
  } else {
    v = old;
  }
  if (v < 0.0f) v = 0.0f;
  if (v + size > roomSize) v = roomSize - size;
  // A negative speed means no limit and 0 pins the view. The limit comes last, so a view starting
  // outside the room returns gradually: from -50 at speed 5 it goes to -45, not 0.
  if (speed >= 0.0f) {
    if (v < old - speed) v = old - speed;
    if (v > old + speed) v = old + speed;
  }
  return v;
}

CInstance* FollowedInstance(int32_t target) {
  CInstance* found = nullptr;
  // Larger numbers are instance ids, the rest object indexes, for which the first live entry in
  // the object's list wins.
  if (target > 99999) {
    found = Instance_FindById(target);
  } else if (ObjectType* o = ObjectType_Find(target)) {
    for (InstanceListNode* n = o->m_familyInstances.head; n != nullptr; n = n->next) {
      if (n->value != nullptr && !n->value->m_destroyed && !n->value->m_deactivated) {
        found = n->value;
        break;
      }
    }
  }
  if (found == nullptr || found->m_destroyed || found->m_deactivated) return nullptr;
  return found;
}

}  // namespace

Camera::Camera() {
  Identity(m_projection);
  Identity(m_view);
  Identity(m_invProjection);
  Identity(m_invView);
  // These stay all zero, not identity, until a matrix setter first runs Recompute.
  std::memset(m_viewProj, 0, sizeof m_viewProj);
  std::memset(m_invViewProj, 0, sizeof m_invViewProj);
}

void Camera::GetViewProjMatrix(float out[16]) const { std::memcpy(out, m_viewProj, sizeof m_viewProj); }
void Camera::GetInverseViewProjMatrix(float out[16]) const {
  std::memcpy(out, m_invViewProj, sizeof m_invViewProj);
}

void Camera::Recompute() {
  Matrix product;
  Matrix_Multiply(&product, ToMatrix(m_view), ToMatrix(m_projection));
  std::memcpy(m_viewProj, product.m, sizeof m_viewProj);
  Inverse(m_viewProj, m_invViewProj);
  // Row-major element (r, c) sits at 4r + c.
  const float* p = m_projection;
  // The flag holds only when the projection keeps x, y and z apart with no perspective term, and
  // room x and y add nothing to view depth. The tests are exact: a term of 0.0001 already makes
  // the camera count as 3-D.
  m_is2D = p[11] == 0.0f && p[4] == 0.0f && p[8] == 0.0f && p[1] == 0.0f && p[9] == 0.0f && p[2] == 0.0f &&
           p[6] == 0.0f && m_view[2] == 0.0f && m_view[6] == 0.0f;
}

void Camera::SetViewMatrix(const float m[16]) {
  std::memcpy(m_view, m, sizeof m_view);
  Inverse(m_view, m_invView);
  Recompute();
}

void Camera::SetProjectionMatrix(const float m[16]) {
  std::memcpy(m_projection, m, sizeof m_projection);
  Inverse(m_projection, m_invProjection);
  Recompute();
}

void Camera::Build2DView(float cx, float cy) {
  // The factor turns degrees into radians. Angle 0 gives the up vector (0, 1, 0), 90 about (-1, 0,
  // 0). From an eye at z -16000, depths 1 to 32000 cover room z from -15999 to 16000.
  const float a = -m_angle * 0.017453292f;
  Matrix view, projection;
  Matrix_BuildLookAt(&view, Vec3{cx, cy, -16000.0f}, Vec3{cx, cy, 0.0f}, Vec3{std::sin(a), std::cos(a), 0.0f});
  Matrix_BuildOrtho(&projection, m_viewWidth, m_viewHeight, 1.0f, 32000.0f);
  SetViewMatrix(view.m);
  SetProjectionMatrix(projection.m);
}

void Camera::Build3DView(float cx, float cy) {
  const float a = -m_angle * 0.017453292f;
  Matrix view, projection;
  // The eye stands back by the view width, z -640 for a width of 640, and the projection gets the
  // height as a ratio, 480 / 640 = 0.75, negated unlike in Build2DView.
  Matrix_BuildLookAt(&view, Vec3{cx, cy, -m_viewWidth}, Vec3{cx, cy, 0.0f}, Vec3{std::sin(a), std::cos(a), 0.0f});
  Matrix_BuildPerspective(&projection, 1.0f, -m_viewHeight / m_viewWidth, 1.0f, 32000.0f);
  SetViewMatrix(view.m);
  SetProjectionMatrix(projection.m);
}

// The test reads the current projection before either builder replaces it, so a camera keeps its
// mode, though matrices set by hand are overwritten.
void Camera::RebuildView() {
  const float cx = m_viewX + m_viewWidth / 2.0f, cy = m_viewY + m_viewHeight / 2.0f;
  if (HasPerspective()) {
    Build3DView(cx, cy);
  } else {
    Build2DView(cx, cy);
  }
}

void Camera::Apply() {
  float x = 0, y = 0, w = 1, h = 1, angle = 0;
  if (HasPerspective()) {
    if (g_RunRoom != nullptr) {
      w = static_cast<float>(g_RunRoom->m_width);
      h = static_cast<float>(g_RunRoom->m_height);
    }
  } else {
    const float* m = m_invViewProj;
    // Clip space spans -1 to 1, so the distance between opposite edge midpoints is the visible
    // size, even for a turned view or matrices set by hand.
    w = Distance(ClipToRoom(m, 1, 0), ClipToRoom(m, -1, 0));
    h = Distance(ClipToRoom(m, 0, 1), ClipToRoom(m, 0, -1));
    x = m_invView[12] - w / 2.0f;
    y = m_invView[13] - h / 2.0f;
    // The turn of clip +y in the room, 0 to 2 pi clockwise from +y; atan2 keeps an unturned view at
    // exactly 0 where acos of a normalised component would not.
    float radians = std::atan2(m[4], m[5]);
    // atan2 answers -pi to pi: m[4] = -1 with m[5] = 0 gives -pi/2, lifted here to 3pi/2, or 270
    // degrees.
    if (radians < 0.0f) radians += 6.2831855f;
    angle = radians * 360.0f / 6.2831855f;
  }
  g_Gfx.setViewBounds(x, y, w, h, angle);
  // Column 1 is negated to flip clip y for the graphics interface. It is done on a copy, so
  // m_projection and the matrices derived from it keep their sign.
  float projection[16];
  std::memcpy(projection, m_projection, sizeof projection);
  for (int32_t r = 0; r < 4; ++r) projection[r * 4 + 1] = -projection[r * 4 + 1];
  g_Gfx.setViewProjection(m_view, projection);
  g_Cameras.active = this;
}

void Camera::RunScript(int32_t script) {
  if (script == -1) return;
  // With the collector the script's self is the global object, else the manager's helper instance.
  CInstance* self = g_GCEnabled ? reinterpret_cast<CInstance*>(g_GlobalObject) : g_Cameras.dummy;
  if (self == nullptr) return;
  // event_object reads the camera while its script runs.
  const int32_t savedObject = g_EventContext.objectIndex;
  Event_SetContextObject(m_id);
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  Script_RunWithArgs(script, self, self, 0, &result, ScriptArguments{0, nullptr});
  Value_Free(&result);
  // Puts the earlier object back, so a script run inside another event does not change what the
  // rest of that event sees.
  Event_SetContextObject(savedObject);
}

void Camera::CallBeginScript() { RunScript(m_beginScript); }
void Camera::CallEndScript() { RunScript(m_endScript); }

void Camera::RunUpdate() {
  if (m_updateScript != -1) {
    RunScript(m_updateScript);
    return;
  }
  if (m_target >= 0) {
    CInstance* target = FollowedInstance(m_target);
    if (target == nullptr) return;
    if (target->m_bboxDirty) target->RefreshBoundingBox();
    const float roomW = g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->m_width) : 0.0f;
    const float roomH = g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->m_height) : 0.0f;
    m_viewX = FollowAxis(m_viewX, std::floor(target->m_x), m_borderX, m_viewWidth, roomW, m_speedX);
    m_viewY = FollowAxis(m_viewY, std::floor(target->m_y), m_borderY, m_viewHeight, roomH, m_speedY);
    RebuildView();
    return;
  }
  // The flag is not cleared here, so later updates rebuild as well.
  if (m_viewSet) RebuildView();
}

namespace CameraManager {

Camera* Create() {
  auto* c = new Camera();
  // nextId lies past the ids in use, so appending keeps the list ascending, as FindIndex needs.
  c->m_id = g_Cameras.nextId++;
  g_Cameras.cameras.push_back(c);
  return c;
}

Camera* CreateFromView(const CameraViewEntry& v) {
  Camera* c = Create();
  c->m_viewX = static_cast<float>(v.x);
  c->m_viewY = static_cast<float>(v.y);
  c->m_viewWidth = static_cast<float>(v.width);
  c->m_viewHeight = static_cast<float>(v.height);
  c->m_speedX = static_cast<float>(v.hspeed);
  c->m_speedY = static_cast<float>(v.vspeed);
  c->m_borderX = static_cast<float>(v.hborder);
  c->m_borderY = static_cast<float>(v.vborder);
  c->m_angle = 0;
  c->m_target = v.object;
  c->Build2DView(c->m_viewX + c->m_viewWidth / 2.0f, c->m_viewY + c->m_viewHeight / 2.0f);
  return c;
}

Camera* CopyCamera(int32_t id) {
  Camera* from = GetCamera(id);
  if (from == nullptr) return nullptr;
  Camera* c = Create();
  // The assignment below copies m_id too; restoring the new one keeps ids unique and ascending.
  const int32_t newId = c->m_id;
  *c = *from;
  c->m_id = newId;
  return c;
}

int32_t FindIndex(int32_t id) {
  auto& list = g_Cameras.cameras;
  const int32_t count = static_cast<int32_t>(list.size());
  // Repeated lookups of one camera are answered here. Both the range and the id are tested because
  // Destroy may have shifted the list.
  if (g_Cameras.lastFound >= 0 && g_Cameras.lastFound < count && list[g_Cameras.lastFound]->m_id == id) {
    return g_Cameras.lastFound;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (list[i]->m_id == id) {
      g_Cameras.lastFound = i;
      return i;
    }
    if (list[i]->m_id > id) break;
  }
  return -1;
}

Camera* GetCamera(int32_t id) {
  const int32_t i = FindIndex(id);
  return i < 0 ? nullptr : g_Cameras.cameras[i];
}

void Destroy(int32_t id) {
  const int32_t i = FindIndex(id);
  if (i < 0) return;
  Camera* c = g_Cameras.cameras[i];
  // Must come before the delete, or active would point at freed memory.
  if (g_Cameras.active == c) g_Cameras.active = nullptr;
  delete c;
  g_Cameras.cameras.erase(g_Cameras.cameras.begin() + i);
}

Camera* GetActiveCamera() { return g_Cameras.active; }

void SetActiveCamera(int32_t id) {
  if (id == -1) {
    g_Cameras.active = nullptr;
    return;
  }
  if (Camera* c = GetCamera(id)) g_Cameras.active = c;
}

void CreateDummyInstance() {
  if (g_Cameras.dummy == nullptr) g_Cameras.dummy = new CInstance(0, 0, 0, -1, false);
}

void DestroyDummyInstance() {
  delete g_Cameras.dummy;
  g_Cameras.dummy = nullptr;
}

CInstance* DummyInstance() { return g_Cameras.dummy; }

void Clear() {
  for (Camera* c : g_Cameras.cameras) delete c;
  g_Cameras.cameras.clear();
  // Numbering starts again at 0, so ids held from before may come to name different cameras.
  g_Cameras.nextId = 0;
  g_Cameras.lastFound = 0;
  g_Cameras.active = nullptr;
  DestroyDummyInstance();  // owned: clearing the pointer alone would leak it
}

void Free() {
  Clear();
  g_Cameras.cameras.shrink_to_fit();
}

int32_t Count() { return static_cast<int32_t>(g_Cameras.cameras.size()); }

namespace {
// Id, then six matrices of 16 floats plus nine single floats (96 + 9 = 105), then six integers: 4
// + 420 + 24 = 448 bytes. The marker before each record is not counted.
constexpr int32_t kCameraRecordBytes = 4 + 105 * 4 + 6 * 4;

// k runs from 0 to 5. This order is part of the saved form, used by both writer and reader, so
// changing it would mix up matrices in existing saves.
float* Matrices(Camera* c, int32_t k) {
  float* const all[6] = {c->m_projection, c->m_view, c->m_viewProj, c->m_invProjection, c->m_invView,
                         c->m_invViewProj};
  return all[k];
}
}  // namespace

// ReadStaged must take the fields in this same order, and kCameraRecordBytes must follow any
// change.
void Serialise(IBuffer* b) {
  SavedField_Put(b, kBufferS32, static_cast<double>(g_Cameras.cameras.size()));
  for (Camera* c : g_Cameras.cameras) {
    SavedField_Put(b, kBufferS32, 1);
    SavedField_Put(b, kBufferS32, c->m_id);
    for (int32_t k = 0; k < 6; ++k) {
      for (int32_t i = 0; i < 16; ++i) SavedField_Put(b, kBufferF32, Matrices(c, k)[i]);
    }
    for (float v : {c->m_viewX, c->m_viewY, c->m_viewWidth, c->m_viewHeight, c->m_speedX, c->m_speedY, c->m_borderX,
                    c->m_borderY, c->m_angle}) {
      SavedField_Put(b, kBufferF32, v);
    }
    for (int32_t v : {c->m_target, c->m_beginScript, c->m_endScript, c->m_updateScript}) SavedField_Put(b, kBufferS32, v);
    SavedField_Put(b, kBufferS32, c->m_is2D ? 1 : 0);
    SavedField_Put(b, kBufferS32, c->m_viewSet ? 1 : 0);
  }
}

struct CameraStage {
  std::vector<Camera*> cameras;
};

void FreeStaged(CameraStage* stage) {
  if (stage == nullptr) return;
  for (Camera* c : stage->cameras) delete c;
  delete stage;
}

CameraStage* ReadStaged(IBuffer* b) {
  SavedFieldReader in{b};
  const int32_t count = in.Int();
  // Every slot takes at least its four-byte marker.
  if (!in.ok || count < 0 || int64_t{count} * 4 > in.Left()) return nullptr;
  auto* stage = new CameraStage();
  std::vector<Camera*>& staged = stage->cameras;
  // Each camera joins the list before its fields are read, so this also frees the one being
  // filled.
  auto refuse = [stage] {
    FreeStaged(stage);
    return nullptr;
  };
  for (int32_t n = 0; n < count; ++n) {
    const int32_t present = in.Int();
    if (!in.ok) return refuse();
    if (present == 0) continue;
    if (in.Left() < kCameraRecordBytes) return refuse();
    auto* c = new Camera();
    staged.push_back(c);
    c->m_id = in.Int();
    for (int32_t k = 0; k < 6; ++k) {
      for (int32_t i = 0; i < 16; ++i) Matrices(c, k)[i] = in.Float();
    }
    for (float* v : {&c->m_viewX, &c->m_viewY, &c->m_viewWidth, &c->m_viewHeight, &c->m_speedX, &c->m_speedY,
                     &c->m_borderX, &c->m_borderY, &c->m_angle}) {
      *v = in.Float();
    }
    for (int32_t* v : {&c->m_target, &c->m_beginScript, &c->m_endScript, &c->m_updateScript}) *v = in.Int();
    c->m_is2D = in.Int() != 0;
    c->m_viewSet = in.Int() != 0;
    if (!in.ok) return refuse();
    // New ids are drawn past the highest: it must leave room for them.
    if (c->m_id < -1 || c->m_id > INT32_MAX - 1 - count) return refuse();
    // Lookups stop at the first larger id: the saved ids must ascend.
    if (staged.size() > 1 && c->m_id != -1 && staged[staged.size() - 2]->m_id >= c->m_id) return refuse();
  }
  return stage;
}

void CommitStaged(CameraStage* stage) {
  if (stage == nullptr) return;
  // Moving the list out first means deleting the stage leaves its cameras alive.
  std::vector<Camera*> staged = std::move(stage->cameras);
  delete stage;
  for (Camera* c : g_Cameras.cameras) delete c;
  g_Cameras.cameras.clear();
  g_Cameras.active = nullptr;
  g_Cameras.lastFound = 0;
  // Cameras saved without an id take new ones after the rest, so the order stays ascending.
  std::stable_partition(staged.begin(), staged.end(), [](const Camera* c) { return c->m_id != -1; });
  int32_t highest = -1;
  for (Camera* c : staged) highest = std::max(highest, c->m_id);
  // With saved ids 2 and 5 and one camera without an id, that camera takes 6 and the next id is 7.
  // With no saved ids the counter carries on from its present value.
  if (highest >= 0) g_Cameras.nextId = highest + 1;
  for (Camera* c : staged) {
    if (c->m_id == -1) c->m_id = g_Cameras.nextId++;
    g_Cameras.cameras.push_back(c);
  }
}

bool Deserialise(IBuffer* b) {
  CameraStage* stage = ReadStaged(b);
  if (stage == nullptr) return false;
  CommitStaged(stage);
  return true;
}

int32_t NextId() { return g_Cameras.nextId; }

}  // namespace CameraManager

namespace {
}  // namespace

bool Camera_InverseViewProj(int32_t id, float m[16]) {
  Camera* c = CameraManager::GetCamera(id);
  if (c == nullptr) return false;
  c->GetInverseViewProjMatrix(m);
  return true;
}

bool Camera_ActiveIs2D() {
  Camera* c = CameraManager::GetActiveCamera();
  return c == nullptr || c->Is2D();
}

int32_t Camera_CreateDefault() {
  g_DefaultCamera = CameraManager::Create()->GetID();
  return g_DefaultCamera;
}

void Camera_InstallWorldSlots() {
  g_World.viewCameraInverseViewProj = &Camera_InverseViewProj;
  g_World.activeCameraIs2D = &Camera_ActiveIs2D;
}
