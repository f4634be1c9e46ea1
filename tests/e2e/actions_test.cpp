// Drag-and-drop actions from game code through the vantor binary: the
// relative flag kept to the event that set it, score and lives with the
// no-more-lives event, questions answered from the input file, a script run
// by action, the inherited event and a message with "#" line breaks.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Value(const std::string& a) {
  if (a[0] == '"') return "    push.s " + a + "\n    conv.s.v\n";
  return "    push.d " + a + "\n    conv.d.v\n";
}
// f(args...): the last argument is pushed first; the result stays on the stack.
std::string Call(const std::string& name, const std::vector<std::string>& args) {
  std::string code;
  for (size_t i = args.size(); i-- > 0;) code += Value(args[i]);
  return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Show() { return "    call.i show_debug_message 1\n    popz.v\n"; }
std::string Drop() { return "    popz.v\n"; }
std::string Do(const std::string& name, const std::vector<std::string>& args) { return Call(name, args) + Drop(); }
std::string ShowSelf(const std::string& variable) { return "    push.v self." + variable + "\n" + Show(); }
std::string Say(const std::string& text) { return Value("\"" + text + "\"") + Show(); }

const std::string kGame =
    "script difference\n"
    "  push.v self.argument0\n"
    "  push.v self.argument1\n"
    "  sub.v.v\n"
    "  ret.v\n"
    "end\n"
    "object parent\n"
    "  event other 10\n" + Say("parent user") + "  end\n"
    "end\n"
    "object actor parent parent\n"
    "  event create\n" +
    Do("action_set_relative", {"1"}) + ShowSelf("argument_relative") +                 // 1
    Do("action_set_score", {"10"}) + Do("action_set_score", {"5"}) + ShowSelf("score") +  // 15
    Do("action_move_to", {"5", "7"}) + ShowSelf("x") + ShowSelf("y") +                 // 25, 37
    Do("action_set_relative", {"0"}) + Do("action_set_life", {"1"}) +
    Do("action_set_relative", {"1"}) + Do("action_set_life", {"-1"}) +                 // no more lives
    Do("action_set_life", {"-1"}) + ShowSelf("lives") +                                // -1, no event
    Call("action_execute_script", {"0", "9", "4", "0", "0", "0"}) + Show() +           // 5
    Do("event_user", {"0"}) +                                                          // child, parent
    Do("action_create_object_random", {"-1", "-2", "99", "-4", "0", "0"}) +
    Do("action_message", {"\"one#two\""}) +
    "  end\n"
    "  event other 6\n" + Say("no more lives") + "  end\n"
    "  event other 10\n" + Say("child user") + Do("action_inherited", {}) + "  end\n"
    "  event step\n" +
    ShowSelf("argument_relative") +                                                    // 0: the create event's flag ended with it
    Call("action_if_question", {"\"Go on?\""}) + Show() +                              // 1
    Call("action_if_question", {"\"Go on?\""}) + Show() +                              // 0
    Call("action_if_question", {"\"Go on?\""}) + Show() +                              // 0: none left
    "  end\n"
    "end\n"
    "room r0 width 200 height 100\n"
    "  instance actor 20 30\n"
    "end\n";

TEST(Actions, RelativeFlagScoreLivesQuestionsAndScriptsFromGameCode) {
  const std::string expected =
      "1\n15\n25\n37\nno more lives\n-1\n5\nchild user\nparent user\nVantor: one\ntwo\n0\n1\n0\n0\n";
  for (int level : {17, 14}) {
    SCOPED_TRACE(level);
    CTempFolder folder;
    std::ofstream(folder.File("input.txt")) << "answer yes\nanswer no\n";
    WriteBytes(folder.File("game.ios"), Game("format " + std::to_string(level) + "\n" + kGame));
    SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--fake-clock", "--input",
                                        folder.File("input.txt"), "--max-frames", "1", folder.File("game.ios")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected) << run.err;
    // The unanswered question is shown on standard error.
    EXPECT_NE(run.err.find("Go on? (no answer given: no)"), std::string::npos) << run.err;
  }
}

}  }  // namespace
