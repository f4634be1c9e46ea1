// The surface built-ins: create, resize, free and query surfaces, redirect
// drawing into them, draw them, save them, read pixels and copy between them.
#include <cstdio>

#include "drawing/drawing_args.h"
#include "drawing/graphic_functions.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "interpreter/vm_error.h"
#include "network/network_services.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/pixel_readback.h"
#include "rendering/png_writer.h"
#include "rendering/render_state.h"
#include "rendering/rendering_frame.h"
#include "rendering/surfaces.h"
#include "rendering/texture_draw.h"
#include "rendering/texture_table.h"
#include "rendering/window_mapping.h"

// Carries out the surface calls of scripts: arguments are read by position through SDrawArgs,
// passed to the surface, texture and render-state functions, and an answer, where there is one,
// goes into result. Most drawing calls and the copy and pixel calls first pass through Existing,
// which reports a missing surface. Saving and pixel reading share Surface_ReadRect, whose buffer
// the helpers here free. This variable holds a resize of the application surface that
// F_SURFACE_Resize records instead of performing; a newer request overwrites an older one.
SApplicationSurfaceResize Surface_PendingResize;

namespace {

const char* const kMissing = "Trying to use non-existing surface.";

void SetRealResult(SValue& result, double value) { SValue_SetReal(result, value); }

// Debugger events of version-2 content, unless the game turned them off.
void PostEvent(const char* format, int32_t a, int32_t b, int32_t c) {
  if (!Run_Version2 || Game_DebuggerDisabled) return;
  char text[512];
  std::snprintf(text, sizeof text, format, a, b, c);
  Debug_PostEvent(4, text);
}

// The surface named by argument i, else the report and false.
bool Existing(const SDrawArgs& a, int i) {
  // The fallback id is -1, not 0, so that an absent argument isn't taken for surface 0. The report
  // doesn't end the built-in by itself: callers must test the answer and return.
  if (Surface_Exists(a.Int(i, -1))) return true;
  Error_ShowRuntime(kMissing, false);
  return false;
}

float RoomWidth() {
  int32_t width = 0, height = 0;
  Window_GetRoomSize(&width, &height);
  return float(width);
}
float RoomHeight() {
  int32_t width = 0, height = 0;
  Window_GetRoomSize(&width, &height);
  return float(height);
}

// Shared by the plain and special forms; only the special one reads a third argument, and the
// plain one reports no kind. A zero size raises the error and leaves result unwritten.
void CreateSurface(SValue& result, const SDrawArgs& a, bool special) {
  const int32_t width = a.Int(0), height = a.Int(1);
  const int32_t kind = special ? a.Int(2) : 0;
  if (width == 0 || height == 0) {
    VM_Error("Can't create a surface with either a width or height of 0");
    return;
  }
  const int32_t id = special ? Surface_CreateSpecial(width, height, -1, kind) : Surface_Create(width, height, -1);
  SetRealResult(result, id);
  PostEvent("Create %ix%i surface (id %i)", width, height, id);
}

// Writes the rectangle of a surface as a PNG; nothing when none of it is read.
void SavePart(int32_t id, const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
  // The rectangle goes in by address, so the PNG is written with the width and height as the read
  // leaves them, which must match the buffer. The buffer belongs to this function from here on.
  uint8_t* pixels = Surface_ReadRect(id, &x, &y, &width, &height);
  if (!pixels) return;
  write_png_file(name, pixels, width, height);
  MemoryManager::Free(pixels);
}

// One pixel's bytes R, G, B, A as a little-endian word.
bool ReadPixel(int32_t id, int32_t x, int32_t y, uint32_t& word) {
  int32_t width = 1, height = 1;
  uint8_t* pixels = Surface_ReadRect(id, &x, &y, &width, &height);
  if (!pixels) return false;
  word = uint32_t(pixels[0]) | uint32_t(pixels[1]) << 8 | uint32_t(pixels[2]) << 16 | uint32_t(pixels[3]) << 24;
  MemoryManager::Free(pixels);
  return true;
}

// Destination is argument 0 and source argument 3 in both forms. Without part the whole source is
// copied, so a 64 by 32 source gives the rectangle 0, 0, 64, 32; with part, arguments 4 to 7
// replace it.
void Copy(const SDrawArgs& a, bool part) {
  if (!Existing(a, 0)) return;
  if (!Existing(a, 3)) return;
  const int32_t destination = a.Int(0), source = a.Int(3);
  const int32_t x = a.Int(1), y = a.Int(2);
  int32_t sx = 0, sy = 0, width = Surface_GetWidth(source), height = Surface_GetHeight(source);
  if (part) {
    sx = a.Int(4);
    sy = a.Int(5);
    width = a.Int(6);
    height = a.Int(7);
  }
  // Nothing has been changed yet if this fails, so a plain return is enough. Once it succeeds,
  // every path must reach RestoreState and Surface_ResetTarget below, or later drawing would go on
  // in the destination with the copy's states.
  if (!Surface_SetTarget(0, destination)) return;
  CRenderStateManager::SaveState();
  CRenderStateManager::SetRenderState(RS_ZENABLE, 0);
  // Blending follows the destination id, as it always has: off only for id 0.
  CRenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, destination);
  GR_CopyTextureRegion(Texture_GetObject(Surface_GetTexture(destination)), x, y,
                       Texture_GetObject(Surface_GetTexture(source)), sx, sy, width, height);
  CRenderStateManager::RestoreState();
  Surface_ResetTarget();
}

}  // namespace

VANTOR_BUILTIN(F_SURFACE_Create) { CreateSurface(result, SDrawArgs{argc, args}, false); }
VANTOR_BUILTIN(F_SURFACE_Create_Special) { CreateSurface(result, SDrawArgs{argc, args}, true); }

// The answer is set to -1 before the report, so a script that carries on has an id to test.
VANTOR_BUILTIN(F_SURFACE_Create_Ext) {
  SetRealResult(result, -1);
  Error_ShowRuntime("surface_create_ext() not supported", false);
}

VANTOR_BUILTIN(F_SURFACE_Resize) {
  const SDrawArgs a{argc, args};
  const int32_t id = a.Int(0, -1), width = a.Int(1), height = a.Int(2);
  // Checks both sides for 1 to 8192 in one comparison. As unsigned, 0 - 1 becomes 4294967295 and
  // fails; 8192 gives 8191 and passes; 8193 gives 8192 and fails. The OR works because 8191 is all
  // ones in its low 13 bits, so a higher bit from either side pushes the result over.
  if ((uint32_t(width - 1) | uint32_t(height - 1)) > 8191u || !GLTexture_SizeFits(width, height)) {
    Error_ShowRuntime("Invalid surface dimensions", false);
    return;
  }
  // Only recorded here: the answer is 1 at once, while the surface still has its old size. This
  // branch comes before the existence test and posts no event.
  if (id == Run_ApplicationSurface) {
    Surface_PendingResize = {true, width, height};
    SetRealResult(result, 1);
    return;
  }
  if (!Surface_Exists(id)) {
    Error_ShowRuntime("Surface does not exist", false);
    return;
  }
  // A failed resize leaves result unwritten and posts no event.
  if (!Surface_Resize(id, width, height)) return;
  SetRealResult(result, 1);
  PostEvent("Resize surface to %ix%i (id %i)", width, height, id);
}

VANTOR_BUILTIN(F_SURFACE_Free) {
  const int32_t id = SDrawArgs{argc, args}.Int(0, -1);
  Surface_Free(id, false);
  // The format uses only the id; the zeros fill the other two parameters.
  PostEvent("Free surface (id %i)", id, 0, 0);
}

VANTOR_BUILTIN(F_SURFACE_Exists) { SetRealResult(result, Surface_Exists(SDrawArgs{argc, args}.Int(0, -1)) ? 1 : 0); }
VANTOR_BUILTIN(F_SURFACE_Get_Width) { SetRealResult(result, Surface_GetWidth(SDrawArgs{argc, args}.Int(0, -1))); }
VANTOR_BUILTIN(F_SURFACE_Get_Height) { SetRealResult(result, Surface_GetHeight(SDrawArgs{argc, args}.Int(0, -1))); }

// Gives a texture id, not an address, though the value is of pointer kind. The fields are written
// directly, so result is cleared first.
VANTOR_BUILTIN(F_SURFACE_Get_Texture) {
  const int32_t texture = Surface_GetTexture(SDrawArgs{argc, args}.Int(0, -1));
  SValue_Clear(result);
  result.v64 = texture;
  result.flags = 0;
  result.kind = VALUE_PTR;
}

VANTOR_BUILTIN(F_SURFACE_Set_Target) { SetRealResult(result, Surface_SetTarget(0, SDrawArgs{argc, args}.Int(0, -1))); }
// Takes the target slot as argument 0 and the surface as argument 1; the plain form above fixes
// the slot at 0.
VANTOR_BUILTIN(F_SURFACE_Set_Target_Ext) {
  const SDrawArgs a{argc, args};
  SetRealResult(result, Surface_SetTarget(a.Int(0), a.Int(1, -1)));
}
VANTOR_BUILTIN(F_SURFACE_Reset_Target) { SetRealResult(result, Surface_ResetTarget()); }
// The script's flag means "disable" and the stored one "enabled", so it is inverted here and again
// in F_SURFACE_Get_Depth_Disable.
VANTOR_BUILTIN(F_SURFACE_Depth_Disable) { Texture_SurfaceDepthBuffers = !SDrawArgs{argc, args}.Bool(0); }
VANTOR_BUILTIN(F_SURFACE_Get_Depth_Disable) { SetRealResult(result, Texture_SurfaceDepthBuffers ? 0 : 1); }
VANTOR_BUILTIN(F_SHADER_Enable_Corner_Id) { GR_CornerIdEnabled = SDrawArgs{argc, args}.Bool(0); }

VANTOR_BUILTIN(F_DRAW_Surface) {
  const SDrawArgs a{argc, args};
  if (Existing(a, 0)) Surface_Draw(a.Int(0), a.Float(1), a.Float(2));
}
VANTOR_BUILTIN(F_DRAW_Surface_Ext) {
  const SDrawArgs a{argc, args};
  if (Existing(a, 0)) {
    Surface_DrawExt(a.Int(0), a.Colour(6), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(7));
  }
}
VANTOR_BUILTIN(F_DRAW_Surface_Stretched) {
  const SDrawArgs a{argc, args};
  if (Existing(a, 0)) {
    // White and the current drawing alpha stand in for the colour and alpha that the _Ext form
    // takes as arguments 5 and 6.
    Surface_DrawStretched(a.Int(0), kDrawWhite, a.Float(1), a.Float(2), a.Float(3), a.Float(4), GR_GetAlpha());
  }
}
VANTOR_BUILTIN(F_DRAW_Surface_Stretched_Ext) {
  const SDrawArgs a{argc, args};
  if (Existing(a, 0)) {
    Surface_DrawStretched(a.Int(0), a.Colour(5), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(6));
  }
}
// Makes no Existing test, so a missing surface is not reported from here; the id goes straight to
// Surface_DrawPart. The 1, 1 are the places where the _Ext form passes arguments 7 and 8.
VANTOR_BUILTIN(F_DRAW_Surface_Part) {
  const SDrawArgs a{argc, args};
  Surface_DrawPart(a.Int(0, -1), kDrawWhite, a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), 1, 1,
                   GR_GetAlpha());
}
VANTOR_BUILTIN(F_DRAW_Surface_Part_Ext) {
  const SDrawArgs a{argc, args};
  Surface_DrawPart(a.Int(0, -1), a.Colour(9), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6),
                   a.Float(7), a.Float(8), a.Float(10));
}
VANTOR_BUILTIN(F_DRAW_Surface_General) {
  const SDrawArgs a{argc, args};
  if (!Existing(a, 0)) return;
  // Colours precede the floats in this call but follow them in the script's order: 10 to 13 are
  // the four colours, 14 the alpha.
  Surface_DrawGeneral(a.Int(0), a.Colour(10), a.Colour(11), a.Colour(12), a.Colour(13), a.Float(1), a.Float(2),
                      a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8), a.Float(9), a.Float(14));
}
VANTOR_BUILTIN(F_DRAW_Surface_Tiled) {
  const SDrawArgs a{argc, args};
  if (!Existing(a, 0)) return;
  // The tiled area runs from 0, 0 to the room's size, asked anew at each call, so a change of room
  // size shows in the next draw.
  Surface_DrawTiled(a.Int(0), true, true, kDrawWhite, a.Float(1), a.Float(2), 1, 1, 0, 0, RoomWidth(), RoomHeight(),
                    GR_GetAlpha());
}
VANTOR_BUILTIN(F_DRAW_Surface_Tiled_Ext) {
  const SDrawArgs a{argc, args};
  if (!Existing(a, 0)) return;
  Surface_DrawTiled(a.Int(0), true, true, a.Colour(5), a.Float(1), a.Float(2), a.Float(3), a.Float(4), 0, 0,
                    RoomWidth(), RoomHeight(), a.Float(6));
}

VANTOR_BUILTIN(F_SURFACE_Save) {
  const SDrawArgs a{argc, args};
  const int32_t id = a.Int(0, -1);
  // Has must be tested before Arg_GetString, which is given the raw args and no count.
  const char* name = a.Has(1) ? Arg_GetString(args, 1) : "";
  // Unlike the drawing calls, a missing surface ends the save without a report.
  if (!Surface_Exists(id)) return;
  SavePart(id, name, 0, 0, Surface_GetWidth(id), Surface_GetHeight(id));
}

VANTOR_BUILTIN(F_SURFACE_Save_Part) {
  const SDrawArgs a{argc, args};
  const int32_t id = a.Int(0, -1);
  const char* name = a.Has(1) ? Arg_GetString(args, 1) : "";
  const int32_t x = a.Int(2), y = a.Int(3), width = a.Int(4), height = a.Int(5);
  if (!Surface_Exists(id)) return;
  SavePart(id, name, x, y, width, height);
}

VANTOR_BUILTIN(F_SURFACE_Getpixel_Ext) {
  const SDrawArgs a{argc, args};
  if (!Existing(a, 0)) return;
  uint32_t word = 0;
  // The word is unsigned, and a double holds all its values exactly: opaque red, 0xFF0000FF, comes
  // back as 4278190335, not as a negative number. Result stays unwritten when no pixel is read.
  if (ReadPixel(a.Int(0), a.Int(1), a.Int(2), word)) SetRealResult(result, double(word));
}

VANTOR_BUILTIN(F_SURFACE_Getpixel) {
  const SDrawArgs a{argc, args};
  if (!Existing(a, 0)) return;
  uint32_t word = 0;
  // The mask drops the alpha byte, so opaque red gives 255.
  if (ReadPixel(a.Int(0), a.Int(1), a.Int(2), word)) SetRealResult(result, double(word & 0xFFFFFF));
}

VANTOR_BUILTIN(F_SURFACE_Copy) { Copy(SDrawArgs{argc, args}, false); }
VANTOR_BUILTIN(F_SURFACE_Copy_Part) { Copy(SDrawArgs{argc, args}, true); }
