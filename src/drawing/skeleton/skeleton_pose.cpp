/*
 * Builds bones and slots from setup data, turns their local values into world matrices, and
 * gathers the bounding-box polygons that result. Bones are linked to parents by index, so the data
 * must list a parent before its children. Callers change local values, then run the skeleton's
 * world update, which walks the bones in that same order. Bounds are computed from those matrices
 * and so must be updated afterwards. The y direction is one flag shared by all skeletons and read
 * at each world update.
 */
#include "drawing/skeleton/skeleton_pose.h"

#include <algorithm>
#include <cmath>

namespace skeleton {
namespace {

// A change here shows in a skeleton only at its next UpdateWorldTransform; matrices already
// computed keep the old direction.
bool g_YDown = false;

// Zero counts as positive, so the world signs are 1 or -1 even for a bone scaled to nothing.
float Sign(float v) { return v < 0 ? -1.0f : 1.0f; }

}  // namespace

void Skeleton_SetYDown(bool down) { g_YDown = down; }
bool Skeleton_YDown() { return g_YDown; }

// ---- Bones -------------------------------------------------------------------

void Bone::SetToSetupPose() {
  x = m_data.x;
  y = m_data.y;
  rotation = m_data.rotation;
  scaleX = m_data.scaleX;
  scaleY = m_data.scaleY;
}

void Bone::UpdateWorldTransform(const Skeleton& skeleton) {
  appliedRotation = rotation;
  const float cosine = std::cos(rotation * kDegrees), sine = std::sin(rotation * kDegrees);
  // Rotation times scale, with (la, lc) the bone's x axis and (lb, ld) its y axis. Rotation 90
  // with scaleX 2 gives about (0, 2): the x axis turned onto y at double length.
  const float la = cosine * scaleX, lb = -sine * scaleY, lc = sine * scaleX, ld = cosine * scaleY;
  // The inequality works as an exclusive or: flipY and a downward y axis cancel out, and either
  // one alone mirrors y.
  const float fx = skeleton.flipX ? -1.0f : 1.0f, fy = (skeleton.flipY != g_YDown) ? -1.0f : 1.0f;
  if (!m_parent) {
    a = la * fx;
    b = lb * fx;
    c = lc * fy;
    d = ld * fy;
    worldX = x * fx + skeleton.x;
    worldY = y * fy + skeleton.y;
    worldSignX = fx * Sign(scaleX);
    worldSignY = fy * Sign(scaleY);
    return;
  }
  const Bone& p = *m_parent;
  // The position goes through the parent's full matrix even when rotation or scale is not
  // inherited; the two switches below alter the axes alone.
  worldX = p.a * x + p.b * y + p.worldX;
  worldY = p.c * x + p.d * y + p.worldY;
  worldSignX = p.worldSignX * Sign(scaleX);
  worldSignY = p.worldSignY * Sign(scaleY);
  float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
  if (!m_data.inheritRotation) {  // the parent's scale and the flips, no turn
    // The length of each parent axis is its scale. A parent x axis of (0, 2) gives sx = 2 and
    // becomes (2 * fx, 0), so the size stays and the turn goes.
    const float sx = std::sqrt(pa * pa + pc * pc), sy = std::sqrt(pb * pb + pd * pd);
    pa = sx * fx;
    pb = 0;
    pc = 0;
    pd = sy * fy;
  }
  if (!m_data.inheritScale) {  // the parent's turn and the flips, unit scale
    // This works on the result of the block above, so with both switches off only the flips
    // remain. An axis of zero length is left at zero, since dividing by it would spoil the matrix.
    const float sx = std::sqrt(pa * pa + pc * pc), sy = std::sqrt(pb * pb + pd * pd);
    if (sx > 0) pa /= sx, pc /= sx;
    if (sy > 0) pb /= sy, pd /= sy;
  }
  a = pa * la + pb * lc;
  b = pa * lb + pb * ld;
  c = pc * la + pd * lc;
  d = pc * lb + pd * ld;
}

float Bone::WorldRotationX() const { return std::atan2(c, a) / kDegrees; }
// Measures the direction of the y axis, so an unrotated, unflipped bone gives 90 here and 0 for
// WorldRotationX.
float Bone::WorldRotationY() const { return std::atan2(d, b) / kDegrees; }
// A length has no sign, so mirroring is lost here; worldSignX and worldSignY carry it.
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

// ---- Skeletons -----------------------------------------------------------------

Skeleton::Skeleton(const SkeletonData& data) : m_data(data) {
  m_bones.reserve(data.bones.size());
  for (const auto& bone : data.bones) {
    // The parent must already be in m_bones, so its index has to be lower than the child's. The
    // bones are held by pointer, which keeps their addresses fixed for children and slots.
    Bone* parent = bone->parent >= 0 ? m_bones[size_t(bone->parent)].get() : nullptr;
    m_bones.push_back(std::make_unique<Bone>(*bone, parent));
  }
  for (const auto& slot : data.slots) {
    m_slots.push_back(std::make_unique<Slot>(*slot, *m_bones[size_t(slot->bone)]));
    m_drawOrder.push_back(m_slots.back().get());
  }
  // No skin is set yet, so the setup attachments come from the default skin. World matrices keep
  // their initial values until the first UpdateWorldTransform.
  SetSlotsToSetupPose();
}

void Skeleton::UpdateWorldTransform() {
  // Parents come first in the list, so each child reads a matrix already renewed in this pass.
  for (auto& bone : m_bones) bone->UpdateWorldTransform(*this);
}

void Skeleton::SetToSetupPose() {
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
  for (auto& bone : m_bones) bone->SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
  m_drawOrder.clear();
  for (size_t i = 0; i < m_slots.size(); ++i) {
    Slot& slot = *m_slots[i];
    const SlotData& data = slot.Data();
    slot.r = data.r;
    slot.g = data.g;
    slot.b = data.b;
    slot.a = data.a;
    // A name found in neither the skin nor the default skin leaves the slot empty.
    slot.attachment = data.attachmentName.empty() ? nullptr : GetAttachment(int32_t(i), data.attachmentName);
    m_drawOrder.push_back(&slot);
  }
}

bool Skeleton::SetSkin(const std::string& name) {
  Skin* skin = m_data.FindSkin(name);
  if (!skin) return false;
  SetSkin(skin);
  return true;
}

void Skeleton::SetSkin(Skin* skin) {
  if (skin) {
    for (size_t i = 0; i < m_slots.size(); ++i) {
      Slot& slot = *m_slots[i];
      // m_skin is still the old skin here, which is why it is assigned last. Whatever a slot shows
      // is looked up by name, and a slot keeps its attachment when the new skin has none of that
      // name. A null skin changes no slot.
      if (m_skin) {
        if (slot.attachment)
          if (Attachment* a = skin->GetAttachment(int32_t(i), slot.attachment->name)) slot.attachment = a;
      } else if (!slot.Data().attachmentName.empty()) {
        if (Attachment* a = skin->GetAttachment(int32_t(i), slot.Data().attachmentName)) slot.attachment = a;
      }
    }
  }
  m_skin = skin;
}

Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const {
  if (m_skin)
    if (Attachment* a = m_skin->GetAttachment(slot, name)) return a;
  return m_data.defaultSkin ? m_data.defaultSkin->GetAttachment(slot, name) : nullptr;
}

bool Skeleton::SetAttachment(const std::string& slotName, const std::string& name) {
  const int32_t index = FindSlotIndex(slotName);
  if (index < 0) return false;
  if (name.empty()) {
    m_slots[size_t(index)]->attachment = nullptr;
    return true;
  }
  Attachment* attachment = GetAttachment(index, name);
  if (!attachment) return false;
  m_slots[size_t(index)]->attachment = attachment;
  return true;
}

Bone* Skeleton::FindBone(const std::string& name) const {
  for (const auto& bone : m_bones)
    if (bone->Data().name == name) return bone.get();
  return nullptr;
}

Slot* Skeleton::FindSlot(const std::string& name) const {
  const int32_t index = FindSlotIndex(name);
  return index < 0 ? nullptr : m_slots[size_t(index)].get();
}

int32_t Skeleton::FindSlotIndex(const std::string& name) const {
  for (size_t i = 0; i < m_slots.size(); ++i)
    if (m_slots[i]->Data().name == name) return int32_t(i);
  return -1;
}

// ---- Bounds ----------------------------------------------------------------------

void SkeletonBounds::Update(const Skeleton& skeleton, bool updateBox) {
  // The three lists share one index, so they are cleared and filled together.
  m_boxes.clear();
  m_names.clear();
  m_polygons.clear();
  for (const auto& slot : skeleton.Slots()) {
    const Attachment* attachment = slot->attachment;
    if (!attachment || attachment->type != AttachmentType::kBoundingBox) continue;
    const auto* box = static_cast<const BoundingBoxAttachment*>(attachment);
    m_boxes.push_back(box);
    m_names.push_back(box->name);
    // The length counts floats, two for each vertex. The buffer is sized first because the next
    // call receives a bare pointer.
    m_polygons.emplace_back(size_t(box->worldVerticesLength), 0.0f);
    box->ComputeWorldVertices(skeleton, *slot, m_polygons.back().data());
  }
  // Without updateBox the box keeps the values of an earlier update, which may belong to another
  // pose.
  if (!updateBox) return;
  minX = minY = 3.4e38f;
  maxX = maxY = -3.4e38f;
  bool any = false;
  for (const auto& polygon : m_polygons) {
    for (size_t i = 0; i + 1 < polygon.size(); i += 2) {
      minX = std::min(minX, polygon[i]);
      maxX = std::max(maxX, polygon[i]);
      minY = std::min(minY, polygon[i + 1]);
      maxY = std::max(maxY, polygon[i + 1]);
      any = true;
    }
  }
  if (!any) minX = minY = maxX = maxY = 0;
}

bool SkeletonBounds::PolygonContainsPoint(const std::vector<float>& polygon, float x, float y) {
  const size_t n = polygon.size() / 2;
  bool inside = false;
  // j trails i by one and starts at the last vertex, so the closing edge is tested too.
  for (size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
    const float xi = polygon[2 * i], yi = polygon[2 * i + 1], xj = polygon[2 * j], yj = polygon[2 * j + 1];
    // Treating one end as strictly below counts a shared vertex once and rejects level edges, so
    // yj - yi is not zero in the division. For a square from 0 to 10 and the point (5, 5), only
    // the edge at x = 10 lies to the right: one crossing, inside.
    if ((yi < y) != (yj < y) && x < xi + (y - yi) / (yj - yi) * (xj - xi)) inside = !inside;
  }
  return inside;
}

bool SkeletonBounds::PolygonIntersectsSegment(const std::vector<float>& polygon, float x1, float y1, float x2,
                                              float y2) {
  const size_t n = polygon.size() / 2;
  const float dx = x2 - x1, dy = y2 - y1;
  for (size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
    const float x3 = polygon[2 * j], y3 = polygon[2 * j + 1], x4 = polygon[2 * i], y4 = polygon[2 * i + 1];
    const float ex = x4 - x3, ey = y4 - y3;
    const float denominator = dx * ey - dy * ex;
    if (denominator == 0) continue;  // parallel
    // t is the place along the segment and u the place along the edge; they meet when both lie in
    // 0 to 1. A segment (0,0)-(10,0) and an edge (5,-5)-(5,5) give a denominator of 100 and t = u
    // = 0.5.
    const float t = ((x3 - x1) * ey - (y3 - y1) * ex) / denominator;
    const float u = ((x3 - x1) * dy - (y3 - y1) * dx) / denominator;
    if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return true;
  }
  return false;
}

int32_t SkeletonBounds::ContainsPoint(float x, float y) const {
  for (size_t i = 0; i < m_polygons.size(); ++i)
    if (PolygonContainsPoint(m_polygons[i], x, y)) return int32_t(i);
  return -1;
}

int32_t SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
  for (size_t i = 0; i < m_polygons.size(); ++i)
    if (PolygonIntersectsSegment(m_polygons[i], x1, y1, x2, y2)) return int32_t(i);
  return -1;
}

}  // namespace skeleton
