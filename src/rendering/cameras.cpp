/*
 * Keeps the cameras, derives their matrices and feeds them to the graphics device. Scripts and
 * views change a camera's rectangle or matrices; Update turns the rectangle into matrices, and
 * Apply sends those to the device. Every matrix change goes through SetViewMatrix or
 * SetProjMatrix, which keep the product and inverses in step. The manager owns its cameras and
 * finds them by id, relying on ascending order. Loading has two stages: Deserialise fills a
 * separate list, and ApplyLoaded swaps it in, so a bad save leaves the running cameras intact.
 */
#include "rendering/cameras.h"

#include <cmath>
#include <cstring>

#include "library/saved_records.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/render_target.h"
#include "rendering/rendering_services.h"
#include "rendering/window_mapping.h"

int32_t Camera_DefaultId = -1;

namespace {

SCameraWorldHooks WorldHooks;

// The inverse, or the matrix itself when it has none.
void InverseOf(float* out, const float* m) {
  // Matrix_Invert works in place, so it is given a copy and the source stays unchanged.
  std::memcpy(out, m, 16 * sizeof(float));
  Matrix_Invert(out);
}

void InvokeScript(int32_t script, int32_t cameraId) {
  if (script != -1 && WorldHooks.runScript) WorldHooks.runScript(script, cameraId);
}

}  // namespace

void Camera_SetWorldHooks(const SCameraWorldHooks& hooks) { WorldHooks = hooks; }

// Works in three steps: the position the target asks for, the room limits, then the speed limit.
// With position 0, size 640, border 100, target 600, room 2000 and speed 5, the target's far edge
// 700 passes 640, so 60 is wanted, and the speed cuts that to 5.
float Camera_FollowAxis(float position, float target, float size, float border, float speed, float roomSize) {
  const float t = std::floor(target);
  float next = position;
  if (2 * border >= size) next = t - size / 2;
  else if (t - border < position) next = t - border;
  else if (t + border > position + size) next = t + border - size;
  if (next < 0) next = 0;
  // Tested after the lower limit, so it wins when the view is larger than the room: size 640 in a
  // room of 300 gives -340.
  if (next + size > roomSize) next = roomSize - size;
  // Applied last, so a view that starts outside the room moves back in at its speed instead of
  // jumping: from -50 with speed 5 it goes to -45.
  if (speed >= 0) {
    if (next < position - speed) next = position - speed;
    else if (next > position + speed) next = position + speed;
  }
  return next;
}

CCamera::CCamera() {
  Matrix_Identity(m_proj);
  Matrix_Identity(m_view);
  Matrix_Identity(m_invProj);
  Matrix_Identity(m_invView);
  // The product and its inverse stay zero until a setter runs. Apply on such a camera therefore
  // gets a 0 x 0 area at (0, 0).
  std::memset(m_viewProj, 0, sizeof m_viewProj);
  std::memset(m_invViewProj, 0, sizeof m_invViewProj);
}

namespace {

// Must run after either matrix changes, as it reads both. The 2D flag needs exact zeros in the
// terms that would mix the axes or make w depend on depth, and a view whose depth does not depend
// on x or y.
void Derive(CCamera& c) {
  Matrix_Multiply(c.m_viewProj, c.m_view, c.m_proj);
  InverseOf(c.m_invViewProj, c.m_viewProj);
  const float* p = c.m_proj;
  c.m_ortho2D = p[1] == 0 && p[2] == 0 && p[4] == 0 && p[6] == 0 && p[8] == 0 && p[9] == 0 && p[11] == 0 &&
                c.m_view[2] == 0 && c.m_view[6] == 0;
}

}  // namespace

void CCamera::SetViewMatrix(const float* matrix) {
  std::memcpy(m_view, matrix, sizeof m_view);
  InverseOf(m_invView, m_view);
  Derive(*this);
}

void CCamera::SetProjMatrix(const float* matrix) {
  std::memcpy(m_proj, matrix, sizeof m_proj);
  InverseOf(m_invProj, m_proj);
  Derive(*this);
}

// The angle turns the up vector, not the eye: 0 degrees gives (0, 1, 0) and 90 gives (-1, 0, 0).
// Halfway through, the product pairs the new view with the old projection; the second setter puts
// that right.
void CCamera::Build2DOrtho(float cx, float cy) {
  const float a = m_angle * kDegToRad;
  const float eye[3] = {cx, cy, -16000.0f}, target[3] = {cx, cy, 0}, up[3] = {std::sin(-a), std::cos(-a), 0};
  float view[16], proj[16];
  Matrix_BuildLookAt(view, eye, target, up);
  SetViewMatrix(view);
  Matrix_BuildOrtho(proj, m_viewWidth, m_viewHeight, 1.0f, 32000.0f);
  SetProjMatrix(proj);
}

void CCamera::Build2DPerspective(float cx, float cy) {
  const float a = m_angle * kDegToRad;
  const float eye[3] = {cx, cy, -m_viewWidth}, target[3] = {cx, cy, 0}, up[3] = {std::sin(-a), std::cos(-a), 0};
  float view[16], proj[16];
  Matrix_BuildLookAt(view, eye, target, up);
  SetViewMatrix(view);
  // The test avoids dividing by a zero width. A 640 x 480 view passes -0.75.
  Matrix_BuildPerspective(proj, 1.0f, m_viewWidth != 0 ? -m_viewHeight / m_viewWidth : 0.0f, 1.0f, 32000.0f);
  SetProjMatrix(proj);
}

void CCamera::Apply() {
  float area[5];
  // Element 11 makes w depend on depth, so 0 here means no perspective and the shown rectangle can
  // be recovered from the matrices.
  if (m_proj[11] == 0) {
    const float cx = m_invView[12], cy = m_invView[13];
    const float* m = m_invViewProj;
    // Clip space runs from -1 to 1, two units, so twice a row of the inverse is the world vector
    // across the whole view and its length is the width or height. A row starting with 320 gives a
    // width of 640.
    const float r0[3] = {2 * m[0], 2 * m[1], 2 * m[2]}, r1[3] = {2 * m[4], 2 * m[5], 2 * m[6]};
    const float l0 = r0[0] * r0[0] + r0[1] * r0[1] + r0[2] * r0[2];
    const float l1 = r1[0] * r1[0] + r1[1] * r1[1] + r1[2] * r1[2];
    const float w = l0 > 0 ? std::sqrt(l0) : 0.0f, h = l1 > 0 ? std::sqrt(l1) : 0.0f;
    // Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp.
    float angle = h > 0 ? std::acos(std::fmax(-1.0f, std::fmin(1.0f, r1[1] / h))) : 0.0f;
    // acos covers only half a turn; the sign of x picks the other half.
    if (r1[0] < 0) angle = 6.2831855f - angle;
    area[0] = cx - w / 2, area[1] = cy - h / 2, area[2] = w, area[3] = h, area[4] = angle * 57.295776f;
  } else {
    int32_t rw = 1, rh = 1;
    if (!Window_GetRoomSize(&rw, &rh)) rw = rh = 1;
    area[0] = area[1] = 0, area[2] = float(rw), area[3] = float(rh), area[4] = 0;
  }
  std::memcpy(GraphicsDevice.viewArea, area, sizeof area);
  GR_SetVisibleRect(area[0], area[1], area[2], area[3], area[4]);
  float proj[16];
  std::memcpy(proj, m_proj, sizeof proj);
  // Flips y by negating column 1, in a copy, so m_proj and its inverses keep the values scripts
  // read.
  if (RenderTarget_VerticalSign != -1)
    for (int32_t i = 1; i < 16; i += 4) proj[i] = -proj[i];
  GR_SetMatrices(nullptr, m_view, proj);
}

void CCamera::Update() {
  // An update script replaces the built-in behaviour entirely: neither following nor re-centring
  // happens.
  if (m_updateScript != -1) {
    InvokeScript(m_updateScript, m_id);
    return;
  }
  if (m_target < 0) {
    // Without a target only a view-based camera is rebuilt, so matrices set by a script on any
    // other camera survive.
    if (!m_viewBased) return;
    if (m_proj[11] == 0) Build2DOrtho(m_viewX + m_viewWidth / 2, m_viewY + m_viewHeight / 2);
    else Build2DPerspective(m_viewX + m_viewWidth / 2, m_viewY + m_viewHeight / 2);
    return;
  }
  float tx = 0, ty = 0;
  // When the target has no position the view stays where it was.
  if (!WorldHooks.targetPosition || !WorldHooks.targetPosition(m_target, &tx, &ty)) return;
  const float w = m_viewWidth, h = m_viewHeight;
  int32_t roomW = 0, roomH = 0;
  Window_GetRoomSize(&roomW, &roomH);
  m_viewX = Camera_FollowAxis(m_viewX, tx, w, m_borderX, m_speedX, float(roomW));
  m_viewY = Camera_FollowAxis(m_viewY, ty, h, m_borderY, m_speedY, float(roomH));
  if (m_proj[11] == 0) Build2DOrtho(m_viewX + w / 2, m_viewY + h / 2);
  else Build2DPerspective(m_viewX + w / 2, m_viewY + h / 2);
}

void CCamera::RunBeginScript() const { InvokeScript(m_beginScript, m_id); }
void CCamera::RunEndScript() const { InvokeScript(m_endScript, m_id); }

// The record is 4 bytes of id, 384 of matrices, 36 of floats, 16 of integers and 8 of flags, 448
// in all. Deserialise must read the same order.
void CCamera::Serialise(IBuffer* buffer) const {
  Saved_WriteS32(buffer, m_id);
  for (const float* m : {m_proj, m_view, m_viewProj, m_invProj, m_invView, m_invViewProj})
    for (int32_t i = 0; i < 16; ++i) Saved_WriteF32(buffer, m[i]);
  for (float f : {m_viewX, m_viewY, m_viewWidth, m_viewHeight, m_speedX, m_speedY, m_borderX, m_borderY, m_angle})
    Saved_WriteF32(buffer, f);
  for (int32_t v : {m_target, m_beginScript, m_endScript, m_updateScript}) Saved_WriteS32(buffer, v);
  Saved_WriteS32(buffer, m_ortho2D ? 1 : 0);
  Saved_WriteS32(buffer, m_viewBased ? 1 : 0);
}

bool CCamera::Deserialise(IBuffer* buffer) {
  SSavedReader r{buffer};
  m_id = r.S32();
  for (float* m : {m_proj, m_view, m_viewProj, m_invProj, m_invView, m_invViewProj})
    for (int32_t i = 0; i < 16; ++i) m[i] = r.F32();
  for (float* f : {&m_viewX, &m_viewY, &m_viewWidth, &m_viewHeight, &m_speedX, &m_speedY, &m_borderX, &m_borderY,
                   &m_angle})
    *f = r.F32();
  for (int32_t* v : {&m_target, &m_beginScript, &m_endScript, &m_updateScript}) *v = r.S32();
  m_ortho2D = r.Flag();
  m_viewBased = r.Flag();
  return r.ok;
}

CCameraManager* CCameraManager::Get() {
  static CCameraManager manager;
  return &manager;
}

CCameraManager::~CCameraManager() {
  Clear();
  // Cameras read but never applied are not in m_cameras, so Clear does not free them.
  for (CCamera* c : m_loaded) delete c;
}

CCamera* CCameraManager::CreateCamera() {
  auto* camera = new CCamera;
  // Ids only grow, so appending keeps the list in the order FindCamera needs.
  camera->m_id = m_nextId++;
  m_cameras.push_back(camera);
  return camera;
}

CCamera* CCameraManager::FindCamera(int32_t id) {
  const int32_t count = Count();
  // Tries the index of the last hit first. The range and id are checked because the list may have
  // changed since.
  if (m_cache >= 0 && m_cache < count && m_cameras[m_cache]->m_id == id) return m_cameras[m_cache];
  for (int32_t i = 0; i < count; ++i) {
    const int32_t have = m_cameras[i]->m_id;
    if (have > id) return nullptr;
    if (have == id) {
      m_cache = i;
      return m_cameras[i];
    }
  }
  return nullptr;
}

void CCameraManager::SetActiveCamera(int32_t id) {
  if (id == -1) {
    m_active = nullptr;
    return;
  }
  if (CCamera* c = FindCamera(id)) m_active = c;
}

void CCameraManager::DestroyCamera(int32_t id) {
  CCamera* c = FindCamera(id);
  if (!c) return;
  // Must happen before the delete, or m_active would point at freed memory.
  if (c == m_active) m_active = nullptr;
  for (size_t i = 0; i < m_cameras.size(); ++i)
    if (m_cameras[i] == c) {
      m_cameras.erase(m_cameras.begin() + int64_t(i));
      break;
    }
  delete c;
  m_cache = 0;
}

CCamera* CCameraManager::CloneCamera(int32_t id) {
  CCamera* source = FindCamera(id);
  if (!source) return nullptr;
  const CCamera copy = *source;
  CCamera* c = CreateCamera();
  c->m_viewX = copy.m_viewX, c->m_viewY = copy.m_viewY;
  c->m_viewWidth = copy.m_viewWidth, c->m_viewHeight = copy.m_viewHeight;
  c->m_speedX = copy.m_speedX, c->m_speedY = copy.m_speedY;
  c->m_borderX = copy.m_borderX, c->m_borderY = copy.m_borderY;
  c->m_angle = copy.m_angle;
  c->m_target = copy.m_target;
  c->m_beginScript = copy.m_beginScript, c->m_endScript = copy.m_endScript, c->m_updateScript = copy.m_updateScript;
  // The setters recompute the product and inverses rather than copying them. m_viewBased is not
  // carried over.
  c->SetViewMatrix(copy.m_view);
  c->SetProjMatrix(copy.m_proj);
  return c;
}

CCamera* CCameraManager::CreateFromView(float x, float y, float width, float height, float speedX, float speedY,
                                        float borderX, float borderY, int32_t target) {
  CCamera* c = CreateCamera();
  c->m_viewX = x, c->m_viewY = y, c->m_viewWidth = width, c->m_viewHeight = height;
  c->m_speedX = speedX, c->m_speedY = speedY, c->m_borderX = borderX, c->m_borderY = borderY;
  c->m_target = target;
  c->Build2DOrtho(x + width / 2, y + height / 2);
  return c;
}

void CCameraManager::Clear() {
  for (CCamera* c : m_cameras) delete c;
  m_cameras.clear();
  m_nextId = 0;
  m_cache = 0;
  m_active = nullptr;
}

void CCameraManager::Serialise(IBuffer* buffer) {
  Saved_WriteS32(buffer, Count());
  for (CCamera* c : m_cameras) {
    Saved_WriteS32(buffer, 1);
    c->Serialise(buffer);
  }
}

int32_t CCameraManager::Deserialise(IBuffer* buffer) {
  for (CCamera* c : m_loaded) delete c;
  m_loaded.clear();
  SSavedReader r{buffer};
  const int32_t entries = r.Count(4);
  for (int32_t i = 0; i < entries && r.ok; ++i) {
    if (!r.Flag()) continue;
    auto* c = new CCamera;
    // Listed before it is read, so a camera whose record fails is still freed later.
    m_loaded.push_back(c);
    // The camera reads with its own reader, so its failure has to be passed on to r to stop the
    // loop.
    if (!c->Deserialise(buffer)) r.Fail();
  }
  return r.ok ? 1 : 0;
}

void CCameraManager::ApplyLoaded() {
  for (CCamera* c : m_cameras) delete c;
  m_cameras.clear();
  m_active = nullptr;
  m_cache = 0;
  for (CCamera* c : m_loaded) {
    // An id of -1 means none was saved, so the camera takes the next free one. The counter is not
    // reset first: at 2, loading ids 0 and 4 moves it to 5.
    if (c->m_id == -1) c->m_id = m_nextId++;
    // Loaded ids stay unique for cameras made later.
    if (c->m_id >= m_nextId) m_nextId = c->m_id + 1;
    m_cameras.push_back(c);
  }
  // Ownership has passed to m_cameras; leaving the pointers here would free them twice.
  m_loaded.clear();
}

void CameraManager_Clear() { CCameraManager::Get()->Clear(); }
