// CBackground: reading BGND records, filling run-time backgrounds with
// pixels of their own, and drawing either kind.
#include "drawing/background.h"

#include <algorithm>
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
#include "rendering/matrices.h"
#include "rendering/pixel_readback.h"
#include "rendering/png_writer.h"
#include "rendering/texture_draw.h"
#include "rendering/texture_page.h"
#include "rendering/texture_page_handles.h"
#include "rendering/texture_table.h"

namespace {

// BGND record layout.
constexpr uint32_t kTransparent = 0x04, kSmooth = 0x08, kPreload = 0x0C, kPageEntry = 0x10, kVersion = 0x14,
                   kTileFields = 0x18, kFrameTime = 0x38, kTileIds = 0x40;

}  // namespace

// The own entry is registered under this object's address, so it has to be released before the
// object goes.
CBackground::~CBackground() {
  FreeOwnEntry();
  FreeTexture();
  ImageRoom_Give(m_imageRoom);
}

// With a page entry the answer is the entry's handle; without one it is the texture number, which
// is -1 when there is no texture.
int64_t CBackground::GetTexture() const {
  if (!m_pageEntry) return m_texture;
  return TexturePageHandle_Find(m_pageEntry);
}

// An entry that lies in the game file's data is only borrowed and is left alone here. Callers that
// want to drop a borrowed one must clear m_pageEntry themselves, as Reset does.
void CBackground::FreeOwnEntry() {
  if (!m_ownsPageEntry) return;
  TexturePageHandle_ReleaseOwner(this);
  m_pageEntry = nullptr;
  m_ownsPageEntry = false;
}

// 0 is a valid texture number; -1 stands for none, so a second call does nothing.
void CBackground::FreeTexture() {
  if (m_texture >= 0) Texture_Free(m_texture);
  m_texture = -1;
}

// The creating methods start with this and come back to it when memory runs out, so a failed
// creation leaves an empty background and not a mixture of old and new. The own entry must be
// freed before m_pageEntry is cleared.
void CBackground::Reset() {
  m_bitmap.reset();
  ImageRoom_Give(m_imageRoom);
  // Zeroed once given back, because TakeRoom adds to this count and the destructor would otherwise
  // give the same room back twice.
  m_imageRoom = 0;
  m_width = m_height = 0;
  m_transparent = m_smooth = m_preload = false;
  FreeOwnEntry();
  m_pageEntry = nullptr;
  FreeTexture();
  m_tileSet.tileWidth = m_tileSet.tileHeight = 0;
  m_tileSet.borderX = m_tileSet.borderY = 0;
  m_tileSet.columns = 0;
}

bool CBackground::LoadFromChunk(const SWadView& view, uint32_t record) {
  Reset();
  auto damaged = [&](const char* what) {
    GameFile_Damaged("The background record at %u: %s", record, what);
    return false;
  };
  // Only the first 24 bytes are asked for here, as records without tile fields may end there. The
  // full 64 bytes are checked further down, once the version shows that tile fields follow.
  if (!view.Contains(record, kTileFields)) return damaged("the record does not fit the file");
  const uint32_t entry = view.U32(record + kPageEntry);
  if (entry != 0) {
    if (!view.Contains(entry, kTexturePageEntrySize)) return damaged("the texture-page entry lies outside the file");
    // The entry is used in place, not copied, so the file's data must outlive this background.
    // m_ownsPageEntry stays false after Reset, which keeps the entry from being released as its
    // own.
    m_pageEntry = const_cast<uint8_t*>(view.base) + entry;
    const STexturePageEntry fields = TexturePageEntry_Read(m_pageEntry);
    m_width = fields.fullWidth;
    m_height = fields.fullHeight;
  }
  m_transparent = view.U32(record + kTransparent) != 0;
  m_smooth = view.U32(record + kSmooth) != 0;
  m_preload = view.U32(record + kPreload) != 0;
  if (!Run_Version2 || view.U32(record + kVersion) < 2) return true;

  if (!view.Contains(record, kTileIds)) return damaged("the tile fields do not fit the file");
  // Fields are four bytes apart: field(5), the frame count, lies at 0x18 + 20 = 0x2C.
  auto field = [&](uint32_t index) { return int32_t(view.U32(record + kTileFields + 4 * index)); };
  STileSet& set = m_tileSet;
  set.tileWidth = field(0);
  set.tileHeight = field(1);
  set.borderX = field(2);
  set.borderY = field(3);
  set.columns = field(4);
  set.frames = field(5);
  set.tileCount = field(6);
  std::memcpy(&set.frameLength, view.base + record + kFrameTime, 8);
  const uint64_t ids = uint64_t(view.U32(record + kTileFields + 4 * 6)) * view.U32(record + kTileFields + 4 * 5);
  if (!view.Contains(uint64_t(record) + kTileIds, ids * 4)) return damaged("the tile ids do not fit the file");
  // The ids are not copied either; they are read from the file's data, directly behind the 64
  // bytes of fields.
  set.tileIds = view.base + record + kTileIds;
  return true;
}

bool CBackground::LoadFromFile(const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha) {
  int64_t length = 0;
  uint8_t* bytes = name ? LoadSave_ReadFile(name, &length) : nullptr;
  FreeTexture();
  if (bytes) {
    // A negative length is raised to 0, since as a size_t it would become a huge one. The bytes
    // stay owned by this method, which frees them whether or not they could be decoded.
    LoadFromData(name, bytes, size_t(std::max<int64_t>(length, 0)), transparent, smooth, preload, keepAlpha);
    MemoryManager::Free(bytes);
  }
  return true;
}

// Picks the decoder by the first bytes and not by the name, so a PNG called "a.jpg" still loads.
// Data with none of the three signatures counts as not decoded and leaves the background as it
// was.
bool CBackground::LoadFromData(const char* name, const uint8_t* bytes, size_t length, bool transparent, bool smooth,
                               bool preload, bool keepAlpha) {
  int32_t w = 0, h = 0;
  uint8_t* pixels = nullptr;
  bool png = false;
  if (bytes && length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    pixels = JPEG_DecodeToRGBA(bytes, length, w, h);
  } else if (bytes && length >= 4 && std::memcmp(bytes, "GIF8", 4) == 0) {
    pixels = GIF_DecodeToRGBA(bytes, length, w, h);
  } else if (bytes && length >= 4 && bytes[0] == 0x89 && std::memcmp(bytes + 1, "PNG", 3) == 0) {
    PNG_FreeDecoded();  // a kept image would be answered instead of these bytes
    pixels = PNG_Decode(bytes, length, w, h, false);
    png = true;
  }
  const bool decoded = pixels && w > 0 && h > 0;
  const bool made = decoded && CreateFromPixels(pixels, w, h, transparent, smooth, preload, keepAlpha);
  // The PNG decoder keeps its pixels itself, while the JPEG and GIF ones hand theirs over, hence
  // two ways to free them. Both must wait until CreateFromPixels has copied the pixels.
  if (png) PNG_FreeDecoded();
  else if (pixels) MemoryManager::Free(pixels);
  if (!decoded) {
    DebugConsole->Output("Failed to decode background data in %s\n", name ? name : "");
    return false;
  }
  // Memory that runs out leaves the background empty, as an image that
  // cannot be decoded does.
  if (!made) DebugConsole->Output("Out of memory for a background of %d x %d\n", w, h);
  return made;
}

// Copies the pixels into a bitmap of its own, so the caller may free them afterwards. It stays
// silent when memory runs out and leaves that message to the caller.
bool CBackground::CreateFromPixels(const uint8_t* rgba, int32_t width, int32_t height, bool transparent, bool smooth,
                                   bool preload, bool keepAlpha) {
  Reset();
  if (!TakeRoom(width, height)) return false;
  try {
    const int32_t maximum = GLTexture_GetMaxSize();
    // Declared outside the size test because rgba may point into it until InitFromRGBA has run.
    CBitmap32 red;
    if (width > maximum || height > maximum) {
      DebugConsole->Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                           maximum);
      // An image that is too large becomes a plain red one cut to the limit on each side: with a
      // maximum of 4096, 8192 x 100 turns into 4096 x 100.
      width = std::min(width, maximum);
      height = std::min(height, maximum);
      red.InitFilled(width, height, 0xFF0000FF);
      rgba = reinterpret_cast<const uint8_t*>(red.Pixels());
    }
    // Filled as a local first, so m_bitmap receives only a finished bitmap.
    auto bitmap = std::make_unique<CBitmap32>();
    bitmap->InitFromRGBA(rgba, width, 0, 0, width, height, transparent, smooth, keepAlpha);
    m_bitmap = std::move(bitmap);
  } catch (const std::bad_alloc&) {
    Reset();
    return false;
  }
  // These must be set before MakeTexture, since CreateTexture reads m_preload.
  m_transparent = transparent;
  m_smooth = smooth;
  m_preload = preload;
  m_width = width;
  m_height = height;
  return MakeTexture();
}

// Books the memory an image will need before it is made; on refusal nothing is booked. The amount
// is added to m_imageRoom, which is later given back as a whole.
bool CBackground::TakeRoom(int64_t width, int64_t height) {
  const uint64_t room = ImageRoom_ForImage(int32_t(std::clamp<int64_t>(width, 0, INT32_MAX)),
                                           int32_t(std::clamp<int64_t>(height, 0, INT32_MAX)));
  if (!ImageRoom_Take(room)) return false;
  m_imageRoom += room;
  return true;
}

// The texture has to come first, because the entry stores its number. On failure the background is
// empty again, so callers must not use m_bitmap afterwards.
bool CBackground::MakeTexture() {
  try {
    CreateTexture();
    const STexture* texture = Texture_GetObject(m_texture);
    // Thrown here so that a texture that was not made takes the same way out as a failed
    // allocation. Without a ready device there is no upload to check, and the texture object is
    // enough.
    if (!texture || (GraphicsDevice.glReady && !GLTexture_Uploaded(texture))) throw std::bad_alloc();
    CreateTexturePageEntry();
  } catch (const std::bad_alloc&) {
    Reset();
    return false;
  }
  return true;
}

void CBackground::SayOutOfMemory(int32_t width, int32_t height) {
  DebugConsole->Output("Out of memory for a background of %d x %d\n", width, height);
}

// Shared path of the plain and gradient backgrounds: fill draws into the new bitmap and may throw
// when memory runs out. Unlike CreateFromPixels it refuses a size beyond the limit and makes no
// red image.
bool CBackground::CreateMade(int32_t width, int32_t height, bool preload, void (*fill)(CBitmap32&, int32_t, int32_t,
                                                                                    const void*),
                             const void* context) {
  Reset();
  // The bitmap is at least 1 x 1, while m_width and m_height keep the size asked for. A width of 0
  // gives a bitmap one pixel wide and m_width 0, which DrawStretched then does not draw.
  const int32_t w = std::max(width, 1), h = std::max(height, 1);
  if (!GLTexture_SizeFits(w, h)) {
    DebugConsole->Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                         GLTexture_SideLimit());
    return false;
  }
  if (!TakeRoom(w, h)) {
    SayOutOfMemory(width, height);
    return false;
  }
  try {
    auto bitmap = std::make_unique<CBitmap32>();
    fill(*bitmap, w, h, context);
    m_bitmap = std::move(bitmap);
  } catch (const std::bad_alloc&) {
    Reset();
    SayOutOfMemory(width, height);
    return false;
  }
  m_preload = preload;
  m_width = width;
  m_height = height;
  if (MakeTexture()) return true;
  SayOutOfMemory(width, height);
  return false;
}

bool CBackground::CreateFromImage(const TBitmap* image, bool transparent, bool smooth, bool preload,
                                  bool keepAlpha) {
  Reset();
  m_transparent = transparent;
  m_smooth = smooth;
  m_preload = preload;
  // Kept apart from m_width and m_height, which may be cut to the limit below, so that the
  // messages name the size of the image given.
  const int32_t width = image ? image->GetWidth() : 0, height = image ? image->GetHeight() : 0;
  if (!TakeRoom(width, height)) {
    SayOutOfMemory(width, height);
    return false;
  }
  m_width = width;
  m_height = height;
  const int32_t maximum = GLTexture_GetMaxSize();
  try {
    // Owns the replacement that image may point to, so it must live until the bitmap has been
    // filled from it.
    std::unique_ptr<TBitmap> red;
    if (m_width > maximum || m_height > maximum) {
      DebugConsole->Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                           maximum);
      m_width = std::min(m_width, maximum);
      m_height = std::min(m_height, maximum);
      CBitmap32 filled;
      filled.InitFilled(m_width, m_height, 0xFF0000FF);
      red.reset(filled.CreateTBitmap());
      image = red.get();
    }
    m_bitmap = std::make_unique<CBitmap32>();
    if (keepAlpha) m_bitmap->InitFromBitmap32(image, transparent, smooth);
    else m_bitmap->InitFromBitmap(image, transparent, smooth);
  } catch (const std::bad_alloc&) {
    Reset();
    SayOutOfMemory(width, height);
    return false;
  }
  if (MakeTexture()) return true;
  SayOutOfMemory(width, height);
  return false;
}

namespace {

// Carries the gradient's settings through the single context pointer of CreateMade.
struct SGradient {
  uint32_t colour1, colour2;
  int32_t kind;
};

}  // namespace

bool CBackground::CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload) {
  // The lambda must capture nothing, or it would not convert to the plain function pointer that
  // CreateMade takes; the colour travels by address instead. That address is needed only during
  // the call, so a parameter will do.
  return CreateMade(width, height, preload,
                    [](CBitmap32& bitmap, int32_t w, int32_t h, const void* context) {
                      bitmap.InitFilled(w, h, *static_cast<const uint32_t*>(context));
                    },
                    &colour);
}

bool CBackground::CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool preload) {
  const SGradient gradient{colour1, colour2, kind};
  return CreateMade(width, height, preload,
                    [](CBitmap32& bitmap, int32_t w, int32_t h, const void* context) {
                      const auto& g = *static_cast<const SGradient*>(context);
                      bitmap.InitGradient(w, h, g.colour1, g.colour2, g.kind);
                    },
                    &gradient);
}

// Works on the bitmaps in memory, so a background drawn from a page of the game file needs
// CreateBitmapFromTexture first.
void CBackground::SetAlphaFromBackground(const CBackground* source) {
  if (!source || !m_bitmap || !source->m_bitmap) {
    DebugConsole->Output("Both bitmaps need to be duplicated first\n");
    return;
  }
  m_bitmap->SetAlphaFrom(source->m_bitmap.get());
  // The changed pixels need a new texture, and the entry must follow because it holds the
  // texture's number.
  CreateTexture();
  CreateTexturePageEntry();
}

bool CBackground::Assign(const CBackground& source) {
  // Without this test Reset would wipe the source before it is copied.
  if (&source == this) return true;
  Reset();
  if (source.m_bitmap) {
    const int32_t width = source.m_bitmap->GetWidth(), height = source.m_bitmap->GetHeight();
    if (!TakeRoom(width, height)) {
      SayOutOfMemory(width, height);
      return false;
    }
    try {
      auto bitmap = std::make_unique<CBitmap32>();
      bitmap->InitCopy(*source.m_bitmap);
      m_bitmap = std::move(bitmap);
    } catch (const std::bad_alloc&) {
      Reset();
      SayOutOfMemory(width, height);
      return false;
    }
  }
  m_width = source.m_width;
  m_height = source.m_height;
  m_transparent = source.m_transparent;
  m_smooth = source.m_smooth;
  m_preload = source.m_preload;
  // A borrowed entry lies in the file's data and can be shared. An owned one lies inside the
  // source object and would go with it, so this background makes its own instead.
  if (!source.m_ownsPageEntry) m_pageEntry = source.m_pageEntry;
  // With a shared entry the call below returns at once; otherwise it makes an entry of size 0 with
  // no texture.
  if (!m_bitmap) {
    CreateTexturePageEntry();
    return true;
  }
  if (MakeTexture()) return true;
  SayOutOfMemory(source.m_bitmap->GetWidth(), source.m_bitmap->GetHeight());
  return false;
}

// Turns a background drawn from a texture page into one with pixels of its own by reading the page
// back. False alone means that there was nothing to do or to read; outOfRoom tells a lack of
// memory apart from that.
bool CBackground::CreateBitmapFromTexture(bool* outOfRoom) {
  if (outOfRoom) *outOfRoom = false;
  if (m_bitmap || !m_pageEntry) return false;
  const STexturePageEntry e = TexturePageEntry_Read(m_pageEntry);
  // An entry without source pixels has nothing to read (and nothing to
  // divide by).
  if (e.sourceWidth <= 0 || e.sourceHeight <= 0) return false;
  // The factor by which the page stores the image reduced; a source wider
  // than its target is not scaled.
  const int32_t s = std::max(int32_t(e.targetWidth / e.sourceWidth), 1);
  // With a source width of 100, a target width of 200 and a full width of 240, s is 2 and the
  // bitmap becomes 120 wide. The factor comes from the widths and serves for the height too.
  const int32_t wholeWidth = std::max(e.fullWidth / s, 1), wholeHeight = std::max(e.fullHeight / s, 1);
  if (!TakeRoom(wholeWidth, wholeHeight)) {
    if (outOfRoom) *outOfRoom = true;
    SayOutOfMemory(wholeWidth, wholeHeight);
    return false;
  }
  uint8_t* read =
      GR_ReadTexturePixels(Texture_GetObject(e.texture), e.sourceX, e.sourceY, e.sourceWidth, e.sourceHeight);
  if (!read) {
    // Given back by hand and not through Reset, which would also drop the page entry the
    // background can still be drawn with.
    ImageRoom_Give(m_imageRoom);
    m_imageRoom = 0;
    return false;
  }
  try {
    CBitmap32 whole;
    whole.InitFilled(wholeWidth, wholeHeight, 0);
    uint32_t* pixels = whole.Pixels();
    // Pixels that no row of the page covers stay 0, which is fully transparent.
    std::fill(pixels, pixels + whole.PixelCount(), 0u);
    TexturePageEntry_PlaceRows(e, s, read, pixels, whole.GetWidth(), whole.GetHeight());
    MemoryManager::Free(read);
    // Cleared because the later steps can still throw, and the handler would free the pixels a
    // second time.
    read = nullptr;
    std::unique_ptr<TBitmap> image(whole.CreateTBitmap());
    auto bitmap = std::make_unique<CBitmap32>();
    bitmap->InitFromBitmap32(image.get(), false, false);
    m_bitmap = std::move(bitmap);
  } catch (const std::bad_alloc&) {
    if (read) MemoryManager::Free(read);
    ImageRoom_Give(m_imageRoom);
    m_imageRoom = 0;
    if (outOfRoom) *outOfRoom = true;
    SayOutOfMemory(wholeWidth, wholeHeight);
    return false;
  }
  // A borrowed entry must be let go here, or CreateTexturePageEntry would return early and the
  // background would go on drawing from the page.
  if (!m_ownsPageEntry) m_pageEntry = nullptr;
  CreateTexture();
  CreateTexturePageEntry();
  // The entry draws the bitmap s times its size, keeping the size on screen.
  STexturePageEntry own = TexturePageEntry_Read(m_pageEntry);
  // In the example above the new entry starts with 120 for both source and target; the target
  // becomes 240, so each pixel of the bitmap covers two on screen.
  own.targetWidth = int16_t(own.targetWidth * s);
  own.targetHeight = int16_t(own.targetHeight * s);
  own.fullWidth = own.targetWidth;
  own.fullHeight = own.targetHeight;
  std::memcpy(m_pageEntry, &own, kTexturePageEntrySize);
  return true;
}

// Frees the old texture even when there is no bitmap, which leaves m_texture at -1. An own entry
// still holds the old number afterwards, so callers renew it next.
void CBackground::CreateTexture() {
  FreeTexture();
  if (!m_bitmap) return;
  m_texture = Texture_CreateFromBitmap(m_bitmap.get());
  if (m_preload && m_texture >= 0) Texture_Preload(m_texture);
}

// Gives the whole bitmap an entry of its own, so that it is drawn the same way as an image on a
// page. A borrowed entry is kept as it is.
void CBackground::CreateTexturePageEntry() {
  if (m_pageEntry && !m_ownsPageEntry) return;
  // The old registration has to end first, since the new entry is registered under the same
  // address, m_ownEntry.
  FreeOwnEntry();
  STexturePageEntry e;
  const int32_t w = m_bitmap ? m_bitmap->GetWidth() : 0, h = m_bitmap ? m_bitmap->GetHeight() : 0;
  e.sourceWidth = e.targetWidth = e.fullWidth = int16_t(w);
  e.sourceHeight = e.targetHeight = e.fullHeight = int16_t(h);
  e.texture = int16_t(m_texture);
  std::memcpy(m_ownEntry, &e, kTexturePageEntrySize);
  m_pageEntry = m_ownEntry;
  m_ownsPageEntry = true;
  TexturePageHandle_Register(m_ownEntry, this);
}

// Writes the bitmap in memory, so a background that exists only on a texture page gives false.
bool CBackground::Save(const char* name) const {
  if (!m_bitmap || !m_bitmap->IsValid() || !name) return false;
  return write_png_file(name, reinterpret_cast<const uint8_t*>(m_bitmap->Pixels()), m_bitmap->GetWidth(),
                        m_bitmap->GetHeight());
}

// An entry takes precedence over the texture in this and the following draw methods, because it
// may place or scale the image.
void CBackground::Draw(float x, float y) const {
  if (m_pageEntry) TexturePage_DrawSimple(m_pageEntry, x, y);
  else Texture_DrawSimple(m_texture, x, y);
}

void CBackground::DrawExt(uint32_t colour, float x, float y, float xscale, float yscale, float angle,
                          float alpha) const {
  // Callers give degrees, the drawing layer takes radians. The origin passed on is 0, 0, so the
  // image turns about its own origin and not its centre.
  const float radians = angle * kDegToRad;
  if (m_pageEntry) TexturePage_DrawExt(m_pageEntry, colour, 0, 0, x, y, xscale, yscale, radians, alpha);
  else Texture_DrawExt(m_texture, colour, 0, 0, x, y, xscale, yscale, radians, alpha);
}

void CBackground::DrawStretched(uint32_t colour, float x, float y, float width, float height, float alpha) const {
  // Written as a negated comparison so that NaN is turned away too; the size tests keep the
  // divisions below from dividing by 0. Stretching an image 100 wide to 300 gives an xscale of 3.
  if (!(width > 0) || !(height > 0) || m_width <= 0 || m_height <= 0) return;
  DrawExt(colour, x, y, width / float(m_width), height / float(m_height), 0, alpha);
}

// The part is drawn without rotation: the angle handed on is 0. DrawGeneral is the variant that
// takes one.
void CBackground::DrawPart(uint32_t colour, float left, float top, float width, float height, float x, float y,
                           float xscale, float yscale, float alpha) const {
  if (m_pageEntry) TexturePage_DrawPart(m_pageEntry, colour, left, top, width, height, x, y, xscale, yscale, 0, alpha);
  else Texture_DrawPart(m_texture, colour, left, top, width, height, x, y, xscale, yscale, 0, alpha);
}

void CBackground::DrawGeneral(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left, float top, float width,
                              float height, float x, float y, float xscale, float yscale, float angle,
                              float alpha) const {
  const float radians = angle * kDegToRad;
  if (m_pageEntry)
    TexturePage_DrawGeneral(m_pageEntry, c1, c2, c3, c4, left, top, width, height, x, y, xscale, yscale, radians,
                            alpha);
  else
    Texture_DrawGeneral(m_texture, c1, c2, c3, c4, left, top, width, height, x, y, xscale, yscale, radians, alpha);
}

void CBackground::DrawTiled(bool htiled, bool vtiled, uint32_t colour, float x, float y, float xscale, float yscale,
                            float areaLeft, float areaTop, float areaWidth, float areaHeight, float alpha) const {
  // An image on a page of the game file tiles over the visible world
  // rectangle; one of its own tiles its texture over the area, at the size
  // its entry draws it.
  if (m_pageEntry && !m_ownsPageEntry) {
    TexturePage_DrawTiled(m_pageEntry, htiled, vtiled, colour, 0, 0, x, y, xscale, yscale, alpha);
    return;
  }
  // The texture is drawn directly here, so the entry's own scaling has to be added by hand. A
  // bitmap 120 wide with a target width of 240 gives kx 2; an unscaled one gives 1.
  float kx = 1, ky = 1;
  if (m_pageEntry && m_bitmap && m_bitmap->GetWidth() > 0 && m_bitmap->GetHeight() > 0) {
    const STexturePageEntry e = TexturePageEntry_Read(m_pageEntry);
    kx = float(e.targetWidth) / float(m_bitmap->GetWidth());
    ky = float(e.targetHeight) / float(m_bitmap->GetHeight());
  }
  Texture_DrawTiled(m_texture, htiled, vtiled, colour, 0, 0, x, y, xscale * kx, yscale * ky, areaLeft, areaTop,
                    areaWidth, areaHeight, alpha);
}
