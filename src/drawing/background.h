// Backgrounds: single images with their flags, by index, drawn whole,
// stretched, tiled or in parts. A background of the BGND chunk lies on a
// texture-page entry of the game file (or on none, and is then 0 x 0) and,
// with version-2 content, describes a tile set. A background made at run time
// (an image file or download, a colour, a gradient, the screen, a surface, a
// copy) owns a bitmap, a texture made from it and a page entry covering that
// texture; a copy of a file background shares the file's entry until it is
// given pixels of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "drawing/tilesets.h"
#include "rendering/bitmap32.h"

struct SWadView;
class TBitmap;

class CBackground {
 public:
  CBackground() = default;
  ~CBackground();
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  bool GetTransparent() const { return m_transparent; }
  bool GetSmooth() const { return m_smooth; }
  bool GetPreload() const { return m_preload; }
  // The own pixels of a run-time background, or null.
  const CBitmap32* GetBitmap() const { return m_bitmap.get(); }
  // The texture value: the page entry's handle when there is an entry, else
  // the own texture id (-1 for none).
  int64_t GetTexture() const;

  // Reads the BGND record at file offset record (its name at +0 is the
  // table's). A record whose parts do not fit the file is reported as a
  // damaged game file; false then.
  bool LoadFromChunk(const SWadView& view, uint32_t record);
  // Reads a file of the save area (else the bundle) and decodes it; a file
  // that cannot be read leaves the background reset. Always true.
  bool LoadFromFile(const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha);
  // Decodes JPEG, GIF or PNG bytes told by their first bytes; false (and
  // "Failed to decode background data in <name>") when nothing decodes them,
  // false and the background empty (and "Out of memory for a background of
  // <w> x <h>") when its bitmap or texture cannot be made.
  bool LoadFromData(const char* name, const uint8_t* bytes, size_t length, bool transparent, bool smooth,
                    bool preload, bool keepAlpha);
  // Every fill below that makes a bitmap takes image room for it (as an
  // image from a file does, foundation/image_room.h), given back when the
  // background is reset or deleted. Past the room, or when memory runs out,
  // the fill answers false, the background is left empty and the console
  // says "Out of memory for a background of <w> x <h>".
  //
  // Becomes a run-time background of the image. An image wider or higher than
  // the largest texture becomes an opaque red one of the size cut to it.
  bool CreateFromImage(const TBitmap* image, bool transparent, bool smooth, bool preload, bool keepAlpha);
  // A bitmap of max(width, 1) x max(height, 1) (the background keeps the
  // sizes given); a side past the largest texture makes none, with the
  // console line of an image file past it.
  bool CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload);
  bool CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload);
  // Alpha from the other's grey, when both own bitmaps; else a console line.
  void SetAlphaFromBackground(const CBackground* source);
  // Becomes a copy of source: size and flags, its bitmap copied, a file
  // entry shared. The tile-set fields are not copied.
  bool Assign(const CBackground& source);
  // Gives a background without a bitmap one of its own, read back from its
  // page entry, with its own texture and entry of the same size on screen.
  // False when it has a bitmap already or the pixels cannot be read, and
  // false with *outOfRoom set when the room or memory runs out.
  bool CreateBitmapFromTexture(bool* outOfRoom = nullptr);
  // Own texture and page entry from the bitmap.
  void CreateTexture();
  void CreateTexturePageEntry();
  void FreeTexture();
  // Writes the own bitmap as a PNG file of the save area; false without one.
  bool Save(const char* name) const;

  // Drawing: through the page entry when there is one, else the own texture.
  void Draw(float x, float y) const;
  void DrawExt(uint32_t colour, float x, float y, float xscale, float yscale, float angle, float alpha) const;
  void DrawStretched(uint32_t colour, float x, float y, float width, float height, float alpha) const;
  void DrawPart(uint32_t colour, float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, float alpha) const;
  void DrawGeneral(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left, float top, float width,
                   float height, float x, float y, float xscale, float yscale, float angle, float alpha) const;
  // An own texture tiles over the area; a page entry over the visible
  // world rectangle (the area is not used).
  void DrawTiled(bool htiled, bool vtiled, uint32_t colour, float x, float y, float xscale, float yscale,
                 float areaLeft, float areaTop, float areaWidth, float areaHeight, float alpha) const;

  int32_t m_width = 0, m_height = 0;
  bool m_transparent = false, m_smooth = false, m_preload = false;
  int32_t m_texture = -1;  // own texture id, -1 for none
  // The 22 bytes of the texture-page entry (rendering/texture_page.h): in
  // the game file, or m_ownEntry when m_ownsPageEntry; null for none.
  uint8_t* m_pageEntry = nullptr;
  bool m_ownsPageEntry = false;
  STileSet m_tileSet;

 private:
  // The first step of every fill: no image, size 0, flags cleared, no entry
  // and no texture; tile size, borders and columns 0 (the tile count, frames
  // and tile ids stay).
  void Reset();
  void FreeOwnEntry();
  // CreateFromImage of decoded RGBA pixels without a copy of them on the
  // way; false, the background empty, when memory runs out.
  bool CreateFromPixels(const uint8_t* rgba, int32_t width, int32_t height, bool transparent, bool smooth,
                        bool preload, bool keepAlpha);

  // Room for a bitmap of width x height added to what the background holds;
  // false, nothing taken, when it does not fit.
  bool TakeRoom(int64_t width, int64_t height);
  // The own texture and page entry of the bitmap; false, the background
  // reset, when the texture cannot be made.
  bool MakeTexture();
  static void SayOutOfMemory(int32_t width, int32_t height);
  // CreateColour and CreateGradient: fill makes the bitmap of w x h.
  bool CreateMade(int32_t width, int32_t height, bool preload,
                  void (*fill)(CBitmap32& bitmap, int32_t w, int32_t h, const void* context), const void* context);

  std::unique_ptr<CBitmap32> m_bitmap;
  uint64_t m_imageRoom = 0;  // image room taken for the bitmap (given back by Reset and the destructor)
  uint8_t m_ownEntry[22] = {};
};

int32_t Background_Count();
bool Background_Exists(int32_t index);
CBackground* Background_Get(int32_t index);
const char* Background_GetName(int32_t index);
// Appends an empty background "__newbackground<index>"; its index.
int32_t Background_AddEmpty();
// From an image file of the save area or the bundle: a new slot, or -1 (and
// nothing appended) when the file is in neither. A URL gives a new empty slot
// at once, filled when the download ends, which posts the Image Loaded event
// (60) with its map.
int32_t Background_Add(const char* fileName, bool removeBack, bool smooth, bool preload);
// Reloads a slot inside the table (an empty slot gets a new background);
// false outside the table, for a missing file and for a URL (its download
// fills the slot later).
bool Background_Replace(int32_t index, const char* fileName, bool removeBack, bool smooth, bool preload);
// The file loaded with its alpha kept (transparent, not smooth).
int32_t Background_AddAlpha(const char* fileName, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* fileName, bool preload);
bool Background_Delete(int32_t index);
// A new slot holding a copy of the background with pixels of its own; -1
// when absent. A copy the room or memory cannot hold is a new empty
// background, as an image file past them is.
int32_t Background_Duplicate(int32_t index);
// The target slot (a new background when it is empty) becomes a copy of the
// source; false unless both lie in the table and the source exists. Names stay.
bool Background_Assign(int32_t target, int32_t source);
