// Object-runtime games through the vantor binary: a store through self (a
// with-block over the object, a method whose this.p = v is a self store)
// does what the store by name (o.p = v) does, in every form and value
// encoding: a setter found on the object or its prototypes is called, a
// read-only property refuses the store, and the accessor stays, so a read
// through self calls its getter. The expected outputs are node v20's for the
// same programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_code.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace object_code;

Code Drop(const Code& value) { return value + "    popz.v\n"; }
Code Object(const std::vector<Code>& namesAndValues) { return Helper("@@NewObject@@", namesAndValues); }
Code ScriptRef(int index) {
  return "    push.i " + std::to_string(100000 + index) + "\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n";
}
Code Define(const std::string& object, const std::string& name, const Code& descriptor) {
  return Drop(Method(G("Object"), "defineProperty", {G(object), S(name), descriptor}));
}

// Scripts: 0 a setter that prints what it is given, 1 a getter that gives
// "got", 2 a method that stores its argument through self and then adds one
// (this.p = v; this.p = this.p + 1). The top-level run of each at start has
// no argument and does nothing.
const Code kScripts =
    "script setter\n"
    "  push.v self.argument_count\n  push.i 0\n  cmp.i.v gt\n  bf skip\n" +
    Print(S("set")) + Print("  push.v argument.$0\n") +
    "skip:\n  push.i 0\n  conv.i.v\n  ret.v\nend\n"
    "script getter\n" +
    S("got") +
    "  ret.v\nend\n"
    "script method\n"
    "  push.v self.argument_count\n  push.i 0\n  cmp.i.v gt\n  bf skip\n"
    "  push.v argument.$0\n  pop.v.v self.p\n"
    "  push.v self.p\n  push.e 1\n  add.i.v imm 0x100\n  pop.v.v self.p\n"
    "skip:\n  push.i 0\n  conv.i.v\n  ret.v\nend\n";

const Code kSetter = ScriptRef(0);
const Code kGetter = ScriptRef(1);
const Code kMethod = ScriptRef(2);

// The forms of a store through self of the variable name: a value of each
// encoding, the value on top, a compound assignment (name = name + 5), an
// increment (name = name + 1, the fused update's shape) and a sum of two
// reads (name = name + name). With objectAdd the additions take the object
// runtime's operands (undefined, texts) as its compiler marks them.
struct SStoreForm {
  std::string label;
  Code code;
};
std::vector<SStoreForm> StoreForms(const std::string& name, bool objectAdd) {
  const std::string v = " self." + name + "\n";
  const std::string mark = objectAdd ? " imm 0x100\n" : "\n";
  return {
      {"generic", N("10") + "    pop.v.v" + v},
      {"double", "    push.d 11\n    pop.v.d" + v},
      {"int32", "    push.i 12\n    pop.v.i" + v},
      {"int64", "    push.l 13\n    pop.v.l" + v},
      {"string", "    push.s \"s\"\n    pop.v.s" + v},
      {"on top", N("14") + "    pop.i.v" + v},
      {"compound", "    push.v" + v + N("5") + "    add.v.v" + mark + "    pop.v.v" + v},
      {"increment", "    push.v" + v + "    push.e 1\n    add.i.v" + mark + "    pop.v.v" + v},
      {"sum", "    push.v" + v + "    push.v" + v + "    add.v.v" + mark + "    pop.v.v" + v},
  };
}

using SCase = SLabelledCase;

// Each store form in its own with-block over the object, then show.
Code EachForm(const std::string& object, const std::string& name, const std::string& label, const Code& show,
              bool objectAdd = false) {
  Code code;
  int n = 0;
  for (const SStoreForm& form : StoreForms(name, objectAdd))
    code += With(object, form.code, label + std::to_string(n++)) + show;
  return code;
}

std::vector<SCase> Cases() {
  std::vector<SCase> cases;
  // An inherited setter takes every store through self, whether the object
  // takes new properties or not; it has no getter, so the compound forms
  // read undefined. The object gains no property of its own.
  const std::string setterOut = "set\n10\nset\n11\nset\n12\nset\n13\nset\ns\nset\n14\nset\nNaN\nset\nNaN\nset\nNaN\n";
  for (const std::string how : {"preventExtensions", ""}) {
    const std::string o = how.empty() ? "ia" : "ib";
    cases.push_back({"inherited setter " + (how.empty() ? std::string("open") : how),
                     Set("proto" + o, Object({})) +
                         Define("proto" + o, "sv", Object({S("set"), kSetter, S("configurable"), G("t")})) +
                         Set(o, Method(G("Object"), "create", {G("proto" + o)})) +
                         (how.empty() ? "" : Drop(Method(G("Object"), how, {G(o)}))) + EachForm(o, "sv", o, "", true) +
                         PrintMember(o, "sv") + Print(Method(Method(G("Object"), "keys", {G(o)}), "join")),
                     setterOut + "undefined\n\n"});
  }
  // An own accessor stays one: each store calls its setter, each read its
  // getter (the compound forms store "got" and 5, "got" and 1, "gotgot").
  cases.push_back({"own accessor",
                   Set("ac", Object({})) +
                       Define("ac", "p",
                              Object({S("get"), kGetter, S("set"), kSetter, S("configurable"), G("t"),
                                      S("enumerable"), G("t")})) +
                       EachForm("ac", "p", "ac", "", true) + With("ac", Print("    push.v self.p\n"), "acr") +
                       PrintMember("ac", "p") +
                       Print(Member(Method(G("Object"), "getOwnPropertyDescriptor", {G("ac"), S("p")}), "value")),
                   "set\n10\nset\n11\nset\n12\nset\n13\nset\ns\nset\n14\nset\ngot5\nset\ngot1\nset\ngotgot\n"
                   "got\ngot\nundefined\n"});
  // A read-only property of an open object refuses every store through self.
  {
    Code show = PrintMember("ro", "r");
    std::string out;
    for (size_t i = 0; i < StoreForms("r", false).size(); ++i) out += "1\n";
    cases.push_back({"read-only",
                     Set("ro", Object({})) +
                         Define("ro", "r", Object({S("value"), N("1"), S("enumerable"), G("t"), S("configurable"), G("t")})) +
                         EachForm("ro", "r", "ro", show) + With("ro", Print("    push.v self.r\n"), "ror"),
                     out + "1\n"});
  }
  // A method whose this.p = v is a store through self.
  cases.push_back({"method read-only",
                   Set("m1", Object({S("m"), kMethod})) + Define("m1", "p", Object({S("value"), N("1")})) +
                       Drop(Method(G("m1"), "m", {N("5")})) + PrintMember("m1", "p"),
                   "1\n"});
  cases.push_back({"method own accessor",
                   Set("m2", Object({S("m"), kMethod})) +
                       Define("m2", "p", Object({S("get"), kGetter, S("set"), kSetter})) +
                       Drop(Method(G("m2"), "m", {N("5")})) + PrintMember("m2", "p"),
                   "set\n5\nset\ngot1\ngot\n"});
  cases.push_back({"method inherited setter closed",
                   Set("mp", Object({})) + Define("mp", "p", Object({S("get"), kGetter, S("set"), kSetter})) +
                       Set("m3", Method(G("Object"), "create", {G("mp")})) + ByName("m3", "m", kMethod) +
                       Drop(Method(G("Object"), "preventExtensions", {G("m3")})) +
                       Drop(Method(G("m3"), "m", {N("5")})) + PrintMember("m3", "p"),
                   "set\n5\nset\ngot1\ngot\n"});
  // Through other: inside a with-block over a second object (read through
  // other, the room's self), other is the first one.
  cases.push_back({"other",
                   Set("oa", Object({})) + Define("oa", "p", Object({S("get"), kGetter, S("set"), kSetter})) +
                       Define("oa", "r", Object({S("value"), N("1")})) + Set("ob", Object({})) +
                       With("oa",
                            "    push.v other.ob\n    pushenv value otb_end\notb:\n" + N("5") +
                                "    pop.v.v other.p\n" + N("6") + "    pop.v.v other.r\n" +
                                Print("    push.v other.p\n") + N("7") + "    pop.v.v self.q\n" +
                                "otb_end:\n    popenv otb\n",
                            "ota") +
                       PrintMember("oa", "p") + PrintMember("oa", "r") + PrintMember("ob", "q"),
                   "set\n5\ngot\ngot\n1\n7\n"});
  // Controls: an ordinary property takes every store (10 to 14, then the
  // sums 19, 20, 40), and a method's stores go on as before.
  cases.push_back({"open writable",
                   Set("ow", Object({S("p"), N("1")})) + EachForm("ow", "p", "ow", PrintMember("ow", "p")),
                   "10\n11\n12\n13\ns\n14\n19\n20\n40\n"});
  cases.push_back({"sealed writable",
                   Set("sw", Object({S("p"), N("1")})) + Drop(Method(G("Object"), "seal", {G("sw")})) +
                       EachForm("sw", "p", "sw", PrintMember("sw", "p")),
                   "10\n11\n12\n13\ns\n14\n19\n20\n40\n"});
  cases.push_back({"method plain",
                   Set("m4", Object({S("m"), kMethod})) + Drop(Method(G("m4"), "m", {N("5")})) + PrintMember("m4", "p"),
                   "6\n"});
  return cases;
}

void RunCases(const std::vector<SCase>& cases, const std::string& header = "") {
  ExpectLabelledRun(cases, [&](const Code& body) {
    return header + kScripts + "window 640 480 0x8000\nroom r\n  creation_code\n" +
           Set("t", "    push.b true\n    conv.b.v\n") + body + Print(S("after")) + "  end\nend\n";
  });
}

TEST(SelfStores, AStoreThroughSelfIsTheStoreByName) { RunCases(Cases()); }

TEST(SelfStores, OtherCodeShapesGiveTheSame) { RunCases(Cases(), "shapes other\n"); }

// The same games at the old format level (old layouts and opcodes).
TEST(SelfStores, OldFormatLevelGivesTheSame) { RunCases(Cases(), "format 14\n"); }

}  // namespace VANTOR_UNITY_ID
}  // namespace
