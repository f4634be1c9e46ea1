// libFuzzer target over skeleton files: the input is an atlas text, a NUL
// byte, then the skeleton's JSON text (without the NUL: no atlas). A skeleton
// read is posed in its setup pose and by every animation at its start, middle
// and end, looped and not, with every skin; the pages get no textures.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "drawing/skeleton/skeleton_atlas.h"
#include "drawing/skeleton/skeleton_json.h"
#include "drawing/skeleton/skeleton_pose.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietRunnerOnce();
  const auto* text = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(data, 0, size);
  std::unique_ptr<skeleton::Atlas> atlas;
  std::string json;
  if (nul) {
    const size_t atlasLength = size_t(static_cast<const uint8_t*>(nul) - data);
    std::string error;
    atlas = skeleton::Atlas::Create(text, atlasLength, "", error);
    json.assign(text + atlasLength + 1, size - atlasLength - 1);
  } else {
    json.assign(text, size);
  }
  skeleton::SkeletonJson reader(atlas.get());
  std::unique_ptr<skeleton::SkeletonData> skeletonData = reader.ReadSkeletonData(json.c_str());
  if (!skeletonData) return 0;
  skeleton::Skeleton pose(*skeletonData);
  pose.SetToSetupPose();
  pose.UpdateWorldTransform();
  std::vector<skeleton::Event> events;
  for (const auto& animation : skeletonData->animations) {
    const float d = animation->Duration();
    for (bool loop : {false, true}) {
      float last = -1;
      for (float t : {0.0f, d / 2, d, d * 1.5f}) {
        animation->Apply(pose, last, t, loop, &events);
        pose.UpdateWorldTransform();
        last = t;
      }
      if (events.size() > 4096) events.clear();
    }
  }
  for (const auto& skin : skeletonData->skins) {
    pose.SetSkin(skin.get());
    pose.SetSlotsToSetupPose();
    pose.UpdateWorldTransform();
  }
  return 0;
}
