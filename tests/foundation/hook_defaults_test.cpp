// The foundation while the layers above have registered nothing (as before
// start-up registration): every test here registers the engine's hooks again
// when it ends.
#include <gtest/gtest.h>

#include <string>

#include "capture_streams.h"
#include "foundation/console.h"
#include "foundation/constants.h"
#include "foundation/file_layer.h"
#include "foundation/resource_names.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "runner/engine_hooks.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {
// The state reset here is shared by the whole process, so without the teardown a test's constants,
// error state or flags would leak into later tests.
struct HookDefaults : ::testing::Test {
  void TearDown() override {
    Engine_RegisterHooks();
    Code_Constant_Free();
    Error_ResetState();
    Run_PendingRoom = -1;
    Run_CommandLineFlags = {};
  }
};

}  // namespace

TEST_F(HookDefaults, ConsoleLinesAndMessagesGoToTheStandardStreams) {
  Console_SetOutput({});
  Console_SetMirrorHook(nullptr);
  // Captured returns what was written to standard output and to standard error, in that order.
  auto [out, err] = Captured([] {
    DebugConsole->Output("trace %d\n", 1);
    ErrorConsole->Output("ERROR!!! :: %s\n", "bad");
    Trace_ShowMessage("box");
    Console_Log("log line");
  });
  // The message box shows up in both streams, with a prefix here and bare in the error stream.
  // Console_Log adds its own line end, while Output prints just what the format holds.
  EXPECT_EQ(out, "trace 1\nVantor: box\nlog line\n");
  EXPECT_EQ(err, "ERROR!!! :: bad\nbox\n");
}

TEST_F(HookDefaults, UnregisteredResourceKindsNameNothingAndIdentifiersFallToConstants) {
  for (int32_t kind = 0; kind < RESOURCE_KIND_COUNT; ++kind) Resource_Register(EResourceKind(kind), {});
  // Runs one past the last kind on purpose: an out-of-range kind must answer like an empty one.
  for (int32_t kind = 0; kind <= RESOURCE_KIND_COUNT; ++kind) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(Resource_Find(EResourceKind(kind), "spr_hero"), -1);
    EXPECT_EQ(Resource_Count(EResourceKind(kind)), 0);
    EXPECT_EQ(Resource_GetName(EResourceKind(kind), 0), nullptr);
  }
  Code_Constant_AddReal("spr_hero", 7);
  SValue value = SValue_MakeUndefined();
  EXPECT_TRUE(Code_Constant_Resolve("spr_hero", value));
  EXPECT_EQ(value.val, 7);
  EXPECT_FALSE(Code_Constant_Resolve("spr_villain", value));
  // A failed lookup overwrites the result with -1, so the 7 from the earlier success doesn't
  // linger.
  EXPECT_EQ(value.val, -1);
  SValue_Clear(value);
}

TEST_F(HookDefaults, WithoutThePlatformsRowsOnlyTheBuiltInConstants) {
  // The rows must be emptied before Init, which builds the table.
  Code_Constant_SetPlatformRows({});
  Code_Constant_Init();
  EXPECT_NE(Code_Constant_Find("c_red"), nullptr);
  EXPECT_EQ(Code_Constant_Find("os_amazon"), nullptr);
  // The last entry is a built-in one, which shows that nothing was appended after them.
  EXPECT_STREQ(Code_Constant_Name(Code_Constant_Count() - 1), "buffer_seek_end");
}

TEST_F(HookDefaults, WithoutADefaultSaveFolderTheSaveAreaRefusesEveryName) {
  // A precondition: a pending game path left by another test could change the paths checked below.
  ASSERT_EQ(Run_PendingGamePath, nullptr);
  Platform_SetSaveDirectory("");
  Platform_SetDefaultSaveDirectoryHook(nullptr);
  Platform_SetResolvePathHook(nullptr);
  EXPECT_STREQ(Platform_GetSavePrefix(), "");
  EXPECT_EQ(LoadSave_GetSavePath("a.txt"), "");
  EXPECT_FALSE(LoadSave_WriteFile("a.txt", "x", 1));
  EXPECT_EQ(LoadSave_GetBundlePath("a.txt"), "");
  EXPECT_EQ(LoadSave_GetGameFilePath("a.txt"), "");
  EXPECT_EQ(LoadSave_UnzipFile("/tmp", "none.zip", nullptr, 0, 0), 0);
}

TEST_F(HookDefaults, ARuntimeErrorIsReportedAsFatalWithoutEventOrCallStack) {
  // Clears whatever an earlier error left, so that the fatal flag checked at the end comes from
  // this raise.
  Error_ResetState();
  Run_CommandLineFlags = {};
  Run_CommandLineFlags.displayErrors = false;
  Error_SetScriptErrorHook(nullptr);
  Error_SetEventHook(nullptr);
  Error_SetCallStackHook(nullptr);
  auto [out, err] = Captured([] { Error_Raise("bad %d", 3); });
  const std::string hashes(92, '#');
  const std::string report =
      hashes + "\nFATAL ERROR in\naction number 1\nof \nfor object :\n\n\nbad 3\n" + hashes + "\n";
  // The report already ends in a line end and the error console adds another, hence the extra one.
  // With the hooks null, the event and object parts of the report stay blank.
  EXPECT_EQ(err, "ERROR!!! :: " + report + "\n");
  EXPECT_EQ(out, "");
  EXPECT_TRUE(ErrorFatalShown);
  // Raising the error changes the pending room, which is why the teardown puts it back to -1.
  EXPECT_EQ(Run_PendingRoom, -400);
}

}  }  // namespace
