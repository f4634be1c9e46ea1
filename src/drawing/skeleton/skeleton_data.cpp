/*
 * Evaluates keyed animations into bone and slot values, and turns attachments into world vertices
 * and texture coordinates. Animation::Apply folds time into the loop and passes it to its
 * timelines in order; those for bones and colours find the key with KeyAt, ease towards the next
 * with Interpolate and blend the result into the current pose by alpha. Attachments are prepared
 * in advance: UpdateOffset and UpdateUVs derive their values from the atlas region and must run
 * again when it changes, while ComputeWorldVertices only applies the bones.
 */
#include "drawing/skeleton/skeleton_data.h"

#include <algorithm>
#include <cmath>

#include "drawing/skeleton/skeleton_atlas.h"
#include "drawing/skeleton/skeleton_pose.h"

namespace skeleton {
namespace {

// The index of the last key at or before time in keys of stride floats; -1
// before the first.
int32_t KeyAt(const std::vector<float>& frames, size_t stride, float time) {
  // The search relies on keys in ascending time. With keys at 0, 1 and 2 and a time of 1.5, the
  // first key after is index 2, so the answer is 1.
  const size_t count = frames.size() / stride;
  size_t low = 0, high = count;
  while (low < high) {  // the first key after time
    size_t mid = (low + high) / 2;
    if (frames[mid * stride] <= time) low = mid + 1;
    else high = mid;
  }
  return int32_t(low) - 1;
}

// The keyed values at time (key k and the one after it), count values a key.
void Interpolate(const std::vector<float>& frames, const std::vector<Curve>& curves, size_t stride, int32_t k,
                 float time, float* out) {
  const size_t base = size_t(k) * stride;
  const size_t values = stride - 1;
  // The last key has no successor, so its values hold from there on.
  if (base + stride >= frames.size()) {
    for (size_t i = 0; i < values; ++i) out[i] = frames[base + 1 + i];
    return;
  }
  const float t0 = frames[base], t1 = frames[base + stride];
  // Keys at 1 and 3 with a time of 1.5 give t 0.25; on a linear curve the values 10 and 30 then
  // give 15. The guard avoids dividing by zero.
  float t = t1 > t0 ? (time - t0) / (t1 - t0) : 1.0f;
  // Each key's curve shapes the span that starts at it, so the last key's curve has no effect.
  t = curves[size_t(k)].Apply(std::clamp(t, 0.0f, 1.0f));
  for (size_t i = 0; i < values; ++i) {
    const float v0 = frames[base + 1 + i], v1 = frames[base + stride + 1 + i];
    out[i] = v0 + (v1 - v0) * t;
  }
}

float WrapDegrees(float angle) {
  // Brings an angle into -180 to 180 so that turns take the short way: 350 becomes -10 and -190
  // becomes 170.
  angle = std::fmod(angle, 360.0f);
  if (angle > 180.0f) angle -= 360.0f;
  if (angle < -180.0f) angle += 360.0f;
  return angle;
}

}  // namespace

// ---- Attachments ---------------------------------------------------------------

void RegionAttachment::UpdateOffset() {
  float regionScaleX = 1, regionScaleY = 1, left = 0, bottom = 0, w = width, h = height;
  // The atlas may hold only the part left after stripping, so the quad shrinks to that part. With
  // width 64, an original width of 32, offsetX 4 and region width 20, the scale is 2, left is 8
  // and w is 40; at scaleX 1 the quad then runs from -24 to 16.
  if (region && region->originalWidth > 0 && region->originalHeight > 0) {
    regionScaleX = width / float(region->originalWidth);
    regionScaleY = height / float(region->originalHeight);
    left = float(region->offsetX) * regionScaleX;
    bottom = float(region->offsetY) * regionScaleY;
    w = float(region->width) * regionScaleX;
    h = float(region->height) * regionScaleY;
  }
  const float x1 = (-width / 2 + left) * scaleX, y1 = (-height / 2 + bottom) * scaleY;
  const float x2 = x1 + w * scaleX, y2 = y1 + h * scaleY;
  const float cosine = std::cos(rotation * kDegrees), sine = std::sin(rotation * kDegrees);
  // The corner order here has to match the order of the uvs pairs below.
  const float xs[4] = {x1, x1, x2, x2}, ys[4] = {y1, y2, y2, y1};
  for (int i = 0; i < 4; ++i) {
    // Scale is already in the corners; rotation comes next and the move by x and y last.
    offset[2 * i] = xs[i] * cosine - ys[i] * sine + x;
    offset[2 * i + 1] = xs[i] * sine + ys[i] * cosine + y;
  }
  const float u = region ? region->u : 0, v = region ? region->v : 0;
  const float u2 = region ? region->u2 : 1, v2 = region ? region->v2 : 1;
  if (region && region->rotate) {
    // The same four pairs shifted by one corner, because the image lies turned on the page.
    const float r[8] = {u2, v2, u, v2, u, v, u2, v};
    std::copy(r, r + 8, uvs);
  } else {
    const float r[8] = {u, v2, u, v, u2, v, u2, v2};
    std::copy(r, r + 8, uvs);
  }
}

// Needs the offsets from UpdateOffset, and writes eight floats to out.
void RegionAttachment::ComputeWorldVertices(const Bone& bone, float* out) const {
  for (int i = 0; i < 4; ++i) bone.LocalToWorld(offset[2 * i], offset[2 * i + 1], out[2 * i], out[2 * i + 1]);
}

void VertexAttachment::ComputeWorldVertices(const Skeleton& skeleton, const Slot& slot, float* out) const {
  // Without bone data the vertices are plain x, y pairs that all follow the slot's own bone.
  if (bones.empty()) {
    const Bone& bone = slot.GetBone();
    for (size_t i = 0; i + 1 < vertices.size(); i += 2)
      bone.LocalToWorld(vertices[i], vertices[i + 1], out[i], out[i + 1]);
    return;
  }
  // Weighted: each vertex is the weighted sum of its bones' placements (the
  // reader checked every count and index).
  const auto& all = skeleton.Bones();
  // Both cursors run on across vertices. bones holds a count and then that many bone indices for
  // each vertex, and weights holds x, y and weight for each of those bones. For {2, 0, 3, 1, 3}
  // the first vertex uses bones 0 and 3 and the second bone 3, leaving b at 5 and w at 9.
  size_t b = 0, w = 0;
  for (int32_t v = 0; v < worldVerticesLength / 2; ++v) {
    const int32_t count = bones[b++];
    float wx = 0, wy = 0;
    for (int32_t j = 0; j < count; ++j, w += 3) {
      float px, py;
      all[size_t(bones[b++])]->LocalToWorld(weights[w], weights[w + 1], px, py);
      // The sum is not divided by the total weight, so a vertex's weights need to add up to 1.
      wx += px * weights[w + 2];
      wy += py * weights[w + 2];
    }
    out[2 * v] = wx;
    out[2 * v + 1] = wy;
  }
}

void MeshAttachment::UpdateUVs() {
  uvs.resize(regionUVs.size());
  const float u = region ? region->u : 0, v = region ? region->v : 0;
  const float w = (region ? region->u2 : 1) - u, h = (region ? region->v2 : 1) - v;
  for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
    if (region && region->rotate) {
      // In a rotated region the mesh's second coordinate runs along the page's x, and its first
      // runs backwards along y.
      uvs[i] = u + regionUVs[i + 1] * w;
      uvs[i + 1] = v + h - regionUVs[i] * h;
    } else {
      uvs[i] = u + regionUVs[i] * w;
      uvs[i + 1] = v + regionUVs[i + 1] * h;
    }
  }
}

void Skin::AddAttachment(int32_t slot, const std::string& name, std::unique_ptr<Attachment> attachment) {
  // Adding to a slot and name already present destroys the old attachment, along with any pointer
  // GetAttachment gave out for it.
  m_attachments[{slot, name}] = std::move(attachment);
}

Attachment* Skin::GetAttachment(int32_t slot, const std::string& name) const {
  auto it = m_attachments.find({slot, name});
  return it == m_attachments.end() ? nullptr : it->second.get();
}

// ---- Curves and timelines --------------------------------------------------------

float Curve::Apply(float t) const {
  // Zero progress keeps the key's own value until the next key is reached.
  if (kind == kStepped) return 0.0f;
  if (kind == kLinear) return t;
  // The Bezier from (0,0) to (1,1) through (c0,c1), (c2,c3): find the
  // parameter whose x is t by bisection, answer its y.
  float low = 0, high = 1, s = t;
  // Each pass halves the range, so 24 of them leave an error of about 2^-24. Bisection needs x to
  // rise with s, which holds while c[0] and c[2] lie between 0 and 1.
  for (int i = 0; i < 24; ++i) {
    s = (low + high) / 2;
    const float r = 1 - s;
    const float x = 3 * r * r * s * c[0] + 3 * r * s * s * c[2] + s * s * s;
    if (x < t) low = s;
    else high = s;
  }
  // The result may leave 0 to 1 when c[1] or c[3] does, letting the value overshoot its keys.
  const float r = 1 - s;
  return 3 * r * r * s * c[1] + 3 * r * s * s * c[3] + s * s * s;
}

// Keys are appended unsorted, so they must be added in rising time. The frames and curves grow
// together because one key index serves both.
void BoneTimeline::AddKey(float time, float v1, float v2, const Curve& curve) {
  m_frames.insert(m_frames.end(), {time, v1, v2});
  m_curves.push_back(curve);
}

void BoneTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float alpha) const {
  const int32_t k = KeyAt(m_frames, 3, time);
  // Before the first key the bone keeps the pose it already has.
  if (k < 0 || size_t(m_bone) >= skeleton.Bones().size()) return;
  float v[2];
  Interpolate(m_frames, m_curves, 3, k, time, v);
  Bone& bone = *skeleton.Bones()[size_t(m_bone)];
  const BoneData& data = bone.Data();
  switch (m_kind) {
    case kRotate:
      // Keys are relative to the setup pose. From 350 towards 10 the difference of -340 wraps to
      // 20, so an alpha of 0.5 turns the bone to 360 rather than back through 180.
      bone.rotation += WrapDegrees(data.rotation + v[0] - bone.rotation) * alpha;
      break;
    case kTranslate:
      bone.x += (data.x + v[0] - bone.x) * alpha;
      bone.y += (data.y + v[1] - bone.y) * alpha;
      break;
    case kScale:
      // Scale keys multiply the setup scale, where rotation and translation keys add to the setup
      // values.
      bone.scaleX += (data.scaleX * v[0] - bone.scaleX) * alpha;
      bone.scaleY += (data.scaleY * v[1] - bone.scaleY) * alpha;
      break;
  }
}

void ColourTimeline::AddKey(float time, float r, float g, float b, float a, const Curve& curve) {
  m_frames.insert(m_frames.end(), {time, r, g, b, a});
  m_curves.push_back(curve);
}

void ColourTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float alpha) const {
  const int32_t k = KeyAt(m_frames, 5, time);
  if (k < 0 || size_t(m_slot) >= skeleton.Slots().size()) return;
  float v[4];
  Interpolate(m_frames, m_curves, 5, k, time, v);
  Slot& slot = *skeleton.Slots()[size_t(m_slot)];
  // Colour keys are absolute and do not build on a setup colour.
  slot.r += (v[0] - slot.r) * alpha;
  slot.g += (v[1] - slot.g) * alpha;
  slot.b += (v[2] - slot.b) * alpha;
  slot.a += (v[3] - slot.a) * alpha;
}

void AttachmentTimeline::AddKey(float time, const std::string* name) {
  m_times.push_back(time);
  // The flag marks whether the key has a name at all; a null name is a key that hides the
  // attachment.
  m_names.emplace_back(name != nullptr, name ? *name : std::string());
}

void AttachmentTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float) const {
  const int32_t k = KeyAt(m_times, 1, time);
  if (k < 0 || size_t(m_slot) >= skeleton.Slots().size()) return;
  Slot& slot = *skeleton.Slots()[size_t(m_slot)];
  const auto& [shown, name] = m_names[size_t(k)];
  // An attachment cannot be blended, so alpha is ignored and the switch happens in full even early
  // in a fade.
  slot.attachment = shown ? skeleton.GetAttachment(m_slot, name) : nullptr;
}

void EventTimeline::Apply(Skeleton&, float lastTime, float time, std::vector<Event>* events, float) const {
  if (!events) return;
  // In a loop of length 2, a step from 1.9 to 0.1 reports the events after 1.9 first and then
  // those up to 0.1.
  const bool wrapped = lastTime > time;  // the rest of the loop, then its start
  // The start is excluded and the end included, so an event on the border of two adjoining steps
  // belongs to the earlier one.
  for (const Event& e : m_events)
    if (e.time > lastTime && (wrapped || e.time <= time)) events->push_back(e);
  if (wrapped)
    for (const Event& e : m_events)
      if (e.time <= time) events->push_back(e);
}

void Animation::Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<Event>* events,
                      float alpha) const {
  if (loop && m_duration > 0) {
    time = std::fmod(time, m_duration);
    // fmod keeps the sign, so with a duration of 2 a time of -0.5 becomes 1.5.
    if (time < 0) time += m_duration;
    // A fresh entry's lastTime of -1 is left below zero so that an event keyed at 0 counts as
    // crossed.
    if (lastTime > 0) lastTime = std::fmod(lastTime, m_duration);
  }
  // At full alpha, a later timeline on the same bone property overrides an earlier one.
  for (const auto& timeline : m_timelines) timeline->Apply(skeleton, lastTime, time, events, alpha);
}

// ---- Look-ups --------------------------------------------------------------------

template <typename T>
static T* FindByName(const std::vector<std::unique_ptr<T>>& list, const std::string& name) {
  // A linear search in which the first match wins; it needs a public name member, so skins and
  // animations, which have Name(), are searched by their own loops.
  for (const auto& item : list)
    if (item->name == name) return item.get();
  return nullptr;
}

BoneData* SkeletonData::FindBone(const std::string& name) const { return FindByName(bones, name); }
int32_t SkeletonData::FindBoneIndex(const std::string& name) const {
  BoneData* bone = FindBone(name);
  // Gives the index stored in the bone, not its place in the list.
  return bone ? bone->index : -1;
}
SlotData* SkeletonData::FindSlot(const std::string& name) const { return FindByName(slots, name); }
int32_t SkeletonData::FindSlotIndex(const std::string& name) const {
  SlotData* slot = FindSlot(name);
  return slot ? slot->index : -1;
}
Skin* SkeletonData::FindSkin(const std::string& name) const {
  for (const auto& skin : skins)
    if (skin->Name() == name) return skin.get();
  return nullptr;
}
EventData* SkeletonData::FindEvent(const std::string& name) const { return FindByName(events, name); }
Animation* SkeletonData::FindAnimation(const std::string& name) const {
  for (const auto& animation : animations)
    if (animation->Name() == name) return animation.get();
  return nullptr;
}

}  // namespace skeleton
