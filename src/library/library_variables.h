// The library's part of the built-in variable table.
#pragma once

// Binds current_time, the current_ calendar fields, async_load and event_data.
void LibraryVariables_Bind();
