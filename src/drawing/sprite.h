// Sprites: frames of one size with an origin, a mask bounding box and the
// collision tests the game world asks once bounding boxes overlap.
//
// What is built so far is what the game world needs: the SPRT records are
// read (size, origin, frame count, box, flags, kind, the packed masks' place
// in the file), and the collision tests answer from the frame rectangle: the
// file's precise masks are not unpacked yet, so a precise sprite answers like
// its bounding box. Textures and drawing come with the drawing subsystem.
#pragma once

#include <cstdint>
#include <string>

struct SWadView;

// An integer box with inclusive edges: it covers left..right and top..bottom.
struct SRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class CSprite {
 public:
  enum Kind : int32_t { kBitmap = 0, kVector = 1, kSkeleton = 2 };
  static constexpr int32_t kSkeletonFrames = 2147483647;

  CSprite() { Clear(); }

  // Resets everything but the separate-masks flag, the file masks and the
  // playback speed and type.
  void Clear();

  // Reads the SPRT record at file offset record (the name at +0 is the
  // table's). A record that does not fit the file is reported as a damaged
  // game file; false then.
  bool LoadFromChunk(const SWadView& view, uint32_t record);

  // Largest distance from the origin to a corner of the frame, rounded up.
  void ComputeCullRadius();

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
  // overlap of the two boxes lands inside both frames. False when sprite2 is
  // missing or either sprite has no frames.
  bool CollisionSprite(int32_t frame1, const SRect& box1, int32_t x1, int32_t y1, const CSprite* sprite2,
                       int32_t frame2, const SRect& box2, float xscale1, float yscale1, float angle1, float xscale2,
                       float yscale2, float angle2, int32_t x2, int32_t y2) const;

  // Changes made by scripts. The box mode: 0 automatic (the box the sprite
  // had), 1 the full frame, 2 manual (the box SetBBox gives).
  void SetBBoxMode(int32_t mode);
  // Kept only in manual mode.
  void SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetPrecise(bool precise) { m_precise = precise ? 1 : 0; }
  void SetCollisionMask(bool separate, int32_t mode, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t kind, int32_t tolerance);
  // Frame images: the sprite's own frame bitmaps (sprites made from images
  // at run time). No image decoding is built, so no sprite has them yet and
  // these answer null; alpha changes and merges need them and do nothing.
  const void* GetFrameImage(int32_t frame) const { return nullptr; }
  void SetAlphaFromSprite(const CSprite* source) {}
  void Merge(const CSprite* source) {}
  // The frame's texture: -1 (none), a texture id or a texture-page entry
  // handle. Textures are not built, so every frame answers -1.
  int64_t GetTexture(int32_t frame) const { return -1; }
  // Draws the frame at (x, y) with the blend colour, scales, angle (degrees)
  // and alpha. Textures are not built, so nothing is drawn yet.
  void Draw(int32_t frame, uint32_t colour, float x, float y, float xscale, float yscale, float angle,
            float alpha) const;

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
  uint8_t m_separateMasks = 1;
  bool m_masksBuilt = false;
  // Texture-page entry offsets of the frames in the game file (frame count
  // words), or null.
  const uint8_t* m_pageEntryOffsets = nullptr;
  int32_t m_fileMaskCount = 0;
  const uint8_t* m_fileMasks = nullptr;  // packed masks in the game file, or null
  float m_playbackSpeed = 30.0f;
  int32_t m_speedType = 0;  // 0 frames per second, 1 frames per game frame
  int32_t m_kind = kBitmap;
  bool m_vectorInFile = false;
  void* m_skeleton = nullptr;  // skeleton data of a kind-2 sprite (not read yet)
  const char* m_name = nullptr;  // owned by the sprite table
  int32_t m_index = 0;
};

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
// Sprites from image files or URLs. No image decoder and no HTTP transport
// are built: a file (looked for in the save area, then the bundle) cannot be
// decoded and a URL cannot be fetched, so Sprite_Add answers -1 (no slot is
// left behind) and Sprite_Replace false.
int32_t Sprite_Add(const char* fileName, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xorig, int32_t yorig);
bool Sprite_Replace(int32_t index, const char* fileName, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xorig, int32_t yorig);
// Frees an existing sprite and its name, leaving the slot empty; false when absent.
bool Sprite_Delete(int32_t index);
// A new slot holding a copy of the sprite; -1 when absent.
int32_t Sprite_Duplicate(int32_t index);
// The target (an existing sprite) becomes a copy of the source; false when either is absent.
bool Sprite_Assign(int32_t target, int32_t source);
