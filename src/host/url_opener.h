// Opening a URL with the desktop's handler (SDL's URL opener) while a window
// is open; without a window the URL is only logged ("Open URL: <url>").
#pragma once

// True when the URL was handed to the desktop.
bool Host_OpenURL(const char* url);
