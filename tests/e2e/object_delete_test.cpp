// object_delete of an object type while code of it runs: its own event, a
// child's event that inherits it, a with block, a script or another object's
// event called from it, an alarm, a step, a timeline's moment. The type
// leaves the table at once (object_exists answers 0, its events are no
// longer dispatched) and the code that runs goes on to its end; the type's
// memory goes once no code runs. A type none of whose code runs goes the
// same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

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
