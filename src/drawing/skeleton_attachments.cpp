// A skeleton instance's attachments, bone maps, bounds and collision tests.
#include <algorithm>
#include <cmath>

#include "drawing/skeleton_instance.h"
#include "drawing/sprite.h"
#include "foundation/console.h"
#include "foundation/ds_mutex.h"
#include "library/ds_map.h"
#include "rendering/matrices.h"
#include "rendering/texture_page.h"
#include "rendering/texture_table.h"

namespace {

// A real read from the map, or false when the key is absent or holds no
// real (a text's bits are never read as a number).
bool ReadKey(CDsMap& map, const char* key, float& out) {
  // On failure out is left untouched, so callers can pass a live field and keep its value when the
  // key is missing. The temporary key is cleared before either return.
  SValue k;
  SValue_InitString(k, key);
  const SDsMapEntry* entry = map.Find(k);
  SValue_Clear(k);
  if (!entry || SValue_Kind(entry->value) != VALUE_REAL) return false;
  out = float(entry->value.val);
  return true;
}

}  // namespace

// ---- Attachments --------------------------------------------------------------------

bool CSkeletonInstance::SetAttachment(const char* slotName, const char* name, bool runtimeOnly) {
  // Looks in the current skin, then the other skins in data order, then the attachments made at
  // run time, and takes the first match. With runtimeOnly the skins are passed over. When nothing
  // matches, the slot keeps what it shows.
  if (!m_skeleton || !slotName) return false;
  const int32_t index = m_skeleton->FindSlotIndex(slotName);
  if (index < 0) return false;
  skeleton::Slot& slot = *m_skeleton->Slots()[size_t(index)];
  // Null is what empties the slot here; an empty string is looked up like any other name, unlike
  // in Skeleton::SetAttachment.
  if (!name) {
    slot.attachment = nullptr;
    return true;
  }
  if (!runtimeOnly) {
    skeleton::Skin* current = m_skeleton->GetSkin();
    if (current)
      if (skeleton::Attachment* a = current->GetAttachment(index, name)) return (slot.attachment = a), true;
    for (const auto& skin : m_data->skins) {
      if (skin.get() == current) continue;
      if (skeleton::Attachment* a = skin->GetAttachment(index, name)) return (slot.attachment = a), true;
    }
  }
  // Runtime attachments are matched by name alone, so one can be shown on any slot. Of two with
  // the same name, the one created earlier is found.
  for (const SRuntimeAttachment& a : m_attachments)
    if (a.attachment->name == name) return (slot.attachment = a.attachment.get()), true;
  return false;
}

std::string CSkeletonInstance::GetAttachment(const char* slotName) const {
  const skeleton::Slot* slot = m_skeleton && slotName ? m_skeleton->FindSlot(slotName) : nullptr;
  // An unknown slot and a slot showing nothing both give an empty string.
  return slot && slot->attachment ? slot->attachment->name : std::string();
}

bool CSkeletonInstance::HasAttachment(const char* slotName, const char* name) const {
  if (!m_skeleton || !slotName || !name) return false;
  const int32_t index = m_skeleton->FindSlotIndex(slotName);
  // Every skin is searched, not just the current one, matching what SetAttachment can reach
  // without runtimeOnly.
  if (index >= 0)
    for (const auto& skin : m_data->skins)
      if (skin->GetAttachment(index, name)) return true;
  for (const SRuntimeAttachment& a : m_attachments)
    if (a.attachment->name == name) return true;
  return false;
}

void CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int32_t texture, int32_t width,
                                         int32_t height, float uMin, float vMin, float uMax, float vMax, float x,
                                         float y, float xscale, float yscale, float rotation) {
  if (!m_skeleton || !name) return;
  const STextureEntry* entry = Texture_GetEntry(texture);
  SRuntimeAttachment made;
  // The page is the sprite's texture, borrowed: its atlas never frees it.
  made.atlas = skeleton::Atlas::CreateSingle(pageName ? pageName : "", texture, entry ? entry->width : 0,
                                             entry ? entry->height : 0, 0, 0, width, height);
  // The atlas owns this region and the attachment merely points to it, so the two are kept in one
  // record and moved into the list together. The caller's name and texture coordinates replace
  // those the atlas was made with.
  skeleton::AtlasRegion* region = made.atlas->Regions().front().get();
  region->name = name;
  region->u = uMin;
  region->v = vMin;
  region->u2 = uMax;
  region->v2 = vMax;
  made.attachment = std::make_unique<skeleton::RegionAttachment>();
  skeleton::RegionAttachment& a = *made.attachment;
  a.name = a.path = name;
  a.region = region;
  a.width = float(width);
  a.height = float(height);
  a.x = x;
  a.y = y;
  a.scaleX = xscale;
  a.scaleY = yscale;
  a.rotation = rotation;
  // Called once region, size and placement are all set; a field changed after this needs another
  // call.
  a.UpdateOffset();
  m_attachments.push_back(std::move(made));
}

bool CSkeletonInstance::CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t frame,
                                                   float xorigin, float yorigin, float xscale, float yscale,
                                                   float rotation) {
  if (!sprite) return false;
  if (sprite->m_pageEntries.empty() || sprite->m_frameCount <= 0) {
    ErrorConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                         sprite->m_name ? sprite->m_name : "");
    return false;
  }
  // The frame wraps in both directions. With 4 entries, frame 5 gives 1, and frame -1 leaves a
  // remainder of -1, which becomes 3.
  int32_t i = frame % int32_t(sprite->m_pageEntries.size());
  if (i < 0) i += int32_t(sprite->m_pageEntries.size());
  const uint8_t* bytes = sprite->m_pageEntries[size_t(i)];
  if (!bytes) return false;
  const STexturePageEntry e = TexturePageEntry_Read(bytes);
  const STextureEntry* texture = Texture_GetEntry(e.texture);
  // These factors turn page pixels into texture coordinates: a source x of 64 on a page 256 wide
  // becomes 0.25.
  const float rx = texture ? texture->invWidth : 1.0f, ry = texture ? texture->invHeight : 1.0f;
  // The entry's target offset is taken off the origin, so an xorigin of 32 with a targetX of 10
  // places the attachment at x = 22.
  CreateAttachment(name, sprite->m_name, e.texture, e.sourceWidth, e.sourceHeight, float(e.sourceX) * rx,
                   float(e.sourceY) * ry, float(e.sourceX + e.sourceWidth) * rx, float(e.sourceY + e.sourceHeight) * ry,
                   xorigin - float(e.targetX), yorigin - float(e.targetY), xscale, yscale, rotation);
  return true;
}

// ---- Bones ------------------------------------------------------------------------------

bool CSkeletonInstance::GetBoneData(const char* boneName, int32_t id) const {
  skeleton::Bone* bone = m_skeleton && boneName ? m_skeleton->FindBone(boneName) : nullptr;
  // The lock is held from the lookup to the return, because the map pointer is of use only while
  // no other thread can destroy the map.
  DsMutexLock lock;
  CDsMap* map = DsMap_Get(id);
  if (!bone || !map) return false;
  const skeleton::BoneData& d = bone->Data();
  // These are the setup values, not the current pose, which GetBoneState gives. Numbers are passed
  // with a null text, the parent's name as text; a root bone gets no "parent" key.
  map->AddStringKey("length", nullptr, d.length);
  map->AddStringKey("x", nullptr, d.x);
  map->AddStringKey("y", nullptr, d.y);
  map->AddStringKey("angle", nullptr, d.rotation);
  map->AddStringKey("xscale", nullptr, d.scaleX);
  map->AddStringKey("yscale", nullptr, d.scaleY);
  if (bone->Parent()) map->AddStringKey("parent", bone->Parent()->Data().name.c_str(), 0);
  return true;
}

bool CSkeletonInstance::SetBoneData(const char* boneName, int32_t id) {
  skeleton::Bone* bone = m_skeleton && boneName ? m_skeleton->FindBone(boneName) : nullptr;
  DsMutexLock lock;
  CDsMap* map = DsMap_Get(id);
  if (!bone || !map) return false;
  // The setup values are the data's, shared by every skeleton of the sprite.
  auto& d = const_cast<skeleton::BoneData&>(bone->Data());
  // Only keys that hold a real change anything, so a partly filled map is fine. A bone takes up
  // new setup values the next time it is set to its setup pose; until then its pose stays as it
  // was.
  ReadKey(*map, "length", d.length);
  ReadKey(*map, "x", d.x);
  ReadKey(*map, "y", d.y);
  ReadKey(*map, "angle", d.rotation);
  ReadKey(*map, "xscale", d.scaleX);
  ReadKey(*map, "yscale", d.scaleY);
  return true;
}

bool CSkeletonInstance::GetBoneState(const char* boneName, int32_t id) const {
  skeleton::Bone* bone = m_skeleton && boneName ? m_skeleton->FindBone(boneName) : nullptr;
  DsMutexLock lock;
  CDsMap* map = DsMap_Get(id);
  if (!bone || !map) return false;
  // The world entries date from the last world update and can lag behind local values set since
  // then.
  const std::pair<const char*, float> values[] = {
      {"x", bone->x},
      {"y", bone->y},
      {"angle", bone->rotation},
      {"xscale", bone->scaleX},
      {"yscale", bone->scaleY},
      {"worldX", bone->worldX},
      {"worldY", bone->worldY},
      {"worldAngleX", bone->WorldRotationX()},
      {"worldAngleY", bone->WorldRotationY()},
      {"worldScaleX", bone->WorldScaleX()},
      {"worldScaleY", bone->WorldScaleY()},
      {"appliedAngle", bone->appliedRotation},
      {"worldSignX", bone->worldSignX},
      {"worldSignY", bone->worldSignY},
  };
  for (const auto& [key, value] : values) map->AddStringKey(key, nullptr, value);
  if (bone->Parent()) map->AddStringKey("parent", bone->Parent()->Data().name.c_str(), 0);
  return true;
}

bool CSkeletonInstance::SetBoneState(const char* boneName, int32_t id) {
  skeleton::Bone* bone = m_skeleton && boneName ? m_skeleton->FindBone(boneName) : nullptr;
  DsMutexLock lock;
  CDsMap* map = DsMap_Get(id);
  if (!bone || !map) return false;
  // Only the local values are read back. World keys in the map are ignored, since the next world
  // update derives them afresh from these.
  ReadKey(*map, "x", bone->x);
  ReadKey(*map, "y", bone->y);
  ReadKey(*map, "angle", bone->rotation);
  ReadKey(*map, "xscale", bone->scaleX);
  ReadKey(*map, "yscale", bone->scaleY);
  return true;
}

// ---- Bounds ---------------------------------------------------------------------------------

bool CSkeletonInstance::GetBBox(const SPose& pose, int32_t out[4]) {
  if (!m_skeleton) return false;
  // This first update serves the count alone: with no boxes shown, the method returns before
  // posing and leaves out unwritten.
  m_bounds.Update(*m_skeleton, false);
  if (m_bounds.Count() == 0) return false;
  Pose(pose);
  // Adding a half before the cut rounds to the nearest pixel: 12.6 becomes 13.1 and then 13.
  out[0] = int32_t(m_bounds.minX + 0.5f);
  out[1] = int32_t(m_bounds.minY + 0.5f);
  out[2] = int32_t(m_bounds.maxX + 0.5f);
  out[3] = int32_t(m_bounds.maxY + 0.5f);
  return true;
}

bool CSkeletonInstance::GetMinMax(float out[4]) {
  if (!m_skeleton) return false;
  // Takes the skeleton as it stands, with no pose given. The matrices are renewed first because
  // the polygons are computed from them.
  m_skeleton->UpdateWorldTransform();
  m_bounds.Update(*m_skeleton, true);
  if (m_bounds.Count() == 0) return false;
  out[0] = m_bounds.minX;
  out[1] = m_bounds.minY;
  out[2] = m_bounds.maxX;
  out[3] = m_bounds.maxY;
  return true;
}

int32_t CSkeletonInstance::GetNumBounds() {
  if (!m_skeleton) return 0;
  // The count depends on which attachments are shown, not on where they are, so no world update is
  // needed first.
  m_bounds.Update(*m_skeleton, true);
  return m_bounds.Count();
}

bool CSkeletonInstance::GetBounds(int32_t index, std::string& name, std::vector<float>& points) {
  // GetNumBounds rebuilds the bounds, so the index is checked against the attachments shown now
  // and not against an earlier state.
  if (!m_skeleton || index < 0 || index >= GetNumBounds()) return false;
  m_skeleton->UpdateWorldTransform();
  m_bounds.Update(*m_skeleton, true);
  if (index >= m_bounds.Count()) return false;
  name = m_bounds.Name(index);
  // Name and points are copied out, so they stay valid when the next update clears the lists.
  points = m_bounds.Polygon(index);
  return true;
}

// ---- Collisions -------------------------------------------------------------------------------

bool CSkeletonInstance::CollisionPoint(const SPose& pose, float px, float py) {
  // The test reads m_bounds straight afterwards, so the collision methods depend on Pose leaving
  // the polygons up to date for the given placement.
  Pose(pose);
  return m_bounds.ContainsPoint(px, py) >= 0;
}

bool CSkeletonInstance::CollisionLine(const SPose& pose, float x1, float y1, float x2, float y2) {
  // Only polygon edges are tested, so a line lying wholly inside a polygon is no hit.
  Pose(pose);
  return m_bounds.IntersectsSegment(x1, y1, x2, y2) >= 0;
}

bool CSkeletonInstance::CollisionRectangle(const SPose& pose, float x1, float y1, float x2, float y2) {
  Pose(pose);
  // The diagonal comes first, then the four sides. It can find a polygon the sides miss: with a
  // rectangle from 0 to 10, a square from 4 to 6 touches no side but crosses the diagonal.
  const float segments[5][4] = {
      {x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
  for (const auto& s : segments)
    if (m_bounds.IntersectsSegment(s[0], s[1], s[2], s[3]) >= 0) return true;
  return false;
}

bool CSkeletonInstance::CollisionSkeleton(const SPose& pose, CSkeletonInstance& other, const SPose& otherPose) {
  Pose(pose);
  other.Pose(otherPose);
  // Each edge of the other skeleton's polygons is tested as a segment against this one's polygons,
  // stopping at the first crossing.
  for (int32_t i = 0; i < other.m_bounds.Count(); ++i) {
    const std::vector<float>& p = other.m_bounds.Polygon(i);
    const size_t n = p.size() / 2;
    for (size_t k = 0; k < n; ++k) {
      // Wraps round to close the polygon: with 4 vertices, the edge from vertex 3 runs back to
      // vertex 0.
      const size_t next = (k + 1) % n;
      if (m_bounds.IntersectsSegment(p[2 * k], p[2 * k + 1], p[2 * next], p[2 * next + 1]) >= 0) return true;
    }
  }
  return false;
}

bool CSkeletonInstance::CollisionSprite(const SPose& pose, const CSprite* sprite, int32_t left, int32_t top,
                                        int32_t right, int32_t bottom, int32_t frame, float x, float y, float xscale,
                                        float yscale, float angle) {
  Pose(pose);
  if (!sprite || sprite->m_frameCount <= 0) return false;
  // The masks are unpacked before one is fetched, as the loop below reads a byte for each pixel.
  sprite->UnpackMasks();
  const uint8_t* mask = sprite->Mask(frame);
  // The scan covers just the overlap of the polygons' box and the caller's rectangle, both ends
  // included. A box from 10 to 50 with left 30 and right 80 gives columns 30 to 50.
  const int32_t i0 = int32_t(std::max(m_bounds.minX, float(left))), i1 = int32_t(std::min(m_bounds.maxX, float(right)));
  const int32_t j0 = int32_t(std::max(m_bounds.minY, float(top))), j1 = int32_t(std::min(m_bounds.maxY, float(bottom)));
  if (i0 > i1 || j0 > j1) return false;
  const float s = std::sin(-angle * kDegToRad), c = std::cos(-angle * kDegToRad);
  for (int32_t i = i0; i <= i1; ++i)
    for (int32_t j = j0; j <= j1; ++j) {
      // Takes a world pixel back into the sprite: undo the turn, divide by the scale, add the
      // origin. At angle 0 with x = 100, xscale 2 and an origin of 8, column 110 maps to 10 / 2 +
      // 8 = 13.
      const int32_t px = int32_t((float(j - y) * s + (float(i) - x) * c) / xscale + float(sprite->m_xOrigin));
      const int32_t py = int32_t(((float(j) - y) * c - (float(i) - x) * s) / yscale + float(sprite->m_yOrigin));
      if (px < 0 || py < 0 || px >= sprite->m_width || py >= sprite->m_height) continue;
      // Without a mask, every pixel within the sprite's width and height counts as solid.
      if (mask && !mask[size_t(py) * size_t(sprite->m_width) + size_t(px)]) continue;
      // The polygon test comes last, so it runs only for pixels that are solid in the sprite.
      if (PixelInPolygons(i, j)) return true;
    }
  return false;
}

bool CSkeletonInstance::CollisionEllipse(const SPose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Pose(pose);
  if (!m_skeleton) return false;
  const int32_t cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  // An ellipse less than two pixels wide or high has a radius of 0 in whole numbers, which the
  // loop would divide by, so it is tested as a rectangle instead.
  if (rx == 0 || ry == 0) return CollisionRectangle(pose, float(x1), float(y1), float(x2), float(y2));
  const float minX = m_bounds.minX, minY = m_bounds.minY, w = m_bounds.maxX - minX, h = m_bounds.maxY - minY;
  const int32_t i0 = int32_t(std::max(minX, float(x1))), i1 = int32_t(std::min(m_bounds.maxX, float(x2)));
  const int32_t j0 = int32_t(std::max(minY, float(y1))), j1 = int32_t(std::min(m_bounds.maxY, float(y2)));
  // An unscaled, unturned pose can take the cheaper whole-number test below; angles under 0.0001
  // count as none.
  const bool turned = pose.xscale != 1 || pose.yscale != 1 || std::fabs(pose.angle) >= 0.0001f;
  const float s = std::sin(-pose.angle * kDegToRad), c = std::cos(-pose.angle * kDegToRad);
  const float sx = m_skeleton->x, sy = m_skeleton->y;
  // The left and top of the polygons' box in world pixels. With pose.x = 100.5 and the skeleton's
  // origin 20 to the right of minX, wx is 80.
  const int32_t wx = int32_t(pose.x - 0.5f - (sx - minX)), wy = int32_t(pose.y - 0.5f - (sy - minY));
  for (int32_t i = i0; i <= i1; ++i)
    for (int32_t j = j0; j <= j1; ++j) {
      const float dx = float(i - cx) / float(rx), dy = float(j - cy) / float(ry);
      // Offsets are measured in radii, so the ellipse becomes a unit circle. With radii of 10, a
      // pixel 6 across and 6 down gives 0.72 and is kept, while 9 and 6 give 1.17 and are skipped.
      if (dx * dx + dy * dy > 1) continue;
      if (turned) {
        // The same way back as in CollisionSprite, with the distance from the box's corner to the
        // skeleton's origin standing in for the sprite's origin. A result outside 0 to w or 0 to h
        // misses the box.
        const float ex = std::floor(((float(j) - pose.y) * s + (float(i) - pose.x) * c) / pose.xscale + (sx - minX));
        const float ey = std::floor(((float(j) - pose.y) * c - (float(i) - pose.x) * s) / pose.yscale + (sy - minY));
        if (ex < 0 || ex >= w || ey < 0 || ey >= h) continue;
      } else if (i - wx < 0 || float(i - wx) >= w || j - wy < 0 || float(j - wy) >= h) {
        continue;
      }
      if (PixelInPolygons(i, j)) return true;
    }
  return false;
}
