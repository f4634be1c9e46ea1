// 3D models: recorded lists of 3D drawing commands (primitive begin and end,
// the eight vertex forms, the six shapes), saved to and loaded from a text
// form in a file or a buffer, and drawn with a texture at a position. A draw
// replays the commands once per texture into a recording (graphics_recorder.h)
// and later draws reuse it, re-coloured when the draw colour changed. Models
// live until destroyed; ids are slots, the lowest empty one reused. Main
// thread only.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "rendering/graphics_recorder.h"

class IBuffer;

// Kinds 0 begin, 1 end, 2..9 the vertex forms, 10 block, 11 cylinder,
// 12 cone, 13 ellipsoid, 14 wall, 15 floor; ten slots, floats except the
// integer ones (colours, closed, steps).
struct SModelCommand {
  int32_t kind = 0;
  float slot[10] = {};
};

class C3DModel {
 public:
  std::vector<SModelCommand> commands;
  std::list<std::unique_ptr<CGraphicsRecorder>> recordings;

  void Clear();
  void Add(int32_t kind, std::initializer_list<float> slots);
  // The text form: "100", the count, a line per command.
  std::string SaveText() const;
  // Lines as the buffer writes them (no widths), without their 0 bytes.
  std::vector<std::string> SaveBufferLines() const;
  // Replaces the commands from text; false (and no commands) when it is not a
  // whole model text.
  bool LoadText(const uint8_t* data, int64_t size);
  void Draw(int64_t texture, float x, float y, float z);
};

int32_t Model3D_Create();
void Model3D_Destroy(int32_t id);
// The model of an id, or null.
C3DModel* Model3D_Get(int32_t id);
int32_t Model3D_Count();
// Frees every model (the end of a run; tests).
void Model3D_FreeAll();
// 1 when the file was found (in the save area, else the bundle).
int32_t Model3D_Load(int32_t id, const char* name);
// The model as a text file in the save area: false when that write failed
// (no model: nothing written, true).
bool Model3D_Save(int32_t id, const char* name);
void Model3D_LoadBuffer(int32_t id, int32_t buffer);
void Model3D_SaveBuffer(int32_t id, int32_t buffer);
