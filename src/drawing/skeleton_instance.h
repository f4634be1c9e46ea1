// One posable copy of a skeleton sprite's data: the skeleton, its animation
// tracks and mixes, its bounding polygons and the attachments scripts add.
// Every instance showing a skeleton sprite owns one (made by the world on
// first use); the skeleton drawing built-ins make short-lived ones.
//
// Frames: an animation of d seconds has (int)(d x fps + 0.5) frames, fps the
// frame timer's rate with version-2 content, else the room speed (30 without
// a room). Posing at a frame moves the tracks by the frames between it and
// the last posed frame (a wrap by one frame moves forward). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drawing/skeleton/skeleton_animation_state.h"
#include "drawing/skeleton/skeleton_atlas.h"
#include "drawing/skeleton/skeleton_data.h"
#include "drawing/skeleton/skeleton_pose.h"

class CGameInstance;
class CSkeletonSprite;
class CSprite;

// What skeletons need of the instances above the drawing layer. Unset:
// no instance has a skeleton, no event runs, 30 frames a second.
struct SSkeletonWorldHooks {
  // The instance's skeleton, made on first use when its sprite is a skeleton
  // sprite; null otherwise.
  class CSkeletonInstance* (*skeletonOf)(const CGameInstance* instance) = nullptr;
  // Performs the instance's Other event of that subtype (self = other = it).
  void (*otherEvent)(CGameInstance* instance, int32_t subtype) = nullptr;
  void (*setImageIndex)(CGameInstance* instance, float index) = nullptr;
  // The instance's skeleton took a new animation, frame, skin or attachment:
  // its box follows the new pose.
  void (*poseChanged)(CGameInstance* instance) = nullptr;
  // The running room's speed; 0 or less when no room runs.
  int32_t (*roomSpeed)() = nullptr;
  // A live instance by id, or null; its sprite index.
  CGameInstance* (*findInstance)(int32_t id) = nullptr;
  int32_t (*spriteOf)(const CGameInstance* instance) = nullptr;
};
void Skeleton_SetWorldHooks(const SSkeletonWorldHooks& hooks);
const SSkeletonWorldHooks& Skeleton_WorldHooks();

// Frames a second of skeleton animations (see the top).
int32_t Skeleton_Fps();

// The Other events of skeletons.
constexpr int32_t kSkeletonPoseEvent = 58;
constexpr int32_t kSkeletonAnimationEvent = 59;

class CSkeletonInstance {
 public:
  explicit CSkeletonInstance(const CSkeletonSprite* sprite);
  CSkeletonInstance() = default;
  ~CSkeletonInstance() { Free(); }
  CSkeletonInstance(const CSkeletonInstance&) = delete;
  CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

  void Init(const skeleton::SkeletonData* data);
  void Free();
  // Becomes a copy of another: its data, track 0's animation, skin,
  // run-time attachments, shown attachments, mixes and pose.
  void CopyFromInstance(const CSkeletonInstance& other);

  // ---- Animation -------------------------------------------------------------
  // Null name: the first animation. Track 0 only.
  skeleton::TrackEntry* SetAnimation(const char* name);
  skeleton::TrackEntry* SetAnimationExt(const char* name, int32_t track);
  std::string GetAnimation(int32_t track) const;
  void ClearTrack(int32_t track);
  bool SetMix(const char* from, const char* to, float duration);
  // Null name: the default skin. False when the data has no such skin.
  bool SetSkin(const char* name);
  std::string GetSkin() const;
  int32_t GetFrames(int32_t track) const;
  float GetFrame(int32_t track) const;
  void SetFrame(int32_t track, float frame);
  float GetAnimationDuration(const char* name) const;
  int32_t GetAnimationFrames(const char* name) const;

  // ---- Posing and drawing ------------------------------------------------------
  // With an instance its pose-update event runs (also when nothing changed).
  void SetPose(int32_t frame, CGameInstance* instance, float x, float y, float xscale, float yscale, float angle);
  void SetPoseTime(float time, float x, float y, float xscale, float yscale, float angle);
  void DrawSlots(uint32_t colour, float alpha);
  void DrawBounds();

  // ---- Attachments (skeleton_attachments.cpp) ---------------------------------
  // Null attachment name: the slot is emptied. runtimeOnly searches only the
  // attachments made at run time.
  bool SetAttachment(const char* slot, const char* attachment, bool runtimeOnly);
  std::string GetAttachment(const char* slot) const;
  bool HasAttachment(const char* slot, const char* attachment) const;
  void CreateAttachment(const char* name, const char* pageName, int32_t texture, int32_t width, int32_t height,
                        float uMin, float vMin, float uMax, float vMax, float x, float y, float xscale, float yscale,
                        float rotation);
  bool CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t frame, float xorigin,
                                  float yorigin, float xscale, float yscale, float rotation);

  // ---- Bones (by ds_map id) ------------------------------------------------------
  bool GetBoneData(const char* bone, int32_t map) const;
  bool SetBoneData(const char* bone, int32_t map);
  bool GetBoneState(const char* bone, int32_t map) const;
  bool SetBoneState(const char* bone, int32_t map);

  // ---- Bounds and collisions -------------------------------------------------------
  struct SPose {
    int32_t frame = 0;
    float x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
  };
  bool GetBBox(const SPose& pose, int32_t out[4]);
  bool GetMinMax(float out[4]);
  int32_t GetNumBounds();
  bool GetBounds(int32_t index, std::string& name, std::vector<float>& points);
  bool CollisionPoint(const SPose& pose, float px, float py);
  bool CollisionLine(const SPose& pose, float x1, float y1, float x2, float y2);
  bool CollisionRectangle(const SPose& pose, float x1, float y1, float x2, float y2);
  bool CollisionEllipse(const SPose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  bool CollisionSkeleton(const SPose& pose, CSkeletonInstance& other, const SPose& otherPose);
  bool CollisionSprite(const SPose& pose, const CSprite* sprite, int32_t left, int32_t top, int32_t right,
                       int32_t bottom, int32_t frame, float x, float y, float xscale, float yscale, float angle);

  bool HasSkeleton() const { return m_skeleton != nullptr; }
  skeleton::Skeleton* GetSkeleton() const { return m_skeleton.get(); }
  skeleton::AnimationState* State() const { return m_state.get(); }
  const skeleton::SkeletonData* Data() const { return m_data; }

  int32_t m_frame = 0;
  bool m_drawCollision = false;
  bool m_poseDirty = false;
  float m_baseScaleX = 1, m_baseScaleY = 1;

 private:
  friend class CSkeletonSprite;
  void DrawMesh(const skeleton::Slot& slot, uint32_t colour);
  void Pose(const SPose& pose) { SetPose(pose.frame, nullptr, pose.x, pose.y, pose.xscale, pose.yscale, pose.angle); }
  // The first animation (null name) or the named one on track 0 at frame 0.
  void StartAnimation(const skeleton::Animation* animation);
  bool PixelInPolygons(int32_t i, int32_t j) const { return m_bounds.ContainsPoint(float(i), float(j)) >= 0; }

  struct SRuntimeAttachment {
    std::unique_ptr<skeleton::RegionAttachment> attachment;
    std::unique_ptr<skeleton::Atlas> atlas;
  };
  std::vector<SRuntimeAttachment> m_attachments;
  std::unique_ptr<skeleton::Skeleton> m_skeleton;
  skeleton::SkeletonBounds m_bounds;
  const skeleton::Animation* m_currentAnimation = nullptr;
  std::unique_ptr<skeleton::AnimationStateData> m_stateData;
  std::unique_ptr<skeleton::AnimationState> m_state;
  const skeleton::SkeletonData* m_data = nullptr;
};

// The listener of every skeleton's animation state: user events keyed in an
// animation reach the instance being drawn as its Other event 59, with
// event_data a map of "name", "track", "integer", "float" and "string".
void SkeletonAnimation_StateListener(skeleton::AnimationState* state, int32_t track, skeleton::EventType type,
                                     const skeleton::Event* event, int32_t loopCount);
