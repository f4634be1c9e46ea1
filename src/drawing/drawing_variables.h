// Drawing's part of the built-in variable table.
#pragma once

// Binds font_texture_page_size.
void DrawingVariables_Bind();
