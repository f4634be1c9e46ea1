// Object-runtime games through the vantor binary: a variable that a plain
// store makes (through self, other, an instance id, an object index, the
// global object, a with-block over an object, variable_instance_set and
// variable_global_set) is an ordinary property, writable, enumerable and
// configurable, whichever form and value encoding the store has; a store
// into a variable that exists keeps its attributes. So a store by name
// (o.p = v) writes it afterwards, as a store by key does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_code.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace object_code;

Code Drop(const Code& value) { return value + "    popz.v\n"; }
Code Call(const std::string& name, const std::vector<Code>& args) {
  return Reversed(args) + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
// The attributes of o's own property name, as "writable enumerable configurable".
Code PrintAttributes(const std::string& object, const std::string& name) {
  const Code descriptor = Method(G("Object"), "getOwnPropertyDescriptor", {G(object), S(name)});
  Code code;
  for (const char* attribute : {"writable", "enumerable", "configurable"}) code += Print(Member(descriptor, attribute));
  return code;
}

// The instance's create event makes its variables through self, each in
// another form: a value of each encoding, the value on top, an element, a
// second store over a number (the fast form), a compound assignment and an
// increment.
const Code kCreate =
    N("10") + "    pop.v.v self.sv\n" + N("11") + "    pop.v.v self.sv\n" +
    "    push.d 6\n    pop.v.d self.sd\n" +
    "    push.i 7\n    pop.v.i self.si\n" +
    "    push.l 8\n    pop.v.l self.sl\n" +
    "    push.b true\n    pop.v.b self.sb\n" +
    "    push.s \"nine\"\n    pop.v.s self.ss\n" +
    N("3") + "    pop.i.v self.st\n" +
    N("1") + "    push.i 0\n    pop.v.v self.se[]\n" +
    N("1") + "    pop.v.v self.sc\n    push.v self.sc\n" + N("5") + "    add.v.v\n    pop.v.v self.sc\n" +
    N("1") + "    pop.v.v self.sn\n    push.v self.sn\n    push.e 1\n    add.i.v\n    pop.v.v self.sn\n" +
    N("1") + "    pop.v.v self.sa\n    push.v self.sa\n    push.v self.sv\n    add.v.v\n    pop.v.v self.sa\n";

const Code kTrue = "    push.b true\n    conv.b.v\n";

using SCase = SLabelledCase;

std::vector<SCase> Cases() {
  std::vector<SCase> cases;
  // Every variable of the create event takes a store by name.
  for (const char* name : {"sv", "sd", "si", "sl", "sb", "ss", "st", "se", "sc", "sn", "sa"})
    cases.push_back({std::string("self ") + name, ByName("i", name, N("42")) + PrintMember("i", name), "42\n"});
  // Stores by instance id and by object index, and through other (the
  // room's self, the global object) inside a with-block over the instance.
  cases.push_back({"instance id",
                   N("1") + "    pop.v.v id:100050.byid\n" + ByName("i", "byid", N("2")) + PrintMember("i", "byid"),
                   "2\n"});
  cases.push_back({"object index",
                   N("1") + "    pop.v.v 0.byobj\n" + ByName("i", "byobj", N("2")) + PrintMember("i", "byobj"),
                   "2\n"});
  cases.push_back({"other",
                   With("i", N("1") + "    pop.v.v other.go\n", "w1") + ByName("global", "go", N("2")) +
                       PrintMember("global", "go"),
                   "2\n"});
  // Room code runs with the global object as self.
  cases.push_back({"global self",
                   N("1") + "    pop.v.v self.gs\n" + N("2") + "    pop.v.v self.gs\n" + ByName("global", "gs", N("3")) +
                       PrintMember("global", "gs") + PrintAttributes("global", "gs"),
                   "3\ntrue\ntrue\ntrue\n"});
  cases.push_back({"global selector",
                   N("1") + "    pop.v.v global.gg\n" + ByName("global", "gg", N("2")) + PrintMember("global", "gg"),
                   "2\n"});
  // A with-block over a plain object: its new properties are listed, and
  // one that exists keeps its attributes (writable, not enumerable, not
  // configurable).
  cases.push_back({"with object",
                   Set("o", Helper("@@NewObject@@", {})) +
                       With("o",
                            N("5") + "    pop.v.v self.p\n" + "    push.s \"t\"\n    pop.v.s self.q\n" + N("1") +
                                "    push.i 0\n    pop.v.v self.e[]\n",
                            "w2") +
                       ByName("o", "p", N("6")) + PrintMember("o", "p") +
                       Print(Method(Method(G("Object"), "keys", {G("o")}), "join")) + PrintAttributes("o", "e"),
                   "6\np,q,e\ntrue\ntrue\ntrue\n"});
  cases.push_back({"with kept attributes",
                   Set("o2", Helper("@@NewObject@@", {})) +
                       Drop(Method(G("Object"), "defineProperty",
                                   {G("o2"), S("h"), Helper("@@NewObject@@", {S("value"), N("1"), S("writable"), kTrue})})) +
                       With("o2", N("2") + "    pop.v.v self.h\n", "w3") + ByName("o2", "h", N("3")) +
                       PrintMember("o2", "h") + PrintAttributes("o2", "h") +
                       Print(Method(Method(G("Object"), "keys", {G("o2")}), "join")),
                   "3\ntrue\nfalse\nfalse\n\n"});
  // The built-ins that store by name.
  cases.push_back({"variable_instance_set",
                   Drop(Call("variable_instance_set", {G("i"), S("vis"), N("1")})) + ByName("i", "vis", N("2")) +
                       PrintMember("i", "vis"),
                   "2\n"});
  cases.push_back({"variable_global_set",
                   Drop(Call("variable_global_set", {S("vgs"), N("1")})) + ByName("global", "vgs", N("2")) +
                       PrintMember("global", "vgs"),
                   "2\n"});
  return cases;
}

void RunCases(const std::vector<SCase>& cases, const std::string& header = "") {
  ExpectLabelledRun(cases, [&](const Code& body) {
    return header + "window 640 480 0x8000\nobject thing\n  event create\n" + kCreate +
           "  end\nend\nroom r\n  instance thing 10 10 id 100050\n  creation_code\n" +
           Set("i", Call("instance_find", {N("0"), N("0")})) + body + Print(S("after")) + "  end\nend\n";
  });
}

TEST(VariableAttributes, APlainStoreMakesAnOrdinaryProperty) { RunCases(Cases()); }

TEST(VariableAttributes, OtherCodeShapesGiveTheSame) { RunCases(Cases(), "shapes other\n"); }

}  // namespace VANTOR_UNITY_ID
}  // namespace
