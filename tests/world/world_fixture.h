// A fixture that loads a written game into the runner's memory, prepares its
// object types and lets tests make instances and run their events. Event
// code can call test_note(n) to record what it saw.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/drawing_services.h"
#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/vm_error.h"
#include "library/library_services.h"
#include "runner/game_data.h"
#include "runner/game_file_support.h"
#include "runner/game_header.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/room.h"
#include "world/world_services.h"

// What one test_note call saw.
struct SNote {
  int32_t n, object, type, number, depth, self;
};

inline std::vector<SNote> WorldNotes;

inline void F_TestNote(SValue& result, CGameInstance* self, CGameInstance*, int argc, SValue* args) {
  WorldNotes.push_back({argc > 0 ? Arg_GetInt32(args, 0) : 0, Current_Event_Object, Current_Event_Type,
                        Current_Event_Number, Event_Recursion_Depth, self ? self->m_id : -1});
}

// Performs user event 0 on self again (for the recursion limit).
inline void F_TestAgain(SValue&, CGameInstance* self, CGameInstance*, int, SValue*) {
  Instance_PerformEvent(self, self, EVENT_OTHER, 10);
}

class WorldTest : public ::testing::Test {
 protected:
  // The switches a loaded game's general header sets, as the next test of the
  // process finds them before any game is loaded.
  struct SHeaderSwitches {
    bool version2 = Run_Version2, debuggerDisabled = Game_DebuggerDisabled, objectRuntime = Game_ObjectRuntime,
         newLayout = Game_NewLayout;
    int32_t formatLevel = Game_FormatLevel;
    void Restore() const {
      Run_Version2 = version2, Game_DebuggerDisabled = debuggerDisabled, Game_ObjectRuntime = objectRuntime;
      Game_NewLayout = newLayout, Game_FormatLevel = formatLevel;
    }
  };
  const SHeaderSwitches headerSwitches;  // taken as the fixture is made

  void SetUp() override {
    Error_ResetState();
    // Errors print without a message box; not headless, which would end the
    // process after a room's creation code.
    Run_CommandLineFlags.headless = false;
    Run_CommandLineFlags.displayErrors = false;
    VMErrorRaised = false;
    Run_PendingRoom = -1;
    WorldNotes.clear();
    Variable_BuiltIn_Init();
    Variable_InitGlobalSetMap();
    Code_Function_Register("test_note", F_TestNote, -1, 0);
    Code_Function_Register("test_again", F_TestAgain, 0, 0);
  }
  void TearDown() override {
    // Loading a game posts async events (pads found) with maps; as at the
    // end of a run, the containers go and the unprocessed events with them.
    DS_FreeAll();
    File_CloseAll();
    Room_Shutdown();
    Instance_DeleteAll();
    PendingObjectChangeList.clear();
    PendingDepthList.clear();
    PendingActivationList.clear();
    Object_FreeEventLists();
    Object_FreeAll();
    Sprite_Free();
    Background_Free();
    FreeGameData();
    Code_Function_Free();
    Variable_BuiltIn_Free();
    Event_Recursion_Depth = 0;
    Run_PendingRoom = -1;
    Error_ResetState();
    headerSwitches.Restore();
  }
  // Loads the game and prepares its objects and event lists; false when the load failed.
  bool Load(const std::string& text) {
    UseGameFile(WriteGame(text));
    if (!LoadBothPasses()) return false;
    Run_CommandLineFlags.displayErrors = false;  // the options chunk sets it again
    if (!Object_Prepare()) return false;
    Object_BuildEventLists();
    return true;
  }
  CGameInstance* Make(const char* object, float x = 0, float y = 0) {
    return Room_Running()->CreateInstance(Object_Find(object), x, y);
  }
};

// An event whose code records n.
inline std::string NoteEvent(const std::string& event, int n) {
  return "  event " + event + "\n    push.i " + std::to_string(n) +
         "\n    conv.i.v\n    call.i test_note 1\n    popz.v\n  end\n";
}
