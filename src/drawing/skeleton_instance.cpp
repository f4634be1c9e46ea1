/*
 * Poses and draws one running copy of a skeleton. Init builds the skeleton and its animation state
 * from shared data. SetPose steps the animation by the change in frame number, places the root
 * bone and refreshes the world transforms and m_bounds; DrawSlots and DrawBounds turn that into
 * triangles and lines, so they need a SetPose before them. m_frame remembers the frame last
 * stepped to, and m_poseDirty forces the next SetPose to recompute. User events from the animation
 * go out to the game world through a hook.
 */
#include "drawing/skeleton_instance.h"

#include <cmath>

#include "drawing/graphic_functions.h"
#include "drawing/skeleton_sprite.h"
#include "foundation/console.h"
#include "foundation/ds_mutex.h"
#include "foundation/run_globals.h"
#include "library/ds_async.h"
#include "library/ds_map.h"
#include "rendering/batch.h"
#include "rendering/matrices.h"
#include "rendering/primitives.h"
#include "rendering/texture_table.h"

namespace {

SSkeletonWorldHooks g_Hooks;

// Remainder with the sign of the dividend, as the frame arithmetic wants.
float FloatMod(float a, float b) { return b == 0 ? 0 : std::fmod(a, b); }

STexture* PageTexture(const skeleton::AtlasRegion* region) {
  if (!region || !region->page || region->page->rendererObject < 0) return nullptr;
  return Texture_GetObject(region->page->rendererObject);
}

// Wraps instead of clamping: 127.5 becomes 127, while 300 becomes 300 - 256 = 44.
uint8_t Channel(float v) { return uint8_t(int32_t(v) & 0xFF); }

}  // namespace

void Skeleton_SetWorldHooks(const SSkeletonWorldHooks& hooks) { g_Hooks = hooks; }
const SSkeletonWorldHooks& Skeleton_WorldHooks() { return g_Hooks; }

int32_t Skeleton_Fps() {
  // The rate is cut to a whole number and may come out below 1, which is why GetFrame and SetFrame
  // test for that. The other branch uses 30 when there is no positive room speed.
  if (Run_Version2) return int32_t(Run_FrameTimer.GetFPS());
  const int32_t speed = g_Hooks.roomSpeed ? g_Hooks.roomSpeed() : 0;
  return speed > 0 ? speed : 30;
}

CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite) {
  if (sprite && sprite->m_data) Init(sprite->m_data.get());
}

// Only a raw pointer to the data is kept, so the data must outlive this object's use of it. The
// animation state gets a pointer back to this object, which therefore must not move while the
// state lives.
void CSkeletonInstance::Init(const skeleton::SkeletonData* data) {
  Free();
  m_data = data;
  if (!data) return;
  m_skeleton = std::make_unique<skeleton::Skeleton>(*data);
  // The root's own scale is saved now, because SetPose overwrites it and multiplies by this
  // unposed value.
  if (skeleton::Bone* root = m_skeleton->RootBone()) {
    m_baseScaleX = root->scaleX;
    m_baseScaleY = root->scaleY;
  }
  m_stateData = std::make_unique<skeleton::AnimationStateData>(*data);
  m_state = std::make_unique<skeleton::AnimationState>(*m_stateData);
  m_state->rendererObject = this;
  m_state->listener = SkeletonAnimation_StateListener;
  if (!data->animations.empty()) StartAnimation(data->animations.front().get());
  if (data->defaultSkin) m_skeleton->SetSkin(data->defaultSkin);
  m_skeleton->SetSlotsToSetupPose();
  // The first pose is always computed, wherever it is placed.
  m_poseDirty = true;
}

// The state goes before the m_stateData it was built on, and the skeleton before m_attachments,
// which its slots may point into.
void CSkeletonInstance::Free() {
  m_state.reset();
  m_stateData.reset();
  m_skeleton.reset();
  m_attachments.clear();
  m_currentAnimation = nullptr;
  m_data = nullptr;
  m_frame = 0;
}

// With m_frame at 0 the next SetPose counts its steps from the start of the new animation. A null
// animation leaves the current one in place.
void CSkeletonInstance::StartAnimation(const skeleton::Animation* animation) {
  if (!animation || !m_state) return;
  m_frame = 0;
  m_currentAnimation = animation;
  m_state->SetAnimation(0, animation, true);
}

// ---- Animation ---------------------------------------------------------------------

skeleton::TrackEntry* CSkeletonInstance::SetAnimation(const char* name) {
  if (!m_state || !m_data) return nullptr;
  const skeleton::Animation* animation = nullptr;
  if (!name) animation = m_data->animations.empty() ? nullptr : m_data->animations.front().get();
  else animation = m_data->FindAnimation(name);
  if (!animation) return nullptr;
  StartAnimation(animation);
  return m_state->GetCurrent(0);
}

skeleton::TrackEntry* CSkeletonInstance::SetAnimationExt(const char* name, int32_t track) {
  if (!m_state || !m_data || track < 0) return nullptr;
  // Track 0 goes through SetAnimation because m_frame and m_currentAnimation follow that track
  // alone. Only there does a null name have a default, the first animation.
  if (track == 0) return SetAnimation(name);
  if (!name) return nullptr;
  const skeleton::Animation* animation = m_data->FindAnimation(name);
  return animation ? m_state->SetAnimation(track, animation, true) : nullptr;
}

std::string CSkeletonInstance::GetAnimation(int32_t track) const {
  const skeleton::TrackEntry* entry = m_state ? m_state->GetCurrent(track) : nullptr;
  return entry && entry->animation ? entry->animation->Name() : std::string();
}

void CSkeletonInstance::ClearTrack(int32_t track) {
  if (m_state && track >= 0 && track < m_state->TrackCount()) m_state->ClearTrack(track);
}

bool CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
  return m_stateData && from && to && m_stateData->SetMix(from, to, duration);
}

bool CSkeletonInstance::SetSkin(const char* name) {
  if (!m_skeleton) return false;
  bool set = false;
  // Null asks for the default skin. Init sets m_data together with m_skeleton, so m_data needs no
  // test of its own.
  if (name) set = m_skeleton->SetSkin(std::string(name));
  else if (m_data->defaultSkin) set = (m_skeleton->SetSkin(m_data->defaultSkin), true);
  if (set) m_skeleton->SetSlotsToSetupPose();
  return set;
}

std::string CSkeletonInstance::GetSkin() const {
  return m_skeleton && m_skeleton->GetSkin() ? m_skeleton->GetSkin()->Name() : std::string();
}

int32_t CSkeletonInstance::GetFrames(int32_t track) const {
  const skeleton::TrackEntry* entry = m_state ? m_state->GetCurrent(track) : nullptr;
  if (!entry || !entry->animation) return 0;
  // Rounds to the nearest frame: 0.99 s at 30 fps is 29.7, plus 0.5 is 30.2, so 30.
  return int32_t(entry->animation->Duration() * float(Skeleton_Fps()) + 0.5f);
}

float CSkeletonInstance::GetFrame(int32_t track) const {
  const skeleton::TrackEntry* entry = m_state ? m_state->GetCurrent(track) : nullptr;
  const float fps = float(Skeleton_Fps());
  if (!entry || !entry->animation || fps < 1) return 0;
  return FloatMod(entry->time * fps, entry->animation->Duration() * fps);
}

void CSkeletonInstance::SetFrame(int32_t track, float frame) {
  skeleton::TrackEntry* entry = m_state ? m_state->GetCurrent(track) : nullptr;
  const float fps = float(Skeleton_Fps());
  if (!entry || !entry->animation || fps < 1) return;
  // Frame 45 of a 1 s animation at 30 fps wraps to 15 and gives 0.5 s. m_frame stays as it was, so
  // the mark below is what makes SetPose apply the new time when it gets the same frame again.
  entry->time = FloatMod(frame, entry->animation->Duration() * fps) / fps;
  m_poseDirty = true;
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const {
  const skeleton::Animation* animation = m_data && name ? m_data->FindAnimation(name) : nullptr;
  if (!animation) {
    DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  return animation->Duration();
}

int32_t CSkeletonInstance::GetAnimationFrames(const char* name) const {
  const skeleton::Animation* animation = m_data && name ? m_data->FindAnimation(name) : nullptr;
  if (!animation) {
    DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  return int32_t(float(Skeleton_Fps()) * animation->Duration() + 0.5f);
}

// ---- Posing ---------------------------------------------------------------------------

void CSkeletonInstance::SetPose(int32_t frame, CGameInstance* instance, float x, float y, float xscale, float yscale,
                                float angle) {
  if (!m_skeleton) return;
  skeleton::Skeleton_SetYDown(true);
  skeleton::Bone* root = m_skeleton->RootBone();
  // The sign of the scale goes to flipX and flipY below, and the root gets only the size: base 1
  // and xscale -2 give scaleX 2 and flipX true.
  const float sx = std::fabs(m_baseScaleX * xscale), sy = std::fabs(m_baseScaleY * yscale);
  const bool changed = m_poseDirty || frame != m_frame || x != m_skeleton->x || y != m_skeleton->y ||
                       (root && (sx != root->scaleX || sy != root->scaleY || angle != root->rotation));
  if (changed) {
    const skeleton::TrackEntry* entry = m_state ? m_state->GetCurrent(0) : nullptr;
    if (entry && entry->animation) {
      const int32_t m = int32_t(entry->animation->Duration() * float(Skeleton_Fps()) + 0.5f);
      if (m >= 1) {
        // Only the position within the loop counts. A negative step runs the animation back, as
        // from 20 to 10, except from the last frame to the first: with m = 30, o = 29 and t = 0,
        // -29 + 30 makes one step forward.
        const int32_t t = frame % m, o = m_frame % m;
        int32_t steps = t - o;
        if (o - t >= m - 1) steps += m;
        const float duration = m_currentAnimation ? m_currentAnimation->Duration() : entry->animation->Duration();
        // The step is a share of the duration, not seconds per frame, so m steps cover the whole
        // animation even though m was rounded.
        m_state->Update(float(steps) / float(m) * duration);
        m_state->Apply(*m_skeleton);
      }
    }
    m_frame = frame;
    m_skeleton->x = x;
    m_skeleton->y = y;
    m_skeleton->flipX = xscale * m_baseScaleX < 0;
    m_skeleton->flipY = yscale * m_baseScaleY < 0;
    if (root) {
      root->rotation = angle;
      root->scaleX = sx;
      root->scaleY = sy;
    }
    m_poseDirty = false;
  } else if (!instance) {
    return;
  }
  // With an instance the event is raised even when nothing changed. Transforms and bounds are
  // computed after it, so that bones moved by the event are included. root must not be used past
  // this point, since the event can replace the skeleton.
  if (instance && g_Hooks.otherEvent) g_Hooks.otherEvent(instance, kSkeletonPoseEvent);
  if (!m_skeleton) return;  // the event may have changed the instance's sprite
  m_skeleton->UpdateWorldTransform();
  m_bounds.Update(*m_skeleton, true);
}

void CSkeletonInstance::SetPoseTime(float time, float x, float y, float xscale, float yscale, float angle) {
  // Rounds to the nearest frame: 0.49 s of a 1 s animation with 30 frames is 14.7, so frame 15.
  // The null instance passed on means that no pose event is raised.
  const int32_t frames = GetFrames(0);
  int32_t frame = 0;
  if (m_currentAnimation && m_currentAnimation->Duration() > 0)
    frame = int32_t(time / m_currentAnimation->Duration() * float(frames) + 0.5f);
  SetPose(frame, nullptr, x, y, xscale, yscale, angle);
}

// ---- Drawing --------------------------------------------------------------------------

void CSkeletonInstance::DrawSlots(uint32_t colour, float alpha) {
  if (!m_skeleton) return;
  // Red is the low byte of both colour and the packed word, and alpha is the word's top byte:
  // white at alpha 0.5, with skeleton and slot colours of 1, gives 0x7FFFFFFF.
  const float red = float(colour & 0xFF), green = float((colour >> 8) & 0xFF), blue = float((colour >> 16) & 0xFF);
  for (const skeleton::Slot* slot : m_skeleton->DrawOrder()) {
    const skeleton::Attachment* attachment = slot->attachment;
    if (!attachment) continue;
    const uint32_t word = uint32_t(Channel(red * m_skeleton->r * slot->r)) |
                          uint32_t(Channel(green * m_skeleton->g * slot->g)) << 8 |
                          uint32_t(Channel(blue * m_skeleton->b * slot->b)) << 16 |
                          uint32_t(Channel(alpha * 255.0f * m_skeleton->a * slot->a)) << 24;
    if (attachment->type == skeleton::AttachmentType::kRegion) {
      const auto* region = static_cast<const skeleton::RegionAttachment*>(attachment);
      float c[8];
      region->ComputeWorldVertices(slot->GetBone(), c);
      auto* v = static_cast<SVertex24*>(Batch_AllocVertices(PR_TRIANGLELIST, PageTexture(region->region), 24, 6));
      if (!v) continue;
      // Two triangles over the four corners, 1-2-3 and 3-0-1, which share the edge from 1 to 3.
      static const int kOrder[6] = {1, 2, 3, 3, 0, 1};
      for (int k = 0; k < 6; ++k) {
        const int i = kOrder[k];
        v[k] = SVertex24{c[2 * i], c[2 * i + 1], GR_Depth, word, region->uvs[2 * i], region->uvs[2 * i + 1]};
      }
    } else if (attachment->type == skeleton::AttachmentType::kMesh) {
      DrawMesh(*slot, word);
    }
  }
}

void CSkeletonInstance::DrawMesh(const skeleton::Slot& slot, uint32_t colour) {
  const auto* mesh = static_cast<const skeleton::MeshAttachment*>(slot.attachment);
  const int32_t count = int32_t(mesh->triangles.size());
  if (count <= 0 || mesh->worldVerticesLength <= 0) return;
  // worldVerticesLength counts floats, two to a vertex. An index k reads world at 2k and 2k + 1,
  // so it has to stay below half that length.
  std::vector<float> world(size_t(mesh->worldVerticesLength), 0.0f);
  mesh->ComputeWorldVertices(*m_skeleton, slot, world.data());
  auto* v = static_cast<SVertex24*>(Batch_AllocVertices(PR_TRIANGLELIST, PageTexture(mesh->region), 24, count));
  if (!v) return;
  for (int32_t n = 0; n < count; ++n) {
    const size_t k = mesh->triangles[size_t(n)];
    const float u = 2 * k + 1 < mesh->uvs.size() ? mesh->uvs[2 * k] : 0;
    const float w = 2 * k + 1 < mesh->uvs.size() ? mesh->uvs[2 * k + 1] : 0;
    v[n] = SVertex24{world[2 * k], world[2 * k + 1], GR_Depth, colour, u, w};
  }
}

void CSkeletonInstance::DrawBounds() {
  // Draws what the last SetPose left in m_bounds: the enclosing box, then each polygon, where the
  // modulo joins the last corner to the first.
  const skeleton::SkeletonBounds& b = m_bounds;
  GR_DrawLine(b.minX, b.minY, b.minX, b.maxY);
  GR_DrawLine(b.minX, b.maxY, b.maxX, b.maxY);
  GR_DrawLine(b.maxX, b.maxY, b.maxX, b.minY);
  GR_DrawLine(b.maxX, b.minY, b.minX, b.minY);
  for (int32_t i = 0; i < b.Count(); ++i) {
    const std::vector<float>& p = b.Polygon(i);
    const size_t n = p.size() / 2;
    for (size_t k = 0; k < n; ++k) {
      const size_t next = (k + 1) % n;
      GR_DrawLine(p[2 * k], p[2 * k + 1], p[2 * next], p[2 * next + 1]);
    }
  }
}

// ---- Copies -----------------------------------------------------------------------------

void CSkeletonInstance::CopyFromInstance(const CSkeletonInstance& other) {
  // Animation, skin and slots are matched by name. The order matters: the slots are reset first,
  // or the reset would undo what follows, and runtime attachments are made before the slots ask
  // for them by name.
  Init(other.m_data);
  if (!m_skeleton || !other.m_skeleton) return;
  if (const skeleton::TrackEntry* entry = other.m_state->GetCurrent(0))
    if (entry->animation) StartAnimation(m_data->FindAnimation(entry->animation->Name()));
  const skeleton::Skin* skin = other.m_skeleton->GetSkin();
  // Having no skin must be set explicitly, because Init has already put on the default one; the
  // cast picks the pointer overload.
  if (skin) m_skeleton->SetSkin(m_data->FindSkin(skin->Name()));
  else m_skeleton->SetSkin(static_cast<skeleton::Skin*>(nullptr));
  m_skeleton->SetSlotsToSetupPose();
  // The other instance drops its attachments in its own Free, so new ones are made here instead of
  // sharing pointers.
  for (const SRuntimeAttachment& a : other.m_attachments) {
    const skeleton::RegionAttachment& r = *a.attachment;
    const skeleton::AtlasRegion* region = r.region;
    if (!region || !region->page) continue;
    CreateAttachment(r.name.c_str(), region->page->name.c_str(), region->page->rendererObject, region->width,
                     region->height, region->u, region->v, region->u2, region->v2, r.x, r.y, r.scaleX, r.scaleY,
                     r.rotation);
  }
  const auto& slots = other.m_skeleton->Slots();
  for (const auto& slot : slots)
    if (slot->attachment) SetAttachment(slot->Data().name.c_str(), slot->attachment->name.c_str(), false);
  m_stateData->defaultMix = other.m_stateData->defaultMix;
  for (const auto& from : m_data->animations)
    for (const auto& to : m_data->animations) {
      const float mix = other.m_stateData->GetMix(from.get(), to.get());
      if (mix != other.m_stateData->defaultMix) m_stateData->SetMix(from.get(), to.get(), mix);
    }
  m_drawCollision = other.m_drawCollision;
  m_skeleton->x = -other.m_skeleton->x;
  const skeleton::Bone* root = other.m_skeleton->RootBone();
  // Init left m_frame at 0, so this steps the animation from its start to the other instance's
  // frame.
  SetPose(other.m_frame, nullptr, other.m_skeleton->x, other.m_skeleton->y, root ? root->scaleX : 1,
          root ? root->scaleY : 1, root ? root->rotation : 0);
  m_poseDirty = false;
}

// ---- Events -------------------------------------------------------------------------------

void SkeletonAnimation_StateListener(skeleton::AnimationState*, int32_t track, skeleton::EventType type,
                                     const skeleton::Event* event, int32_t) {
  // Only user events are passed on, and only while CurrentSpriteInstance names the instance that
  // is to receive them.
  if (type != skeleton::kEventUser || !event || !CurrentSpriteInstance) return;
  const std::string name = event->data ? event->data->name : std::string();
  std::string text = event->stringValue;
  if (text.empty() && event->data) text = event->data->stringValue;
  // The pairs point into name and text, so both must live until the map is built. An event without
  // text of its own uses the text from its data.
  const SDsPair pairs[5] = {{"name", 0, name.c_str()},
                            {"track", double(track), nullptr},
                            {"integer", double(event->intValue), nullptr},
                            {"float", double(event->floatValue), nullptr},
                            {"string", 0, text.c_str()}};
  const int32_t map = DsMap_CreateFromPairs(pairs, 5);
  // The previous map is put back at the end, so an event raised inside another does not lose the
  // outer one's data. The new map is destroyed once the hook returns, so its index must not be
  // kept.
  const int32_t previous = Event_DataMap;
  Event_DataMap = map;
  if (g_Hooks.otherEvent)
    g_Hooks.otherEvent(const_cast<CGameInstance*>(CurrentSpriteInstance), kSkeletonAnimationEvent);
  {
    DsMutexLock lock;
    DsMap_DestroyById(map);
  }
  Event_DataMap = previous;
}
