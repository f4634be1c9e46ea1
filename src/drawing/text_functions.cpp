// The text built-ins: the font and alignments, string measures and the
// draw_text forms. A value that is not a string is drawn as its printed text.
#include <cmath>

#include "drawing/drawing_args.h"
#include "drawing/graphic_functions.h"
#include "drawing/text_draw.h"
#include "drawing/value_results.h"
#include "foundation/memory.h"
#include "foundation/value.h"

namespace {

// The printed text of argument i, freed when it leaves.
struct STextArg {
  // Stays null when the argument is missing; get() then gives an empty text, so the text calls
  // receive no null from here.
  char* text = nullptr;
  STextArg(int argc, SValue* args, int i) {
    if (i < argc) text = ValueAsString(args[i], 64);
  }
  // The built-ins below create this as a temporary inside the call, so the text lives until the
  // measuring or drawing has returned and is freed right after.
  ~STextArg() {
    if (text) MemoryManager::Free(text);
  }
  const char* get() const { return text ? text : ""; }
};

}  // namespace

// A missing argument gives -1, which selects the built-in font.
VANTOR_BUILTIN(F_DRAW_Set_Font) { Text_SetFont(SDrawArgs{argc, args}.Int(0, -1)); }
VANTOR_BUILTIN(F_DRAW_Set_HAlign) { Text_SetHAlign(SDrawArgs{argc, args}.Int(0)); }
VANTOR_BUILTIN(F_DRAW_Set_VAlign) { Text_SetVAlign(SDrawArgs{argc, args}.Int(0)); }

// The two -1 values ask for the font's own height as separation and for no wrapping.
VANTOR_BUILTIN(F_String_Width) { SValue_SetReal(result, Text_GetWidth(STextArg(argc, args, 0).get(), -1, -1)); }
VANTOR_BUILTIN(F_String_Height) { SValue_SetReal(result, Text_GetHeight(STextArg(argc, args, 0).get(), -1, -1)); }
// Argument 1 is the separation and 2 the wrap width; one left out counts as -1, as in the plain
// form.
VANTOR_BUILTIN(F_String_Width_Ext) {
  const SDrawArgs a{argc, args};
  SValue_SetReal(result, Text_GetWidth(STextArg(argc, args, 0).get(), a.Int(1, -1), a.Int(2, -1)));
}
VANTOR_BUILTIN(F_String_Height_Ext) {
  const SDrawArgs a{argc, args};
  SValue_SetReal(result, Text_GetHeight(STextArg(argc, args, 0).get(), a.Int(1, -1), a.Int(2, -1)));
}

// The draw forms take x and y first and the text as argument 2; what follows differs from form to
// form.
VANTOR_BUILTIN(F_DRAW_Text) {
  const SDrawArgs a{argc, args};
  Text_Draw(STextArg(argc, args, 2).get(), -1, -1, a.Float(0), a.Float(1));
}
VANTOR_BUILTIN(F_DRAW_Text_Ext) {
  const SDrawArgs a{argc, args};
  Text_Draw(STextArg(argc, args, 2).get(), a.Int(3, -1), a.Int(4, -1), a.Float(0), a.Float(1));
}
// Arguments 3 and 4 are the scales, 1 when left out, and 5 is the angle in degrees.
VANTOR_BUILTIN(F_DRAW_Text_Transformed) {
  const SDrawArgs a{argc, args};
  Text_DrawTransformed(STextArg(argc, args, 2).get(), -1, -1, a.Float(0), a.Float(1), a.Float(3, 1), a.Float(4, 1),
                       a.Float(5));
}
// Separation and wrap width take places 3 and 4, which moves the scales to 5 and 6 and the angle
// to 7.
VANTOR_BUILTIN(F_DRAW_Text_Ext_Transformed) {
  const SDrawArgs a{argc, args};
  Text_DrawTransformed(STextArg(argc, args, 2).get(), a.Int(3, -1), a.Int(4, -1), a.Float(0), a.Float(1),
                       a.Float(5, 1), a.Float(6, 1), a.Float(7));
}
// The four colours are arguments 3 to 6. Alpha is argument 7 and defaults to 1, not to the current
// draw alpha.
VANTOR_BUILTIN(F_DRAW_Text_Colour) {
  const SDrawArgs a{argc, args};
  Text_DrawColour(STextArg(argc, args, 2).get(), -1, -1, a.Colour(3), a.Colour(4), a.Colour(5), a.Colour(6),
                  a.Float(0), a.Float(1), a.Float(7, 1));
}
// The colours come after the scales and the angle, at 6 to 9, with alpha at 10.
VANTOR_BUILTIN(F_DRAW_Text_Transformed_Colour) {
  const SDrawArgs a{argc, args};
  Text_DrawTransformedColour(STextArg(argc, args, 2).get(), -1, -1, a.Colour(6), a.Colour(7), a.Colour(8),
                             a.Colour(9), a.Float(0), a.Float(1), a.Float(3, 1), a.Float(4, 1), a.Float(5),
                             a.Float(10, 1));
}
// Separation and wrap width come before the colours, which stand at 5 to 8, with alpha at 9.
VANTOR_BUILTIN(F_DRAW_Text_Ext_Colour) {
  const SDrawArgs a{argc, args};
  Text_DrawColour(STextArg(argc, args, 2).get(), a.Int(3, -1), a.Int(4, -1), a.Colour(5), a.Colour(6), a.Colour(7),
                  a.Colour(8), a.Float(0), a.Float(1), a.Float(9, 1));
}
// The longest form: separation and wrap width at 3 and 4, scales and angle at 5 to 7, colours at 8
// to 11 and alpha at 12.
VANTOR_BUILTIN(F_DRAW_Text_Ext_Transformed_Colour) {
  const SDrawArgs a{argc, args};
  Text_DrawTransformedColour(STextArg(argc, args, 2).get(), a.Int(3, -1), a.Int(4, -1), a.Colour(8), a.Colour(9),
                             a.Colour(10), a.Colour(11), a.Float(0), a.Float(1), a.Float(5, 1), a.Float(6, 1),
                             a.Float(7), a.Float(12, 1));
}
