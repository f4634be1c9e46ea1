/*
 * Binds four shared sound libraries at run time and hands out each as a table of function
 * pointers. Every accessor fills its table inside the initializer of a function-local static,
 * which C++ runs once even when threads meet there. Later calls return the stored pointer, so a
 * failed load stays null and is not tried again.
 */
#include "host/audio_libraries.h"

#include "host/library_binder.h"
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

// Needs locals called table and bind where it is expanded: alGenSources becomes
// bind(table.alGenSources, "alGenSources").
#define VANTOR_BIND_CALL(name) bind(table.name, #name);

const SOpenALCalls* Host_OpenAL() {
  static const SOpenALCalls* const calls = [] {
    static SOpenALCalls table;
    CLibraryBinder bind(VANTOR_LIBOPENAL_NAME);
    VANTOR_AL_CALLS(VANTOR_BIND_CALL)
    if (!bind.Ok()) return static_cast<const SOpenALCalls*>(nullptr);
    // The loopback calls are extensions, asked for through the table itself, so only after Ok()
    // has held. A null one does not fail the table; OpenLoopback tests the two it needs.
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
    CLibraryBinder bind(VANTOR_LIBALUT_NAME);
    VANTOR_ALUT_CALLS(VANTOR_BIND_CALL)
    return bind.Ok() ? &table : nullptr;
  }();
  return calls;
}

const STremorCalls* Host_Tremor() {
  static const STremorCalls* const calls = [] {
    static STremorCalls table;
    CLibraryBinder bind(VANTOR_LIBTREMOR_NAME);
    VANTOR_TREMOR_CALLS(VANTOR_BIND_CALL)
    return bind.Ok() ? &table : nullptr;
  }();
  return calls;
}

const SMpg123Calls* Host_Mpg123() {
  static const SMpg123Calls* const calls = [] {
    static SMpg123Calls table;
    CLibraryBinder bind(VANTOR_LIBMPG123_NAME);
    VANTOR_MPG123_CALLS(VANTOR_BIND_CALL)
    if (bind.Ok() && table.mpg123_init() != MPG123_OK) bind.Fail("mpg123_init failed");
    // A failed mpg123_init was turned into a failed bind, so callers get null.
    return bind.Ok() ? &table : nullptr;
  }();
  return calls;
}

#undef VANTOR_LIBOPENAL_NAME
#undef VANTOR_LIBALUT_NAME
#undef VANTOR_LIBTREMOR_NAME
#undef VANTOR_LIBMPG123_NAME
#undef VANTOR_BIND_CALL
