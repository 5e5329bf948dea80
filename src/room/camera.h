// Cameras: what a view shows (view and projection matrices, the room rectangle, following) and the
// one manager that owns them, hands out ascending ids and keeps the active camera and the helper
// instance camera scripts run in. Matrices are row-major, used with row vectors.
#pragma once
#include <cstdint>

class CInstance;
class IBuffer;

class Camera {
 public:
  int32_t GetID() const { return m_id; }
  void SetViewX(float v) { m_viewX = v; }
  float GetViewX() const { return m_viewX; }
  void SetViewY(float v) { m_viewY = v; }
  float GetViewY() const { return m_viewY; }
  void SetViewWidth(float v) { m_viewWidth = v; }
  float GetViewWidth() const { return m_viewWidth; }
  void SetViewHeight(float v) { m_viewHeight = v; }
  float GetViewHeight() const { return m_viewHeight; }
  void SetViewAngle(float v) { m_angle = v; }
  bool GetViewSetFlag() const { return m_viewSet; }
  bool Is2D() const { return m_is2D; }
  void GetViewProjMatrix(float out[16]) const;
  void GetInverseViewProjMatrix(float out[16]) const;

  void SetViewMatrix(const float m[16]);
  void SetProjectionMatrix(const float m[16]);
  void Build2DView(float cx, float cy);
  void Build3DView(float cx, float cy);
  // Rebuilds for the stored rectangle: 3-D when the projection has perspective.
  void RebuildView();
  bool HasPerspective() const { return m_projection[11] != 0.0f; }

  void Apply();
  void RunUpdate();
  void CallBeginScript();
  void CallEndScript();

  int32_t m_id = -1;
  float m_projection[16];
  float m_view[16];
  float m_viewProj[16];
  float m_invProjection[16];
  float m_invView[16];
  float m_invViewProj[16];
  float m_viewX = 0, m_viewY = 0, m_viewWidth = 0, m_viewHeight = 0;
  float m_speedX = 0, m_speedY = 0;
  float m_borderX = 0, m_borderY = 0;
  float m_angle = 0;
  int32_t m_target = -1;
  int32_t m_beginScript = -1, m_endScript = -1, m_updateScript = -1;
  bool m_is2D = true;
  bool m_viewSet = false;

  Camera();

 private:
  void Recompute();
  void RunScript(int32_t script);
};

// A view record of the room chunk as the manager reads it.
struct CameraViewEntry {
  int32_t x, y, width, height;
  int32_t hborder, vborder, hspeed, vspeed;
  int32_t object;
};

namespace CameraManager {
Camera* Create();
Camera* CreateFromView(const CameraViewEntry& view);
Camera* CopyCamera(int32_t id);
int32_t FindIndex(int32_t id);
Camera* GetCamera(int32_t id);
void Destroy(int32_t id);
Camera* GetActiveCamera();
void SetActiveCamera(int32_t id);
void CreateDummyInstance();
void DestroyDummyInstance();
CInstance* DummyInstance();
void Clear();
void Free();
int32_t Count();
int32_t NextId();
// Every camera in the saved-game form: the count, then per slot 1 and the camera's record.
void Serialise(IBuffer* buffer);
// Reads the cameras of a saved game into a staging list first and replaces the manager's cameras
// only when all of them were read; saved ids are kept and the next id goes past the highest, so
// ids stay ascending. False (nothing changed) for a count or record the data cannot hold.
bool Deserialise(IBuffer* buffer);
// The same in two halves for a whole saved game: the cameras read (null when damaged), then made
// the manager's. Commit and Free take the stage over.
struct CameraStage;
CameraStage* ReadStaged(IBuffer* buffer);
void CommitStaged(CameraStage* stage);
void FreeStaged(CameraStage* stage);
}  // namespace CameraManager

// The camera the room drawing uses for views without their own; -1 none.
extern int32_t g_DefaultCamera;
// Makes the default camera (once the archive's rooms are read) and answers its id.
int32_t Camera_CreateDefault();

// Fills the world table's camera slots and registers the camera and view builtins.
void Camera_InstallWorldSlots();
void Camera_RegisterFunctions();
// The camera's inverse view-projection matrix (row-vector convention, 16 floats), after running
// its update when it asks for one; false when there is no such camera.
bool Camera_InverseViewProj(int32_t id, float m[16]);
// Whether the active camera draws in 2-D (yes without one).
bool Camera_ActiveIs2D();
