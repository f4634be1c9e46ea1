// Surfaces: script-visible off-screen images. Each is a render-target
// texture kept by id; scripts draw into one after making it the target (the
// surface stack saves the viewport and view around it, on top of the
// framebuffer stack), draw it onto other targets, read it back and copy it.
// Surface row 0 is surface y 0 (the top). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class TBitmap;

struct SSurface {
  int32_t id = -1;
  int32_t texture = -1;  // -1 after its texture was freed
  int32_t width = 0, height = 0;
};

// The application surface: its id (kNoApplicationSurface while there is
// none) and size, kept by the room drawing.
constexpr int32_t kNoApplicationSurface = int32_t(0xFEEEDEAD);
extern int32_t Surface_ApplicationWidth, Surface_ApplicationHeight;

// The surface stack: 14 words a level, at most 36 levels.
constexpr int32_t kSurfaceStackWords = 504, kSurfaceLevelWords = 14;

// id < 0: a new surface with the first free id at or above the counter; id >=
// 0: a new texture for that existing surface. The id, or -1.
int32_t Surface_Create(int32_t width, int32_t height, int32_t id);
// A new surface for the application surface: its texture is stored in the
// window's byte order, so that its copy onto the window is a plain copy.
int32_t Surface_CreateApplication(int32_t width, int32_t height);
// As Surface_Create with a stencil buffer; formatKind 1 and 2 the two extra formats.
int32_t Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t formatKind);
SSurface* Surface_Get(int32_t id);
bool Surface_Exists(int32_t id);
// Size in pixels; -1 when the id names no surface.
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
// The surface's texture id; -1 when absent.
int32_t Surface_GetTexture(int32_t id);
// Frees the texture but keeps the id (size 0 x 0); 0 when absent.
int32_t Surface_FreeTexture(int32_t id);
// The application surface goes only with force.
void Surface_Free(int32_t id, bool force);
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
void Surface_FreeAll();
// The ids of every surface, in increasing order.
std::vector<int32_t> Surface_Ids();
// Makes a surface the target of a colour slot (0; 1..3 are refused here).
// Slot 0 pushes a level of the surface stack, once the framebuffer is bound.
bool Surface_SetTarget(int32_t slot, int32_t id);
// Back to the previous target with its viewport and view; false with an empty stack.
bool Surface_ResetTarget();
// Words on the surface stack (0: balanced).
int32_t Surface_StackWords();
// The surface that is the target of a colour slot, -1 for the window.
int32_t Surface_GetTargetId(int32_t slot);

// Draw back ends; angles in degrees, colours 0xBBGGRR, alpha 0..1.
void Surface_Draw(int32_t id, float x, float y);
void Surface_DrawExt(int32_t id, uint32_t colour, float x, float y, float xscale, float yscale, float angle,
                     float alpha);
// The whole surface copied onto the window at its corner, pixel for pixel
// (GL ES 3's blit): what drawing it there unscaled, untransformed, unblended
// and unmasked writes. The window must be the current target and of the
// surface's size. False, with nothing done, where the device cannot blit.
bool Surface_CopyOntoWindow(int32_t id);
void Surface_DrawStretched(int32_t id, uint32_t colour, float x, float y, float width, float height, float alpha);
// Reports "Trying to use non-existing surface." and answers false for an absent id.
bool Surface_DrawPart(int32_t id, uint32_t colour, float left, float top, float width, float height, float x,
                      float y, float xscale, float yscale, float alpha);
void Surface_DrawGeneral(int32_t id, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left, float top,
                         float width, float height, float x, float y, float xscale, float yscale, float angle,
                         float alpha);
void Surface_DrawTiled(int32_t id, bool htiled, bool vtiled, uint32_t colour, float x, float y, float xscale,
                       float yscale, float areaLeft, float areaTop, float areaWidth, float areaHeight, float alpha);
// A 32-bit bitmap of the rectangle; pixels outside the surface are
// transparent black. Null when the surface or its texture is absent, the
// device is not ready, or a side is below 1 or above 16384.
TBitmap* Surface_CreateBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
// The rectangle clipped to the surface, read into a new memory-manager block
// of RGBA bytes (caller frees); the clipped rectangle written back. Null when
// nothing of it lies on the surface.
uint8_t* Surface_ReadRect(int32_t id, int32_t* x, int32_t* y, int32_t* width, int32_t* height);

// For buffers: the size; the top-left width x height pixels read (null when
// unreadable) or written, clipped to the surface.
bool Surface_GetSize(int32_t id, int32_t* width, int32_t* height);
uint8_t* Surface_ReadPixels(int32_t id, int32_t width, int32_t height);
void Surface_WritePixels(int32_t id, const uint8_t* pixels, int32_t width, int32_t height);

// What the surface layer needs of the room: the view of version-2 content,
// whether the GUI is being drawn and the GUI's viewport and matrices. Unset:
// the plain 2D view, never the GUI.
struct SSurfaceRoomHooks {
  void (*setViewCamera)(float x, float y, float width, float height, float angle) = nullptr;
  bool (*drawingGUI)() = nullptr;
  void (*beginGUIDraw)() = nullptr;
};
void Surface_SetRoomHooks(const SSurfaceRoomHooks& hooks);
