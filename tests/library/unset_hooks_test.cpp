// Built-ins whose work a higher folder registers act, while its hook is
// unset, as if there were nothing to work on; once set, they reach it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extensions/extension_services.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "library/buffer.h"
#include "library/buffer_files.h"
#include "library/buffer_functions.h"
#include "library/buffer_table.h"
#include "library/debug_output.h"
#include "library/ds_map_secure.h"
#include "library/event_functions.h"
#include "library/instance_ops.h"
#include "library/misc_builtins.h"
#include "library/variable_functions.h"
#include "library_call.h"
#include "network/network_services.h"
#include "platform/device_id.h"
#include "rendering/surface_services.h"
#include "world/lower_hooks.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace libtest;

// Receives what the debugger hook is told; the hook's lambda captures nothing, so it needs a
// global to write to.
std::vector<std::string> Posted;

// Clears the hooks after the base set-up and registers the engine's own functions again before the
// base tear-down, so that later tests in the same process find them in place.
struct UnsetHooksTest : LibraryTest {
  void SetUp() override {
    LibraryTest::SetUp();
    Posted.clear();
    Library_SetInstanceOps({});
    Buffer_SetSurfaceHooks({});
    DsMap_SetDeviceIdHook(nullptr);
    DebugOutput_SetDebuggerHook(nullptr);
    ExternalBuiltins_SetHooks({});
  }
  void TearDown() override {
    // These registrations mirror the ones cleared in SetUp. A hook cleared there without a
    // counterpart here would stay unset for every later test.
    Library_SetInstanceOps(World_InstanceOps());
    Buffer_SetSurfaceHooks({Surface_GetSize, Surface_ReadPixels, Surface_WritePixels});
    DsMap_SetDeviceIdHook(IOS_GetDeviceID);
    DebugOutput_SetDebuggerHook(Debug_PostEvent);
    ExternalBuiltins_SetHooks({External_LoadFunction, External_Call, External_Free});
    LibraryTest::TearDown();
  }
};

TEST_F(UnsetHooksTest, InstancesAreNeitherFoundNorRun) {
  // A base object whose kind says instance stands in as self, so the answers below come from the
  // unset hooks and not from a missing self.
  CObjectBase* object = CObjectBase::Alloc(0, VALUE_UNSET, false);
  object->m_kind = OBJECT_KIND_INSTANCE;
  auto* self = reinterpret_cast<CGameInstance*>(object);
  struct SCase {
    TBuiltinHandler handler;
    std::vector<double> numbers;
    // The kind is compared as well as the number, because a real 0, false and undefined all read
    // as 0 here.
    uint32_t kind;
    double value;
  };
  const SCase cases[] = {
      {F_Alarm_Get, {1}, VALUE_REAL, -1},
      {F_Alarm_Set, {1, 5}, VALUE_REAL, 0},
      {F_Event_Perform, {0, 0}, VALUE_REAL, 0},
      {F_Event_User, {0}, VALUE_REAL, 0},
      {F_Event_Perform_Object, {0, 0, 0}, VALUE_REAL, 0},
      {F_Event_Inherited, {}, VALUE_REAL, 0},
      {F_Variable_Instance_Get, {100000}, VALUE_UNDEFINED, 0},
      {F_Variable_Instance_Exists, {-1}, VALUE_BOOL, 0},  // not even self is visited
  };
  for (const SCase& c : cases) {
    std::vector<SValue> args;
    for (double n : c.numbers) args.push_back(Real(n));
    // The two variable handlers take a name after the target, which the numbers column cannot
    // hold.
    if (c.handler == F_Variable_Instance_Get || c.handler == F_Variable_Instance_Exists) args.push_back(Text("hp"));
    SCall call(c.handler, std::move(args), self);
    EXPECT_EQ(call.Kind(), c.kind);
    EXPECT_EQ(call.Number(), c.value);
  }
  CObjectBase::Free(object);
}

TEST_F(UnsetHooksTest, NoIdNamesASurfaceUntilTheRenderingAnswers) {
  // Eight bytes are exactly what the 2 x 1 surface below delivers at 4 bytes per pixel.
  const int32_t id = Buffer_Create(8, BUFFER_FIXED, 1);
  IBuffer* buffer = Buffer_Get(id);
  { SCall get(F_BUFFER_Get_Surface, {Real(id), Real(3), Real(0), Real(0), Real(0)}); }
  // Without a size hook no id can be confirmed as a surface, so the built-in reports an error and
  // reads no pixels.
  EXPECT_TRUE(Reported("Error in buffer_get_surface(): surface does not exist"));
  // A 2 x 1 surface 3 whose pixels are the bytes 1..8.
  Buffer_SetSurfaceHooks({[](int32_t s, int32_t* w, int32_t* h) { return s == 3 && (*w = 2, *h = 1, true); },
                          [](int32_t, int32_t w, int32_t h) {
                            auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(w * h * 4), __FILE__,
                                                                                   __LINE__, true));
                            for (int i = 0; i < w * h * 4; ++i) p[i] = uint8_t(i + 1);
                            return p;
                          },
                          nullptr});
  // The size hook doubles as the existence test: it returns true just for id 3, and only then
  // fills in width and height.
  EXPECT_TRUE(Buffer_SurfaceExists(3));
  EXPECT_FALSE(Buffer_SurfaceExists(4));
  buffer->GetSurface(3, 0, 0, 0);
  // The pixels must arrive in order and unchanged, starting at the first byte of the buffer.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer->m_pData[i], i + 1);
  buffer->SetSurface(3, 0);  // no writer: nothing happens
  Buffer_Delete(id);
}

TEST_F(UnsetHooksTest, TheDeviceIdentifierIsEmpty) {
  // The header arrives in memory the caller must release, so it is copied to a string first and
  // then given back to the MemoryManager.
  auto header = [] {
    char* text = DsMap_MakeSecureHeader();
    std::string copy = text;
    MemoryManager::Free(text);
    return copy;
  };
  const std::string unset = header();
  DsMap_SetDeviceIdHook([](SValue& out) { SValue_InitString(out, ""); });
  EXPECT_EQ(header(), unset);
  DsMap_SetDeviceIdHook([](SValue& out) { SValue_InitString(out, "device A"); });
  // A different identifier must change the header. This shows that the hook's answer goes into it;
  // the equality above would hold even if the hook were never called.
  EXPECT_NE(header(), unset);
}

TEST_F(UnsetHooksTest, DebugOutputAndExternalsReachOnlyWhatIsRegistered) {
  // Run_Version2 is global, so it is saved here and put back once both messages are out. Standard
  // output is captured meanwhile and discarded, as only the hook matters.
  const bool version2 = Run_Version2;
  Run_Version2 = true;
  ::testing::internal::CaptureStdout();
  { SCall shown(F_SHOW_Debug_Message, {Text("one")}); }
  DebugOutput_SetDebuggerHook([](int32_t kind, const char* text) { Posted.push_back(std::to_string(kind) + text); });
  { SCall shown(F_SHOW_Debug_Message, {Text("two")}); }
  ::testing::internal::GetCapturedStdout();
  Run_Version2 = version2;
  // The first message was shown before a hook was set, so only the second arrives, recorded as its
  // kind, 1, followed by its text.
  EXPECT_EQ(Posted, std::vector<std::string>{"1two"});

  // With no define hook the built-in answers -1 and reports an error, whereas a call without its
  // hook just answers 0.
  EXPECT_EQ(CallReal(F_EXTERNAL_DefineTyped<0>, {Text("lib.so"), Text("fn"), Real(0)}), -1);
  EXPECT_TRUE(Reported("Error defining an external function."));
  EXPECT_EQ(CallReal(F_EXTERNAL_CallN<1>, {Real(0), Real(1)}), 0);
  ExternalBuiltins_SetHooks({[](const char*, const char*, int32_t, int32_t, const int32_t*, bool) { return 9; },
                             [](int32_t id, int32_t count, SValue*, SValue& result) {
                               SValue_SetReal(result, id * 10 + count);
                             },
                             nullptr});
  EXPECT_EQ(CallReal(F_EXTERNAL_DefineTyped<0>, {Text("lib.so"), Text("fn"), Real(0)}), 9);
  // The hook answers id * 10 + count: 9 * 10 + 1 = 91. Both the id and the number of arguments
  // after it therefore reached the hook, and its result came back to the caller.
  EXPECT_EQ(CallReal(F_EXTERNAL_CallN<1>, {Real(9), Real(1)}), 91);
  { SCall freed(F_EXTERNAL_Free, {Text("lib.so")}); }  // no free registered: nothing happens
}

}  }  // namespace
