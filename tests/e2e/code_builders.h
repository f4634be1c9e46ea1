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
