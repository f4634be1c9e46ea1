// Backgrounds: single images with their flags, by index. A background of the
// BGND chunk lies on a texture-page entry of the game file (or on none, and is
// then 0 x 0) and, with version-2 content, describes a tile set. Backgrounds
// made at run time keep their size and flags; they own no pixels until image
// decoding is built, and no background has a texture of its own yet.
#pragma once

#include <cstdint>

#include "drawing/tilesets.h"

struct SWadView;

class CBackground {
 public:
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  bool GetTransparent() const { return m_transparent; }
  bool GetSmooth() const { return m_smooth; }
  bool GetPreload() const { return m_preload; }
  // The background's own bitmap: none are kept yet (null).
  const void* GetBitmap() const { return nullptr; }
  // The texture value: the page entry's handle when there is an entry, else
  // the own texture id (-1 for none).
  int64_t GetTexture() const;

  // Reads the BGND record at file offset record (its name at +0 is the
  // table's). A record whose parts do not fit the file is reported as a
  // damaged game file; false then.
  bool LoadFromChunk(const SWadView& view, uint32_t record);

  // Fills: the size and preload flag are kept (no pixels yet).
  void CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload);
  void CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload);
  // From a captured image (no capture is possible yet, so unused).
  void CreateFromImage(const void* image, bool transparent, bool smooth, bool preload, bool useAlpha) {}
  void SetAlphaFromBackground(const CBackground* source) {}
  // Becomes a copy of source: size and flags, and its page entry shared. The
  // tile-set fields are not copied.
  void Assign(const CBackground& source);

  int32_t m_width = 0, m_height = 0;
  bool m_transparent = false, m_smooth = false, m_preload = false;
  int32_t m_texture = -1;  // own texture id, -1 for none
  // The 22 bytes of the texture-page entry in the game file
  // (rendering/texture_page.h), or null.
  const uint8_t* m_pageEntry = nullptr;
  STileSet m_tileSet;

 private:
  // The first step of every fill: no image, size 0, flags cleared, no entry
  // and no texture; tile size, borders and columns 0 (the tile count, frames
  // and tile ids stay).
  void Reset();
};

int32_t Background_Count();
bool Background_Exists(int32_t index);
CBackground* Background_Get(int32_t index);
const char* Background_GetName(int32_t index);
// Appends an empty background "__newbackground<index>"; its index.
int32_t Background_AddEmpty();
// From an image file or URL: neither can be read yet (no decoder, no HTTP
// transport), so -1 and false.
int32_t Background_Add(const char* fileName, bool removeBack, bool smooth, bool preload);
bool Background_Replace(int32_t index, const char* fileName, bool removeBack, bool smooth, bool preload);
bool Background_Delete(int32_t index);
// A new slot holding a copy of the background (Assign); -1 when absent.
int32_t Background_Duplicate(int32_t index);
// The target slot (a new background when it is empty) becomes a copy of the
// source; false unless both lie in the table and the source exists. Names stay.
bool Background_Assign(int32_t target, int32_t source);
