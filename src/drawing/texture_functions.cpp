// The texture built-ins: textures and texture coordinates of backgrounds,
// fonts and texture values, the texture queries and switches, and the global
// texture scale. Sprites' textures are with the other sprite built-ins.
#include <cmath>

#include "drawing/background.h"
#include "drawing/drawing_args.h"
#include "drawing/drawing_services.h"
#include "drawing/font.h"
#include "drawing/graphic_functions.h"
#include "drawing/texture_handles.h"
#include "drawing/value_results.h"
#include "foundation/args.h"
#include "foundation/console.h"
#include "interpreter/vm_error.h"
#include "rendering/image_decode.h"
#include "rendering/render_state.h"
#include "rendering/texture_page.h"
#include "rendering/texture_page_handles.h"
#include "rendering/texture_table.h"

namespace {

// Hands a texture value to the script as a pointer kind, whether it is a plain id or a page
// handle. F_TEXTURE_Get_Uvs and SlotArg read it back through Arg_GetNumberOrPtr.
void SetTexture(SValue& result, int64_t texture) {
  SValue_Clear(result);
  result.v64 = texture;
  result.flags = 0;
  result.kind = VALUE_PTR;
}

// The page entry a texture value names, with its page's size in texels;
// false for -1, a plain id or a handle of no live entry.
bool PageEntryOf(int64_t value, STexturePageEntry& entry, float& width, float& height) {
  // The range test comes first, so a plain id is never looked up as a handle. A handle in range
  // can still have no live entry, which the null test below catches.
  if (!TexturePageHandle_InRange(value)) return false;
  const uint8_t* bytes = TexturePageHandle_Entry(value);
  if (!bytes) return false;
  entry = TexturePageEntry_Read(bytes);
  const STextureEntry* page = Texture_GetEntry(entry.texture);
  // The page stores the reciprocal of its size, and rounding removes the float error of inverting
  // it again. Without a page the size is 1, which leaves the coordinates in texels.
  width = page ? std::round(1.0f / page->invWidth) : 1.0f;
  height = page ? std::round(1.0f / page->invHeight) : 1.0f;
  return true;
}

}  // namespace

// Fills left, top, right and bottom as fractions of the page, then the entry's target offset in
// texels, then the share of the full width and height that the source covers. A value that names
// no page entry gets the whole texture: 0, 0, 1, 1, no offset and full shares.
void Texture_UVs(int64_t value, double out[8]) {
  STexturePageEntry e;
  float w = 1, h = 1;
  if (!PageEntryOf(value, e, w, h)) {
    const double whole[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    for (int i = 0; i < 8; ++i) out[i] = whole[i];
    return;
  }
  // For sourceX 256 and targetWidth 128 on a page 1024 wide, the left edge is 0.25 and the right
  // edge 0.375.
  out[0] = float(e.sourceX) / w;
  out[1] = float(e.sourceY) / h;
  out[2] = float(e.sourceX + e.targetWidth) / w;
  out[3] = float(e.sourceY + e.targetHeight) / h;
  out[4] = e.targetX;
  out[5] = e.targetY;
  // A source 48 wide out of a full width of 64 gives 0.75. A full size of 0 gives 1 instead of a
  // division by zero.
  out[6] = e.fullWidth != 0 ? double(e.sourceWidth) / double(e.fullWidth) : 1.0;
  out[7] = e.fullHeight != 0 ? double(e.sourceHeight) / double(e.fullHeight) : 1.0;
}

// For a missing background the error is shown and the result is left as it came in.
VANTOR_BUILTIN(F_BACKGROUND_Get_Texture) {
  const int32_t index = SDrawArgs{argc, args}.Int(0, -1);
  if (!Background_Exists(index)) {
    Error_ShowRuntime("Trying to get texture from non-existing background.", false);
    return;
  }
  SetTexture(result, Background_Get(index)->GetTexture());
}

// Gives the script all eight values of Texture_UVs, offsets and shares included.
VANTOR_BUILTIN(F_BACKGROUND_Get_Uvs) {
  const int32_t index = SDrawArgs{argc, args}.Int(0, -1);
  if (!Background_Exists(index)) {
    Error_ShowRuntime("Trying to get texture from non-existing background.", false);
    return;
  }
  double uvs[8];
  Texture_UVs(Background_Get(index)->GetTexture(), uvs);
  MakeRealArray(result, 8, uvs);
}

VANTOR_BUILTIN(F_FONT_Get_Texture) {
  const int32_t index = SDrawArgs{argc, args}.Int(0, -1);
  if (!Font_Exists(index)) {
    Error_ShowRuntime("trying to get texture from non-existing font", false);
    return;
  }
  SetTexture(result, Font_Get(index)->GetTexture());
}

// Passes on only the first four values, the edges on the page, while the background and texture
// forms return eight.
VANTOR_BUILTIN(F_FONT_Get_Uvs) {
  const int32_t index = SDrawArgs{argc, args}.Int(0, -1);
  if (!Font_Exists(index)) {
    Error_ShowRuntime("trying to get texture from non-existing font", false);
    return;
  }
  double uvs[8];
  Texture_UVs(Font_Get(index)->GetTexture(), uvs);
  MakeRealArray(result, 4, uvs);
}

// Without an argument the value is -1, so the result describes a whole texture and no error is
// raised.
VANTOR_BUILTIN(F_TEXTURE_Get_Uvs) {
  double uvs[8];
  Texture_UVs(argc > 0 ? int64_t(Arg_GetNumberOrPtr(args, 0)) : -1, uvs);
  MakeRealArray(result, 8, uvs);
}

namespace {
// Brings an id or a page handle down to a table slot. A missing argument and a value that names no
// used slot both give -1, which callers test for.
int32_t SlotArg(int argc, SValue* args) {
  return argc > 0 ? Texture_ResolveSlot(int64_t(Arg_GetNumberOrPtr(args, 0))) : -1;
}
}  // namespace

VANTOR_BUILTIN(F_TEXTURE_Exists) { SValue_SetReal(result, SlotArg(argc, args) >= 0 ? 1 : 0); }
VANTOR_BUILTIN(F_TEXTURE_Get_Width) { SValue_SetReal(result, Texture_GetUVWidth(SlotArg(argc, args))); }
VANTOR_BUILTIN(F_TEXTURE_Get_Height) { SValue_SetReal(result, Texture_GetUVHeight(SlotArg(argc, args))); }

// A value that resolves to no slot is ignored without a report.
VANTOR_BUILTIN(F_TEXTURE_Preload) {
  const int32_t slot = SlotArg(argc, args);
  if (slot >= 0) Texture_Preload(slot);
}

VANTOR_BUILTIN(F_TEXTURE_Set_Priority) {
  const int32_t slot = SlotArg(argc, args);
  const int32_t priority = SDrawArgs{argc, args}.Int(1);
  if (slot >= 0) Texture_SetPriority(slot, priority);
}

VANTOR_BUILTIN(F_TEXTURE_Set_Interpolation) { GR_D3D_SetTexInterpolation(SDrawArgs{argc, args}.Bool(0)); }
VANTOR_BUILTIN(F_TEXTURE_Set_Interpolation_Ext) {
  const SDrawArgs a{argc, args};
  GR_D3D_SetTexInterpolationExt(a.Int(0), a.Bool(1));
}
VANTOR_BUILTIN(F_TEXTURE_Set_Repeat) { GR_D3D_SetTexRepeat(SDrawArgs{argc, args}.Bool(0)); }
VANTOR_BUILTIN(F_TEXTURE_Set_Repeat_Ext) {
  const SDrawArgs a{argc, args};
  GR_D3D_SetTexRepeatExt(a.Int(0), a.Bool(1));
}
VANTOR_BUILTIN(F_TEXTURE_Set_Blending) { GR_D3D_SetTextureBlending(SDrawArgs{argc, args}.Int(0)); }

VANTOR_BUILTIN(F_TEXTURE_Global_Scale) {
  const int32_t scale = SDrawArgs{argc, args}.Int(0);
  // Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, but 6 & 5 is 4. The
  // test for below 1 is needed as well, since 0 would pass the bit test. On an error the old scale
  // stays.
  if (scale < 1 || (scale & (scale - 1)) != 0) {
    VM_Error("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    return;
  }
  Texture_GlobalScale = scale;
}
