// object_delete of an object type while code of it runs: its own event, a
// child's event that inherits it, a with block, a script or another object's
// event called from it, an alarm, a step, a timeline's moment. The type
// leaves the table at once (object_exists answers 0, its events are no
// longer dispatched) and the code that runs goes on to its end; the type's
// memory goes once no code runs. A type none of whose code runs goes the
// same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"
#include "table_rows.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Show(const std::string& text) { return Drop(Call("show_debug_message", {Str(text)})); }
std::string ShowValue(const std::string& label, const std::string& value) {
  return Drop(Call("show_debug_message", {Str(label + " ") + Call("string", {value}) + "    add.v.v\n"}));
}
std::string Delete(int index) { return Drop(Call("object_delete", {Num(index)})); }
std::string Exists(int index) { return ShowValue("exists", Call("object_exists", {Num(index)})); }
std::string Event(const std::string& name, const std::string& code) { return "  event " + name + "\n" + code + "  end\n"; }
// The body runs with each instance of the object as self.
std::string With(int object, const std::string& body) {
  return "    push.i " + std::to_string(object) + "\n    pushenv with_end\nwith_body:\n" + body +
         "with_end:\n    popenv with_body\n";
}

struct SCase {
  const char* name;
  std::string game;
  std::vector<std::string> lines;   // in this order
  std::vector<std::string> absent;  // never shown
};

TEST(ObjectDelete, AnObjectWhoseCodeRunsGoesWhenItEnds) {
  const std::string room = "room r\n  instance a 0 0\nend\n";
  const std::vector<SCase> cases = {
      {"another object none of whose code runs",
       "object b\n" + Event("create", Show("b create")) + Event("step", Show("b step")) + "end\nobject a\n" +
           Event("create", ShowValue("deleted", Call("object_delete", {Num(0)})) + Exists(0) + Exists(1)) +
           "end\nroom r\n  instance b 0 0\n  instance a 0 0\nend\n",
       {"b create", "deleted 1", "exists 0", "exists 1"},
       {"b step"}},
      {"its own create event",
       "object a\n" + Event("create", Show("before") + Delete(0) + Show("after") + Exists(0)) +
           Event("step", Show("a step")) + "end\n" + room,
       {"before", "after", "exists 0"},
       {"a step"}},
      {"its own create event, no argument",
       "object a\n" + Event("create", Drop(Call("object_delete")) + Show("after") + Exists(0)) + "end\n" + room,
       {"after", "exists 0"},
       {}},
      {"a parent's event called by event_inherited",
       "object p\n" + Event("create", Show("parent before") + Delete(0) + Show("parent after")) +
           "end\nobject a parent p\n" + Event("create", Drop(Call("event_inherited")) + Show("child after") + Exists(0)) +
           "end\n" + room,
       {"parent before", "parent after", "child after", "exists 0"},
       {}},
      {"a parent's event a child inherits",
       "object p\n" + Event("create", Delete(0) + Show("inherited after")) + "end\nobject a parent p\nend\n" + room,
       {"inherited after"},
       {}},
      {"a with block",
       "object a\n" + Event("create", With(0, Delete(0) + Show("in with")) + Show("after with")) + "end\n" + room,
       {"in with", "after with"},
       {}},
      {"a script called from the event",
       "script kill\n" + Delete(0) + Show("in script") + Num(0) + "    ret.v\nend\nobject a\n" +
           Event("create", Drop(Call("kill")) + Show("after script")) + "end\n" + room,
       {"in script", "after script"},
       {}},
      {"another object's create called from the event",
       "object a\n" + Event("create", Drop(Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(1)})) + Show("a after")) +
           "end\nobject b\n" + Event("create", Delete(0) + Show("b after") + Exists(0)) + "end\n" + room,
       {"b after", "exists 0", "a after"},
       {}},
      {"an alarm",
       "object a\n" + Event("create", "    push.i 1\n    push.i 0\n    pop.v.i self.alarm[]\n") +
           Event("alarm 0", Delete(0) + Show("alarm after") + Exists(0)) + Event("step", Show("a step")) + "end\n" +
           room,
       {"alarm after", "exists 0"},
       {"a step"}},
      {"a step event", "object a\n" + Event("step", Delete(0) + Show("step after") + Exists(0)) + "end\n" + room,
       {"step after", "exists 0"},
       {}},
      {"a timeline's moment",
       "timeline t\n  moment 0\n" + Delete(0) + Show("moment after") + "  end\nend\nobject a\n" +
           Event("create", "    push.i 0\n    pop.v.i self.timeline_index\n    push.i 1\n    pop.v.i self.timeline_running\n") +
           "end\n" + room,
       {"moment after"},
       {}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(c.game), {}, 3);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out, c.lines, missing)) << "missing " << missing << " in\n" << run.out;
    for (const std::string& line : c.absent) EXPECT_EQ(Occurrences(run.out, line), 0u) << line << "\n" << run.out;
    // Each line once: nothing ran twice, no event of the deleted type ran again.
    for (const std::string& line : c.lines) EXPECT_EQ(Occurrences(run.out, line + "\n"), 1u) << line;
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err.substr(0, 3000);
  }
}

}  }  // namespace

namespace { namespace VANTOR_UNITY_ID {

// A type deleted while instances of it live, and while it is the parent of
// another type. Its instances stay with their object index and no type: no
// events of it, no type lists (instance_number, with, collisions by object),
// no name; the child keeps its own events but its chain ends at the missing
// index. Then the game goes on doing with them what games do.
std::string Line(const std::string& text) { return Drop(Call("show_debug_message", {Str(text)})); }
std::string WithValue(const std::string& target, const std::string& tag, const std::string& body) {
  return target + "    pushenv " + tag + "_end\n" + tag + "_body:\n" + body + tag + "_end:\n    popenv " + tag + "_body\n";
}
std::string At(int frame, const std::string& body) {
  const std::string skip = "skip" + std::to_string(frame);
  return "    push.v global.n\n    push.i " + std::to_string(frame) + "\n    cmp.i.v eq\n    bf " + skip + "\n" + body +
         "  " + skip + ":\n";
}
// The types and rooms of one case, a family of its own in a game of
// several (RunDeleteCases): p at base, a at base + 1, k at base + 2, c at
// base + 3, their names ending in n, the case's two rooms from index room
// on. An index is printed less base.
struct SFamily {
  std::string n;
  int base = 0;
  int room = 0;
  std::string name;   // the case's
  bool last = false;  // the game's last case
  std::string Type(int k) const { return Num(base + k); }
  std::string Index() const { return Var("self.object_index") + Num(base) + "    sub.v.v\n"; }
};
// Once: a restarted game runs the create event again.
std::string DeleteA(const SFamily& f) {
  return Call("object_exists", {f.Type(1)}) + "    conv.v.b\n    bf gone\n" + Drop(Call("object_delete", {f.Type(1)})) +
         Line("deleted") + "  gone:\n";
}
// What the controller reads every step.
std::string Probe(const SFamily& f) {
  return Print({Str("frame"), Var("global.n"), Call("instance_number", {f.Type(0)}), Call("instance_number", {f.Type(1)}),
                Call("instance_number", {f.Type(2)}), Call("instance_exists", {Var("global.ai")}),
                Call("place_meeting", {Num(0), Num(0), f.Type(1)}), Call("object_is_ancestor", {f.Type(2), f.Type(0)})}) +
         WithValue(Var("global.ai") + "    conv.v.i\n", "wa",
                   Print({Str("ai"), f.Index(), Call("object_get_name", {Var("self.object_index")})})) +
         WithValue(Var("global.ki") + "    conv.v.i\n", "wk",
                   Print({Str("ki"), f.Index(), Call("object_get_name", {Var("self.object_index")})})) +
         WithValue(f.Type(0) + "    conv.v.i\n", "wp", Print({Str("in p"), f.Index()})) +
         WithValue(f.Type(1) + "    conv.v.i\n", "wd", Line("in a"));
}
// The rooms r and r2 of a case.
std::string Rooms(const SFamily& f, bool persistent) {
  return "room r" + f.n + (persistent ? " persistent 1" : "") + "\n  instance p" + f.n + " 0 0\n  instance a" + f.n +
         " 0 0\n  instance k" + f.n + " 0 0\n  instance c" + f.n + " 0 0\nend\nroom r2" + f.n + "\nend\n";
}

// A case's types and rooms (its room r kept when persistent). a is not
// drawn unless asked for, so each later reader of its type is met first
// somewhere. c prints the case's name when it is made, and then, but in
// the last case of a game, after the frames of a case (global.n counts
// them) c deletes the family, goes, and the game goes on in the next
// case's room.
std::string InstanceGame(const SFamily& f, const std::string& createDelete, const std::string& steps,
                         bool persistent = false, const std::string& aVisible = "0") {
  const std::string next =
      "    push.v global.n\n    push.i 7\n    cmp.i.v eq\n    bf case_on\n    push.i 0\n    pop.v.i global.n\n" +
      [&] {
        std::string gone;
        for (int k = 0; k < 4; ++k)
          gone += Call("object_exists", {f.Type(k)}) + "    conv.v.b\n    bf kept" + std::to_string(k) + "\n" +
                  Drop(Call("object_delete", {f.Type(k)})) + "  kept" + std::to_string(k) + ":\n";
        return gone;
      }() +
      Drop(Call("instance_destroy")) + Drop(Call("room_goto", {Num(f.room + 2)})) + "  case_on:\n";
  return "object p" + f.n + "\n" + EventOf("step", Line("p step")) + "end\n"
         "object a" + f.n + " sprite 0 visible " + aVisible + " parent p" + f.n + "\n" + EventOf("step", Line("a step")) +
         EventOf("draw", Line("a draw")) + EventOf("destroy", Line("a destroy")) +
         EventOf("collision c" + f.n, Line("a meets c")) + "end\n"
         "object k" + f.n + " sprite 0 parent a" + f.n + "\n" + EventOf("step", Line("k step")) + "end\n"
         "object c" + f.n + " sprite 0 persistent 1\n" +
         EventOf("create", Line(f.name) + Store("global.ai", Call("instance_find", {f.Type(1), Num(0)})) +
                               Store("global.ki", Call("instance_find", {f.Type(2), Num(0)})) + createDelete) +
         EventOf("step", "    push.v global.n\n    push.i 1\n    add.i.v\n    pop.v.v global.n\n" + Probe(f) + steps +
                             (f.last ? "" : next)) +
         EventOf("collision a" + f.n, Line("c meets a")) + "end\n" + Rooms(f, persistent);
}

struct SFamilyCase {
  const char* name;
  // The case's types and rooms (InstanceGame).
  std::function<std::string(const SFamily& f)> game;
  // Its lines in this order and those never shown, by the end of its names.
  std::function<std::vector<std::string>(const std::string& n)> lines, absent;
};

// Runs the cases as one game, a family each (the families declared last
// case first, so that the running case's family is the last of every list
// the types keep), seven frames a case: each ends well, prints its lines in
// order and none of its absent ones, and none of gone after "deleted".
void RunDeleteCases(const std::vector<SFamilyCase>& cases, const std::vector<std::string>& gone) {
  const std::vector<std::string> names = RowNames(cases);
  constexpr int kFrames = 7, kTypes = 4;
  ExpectEachRowInOneRun(
      names,
      [&](const std::vector<size_t>& rows) {
        std::string types, rooms;
        for (size_t k = rows.size(); k-- > 0;) {
          const SFamily f{std::to_string(rows[k]), int(rows.size() - 1 - k) * kTypes, 2 * int(k), names[rows[k]],
                          k + 1 == rows.size()};
          const std::string text = cases[rows[k]].game(f);
          const size_t at = text.find("\nroom r" + f.n) + 1;
          types += text.substr(0, at);
          rooms = text.substr(at) + rooms;
        }
        CTempFolder folder;
        return RunGame(folder, Game("global_init\n    push.i 0\n    pop.v.i global.n\nend\nsprite s size 8 8\n" +
                                    types + rooms),
                       {}, kFrames * int(rows.size()));
      },
      [&](size_t row, const std::string& out, const SRunResult&) {
        const std::string n = std::to_string(row);
        std::string missing;
        EXPECT_TRUE(HasLinesInOrder(out, cases[row].lines(n), missing)) << "missing " << missing << " in\n" << out;
        for (const std::string& line : cases[row].absent(n)) EXPECT_EQ(Occurrences(out, line), 0u) << line << "\n" << out;
        const std::string after = out.substr(std::min(out.size(), out.find("deleted\n")));
        for (const std::string& line : gone) EXPECT_EQ(Occurrences(after, line), 0u) << line << "\n" << out;
      },
      [](const SRunResult& run) {
        EXPECT_EQ(run.status, 0) << run.err.substr(0, 4000);
        EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err.substr(0, 4000);
        return run.status == 0 && run.err.find("ERROR") == std::string::npos;
      });
}

// Lines that name no type.
std::function<std::vector<std::string>(const std::string&)> Lines(const std::vector<std::string>& lines) {
  return [lines](const std::string&) { return lines; };
}
std::string WithAi(const std::string& body) { return WithValue(Var("global.ai") + "    conv.v.i\n", "wx", body); }

// The cases run as two games: a restart starts the game's first room again,
// so that case is a game of its own; the save and the load end the other
// (the load takes the frame count back).
TEST(ObjectDelete, InstancesOfADeletedTypeStayWithoutIt) {
  const std::string kept = "frame 3 1 0 1 1 0 0";  // p alone under p, a type-less instance, k unrelated to p
  using F = const SFamily&;
  const std::vector<SFamilyCase> cases = {
      {"the game goes on, drawn", [](F f) { return InstanceGame(f, DeleteA(f), "", false, "1"); },
       Lines({"deleted", kept, "ai 1 <undefined>"}), Lines({})},
      {"the game goes on", [](F f) { return InstanceGame(f, DeleteA(f), ""); },
       [&](const std::string& n) {
         return std::vector<std::string>{"deleted", kept, "ai 1 <undefined>", "ki 2 k" + n, "in p 0", "k step", "p step"};
       },
       Lines({})},
      {"the instance is destroyed",
       [](F f) {
         return InstanceGame(f, DeleteA(f), At(2, WithAi(Drop(Call("instance_destroy")))));
       },
       Lines({"deleted", "frame 2 1 0 1 1 0 0", "frame 3 1 0 1 0 0 0"}), Lines({})},
      {"the instance changes type",
       [](F f) {
         return InstanceGame(f, DeleteA(f),
                             At(2, WithAi(Drop(Call("instance_change", {f.Type(2), Num(1)})))));
       },
       [](const std::string& n) { return std::vector<std::string>{"deleted", "frame 3 1 0 2 1 0 0", "ai 2 k" + n}; },
       Lines({})},
      {"everything deactivated and activated again",
       [](F f) {
         return InstanceGame(f, DeleteA(f),
                             At(2, Drop(Call("instance_deactivate_all", {Num(1)}))) + At(3, Drop(Call("instance_activate_all"))));
       },
       Lines({"deleted", "frame 4 1 0 1 1 0 0"}), Lines({})},
      {"a room change and back",
       [](F f) {
         return InstanceGame(f, DeleteA(f),
                             At(2, Drop(Call("room_goto_next"))) + At(3, Drop(Call("room_goto_previous"))));
       },
       Lines({"deleted", "frame 2 1 0 1 1 0 0"}), Lines({})},
      {"an instance_change still to be taken out of the type's lists",
       [](F f) {
         return InstanceGame(f, "",
                             At(2, WithAi(Drop(Call("instance_change", {f.Type(2), Num(0)}))) + DeleteA(f)));
       },
       [](const std::string& n) { return std::vector<std::string>{"deleted", "frame 3 1 0 2 1 0 0", "ai 2 k" + n}; },
       Lines({})},
      {"deleted while its room is kept away",
       [](F f) {
         return InstanceGame(f, "",
                             At(2, Drop(Call("room_goto_next"))) + At(3, DeleteA(f)) + At(4, Drop(Call("room_goto_previous"))),
                             true);
       },
       Lines({"deleted", "frame 6 1 0 1 1 0 0", "ai 1 <undefined>"}), Lines({})},
      {"the game saved and loaded",
       [](F f) {
         return InstanceGame(f, DeleteA(f),
                             At(2, Drop(Call("game_save", {Str("g.sav")}))) + At(3, Drop(Call("game_load", {Str("g.sav")}))));
       },
       Lines({"deleted", "frame 2 1 0 1 1 0 0"}), Lines({})},
  };
  // Nothing of the deleted type runs once it is gone.
  const std::vector<std::string> gone = {"a step", "a draw", "a destroy", "a meets c", "c meets a", "in a"};
  RunDeleteCases(cases, gone);
  RunDeleteCases({{"a game restart",
                   [](F f) {
                     return InstanceGame(f, DeleteA(f), At(2, Drop(Call("game_restart"))));
                   },
                   Lines({"deleted"}), Lines({})}},
                 gone);
}

// The deleted type is the parent: its child's instances stay the child's,
// with their own and inherited events as far as the chain now goes.
TEST(ObjectDelete, AParentTypeDeletedWhileChildrenLive) {
  const auto deleteP = [](const SFamily& f) { return Drop(Call("object_delete", {f.Type(0)})) + Line("deleted"); };
  using F = const SFamily&;
  const std::vector<SFamilyCase> cases = {
      {"in the create event", [&](F f) { return InstanceGame(f, deleteP(f), ""); },
       [](const std::string& n) {
         return std::vector<std::string>{"deleted", "frame 3 0 2 1 1 1 1", "ai 1 a" + n, "ki 2 k" + n, "in a", "a step", "k step"};
       },
       Lines({"in p", "p step"})},
      {"while the room is kept away",
       [&](F f) {
         return InstanceGame(f, "",
                             At(2, Drop(Call("room_goto_next"))) + At(3, deleteP(f)) + At(4, Drop(Call("room_goto_previous"))),
                             true);
       },
       [](const std::string& n) { return std::vector<std::string>{"deleted", "frame 6 0 2 1 1 1 1", "ai 1 a" + n}; },
       Lines({})},
  };
  RunDeleteCases(cases, {"p step", "in p"});
}

// Deleting a type takes it out of the event lists and takes its descendants
// out of those of the events they had only through it, and touches nothing
// else: types before and after it in the lists keep their events, a
// descendant keeps its own, collision pairs stay as they were while the
// deleted type took part in none and are made again when it did.
TEST(ObjectDelete, TheEventListsLoseTheTypeAndWhatItsDescendantsHadThroughIt) {
  const std::string step = "    push.v global.n\n    push.i 1\n    add.i.v\n    pop.v.v global.n\n" +
                           Print({Str("frame"), Var("global.n"), Call("instance_number", {Num(1)})});
  const std::string kAlarm = "    push.i 3\n    push.i 0\n    pop.v.i self.alarm[]\n";
  // mid (2) goes in frame 2, b (5) in frame 4.
  const std::string game =
      "global_init\n    push.i 0\n    pop.v.i global.n\nend\nsprite s size 8 8\n"
      "object a0\n" + EventOf("step", Line("a0 step")) + "end\n"
      "object top\n" + EventOf("step", Print({Str("top step"), Var("self.object_index")})) +
      EventOf("create", kAlarm) + EventOf("alarm 0", Line("top alarm")) + "end\n"
      "object mid parent top\n" + EventOf("step", Print({Str("mid step"), Var("self.object_index")}) +
                                           Drop(Call("event_inherited"))) + "end\n"
      "object low sprite 0 parent mid\n" + EventOf("draw", Line("low draw")) +
      EventOf("create", kAlarm) + "end\n"
      "object a4\n" + EventOf("step", Line("a4 step")) + "end\n"
      "object b sprite 0\n" + EventOf("collision low", Line("b meets low")) + "end\n"
      "object c\n" + EventOf("step", step + At(2, Drop(Call("object_delete", {Num(2)})) + Line("mid deleted")) +
                                       At(4, Drop(Call("object_delete", {Num(5)})) + Line("b deleted"))) + "end\n"
      "room r\n  instance c 0 0\n  instance a0 0 0\n  instance top 0 0\n  instance mid 0 0\n  instance low 0 0\n"
      "  instance a4 0 0\n  instance b 0 0\nend\n";
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(game), {}, 7);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 4000);
  EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err.substr(0, 4000);
  const size_t midGone = run.out.find("mid deleted\n"), bGone = run.out.find("b deleted\n");
  ASSERT_NE(midGone, std::string::npos) << run.out;
  ASSERT_NE(bGone, std::string::npos) << run.out;
  const std::string before = run.out.substr(0, midGone), between = run.out.substr(midGone, bGone - midGone),
                    after = run.out.substr(bGone);
  // Before: low's step is mid's, which goes on to top's; top's list holds all three.
  for (const char* line : {"frame 1 3", "top step 1", "mid step 3", "top step 3", "low draw", "b meets low"})
    EXPECT_NE(before.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << before;
  // Once mid is gone: low keeps its own draw and its alarm's time but no step
  // (its chain ends at mid), top and the types around mid keep theirs, b
  // still meets low.
  EXPECT_EQ(Occurrences(after + between, "mid step"), 0u) << run.out;
  EXPECT_EQ(Occurrences(after + between, "top step 3"), 0u) << run.out;
  for (const std::string& part : {between, after})
    for (const char* line : {"frame", "a0 step", "a4 step", "top step 1", "low draw"})
      EXPECT_NE(part.find(std::string(line)), std::string::npos) << line << " in\n" << part;
  EXPECT_NE(run.out.find("frame 3 1\n"), std::string::npos) << run.out;
  EXPECT_NE(between.find("b meets low\n"), std::string::npos) << between;
  // Once b is gone, nothing meets low; the rest goes on.
  EXPECT_EQ(Occurrences(after, "b meets low"), 0u) << after;
  EXPECT_EQ(Occurrences(run.out, "top alarm"), 1u) << run.out;  // top's own, low had its alarm through mid
}

// Types made by object_add, given parents and deleted in one run of code, in
// every order: each is destroyed once the code ends, whatever became of its
// parent or children meanwhile, and a type that lives on keeps its own
// children and their inherited events.
TEST(ObjectDelete, TypesDeletedWithTheirParentsAndChildrenInOneRunOfCode) {
  const auto add = [](const std::string& name) { return Store("global." + name, Call("object_add")); };
  const auto parent = [](const std::string& child, const std::string& of) {
    return Drop(Call("object_set_parent", {Var("global." + child), of == "p" ? Num(0) : Var("global." + of)}));
  };
  const auto del = [](const std::string& name) { return Drop(Call("object_delete", {Var("global." + name)})); };
  struct SOrder {
    const char* name;
    std::string code;
  };
  const std::vector<SOrder> orders = {
      {"children of a type that lives on", add("a") + parent("a", "p") + add("b") + parent("b", "p") + del("a") + del("b")},
      {"a child, then its parent", add("a") + add("b") + parent("b", "a") + del("b") + del("a")},
      {"a parent, then its child", add("a") + add("b") + parent("b", "a") + del("a") + del("b")},
      {"a chain, the middle first",
       add("a") + add("b") + add("c") + parent("b", "a") + parent("c", "b") + del("b") + del("c") + del("a")},
      {"a chain under a type that lives on, the top first",
       add("a") + add("b") + parent("a", "p") + parent("b", "a") + del("a") + del("b")},
  };
  for (const SOrder& order : orders) {
    SCOPED_TRACE(order.name);
    const std::string game =
        "object p\n" + EventOf("step", Print({Str("step"), Call("object_get_name", {Var("self.object_index")})})) +
        "end\nobject k parent p\nend\nobject c\n" +
        EventOf("create", order.code + Print({Str("gone"), Call("object_exists", {Var("global.a")}),
                                              Call("object_exists", {Var("global.b")})})) +
        "end\nroom r\n  instance k 0 0\n  instance c 0 0\nend\n";
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(game), {}, 3);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 4000);
    EXPECT_EQ(run.out, "gone 0 0\nstep k\nstep k\nstep k\n") << run.err.substr(0, 4000);
  }
}

}  }  // namespace

namespace { namespace VANTOR_UNITY_ID {

std::string Say(const std::vector<std::string>& values) { return Print(values); }
// The body run with global.j from 0 up to count (a counted loop of the game's own).
std::string Repeat(const std::string& tag, int count, const std::string& body) {
  return "    push.i 0\n    pop.v.i global.j\n" + tag + "_loop:\n    push.v global.j\n    push.i " + std::to_string(count) +
         "\n    cmp.i.v lt\n    bf " + tag + "_done\n" + body +
         "    push.v global.j\n    push.i 1\n    add.i.v\n    pop.v.v global.j\n    b " + tag + "_loop\n" + tag + "_done:\n";
}
std::string Link(const std::string& child, const std::string& parent) {
  return Drop(Call("object_set_parent", {child, parent}));
}
std::string Make(const std::string& type) {
  return Drop(Call("instance_create_depth", {Num(0), Num(0), Num(0), type}));
}

// Long chains of types made by object_add, each link made at the end of the
// chain or at its top, give every type of them the events of the chain
// above it: in the event lists the steps walk (step), in the collision pairs
// (a collision event against the chain's top meets its last type) and
// through the lookup; a link that would close the chain into a cycle is
// refused and changes nothing; a type of the middle given another parent
// takes its part of the chain along.
TEST(ObjectDelete, LongChainsOfParentsMadeAtRunTimeInheritTheirEvents) {
  constexpr int kLinks = 2000;
  const std::string down =
      // thing (0) <- ... <- global.last, global.mid halfway.
      Store("global.p", Num(0)) +
      Repeat("down", kLinks,
             Store("global.o", Call("object_add")) + Link(Var("global.o"), Var("global.p")) +
                 Store("global.p", Var("global.o")) + "    push.v global.j\n    push.i " + std::to_string(kLinks / 2) +
                 "\n    cmp.i.v eq\n    bf not_mid\n" + Store("global.mid", Var("global.o")) + "  not_mid:\n") +
      Store("global.last", Var("global.p")) +
      Say({Str("down"), Call("object_is_ancestor", {Var("global.last"), Num(0)}),
           Call("object_get_parent", {Var("global.last")}) + Var("global.last") + "    sub.v.v\n"}) +
      // A cycle: the middle under the last.
      Link(Var("global.mid"), Var("global.last")) +
      Say({Str("refused"), Call("object_get_parent", {Var("global.mid")}) + Var("global.mid") + "    sub.v.v\n",
           Call("object_is_ancestor", {Var("global.mid"), Var("global.last")})}) +
      Drop(Call("object_set_sprite", {Var("global.last"), Num(0)})) + Make(Var("global.last")) +
      Make(Var("global.mid")) + Make(Num(3));  // b, where the last is
  const std::string up =
      // global.bottom <- ... each new type above the last; then the top under top (1).
      Store("global.bottom", Call("object_add")) + Store("global.p", Var("global.bottom")) +
      Repeat("up", kLinks,
             Store("global.o", Call("object_add")) + Link(Var("global.p"), Var("global.o")) +
                 Store("global.p", Var("global.o"))) +
      Link(Var("global.p"), Num(1)) +
      Say({Str("up"), Call("object_is_ancestor", {Var("global.bottom"), Num(1)})}) + Make(Var("global.bottom"));
  // In frame 2 the middle of the first chain goes under quiet (2, no
  // events): its half of the chain has no step any more; in frame 3 under
  // top: it steps as top again.
  const std::string moves =
      "    push.v global.n\n    push.i 1\n    add.i.v\n    pop.v.v global.n\n" + Say({Str("frame"), Var("global.n")}) +
      At(2, Link(Var("global.mid"), Num(2))) + At(3, Link(Var("global.mid"), Num(1)));
  const std::string game =
      "global_init\n    push.i 0\n    pop.v.i global.n\nend\nsprite s size 8 8\n"
      "object thing\n" + EventOf("step", Say({Str("thing step"), Var("self.object_index") + Var("global.last") + "    sub.v.v\n"})) +
      "end\nobject top\n" + EventOf("step", Say({Str("top step"), Var("self.object_index") + Var("global.last") + "    sub.v.v\n"})) +
      "end\nobject quiet\nend\n"
      "object b sprite 0\n" + EventOf("collision thing", Say({Str("b meets"), Var("other.object_index") + Var("global.last") + "    sub.v.v\n"})) +
      "end\nobject driver\n" + EventOf("create", down + up) + EventOf("begin_step", moves) +
      "end\nroom r\n  instance driver 0 0\nend\n";
  CTempFolder folder;
  // Headless: the refused link is reported and the game goes on.
  const SRunResult run = RunGame(folder, Game(game), {"-headless"}, 3);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 4000);
  EXPECT_EQ(Occurrences(run.err, "Creating a cycle in the parent relation."), 1u) << run.err.substr(0, 4000);
  // Indices less the last's: thing, top, quiet, b and driver come first, then
  // the first chain (its middle halfway), then the second's bottom (1).
  const std::string mid = "step " + std::to_string(-(kLinks / 2 - 1));
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"down 1 -1", "refused -1 0", "up 1",
                               "frame 1", "thing " + mid, "thing step 0", "top step 1", "b meets 0",
                               "frame 2", "top step 1",
                               "frame 3", "top " + mid, "top step 0", "top step 1"},
                              missing))
      << "missing " << missing << " in\n" << run.out;
  // Under quiet the middle and the last do not step; b meets the last only
  // while it is below thing.
  EXPECT_EQ(Occurrences(run.out, "thing step"), 2u) << run.out;
  EXPECT_EQ(Occurrences(run.out, "top step"), 5u) << run.out;
  EXPECT_EQ(Occurrences(run.out, "b meets"), 1u) << run.out;
}

}  }  // namespace
