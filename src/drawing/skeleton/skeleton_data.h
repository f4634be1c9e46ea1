// Skeleton data: the setup pose of bones and slots, skins with their
// attachments, events and animations made of timelines. Read once from a
// skeleton file (skeleton_json.h) and shared, unchanged, by every skeleton
// posed from it (skeleton_pose.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace skeleton {

// Degrees to radians, for the rotations the data gives in degrees.
inline constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

struct AtlasRegion;
class Skeleton;
class Bone;
class Slot;

struct BoneData {
  int32_t index = 0;
  std::string name;
  int32_t parent = -1;  // always an earlier bone
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  bool inheritScale = true, inheritRotation = true;
};

struct SlotData {
  int32_t index = 0;
  std::string name;
  int32_t bone = 0;
  float r = 1, g = 1, b = 1, a = 1;
  std::string attachmentName;  // empty: none in the setup pose
};

enum class AttachmentType { kRegion, kBoundingBox, kMesh };

struct Attachment {
  explicit Attachment(AttachmentType t) : type(t) {}
  virtual ~Attachment() = default;
  AttachmentType type;
  std::string name;
};

// A picture placed on its bone: four corners from its offsets.
struct RegionAttachment : Attachment {
  RegionAttachment() : Attachment(AttachmentType::kRegion) {}
  std::string path;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 32, height = 32;
  float r = 1, g = 1, b = 1, a = 1;
  AtlasRegion* region = nullptr;
  float offset[8] = {};  // corners in bone space: bottom left, top left, top right, bottom right
  float uvs[8] = {};
  // Sets offset and uvs from the region and the placement fields.
  void UpdateOffset();
  // The four corners in world space, x and y pairs in the order of offset.
  void ComputeWorldVertices(const Bone& bone, float* out) const;
};

// A polygon on its bone (unweighted) or on several bones (weighted).
struct VertexAttachment : Attachment {
  using Attachment::Attachment;
  // Unweighted: x, y pairs. Weighted: per vertex a bone count, then that many
  // (bone index, x, y, weight) groups, bones indexed in the skeleton data.
  std::vector<float> vertices;
  std::vector<int32_t> bones;  // weighted: the counts and indices, in order
  std::vector<float> weights;  // weighted: x, y, weight per group
  int32_t worldVerticesLength = 0;  // floats: twice the vertex count
  // World x, y pairs of every vertex.
  void ComputeWorldVertices(const Skeleton& skeleton, const Slot& slot, float* out) const;
};

struct BoundingBoxAttachment : VertexAttachment {
  BoundingBoxAttachment() : VertexAttachment(AttachmentType::kBoundingBox) {}
};

struct MeshAttachment : VertexAttachment {
  MeshAttachment() : VertexAttachment(AttachmentType::kMesh) {}
  std::string path;
  AtlasRegion* region = nullptr;
  std::vector<float> regionUVs;      // 0..1 within the region
  std::vector<float> uvs;            // on the page, from UpdateUVs
  std::vector<uint16_t> triangles;   // each below the vertex count
  int32_t hullLength = 0;
  float r = 1, g = 1, b = 1, a = 1;
  void UpdateUVs();
};

class Skin {
 public:
  explicit Skin(std::string name) : m_name(std::move(name)) {}
  const std::string& Name() const { return m_name; }
  void AddAttachment(int32_t slot, const std::string& name, std::unique_ptr<Attachment> attachment);
  Attachment* GetAttachment(int32_t slot, const std::string& name) const;
  // Every attachment of the skin in slot order: (slot, name, attachment).
  template <typename F>
  void ForEach(F&& f) const {
    for (const auto& [key, value] : m_attachments) f(key.first, key.second, value.get());
  }

 private:
  std::string m_name;
  std::map<std::pair<int32_t, std::string>, std::unique_ptr<Attachment>> m_attachments;
};

struct EventData {
  std::string name;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

// One firing of an event key: its values start as the event data's.
struct Event {
  const EventData* data = nullptr;
  float time = 0;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

// A key's curve to the next key: linear, stepped (holds its value), or a
// cubic Bezier (cx1, cy1, cx2, cy2) over the key's span.
struct Curve {
  enum Kind : uint8_t { kLinear, kStepped, kBezier } kind = kLinear;
  float c[4] = {};
  float Apply(float t) const;
};

class Timeline {
 public:
  virtual ~Timeline() = default;
  // Poses the skeleton at time; events keyed in (lastTime, time] are
  // appended to events (when given). alpha mixes with the current pose.
  virtual void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events,
                     float alpha) const = 0;
};

// Bone rotation (degrees), translation or scale keys: time then one value
// (rotation) or two (x, y).
class BoneTimeline : public Timeline {
 public:
  enum Kind { kRotate, kTranslate, kScale };
  BoneTimeline(Kind kind, int32_t bone) : m_kind(kind), m_bone(bone) {}
  void AddKey(float time, float v1, float v2, const Curve& curve);
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha) const override;

 private:
  Kind m_kind;
  int32_t m_bone;
  std::vector<float> m_frames;  // time, v1, v2 per key
  std::vector<Curve> m_curves;
};

class ColourTimeline : public Timeline {
 public:
  explicit ColourTimeline(int32_t slot) : m_slot(slot) {}
  void AddKey(float time, float r, float g, float b, float a, const Curve& curve);
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha) const override;

 private:
  int32_t m_slot;
  std::vector<float> m_frames;  // time, r, g, b, a per key
  std::vector<Curve> m_curves;
};

class AttachmentTimeline : public Timeline {
 public:
  explicit AttachmentTimeline(int32_t slot) : m_slot(slot) {}
  void AddKey(float time, const std::string* name);  // null: no attachment
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha) const override;

 private:
  int32_t m_slot;
  std::vector<float> m_times;
  std::vector<std::pair<bool, std::string>> m_names;
};

class EventTimeline : public Timeline {
 public:
  void AddKey(const Event& event) { m_events.push_back(event); }
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha) const override;

 private:
  std::vector<Event> m_events;  // in time order
};

class Animation {
 public:
  Animation(std::string name, float duration) : m_name(std::move(name)), m_duration(duration) {}
  const std::string& Name() const { return m_name; }
  float Duration() const { return m_duration; }
  void AddTimeline(std::unique_ptr<Timeline> timeline) { m_timelines.push_back(std::move(timeline)); }
  // Poses the skeleton at time (looping wraps both times into the
  // duration); events keyed after lastTime up to time are appended.
  void Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<Event>* events,
             float alpha = 1.0f) const;

 private:
  std::string m_name;
  float m_duration;
  std::vector<std::unique_ptr<Timeline>> m_timelines;
};

class SkeletonData {
 public:
  std::vector<std::unique_ptr<BoneData>> bones;
  std::vector<std::unique_ptr<SlotData>> slots;
  std::vector<std::unique_ptr<Skin>> skins;
  Skin* defaultSkin = nullptr;
  std::vector<std::unique_ptr<EventData>> events;
  std::vector<std::unique_ptr<Animation>> animations;

  BoneData* FindBone(const std::string& name) const;
  int32_t FindBoneIndex(const std::string& name) const;
  SlotData* FindSlot(const std::string& name) const;
  int32_t FindSlotIndex(const std::string& name) const;
  Skin* FindSkin(const std::string& name) const;
  EventData* FindEvent(const std::string& name) const;
  Animation* FindAnimation(const std::string& name) const;
};

}  // namespace skeleton
