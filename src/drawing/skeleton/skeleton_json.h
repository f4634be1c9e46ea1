// Skeleton files (JSON) read into skeleton data, their pictures found in an
// atlas. The form read (names in quotes are keys):
//
//   "bones": [ {"name", "parent" (an earlier bone), "length", "x", "y",
//               "rotation", "scaleX", "scaleY", "inheritScale", "inheritRotation"} ]
//   "slots": [ {"name", "bone", "attachment", "color": "rrggbbaa"} ]
//   "skins": { skin: { slot: { name: attachment } } }   ("default" is the default skin)
//       attachment "type": "region" (default: "path", "x", "y", "rotation",
//       "scaleX", "scaleY", "width", "height", "color"), "mesh" or
//       "weightedmesh"/"skinnedmesh" ("path", "uvs", "triangles", "vertices",
//       "hull", "color"), "boundingbox" ("vertexCount", "vertices");
//       vertices longer than two a vertex are weighted: per vertex a bone
//       count, then (bone, x, y, weight) for each bone
//   "events": { name: {"int", "float", "string"} }
//   "animations": { name: {
//       "bones": { bone: {"rotate": [{"time", "angle", "curve"}],
//                         "translate"/"scale": [{"time", "x", "y", "curve"}]} },
//       "slots": { slot: {"attachment": [{"time", "name"}],
//                         "color": [{"time", "color", "curve"}]} },
//       "events": [{"time", "name", "int", "float", "string"}] } }
//   "curve": "stepped", or [cx1, cy1, cx2, cy2] for a Bezier; linear otherwise.
//
// Other attachment types, constraints ("ik", "transform", "path"), deform and
// draw-order timelines are read past. Any name that does not resolve, index
// past its data or count larger than its data refuses the whole file.
#pragma once

#include <memory>
#include <string>

#include "drawing/skeleton/skeleton_data.h"

namespace skeleton {

class Atlas;

// Told of every error a reader records; unset: nothing.
void SkeletonJson_SetErrorHook(void (*hook)(const char* message));

class SkeletonJson {
 public:
  explicit SkeletonJson(const Atlas* atlas) : m_atlas(atlas) {}
  // The data of a NUL-terminated text; null with Error() set on failure.
  std::unique_ptr<SkeletonData> ReadSkeletonData(const char* text);
  const std::string& Error() const { return m_error; }
  float scale = 1;

 private:
  const Atlas* m_atlas;
  std::string m_error;
};

}  // namespace skeleton
