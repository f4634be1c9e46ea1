/*
 * Builds, loads, copies, edits and saves sprites whose frames are bitmaps of their own or entries
 * on the game file's texture pages. Image loaders take image room, cut the picture into frames,
 * and then make textures, page entries naming those textures, the box and the masks.
 * m_ownsPageEntries tells entries made here from entries that point into the game file, and
 * several steps do nothing for the latter. Running out of memory travels as std::bad_alloc inside
 * and comes out as a false result with the room given back. Skeleton data is made and freed
 * through registered hooks.
 */
#include "drawing/sprite.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/game_file.h"
#include "foundation/image_room.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "rendering/bitmap.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/image_decode.h"
#include "rendering/pixel_readback.h"
#include "rendering/png_writer.h"
#include "rendering/texture_page.h"
#include "rendering/texture_page_handles.h"
#include "rendering/texture_table.h"

namespace {

// Reads word i of a record, as a signed value.

// One distance of the cull radius: the squared length in 32-bit integers
// (wrapping like the stored values do), its single-precision root rounded up.
// A square that wrapped negative has no root: its distance is 0.
int32_t CornerDistance(int32_t dx, int32_t dy) {
  // The products are taken unsigned because signed overflow is undefined. Offsets 3 and 4 give 25
  // and so 5; 1 and 1 give 2, whose root 1.41 is rounded up to 2. An offset of 50000 alone squares
  // to 2500000000, which turns negative as a signed value and gives 0.
  int32_t squared = int32_t(uint32_t(dx) * uint32_t(dx) + uint32_t(dy) * uint32_t(dy));
  if (squared <= 0) return 0;
  return int32_t(std::ceil(std::sqrt(float(squared))));
}

}  // namespace

namespace {
// The uses in this code test the hook's pointer before calling it, so sprites also work with no
// skeleton loader registered; a ".json" path is then read as a picture.
SSpriteKindHooks g_KindHooks;
}  // namespace

void Sprite_SetKindHooks(const SSpriteKindHooks& hooks) { g_KindHooks = hooks; }
// A registrar that fills just some hooks reads the set here, changes its fields and hands the
// whole back, as SkeletonSprite_RegisterHooks does. Setting a fresh struct instead would drop the
// hooks others had set.
const SSpriteKindHooks& Sprite_GetKindHooks() { return g_KindHooks; }

CSprite::~CSprite() { Clear(); }

// Handles registered under this sprite point into m_ownEntries, so they are released before those
// bytes go. For entries in the game file just the pointers are dropped. Afterwards m_pageEntries
// is empty, which lets CreateTextures and CreateTexturePageEntries run instead of returning early.
void CSprite::FreeOwnEntries() {
  if (m_ownsPageEntries) TexturePageHandle_ReleaseOwner(this);
  m_ownsPageEntries = false;
  m_ownEntries.clear();
  m_pageEntries.clear();
}

// Returns the sprite to an empty 1 x 1 bitmap sprite and gives back what it holds. It may run
// repeatedly, since each thing freed is also reset. The name and index are reset too: a caller
// that must keep them saves them first, as CreateFromBitmap and DropFrameBitmaps do, and an error
// message needs the size copied out beforehand.
void CSprite::Clear() {
  FreeSWF();
  if (m_skeleton && g_KindHooks.freeSkeleton) g_KindHooks.freeSkeleton(m_skeleton);
  m_skeleton = nullptr;
  FreeOwnEntries();
  FreeTextures();
  ImageRoom_Give(m_imageRoom);
  m_imageRoom = 0;
  m_bitmaps.clear();
  m_bitmapScales.clear();
  m_textures.clear();
  m_frameCount = 0;
  m_bbox = SRect{};
  m_width = m_height = 1;
  m_transparent = 1;
  m_smooth = 0;
  m_preload = 1;
  m_bboxMode = 0;
  m_precise = 1;
  m_xOrigin = m_yOrigin = 0;
  FreeMasks();
  m_name = nullptr;
  m_index = 0;
  m_kind = kBitmap;
}

// The ids become -1 as they are freed, so a second call, such as Clear after CreateTextures, frees
// nothing twice.
void CSprite::FreeTextures() {
  for (int32_t& id : m_textures) {
    if (id >= 0) Texture_Free(id);
    id = -1;
  }
}

// Makes one texture per bitmap, at the same index. Frames on the game file's pages already have
// theirs, so for them nothing is made. The list starts as -1 throughout: if making one throws, a
// later FreeTextures frees just those that were made.
void CSprite::CreateTextures() {
  FreeTextures();
  if (!m_pageEntries.empty() && !m_ownsPageEntries) return;
  m_textures.assign(m_bitmaps.size(), -1);
  for (size_t i = 0; i < m_bitmaps.size(); ++i) m_textures[i] = Texture_CreateFromBitmap(m_bitmaps[i].get());
}

// Describes each bitmap as a page entry covering a whole texture. It has to follow CreateTextures,
// whose ids it writes into the entries; a frame without a texture gets -1.
void CSprite::CreateTexturePageEntries() {
  if (!m_pageEntries.empty() && !m_ownsPageEntries) return;
  FreeOwnEntries();
  const size_t count = m_bitmaps.size();
  // The full size is set once, before the loop, because m_pageEntries and the registered handles
  // keep pointers into this buffer. Growing it later would leave them dangling.
  m_ownEntries.assign(count * kTexturePageEntrySize, 0);
  m_pageEntries.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const CBitmap32& b = *m_bitmaps[i];
    const int32_t scale = i < m_bitmapScales.size() ? m_bitmapScales[i] : 1;
    STexturePageEntry e;
    e.sourceX = e.sourceY = e.targetX = e.targetY = 0;
    e.sourceWidth = int16_t(b.GetWidth());
    e.sourceHeight = int16_t(b.GetHeight());
    // A bitmap read back from a scaled-down page keeps the page's resolution, and the target
    // restores the drawn size: a 64 pixel wide bitmap with scale 2 gets source width 64 and target
    // width 128.
    e.targetWidth = e.fullWidth = int16_t(b.GetWidth() * scale);
    e.targetHeight = e.fullHeight = int16_t(b.GetHeight() * scale);
    e.texture = int16_t(i < m_textures.size() ? m_textures[i] : -1);
    uint8_t* bytes = m_ownEntries.data() + i * kTexturePageEntrySize;
    std::memcpy(bytes, &e, kTexturePageEntrySize);
    m_pageEntries[i] = bytes;
    TexturePageHandle_Register(bytes, this);
  }
  m_ownsPageEntries = true;
}

// Mode 2 keeps the box as it was set, mode 1 or an opaque sprite takes the full image, and mode 0
// fits the box to the pixels. Edges are inclusive, so a full 32 x 32 sprite has the box 0, 0, 31,
// 31. The cull radius is renewed in each mode, as it depends on size and origin alone.
void CSprite::ComputeBBox() {
  ComputeCullRadius();
  if (m_bboxMode == 2) return;
  if (m_bboxMode == 1 || !m_transparent) {
    m_bbox = SRect{0, 0, m_width - 1, m_height - 1};
    return;
  }
  if (m_kind == kVector && m_vector && m_frameCount > 0) {
    m_bbox = VectorBox();
    return;
  }
  if (m_frameCount <= 0 || m_bitmaps.empty()) {
    // Frames on the game file's pages keep the box of the record.
    if (m_frameCount <= 0) m_bbox = SRect{};
    return;
  }
  // The box starts inside out so that the first frame's bounds replace it. For a 16 pixel wide
  // sprite it starts at left 15, right 0; frames opaque over columns 2 to 9 and 4 to 12 widen it
  // to 2 to 12.
  SRect box{m_width - 1, m_height - 1, 0, 0};
  for (const auto& bitmap : m_bitmaps) {
    SOpaqueBounds b = bitmap->GetOpaqueBounds();
    box.left = std::min(box.left, b.left);
    box.top = std::min(box.top, b.top);
    box.right = std::max(box.right, b.right);
    box.bottom = std::max(box.bottom, b.bottom);
  }
  m_bbox = box;
}

namespace {

// The frames of a strip cut from an RGBA image as CreateFromImage cuts them;
// false, none made, when memory runs out. The background is taken from the
// whole strip (its bottom-left pixel's colour, bled across frame edges), so
// only a strip of several frames that loses its background is made whole
// before it is cut.
bool CutStrip(const uint8_t* rgba, int32_t width, int32_t height, int32_t count, int32_t frameWidth, bool transparent,
              bool smooth, bool keepAlpha, std::vector<std::unique_ptr<CBitmap32>>& frames) {
  // Keeping the image's own alpha wins over removing the background, even when the sprite is
  // marked transparent.
  const bool removeBackground = transparent && !keepAlpha;
  try {
    frames.reserve(size_t(count));
    if (count > 1 && removeBackground) {
      CBitmap32 whole;
      whole.InitFromRGBA(rgba, width, 0, 0, width, height, true, smooth, false);
      for (int32_t i = 0; i < count; ++i) {
        frames.push_back(std::make_unique<CBitmap32>());
        frames.back()->InitSubRect(whole, i * frameWidth, 0, frameWidth, height);
      }
    } else {
      // Columns left over by the division are not used: a strip 100 wide with 3 frames has frames
      // of 33 starting at 0, 33 and 66, and column 99 belongs to none.
      for (int32_t i = 0; i < count; ++i) {
        frames.push_back(std::make_unique<CBitmap32>());
        frames.back()->InitFromRGBA(rgba, width, i * frameWidth, 0, frameWidth, height, removeBackground, smooth,
                                    keepAlpha);
      }
    }
  } catch (const std::bad_alloc&) {
    frames.clear();
    frames.shrink_to_fit();
    return false;
  }
  return true;
}

// A frame count of zero or less means the whole image is one frame, which also keeps the width
// division below from dividing by zero.
int32_t StripCount(int32_t frames) { return frames < 1 ? 1 : frames; }
// The width never falls below 1: an image 2 wide asked for 5 frames would otherwise give 2 / 5 =
// 0.
int32_t StripFrameWidth(int32_t width, int32_t frames) { return std::max(width / StripCount(frames), 1); }

}  // namespace

// Replaces the sprite with the given frames. Clear gives back whatever m_imageRoom holds, so the
// caller keeps the room of the new frames in a local and stores it after this returns true; on
// false the caller gives that room back itself. An empty frame list is reported on the console but
// is no failure: the sprite is left without frames.
bool CSprite::TakeStrip(std::vector<std::unique_ptr<CBitmap32>> frames, int32_t frameWidth, int32_t height,
                        bool precise, bool transparent, bool smooth, int32_t xorig, int32_t yorig) {
  Clear();
  m_transparent = transparent;
  m_smooth = smooth;
  if (!frames.empty()) {
    m_frameCount = int32_t(frames.size());
    m_width = frameWidth;
    m_height = height;
    m_bitmaps = std::move(frames);
  } else {
    DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
  }
  m_bboxMode = 0;
  m_preload = 1;
  m_precise = precise;
  m_xOrigin = xorig;
  m_yOrigin = yorig;
  try {
    BuildFromBitmaps();
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  return true;
}

// The room for the new image is taken while the old contents still hold theirs, so a refusal
// leaves the sprite as it was. A null image or a size of zero or less asks for a room of 0 and
// goes on with no frames.
bool CSprite::CreateFromImage(const uint8_t* rgba, int32_t width, int32_t height, int32_t frames, bool precise,
                              bool transparent, bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha) {
  const bool image = rgba && width > 0 && height > 0;
  const uint64_t room = image ? ImageRoom_ForImage(width, height) : 0;
  if (!ImageRoom_Take(room)) {
    SayOutOfMemory(width, height);
    return false;
  }
  std::vector<std::unique_ptr<CBitmap32>> made;
  const int32_t frameWidth = StripFrameWidth(width, frames);
  if ((image && !CutStrip(rgba, width, height, StripCount(frames), frameWidth, transparent, smooth, keepAlpha,
                          made)) ||
      !TakeStrip(std::move(made), frameWidth, height, precise, transparent, smooth, xorig, yorig)) {
    // The sprite does not know of this room yet, so the Clear inside TakeStrip has not given it
    // back and it is returned here exactly once.
    ImageRoom_Give(room);
    if (image) SayOutOfMemory(width, height);
    return false;
  }
  m_imageRoom = room;
  return true;
}

void CSprite::SayOutOfMemory(int32_t width, int32_t height) {
  DebugConsole->Output("Out of memory for a sprite of %d x %d\n", width, height);
}

// Takes room for count images of one size and adds it to what the sprite already holds, so a later
// Clear returns the whole sum. On refusal m_imageRoom is unchanged and the console message is
// already written.
bool CSprite::TakeRoom(int32_t width, int32_t height, size_t count) {
  const uint64_t each = ImageRoom_ForImage(width, height);
  // The limit is tested by division so that the product cannot wrap. With a count of 4, an image
  // needing a quarter of kImageRoomNever or more asks for kImageRoomNever itself. A count of 0
  // skips the division and asks for 0.
  const uint64_t room = count > 0 && each >= kImageRoomNever / count ? kImageRoomNever : each * count;
  if (!ImageRoom_Take(room)) {
    SayOutOfMemory(width, height);
    return false;
  }
  m_imageRoom += room;
  return true;
}

bool CSprite::LoadFromFile(const char* path, int32_t frames, bool precise, bool transparent, bool smooth,
                           bool preload, int32_t xorig, int32_t yorig, bool keepAlpha) {
  if (!path) return false;
  const size_t length = std::strlen(path);
  // The suffix is compared without regard to case. If the skeleton loader returns null, the path
  // falls through and its bytes are tried as an image. The loader runs before Clear, so a failed
  // skeleton does not cost the sprite its present contents.
  if (length >= 5 && strcasecmp(path + length - 5, ".json") == 0 && g_KindHooks.loadSkeletonFile) {
    if (void* skeleton = g_KindHooks.loadSkeletonFile(path)) {
      Clear();
      m_skeleton = skeleton;
      m_kind = kSkeleton;
      m_frameCount = kSkeletonFrames;
      return true;
    }
  }
  int64_t size = 0;
  uint8_t* bytes = LoadSave_ReadFile(path, &size);
  if (!bytes) return false;
  const bool done = LoadFromImageData(bytes, size_t(std::max<int64_t>(size, 0)), frames, precise, transparent, smooth,
                                      xorig, yorig, keepAlpha);
  MemoryManager::Free(bytes);
  // Set last because TakeStrip sets m_preload to 1 on its way.
  if (done) m_preload = preload;
  return done;
}

bool CSprite::LoadSWFFile(const char* path, int32_t xorig, int32_t yorig) {
  if (!path) return false;
  int64_t size = 0;
  uint8_t* bytes = LoadSave_ReadFile(path, &size);
  if (!bytes) return false;
  const bool done = LoadSWF(bytes, size_t(std::max<int64_t>(size, 0)), xorig, yorig);
  // The bytes go as soon as LoadSWF returns, so nothing the sprite keeps may point into them. That
  // differs from LoadFromChunk, where the data lies in the game file's own memory.
  MemoryManager::Free(bytes);
  if (done) m_kind = kVector;
  return done;
}

// Chooses the decoder by the leading bytes, not by a file name: FF D8 FF is JPEG, "GIF8" is GIF,
// and the rest goes to the PNG decoder, as does a JPEG or GIF whose own decoder returned null.
bool CSprite::LoadFromImageData(const uint8_t* data, size_t size, int32_t frames, bool precise, bool transparent,
                                bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha) {
  if (!data || size == 0) return false;
  // The frames are cut and the decoded image freed before the textures and
  // masks are made: at most the image and its frames are held at once.
  int32_t w = 0, h = 0;
  // Tells who owns the decoded image: non-null is a buffer to free with MemoryManager, null means
  // the image belongs to the PNG decoder. The release lambda relies on this, so pixels must not be
  // changed after decoding.
  uint8_t* pixels = nullptr;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    pixels = JPEG_DecodeToRGBA(data, size, w, h);
  } else if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) {
    pixels = GIF_DecodeToRGBA(data, size, w, h);
  }
  // A frame larger than a texture may be makes no sprite.
  auto framesFit = [&] { return GLTexture_SizeFits(StripFrameWidth(w, frames), h); };
  const uint8_t* decoded = pixels;
  if (!pixels) {
    PNG_FreeDecoded();  // a kept image would be answered instead of these bytes
    decoded = PNG_Decode(data, size, w, h, false);
  }
  auto release = [&] {
    if (pixels) MemoryManager::Free(pixels);
    else PNG_FreeDecoded();
  };
  // The size tested is one frame's, not the strip's: a strip 8000 wide with 10 frames is tested as
  // 800 wide.
  if (!decoded || !framesFit()) {
    release();
    return false;
  }
  const uint64_t room = ImageRoom_ForImage(w, h);
  if (!ImageRoom_Take(room)) {
    release();
    SayOutOfMemory(w, h);
    return false;
  }
  std::vector<std::unique_ptr<CBitmap32>> made;
  const bool cut =
      CutStrip(decoded, w, h, StripCount(frames), StripFrameWidth(w, frames), transparent, smooth, keepAlpha, made);
  release();
  // If cutting fails, TakeStrip is not reached and the old sprite survives; if TakeStrip itself
  // fails, the sprite has been cleared. In both cases the room is still this function's to give
  // back.
  if (!cut || !TakeStrip(std::move(made), StripFrameWidth(w, frames), h, precise, transparent, smooth, xorig, yorig)) {
    ImageRoom_Give(room);
    SayOutOfMemory(w, h);
    return false;
  }
  m_imageRoom = room;
  return true;
}

// Copies a bitmap sprite. Another kind, or the sprite itself, is left alone and counts as success.
// The name and index are not copied, and Clear has reset them. On false the sprite is empty.
bool CSprite::Assign(const CSprite& other) {
  if (other.m_kind != kBitmap || &other == this) return true;
  Clear();
  for (const auto& bitmap : other.m_bitmaps)
    if (!TakeRoom(bitmap->GetWidth(), bitmap->GetHeight())) {
      // TakeRoom has added each earlier bitmap's room to m_imageRoom, so Clear returns the part
      // already taken.
      Clear();
      return false;
    }
  m_width = other.m_width;
  m_height = other.m_height;
  m_bbox = other.m_bbox;
  m_transparent = other.m_transparent;
  m_smooth = other.m_smooth;
  m_preload = other.m_preload;
  m_bboxMode = other.m_bboxMode;
  m_precise = other.m_precise;
  m_xOrigin = other.m_xOrigin;
  m_yOrigin = other.m_yOrigin;
  m_frameCount = other.m_frameCount;
  m_cullRadius = other.m_cullRadius;
  m_fileMaskCount = other.m_fileMaskCount;
  m_fileMasks = other.m_fileMasks;
  m_separateMasks = other.m_separateMasks;
  m_playbackSpeed = other.m_playbackSpeed;
  m_speedType = other.m_speedType;
  // Entries in the game file can be shared by pointer. Entries the other sprite owns lie in its
  // buffer and would dangle once it is cleared, so they are made anew further down.
  if (!other.m_ownsPageEntries) m_pageEntries = other.m_pageEntries;
  try {
    for (const auto& bitmap : other.m_bitmaps) {
      auto copy = std::make_unique<CBitmap32>();
      copy->InitCopy(*bitmap);
      m_bitmaps.push_back(std::move(copy));
    }
    m_bitmapScales = other.m_bitmapScales;
    CreateTextures();
    if (!TexturesMade()) throw std::bad_alloc();
    if (other.m_pageEntries.empty() || other.m_ownsPageEntries) CreateTexturePageEntries();
    // Built masks can be copied as they are, while masks that come from the game file are built
    // for the copy.
    if (other.m_masksBuilt && other.m_fileMasks == nullptr) {
      m_masks = other.m_masks;
      m_masksBuilt = true;
    } else {
      BuildMasks();
    }
  } catch (const std::bad_alloc&) {
    const int32_t width = m_width, height = m_height;
    Clear();
    SayOutOfMemory(width, height);
    return false;
  }
  return true;
}

bool CSprite::TexturesMade() const {
  // A texture without its pixels, or one the open device could not make
  // (it uploads as it is made), is memory run out.
  for (size_t i = 0; i < m_textures.size() && i < m_bitmaps.size(); ++i) {
    // A bitmap that is not valid needs no texture. Until the device is open it is enough that the
    // texture object exists, as nothing has been uploaded.
    const STexture* texture = Texture_GetObject(m_textures[i]);
    if (m_bitmaps[i]->IsValid() && (!texture || (GraphicsDevice.glReady && !GLTexture_Uploaded(texture))))
      return false;
  }
  return true;
}

namespace {

// The page's down-scale factor of an entry: target width over source width,
// at least 1 (a source wider than its target, or none, is not scaled).
int32_t StoredScale(const STexturePageEntry& e) {
  // The reverse of the scaling in CreateTexturePageEntries: target 128 over source 64 gives 2,
  // while 96 over 64 is 1.5 and is cut to 1.
  if (e.sourceWidth <= 0) return 1;
  return std::max(int32_t(float(e.targetWidth) / float(e.sourceWidth)), 1);
}

}  // namespace

// Reads the frames back from their texture pages into bitmaps, without touching textures or page
// entries. The new bitmaps replace the old ones at the very end, so a failure changes nothing in
// the sprite. outOfRoom separates lack of memory (true) from pixels that could not be read
// (false).
bool CSprite::CreateBitmapsFromTextures(bool* outOfRoom) {
  if (outOfRoom) *outOfRoom = false;
  if (m_kind != kBitmap) return false;
  auto entryOf = [&](int32_t i) {
    const uint8_t* bytes = size_t(i) < m_pageEntries.size() ? m_pageEntries[size_t(i)] : nullptr;
    STexturePageEntry e;
    // A frame with no entry is given the sprite's size and comes out as a bitmap of zeros.
    if (bytes) e = TexturePageEntry_Read(bytes);
    else e.fullWidth = int16_t(m_width), e.fullHeight = int16_t(m_height);
    return e;
  };
  // The room of every frame is taken before any is made.
  uint64_t room = 0;
  for (int32_t i = 0; i < m_frameCount; ++i) {
    const STexturePageEntry e = entryOf(i);
    const int32_t k = StoredScale(e);
    // Bitmaps are made at the page's resolution: an entry 200 wide with scale 2 needs room for
    // 100. This size must match the one used when the bitmaps are made below. The sum is held at
    // kImageRoomNever.
    room = std::min(room + ImageRoom_ForImage(std::max(e.fullWidth / k, 1), std::max(e.fullHeight / k, 1)),
                    kImageRoomNever);
  }
  if (!ImageRoom_Take(room)) {
    if (outOfRoom) *outOfRoom = true;
    SayOutOfMemory(m_width, m_height);
    return false;
  }
  auto fail = [&](bool memory) {
    ImageRoom_Give(room);
    if (outOfRoom) *outOfRoom = memory;
    if (memory) SayOutOfMemory(m_width, m_height);
    return false;
  };
  std::vector<std::unique_ptr<CBitmap32>> made;
  try {
    for (int32_t i = 0; i < m_frameCount; ++i) {
      const uint8_t* bytes = size_t(i) < m_pageEntries.size() ? m_pageEntries[size_t(i)] : nullptr;
      const STexturePageEntry e = entryOf(i);
      const int32_t k = StoredScale(e);
      auto bitmap = std::make_unique<CBitmap32>();
      bitmap->InitFilled(std::max(e.fullWidth / k, 1), std::max(e.fullHeight / k, 1), 0);
      uint32_t* pixels = bitmap->Pixels();
      // An entry may hold just part of its full area, so whatever TexturePageEntry_PlaceRows does
      // not write has to be zero already.
      std::fill(pixels, pixels + bitmap->PixelCount(), 0u);
      if (bytes && e.sourceWidth > 0 && e.sourceHeight > 0) {
        uint8_t* read = GR_ReadTexturePixels(Texture_GetObject(e.texture), e.sourceX, e.sourceY, e.sourceWidth,
                                             e.sourceHeight);
        if (!read) return fail(false);
        TexturePageEntry_PlaceRows(e, k, read, pixels, bitmap->GetWidth(), bitmap->GetHeight());
        MemoryManager::Free(read);
      }
      made.push_back(std::move(bitmap));
    }
  } catch (const std::bad_alloc&) {
    return fail(true);
  }
  m_bitmaps = std::move(made);
  m_bitmapScales.clear();
  // The room joins the sprite's total once nothing can fail any more; until then the fail lambda
  // gives it back.
  m_imageRoom += room;
  return true;
}

// Gives the sprite textures and entries of its own, made from its bitmaps. The scales are read
// from the old entries first, because they are lost once the entries are cleared: a 64 pixel wide
// bitmap from an entry with scale 2 is still drawn 128 wide.
bool CSprite::OwnPagesFromBitmaps() {
  m_bitmapScales.assign(m_bitmaps.size(), 1);
  for (size_t i = 0; i < m_bitmapScales.size() && i < m_pageEntries.size(); ++i)
    if (m_pageEntries[i]) m_bitmapScales[i] = StoredScale(TexturePageEntry_Read(m_pageEntries[i]));
  // Without this, CreateTextures and CreateTexturePageEntries would take the frames to be on the
  // game file's pages and return at once. Entries the sprite owns stay until
  // CreateTexturePageEntries releases their handles.
  if (!m_ownsPageEntries) m_pageEntries.clear();
  try {
    CreateTextures();
    if (!TexturesMade()) throw std::bad_alloc();
    CreateTexturePageEntries();
  } catch (const std::bad_alloc&) {
    SayOutOfMemory(m_width, m_height);
    return DropFrameBitmaps();
  }
  return true;
}

// Makes a sprite of one frame while keeping the name and index it had. A null bitmap gives a size
// of 1 x 1.
bool CSprite::CreateFromBitmap(const TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload,
                               int32_t xorig, int32_t yorig, bool useAlpha) {
  const char* name = m_name;
  const int32_t index = m_index;
  Clear();
  m_name = name;
  m_index = index;
  m_frameCount = 1;
  m_width = bitmap ? bitmap->GetWidth() : 1;
  m_height = bitmap ? bitmap->GetHeight() : 1;
  m_bboxMode = 0;
  m_precise = precise;
  m_transparent = transparent;
  m_smooth = smooth;
  m_preload = preload;
  m_xOrigin = xorig;
  m_yOrigin = yorig;
  auto fail = [&] {
    const int32_t width = m_width, height = m_height;
    Clear();
    m_name = name;
    m_index = index;
    SayOutOfMemory(width, height);
    return false;
  };
  // TakeRoom has already written its message, so this path does not use the fail lambda, which
  // would write a second one.
  if (!TakeRoom(m_width, m_height)) {
    Clear();
    m_name = name;
    m_index = index;
    return false;
  }
  try {
    auto frame = std::make_unique<CBitmap32>();
    frame->InitFromImage(bitmap, transparent, smooth, useAlpha);
    m_bitmaps.push_back(std::move(frame));
    CreateTextures();
    if (!TexturesMade()) return fail();
    CreateTexturePageEntries();
    ComputeBBox();
    BuildMasks();
  } catch (const std::bad_alloc&) {
    return fail();
  }
  return true;
}

// Adds one frame at the end. The first frame sets the sprite's size, and later ones are resized to
// it. False before the new frame is in the list leaves the earlier frames usable, except when
// resizing frames read from the pages runs out of memory; a failure in the final remake drops them
// all.
bool CSprite::AddFrameFromBitmap(const TBitmap* bitmap, bool transparent, bool smooth, bool useAlpha) {
  if (m_kind != kBitmap || !bitmap) return false;
  if (m_frameCount > 0 && m_bitmaps.empty()) {
    // Frames on the game file's pages: bitmaps of the sprite's own first,
    // each at the sprite's size, so every frame's entry is made alike.
    if (!CreateBitmapsFromTextures()) return false;
    try {
      for (auto& frame : m_bitmaps)
        if (frame->GetWidth() != m_width || frame->GetHeight() != m_height) frame->Resize(m_width, m_height);
    } catch (const std::bad_alloc&) {
      return DropFrameBitmaps();
    }
    // The frames now have the sprite's full size, so a scale other than 1 would enlarge them a
    // second time. The file's entries go so that the remake builds the sprite's own.
    m_bitmapScales.clear();
    m_pageEntries.clear();
  }
  if (m_frameCount <= 0) {
    m_width = bitmap->GetWidth();
    m_height = bitmap->GetHeight();
  }
  if (!TakeRoom(m_width, m_height)) return false;
  // The same amount TakeRoom has just added, kept so that a failed frame can take exactly its
  // share off again.
  const uint64_t frameRoom = ImageRoom_ForImage(m_width, m_height);
  try {
    auto frame = std::make_unique<CBitmap32>();
    frame->InitFromImage(bitmap, transparent, smooth, useAlpha);
    frame->Resize(m_width, m_height);
    m_bitmaps.push_back(std::move(frame));
  } catch (const std::bad_alloc&) {
    ImageRoom_Give(frameRoom);
    m_imageRoom -= frameRoom;
    SayOutOfMemory(m_width, m_height);
    return false;
  }
  m_frameCount = int32_t(m_bitmaps.size());
  return RemakeFromBitmaps();
}

// Textures come before entries because the entries store their ids. Throws std::bad_alloc when
// memory or a texture fails, so callers must catch it and decide what is left of the sprite.
void CSprite::BuildFromBitmaps() {
  CreateTextures();
  if (!TexturesMade()) throw std::bad_alloc();
  CreateTexturePageEntries();
  ComputeBBox();
  BuildMasks();
}

// Used after the list of bitmaps has changed. Dropping the entries first clears the early returns
// in the build steps. If the remake fails, the old textures are already gone, so the sprite ends
// with no frames.
bool CSprite::RemakeFromBitmaps() {
  try {
    FreeOwnEntries();
    BuildFromBitmaps();
  } catch (const std::bad_alloc&) {
    SayOutOfMemory(m_width, m_height);
    return DropFrameBitmaps();
  }
  return true;
}

bool CSprite::DropFrameBitmaps() {
  // What cannot be remade leaves no frames: the sprite keeps its name,
  // index and size, its frames and their room are let go.
  const char* name = m_name;
  const int32_t index = m_index;
  const int32_t width = m_width, height = m_height;
  Clear();
  m_name = name;
  m_index = index;
  m_width = width;
  m_height = height;
  m_frameCount = 0;
  return false;
}

// Modes outside 0 to 2 are ignored. Changing to mode 2 keeps the current box, which then stands
// until SetBBox replaces it.
void CSprite::SetBBoxMode(int32_t mode) {
  if (mode < 0 || mode > 2 || mode == m_bboxMode) return;
  m_bboxMode = mode;
  ComputeBBox();
}

void CSprite::SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (m_bboxMode != 2) return;
  m_bbox = SRect{left, top, right, bottom};
}

// The distance from the origin to the farthest corner, unscaled. A 64 x 32 sprite with its origin
// at 32, 16 gives the root of 1280, rounded up to 36; with the origin at 0, 0 it is the root of
// 5120, giving 72. It has to be computed again when the size or origin changes.
void CSprite::ComputeCullRadius() {
  int32_t w = m_width, h = m_height, ox = m_xOrigin, oy = m_yOrigin;
  int32_t wx = int32_t(uint32_t(w) - uint32_t(ox)), hy = int32_t(uint32_t(h) - uint32_t(oy));
  m_cullRadius = std::max({CornerDistance(ox, oy), CornerDistance(wx, oy), CornerDistance(ox, hy),
                           CornerDistance(wx, hy)});
}

// Reads a sprite record in place. Page entries and masks are kept as pointers into the file's
// memory, which must therefore outlive the sprite. Each part is tested against the file's bounds
// before it is read, and a part that does not fit reports damage and returns false, leaving the
// fields read so far.
bool CSprite::LoadFromChunk(const SWadView& view, uint32_t record) {
  Clear();
  if (!view.Contains(record, 0x3C)) {
    GameFile_Damaged("A sprite record lies outside the file");
    return false;
  }
  m_width = view.I32(record + 0x04);
  m_height = view.I32(record + 0x08);
  // The record stores the box as left, right, bottom, top, which is not the order of SRect's
  // members.
  m_bbox.left = view.I32(record + 0x0C);
  m_bbox.right = view.I32(record + 0x10);
  m_bbox.bottom = view.I32(record + 0x14);
  m_bbox.top = view.I32(record + 0x18);
  m_transparent = view.U32(record + 0x1C) != 0;
  m_smooth = view.U32(record + 0x20) != 0;
  m_preload = view.U32(record + 0x24) != 0;
  m_bboxMode = view.I32(record + 0x28);
  m_precise = view.U32(record + 0x2C) != 0;
  m_xOrigin = view.I32(record + 0x30);
  m_yOrigin = view.I32(record + 0x34);
  int32_t frames = view.I32(record + 0x38);
  auto damaged = [&](const char* what) {
    GameFile_Damaged("The sprite record at %u: %s", record, what);
    return false;
  };
  auto fits = [&](uint64_t offset, uint64_t length) { return view.Contains(offset, length); };

  // Kept in 64 bits so that adding lengths read from the file cannot wrap around and slip past the
  // bounds test.
  uint64_t p = uint64_t(record) + 0x3C;
  // A count of -1 marks the extended form, where the kind follows at 0x40. The rest starts at
  // 0x44, or at 0x4C when the version-2 speed and speed type come first.
  if (frames == -1) {
    if (!fits(record + 0x3C, 8)) return damaged("the extended record does not fit the file");
    m_kind = view.I32(record + 0x40);
    p = uint64_t(record) + 0x44;
    if (Run_Version2) {
      if (!fits(p, 8)) return damaged("the extended record does not fit the file");
      uint32_t speed = view.U32(uint32_t(p));
      std::memcpy(&m_playbackSpeed, &speed, 4);
      m_speedType = view.I32(p + 4);
      p += 8;
    }
    frames = 0;
    if (m_kind == kSkeleton) {
      // Five words follow one unread word: the JSON, atlas and picture
      // lengths and the page size; then the three blocks back to back.
      if (!fits(p, 24)) return damaged("the skeleton data does not fit the file");
      const uint32_t json = view.U32(uint32_t(p + 4)), atlas = view.U32(uint32_t(p + 8)),
                     png = view.U32(uint32_t(p + 12));
      // Summed in 64 bits, as three 32-bit lengths could wrap. The blocks must stay back to back,
      // since CreateSkeleton finds the atlas and picture by counting on from the JSON pointer.
      uint64_t length = uint64_t(json) + atlas + png;
      if (!fits(p + 24, length)) return damaged("the skeleton data does not fit the file");
      m_frameCount = kSkeletonFrames;
      if (g_KindHooks.createSkeleton) {
        const uint8_t* data = view.base + p + 24;
        m_skeleton = g_KindHooks.createSkeleton(data, json, data + json, atlas, data + json + atlas, png,
                                                view.I32(p + 16), view.I32(p + 20));
      }
      return true;
    }
    if (m_kind == kVector) {
      if (!fits(p, 4)) return damaged("the vector data does not fit the file");
      int32_t version = view.I32(p);
      // From version 8 a count and that many entry offsets stand before the vector data: with 3
      // frames the data begins at p + 20. Older data begins at p + 4 and has no entries here.
      if (version >= 8) {
        if (!fits(p + 4, 4)) return damaged("the vector data does not fit the file");
        uint32_t count = view.U32(uint32_t(p + 4));
        if (!fits(p + 8, uint64_t(count) * 4)) return damaged("the frames do not fit the file");
        m_pageEntries.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
          uint32_t entry = view.U32(uint32_t(p + 8 + 4 * i));
          if (entry && !view.Contains(entry, kTexturePageEntrySize)) return damaged("a frame lies outside the file");
          m_pageEntries[i] = entry ? const_cast<uint8_t*>(view.base) + entry : nullptr;
        }
        // The frames are those of the vector data; until it is read, one per entry.
        m_frameCount = int32_t(count);
      }
      m_vectorInFile = true;
      ComputeCullRadius();
      // The data has no length of its own: the reader is held to the file's end.
      const uint64_t data = version >= 8 ? p + 8 + uint64_t(m_frameCount) * 4 : p + 4;
      if (!LoadSWF(view.base + data, size_t(view.size - data), m_xOrigin, m_yOrigin))
        return damaged("the vector data is refused");
      return true;
    }
    if (m_kind != kBitmap) return true;
    // A bitmap record always has its frame-count word; without the version-2
    // flag it is skipped and the record has no frames.
    if (!fits(p, 4)) return damaged("the frame count does not fit the file");
    if (Run_Version2) frames = view.I32(p);
    p += 4;
  } else {
    m_kind = kBitmap;
    // A version-2 record with a count of 0 in the fixed part carries its real frame count in the
    // next word.
    if (Run_Version2 && frames == 0) {
      if (!fits(p, 4)) return damaged("the frame count does not fit the file");
      frames = view.I32(p);
      p += 4;
    }
  }
  // This test has to come first: a count of -1 would make the length below wrap to 0 and pass the
  // bounds test.
  if (frames < 0) return damaged("the frame count is negative");
  // The extra 4 bytes are the mask count after the offsets, so 3 frames need 16 bytes.
  if (!fits(p, uint64_t(frames) * 4 + 4)) return damaged("the frames do not fit the file");
  m_frameCount = frames;
  m_pageEntries.assign(size_t(frames), nullptr);
  for (int32_t i = 0; i < frames; ++i) {
    uint32_t entry = view.U32(uint32_t(p + 4 * uint64_t(i)));
    if (entry && !view.Contains(entry, kTexturePageEntrySize)) return damaged("a frame lies outside the file");
    // An offset of 0 is a frame without a picture and stays null, so readers of m_pageEntries must
    // test for it.
    m_pageEntries[size_t(i)] = entry ? const_cast<uint8_t*>(view.base) + entry : nullptr;
  }
  p += uint64_t(frames) * 4;
  int32_t masks = view.I32(p);
  p += 4;
  m_fileMaskCount = masks;
  m_fileMasks = nullptr;
  if (masks >= 1) {
    // Mask rows take one bit a pixel, padded to whole bytes: a sprite 33 wide and 10 high has 5
    // bytes a row and 50 a mask. A width or height of zero or less makes the masks empty.
    uint64_t rowBytes = m_width > 0 ? (uint64_t(m_width) + 7) / 8 : 0;
    uint64_t maskBytes = rowBytes * uint64_t(std::max(m_height, 0));
    if (!fits(p, maskBytes * uint64_t(masks))) return damaged("the masks do not fit the file");
    m_fileMasks = view.base + p;
    // As many masks as frames means one for each frame, which also holds for a single frame with a
    // single mask.
    m_separateMasks = masks == frames;
  }
  ComputeCullRadius();
  return true;
}


// Frames that exist just on the game file's pages have no bitmap and give null;
// CreateBitmapsFromTextures has to run first for them.
TBitmap* CSprite::GetFrameImage(int32_t frame) const {
  if (frame < 0 || frame >= m_frameCount || m_kind != kBitmap || size_t(frame) >= m_bitmaps.size()) return nullptr;
  return m_bitmaps[size_t(frame)]->CreateTBitmap();
}

void CSprite::SetAlphaFromSprite(const CSprite* source) {
  if (!source || source->m_frameCount <= 0) return;
  if (!m_pageEntries.empty() && !m_ownsPageEntries) {
    Error_ShowRuntime("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (!source->m_pageEntries.empty() && !source->m_ownsPageEntries) {
    Error_ShowRuntime("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
    return;
  }
  if (source->m_bitmaps.empty()) return;
  // Source frames repeat when there are fewer of them: with 2 source frames, 5 frames here take
  // their alpha from 0, 1, 0, 1, 0. The textures are then made again to show the new alpha, and
  // the entries after them because the texture ids have changed.
  for (size_t i = 0; i < m_bitmaps.size(); ++i)
    m_bitmaps[i]->SetAlphaFrom(source->m_bitmaps[i % source->m_bitmaps.size()].get());
  CreateTextures();
  CreateTexturePageEntries();
}

void CSprite::Merge(const CSprite* source) {
  if (!source) return;
  if (m_frameCount <= 0) {
    m_width = source->m_width;
    m_height = source->m_height;
  }
  if (m_bitmaps.empty()) {
    Error_ShowRuntime("sprite_merge() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (source->m_bitmaps.empty()) {
    Error_ShowRuntime("sprite_merge() requires the source sprite to have been duplicated", false);
    return;
  }
  const size_t count = source->m_bitmaps.size();
  // The difference before and after TakeRoom is this merge's share, which the failure path below
  // gives back.
  const uint64_t held = m_imageRoom;
  if (!TakeRoom(m_width, m_height, count)) return;
  const uint64_t room = m_imageRoom - held;
  const size_t before = m_bitmaps.size();
  try {
    // By index: a sprite merged with itself grows as it is read.
    for (size_t i = 0; i < count; ++i) {
      // The reference is to the bitmap itself, not to its place in the list, so it stays good when
      // push_back moves the list of a sprite merged with itself.
      const CBitmap32& bitmap = *source->m_bitmaps[i];
      auto copy = std::make_unique<CBitmap32>();
      copy->InitCopy(bitmap);
      copy->Resize(m_width, m_height);
      m_bitmaps.push_back(std::move(copy));
    }
  } catch (const std::bad_alloc&) {
    // The sprite stays as it was.
    m_bitmaps.resize(before);
    ImageRoom_Give(room);
    m_imageRoom -= room;
    SayOutOfMemory(m_width, m_height);
    return;
  }
  m_frameCount = int32_t(m_bitmaps.size());
  // A failure here goes further than one while copying: RemakeFromBitmaps then drops the earlier
  // frames as well.
  RemakeFromBitmaps();
}

bool CSprite::SaveFrame(int32_t frame, const char* name) const {
  if (frame < 0 || frame >= m_frameCount || m_kind != kBitmap || size_t(frame) >= m_bitmaps.size()) return false;
  const CBitmap32& b = *m_bitmaps[size_t(frame)];
  return b.IsValid() &&
         write_png_file(name, reinterpret_cast<const uint8_t*>(b.Pixels()), b.GetWidth(), b.GetHeight());
}

bool CSprite::SaveStrip(const char* name) const {
  if (m_kind != kBitmap || m_frameCount <= 0 || m_bitmaps.size() < size_t(m_frameCount)) return false;
  const size_t w = size_t(m_width), h = size_t(m_height), frames = size_t(m_frameCount);
  // As many pixels as the frames hold already: only memory can refuse it.
  std::vector<uint32_t> strip;
  try {
    strip.assign(w * frames * h, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Frames lie side by side, frame i starting at column i * w. With 3 frames 10 wide, pixel 2, 1
  // of frame 1 lands at 1 * 30 + 10 + 2 = 42. A bitmap smaller than the sprite leaves zeros, and a
  // larger one is cut at the sprite's size.
  for (size_t i = 0; i < frames; ++i) {
    const CBitmap32& b = *m_bitmaps[i];
    for (size_t y = 0; y < h && y < size_t(b.GetHeight()); ++y)
      for (size_t x = 0; x < w && x < size_t(b.GetWidth()); ++x)
        strip[y * w * frames + i * w + x] = b.Pixel(int32_t(x), int32_t(y));
  }
  return write_png_file(name, reinterpret_cast<const uint8_t*>(strip.data()), int32_t(w * frames), int32_t(h));
}
