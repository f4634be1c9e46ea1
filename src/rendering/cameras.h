// Cameras: a view and a projection matrix with their product and inverses,
// the rectangle they show, a target to follow and three optional scripts.
// The manager keeps every camera in one list ordered by id and knows the
// active camera (the one being drawn) and the default camera. Matrices follow
// rendering/matrices.h. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class IBuffer;

class CCamera {
 public:
  int32_t m_id = 0;
  float m_proj[16];
  float m_view[16];
  float m_viewProj[16];
  float m_invProj[16];
  float m_invView[16];
  float m_invViewProj[16];
  float m_viewX = 0, m_viewY = 0, m_viewWidth = 0, m_viewHeight = 0;
  float m_speedX = 0, m_speedY = 0;
  float m_borderX = 0, m_borderY = 0;
  float m_angle = 0;
  int32_t m_target = -1;
  int32_t m_beginScript = -1, m_endScript = -1, m_updateScript = -1;
  bool m_ortho2D = true;
  bool m_viewBased = false;

  CCamera();
  int32_t GetID() const { return m_id; }
  // Store the matrix and its inverse, then the product, its inverse and the 2D flag.
  void SetViewMatrix(const float* matrix);
  void SetProjMatrix(const float* matrix);
  bool IsOrtho2D() const { return m_ortho2D; }
  bool IsViewBased() const { return m_viewBased; }
  // Look-at from (cx, cy, -16000) with an orthographic projection of the view size.
  void Build2DOrtho(float cx, float cy);
  // Look-at from (cx, cy, -view width) with a perspective projection.
  void Build2DPerspective(float cx, float cy);
  // Makes the camera current: the device's visible area and matrices.
  void Apply();
  // Once per step: the update script, or following the target, or re-centring.
  void Update();
  void RunBeginScript() const;
  void RunEndScript() const;
  // The 448-byte record of saved games, and its reading (flags as booleans).
  void Serialise(IBuffer* buffer) const;
  bool Deserialise(IBuffer* buffer);
};

class CCameraManager {
 public:
  static CCameraManager* Get();
  CCamera* CreateCamera();
  // The camera of that id, or null.
  CCamera* FindCamera(int32_t id);
  CCamera* GetActiveCamera() const { return m_active; }
  // -1: none; an unknown id leaves the active camera as it was.
  void SetActiveCamera(int32_t id);
  void DestroyCamera(int32_t id);
  // A new camera copying the rectangle, speeds, borders, angle, target, scripts and matrices.
  CCamera* CloneCamera(int32_t id);
  // A camera showing a room view's rectangle, following its target; centred matrices.
  CCamera* CreateFromView(float x, float y, float width, float height, float speedX, float speedY,
                          float borderX, float borderY, int32_t target);
  // Frees every camera; the next camera made gets id 0.
  void Clear();
  int32_t Count() const { return int32_t(m_cameras.size()); }
  int32_t NextId() const { return m_nextId; }

  // The entry count, then per entry a presence flag and the camera record.
  void Serialise(IBuffer* buffer);
  // Reads the block without changing the cameras: 1 when it is whole. Apply with ApplyLoaded.
  int32_t Deserialise(IBuffer* buffer);
  // Destroys every camera and takes the ones the last Deserialise read; the
  // id counter moves past the loaded ids.
  void ApplyLoaded();

  ~CCameraManager();

 private:
  std::vector<CCamera*> m_cameras;
  std::vector<CCamera*> m_loaded;
  CCamera* m_active = nullptr;
  int32_t m_nextId = 0;
  int32_t m_cache = 0;
};

// The default camera id (-1 at start).
extern int32_t Camera_DefaultId;

// One axis of following a target: the new view position. The target keeps
// border from the edges (a border of half the view or more centres it); the
// view stays inside the room (a view larger than the room ends negative);
// a speed of 0 or more limits the move.
float Camera_FollowAxis(float position, float target, float size, float border, float speed, float roomSize);

// What cameras need of the world: the position of a follow target (an object
// index takes its first live instance, an id above 99999 that instance;
// false when none), and running a camera script with the camera id as the
// event object. Unset: no target is found and no script runs.
struct SCameraWorldHooks {
  bool (*targetPosition)(int32_t target, float* x, float* y) = nullptr;
  void (*runScript)(int32_t script, int32_t cameraId) = nullptr;
};
void Camera_SetWorldHooks(const SCameraWorldHooks& hooks);
