// Backgrounds: single images with their flags, by index. The BGND chunk is
// not read yet and no image decoder is built, so the table holds only the
// backgrounds scripts make (empty, or of a size with a fill); none owns
// pixels yet.
#pragma once

#include <cstdint>

class CBackground {
 public:
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  bool GetTransparent() const { return m_transparent; }
  bool GetSmooth() const { return m_smooth; }
  bool GetPreload() const { return m_preload; }
  // The background's own bitmap: none are kept yet (null).
  const void* GetBitmap() const { return nullptr; }
  // -1 (none), a texture id or a texture-page entry handle; always -1 yet.
  int64_t GetTexture() const { return -1; }

  // Fills: the size and preload flag are kept (no pixels yet).
  void CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload);
  void CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload);
  // From a captured image (no capture is possible yet, so unused).
  void CreateFromImage(const void* image, bool transparent, bool smooth, bool preload, bool useAlpha) {}
  void SetAlphaFromBackground(const CBackground* source) {}

  int32_t m_width = 0, m_height = 0;
  bool m_transparent = false, m_smooth = false, m_preload = true;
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
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t target, int32_t source);
