// Sprites: frames of one size with an origin, a mask bounding box, a cull
// radius and collision masks. A bitmap sprite draws its frames either from
// texture-page entries of the game file or from bitmaps of its own, each
// turned into a texture and a page entry of its own.
//
// Masks are one byte a pixel (1 solid), one per frame or one for all frames
// (the mask of frame n is mask n modulo the mask count). The game file's
// packed masks are unpacked at the first test that needs them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rendering/bitmap32.h"

struct SWadView;
struct SVectorData;
struct SVectorInstance;
class TBitmap;

// An integer box with inclusive edges: it covers left..right and top..bottom.
struct SRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class CSprite {
 public:
  enum Kind : int32_t { kBitmap = 0, kVector = 1, kSkeleton = 2 };
  static constexpr int32_t kSkeletonFrames = 2147483647;

  CSprite() { Clear(); }
  ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // Frees what the sprite owns (bitmaps, textures, own page entries, masks)
  // and resets it; the separate-masks flag, the file masks and the playback
  // speed and type keep their values.
  void Clear();

  // Reads the SPRT record at file offset record (the name at +0 is the
  // table's). A record that does not fit the file is reported as a damaged
  // game file; false then.
  bool LoadFromChunk(const SWadView& view, uint32_t record);

  // Frames from an RGBA image cut into a strip of frames (frames < 1 is 1;
  // the frame width is the image width divided by the count). keepAlpha
  // keeps the pixels' alpha, else a transparent sprite takes the colour of
  // the bottom-left pixel away.
  bool CreateFromImage(const uint8_t* rgba, int32_t width, int32_t height, int32_t frames, bool precise,
                       bool transparent, bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha);
  // A file already found in the save area or the bundle: a name ending in
  // ".json" (any case) is tried as a skeleton first (the kind hooks); else,
  // or when it is no skeleton, an image file as LoadFromImageData reads it.
  // False, the sprite unchanged, when nothing loads it.
  bool LoadFromFile(const char* path, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                    int32_t xorig, int32_t yorig, bool keepAlpha);
  // A vector-sprite file (save area first, then the bundle); false, the
  // sprite unchanged, when it is missing or its data is refused.
  bool LoadSWFFile(const char* path, int32_t xorig, int32_t yorig);
  // Decodes PNG, JPEG or GIF bytes (told by their first bytes, PNG last)
  // into frames; false, the sprite unchanged, when nothing decodes them.
  bool LoadFromImageData(const uint8_t* data, size_t size, int32_t frames, bool precise, bool transparent,
                         bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha);
  // Every change below that makes bitmaps takes image room for them (as an
  // image from a file does, foundation/image_room.h), given back by Clear
  // (and so on deletion). Past the room, or when memory runs out, the
  // console says "Out of memory for a sprite of <w> x <h>" and the change
  // answers false as it says.
  //
  // Becomes a copy of a bitmap sprite (frames on the game file's pages are
  // shared, own bitmaps copied); other kinds leave this sprite unchanged.
  // False, the sprite cleared, when the copy's room runs out.
  bool Assign(const CSprite& other);
  // A one-frame sprite from a captured bitmap (the name and index stay).
  // useAlpha keeps the capture's alpha; transparent takes the colour of the
  // bottom-left pixel away. False, the sprite cleared, when its room runs out.
  bool CreateFromBitmap(const TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload,
                        int32_t xorig, int32_t yorig, bool useAlpha);
  // Appends a captured bitmap as a frame stretched to the sprite's size (a
  // sprite without frames takes the bitmap's size). A sprite whose frames lie
  // on the game file's pages first gets bitmaps of its own read back from
  // them at its size; when they cannot be read, nothing is added. False
  // when nothing is added; when the frames could not be remade the sprite
  // is left without frames.
  bool AddFrameFromBitmap(const TBitmap* bitmap, bool transparent, bool smooth, bool useAlpha);
  // Gives a bitmap sprite whose frames lie on texture pages a bitmap of its
  // own per frame, read back from the pages at their stored size: a frame
  // stored at 1/k of its size (k = target width / source width, at least 1)
  // gets a bitmap of its full size divided by k, the stored pixels at their
  // place in it. An entry that is absent or has no source pixels gives a
  // transparent bitmap. False (and no bitmaps) for other kinds or when a
  // page cannot be read, and with *outOfRoom set when the room runs out.
  bool CreateBitmapsFromTextures(bool* outOfRoom = nullptr);
  // After CreateBitmapsFromTextures: own textures and page entries in place
  // of the shared ones, each bitmap drawn k times its size (m_bitmapScales)
  // so the frame keeps its size on screen. False, the frames dropped, when
  // memory runs out.
  bool OwnPagesFromBitmaps();

  // Largest distance from the origin to a corner of the frame, rounded up.
  void ComputeCullRadius();
  // The cull radius and, unless manual, the bounding box.
  void ComputeBBox();

  // ---- Masks and collisions (sprite_masks.cpp) -----------------------------
  // Masks from the alpha of the own frame bitmaps (precise, transparent
  // bitmap sprites with bitmaps only).
  void BuildMasks();
  // The game file's packed masks into byte masks, once.
  void UnpackMasks() const;
  // Masks by shape: kind 0 precise (alpha above the tolerance, 0..255),
  // 1 rectangle, 2 ellipse, 3 diamond of the box the mode gives.
  void SetCollisionMask(bool separate, int32_t mode, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t kind, int32_t tolerance);
  // Masks from run-length bytes: e gives (e & 0x7F) + 1 bytes of e >> 7;
  // runs stop at the mask's end.
  void SetMasks(const std::vector<std::vector<uint8_t>>& runs);
  // The mask of a frame, or null when masks are not built.
  const uint8_t* Mask(int32_t frame) const;

  // Collision tests of one frame placed at (x, y) (whole pixels) with the
  // instance's scales and angle (degrees). The caller has found the boxes
  // overlapping. Without built masks the shape tests answer true.
  bool CollisionPoint(int32_t frame, const SRect& box, int32_t x, int32_t y, int32_t px, int32_t py, float xscale,
                      float yscale, float angle) const;
  bool CollisionRectangle(int32_t frame, const SRect& box, int32_t x, int32_t y, const SRect& rect, float xscale,
                          float yscale, float angle) const;
  // The ellipse inscribed in rect.
  bool CollisionEllipse(int32_t frame, const SRect& box, int32_t x, int32_t y, const SRect& rect, float xscale,
                        float yscale, float angle) const;
  bool CollisionLine(int32_t frame, const SRect& box, int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2, float xscale, float yscale, float angle) const;
  // This sprite (frame1 at x1, y1) against sprite2: whether a pixel of the
  // overlap of the two boxes is solid in both (a sprite without masks is
  // solid inside its frame). False when sprite2 is missing or either sprite
  // has no frames.
  bool CollisionSprite(int32_t frame1, const SRect& box1, int32_t x1, int32_t y1, const CSprite* sprite2,
                       int32_t frame2, const SRect& box2, float xscale1, float yscale1, float angle1, float xscale2,
                       float yscale2, float angle2, int32_t x2, int32_t y2) const;

  // Changes made by scripts. The box mode: 0 automatic, 1 the full frame,
  // 2 manual (the box SetBBox gives).
  void SetBBoxMode(int32_t mode);
  // Kept only in manual mode.
  void SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetPrecise(bool precise);
  // The frame's pixels as a new 32-bit bitmap (own bitmaps only), or null.
  TBitmap* GetFrameImage(int32_t frame) const;
  // The frame's own bitmap, or every frame side by side, as a PNG file in
  // the save area; false without own bitmaps or when the file is not written.
  bool SaveFrame(int32_t frame, const char* name) const;
  bool SaveStrip(const char* name) const;
  // Alpha := min(alpha, grey of the source's frame) over the own bitmaps.
  void SetAlphaFromSprite(const CSprite* source);
  // Appends the source's own frames resized to this sprite's size (none
  // when their room runs out).
  void Merge(const CSprite* source);

  // ---- Vector sprites (sprite_vector.cpp, vector_render.cpp) ---------------
  // Reads vector data (vector_data.h): false, the sprite unchanged, when
  // there is none or it is refused. Data not from the game file makes the
  // sprite's size, box, origin and masks its own.
  bool LoadSWF(const uint8_t* data, size_t size, int32_t xorig, int32_t yorig);
  void FreeSWF();
  // The vector data's overall box truncated to whole pixels.
  SRect VectorBox() const;
  // Frame n with its clipping through the stencil (angle in degrees).
  void DrawSWF(int32_t frame, uint32_t colour, float xorig, float yorig, float x, float y, float xscale,
               float yscale, float angle, float alpha) const;
  // One placed instance under the frame transform.
  void DrawSWFShape(const SVectorInstance& instance, const float* transform, const float* gradient,
                    const int32_t* drawColour, const int32_t* fringeColour, bool antialias) const;
  void DrawTiledSWF(int32_t frame, bool htiled, bool vtiled, uint32_t colour, float x, float y, float xscale,
                    float yscale, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                    float alpha) const;
  // Whether (px, py) lies in a fill triangle of the shape item with that id.
  bool CollisionShape(int32_t shapeId, float x, float y, float angle, float xscale, float yscale, float px,
                      float py) const;
  // One shape item drawn by a script; id -1 begins and -2 ends a composed
  // frame, whose masks are kept across calls (and sprites) until the end.
  void DrawShape(int32_t shapeId, int32_t depth, int32_t clipDepth, uint32_t colour, uint32_t addColour, float x,
                 float y, float xscale, float yscale, float angle, float alpha) const;
  // Text shapes are not drawn on this platform.
  void DrawShapeString() const {}

  // ---- Drawing (sprite_draw.cpp) --------------------------------------------
  // The frame's texture: -1 (none), a texture id or a texture-page entry
  // handle.
  int64_t GetTexture(int32_t frame) const;
  // The frame a number selects: n modulo the frame count, -1 the last.
  int32_t FrameOf(int32_t n) const;
  void Draw(int32_t frame, uint32_t colour, float x, float y, float xscale, float yscale, float angle,
            float alpha) const;
  void DrawSimple(int32_t frame, float x, float y) const;
  void DrawPos(int32_t frame, uint32_t colour, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
               float y4, float alpha) const;
  void DrawStretched(int32_t frame, uint32_t colour, float x, float y, float width, float height, float alpha) const;
  void DrawPart(int32_t frame, uint32_t colour, float left, float top, float width, float height, float x, float y,
                float xscale, float yscale, float alpha) const;
  void DrawGeneral(int32_t frame, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left, float top,
                   float width, float height, float x, float y, float xscale, float yscale, float angle,
                   float alpha) const;
  // Tiled over the running room (a frame of its own), or over the visible
  // rectangle (a page entry).
  void DrawTiled(int32_t frame, bool htiled, bool vtiled, uint32_t colour, float x, float y, float xscale,
                 float yscale, float alpha) const;
  // Tiled over the area (left, top, width, height) for a frame of its own;
  // a page entry tiles over the visible rectangle. Never culled.
  void DrawTiled(int32_t frame, bool htiled, bool vtiled, uint32_t colour, float x, float y, float xscale,
                 float yscale, float areaLeft, float areaTop, float areaWidth, float areaHeight, float alpha) const;

  // Own textures and page entries from the own bitmaps.
  void CreateTextures();
  void CreateTexturePageEntries();
  void FreeTextures();

  int32_t m_bboxMode = 0;  // 0 automatic, 1 full image, 2 manual
  SRect m_bbox;            // mask bounding box in frame pixels
  int32_t m_frameCount = 0;
  int32_t m_width = 1, m_height = 1;
  int32_t m_xOrigin = 0, m_yOrigin = 0;
  int32_t m_cullRadius = 0;
  uint8_t m_precise = 1;
  uint8_t m_transparent = 1;
  uint8_t m_smooth = 0;
  uint8_t m_preload = 1;
  mutable uint8_t m_separateMasks = 1;
  mutable bool m_masksBuilt = false;
  mutable std::vector<std::vector<uint8_t>> m_masks;  // width x height bytes each
  // The frames' texture-page entries (22 bytes each, null for none): in the
  // game file, or the sprite's own (m_ownEntries) when m_ownsPageEntries.
  std::vector<uint8_t*> m_pageEntries;
  bool m_ownsPageEntries = false;
  std::vector<uint8_t> m_ownEntries;
  std::vector<std::unique_ptr<CBitmap32>> m_bitmaps;  // own frame bitmaps
  // How many times its size each own bitmap is drawn (1 when not listed):
  // bitmaps read back from pages stored scaled down keep their frame's size.
  std::vector<int32_t> m_bitmapScales;
  std::vector<int32_t> m_textures;                     // own textures, -1 once freed
  uint64_t m_imageRoom = 0;  // image room taken for the own frame bitmaps (given back by Clear)
  int32_t m_fileMaskCount = 0;
  const uint8_t* m_fileMasks = nullptr;  // packed masks in the game file, or null
  float m_playbackSpeed = 30.0f;
  int32_t m_speedType = 0;  // 0 frames per second, 1 frames per game frame
  int32_t m_kind = kBitmap;
  bool m_vectorInFile = false;
  SVectorData* m_vector = nullptr;  // vector data of a kind-1 sprite, owned
  void* m_skeleton = nullptr;  // skeleton data of a kind-2 sprite (not read yet)
  const char* m_name = nullptr;  // owned by the sprite table
  int32_t m_index = 0;

 private:
  void FreeMasks() const;
  // Becomes a strip of frames frameWidth x height cut from an image (none:
  // an empty sprite), with its textures, box and masks; false, the sprite
  // empty, when memory runs out.
  bool TakeStrip(std::vector<std::unique_ptr<CBitmap32>> frames, int32_t frameWidth, int32_t height, bool precise,
                 bool transparent, bool smooth, int32_t xorig, int32_t yorig);
  void FreeOwnEntries();
  static void SayOutOfMemory(int32_t width, int32_t height);
  // Room for count frames of width x height added to what the sprite
  // holds; false (said, nothing taken) when it does not fit.
  bool TakeRoom(int32_t width, int32_t height, size_t count = 1);
  // Whether every own bitmap has its texture (with the device open, uploaded).
  bool TexturesMade() const;
  // The textures, page entries, box and masks of the frame bitmaps;
  // std::bad_alloc when memory (or a texture) cannot be had.
  void BuildFromBitmaps();
  // The same anew over the own bitmaps; false, the frames dropped, when
  // memory runs out.
  bool RemakeFromBitmaps();
  // Clear keeping the name, index and size; false.
  bool DropFrameBitmaps();
};

// The loaders of skeleton sprites, registered by the code that reads that
// format. Unset: a ".json" file is no skeleton (it is read as an image) and
// no skeleton is kept.
struct SSpriteKindHooks {
  // Skeleton data from a ".json" file, or null when the file holds no valid skeleton.
  void* (*loadSkeletonFile)(const char* path) = nullptr;
  // Frees what loadSkeletonFile or createSkeleton gave.
  void (*freeSkeleton)(void* skeleton) = nullptr;
  // Skeleton data of a game-file record: the JSON text, the atlas text and
  // the page picture with their lengths, and the page's size; null when it
  // holds no skeleton.
  void* (*createSkeleton)(const uint8_t* json, uint32_t jsonLength, const uint8_t* atlas, uint32_t atlasLength,
                          const uint8_t* png, uint32_t pngLength, int32_t pageWidth, int32_t pageHeight) = nullptr;
};
void Sprite_SetKindHooks(const SSpriteKindHooks& hooks);
const SSpriteKindHooks& Sprite_GetKindHooks();

// The sprite table (see also drawing/drawing_services.h for the loader hooks).
int32_t Sprite_Count();
// True when 0 <= index < count and the slot holds a sprite.
bool Sprite_Exists(int32_t index);
// The slot's sprite (possibly null) for 0 <= index < count, else null.
CSprite* Sprite_Get(int32_t index);
// Sprite index by name, -1 when absent.
int32_t Sprite_Find(const char* name);
// The name of an existing sprite, else "<undefined>".
const char* Sprite_GetName(int32_t index);
// Appends an empty sprite named "__newsprite<index>"; its index.
int32_t Sprite_AddEmpty();
// Sprites from PNG, JPEG or GIF files, looked for in the save area, then the
// bundle. A new sprite enters the table (and its name the map) only once it
// is loaded: a failed add leaves nothing behind and answers -1. A URL gives
// a new slot at once (and Sprite_Replace answers false), filled when the
// download ends, which posts the Image Loaded event (60) with its map.
// Vector files (".zts", any case) load through the kind hooks in
// Sprite_Add; Sprite_Replace refuses them (false).
int32_t Sprite_Add(const char* fileName, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xorig, int32_t yorig);
bool Sprite_Replace(int32_t index, const char* fileName, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xorig, int32_t yorig);
// A new sprite of RGBA pixels (rows top to bottom) cut into frames, keeping
// their alpha; its index, or -1 (nothing added) when none can be made.
int32_t Sprite_AddFromPixels(const uint8_t* rgba, int32_t width, int32_t height, int32_t frames, bool precise,
                             bool smooth, int32_t xorig, int32_t yorig);
// A sprite from an image file whose alpha it keeps (not smoothed), found as
// Sprite_Add finds files: its index, or -1 (nothing added) when the file is
// missing or does not load. The replacing form loads into an existing or
// empty slot: false for an index outside the table, a missing file or one
// that does not load.
int32_t Sprite_AddAlpha(const char* fileName, int32_t frames, bool precise, bool preload, int32_t xorig,
                        int32_t yorig);
bool Sprite_ReplaceAlpha(int32_t index, const char* fileName, int32_t frames, bool precise, bool preload,
                         int32_t xorig, int32_t yorig);
// Told when a download filled a sprite (the instances showing it are told in
// turn); unset, nothing.
void Sprite_SetChangedHook(void (*hook)(int32_t index));
// Frees an existing sprite and its name, leaving the slot empty; false when absent.
bool Sprite_Delete(int32_t index);
// A new slot holding a copy of the sprite; -1 when absent, and -1 (nothing
// appended) when the copy's room runs out.
int32_t Sprite_Duplicate(int32_t index);
// The target (an existing sprite) becomes a copy of the source; false when
// either is absent. A copy past the room leaves the target without frames.
bool Sprite_Assign(int32_t target, int32_t source);
