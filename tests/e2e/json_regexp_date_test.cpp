// An object-runtime game through the vantor binary that uses JSON, RegExp
// and Date and prints what they give: methods are called as function values
// (call.v) with their object as this, constructors through "@@new@@".
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// A string constant of the game text (quotes, backslashes and line feeds escaped).
std::string S(const std::string& text) {
  std::string out = "    push.s \"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"\n    conv.s.v\n";
}
std::string D(double d) { return "    push.d " + std::to_string(d) + "\n    conv.d.v\n"; }
std::string V(const std::string& name) { return "    push.v self." + name + "\n"; }
std::string Set(const std::string& name) { return "    pop.v.v self." + name + "\n"; }
std::string Print(const std::string& value) { return value + "    call.i \"$PRINT\" 1\n    popz.v\n"; }
std::string Member(const std::string& object, const std::string& name) {
  return object + "    push.v objvalue." + name + "\n";
}
std::string Index(const std::string& object, int i) { return D(i) + object + "    push.v member.k\n"; }

// object.method(args...): the arguments last first, this, then the function.
std::string Call(const std::string& object, const std::string& method, std::initializer_list<std::string> args) {
  std::string out;
  for (auto it = args.end(); it != args.begin();) out += *--it;
  return out + object + object + "    push.v objvalue." + method + "\n    call.v " + std::to_string(args.size()) + "\n";
}
// new Constructor(args...).
std::string New(const std::string& constructor, std::initializer_list<std::string> args) {
  std::string out;
  for (auto it = args.end(); it != args.begin();) out += *--it;
  return out + V(constructor) + "    call.i \"@@new@@\" " + std::to_string(args.size() + 1) + "\n";
}

std::string Code(const std::string& body) {
  return "window 640 480 0x8000\nroom r\n  creation_code\n" + body + "  end\nend\n";
}

const std::string kJson =
    Call(V("JSON"), "parse", {S("{\"name\": \"vantor\", \"list\": [1, 2, 3], \"nested\": {\"ok\": true, \"n\": null}}")}) +
    Set("j") +
    Print(Member(V("j"), "name")) +                                             // vantor
    Print(Member(Member(V("j"), "list"), "length")) +                           // 3
    Print(Index(Member(V("j"), "list"), 2)) +                                   // 3
    Print(Member(Member(V("j"), "nested"), "ok")) +                             // 1
    Print(Call(V("JSON"), "stringify", {Member(V("j"), "nested")})) +           // { "ok": 1.000000 }
    Print(Call(V("JSON"), "stringify", {Member(V("j"), "list")})) +             // { }
    Print(Call(V("JSON"), "stringify", {S("a/\"b\"")}));                        // "a\/\"b\""

// try { JSON.parse("[1, 2] x") } catch (e) { print(e) }
const std::string kJsonError =
    "    push.i -1\n    conv.i.v\n    push.i @caught\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n    popz.v\n" +
    Call(V("JSON"), "parse", {S("[1, 2] x")}) + "    popz.v\n" +
    "    call.i \"@@try_unhook@@\" 0\n    popz.v\n    b after\n"
    "caught:\n" + Set("e") + "    call.i \"@@try_unhook@@\" 0\n    popz.v\n" + Print(V("e")) +
    "    call.i \"@@finish_catch@@\" 0\n    popz.v\n"
    "after:\n";

const std::string kRegExp =
    New("RegExp", {S("(\\d+)-(\\d+)"), S("g")}) + Set("re") +
    Call(V("re"), "exec", {S("tel 12-34, 5-678")}) + Set("m") +
    Print(Index(V("m"), 0)) +                                                  // 12-34
    Print(Index(V("m"), 2)) +                                                  // 34
    Print(Member(V("m"), "index")) +                                           // 4
    Print(Member(V("re"), "lastIndex")) +                                      // 9
    Print(Index(Call(V("re"), "exec", {S("tel 12-34, 5-678")}), 1)) +          // 5
    Print(V("re")) +                                                           // /(\d+)-(\d+)/g
    New("String", {S("a1b22c333")}) + Set("s") +
    Call(V("s"), "match", {New("RegExp", {S("\\d+"), S("g")})}) + Set("all") +
    Print(Member(V("all"), "length")) +                                        // 3
    Print(Index(V("all"), 2)) +                                                // 333
    Print(Call(V("s"), "search", {New("RegExp", {S("C"), S("i")})})) +         // 5
    Print(Call(New("RegExp", {S("^b"), S("m")}), "test", {S("a\nb")})) +       // true
    // Backtracking without end: a failed match (PCRE's limit reported on the console).
    Print(Call(New("RegExp", {S("^(a+)+$")}), "test", {S(std::string(40, 'a') + "!")}));  // unkown error, false

const std::string kDate =
    Print(Call(V("Date"), "UTC", {D(2020), D(1), D(29)})) +                    // 1582934400000
    Print(Call(New("Date", {Call(V("Date"), "parse", {S("2020-05-17T10:20:30.123+02:00")})}), "toISOString", {})) +
    Print(Call(New("Date", {D(2020), D(0)}), "toISOString", {})) +             // 2020-01-01T00:00:00.000Z
    Print(Call(New("Date", {S("1999-12-31T23:59:59")}), "toISOString", {}));   // 1999-12-31T23:59:59.000Z

TEST(JsonRegExpDate, AGameUsesEachLibraryAndPrintsItsResults) {
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(Code(kJson + kJsonError + kRegExp + kDate)), {}, 1);
  EXPECT_EQ(run.status, 0) << run.err;
  // Members come in the property map's order, which follows the ids of their
  // names (and so how many names were registered before them): either order.
  const std::string swapped = "{ \"n\": null, \"ok\": 1.000000 }", inOrder = "{ \"ok\": 1.000000, \"n\": null }";
  if (const size_t at = run.out.find(swapped); at != std::string::npos) run.out.replace(at, swapped.size(), inOrder);
  EXPECT_EQ(run.out,
            "vantor\n3\n3\n1\n{ \"ok\": 1.000000, \"n\": null }\n{ }\n\"a\\/\\\"b\\\"\"\n"
            "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 7 of input\n"
            "12-34\n34\n4\n9\n5\n/(\\d+)-(\\d+)/g\n3\n333\n5\ntrue\nunkown error\nfalse\n"
            "1582934400000\n2020-05-17T08:20:30.123Z\n2020-01-01T00:00:00.000Z\n1999-12-31T23:59:59.000Z\n")
      << run.err;
}

TEST(JsonRegExpDate, OldFormatLevelGivesTheSameResults) {
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game("format 14\n" + Code(kJson + kRegExp + kDate)), {}, 1);
  EXPECT_EQ(run.status, 0) << run.err;
  // Members come in the property map's order, and old game data numbers the
  // names differently: either order of the two members is right.
  const std::string swapped = "{ \"n\": null, \"ok\": 1.000000 }";
  if (size_t at = run.out.find(swapped); at != std::string::npos)
    run.out.replace(at, swapped.size(), "{ \"ok\": 1.000000, \"n\": null }");
  EXPECT_EQ(run.out,
            "vantor\n3\n3\n1\n{ \"ok\": 1.000000, \"n\": null }\n{ }\n\"a\\/\\\"b\\\"\"\n"
            "12-34\n34\n4\n9\n5\n/(\\d+)-(\\d+)/g\n3\n333\n5\ntrue\nunkown error\nfalse\n"
            "1582934400000\n2020-05-17T08:20:30.123Z\n2020-01-01T00:00:00.000Z\n1999-12-31T23:59:59.000Z\n")
      << run.err;
}

}  }  // namespace
