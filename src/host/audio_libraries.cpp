#include "host/audio_libraries.h"

#include <dlfcn.h>

#include <string>

#include "host/log.h"

// The file names the dynamic loader knows the libraries by, found by the build.
#ifndef VANTOR_LIBOPENAL_NAME
#define VANTOR_LIBOPENAL_NAME "libopenal.so.1"
#endif
#ifndef VANTOR_LIBALUT_NAME
#define VANTOR_LIBALUT_NAME "libalut.so.0"
#endif
#ifndef VANTOR_LIBTREMOR_NAME
#define VANTOR_LIBTREMOR_NAME "libvorbisidec.so.1"
#endif
#ifndef VANTOR_LIBMPG123_NAME
#define VANTOR_LIBMPG123_NAME "libmpg123.so.0"
#endif

namespace {

// Opens one library and binds the calls of its table; not Ok (the reason
// logged once) when either fails.
class CAudioBinder {
 public:
  explicit CAudioBinder(const char* file) : m_File(file) {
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

#define VANTOR_BIND_CALL(name) bind(table.name, #name);

}  // namespace

const SOpenALCalls* Host_OpenAL() {
  static const SOpenALCalls* const calls = [] {
    static SOpenALCalls table;
    CAudioBinder bind(VANTOR_LIBOPENAL_NAME);
    VANTOR_AL_CALLS(VANTOR_BIND_CALL)
    if (!bind.Ok()) return static_cast<const SOpenALCalls*>(nullptr);
    table.alcLoopbackOpenDeviceSOFT = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        table.alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    table.alcIsRenderFormatSupportedSOFT = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        table.alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    table.alcRenderSamplesSOFT =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(table.alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    return static_cast<const SOpenALCalls*>(&table);
  }();
  return calls;
}

const SAlutCalls* Host_Alut() {
  static const SAlutCalls* const calls = [] {
    static SAlutCalls table;
    CAudioBinder bind(VANTOR_LIBALUT_NAME);
    VANTOR_ALUT_CALLS(VANTOR_BIND_CALL)
    return bind.Ok() ? &table : nullptr;
  }();
  return calls;
}

const STremorCalls* Host_Tremor() {
  static const STremorCalls* const calls = [] {
    static STremorCalls table;
    CAudioBinder bind(VANTOR_LIBTREMOR_NAME);
    VANTOR_TREMOR_CALLS(VANTOR_BIND_CALL)
    return bind.Ok() ? &table : nullptr;
  }();
  return calls;
}

const SMpg123Calls* Host_Mpg123() {
  static const SMpg123Calls* const calls = [] {
    static SMpg123Calls table;
    CAudioBinder bind(VANTOR_LIBMPG123_NAME);
    VANTOR_MPG123_CALLS(VANTOR_BIND_CALL)
    if (bind.Ok() && table.mpg123_init() != MPG123_OK) bind.Fail("mpg123_init failed");
    return bind.Ok() ? &table : nullptr;
  }();
  return calls;
}
