// Binds the calls of a system library opened on first use: the library is
// opened once, each call looked up by its symbol, and the first failure
// logged once.
#pragma once

#include <dlfcn.h>

#include <string>

#include "host/log.h"

class CLibraryBinder {
 public:
  explicit CLibraryBinder(const char* file) : m_File(file) {
    m_Library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!m_Library) Fail(dlerror());
  }

  template <typename F>
  void operator()(F& call, const char* symbol) {
    call = nullptr;
    if (!m_Library) return;
    call = reinterpret_cast<F>(dlsym(m_Library, symbol));
    if (!call) Fail(std::string("no ") + symbol);
  }

  // Not Ok once the library or any call was missing.
  void Fail(const std::string& why) {
    if (m_Ok) Host_LogError(("cannot use " + m_File + ": " + why).c_str());
    m_Ok = false;
  }
  bool Ok() const { return m_Ok; }

 private:
  std::string m_File;
  void* m_Library = nullptr;
  bool m_Ok = true;
};
