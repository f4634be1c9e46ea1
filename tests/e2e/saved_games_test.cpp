// Saved games through the vantor binary: a game saved, changed, loaded at
// the next step and saved again writes the same bytes; a damaged or foreign
// saved game is refused and the game runs on unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// One call: arguments are pushed last first; the result goes to a variable or is dropped.
std::string Call(const std::string& name, const std::vector<std::string>& args, const std::string& into = "") {
  std::string code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    const std::string& a = *it;
    if (a.front() == '"') code += "    push.s " + a + "\n    conv.s.v\n";
    else if (a.rfind("global.", 0) == 0 || a.rfind("self.", 0) == 0) code += "    push.v " + a + "\n";
    else code += "    push.d " + a + "\n    conv.d.v\n";
  }
  code += "    call.i " + name + " " + std::to_string(args.size()) + "\n";
  code += into.empty() ? "    popz.v\n" : "    pop.v.v " + into + "\n";
  return code;
}

std::string Print(const std::string& variable) { return Call("show_debug_message", {variable}); }

std::string SetText(const std::string& variable, const std::string& text) {
  return "    push.s \"" + text + "\"\n    pop.v.s " + variable + "\n";
}

std::string SetNumber(const std::string& variable, int n) {
  return "    push.i " + std::to_string(n) + "\n    pop.v.i " + variable + "\n";
}

// Branches to label unless the list global.l holds n entries. The list is
// not part of a saved game, so it counts the steps across loads.
std::string UnlessStep(int n, const std::string& label) {
  return "    push.v global.l\n    call.i ds_list_size 1\n    push.i " +
         std::to_string(n) + "\n    cmp.i.v eq\n    bf " + label + "\n" + Call("ds_list_add", {"global.l", "1"});
}

std::string GameWithStep(const std::string& step) {
  return "game_id 4242\n"
         "global_init\n" +
         Call("ds_list_create", {}, "global.l") + SetText("global.g", "start") + "  end\n" +
         "object ctl\n"
         "  event create\n" +
         SetNumber("self.image_speed", 0) + SetNumber("self.v", 1) +
         "  end\n"
         "  event step\n" +
         step +
         "  end\n"
         "end\n"
         "room r0\n"
         "  instance ctl 10 20\n"
         "end\n";
}

TEST(SavedGames, SavedLoadedAtTheNextStepAndSavedAgainGivesTheSameBytes) {
  const std::string step = UnlessStep(0, "second") + SetText("global.g", "saved") + SetNumber("self.v", 7) +
                           Call("game_save", {"\"a.sav\""}) + SetText("global.g", "changed") +
                           SetNumber("self.v", 8) + SetNumber("self.x", 99) + Call("game_load", {"\"a.sav\""}) +
                           Print("self.x") + Print("global.g") + Print("self.v") + "    b done\n  second:\n" +
                           UnlessStep(1, "done") + Print("self.x") + Print("global.g") + Print("self.v") +
                           Call("game_save", {"\"b.sav\""}) + "  done:\n";
  // Version-2 content (instances on layers) and older content, new and old code layouts.
  for (const char* header : {"format 17\nmajor 2\n", "format 17\nmajor 1\n", "format 14\nmajor 2\n"}) {
    SCOPED_TRACE(header);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(header + GameWithStep(step)), {}, 3);
    EXPECT_EQ(run.status, 0) << run.err;
    // The load waits for the next step; then the saved state is back.
    EXPECT_EQ(run.out, "99\nchanged\n8\n10\nsaved\n7\n") << run.err;
    const std::string first = ReadText(folder.File("save/a.sav"));
    const std::string second = ReadText(folder.File("save/b.sav"));
    EXPECT_GT(first.size(), 100u);
    EXPECT_EQ(first, second);
  }
}

// Alarms and path settings live in a record an instance makes at their first
// use: a save holds them and a load brings them back over later changes.
TEST(SavedGames, AlarmsAndPathSettingsComeBackWithTheLoad) {
  const std::string set = Call("alarm_set", {"2", "40"}) + SetNumber("self.path_scale", 3) +
                          SetNumber("self.path_endaction", 2);
  const std::string change = Call("alarm_set", {"2", "5"}) + SetNumber("self.path_scale", 1) +
                             SetNumber("self.path_endaction", 0);
  const std::string show = Call("alarm_get", {"2"}, "global.a") + Print("global.a") + Print("self.path_scale") +
                           Print("self.path_endaction");
  const std::string step = UnlessStep(0, "second") + set + Call("game_save", {"\"a.sav\""}) + change +
                           Call("game_load", {"\"a.sav\""}) + show + "    b done\n  second:\n" +
                           UnlessStep(1, "done") + show + "  done:\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(GameWithStep(step)), {}, 3);
  EXPECT_EQ(run.status, 0) << run.err;
  // The load waits for the next step (ctl has no alarm 2 event: nothing counts the alarm down).
  EXPECT_EQ(run.out, "5\n1\n0\n40\n3\n2\n") << run.err;
}

TEST(SavedGames, ADamagedOrForeignSaveIsRefusedAndTheGameRunsOn) {
  const std::string step = UnlessStep(0, "second") + SetText("global.g", "kept") + Call("game_load", {"\"bad.sav\""}) +
                           "    b done\n  second:\n" + UnlessStep(1, "done") + Print("global.g") + Print("self.x") +
                           "  done:\n";
  // A save of this game made by a first run, then spoiled three ways.
  CTempFolder source;
  const std::string saveStep = UnlessStep(0, "done") + Call("game_save", {"\"good.sav\""}) + "  done:\n";
  ASSERT_EQ(RunGame(source, Game(GameWithStep(saveStep)), {}, 2).status, 0);
  const std::string good = ReadText(source.File("save/good.sav"));
  ASSERT_GT(good.size(), 100u);
  std::string foreign = good;
  foreign[4] ^= 1;  // the game id
  std::string versioned = good;
  versioned[0] ^= 1;
  struct SCase {
    const char* name;
    std::string bytes;
  };
  const SCase cases[] = {{"truncated", good.substr(0, good.size() / 2)},
                         {"foreign", foreign},
                         {"other version", versioned},
                         {"empty", ""}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    WriteBytes(folder.File("save/bad.sav"), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    SRunResult run = RunGame(folder, Game(GameWithStep(step)), {}, 3);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "kept\n10\n") << run.err;
    EXPECT_NE(run.err.find("WARNING: Load game failed, "), std::string::npos) << run.err;
  }
}

// A room with a physics world, whether its settings ask for one or a script
// made it, cannot be saved: bodies, velocities and joints have no record.
TEST(SavedGames, ARoomWithAPhysicsWorldIsNotSavedSilently) {
  const struct {
    const char* name;
    std::string settings, create;
  } cases[] = {{"from the settings", " physics 1 scale 0.1", ""},
               {"made by a script", "", Call("physics_world_create", {"0.1"})},
               {"without a world", "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "format 14\nobject ctl\n  event create\n" + c.create +
                             Call("game_save", {"\"w.sav\""}) + "  end\nend\nroom r0 width 64 height 64" +
                             c.settings + "\n  instance ctl 10 20\nend\n";
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(text), {}, 2);
    const bool refused = !c.settings.empty() || !c.create.empty();
    EXPECT_EQ(run.err.find("ERROR: game_save unavailable for rooms using physics") != std::string::npos, refused)
        << run.err;
  }
}

// Runs body at step n only. The list global.l counts the steps; a saved game
// does not hold it, so the count goes on across loads.
std::string AtStep(int n, const std::string& body) {
  const std::string skip = "skip" + std::to_string(n);
  return "    push.v global.l\n    call.i ds_list_size 1\n    push.i " + std::to_string(n) + "\n    cmp.i.v eq\n    bf " +
         skip + "\n" + body + "  " + skip + ":\n";
}

// The body runs with each instance of the object as self.
std::string WithObject(int object, const std::string& tag, const std::string& body) {
  return "    push.i " + std::to_string(object) + "\n    pushenv " + tag + "_end\n" + tag + "_body:\n" + body + tag +
         "_end:\n    popenv " + tag + "_body\n";
}

// ctl (0) runs the steps; keep (1) has two instances, gone (2) and mover (3) one each.
std::string TypesGame(const std::string& steps, const std::string& ctlFlags, const std::string& goneFlags,
                      const std::string& roomFlags) {
  return "game_id 4242\n"
         "global_init\n" +
         Call("ds_list_create", {}, "global.l") + SetText("global.g", "start") + "  end\n" +
         "object ctl" + ctlFlags + "\n  event step\n" + steps + Call("ds_list_add", {"global.l", "1"}) +
         "  end\nend\n"
         "object keep\nend\n"
         "object gone" + goneFlags + "\nend\n"
         "object mover\nend\n"
         "room r0" + roomFlags + "\n  instance ctl 10 20\n  instance keep 0 0\n  instance keep 4 0\n  instance gone 8 0\n"
         "  instance mover 12 0\nend\n"
         "room r1\nend\n";
}

std::string SaveAndLoad() {
  return SetText("global.g", "saved") + Call("game_save", {"\"a.sav\""}) + SetText("global.g", "changed") +
         Call("game_load", {"\"a.sav\""});
}

// The text, then how many instances of keep, of mover and of every type the running room holds.
std::string Show() {
  return Print("global.g") + Call("instance_number", {"1"}, "global.t") + Print("global.t") +
         Call("instance_number", {"3"}, "global.t") + Print("global.t") + "    pushbltn instance_count\n" +
         "    pop.v.v global.t\n" + Print("global.t");
}

// A type deleted while instances of it live, wherever they are, leaves them
// with no type. A save holds no such instance (nothing could make it again),
// says so once, and loads; the rest comes back. Without the delete the same
// games save and load everything.
TEST(SavedGames, InstancesOfADeletedTypeAreLeftOutAndTheSaveLoads) {
  const std::string del = Call("object_delete", {"2"});
  const std::string change = WithObject(3, "wm", Call("instance_change", {"2", "0"}));
  struct SCase {
    const char* name;
    std::string steps, ctlFlags, goneFlags, roomFlags;
    std::string out;  // after the load
    int leftOut;
  };
  const SCase cases[] = {
      {"deleted, then saved in the same event", AtStep(0, del + SaveAndLoad()) + AtStep(1, Show()), "", "", "",
       "saved\n2\n1\n4\n", 1},
      {"deleted a step before the save", AtStep(0, del) + AtStep(1, SaveAndLoad()) + AtStep(2, Show()), "", "", "",
       "saved\n2\n1\n4\n", 1},
      {"control: nothing deleted", AtStep(0, SaveAndLoad()) + AtStep(1, Show()), "", "", "", "saved\n2\n1\n5\n", 0},
      {"a pending instance_change to the type, then deleted", AtStep(0, change + del + SaveAndLoad()) + AtStep(1, Show()),
       "", "", "", "saved\n2\n0\n3\n", 2},
      {"control: the instance_change without the delete", AtStep(0, change + SaveAndLoad()) + AtStep(1, Show()), "", "",
       "", "saved\n2\n0\n5\n", 0},
      {"deactivated, then deleted",
       AtStep(0, Call("instance_deactivate_object", {"2"}) + del + SaveAndLoad()) + AtStep(1, Show()), "", "", "",
       "saved\n2\n1\n4\n", 1},
      {"in a persistent room kept away",
       AtStep(0, Call("room_goto_next", {})) + AtStep(1, del + SaveAndLoad()) +
           AtStep(2, Show() + Call("room_goto_previous", {})) + AtStep(3, Show()),
       " persistent 1", "", " persistent 1", "saved\n0\n0\n1\nsaved\n2\n1\n4\n", 1},
      {"control: the persistent room kept away",
       AtStep(0, Call("room_goto_next", {})) + AtStep(1, SaveAndLoad()) +
           AtStep(2, Show() + Call("room_goto_previous", {})) + AtStep(3, Show()),
       " persistent 1", "", " persistent 1", "saved\n0\n0\n1\nsaved\n2\n1\n5\n", 0},
      {"a persistent instance carried to the next room",
       AtStep(0, Call("room_goto_next", {})) + AtStep(1, del + SaveAndLoad()) + AtStep(2, Show()), " persistent 1",
       " persistent 1", "", "saved\n0\n0\n1\n", 1},
      {"control: the persistent instance carried",
       AtStep(0, Call("room_goto_next", {})) + AtStep(1, SaveAndLoad()) + AtStep(2, Show()), " persistent 1",
       " persistent 1", "", "saved\n0\n0\n2\n", 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(TypesGame(c.steps, c.ctlFlags, c.goneFlags, c.roomFlags)), {}, 5);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << run.err;
    EXPECT_EQ(run.err.find("Load game failed"), std::string::npos) << run.err;
    const std::string note = "WARNING: game_save left out " + std::to_string(c.leftOut) + " instance";
    EXPECT_EQ(Occurrences(run.err, "left out"), c.leftOut ? 1u : 0u) << run.err;
    if (c.leftOut) {
      EXPECT_NE(run.err.find(note), std::string::npos) << run.err;
    }
  }
}

// A save holding an instance of a type made by object_add, loaded by a later
// run of the game that has not made it: the instance is left out with one
// line and the rest loads. The same save loaded after the type is made again
// brings it back.
TEST(SavedGames, ASavedInstanceOfATypeTheGameNoLongerHasIsLeftOutOnLoad) {
  const std::string make = Call("object_add", {}, "global.o") +
                           Call("instance_create_depth", {"0", "0", "0", "global.o"}) + Call("game_save", {"\"a.sav\""});
  const std::string load = SetText("global.g", "changed") + Call("game_load", {"\"a.sav\""});
  // Both games have the same global variables, or the load is refused for that.
  const std::string same = SetNumber("global.o", 0) + SetNumber("global.t", 0);
  const std::string show = Print("global.g") + "    pushbltn instance_count\n    pop.v.v global.t\n" + Print("global.t");
  struct SCase {
    const char* name;
    std::string loadStep;
    std::string out;
    bool leftOut;
  };
  const SCase cases[] = {{"the type not made", same + load, "start\n5\n", true},
                         {"control: the type made again", Call("object_add", {}, "global.o") + load, "start\n6\n", false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    const SRunResult first = RunGame(folder, Game(TypesGame(AtStep(0, same + make), "", "", "")), {}, 2);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(first.err.find("left out"), std::string::npos) << first.err;
    const SRunResult run = RunGame(folder, Game(TypesGame(AtStep(0, c.loadStep) + AtStep(1, show), "", "", "")), {}, 3);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << run.err;
    EXPECT_EQ(run.err.find("Load game failed"), std::string::npos) << run.err;
    EXPECT_EQ(Occurrences(run.err, "left out"), c.leftOut ? 1u : 0u) << run.err;
    if (c.leftOut) {
      EXPECT_NE(run.err.find("WARNING: game_load left out 1 saved instance"), std::string::npos) << run.err;
    }
  }
}

}  }  // namespace
