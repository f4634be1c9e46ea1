// The frame loop through the vantor binary: the order of a room's start, the
// phases of a step, alarms, room changes requested mid-step, restart, the end
// of a run, the headless exit, a fatal error's end and the global built-in
// variables.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "run_vantor.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

std::string Print(const std::string& text) {
  return "    push.s \"" + text + "\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n";
}
std::string PrintVariable(const std::string& variable) {
  return "    push.v " + variable + "\n    call.i show_debug_message 1\n    popz.v\n";
}
std::string Event(const std::string& name, const std::string& body) { return "  event " + name + "\n" + body + "  end\n"; }
std::string Level(int level) { return "format " + std::to_string(level) + "\n"; }

TEST(Frame, RoomStartRunsItsEventsAndCodesInOrder) {
  const std::string game =
      "object a\n" + Event("precreate", Print("a precreate")) + Event("create", Print("a create")) +
      Event("other 2", Print("a game start")) + Event("other 4", Print("a room start")) +
      Event("other 5", Print("a room end")) + Event("other 3", Print("a game end")) +
      "end\n"
      "room r0\n"
      "  instance a 0 0\n"
      "  instance_code\n" + Print("a code") + "  end\n"
      "  creation_code\n" + Print("room code") + "  end\n"
      "end\n";
  for (int level : {17, 14, 9}) {
    SCOPED_TRACE(level);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(Level(level) + game), {}, 1);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "a precreate\na create\na code\na game start\nroom code\na room start\n"
              "a room end\na game end\n");
  }
}

TEST(Frame, HeadlessRunsEndAfterTheFirstRoomCreationCode) {
  const std::string game = "object a\n" + Event("create", Print("a create")) +
                           Event("other 4", Print("a room start")) +
                           "end\nroom r0\n  instance a 0 0\n  creation_code\n" + Print("room code") + "  end\nend\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(game), {"-headless"}, 5);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "a create\nroom code\n");
}

// alarm[0] = 1 fires on the next alarm pass; alarm[1] = 0 never fires. The
// instance starts outside the room (no sprite: its position decides).
const std::string kPhases =
    "object p\n" +
    Event("create", "    push.i 1\n    push.i 0\n    pop.v.i self.alarm[]\n"
                    "    push.i 0\n    push.i 1\n    pop.v.i self.alarm[]\n") +
    Event("other 7", Print("animation end")) + Event("begin_step", Print("begin step")) +
    Event("alarm 0", Print("alarm 0")) + Event("alarm 1", Print("alarm 1")) + Event("step", Print("step")) +
    Event("other 0", Print("outside room")) + Event("other 1", Print("boundary")) +
    Event("end_step", Print("end step")) +
    "end\n"
    "room r0\n  instance p -10 5\nend\n";

TEST(Frame, AStepRunsItsPhasesInOrder) {
  for (int level : {17, 14}) {
    SCOPED_TRACE(level);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(Level(level) + kPhases), {}, 3);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "animation end\nbegin step\nalarm 0\nstep\noutside room\nboundary\nend step\n"
              "animation end\nbegin step\nstep\nboundary\nend step\n"
              "animation end\nbegin step\nstep\nboundary\nend step\n");
  }
}

// A room change asked for in Begin Step stops the step: neither the step nor
// the end step of that step run, and the next room starts before the next frame.
TEST(Frame, ARoomChangeMidStepStopsTheStep) {
  const std::string game =
      "object a\n" + Event("begin_step", Print("a begin step") + "    push.i 1\n    pop.v.i self.room\n") +
      Event("step", Print("a step")) + Event("end_step", Print("a end step")) +
      Event("other 5", Print("a room end")) +
      "end\n"
      "object b\n" +
      Event("other 4", Print("b room start") + PrintVariable("self.room")) + Event("step", Print("b step")) +
      "end\n"
      "room r0\n  instance a 0 0\nend\n"
      "room r1\n  instance b 0 0\nend\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(game), {}, 2);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "a begin step\na room end\nb room start\n1\nb step\n");
}

TEST(Frame, RestartStartsTheGameAgainInTheSameRun) {
  const std::string game =
      "global_init\n    push.i 0\n    pop.v.i global.steps\nend\n"
      "object c\n" +
      Event("create", Print("create")) + Event("other 2", Print("game start")) +
      Event("other 3", Print("game end")) +
      Event("step", Print("step") +
                        "    push.v global.steps\n    push.i 1\n    add.i.v\n    pop.v.v global.steps\n"
                        "    push.v global.steps\n    push.i 2\n    cmp.i.v eq\n    bf done\n"
                        "    call.i game_restart 0\n    popz.v\n  done:\n") +
      "end\n"
      "room r0\n  instance c 0 0\nend\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(game), {}, 3);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "create\ngame start\nstep\nstep\ngame end\ncreate\ngame start\nstep\ngame end\n");
}

TEST(Frame, AMissingRoomEndsTheRun) {
  const std::string game = "object a\n" + Event("step", Print("step") + "    push.i 99\n    pop.v.i self.room\n") +
                           "end\nroom r0\n  instance a 0 0\nend\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(game), {}, 5);
  EXPECT_EQ(run.status, 1);
  // The step ran once; the fatal report follows it.
  EXPECT_EQ(run.out.rfind("step\n", 0), 0u) << run.out;
  EXPECT_EQ(run.out.find("step\n", 1), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("Unexisting room number: 99"), std::string::npos) << run.err;
}

// User event 0 performs itself: the nesting limit stops it with a fatal
// error. Whatever the game does next, the run ends there with status 1.
TEST(Frame, RunawayEventNestingEndsTheRunAsAFailure) {
  const std::string recurse = "    push.i 0\n    conv.i.v\n    call.i event_user 1\n    popz.v\n";
  const std::string user = Event("other 10", recurse);
  struct SCase {
    const char* name;
    std::string game;
    std::string out;
  };
  const SCase cases[] = {
      // Headless runs stop after the first room's creation code.
      {"in a create event, before the room code",
       "object a\n" + Event("create", recurse) + user + "end\nroom r0\n  instance a 0 0\n  creation_code\n" +
           Print("room code") + "  end\nend\n",
       "room code\n"},
      {"in a room end event, while the rooms change",
       "object a\n" + Event("step", Print("step") + "    call.i room_goto_next 0\n    popz.v\n") +
           Event("other 5", recurse) + user + "end\nroom r0\n  instance a 0 0\nend\nroom r1\n  instance a 0 0\nend\n",
       "step\n"},
      {"followed by a room change",
       "object a\n" + Event("step", Print("step") + recurse + "    call.i room_goto_next 0\n    popz.v\n") + user +
           "end\nroom r0\n  instance a 0 0\nend\nroom r1\n  instance a 0 0\nend\n",
       "step\n"},
      {"followed by a restart",
       "object a\n" + Event("step", Print("step") + recurse + "    call.i game_restart 0\n    popz.v\n") + user +
           "end\nroom r0\n  instance a 0 0\nend\n",
       "step\n"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(c.game), {"-headless"}, 4);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find("FATAL ERROR in"), std::string::npos) << run.err.substr(0, 500);
    EXPECT_NE(run.err.find("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"),
              std::string::npos);
  }
}

// Persistent instances follow the player from room to room; a persistent
// room keeps its instances and runs no creation events when it is revisited.
TEST(Frame, PersistentRoomsAndInstancesAreKept) {
  const std::string game =
      "global_init\n    push.i 0\n    pop.v.i global.visits\nend\n"
      "object hero persistent 1\n" +
      Event("create", Print("hero create")) + Event("other 4", Print("hero room start") + PrintVariable("self.room")) +
      Event("step",
            "    push.v global.visits\n    push.i 1\n    add.i.v\n    pop.v.v global.visits\n"
            "    push.v global.visits\n    push.i 1\n    cmp.i.v eq\n    bf second\n"
            "    push.i 1\n    pop.v.i self.room\n    b done\n"
            "  second:\n    push.v global.visits\n    push.i 2\n    cmp.i.v eq\n    bf done\n"
            "    push.i 0\n    pop.v.i self.room\n  done:\n") +
      "end\n"
      "object rock\n" + Event("create", Print("rock create")) + "end\n"
      "room home persistent 1\n  instance hero 0 0\n  instance rock 0 0\nend\n"
      "room away\nend\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(game), {}, 3);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "hero create\nrock create\nhero room start\n0\n"
            "hero room start\n1\n"
            "hero room start\n0\n");
}

// A looping timeline with moments at 0 and 1: moment 0 in the first step,
// moment 1 in the second, whose position 2 then wraps to 0 in that step.
TEST(Frame, TimelinesRunTheirMomentsStepByStep) {
  const std::string game =
      "timeline t\n  moment 0\n" + Print("moment 0") + "  end\n  moment 1\n" + Print("moment 1") + "  end\nend\n" +
      "object a\n" +
      Event("create", "    push.i 0\n    pop.v.i self.timeline_index\n    push.i 1\n    pop.v.i self.timeline_loop\n"
                      "    push.i 1\n    pop.v.i self.timeline_running\n") +
      Event("step", PrintVariable("self.timeline_position")) + "end\nroom r0\n  instance a 0 0\nend\n";
  for (int level : {17, 14}) {
    SCOPED_TRACE(level);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(Level(level) + game), {}, 3);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "moment 0\n1\nmoment 1\n0\nmoment 0\n1\n");
  }
}

// The timeline variables written and read back through each way code may
// reach them: integer and double constants, a value from a local, a compound
// add, in our shapes and other compilers' and in the old opcodes; an instance
// that never set them reads the defaults.
TEST(Frame, TimelineVariablesReadAndWriteInEveryEncoding) {
  struct SCase {
    const char* variable;
    const char* value;  // written as it stands
    bool integer;       // also written as an integer constant
    const char* read;   // what reads back
  };
  const SCase cases[] = {
      {"timeline_index", "3", true, "3"},       {"timeline_index", "2.6", false, "3"},
      {"timeline_index", "-1", true, "-1"},     {"timeline_position", "7.25", false, "7.25"},
      {"timeline_position", "4", true, "4"},    {"timeline_speed", "-0.5", false, "-0.50"},
      {"timeline_speed", "0", true, "0"},       {"timeline_running", "0.6", false, "1"},
      {"timeline_running", "-2", true, "0"},    {"timeline_loop", "2", true, "1"},
      {"timeline_loop", "0.4", false, "0"},
  };
  const char* const variables[] = {"timeline_index", "timeline_position", "timeline_speed", "timeline_running",
                                   "timeline_loop"};
  const std::pair<int, const char*> encodings[] = {{17, "ours"}, {17, "other"}, {14, "ours"}};
  for (const auto& [level, shapes] : encodings) {
    SCOPED_TRACE(std::to_string(level) + " " + shapes);
    std::string code, expected;
    auto read = [&](const std::string& variable, const std::string& value) {
      code += PrintVariable("self." + variable);
      expected += value + "\n";
    };
    // The defaults.
    const char* const defaults[] = {"-1", "0", "1", "0", "0"};
    for (int v = 0; v < 5; ++v) read(variables[v], defaults[v]);
    for (const SCase& c : cases) {
      const std::string name = c.variable;
      code += "    push.d " + std::string(c.value) + "\n    pop.v.d self." + name + "\n";
      read(name, c.read);
      code += "    push.d " + std::string(c.value) + "\n    pop.v.d local.t\n    push.v local.t\n    pop.v.v self." +
              name + "\n";
      read(name, c.read);
      if (c.integer) {
        code += "    push.i " + std::string(c.value) + "\n    pop.v.i self." + name + "\n";
        read(name, c.read);
      }
    }
    // A compound add reads and writes the same field: 7.25 + 1.5.
    code += "    push.d 7.25\n    pop.v.d self.timeline_position\n    push.v self.timeline_position\n"
            "    push.d 1.5\n    add.d.v\n    pop.v.v self.timeline_position\n";
    read("timeline_position", "8.75");
    const std::string game = "object a\n  event create\n    .locals 1\n" + code +
                             "  end\nend\nroom r0\n  instance a 0 0\nend\n";
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(Level(level) + "shapes " + shapes + "\n" + game), {}, 1);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
  }
}

// Views set up from a script: an instance outside view 0 gets Outside View 0
// every step; one inside gets nothing; without a sprite or mask neither gets
// Boundary View.
TEST(Frame, ViewEventsFollowTheViewsOfTheRoom) {
  const std::string setup =
      "    push.i 1\n    pop.v.i self.view_enabled\n"
      "    push.i 1\n    push.i 0\n    pop.v.i self.view_visible[]\n"
      "    push.i 100\n    push.i 0\n    pop.v.i self.view_wview[]\n"
      "    push.i 100\n    push.i 0\n    pop.v.i self.view_hview[]\n";
  const std::string game = "object watcher\n" + Event("create", setup) + "end\n" + "object walker\n" +
                           Event("other 40", Print("outside view") + PrintVariable("self.x")) +
                           Event("other 50", Print("boundary view")) +
                           "end\nroom r0\n  instance watcher 0 0\n  instance walker 200 50\n"
                           "  instance walker 50 50\nend\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(game), {}, 2);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "outside view\n200\noutside view\n200\n");
}

// Global built-in variables read and written from a script: each case sets
// (when it has a setter line) and prints the value read back.
TEST(Frame, GlobalBuiltInVariables) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"    push.i 5\n    pop.v.i self.score\n" + PrintVariable("self.score"), "5"},
      {PrintVariable("self.lives"), "-1"},
      {"    push.i 1\n    pop.v.i self.lives\n    push.d 0.5\n    pop.v.d self.lives\n" + PrintVariable("self.lives"),
       "no more lives\n0"},
      {"    push.i 10\n    pop.v.i self.health\n    push.i 0\n    pop.v.i self.health\n    push.i 0\n"
       "    pop.v.i self.health\n" + PrintVariable("self.health"),
       "no more health\n0"},
      {PrintVariable("self.room") + PrintVariable("self.room_first") + PrintVariable("self.room_last"), "0\n0\n1"},
      {"    push.i 3\n    pop.v.i self.transition_kind\n" + PrintVariable("self.transition_kind"),
       "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n0"},
      {PrintVariable("self.instance_count"), "1"},
      {"    push.i 0\n    push.v self.instance_id[]\n    push.v self.id\n    cmp.v.v eq\n    conv.b.v\n    call.i show_debug_message 1\n"
       "    popz.v\n",
       "1"},
      {"    push.i 1\n    push.v self.instance_id[]\n    call.i show_debug_message 1\n    popz.v\n", "-4"},
      {"    push.i 300\n    pop.v.i self.room_width\n" + PrintVariable("self.room_width") +
           PrintVariable("self.room_height"),
       "300\n200"},
      {PrintVariable("self.room_speed") + "    push.i 45\n    pop.v.i self.room_speed\n" +
           PrintVariable("self.room_speed"),
       "60\n45"},  // version-2 content: the game speed
      {"    push.s \"Hall\"\n    pop.v.s self.room_caption\n" + PrintVariable("self.room_caption"), "Hall"},
      {"    push.i 7\n    push.i 9\n    pop.v.i self.background_x[]\n    push.i 0\n    push.v self.background_x[]\n"
       "    call.i show_debug_message 1\n    popz.v\n",
       "7"},
      {"    push.i 2\n    push.i 3\n    pop.v.i self.view_xport[]\n    push.i 3\n    push.v self.view_xport[]\n"
       "    call.i show_debug_message 1\n    popz.v\n",
       "2"},
      {PrintVariable("self.game_guid") + PrintVariable("self.secure_mode") + PrintVariable("self.game_id") +
           PrintVariable("self.game_project_name"),
       "\n0\n77\nFrames"},
      {PrintVariable("self.event_type") + PrintVariable("self.event_number"), "0\n0"},
      {"    push.s \"boom\"\n    pop.v.s self.error_last\n" + PrintVariable("self.error_last") +
           PrintVariable("self.error_occurred"),
       "boom\n0"},
      {"    push.i 7\n    pop.v.i self.keyboard_key\n" + PrintVariable("self.keyboard_key"), "7"},
      {PrintVariable("self.font_texture_page_size"), "1024"},
  };
  std::string body, expected;
  for (const auto& [code, printed] : cases) {
    body += code;
    expected += printed + "\n";
  }
  const std::string game = "project Frames\ngame_id 77\nobject g\n" + Event("create", body) +
                           Event("other 6", Print("no more lives")) + Event("other 9", Print("no more health")) +
                           "end\nroom r0 width 640 height 200\n  instance g 0 0\nend\nroom r1\nend\n";
  for (int level : {17, 14}) {
    SCOPED_TRACE(level);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(Level(level) + game), {}, 0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
  }
}

// Reading an unset variable of self names the instance's object, not its id.
TEST(Frame, AnUnsetVariableOfSelfNamesItsObject) {
  const std::string game = "object obj_hero\n" + Event("create", PrintVariable("self.nosuch")) +
                           "end\nroom r0\n  instance obj_hero 0 0\nend\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(game), {}, 1);
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.err.find("Variable obj_hero.nosuch("), std::string::npos) << run.err;
}

TEST(Frame, AMissingGameNamesThePathFirst) {
  CTempFolder folder;
  SRunResult run = RunVantor(folder, {folder.File("nothing-here")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
            "vantor: cannot find the game " + folder.File("nothing-here") + ": no such file or folder");
  // A folder without a game: one message, status 1, and the runner never starts.
  SRunResult empty = RunVantor(folder, {folder.Path()});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err,
            "vantor: the folder " + folder.Path() + " holds no game: " + folder.Path() + "/games/game.ios is missing\n");
  EXPECT_EQ(empty.out, "");
}

TEST(Frame, EachGameHasItsOwnSaveArea) {
  CTempFolder folder;
  const std::string save = "    call.i ds_map_create 0\n    pop.v.v self.m\n    push.s \"out.txt\"\n    conv.s.v\n"
                           "    push.v self.m\n    call.i ds_map_secure_save 2\n    popz.v\n";
  const std::string body = "object w\n" + Event("create", save) + "end\nroom r0\n  instance w 0 0\nend\n";
  for (const char* name : {"One", "Two"}) {
    const std::string bundle = folder.File(name);
    WriteBytes(bundle + "/games/game.ios", Game("project " + std::string(name) + "\ngame_id 5\n" + body));
    setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
    SRunResult run = RunVantor(folder, {"--max-frames", "1", "--no-frame-limit", bundle});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(folder.File("data/vantor/" + std::string(name) + "-5/out.txt"))) << run.out;
  }
  unsetenv("XDG_DATA_HOME");
}

}  // namespace

namespace {

// The demo game plays through its rooms by itself and ends with status 0.
TEST(Frame, TheDemoPlaysToItsEnd) {
  CTempFolder folder;
  // The demo's sound files are named relative to its folder, as vgame reads them.
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(std::string(VANTOR_SOURCE_DIR) + "/examples/demo");
  const std::vector<uint8_t> demo = Game(ReadText("game.txt"));
  std::filesystem::current_path(working);
  WriteBytes(folder.File("demo/games/game.ios"), demo);
  SRunResult run =
      RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "3000", "--no-frame-limit",
                         folder.File("demo"), "-headless"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"Hello from the Vantor demo", "Stage 1: the guide enters room 0",
                               "The stone falls out of the room.", "A bat wakes up in the cave.",
                               "Stage 2: the guide enters room 1", "The kettle goes on.", "The cups are washed.",
                               "The lamp goes out.", "Stage 4: the guide enters room 1",
                               "The guide is home after 4 stages. The demo is over."},
                              missing))
      << missing << "\n" << run.out;
  EXPECT_EQ(run.out.find("A bat wakes up", run.out.find("Stage 3")), std::string::npos);
}

}  // namespace

}  }  // namespace
