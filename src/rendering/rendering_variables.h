// Rendering's part of the built-in variable table.
#pragma once

// Binds view_current and application_surface.
void RenderingVariables_Bind();
