// A small skeleton's files as sprite_add takes them: its JSON rig and its
// atlas, whose one page is rig.png (8 x 8), looked for by that name alone.
#pragma once

inline constexpr const char* kSkeletonAtlas = "rig.png\nsize: 8, 8\nbody\n  xy: 0, 0\n  size: 4, 8\n";
inline constexpr const char* kSkeletonRig = R"({"bones": [{"name": "root"}, {"name": "hip", "parent": "root"}],
 "slots": [{"name": "body", "bone": "hip", "attachment": "body"}],
 "skins": {"default": {"body": {"body": {"width": 4, "height": 8}}}},
 "animations": {"idle": {"bones": {"hip": {"rotate": [{"time": 0, "angle": 5}]}}}}})";
