// Rendering's global built-in variables, bound to their rows of the
// variable table: the view being drawn and the application surface.
#include "rendering/rendering_variables.h"

#include "interpreter/builtin_variable_values.h"
#include "interpreter/builtin_variables.h"
#include "rendering/rendering_frame.h"

namespace {

bool Get_view_current(CGameInstance*, int32_t, SValue* r) { return BuiltinVar_Real(r, Run_CurrentView); }
bool Get_application_surface(CGameInstance*, int32_t, SValue* r) { return BuiltinVar_Real(r, Run_ApplicationSurface); }

}  // namespace

void RenderingVariables_Bind() {
  Variable_BuiltIn_Bind("view_current", Get_view_current, nullptr);
  Variable_BuiltIn_Bind("application_surface", Get_application_surface, nullptr);
}
