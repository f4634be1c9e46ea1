/*
 * Keeps a heap-allocated table of key records and turns touches into key and mouse-button states.
 * The INI reader and the saved-game loader fill the table, and each update compares the keys under
 * a touch with HitMask, the set of the step before, to tell a press from a hold or a release.
 * Drawing only reads the table and queues its quads through the vertex batch. The table exists
 * between IO_InitVirtualKeys and IO_EndVirtualKeys; without it, lookups give null and updates and
 * drawing do nothing.
 */
#include "platform/virtual_keys.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/args.h"
#include "foundation/constants.h"
#include "foundation/ini_file.h"
#include "foundation/value.h"
#include "library/buffer.h"
#include "library/saved_records.h"
#include "platform/gl_view_touches.h"
#include "platform/io_input.h"
#include "rendering/batch.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/render_target.h"
#include "rendering/window_mapping.h"

namespace {

SVirtualKey* Keys = nullptr;  // VIRTUAL_KEY_COUNT records while a run lasts
// Bit i is set when key i was under a touch at the last update.
uint32_t HitMask = 0;
std::string* TextureName = nullptr;
// Starts at 1, but once options are read a missing CLICK_ON_TAP entry makes it 0.
int32_t ClickOnTap = 1;
void (*GUISizeHook)(int32_t*, int32_t*) = nullptr;

// Per key: s16 flags, s16 id, ten s32.
constexpr int32_t kKeyBytes = 2 + 2 + 10 * 4;

bool Starts(const char* value, const char* prefix) { return std::strncmp(value, prefix, std::strlen(prefix)) == 0; }

// The value of a named constant, or none.
bool ConstantValue(const char* name, int32_t* value) {
  const SValue* constant = Code_Constant_Find(name);
  if (!constant) return false;
  SValue read = *constant;  // a view: the conversion only reads it
  *value = int32_t(SValue_ToReal(read));
  return true;
}

// Reading past the used size counts as a failure even when Read itself reports success. A failure
// marks the reader as failed and gives 0, so callers can test r.ok once after several reads.
int16_t ReadS16(SSavedReader& r) {
  SValue v{};
  if (r.ok && (r.buffer->Read(BUFFER_S16, v) != 0 || r.buffer->m_Position > r.buffer->m_UsedSize)) r.Fail();
  const int16_t out = r.ok ? int16_t(SValue_ToReal(v)) : 0;
  SValue_Clear(v);
  return out;
}

void WriteS16(IBuffer* buffer, int32_t value) {
  SValue v{};
  SValue_SetReal(v, double(value));
  buffer->Write(BUFFER_S16, v);
  SValue_Clear(v);
}

}  // namespace

// Ends any earlier table first, so a second call leaks nothing. The new records are zero-filled,
// which makes all of them free.
void IO_InitVirtualKeys() {
  IO_EndVirtualKeys();
  Keys = new SVirtualKey[VIRTUAL_KEY_COUNT]();
  for (int32_t i = 0; i < VIRTUAL_KEY_COUNT; ++i) Keys[i].id = int16_t(i);
  HitMask = 0;
}

// The texture name goes with the table, so the INI has to be read after IO_InitVirtualKeys, which
// calls this.
void IO_EndVirtualKeys() {
  delete[] Keys;
  Keys = nullptr;
  delete TextureName;
  TextureName = nullptr;
  HitMask = 0;
}

SVirtualKey* IO_GetVirtualKey(int32_t index) {
  return Keys && index >= 0 && index < VIRTUAL_KEY_COUNT ? &Keys[index] : nullptr;
}

// Free means no flag at all is set. The record is not reserved: until the caller sets its flags,
// the next search returns the same one.
SVirtualKey* IO_FindFreeVirtualKey() {
  for (int32_t i = 0; Keys && i < VIRTUAL_KEY_COUNT; ++i)
    if (Keys[i].flags == 0) return &Keys[i];
  return nullptr;
}

// Only the flags are cleared; the old rectangle and codes stay until the record is filled again.
void IO_DeleteVirtualKey(int32_t index) {
  if (SVirtualKey* key = IO_GetVirtualKey(index)) key->flags = 0;
}

void IO_ClearVirtualKeys() {
  for (int32_t i = 0; Keys && i < VIRTUAL_KEY_COUNT; ++i) Keys[i].flags = 0;
}

// A "VK_" name gives its constant's value, or 0 if there is no such constant; any other text gives
// its first byte, so "A" gives 65. Case is not folded: "a" gives 97.
int32_t IO_VirtualKeyCodeOf(const char* value) {
  if (!value) return 0;
  if (Starts(value, "VK_")) {
    int32_t code = 0;
    return ConstantValue(value, &code) ? code : 0;
  }
  if (Starts(value, "MB_")) return 0;
  // std::isspace is undefined for negative values, hence the unsigned byte.
  const unsigned char first = static_cast<unsigned char>(value[0]);
  return first == 0 || std::isspace(first) ? 0 : first;
}

int32_t IO_VirtualButtonOf(const char* value) {
  int32_t button = 0;
  return value && Starts(value, "MB_") && ConstantValue(value, &button) ? button : 0;
}

// Adds keys to the free records without clearing those in use, so a second read appends. Once the
// table is full, further buttons are dropped. These keys get no visible flag, so they can be hit
// but are not drawn.
void IO_ReadVirtualKeysIni(IniFile* ini) {
  if (!ini) return;
  const char* kSection = "IO_VIRTUAL_BUTTONS";
  const int32_t count = ini->ReadInt(kSection, "NUM_BUTTONS", 0);
  if (const char* texture = ini->ReadString(kSection, "TEXTURE", nullptr)) {
    delete TextureName;
    TextureName = new std::string(texture);
  }
  for (int32_t i = 0; i < count; ++i) {
    SVirtualKey* key = IO_FindFreeVirtualKey();
    if (!key) continue;
    char section[32];
    std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
    key->x = ini->ReadInt(section, "X", 0);
    key->y = ini->ReadInt(section, "Y", 0);
    key->width = ini->ReadInt(section, "W", 0);
    key->height = ini->ReadInt(section, "H", 0);
    key->u = ini->ReadInt(section, "U", 0);
    key->v = ini->ReadInt(section, "V", 0);
    // The right and bottom edges are exclusive: X 10 and W 40 give right 50, and the key covers 10
    // to 49.
    key->right = key->x + key->width;
    key->bottom = key->y + key->height;
    key->key = IO_VirtualKeyCodeOf(ini->ReadString(section, "KEY", nullptr));
    key->button = IO_VirtualButtonOf(ini->ReadString(section, "BUTTON", nullptr));
    // Set last; this is what takes the record, so that the next search moves on to another.
    key->flags = kVirtualKeyInUse;
  }
  IO_ReadIPadOptions(ini);
}

void IO_ReadIPadOptions(IniFile* ini) { ClickOnTap = ini ? ini->ReadInt("IPAD_OPTIONS", "CLICK_ON_TAP", 0) : 0; }
const char* IO_VirtualKeysTexture() { return TextureName ? TextureName->c_str() : nullptr; }
int32_t IO_ClickOnTap() { return ClickOnTap; }

void IO_UpdateVirtualKeys() {
  if (!Keys) return;
  float m[16];
  IO_GetWindowToGUI(m);
  uint32_t hit = 0;
  for (SPointerRecord& record : GLView_PointerRecords) {
    if ((uint32_t(record.flags) & kTouchValid) == 0) continue;
    const float px = float(record.x), py = float(record.y);
    // Column-major transform with the translation in m[12] and m[13]. The cast drops the fraction
    // towards zero.
    const int32_t gx = int32_t(m[0] * px + m[4] * py + m[12]);
    const int32_t gy = int32_t(m[1] * px + m[5] * py + m[13]);
    // The hit set holds keys 0..31 only.
    for (int32_t i = 0; i < VIRTUAL_KEY_COUNT && i < 32; ++i) {
      const SVirtualKey& key = Keys[i];
      // Half-open ranges keep two keys that share an edge from both being hit there; overlapping
      // keys are both hit.
      if ((key.flags & kVirtualKeyInUse) && key.x <= gx && gx < key.right && key.y <= gy && gy < key.bottom)
        hit |= 1u << i;
    }
    // The touch is used up. A key stays held only if a record over it is marked valid again before
    // the next update.
    record.flags = 0;
  }
  for (int32_t i = 0; i < VIRTUAL_KEY_COUNT && i < 32; ++i) {
    const SVirtualKey& key = Keys[i];
    if ((key.flags & kVirtualKeyInUse) == 0) continue;
    // With HitMask 01 and hit 10 in binary, key 0 is released and key 1 is pressed.
    const bool now = (hit >> i) & 1, before = (HitMask >> i) & 1;
    const bool pressed = now && !before, held = now && before, released = before && !now;
    // A key code wins over a mouse button when a record has both.
    if (key.key != 0) IO_MergeKey(key.key, pressed, held, released);
    else IO_MergeMouseButton(key.button, 0, pressed, held, released);
  }
  HitMask = hit;
}

void IO_SetGUISizeHook(void (*guiSize)(int32_t*, int32_t*)) { GUISizeHook = guiSize; }

// Scales GUI coordinates to the game area left between equal margins. With a back buffer 960 wide,
// letterX 80 and a GUI width of 480, x 48 lands at 80 + 800 * 48 / 480 = 160.
void IO_VirtualKeyQuad(const SVirtualKey& key, int32_t guiWidth, int32_t guiHeight, int32_t letterX,
                       int32_t letterY, int32_t backWidth, int32_t backHeight, float* quad) {
  const float gw = float(guiWidth == -1 ? backWidth : guiWidth), gh = float(guiHeight == -1 ? backHeight : guiHeight);
  const float aw = float(backWidth - 2 * letterX), ah = float(backHeight - 2 * letterY);
  quad[0] = float(letterX) + aw * float(key.x) / gw;
  quad[1] = float(letterY) + ah * float(key.y) / gh;
  quad[2] = float(letterX) + aw * float(key.right) / gw;
  quad[3] = float(letterY) + ah * float(key.bottom) / gh;
}

void IO_DrawVirtualKeys() {
  if (!Keys || !GraphicsDevice.glReady) return;
  int32_t visible = 0;
  // The batch needs the exact number of vertices up front, and the fill loop below must use the
  // same flag test to stay within that room.
  for (int32_t i = 0; i < VIRTUAL_KEY_COUNT; ++i) visible += (Keys[i].flags & kVirtualKeyVisible) ? 1 : 0;
  if (visible == 0) return;
  int32_t bw = RenderTarget_Level(0).width, bh = RenderTarget_Level(0).height;
  if (bw <= 0 || bh <= 0) bw = GraphicsDevice.deviceWidth, bh = GraphicsDevice.deviceHeight;
  int32_t guiWidth = -1, guiHeight = -1;
  if (GUISizeHook) GUISizeHook(&guiWidth, &guiHeight);
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Window_GetLetterbox(&left, &top, &right, &bottom);
  // A pass over the whole window in its pixels, then the state as it was.
  float view[16], projection[16], world[16];
  // Saved because this pass replaces all three matrices.
  GR_GetMatrix(MATRIX_VIEW, view);
  GR_GetMatrix(MATRIX_PROJECTION, projection);
  GR_GetMatrix(MATRIX_WORLD, world);
  float passView[16], passProjection[16], identity[16];
  Matrix_Identity(identity);
  // Centres the window on the origin, and puts the quads' depth of 0.5 at 16000.5, inside the 1 to
  // 32000 range of the projection.
  Matrix_BuildTranslation(passView, -std::floor(float(bw) / 2), -std::floor(float(bh) / 2), 16000.0f);
  Matrix_BuildOrtho(passProjection, float(bw), -float(bh) * float(RenderTarget_VerticalSign), 1.0f, 32000.0f);
  GR_D3D_SetViewport(0, 0, bw, bh);
  GR_SetMatrices(identity, passView, passProjection);
  // Two triangles a key, opaque white, untextured (the white texture).
  auto* v = static_cast<SVertex24*>(
      Batch_AllocVertices(PR_TRIANGLELIST, GraphicsDevice.whiteTexture, 24, 6 * visible));
  for (int32_t i = 0; v && i < VIRTUAL_KEY_COUNT; ++i) {
    if ((Keys[i].flags & kVirtualKeyVisible) == 0) continue;
    float q[4];
    IO_VirtualKeyQuad(Keys[i], guiWidth, guiHeight, left, top, bw, bh, q);
    const float corners[6][2] = {{q[0], q[1]}, {q[2], q[1]}, {q[2], q[3]}, {q[2], q[3]}, {q[0], q[3]}, {q[0], q[1]}};
    for (const auto& c : corners) *v++ = SVertex24{c[0], c[1], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
  }
  // The quads are only queued so far; they must be drawn before the game's matrices come back, or
  // they would be placed by those.
  Batch_Flush();
  GR_SetMatrices(world, view, projection);
}

void IO_SaveVirtualKeys(IBuffer* buffer) {
  Saved_WriteS32(buffer, VIRTUAL_KEYS_SAVE_VERSION);
  Saved_WriteS32(buffer, Keys ? VIRTUAL_KEY_COUNT : 0);
  for (int32_t i = 0; Keys && i < VIRTUAL_KEY_COUNT; ++i) {
    const SVirtualKey& k = Keys[i];
    WriteS16(buffer, int16_t(k.flags));
    WriteS16(buffer, k.id);
    for (int32_t value : {k.x, k.y, k.right, k.bottom, k.width, k.height, k.u, k.v, k.key, k.button})
      Saved_WriteS32(buffer, value);
  }
}

// Reads into a temporary table and copies it over only when every read succeeded, so a block that
// ends early leaves the live keys as they were.
bool IO_LoadVirtualKeys(IBuffer* buffer) {
  SSavedReader r{buffer};
  if (r.S32() != VIRTUAL_KEYS_SAVE_VERSION || !r.ok) return false;
  const int32_t count = r.Count(kKeyBytes);
  // A block made for another table size does not fit this one.
  if (!r.ok || count != (Keys ? VIRTUAL_KEY_COUNT : 0)) return false;
  // Here Keys is null, so there is nothing to fill.
  if (count == 0) return true;
  auto* loaded = new SVirtualKey[VIRTUAL_KEY_COUNT]();
  for (int32_t i = 0; i < count && r.ok; ++i) {
    SVirtualKey& k = loaded[i];
    // Flags were written as a signed value; the cast brings back the same 16 bits.
    k.flags = uint16_t(ReadS16(r));
    k.id = ReadS16(r);
    for (int32_t* field : {&k.x, &k.y, &k.right, &k.bottom, &k.width, &k.height, &k.u, &k.v, &k.key, &k.button})
      *field = r.S32();
  }
  if (r.ok) std::memcpy(Keys, loaded, sizeof(SVirtualKey) * VIRTUAL_KEY_COUNT);
  delete[] loaded;
  return r.ok;
}
