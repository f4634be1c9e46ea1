// Drawing's global built-in variable, bound to its row of the variable
// table: the texture page size of fonts made at run time.
#include "drawing/drawing_variables.h"

#include "drawing/drawing_frame.h"
#include "interpreter/builtin_variable_values.h"
#include "interpreter/builtin_variables.h"

namespace {

bool Get_font_texture_page_size(CGameInstance*, int32_t, SValue* r) { return BuiltinVar_Real(r, Font_TexturePageSize); }
bool Set_font_texture_page_size(CGameInstance*, int32_t, const SValue* v) {
  SValue copy = *v;
  Font_TexturePageSize = static_cast<int32_t>(SValue_ToInt64(copy));
  return true;
}

}  // namespace

void DrawingVariables_Bind() {
  Variable_BuiltIn_Bind("font_texture_page_size", Get_font_texture_page_size, Set_font_texture_page_size);
}
