// Builders of object-runtime code in the assembler's syntax for the
// end-to-end games: each expression leaves one value on the stack.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "run_vantor.h"

namespace object_code {

using Code = std::string;

inline Code S(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }
inline Code N(const std::string& number) { return "    push.d " + number + "\n    conv.d.v\n"; }
inline Code G(const std::string& name) { return "    push.v self." + name + "\n"; }
inline Code Member(const Code& object, const std::string& name) {
  return object + "    push.v objvalue." + name + "\n";
}
inline Code Reversed(const std::vector<Code>& args) {
  Code out;
  for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
  return out;
}
// function.call(this, args...) as the interpreter's call of a function value.
inline Code CallValue(const Code& self, const Code& function, const std::vector<Code>& args) {
  return Reversed(args) + self + function + "    call.v " + std::to_string(args.size()) + "\n";
}
// object.name(args...): the object is evaluated once (dup makes the this).
inline Code Method(const Code& object, const std::string& name, const std::vector<Code>& args = {}) {
  return Reversed(args) + object + "    dup.v 0\n    push.v objvalue." + name + "\n    call.v " +
         std::to_string(args.size()) + "\n";
}
inline Code Helper(const std::string& name, const std::vector<Code>& args) {
  return Reversed(args) + "    call.i \"" + name + "\" " + std::to_string(args.size()) + "\n";
}
inline Code New(const std::string& constructor, const std::vector<Code>& args) {
  return Reversed(args) + G(constructor) + "    call.i \"@@new@@\" " + std::to_string(args.size() + 1) + "\n";
}
inline Code Call0(const std::string& name) { return "    call.i \"" + name + "\" 0\n    popz.v\n"; }
inline Code Print(const Code& value) { return value + "    call.i \"$PRINT\" 1\n    popz.v\n"; }
inline Code Set(const std::string& name, const Code& value) { return value + "    pop.v.v self." + name + "\n"; }
// o.name = value (the store by name), with the value's own encoding.
inline Code ByName(const std::string& object, const std::string& name, const Code& value,
                   const std::string& type = "v") {
  return value + G(object) + "    pop.v." + type + " objvalue." + name + "\n";
}
inline Code PrintMember(const std::string& object, const std::string& name) { return Print(Member(G(object), name)); }
// with (o) { body }: self is the object inside.
inline Code With(const std::string& object, const Code& body, const std::string& label) {
  return G(object) + "    pushenv value " + label + "_end\n" + label + ":\n" + body + label + "_end:\n    popenv " +
         label + "\n";
}
// try { body } catch (e) { print e } with the interpreter's try hooks.
inline Code TryPrintCatch(const Code& body, const std::string& label) {
  return "    push.i -1\n    conv.i.v\n    push.i @" + label + "\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n"
         "    popz.v\n" + body + Call0("@@try_unhook@@") + "    b " + label + "_end\n" + label + ":\n" +
         "    pop.v.v self.e\n" + Call0("@@try_unhook@@") + Print("    push.v self.e\n") +
         Call0("@@finish_catch@@") + label + "_end:\n";
}

// A case that prints its label, then what its body shows.
struct SLabelledCase {
  std::string label;
  Code body;
  std::string out;  // what the case prints after its label
};
// The cases' code one after another, and the output expected of it.
struct SLabelledRun {
  Code body;
  std::string expected;
};
inline SLabelledRun LabelledRun(const std::vector<SLabelledCase>& cases) {
  SLabelledRun run;
  for (const SLabelledCase& c : cases) {
    run.body += Print(S(c.label)) + c.body;
    run.expected += c.label + "\n" + c.out;
  }
  return run;
}

// Runs the cases one after another in one game for a frame (gameOf puts their
// code where it runs, then prints "after") and checks what each printed.
inline void ExpectLabelledRun(const std::vector<SLabelledCase>& cases, const std::function<Code(const Code&)>& gameOf) {
  const SLabelledRun all = LabelledRun(cases);
  CTempFolder folder;
  const SRunResult run = RunGame(folder, ::Game(gameOf(all.body)), {}, 1);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, all.expected + "after\n") << run.err;
}

}  // namespace object_code
