// Builders of code in the assembler's syntax for the end-to-end games: each
// expression leaves one value on the stack; Drop and Store take it off.
#pragma once

#include <string>
#include <vector>

inline std::string Num(double v) { return "    push.d " + std::to_string(v) + "\n    conv.d.v\n"; }
inline std::string Str(const std::string& s) { return "    push.s \"" + s + "\"\n    conv.s.v\n"; }
inline std::string Var(const std::string& name) { return "    push.v " + name + "\n"; }
// A call of a built-in or script; the arguments are pushed last first.
inline std::string Call(const std::string& name, const std::vector<std::string>& args = {}) {
  std::string code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
  return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
// An event of an object's description: its name and its code.
inline std::string EventOf(const std::string& name, const std::string& code) {
  return "  event " + name + "\n" + code + "  end\n";
}
// The body when the variable holds the value; tag makes the label.
inline std::string When(const std::string& variable, int value, const std::string& tag, const std::string& body) {
  const std::string skip = "skip_" + tag;
  return "    push.v " + variable + "\n    push.i " + std::to_string(value) + "\n    cmp.i.v eq\n    bf " + skip + "\n" +
         body + "  " + skip + ":\n";
}
inline std::string Drop(const std::string& expression) { return expression + "    popz.v\n"; }
inline std::string Store(const std::string& name, const std::string& expression) {
  return expression + "    pop.v.v " + name + "\n";
}
// One debug line: the values as texts joined by blanks.
inline std::string Print(const std::vector<std::string>& values) {
  std::string code = Call("string", {values[0]});
  for (size_t i = 1; i < values.size(); ++i)
    code += Str(" ") + "    add.v.v\n" + Call("string", {values[i]}) + "    add.v.v\n";
  return code + "    call.i show_debug_message 1\n    popz.v\n";
}
// A value of the asynchronous event's map.
inline std::string Loaded(const std::string& key) {
  return Call("ds_map_find_value", {Var("self.async_load"), Str(key)});
}

// Where a for-in loop keeps its iterator: in a local, as compilers lay most
// loops out, or on the stack.
enum class ELayout { Local, Stack };

// for (local.k<label> in value) { body }: the iterator in the local
// it<label> or on the stack; a continue is a branch to label.
inline std::string ForIn(ELayout layout, const std::string& label, const std::string& value,
                         const std::string& body) {
  const std::string it = "local.it" + label;
  const std::string next = "    call.i \"@@ForInIteratorGetNext@@\" 1\n    dup.v 0\n    call.i \"@@typeof@@\" 1\n" +
                           Str("undefined") + "    cmp.v.v eq\n    bt " + label + "_end\n    pop.v.v local.k" + label +
                           "\n" + body + "    b " + label + "\n" + label + "_end:\n    popz.v\n";
  if (layout == ELayout::Local)
    return value + "    call.i \"@@ForInIterator@@\" 1\n    pop.v.v " + it + "\n" + label + ":\n    push.v " + it + "\n" +
           next + "    push.v " + it + "\n    call.i \"@@ForInIteratorDelete@@\" 1\n    popz.v\n";
  return value + "    call.i \"@@ForInIterator@@\" 1\n" + label + ":\n    dup.v 0\n" + next +
         "    call.i \"@@ForInIteratorDelete@@\" 1\n    popz.v\n";
}

// global.line = the first line of the name's file, "" when no read finds it;
// tag makes the label.
inline std::string FirstLine(const std::string& name, const std::string& tag) {
  return Store("global.line", Str("")) + Store("global.r", Call("file_text_open_read", {name})) + Var("global.r") +
         Num(0) + "    cmp.v.v ge\n    bf noread_" + tag + "\n" +
         Store("global.line", Call("file_text_read_string", {Var("global.r")})) +
         Drop(Call("file_text_close", {Var("global.r")})) + "noread_" + tag + ":\n";
}
