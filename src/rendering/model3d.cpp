/*
 * Keeps models as lists of drawing commands and draws them by replaying those commands into
 * recordings. Commands arrive through Add or LoadText and leave as text through SaveText or
 * SaveBufferLines. Draw looks for a recording made with the same texture key, and only when none
 * is usable does Replay run the list through the D3DPrim calls while D3DPrim.recorder points at a
 * new recording. The models sit in one table whose index is the id, and the Model3D functions
 * reach them through Model3D_Get, so an unknown id is caught there.
 */
#include "rendering/model3d.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "rendering/d3d_primitives.h"
#include "rendering/graphics_device.h"
#include "rendering/texture_page.h"
#include "rendering/texture_page_handles.h"
#include "rendering/texture_table.h"

namespace {

std::vector<std::unique_ptr<C3DModel>> Models;

// Whether the kind takes the draw colour somewhere when replayed.
bool TakesDrawColour(int32_t kind) { return kind == 2 || kind == 4 || kind == 6 || kind == 8 || kind >= 10; }

// LoadText uses this to drop the fraction from colours, closed flags and step counts. The cases
// have to match the slots that Replay converts to integers or tests as flags.
bool IsIntegerSlot(int32_t kind, int32_t slot) {
  switch (kind) {
    case 3: return slot == 3;
    case 5: return slot == 5;
    case 7: return slot == 6;
    case 9: return slot == 8;
    case 11:
    case 12: return slot == 8 || slot == 9;
    case 13: return slot == 8;
    default: return false;
  }
}

// The buffer holds even the widest line: a float near its maximum prints as 45 characters with
// sign and four decimals, so ten slots with their spaces take 460, the kind up to 11, then the
// newline and the ending 0.
std::string Line(const char* format, const SModelCommand& c) {
  char text[512];
  const float* s = c.slot;
  std::snprintf(text, sizeof text, format, c.kind, double(s[0]), double(s[1]), double(s[2]), double(s[3]),
                double(s[4]), double(s[5]), double(s[6]), double(s[7]), double(s[8]), double(s[9]));
  return text;
}

// Going through int64_t keeps negative values defined, as converting a negative float straight to
// an unsigned type is not: -1.0 becomes 0xFFFFFFFF. A 24-bit colour such as 16777215 survives the
// trip through a float slot exactly.
uint32_t IntSlot(float value) { return uint32_t(int64_t(value)); }

// The key is tried as a page-entry handle first and as a texture id second; -1 and keys that
// resolve to neither give null. The range check comes before the cast so that a large key cannot
// wrap into another texture's id.
STexture* TextureObjectOf(int64_t key) {
  if (key == -1) return nullptr;
  if (const uint8_t* entry = TexturePageHandle_Entry(key)) return Texture_GetObject(TexturePageEntry_Read(entry).texture);
  if (key >= 0 && key < INT32_MAX && Texture_Exists(int32_t(key))) return Texture_GetObject(int32_t(key));
  return nullptr;
}

// A recording stays valid for a page-entry handle or -1 while the key still
// resolves to the object it was made with, and for a texture id while that
// id's object is the one recorded.
bool StillValid(const CGraphicsRecorder& r) {
  if (r.textureKey == -1) return true;
  return TextureObjectOf(r.textureKey) == r.texture;
}

// Slot order here is the file format's order, so a changed argument order changes what saved
// models mean. A kind outside 0 to 15 is skipped without an error.
void Replay(const SModelCommand& c, int64_t texture) {
  const float* s = c.slot;
  switch (c.kind) {
    // The primitive kind is a float slot that loading does not truncate, so it is rounded here:
    // 3.9999 still means 4.
    case 0: D3DPrim_Begin(int32_t(std::lround(s[0])), texture); break;
    case 1: D3DPrim_End(); break;
    case 2: D3DPrim_Vertex(s[0], s[1], s[2]); break;
    case 3: D3DPrim_VertexColour(s[0], s[1], s[2], IntSlot(s[3]), s[4]); break;
    case 4: D3DPrim_VertexTexture(s[0], s[1], s[2], s[3], s[4]); break;
    case 5: D3DPrim_VertexTextureColour(s[0], s[1], s[2], s[3], s[4], IntSlot(s[5]), s[6]); break;
    case 6: D3DPrim_VertexNormal(s[0], s[1], s[2], s[3], s[4], s[5]); break;
    case 7: D3DPrim_VertexNormalColour(s[0], s[1], s[2], s[3], s[4], s[5], IntSlot(s[6]), s[7]); break;
    case 8: D3DPrim_VertexNormalTexture(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]); break;
    case 9: D3DPrim_VertexNormalTextureColour(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], IntSlot(s[8]), s[9]); break;
    case 10: D3DPrim_DrawBlock(texture, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]); break;
    case 11: D3DPrim_DrawCylinder(texture, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8] != 0, int32_t(s[9])); break;
    case 12: D3DPrim_DrawCone(texture, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8] != 0, int32_t(s[9])); break;
    case 13: D3DPrim_DrawEllipsoid(texture, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], int32_t(s[8])); break;
    case 14: D3DPrim_DrawWall(texture, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]); break;
    case 15: D3DPrim_DrawFloor(texture, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]); break;
    default: break;
  }
}

}  // namespace

// The recordings go with the commands because they were made from them. Clearing alone would keep
// the vector's capacity, so shrink_to_fit asks for that memory back.
void C3DModel::Clear() {
  commands.clear();
  commands.shrink_to_fit();
  recordings.clear();
}

// Slots that are not given stay 0, and values after the tenth are dropped.
void C3DModel::Add(int32_t kind, std::initializer_list<float> slots) {
  SModelCommand c;
  c.kind = kind;
  int32_t i = 0;
  for (float v : slots) {
    if (i < 10) c.slot[i++] = v;
  }
  commands.push_back(c);
}

std::string C3DModel::SaveText() const {
  std::string text = "100\n" + std::to_string(commands.size()) + "\n";
  for (const SModelCommand& c : commands) {
    text += Line("%d %10.4f %10.4f %10.4f %10.4f %10.4f %10.4f %10.4f %10.4f %10.4f %10.4f\n", c);
  }
  return text;
}

std::vector<std::string> C3DModel::SaveBufferLines() const {
  std::vector<std::string> lines = {"100\n", std::to_string(commands.size()) + "\n"};
  for (const SModelCommand& c : commands) {
    lines.push_back(Line("%d %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", c));
  }
  return lines;
}

// Lines end at a newline, a carriage return or a 0 byte, and runs of these count as one break, so
// files and buffers of 0-terminated lines read alike. The old commands are gone even when the text
// is refused. A count of 0 gives an empty model and true.
bool C3DModel::LoadText(const uint8_t* data, int64_t size) {
  Clear();
  int64_t at = 0;
  auto isSeparator = [](uint8_t b) { return b == 0 || b == '\n' || b == '\r'; };
  auto nextLine = [&](std::string& line) {
    while (at < size && isSeparator(data[at])) ++at;
    if (at >= size) return false;
    const int64_t start = at;
    while (at < size && !isSeparator(data[at])) ++at;
    line.assign(reinterpret_cast<const char*>(data + start), size_t(at - start));
    return true;
  };
  std::string line;
  if (!data || !nextLine(line) || line != "100") return false;
  if (!nextLine(line)) return false;
  const int64_t count = std::atoll(line.c_str());
  // The count only says how many lines follow: the array grows as they are
  // read, so no count sizes an allocation.
  for (int64_t i = 0; i < count; ++i) {
    SModelCommand c;
    float* s = c.slot;
    // All eleven fields have to convert; a short or malformed line drops the commands read so far,
    // so a model is never left half loaded.
    if (!nextLine(line) || std::sscanf(line.c_str(), "%d %f %f %f %f %f %f %f %f %f %f", &c.kind, &s[0], &s[1],
                                       &s[2], &s[3], &s[4], &s[5], &s[6], &s[7], &s[8], &s[9]) != 11) {
      Clear();
      return false;
    }
    // Truncates toward zero, so a step count written as 8.7 is stored as 8.
    for (int32_t k = 0; k < 10; ++k) {
      if (IsIntegerSlot(c.kind, k)) s[k] = float(int64_t(s[k]));
    }
    commands.push_back(c);
  }
  return true;
}

void C3DModel::Draw(int64_t texture, float x, float y, float z) {
  // The lowest bit is dropped before comparing and storing, so 0xFF000001 and 0xFF000000 count as
  // the same colour and cause no re-colouring.
  const uint32_t drawColour = GraphicsDevice.drawColour & ~1u;
  for (auto it = recordings.begin(); it != recordings.end(); ++it) {
    if ((*it)->textureKey != texture) continue;
    if (StillValid(**it)) {
      if ((*it)->colour != drawColour) (*it)->ReplaceColour(drawColour);
      (*it)->Draw(x, y, z);
      return;
    }
    // The key now resolves to another texture object, so the recording is dropped and made anew
    // below. The loop must end here because erase invalidates the iterator.
    recordings.erase(it);
    break;
  }
  auto recording = std::make_unique<CGraphicsRecorder>();
  recording->textureKey = texture;
  recording->texture = TextureObjectOf(texture);
  recording->colour = drawColour;
  // The plain pointer stays good after the move: the list takes over ownership, but the recorder
  // itself does not change address.
  CGraphicsRecorder* r = recording.get();
  recordings.push_back(std::move(recording));
  // The earlier recorder is put back after the replay, so later primitive calls do not end up in
  // this recording.
  CGraphicsRecorder* previous = D3DPrim.recorder;
  D3DPrim.recorder = r;
  bool tookColour = false;
  for (const SModelCommand& c : commands) {
    Replay(c, texture);
    tookColour = tookColour || TakesDrawColour(c.kind);
  }
  D3DPrim.recorder = previous;
  // Colour 0 is stored when no command took the draw colour, in place of the colour that was
  // current during the replay.
  if (!tookColour) r->colour = 0;
  r->Draw(x, y, z);
}

// With ids 0, 1 and 2 in use and 1 destroyed, the next call returns 1 and the one after it 3.
int32_t Model3D_Create() {
  for (size_t i = 0; i < Models.size(); ++i) {
    if (!Models[i]) {
      Models[i] = std::make_unique<C3DModel>();
      return int32_t(i);
    }
  }
  Models.push_back(std::make_unique<C3DModel>());
  return int32_t(Models.size() - 1);
}

// Only the slot is emptied; the table keeps its length so that the other ids stay the same.
// Pointers obtained earlier from Model3D_Get for this id become invalid.
void Model3D_Destroy(int32_t id) {
  if (Model3D_Get(id)) Models[size_t(id)].reset();
}

// The pointer stays valid when the table grows, since the table holds owning pointers and not the
// models themselves.
C3DModel* Model3D_Get(int32_t id) {
  return id >= 0 && size_t(id) < Models.size() ? Models[size_t(id)].get() : nullptr;
}

// Counts slots, including emptied ones, so it is the upper bound for a loop over ids and not the
// number of live models.
int32_t Model3D_Count() { return int32_t(Models.size()); }

void Model3D_FreeAll() { Models.clear(); }

int32_t Model3D_Load(int32_t id, const char* name) {
  C3DModel* model = Model3D_Get(id);
  if (!model) return 0;
  int64_t length = 0;
  uint8_t* data = name != nullptr ? LoadSave_ReadFoundFile(name, &length) : nullptr;
  if (data == nullptr) {
    DebugConsole->Output("d3d_model_load - unable to find file %s\n", name ? name : "");
    return 0;
  }
  // The result is not passed on: a file that was found but is not a model text leaves the model
  // empty, and the call still returns 1.
  model->LoadText(data, length);
  MemoryManager::Free(data);
  return 1;
}

bool Model3D_Save(int32_t id, const char* name) {
  C3DModel* model = Model3D_Get(id);
  if (!model) return true;  // nothing to write
  const std::string text = model->SaveText();
  return LoadSave_WriteFile(name, text.data(), int64_t(text.size()));
}

// The 0 bytes that Model3D_SaveBuffer leaves after each line are separators to LoadText, so a
// saved buffer loads back directly.
void Model3D_LoadBuffer(int32_t id, int32_t buffer) {
  C3DModel* model = Model3D_Get(id);
  if (!model) return;
  IBuffer* b = Buffer_Get(buffer);
  if (!b) return;
  model->LoadText(b->m_pData, b->UsedSize());
}

void Model3D_SaveBuffer(int32_t id, int32_t buffer) {
  C3DModel* model = Model3D_Get(id);
  IBuffer* b = Buffer_Get(buffer);
  if (!model || !b) return;
  for (const std::string& line : model->SaveBufferLines()) b->WriteCString(line.c_str());
  // Moves the buffer back to its start, so that reading can begin at the first line.
  b->Seek(0, 0);
}
