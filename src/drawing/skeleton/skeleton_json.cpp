/*
 * Turns skeleton JSON text into a SkeletonData tree. ReadSkeletonData parses the text with json-c,
 * and a CReader then walks the tree in dependency order, resolving bone, slot and event names
 * against what it has already added. Small typed getters fetch members with a fallback and call
 * Fail on a wrong type. Fail throws ReadError, which ReadSkeletonData turns into m_error, a call
 * to the error hook and a null result. The finished data holds copies of the JSON text it needs,
 * so the tree is released before returning, but its attachments point at regions found through the
 * atlas.
 */
#include "drawing/skeleton/skeleton_json.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "drawing/skeleton/skeleton_atlas.h"

namespace skeleton {
namespace {

// One hook shared by all readers, called in addition to setting m_error; null means no call.
void (*g_ErrorHook)(const char* message) = nullptr;

// The largest vertex count of a mesh or box (mesh indices are 16-bit).
constexpr int32_t kMaxVertices = 65535;
// Nesting limit given to the tokener, so deeper text fails to parse. The deepest value read here,
// a bone key's curve array, is the eighth container counting from the root.
constexpr int kMaxDepth = 32;

// Carries a message from any depth of the walk to the catch in ReadSkeletonData. The text is an
// owned string, so it stays valid after the JSON tree is released.
struct ReadError {
  std::string text;
};

[[noreturn]] void Fail(const std::string& what, const std::string& name = std::string()) {
  throw ReadError{name.empty() ? what : what + ": " + name};
}

// Null when object is null or not an object, when the key is absent, and when the value is JSON
// null, since json-c represents that as a null pointer. The getters built on this therefore treat
// an explicit null like a missing member.
json_object* Member(json_object* object, const char* key) {
  json_object* value = nullptr;
  return object && json_object_is_type(object, json_type_object) && json_object_object_get_ex(object, key, &value)
             ? value
             : nullptr;
}

float Float(json_object* object, const char* key, float fallback) {
  json_object* v = Member(object, key);
  if (!v) return fallback;
  if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int)) Fail("Not a number", key);
  const double d = json_object_get_double(v);
  if (!std::isfinite(d)) Fail("Not a finite number", key);
  return float(d);
}

// Accepts fractions and cuts them towards zero, so 2.7 gives 2. The negated range test also
// refuses NaN, and it must come before the cast, which is undefined for values outside int32_t.
int32_t Int(json_object* object, const char* key, int32_t fallback) {
  json_object* v = Member(object, key);
  if (!v) return fallback;
  if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int)) Fail("Not a number", key);
  const double d = json_object_get_double(v);
  if (!(d >= -2147483648.0 && d <= 2147483647.0)) Fail("Number out of range", key);
  return int32_t(d);
}

// Unlike the number getters this accepts other types through json-c's own conversion, so a nonzero
// number counts as true.
bool Bool(json_object* object, const char* key, bool fallback) {
  json_object* v = Member(object, key);
  return v ? json_object_get_boolean(v) != 0 : fallback;
}

// The text of a member; null when absent or null.
const char* TextMember(json_object* object, const char* key) {
  json_object* v = Member(object, key);
  if (!v || json_object_is_type(v, json_type_null)) return nullptr;
  if (!json_object_is_type(v, json_type_string)) Fail("Not a text", key);
  return json_object_get_string(v);
}

// Null for an absent member, which ForEachItem takes as an empty list; a member of another type
// fails instead of being skipped.
json_object* Array(json_object* object, const char* key) {
  json_object* v = Member(object, key);
  if (v && !json_object_is_type(v, json_type_array)) Fail("Not an array", key);
  return v;
}

json_object* Object(json_object* object, const char* key) {
  json_object* v = Member(object, key);
  if (v && !json_object_is_type(v, json_type_object)) Fail("Not an object", key);
  return v;
}

std::vector<float> Floats(json_object* object, const char* key) {
  std::vector<float> out;
  json_object* array = Array(object, key);
  if (!array) return out;
  const size_t n = json_object_array_length(array);
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    json_object* v = json_object_array_get_idx(array, i);
    if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int)) Fail("Not a number in", key);
    const double d = json_object_get_double(v);
    if (!std::isfinite(d)) Fail("Not a finite number in", key);
    out.push_back(float(d));
  }
  return out;
}

// "rrggbbaa" into four 0..1 values.
void Colour(json_object* object, float* rgba) {
  const char* text = TextMember(object, "color");
  if (!text) return;
  if (std::strlen(text) != 8 || std::strspn(text, "0123456789abcdefABCDEF") != 8) Fail("Bad colour", text);
  for (int i = 0; i < 4; ++i) {
    char pair[3] = {text[2 * i], text[2 * i + 1], 0};
    rgba[i] = float(std::strtol(pair, nullptr, 16)) / 255.0f;
  }
}

// Missing curves, other strings and arrays that do not have four items all stay linear.
Curve ReadCurve(json_object* key) {
  Curve curve;
  json_object* v = Member(key, "curve");
  if (!v) return curve;
  if (json_object_is_type(v, json_type_string) && std::strcmp(json_object_get_string(v), "stepped") == 0) {
    curve.kind = Curve::kStepped;
  } else if (json_object_is_type(v, json_type_array) && json_object_array_length(v) == 4) {
    std::vector<float> c = Floats(key, "curve");
    curve.kind = Curve::kBezier;
    // Even entries are the x (time) controls, held to 0..1 so that the curve never runs backwards
    // in time; odd entries are y and may overshoot up to 10 either way. For example [0.25, 12,
    // 1.5, 1] becomes 0.25, 10, 1, 1.
    for (int i = 0; i < 4; ++i) curve.c[i] = std::clamp(c[size_t(i)], i % 2 ? -10.0f : 0.0f, i % 2 ? 10.0f : 1.0f);
  }
  return curve;
}

// The object must be null or a JSON object, which callers check first. A member holding JSON null
// reaches f as a null pointer, so f has to cope with that.
template <typename F>
void ForEachMember(json_object* object, F&& f) {
  if (!object) return;
  json_object_object_foreach(object, key, value) f(std::string(key), value);
}

template <typename F>
void ForEachItem(json_object* array, F&& f) {
  if (!array) return;
  const size_t n = json_object_array_length(array);
  for (size_t i = 0; i < n; ++i) f(json_object_array_get_idx(array, i));
}

// Reads one skeleton. The Read methods share m_data, which Read sets before calling them and which
// they extend in place.
class CReader {
 public:
  CReader(const Atlas* atlas, float scale) : m_atlas(atlas), m_scale(scale) {}

  // The order matters: slots look up bones, skins look up slots and check weights against the bone
  // count, and animations look up bones, slots and events. If a step throws, the partly built data
  // is freed with the local unique_ptr, so callers get a whole skeleton or none.
  std::unique_ptr<SkeletonData> Read(json_object* root) {
    if (!json_object_is_type(root, json_type_object)) Fail("The skeleton is not a JSON object");
    auto data = std::make_unique<SkeletonData>();
    m_data = data.get();
    ReadBones(Array(root, "bones"));
    ReadSlots(Array(root, "slots"));
    ForEachMember(Object(root, "skins"), [&](const std::string& name, json_object* skin) { ReadSkin(name, skin); });
    ForEachMember(Object(root, "events"), [&](const std::string& name, json_object* e) {
      auto event = std::make_unique<EventData>();
      event->name = name;
      event->intValue = Int(e, "int", 0);
      event->floatValue = Float(e, "float", 0);
      const char* text = TextMember(e, "string");
      event->stringValue = text ? text : "";
      // Heap-allocated entries keep their address while the vector grows, which lets event keys
      // hold plain EventData pointers.
      m_data->events.push_back(std::move(event));
    });
    ForEachMember(Object(root, "animations"),
                  [&](const std::string& name, json_object* a) { ReadAnimation(name, a); });
    return data;
  }

 private:
  void ReadBones(json_object* bones) {
    ForEachItem(bones, [&](json_object* b) {
      const char* name = TextMember(b, "name");
      if (!name) Fail("Bone without a name");
      auto bone = std::make_unique<BoneData>();
      bone->index = int32_t(m_data->bones.size());
      bone->name = name;
      if (const char* parent = TextMember(b, "parent")) {
        bone->parent = m_data->FindBoneIndex(parent);  // only earlier bones are known
        if (bone->parent < 0) Fail("Parent bone not found", parent);
      }
      // The reader's scale applies to lengths and positions; rotation and the scale factors have
      // no length unit and stay as given.
      bone->length = Float(b, "length", 0) * m_scale;
      bone->x = Float(b, "x", 0) * m_scale;
      bone->y = Float(b, "y", 0) * m_scale;
      bone->rotation = Float(b, "rotation", 0);
      bone->scaleX = Float(b, "scaleX", 1);
      bone->scaleY = Float(b, "scaleY", 1);
      bone->inheritScale = Bool(b, "inheritScale", true);
      bone->inheritRotation = Bool(b, "inheritRotation", true);
      // Added last, so a bone naming itself as parent is not found and fails. Each parent index is
      // thus below the bone's own, and a single forward pass can visit parents before children.
      m_data->bones.push_back(std::move(bone));
    });
  }

  void ReadSlots(json_object* slots) {
    ForEachItem(slots, [&](json_object* s) {
      const char* name = TextMember(s, "name");
      if (!name) Fail("Slot without a name");
      const char* boneName = TextMember(s, "bone");
      const int32_t bone = boneName ? m_data->FindBoneIndex(boneName) : -1;
      // Covers both a missing "bone" member and an unknown name; the message gives the slot's name
      // in the first case and the bone's in the second.
      if (bone < 0) Fail("Slot bone not found", boneName ? boneName : name);
      auto slot = std::make_unique<SlotData>();
      slot->index = int32_t(m_data->slots.size());
      slot->name = name;
      slot->bone = bone;
      float rgba[4] = {1, 1, 1, 1};
      Colour(s, rgba);
      slot->r = rgba[0], slot->g = rgba[1], slot->b = rgba[2], slot->a = rgba[3];
      const char* attachment = TextMember(s, "attachment");
      slot->attachmentName = attachment ? attachment : "";
      m_data->slots.push_back(std::move(slot));
    });
  }

  // Never returns null: no atlas or an unknown path ends the read. The attachment keeps the raw
  // pointer, so the region has to outlive the skeleton data.
  AtlasRegion* Region(const std::string& path) {
    AtlasRegion* region = m_atlas ? m_atlas->FindRegion(path) : nullptr;
    if (!region) Fail("Region not found", path);
    return region;
  }

  // Vertices of a box or mesh with vertexCount vertices: two floats each, or
  // the weighted form.
  void ReadVertices(json_object* a, VertexAttachment& out, int32_t vertexCount) {
    // Callers cap their count at kMaxVertices + 1, so oversized input is refused here. They also
    // set out.name beforehand, since the messages use it.
    if (vertexCount < 0 || vertexCount > kMaxVertices) Fail("Vertex count out of range", out.name);
    std::vector<float> vertices = Floats(a, "vertices");
    out.worldVerticesLength = vertexCount * 2;
    // The length alone tells the forms apart: 4 vertices with 8 floats are plain x, y pairs, while
    // a longer list is walked as weighted groups.
    if (vertices.size() == size_t(vertexCount) * 2) {
      for (float& v : vertices) v *= m_scale;
      out.vertices = std::move(vertices);
      return;
    }
    if (vertices.size() < size_t(vertexCount) * 2) Fail("Fewer vertices than the vertex count", out.name);
    // With scale 1, one vertex given as 2, 0, 10, 0, 0.5, 1, 4, 0, 0.5 has two bones. The walk
    // puts 2, 0, 1 in bones and 10, 0, 0.5, 4, 0, 0.5 in weights, and i ends at 9, the list's
    // size.
    size_t i = 0;
    for (int32_t v = 0; v < vertexCount; ++v) {
      if (i >= vertices.size()) Fail("Weighted vertices end early", out.name);
      const float countValue = vertices[i++];
      // The count is checked as a float before the cast, so negative, fractional or huge values
      // never become an integer.
      if (countValue < 0 || countValue > float(m_data->bones.size()) || countValue != std::floor(countValue))
        Fail("Weighted vertex bone count out of range", out.name);
      const int32_t count = int32_t(countValue);
      // Comparing against what remains means the reads of vertices[i] to vertices[i + 3] below
      // stay in bounds. The subtraction cannot wrap, because i is at most the size here.
      if (vertices.size() - i < size_t(count) * 4) Fail("Weighted vertices end early", out.name);
      out.bones.push_back(count);
      for (int32_t j = 0; j < count; ++j, i += 4) {
        const float bone = vertices[i];
        if (bone < 0 || bone >= float(m_data->bones.size()) || bone != std::floor(bone))
          Fail("Weighted vertex bone out of range", out.name);
        out.bones.push_back(int32_t(bone));
        // Only x and y are lengths, so the weight is stored unscaled.
        out.weights.insert(out.weights.end(), {vertices[i + 1] * m_scale, vertices[i + 2] * m_scale, vertices[i + 3]});
      }
    }
    // Leftover floats mean the vertex count and the list disagree, so the attachment is refused
    // rather than cut short.
    if (i != vertices.size()) Fail("Weighted vertices longer than their count", out.name);
  }

  // Builds one attachment, a region when no type is given. An unknown type returns null, which
  // ReadSkin skips, whereas bad content in a known type ends the whole read.
  std::unique_ptr<Attachment> ReadAttachment(const std::string& name, json_object* a) {
    if (!json_object_is_type(a, json_type_object)) Fail("Attachment is not an object", name);
    const char* typeText = TextMember(a, "type");
    const std::string type = typeText ? typeText : "region";
    const char* pathText = TextMember(a, "path");
    const std::string path = pathText ? pathText : name;
    if (type == "region") {
      auto region = std::make_unique<RegionAttachment>();
      region->name = name;
      region->path = path;
      region->region = Region(path);
      region->x = Float(a, "x", 0) * m_scale;
      region->y = Float(a, "y", 0) * m_scale;
      region->rotation = Float(a, "rotation", 0);
      region->scaleX = Float(a, "scaleX", 1);
      region->scaleY = Float(a, "scaleY", 1);
      region->width = Float(a, "width", 32) * m_scale;
      region->height = Float(a, "height", 32) * m_scale;
      float rgba[4] = {1, 1, 1, 1};
      Colour(a, rgba);
      region->r = rgba[0], region->g = rgba[1], region->b = rgba[2], region->a = rgba[3];
      // Has to follow the region and placement fields above, since the corners and uvs are worked
      // out from them once, here.
      region->UpdateOffset();
      return region;
    }
    if (type == "boundingbox") {
      auto box = std::make_unique<BoundingBoxAttachment>();
      box->name = name;
      const size_t floats = Floats(a, "vertices").size();
      // Without a "vertexCount" the default assumes plain pairs, so 8 floats make 4 vertices. The
      // cap keeps the cast in range and still lands one above the limit, so ReadVertices rejects
      // it.
      ReadVertices(a, *box, Int(a, "vertexCount", int32_t(std::min<size_t>(floats / 2, kMaxVertices + 1))));
      return box;
    }
    if (type == "mesh" || type == "weightedmesh" || type == "skinnedmesh") {
      auto mesh = std::make_unique<MeshAttachment>();
      mesh->name = name;
      mesh->path = path;
      mesh->region = Region(path);
      mesh->regionUVs = Floats(a, "uvs");
      if (mesh->regionUVs.size() % 2) Fail("Mesh uvs are not pairs", name);
      // A mesh takes its vertex count from its uvs, two per vertex, and not from the vertices
      // list, whose length depends on the weighting.
      const int32_t vertexCount = int32_t(std::min<size_t>(mesh->regionUVs.size() / 2, kMaxVertices + 1));
      ReadVertices(a, *mesh, vertexCount);
      for (float index : Floats(a, "triangles")) {
        // Indices arrive as floats, which hold whole numbers of this size exactly. Being below
        // vertexCount, at most 65535, they also fit the uint16_t cast.
        if (index < 0 || index >= float(vertexCount) || index != std::floor(index))
          Fail("Mesh triangle index out of range", name);
        mesh->triangles.push_back(uint16_t(index));
      }
      if (mesh->triangles.size() % 3) Fail("Mesh triangles are not triples", name);
      // The file counts hull vertices while hullLength counts floats, like worldVerticesLength, so
      // 4 is stored as 8.
      mesh->hullLength = Int(a, "hull", 0) * 2;
      if (mesh->hullLength < 0 || mesh->hullLength > vertexCount * 2) Fail("Mesh hull out of range", name);
      float rgba[4] = {1, 1, 1, 1};
      Colour(a, rgba);
      mesh->r = rgba[0], mesh->g = rgba[1], mesh->b = rgba[2], mesh->a = rgba[3];
      mesh->UpdateUVs();
      return mesh;
    }
    return nullptr;  // a kind nothing here draws or tests
  }

  void ReadSkin(const std::string& name, json_object* slots) {
    if (!json_object_is_type(slots, json_type_object)) Fail("Skin is not an object", name);
    auto skin = std::make_unique<Skin>(name);
    ForEachMember(slots, [&](const std::string& slotName, json_object* attachments) {
      const int32_t slot = m_data->FindSlotIndex(slotName);
      if (slot < 0) Fail("Skin slot not found", slotName);
      if (!json_object_is_type(attachments, json_type_object)) Fail("Skin slot is not an object", slotName);
      ForEachMember(attachments, [&](const std::string& attachmentName, json_object* a) {
        if (auto attachment = ReadAttachment(attachmentName, a)) skin->AddAttachment(slot, attachmentName, std::move(attachment));
      });
    });
    // Taken before the move below; moving the unique_ptr leaves the Skin at the same address. The
    // list still owns it, and defaultSkin stays null when no skin has this name.
    if (name == "default") m_data->defaultSkin = skin.get();
    m_data->skins.push_back(std::move(skin));
  }

  void ReadAnimation(const std::string& name, json_object* a) {
    if (!json_object_is_type(a, json_type_object)) Fail("Animation is not an object", name);
    float duration = 0;
    std::vector<std::unique_ptr<Timeline>> timelines;
    // Reads a key's time and raises duration to it, so the animation lasts until its latest key in
    // any timeline: keys at 0, 0.5 and 1.2 give 1.2. Each kind of key below must get its time
    // through this, or the duration could end too early.
    auto keyTime = [&](json_object* key) {
      const float time = Float(key, "time", 0);
      if (time < 0) Fail("Negative key time in", name);
      duration = std::max(duration, time);
      return time;
    };
    ForEachMember(Object(a, "bones"), [&](const std::string& boneName, json_object* kinds) {
      const int32_t bone = m_data->FindBoneIndex(boneName);
      if (bone < 0) Fail("Bone not found", boneName);
      for (auto [key, kind] : {std::pair{"rotate", BoneTimeline::kRotate}, std::pair{"translate", BoneTimeline::kTranslate},
                               std::pair{"scale", BoneTimeline::kScale}}) {
        json_object* keys = Array(kinds, key);
        if (!keys) continue;
        auto timeline = std::make_unique<BoneTimeline>(kind, bone);
        // A missing axis must leave the bone unchanged, which is 1 for a scale and 0 for an
        // offset. With a reader scale of 0.5, a translate key with x 10 and no y becomes 5, 0,
        // while a scale key's values are kept as they are.
        const float fallback = kind == BoneTimeline::kScale ? 1.0f : 0.0f;
        const float scale = kind == BoneTimeline::kTranslate ? m_scale : 1.0f;
        // The init-capture makes an ordinary variable of kind, because before C++20 a lambda
        // cannot capture a structured binding.
        ForEachItem(keys, [&, kind = kind](json_object* k) {
          const float time = keyTime(k);
          if (kind == BoneTimeline::kRotate)
            timeline->AddKey(time, Float(k, "angle", Float(k, "value", 0)), 0, ReadCurve(k));
          else
            timeline->AddKey(time, Float(k, "x", fallback) * scale, Float(k, "y", fallback) * scale, ReadCurve(k));
        });
        timelines.push_back(std::move(timeline));
      }
    });
    ForEachMember(Object(a, "slots"), [&](const std::string& slotName, json_object* kinds) {
      const int32_t slot = m_data->FindSlotIndex(slotName);
      if (slot < 0) Fail("Slot not found", slotName);
      if (json_object* keys = Array(kinds, "attachment")) {
        auto timeline = std::make_unique<AttachmentTimeline>(slot);
        ForEachItem(keys, [&](json_object* k) {
          const char* shown = TextMember(k, "name");
          const std::string text = shown ? shown : "";
          // A key without a name passes null and clears the attachment. The text lives only for
          // this call, and the timeline stores names as strings of its own.
          timeline->AddKey(keyTime(k), shown ? &text : nullptr);
        });
        timelines.push_back(std::move(timeline));
      }
      if (json_object* keys = Array(kinds, "color")) {
        auto timeline = std::make_unique<ColourTimeline>(slot);
        ForEachItem(keys, [&](json_object* k) {
          // A key without a colour means opaque white, not the slot's setup colour.
          float rgba[4] = {1, 1, 1, 1};
          Colour(k, rgba);
          timeline->AddKey(keyTime(k), rgba[0], rgba[1], rgba[2], rgba[3], ReadCurve(k));
        });
        timelines.push_back(std::move(timeline));
      }
    });
    if (json_object* keys = Array(a, "events")) {
      auto timeline = std::make_unique<EventTimeline>();
      std::vector<Event> events;
      ForEachItem(keys, [&](json_object* k) {
        const char* eventName = TextMember(k, "name");
        const EventData* data = eventName ? m_data->FindEvent(eventName) : nullptr;
        if (!data) Fail("Event not found", eventName ? eventName : "");
        Event e;
        e.data = data;
        e.time = keyTime(k);
        // Values the key leaves out come from the event's own data, read earlier.
        e.intValue = Int(k, "int", data->intValue);
        e.floatValue = Float(k, "float", data->floatValue);
        const char* text = TextMember(k, "string");
        e.stringValue = text ? text : data->stringValue;
        events.push_back(e);
      });
      // Stable, so events sharing a time keep their file order: a at 0.5, b at 0.2 and c at 0.5
      // come out as b, a, c.
      std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) { return x.time < y.time; });
      for (const Event& e : events) timeline->AddKey(e);
      timelines.push_back(std::move(timeline));
    }
    // Keys of every timeline kind must be in time order for the look-ups.
    auto result = std::make_unique<Animation>(name, duration);
    for (auto& t : timelines) result->AddTimeline(std::move(t));
    m_data->animations.push_back(std::move(result));
  }

  // May be null, in which case any region or mesh attachment fails the read while skeletons
  // without them still load.
  const Atlas* m_atlas;
  float m_scale;
  SkeletonData* m_data = nullptr;
};

}  // namespace

// Passing null turns the hook off. The message it receives points into the reader's m_error, so a
// hook that keeps the text must copy it.
void SkeletonJson_SetErrorHook(void (*hook)(const char* message)) { g_ErrorHook = hook; }

std::unique_ptr<SkeletonData> SkeletonJson::ReadSkeletonData(const char* text) {
  m_error.clear();
  auto fail = [&](const std::string& message) {
    m_error = message;
    if (g_ErrorHook) g_ErrorHook(m_error.c_str());
    return nullptr;
  };
  if (!text) return fail("No skeleton text");
  json_tokener* tokener = json_tokener_new_ex(kMaxDepth);
  if (!tokener) return fail("Out of memory");
  const size_t length = std::strlen(text);
  // The length includes the closing zero, which tells the tokener that the text has ended. The
  // limit keeps length + 1 within an int: 0x7FFFFFFE + 1 is the largest value.
  json_object* root = length <= 0x7FFFFFFE ? json_tokener_parse_ex(tokener, text, int(length) + 1) : nullptr;
  // The code must be fetched before the tokener holding it is freed.
  const json_tokener_error code = json_tokener_get_error(tokener);
  json_tokener_free(tokener);
  // Both tests are needed: the text "null" parses successfully but gives a null root, and
  // json_object_put accepts null.
  if (!root || code != json_tokener_success) {
    json_object_put(root);
    return fail(std::string("Invalid JSON: ") + json_tokener_error_desc(code));
  }
  std::unique_ptr<SkeletonData> data;
  try {
    data = CReader(m_atlas, scale).Read(root);
  } catch (const ReadError& error) {
    // The tree is reference counted by hand, so this path and the normal one below must each
    // release it once.
    json_object_put(root);
    return fail(error.text);
  }
  json_object_put(root);
  return data;
}

}  // namespace skeleton
