// The colour, state and primitive built-ins of the drawing area.
#include <cmath>

#include "drawing/drawing_args.h"
#include "drawing/graphic_functions.h"
#include "foundation/colour.h"
#include "foundation/console.h"
#include "rendering/graphics_device.h"
#include "rendering/primitives.h"
#include "rendering/render_state.h"

namespace {

// Turns script calls into calls on the graphics layer. The built-ins read their arguments by
// position, usually through SDrawArgs, and pass them to a GR_ function, often in a new order with
// colours and the outline flag ahead of the coordinates. Getters answer through result. Colour,
// alpha, blend and alpha-test state is kept behind the GR_ functions; the one thing held here is
// the path drawer, which has to be set before F_DRAW_Path can draw. Primitives are spread over
// several script calls: a begin, the vertices, then the end.
TPathDrawer PathDrawer = nullptr;

void SetReal(SValue& result, double value) { SValue_SetReal(result, value); }

// The converted colour is packed with hue in bits 0 to 7, saturation in 8 to 15 and value in 16 to
// 23, and shift picks one of them. Argument i is read without looking at argc, so the caller has
// to check that it is there.
uint32_t HsvByte(const SValue* args, int i, int shift) { return (Colour_ToHSV(Arg_GetInt32(args, i) & 0xFFFFFF) >> shift) & 255; }

}  // namespace

// Replaces the drawer held before; passing null makes F_DRAW_Path report its error on every call.
void Drawing_SetPathDrawer(TPathDrawer drawer) { PathDrawer = drawer; }

VANTOR_BUILTIN(F_DRAW_Set_Color) { GR_SetColour(uint32_t(SDrawArgs{argc, args}.Int(0))); }
VANTOR_BUILTIN(F_DRAW_Set_Alpha) { GR_SetAlpha(SDrawArgs{argc, args}.Float(0)); }
// F_DRAW_Set_Color stores its argument without masking it, so the top byte is cut off here before
// the script sees the colour.
VANTOR_BUILTIN(F_DRAW_Get_Color) { SetReal(result, GR_GetColour() & 0xFFFFFF); }
VANTOR_BUILTIN(F_DRAW_Get_Alpha) { SetReal(result, GR_GetAlpha()); }

VANTOR_BUILTIN(F_MAKE_Color) {
  const SDrawArgs a{argc, args};
  // 32-bit arithmetic, channels unmasked: an out-of-range channel spills over.
  const uint32_t colour = uint32_t(a.Int(0)) + uint32_t(a.Int(1)) * 256u + uint32_t(a.Int(2)) * 65536u;
  // The signed cast makes a sum with bit 31 set come out negative. As an example of the spill, red
  // 300 with green and blue 0 gives 300, which reads back as red 44 and green 1.
  SetReal(result, int32_t(colour));
}

VANTOR_BUILTIN(F_MAKE_Color_Hsv) {
  const SDrawArgs a{argc, args};
  // Unlike F_MAKE_Color, each component wraps to its own byte: 300 becomes 44 and leaves its
  // neighbours alone.
  SetReal(result, Colour_FromHSV(uint8_t(a.Int(0)), uint8_t(a.Int(1)), uint8_t(a.Int(2))));
}

// Red is the lowest byte. Colour 1193046 (0x123456) gives red 86 here, and green 52 and blue 18 in
// the two getters below.
VANTOR_BUILTIN(F_COLOR_Get_Red) { SetReal(result, SDrawArgs{argc, args}.Int(0) % 256); }
VANTOR_BUILTIN(F_COLOR_Get_Green) { SetReal(result, SDrawArgs{argc, args}.Int(0) / 256 % 256); }
VANTOR_BUILTIN(F_COLOR_Get_Blue) { SetReal(result, SDrawArgs{argc, args}.Int(0) / 65536 % 256); }
// The argc check is needed because HsvByte reads args directly; with no argument, result is left
// as it was.
VANTOR_BUILTIN(F_COLOR_Get_Hue) { if (argc > 0) SetReal(result, HsvByte(args, 0, 0)); }
VANTOR_BUILTIN(F_COLOR_Get_Saturation) { if (argc > 0) SetReal(result, HsvByte(args, 0, 8)); }
VANTOR_BUILTIN(F_COLOR_Get_Value) { if (argc > 0) SetReal(result, HsvByte(args, 0, 16)); }

VANTOR_BUILTIN(F_MERGE_Color) {
  const SDrawArgs a{argc, args};
  SetReal(result, Colour_Merge(a.Colour(0), a.Colour(1), a.Float(2)));
}

VANTOR_BUILTIN(F_DRAW_Set_Blend_Mode) { GR_D3D_SetBlendMode(SDrawArgs{argc, args}.Int(0)); }
VANTOR_BUILTIN(F_DRAW_Set_Blend_Mode_Ext) {
  const SDrawArgs a{argc, args};
  GR_D3D_SetBlendModeExt(a.Int(0), a.Int(1));
}
VANTOR_BUILTIN(F_DRAW_Set_Color_Write_Enable) {
  const SDrawArgs a{argc, args};
  GR_D3D_SetColourWriteEnable(a.Bool(0), a.Bool(1), a.Bool(2), a.Bool(3));
}
VANTOR_BUILTIN(F_DRAW_Set_Alpha_Test) { GR_D3D_SetAlphaTestEnable(SDrawArgs{argc, args}.Bool(0)); }
VANTOR_BUILTIN(F_DRAW_Get_Alpha_Test) { SetReal(result, GR_D3D_GetAlphaTestEnable() ? 1 : 0); }
VANTOR_BUILTIN(F_DRAW_Set_Alpha_Test_Ref_Value) { GR_D3D_SetAlphaTestRef(SDrawArgs{argc, args}.Int(0)); }
VANTOR_BUILTIN(F_DRAW_Get_Alpha_Test_Ref_Value) { SetReal(result, GR_D3D_GetAlphaTestRef()); }
// The top byte is forced to 255, so this clear is opaque; F_DRAW_Clear_Alpha takes the alpha from
// the script instead.
VANTOR_BUILTIN(F_DRAW_Clear) { GR_Clear(SDrawArgs{argc, args}.Colour(0) | 0xFF000000u); }
VANTOR_BUILTIN(F_DRAW_Clear_Alpha) {
  const SDrawArgs a{argc, args};
  GR_ClearAlpha(a.Colour(0), a.Float(1));
}

VANTOR_BUILTIN(F_DRAW_Point) {
  const SDrawArgs a{argc, args};
  GR_DrawPoint(a.Float(0), a.Float(1));
}
VANTOR_BUILTIN(F_DRAW_Point_Color) {
  const SDrawArgs a{argc, args};
  GR_DrawPointColour(a.Colour(2), a.Float(0), a.Float(1));
}
VANTOR_BUILTIN(F_DRAW_Line) {
  const SDrawArgs a{argc, args};
  GR_DrawLine(a.Float(0), a.Float(1), a.Float(2), a.Float(3));
}
VANTOR_BUILTIN(F_DRAW_Line_Width) {
  const SDrawArgs a{argc, args};
  GR_DrawLineWidth(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}
VANTOR_BUILTIN(F_DRAW_Line_Color) {
  const SDrawArgs a{argc, args};
  GR_DrawLineColour(a.Colour(4), a.Colour(5), a.Float(0), a.Float(1), a.Float(2), a.Float(3));
}
VANTOR_BUILTIN(F_DRAW_Line_Width_Color) {
  const SDrawArgs a{argc, args};
  GR_DrawLineWidthColour(a.Colour(5), a.Colour(6), a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}
VANTOR_BUILTIN(F_DRAW_Rectangle) {
  const SDrawArgs a{argc, args};
  // The script gives the outline flag after the coordinates, while the GR_ call wants it first.
  // The coloured variants put their colours between the two, which moves the flag further back,
  // here from 4 to 8.
  GR_DrawRectangle(a.Bool(4), a.Float(0), a.Float(1), a.Float(2), a.Float(3));
}
VANTOR_BUILTIN(F_DRAW_Rectangle_Color) {
  const SDrawArgs a{argc, args};
  GR_DrawRectangleColour(a.Colour(4), a.Colour(5), a.Colour(6), a.Colour(7), a.Bool(8), a.Float(0), a.Float(1),
                         a.Float(2), a.Float(3));
}
VANTOR_BUILTIN(F_DRAW_Roundrect) {
  const SDrawArgs a{argc, args};
  // The fixed radii of 10 equal the defaults of F_DRAW_Roundrect_Ext, so both draw the same shape
  // when that one is given no radii.
  GR_DrawRoundRect(a.Bool(4), a.Float(0), a.Float(1), a.Float(2), a.Float(3), 10, 10);
}
// Registered with five arguments, reads seven: missing radii are 10, a
// missing outline flag is filled.
VANTOR_BUILTIN(F_DRAW_Roundrect_Ext) {
  const SDrawArgs a{argc, args};
  GR_DrawRoundRect(a.Positive(6), a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4, 10), a.Float(5, 10));
}
VANTOR_BUILTIN(F_DRAW_Roundrect_Color) {
  const SDrawArgs a{argc, args};
  GR_DrawRoundRectColour(a.Colour(4), a.Colour(5), a.Bool(6), a.Float(0), a.Float(1), a.Float(2), a.Float(3), 10,
                         10);
}
// Registered with seven arguments, reads nine: missing colours are the draw
// colour, a missing outline flag is filled.
VANTOR_BUILTIN(F_DRAW_Roundrect_Color_Ext) {
  const SDrawArgs a{argc, args};
  // Read on each call, so a missing colour follows the latest draw colour.
  const uint32_t draw = GR_GetColour() & 0xFFFFFF;
  GR_DrawRoundRectColour(a.Colour(6, draw), a.Colour(7, draw), a.Bool(8), a.Float(0), a.Float(1), a.Float(2),
                         a.Float(3), a.Float(4, 10), a.Float(5, 10));
}
VANTOR_BUILTIN(F_DRAW_Triangle) {
  const SDrawArgs a{argc, args};
  GR_DrawTriangle(a.Positive(6), a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5));
}
VANTOR_BUILTIN(F_DRAW_Triangle_Color) {
  const SDrawArgs a{argc, args};
  GR_DrawTriangleColour(a.Colour(6), a.Colour(7), a.Colour(8), a.Bool(9), a.Float(0), a.Float(1), a.Float(2),
                        a.Float(3), a.Float(4), a.Float(5));
}
VANTOR_BUILTIN(F_DRAW_Circle) {
  const SDrawArgs a{argc, args};
  GR_DrawCircle(a.Bool(3), a.Float(0), a.Float(1), a.Float(2));
}
VANTOR_BUILTIN(F_DRAW_Circle_Color) {
  const SDrawArgs a{argc, args};
  GR_DrawCircleColour(a.Colour(3), a.Colour(4), a.Bool(5), a.Float(0), a.Float(1), a.Float(2));
}
VANTOR_BUILTIN(F_DRAW_Ellipse) {
  const SDrawArgs a{argc, args};
  GR_DrawEllipse(a.Bool(4), a.Float(0), a.Float(1), a.Float(2), a.Float(3));
}
VANTOR_BUILTIN(F_DRAW_Ellipse_Color) {
  const SDrawArgs a{argc, args};
  GR_DrawEllipseColour(a.Colour(4), a.Colour(5), a.Bool(6), a.Float(0), a.Float(1), a.Float(2), a.Float(3));
}
VANTOR_BUILTIN(F_DRAW_Arrow) {
  const SDrawArgs a{argc, args};
  GR_DrawArrow(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}
VANTOR_BUILTIN(F_DRAW_Button) {
  const SDrawArgs a{argc, args};
  GR_DrawButton(a.Bool(4), a.Float(0), a.Float(1), a.Float(2), a.Float(3));
}
VANTOR_BUILTIN(F_DRAW_Healthbar) {
  const SDrawArgs a{argc, args};
  const uint32_t cmin = a.Colour(6), cmax = a.Colour(7);
  // The script names only the two end colours; the middle one is their even merge, which is why
  // both ends are read into locals first.
  GR_DrawHealthbar(a.Colour(5), cmin, Colour_Merge(cmin, cmax, 0.5f), cmax, a.Int(8), a.Bool(9), a.Bool(10),
                   a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}
VANTOR_BUILTIN(F_DRAW_Path) {
  const SDrawArgs a{argc, args};
  const int32_t path = a.Int(0);
  const float x = a.Float(1), y = a.Float(2);
  const bool absolute = a.Bool(3);
  // An absolute path is drawn with offset 0, 0 and the script's x and y are ignored. A missing
  // drawer and a drawer that answers false end in the same message, and the null test has to come
  // first.
  if (!PathDrawer || !PathDrawer(path, absolute, absolute ? 0 : x, absolute ? 0 : y)) {
    Error_ShowRuntime("Trying to drawn non-existing path.", false);
  }
}
VANTOR_BUILTIN(F_DRAW_Set_Circle_Precision) { GR_SetCirclePrecision(SDrawArgs{argc, args}.Int(0)); }
// The -1 stands for no texture.
VANTOR_BUILTIN(F_DRAW_Primitive_Begin) { GR_PrimitiveBegin(SDrawArgs{argc, args}.Int(0), -1); }
VANTOR_BUILTIN(F_DRAW_Primitive_Begin_Texture) {
  const SDrawArgs a{argc, args};
  // The texture is read as a number or a pointer and kept in 64 bits, since Int would cut a handle
  // short. Has(1) guards the direct read of args, and without the argument this acts as
  // F_DRAW_Primitive_Begin.
  GR_PrimitiveBegin(a.Int(0), a.Has(1) ? int64_t(Arg_GetNumberOrPtr(args, 1)) : -1);
}
VANTOR_BUILTIN(F_DRAW_Primitive_End) { GR_PrimitiveEnd(); }
VANTOR_BUILTIN(F_DRAW_Vertex) {
  const SDrawArgs a{argc, args};
  GR_PrimitiveVertex(a.Float(0), a.Float(1));
}
VANTOR_BUILTIN(F_DRAW_Vertex_Color) {
  const SDrawArgs a{argc, args};
  // The colour goes first in the GR_ call although the script gives it third, after the position
  // and before the alpha.
  GR_PrimitiveVertexColour(a.Colour(2), a.Float(0), a.Float(1), a.Float(3));
}
VANTOR_BUILTIN(F_DRAW_Vertex_Texture) {
  const SDrawArgs a{argc, args};
  GR_PrimitiveVertexTexture(a.Float(0), a.Float(1), a.Float(2), a.Float(3));
}
VANTOR_BUILTIN(F_DRAW_Vertex_Texture_Color) {
  const SDrawArgs a{argc, args};
  GR_PrimitiveVertexTextureColour(a.Colour(4), a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(5));
}
