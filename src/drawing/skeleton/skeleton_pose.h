// A posable skeleton over shared skeleton data: bones with their local and
// world transforms, slots with their colour and attachment, a skin, the
// draw order; and the bounding-box polygons of a posed skeleton.
//
// World transforms: each bone's matrix (a b; c d) and position are its
// parent's applied to its local rotation, scale and position; the root bone
// sits at the skeleton's position, its axes mirrored by the skeleton's flips
// and, with the y axis pointing down (Skeleton_SetYDown), its y mirrored once
// more. Angles are degrees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drawing/skeleton/skeleton_data.h"

namespace skeleton {

// The one y-axis switch of every skeleton: down when set (the default is up).
void Skeleton_SetYDown(bool down);
bool Skeleton_YDown();

class Bone {
 public:
  Bone(const BoneData& data, Bone* parent) : m_data(data), m_parent(parent) { SetToSetupPose(); }
  const BoneData& Data() const { return m_data; }
  Bone* Parent() const { return m_parent; }
  void SetToSetupPose();

  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  // Set by UpdateWorldTransform.
  float appliedRotation = 0;
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
  float worldSignX = 1, worldSignY = 1;

  float WorldRotationX() const;
  float WorldRotationY() const;
  float WorldScaleX() const;
  float WorldScaleY() const;
  // A local point of the bone in world space.
  void LocalToWorld(float lx, float ly, float& wx, float& wy) const {
    wx = lx * a + ly * b + worldX;
    wy = lx * c + ly * d + worldY;
  }

 private:
  friend class Skeleton;
  void UpdateWorldTransform(const Skeleton& skeleton);
  const BoneData& m_data;
  Bone* m_parent;
};

class Slot {
 public:
  Slot(const SlotData& data, Bone& bone) : m_data(data), m_bone(bone) {}
  const SlotData& Data() const { return m_data; }
  Bone& GetBone() const { return m_bone; }
  float r = 1, g = 1, b = 1, a = 1;
  Attachment* attachment = nullptr;

 private:
  const SlotData& m_data;
  Bone& m_bone;
};

class Skeleton {
 public:
  explicit Skeleton(const SkeletonData& data);
  const SkeletonData& Data() const { return m_data; }

  std::vector<std::unique_ptr<Bone>>& Bones() { return m_bones; }
  const std::vector<std::unique_ptr<Bone>>& Bones() const { return m_bones; }
  std::vector<std::unique_ptr<Slot>>& Slots() { return m_slots; }
  const std::vector<std::unique_ptr<Slot>>& Slots() const { return m_slots; }
  const std::vector<Slot*>& DrawOrder() const { return m_drawOrder; }
  Bone* RootBone() const { return m_bones.empty() ? nullptr : m_bones[0].get(); }

  void UpdateWorldTransform();
  void SetToSetupPose();
  void SetBonesToSetupPose();
  // Every slot back to its setup colour and attachment (from the skin, else
  // the default skin).
  void SetSlotsToSetupPose();

  Skin* GetSkin() const { return m_skin; }
  // By name; false (the skin unchanged) when the data has no such skin.
  bool SetSkin(const std::string& name);
  // A new skin (or none): slots showing an attachment of the old skin show
  // the new skin's of that name; with no old skin, the new one's setup
  // attachments are shown.
  void SetSkin(Skin* skin);
  // The skin's attachment, else the default skin's; null when neither has it.
  Attachment* GetAttachment(int32_t slot, const std::string& name) const;
  // Shows the named attachment on the slot (empty name: none); false when the
  // slot or the attachment is not there.
  bool SetAttachment(const std::string& slot, const std::string& name);

  Bone* FindBone(const std::string& name) const;
  Slot* FindSlot(const std::string& name) const;
  int32_t FindSlotIndex(const std::string& name) const;

  float x = 0, y = 0;
  float r = 1, g = 1, b = 1, a = 1;
  bool flipX = false, flipY = false;

 private:
  const SkeletonData& m_data;
  std::vector<std::unique_ptr<Bone>> m_bones;
  std::vector<std::unique_ptr<Slot>> m_slots;
  std::vector<Slot*> m_drawOrder;
  Skin* m_skin = nullptr;
};

// The bounding-box attachments shown by a posed skeleton, as world polygons,
// and the box enclosing them.
class SkeletonBounds {
 public:
  // Polygons from the skeleton's current world transforms; with updateBox
  // also the enclosing box (all zero without polygons).
  void Update(const Skeleton& skeleton, bool updateBox);
  int32_t Count() const { return int32_t(m_polygons.size()); }
  const std::vector<float>& Polygon(int32_t i) const { return m_polygons[size_t(i)]; }
  const BoundingBoxAttachment* BoundingBox(int32_t i) const { return m_boxes[size_t(i)]; }
  // The polygon's attachment name is the name it was keyed under in its skin.
  const std::string& Name(int32_t i) const { return m_names[size_t(i)]; }

  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool BoxContainsPoint(float x, float y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
  // The first polygon holding the point (crossing count), or -1.
  int32_t ContainsPoint(float x, float y) const;
  // The first polygon an edge of which the segment crosses, or -1.
  int32_t IntersectsSegment(float x1, float y1, float x2, float y2) const;
  static bool PolygonContainsPoint(const std::vector<float>& polygon, float x, float y);
  static bool PolygonIntersectsSegment(const std::vector<float>& polygon, float x1, float y1, float x2, float y2);

 private:
  std::vector<const BoundingBoxAttachment*> m_boxes;
  std::vector<std::string> m_names;
  std::vector<std::vector<float>> m_polygons;
};

}  // namespace skeleton
