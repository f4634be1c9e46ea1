// Builders of the games that test what a level gives back (level cuts, the
// give-back): a header, fresh texts, counted loops, guarded scripts and
// try statements, in the assembler's syntax.
#pragma once

#include <string>

#include "code_builders.h"

namespace level_code {

using Code = std::string;

// An object-runtime game's header whose global code sets go to 0.
inline const Code kHead = "window 640 480 0x8000\nglobal_init\n" + Store("global.go", Num(0)) + "end\n";
// A fresh text of twice repeat characters and more, different each time.
inline Code Text(int repeat) {
  return Call("string_repeat", {Str("ab"), Num(repeat)}) + Call("string", {Var("global.c")}) + "    add.v.v\n";
}
inline Code Helper0(const std::string& name) { return "    call.i \"" + name + "\" 0\n    popz.v\n"; }
// try { body } catch { counter++ (when named) }
inline Code TryCatch(const Code& body, const std::string& label, const std::string& counter = "") {
  return "    push.i -1\n    conv.i.v\n    push.i @" + label + "\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n    popz.v\n" +
         body + Helper0("@@try_unhook@@") + "    b " + label + "_end\n" + label + ":\n    popz.v\n" +
         Helper0("@@try_unhook@@") + Helper0("@@finish_catch@@") +
         (counter.empty() ? "" : Store(counter, Var(counter) + Num(1) + "    add.v.v\n")) + label + "_end:\n";
}
// for (c = 0; c < count; c++) body
inline Code Repeat(const std::string& label, int count, const Code& body) {
  return Store("global.c", Num(0)) + label + ":\n" + Var("global.c") + Num(count) + "    cmp.v.v lt\n    bf " + label +
         "_end\n" + body + Store("global.c", Var("global.c") + Num(1) + "    add.v.v\n") + "    b " + label + "\n" +
         label + "_end:\n";
}
// A script whose body runs once go is set (its code also runs at the start).
inline Code Guarded(const std::string& name, const Code& body) {
  return "script " + name + "\n" + Var("global.go") + Num(0) + "    cmp.v.v gt\n    bf unarmed\n" + body +
         "unarmed:\n" + Num(0) + "    ret.v\nend\n";
}
// The function value of script index.
inline Code Ref(int index) {
  return "    push.i " + std::to_string(100000 + index) + "\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n";
}

}  // namespace level_code
