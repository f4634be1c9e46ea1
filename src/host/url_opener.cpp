#include "host/url_opener.h"

#include <dlfcn.h>

#include <string>

#include "host/log.h"
#include "host/window.h"

bool Host_OpenURL(const char* url) {
  if (url == nullptr) return false;
  if (Host_Window_IsOpen()) {
    // SDL is loaded once a window is open; its URL opener is looked up in it.
    using TOpenURL = int (*)(const char*);
    static TOpenURL open = [] {
      void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
      return library ? reinterpret_cast<TOpenURL>(dlsym(library, "SDL_OpenURL")) : nullptr;
    }();
    if (open != nullptr && open(url) == 0) return true;
  }
  Host_LogOutput((std::string("Open URL: ") + url).c_str());
  return false;
}
