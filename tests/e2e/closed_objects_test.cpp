// Object-runtime games through the vantor binary whose objects and arrays a
// seal, a freeze or a preventExtensions closed. Every form of store gives
// the same answer (the by-name store, the by-key store and the array
// methods); a write the object refuses leaves it as it was; the writes that
// an open object takes go on as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_code.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace object_code;

Code Drop(const Code& value) { return value + "    popz.v\n"; }
Code Undefined() { return G("undefined"); }
Code Object(const std::vector<Code>& namesAndValues) { return Helper("@@NewObject@@", namesAndValues); }
Code Array(const std::vector<Code>& values) { return Helper("@@NewArray@@", values); }
Code ScriptRef(int index) {
  return "    push.i " + std::to_string(100000 + index) + "\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n";
}
Code Close(const std::string& how, const std::string& name) { return Drop(Method(G("Object"), how, {G(name)})); }

// o["name"] = value (the by-key store).
Code ByKey(const std::string& object, const Code& key, const Code& value) {
  return value + key + G(object) + "    pop.v.v member.k\n";
}
// o.name += 5, the sum moved under the object by a rotation; and o.name++,
// moved by the swap form of dup, with an int32 constant.
Code AddFive(const std::string& object, const std::string& name) {
  return G(object) + "    dup.v 0\n    push.v objvalue." + name + "\n" + N("5") + "    add.v.v imm 0x100\n    pop.e.v 4 0\n" +
         "    pop.v.v objvalue." + name + "\n";
}
Code Increment(const std::string& object, const std::string& name) {
  return G(object) + "    dup.v 0\n    push.v objvalue." + name + "\n    push.i 1\n    add.i.v imm 0x100\n" +
         "    dup.v swap 1 1\n    pop.v.v objvalue." + name + "\n";
}


Code PrintJoin(const std::string& array) {
  return Print(Method(G(array), "join")) + Print(Member(G(array), "length"));
}

// A setter that prints what it is given (the script's top-level run at
// start has no argument and prints nothing).
const Code kSetter =
    "script setter\n"
    "  push.v self.argument_count\n  push.i 0\n  cmp.i.v gt\n  bf skip\n" +
    Print(S("set")) + Print("  push.v argument.$0\n") +
    "skip:\n  push.i 0\n  conv.i.v\n  ret.v\nend\n";

Code RoomGame(const Code& body) {
  return kSetter + "window 640 480 0x8000\nroom r\n  creation_code\n" + body + Print(S("after")) + "  end\nend\n";
}

using SCase = SLabelledCase;

// Each case prints its label, then its results; one game runs them all.
void RunCases(const std::vector<SCase>& cases, const std::string& header = "") {
  ExpectLabelledRun(cases, [&](const Code& body) { return header + RoomGame(body); });
}

// A property holding undefined counts as absent, whatever form the store
// has: a closed object takes no value there.
std::vector<SCase> UndefinedPropertyCases() {
  std::vector<SCase> cases;
  for (const char* how : {"seal", "preventExtensions"}) {
    const std::string h = how;
    cases.push_back({h + " by name",
                     Set("o", Object({S("p"), Undefined()})) + Close(how, "o") + ByName("o", "p", N("5")) +
                         PrintMember("o", "p") + ByName("o", "p", "    push.d 6\n", "d") +
                         ByName("o", "p", "    push.i 7\n", "i") + ByName("o", "p", "    push.l 8\n", "l") +
                         ByName("o", "p", "    push.b true\n", "b") + ByName("o", "p", "    push.s \"nine\"\n", "s") +
                         PrintMember("o", "p"),
                     "undefined\nundefined\n"});
    cases.push_back({h + " compound",
                     Set("o", Object({S("p"), Undefined()})) + Close(how, "o") + AddFive("o", "p") +
                         Increment("o", "p") + PrintMember("o", "p"),
                     "undefined\n"});
    cases.push_back({h + " by key",
                     Set("o", Object({S("p"), Undefined()})) + Close(how, "o") + ByKey("o", S("p"), N("5")) +
                         PrintMember("o", "p"),
                     "undefined\n"});
  }
  // A read-only property that holds undefined counts as absent too: an open
  // object takes one value there (which keeps the property's attributes) by
  // either form; one inherited is shadowed by a writable own property.
  const Code readOnly = Object({S("value"), Undefined()});
  const Code ownReadOnly = Set("o", Object({})) +
                            Drop(Method(G("Object"), "defineProperty", {G("o"), S("p"), readOnly}));
  const Code inheritsReadOnly = Set("proto", Object({})) +
                                Drop(Method(G("Object"), "defineProperty", {G("proto"), S("p"), readOnly})) +
                                Set("o", Method(G("Object"), "create", {G("proto")}));
  cases.push_back({"read-only undefined by name",
                   ownReadOnly + ByName("o", "p", N("5")) + PrintMember("o", "p") + ByName("o", "p", N("6")) +
                       PrintMember("o", "p"),
                   "5\n5\n"});
  cases.push_back({"read-only undefined by key",
                   ownReadOnly + ByKey("o", S("p"), N("5")) + PrintMember("o", "p") + ByKey("o", S("p"), N("6")) +
                       PrintMember("o", "p"),
                   "5\n5\n"});
  cases.push_back({"inherited read-only undefined by name",
                   inheritsReadOnly + ByName("o", "p", N("5")) + PrintMember("o", "p") + ByName("o", "p", N("6")) +
                       PrintMember("o", "p") + PrintMember("proto", "p"),
                   "5\n6\nundefined\n"});
  cases.push_back({"inherited read-only undefined by key",
                   inheritsReadOnly + ByKey("o", S("p"), N("5")) + PrintMember("o", "p") + ByKey("o", S("p"), N("6")) +
                       PrintMember("o", "p") + PrintMember("proto", "p"),
                   "5\n6\nundefined\n"});
  return cases;
}

// The writes that open or partly open objects take, as before.
std::vector<SCase> OpenObjectCases() {
  return {
      {"open undefined",
       Set("o", Object({S("p"), Undefined()})) + ByName("o", "p", N("5")) + PrintMember("o", "p") +
           ByName("o", "p", "    push.d 6\n", "d") + PrintMember("o", "p") + AddFive("o", "p") +
           Increment("o", "p") + PrintMember("o", "p") + ByKey("o", S("p"), N("7")) + PrintMember("o", "p") +
           ByName("o", "new", N("8")) + PrintMember("o", "new"),
       "5\n6\n12\n7\n8\n"},
      {"sealed value",
       Set("o", Object({S("p"), N("1")})) + Close("seal", "o") + ByName("o", "p", N("5")) + PrintMember("o", "p") +
           AddFive("o", "p") + Increment("o", "p") + ByKey("o", S("p"), N("12")) + PrintMember("o", "p") +
           ByName("o", "new", N("8")) + PrintMember("o", "new"),
       "5\n12\nundefined\n"},
      {"frozen value",
       Set("o", Object({S("p"), N("1")})) + Close("freeze", "o") + ByName("o", "p", N("5")) + AddFive("o", "p") +
           ByKey("o", S("p"), N("7")) + PrintMember("o", "p"),
       "1\n"},
      {"inherited writable on closed",
       Set("proto", Object({S("w"), N("1")})) + Set("o", Method(G("Object"), "create", {G("proto")})) +
           Close("preventExtensions", "o") + ByName("o", "w", N("5")) + ByKey("o", S("w"), N("6")) +
           PrintMember("o", "w"),
       "1\n"},
  };
}

// Stores through self inside a with-block over the object: a closed object
// takes what a store by name takes, an open one everything.
std::vector<SCase> WithBlockCases() {
  const Code stores = N("5") + "    pop.v.v self.p\n" + "    push.d 6\n    pop.v.d self.q\n";
  auto withStores = [&](const std::string& label) { return With("o", stores, label) + PrintMember("o", "p") + PrintMember("o", "q"); };
  return {
      {"with sealed undefined", Set("o", Object({S("p"), Undefined()})) + Close("seal", "o") + withStores("w1"),
       "undefined\nundefined\n"},
      {"with not extensible", Set("o", Object({S("p"), Undefined()})) + Close("preventExtensions", "o") + withStores("w2"),
       "undefined\nundefined\n"},
      {"with frozen", Set("o", Object({S("p"), N("1")})) + Close("freeze", "o") + withStores("w3"),
       "1\nundefined\n"},
      {"with sealed value", Set("o", Object({S("p"), N("1")})) + Close("seal", "o") + withStores("w4"),
       "5\nundefined\n"},
      {"with open", Set("o", Object({S("p"), Undefined()})) + withStores("w5"), "5\n6\n"},
  };
}

TEST(ClosedObjects, APropertyHoldingUndefinedCountsAsAbsent) { RunCases(UndefinedPropertyCases()); }

TEST(ClosedObjects, OpenPropertiesTakeEveryStore) { RunCases(OpenObjectCases()); }

TEST(ClosedObjects, StoresThroughSelfTakeWhatAStoreByNameTakes) { RunCases(WithBlockCases()); }

// An inherited setter is called by both forms of store, however closed the
// object is.
std::vector<SCase> SetterCases() {
  std::vector<SCase> cases;
  for (const std::string how : {"preventExtensions", "seal", "freeze", ""}) {
    cases.push_back({(how.empty() ? "open" : how) + " setter",
                     Set("proto", Object({S("sv"), Helper("@@NewProperty@@", {ScriptRef(0)})})) +
                         Set("o", Method(G("Object"), "create", {G("proto")})) + (how.empty() ? "" : Close(how, "o")) +
                         ByName("o", "sv", N("1")) + ByKey("o", S("sv"), N("2")) + AddFive("o", "sv"),
                     "set\n1\nset\n2\nset\nNaN\n"});
  }
  return cases;
}

TEST(ClosedObjects, AnInheritedSetterIsCalledByEveryStore) { RunCases(SetterCases()); }

// A length write stops above the last element that cannot be deleted.
std::vector<SCase> LengthCases() {
  return {
      {"sealed by name",
       Set("a", Array({N("1"), N("2"), N("3")})) + Close("seal", "a") + ByName("a", "length", N("1")) + PrintJoin("a"),
       "1,2,3\n3\n"},
      {"sealed by key",
       Set("a", Array({N("1"), N("2"), N("3")})) + Close("seal", "a") + ByKey("a", S("length"), N("0")) +
           PrintJoin("a"),
       "1,2,3\n3\n"},
      {"sealed undefined tail",
       Set("a", Array({N("1"), N("2"), Undefined(), Undefined()})) + Close("seal", "a") +
           ByName("a", "length", N("1")) + PrintJoin("a"),
       "1,2\n2\n"},
      {"sealed grows",
       Set("a", Array({N("1")})) + Close("seal", "a") + ByName("a", "length", N("3")) + PrintJoin("a"),
       "1,\n3\n"},
      {"open elements",
       Set("a", Array({N("1"), N("2"), N("3")})) + ByKey("a", N("0"), N("9")) + ByKey("a", S("1"), N("8")) +
           ByKey("a", N("5"), N("7")) + PrintJoin("a"),
       "9,8,3,,,7\n6\n"},
      {"open shrinks",
       Set("a", Array({N("1"), N("2"), N("3")})) + ByName("a", "length", N("1")) + PrintJoin("a") +
           ByKey("a", S("length"), N("0")) + PrintJoin("a"),
       "1\n1\n\n0\n"},
      {"not extensible shrinks",
       Set("a", Array({N("1"), N("2"), N("3")})) + Close("preventExtensions", "a") + ByName("a", "length", N("1")) +
           PrintJoin("a"),
       "1\n1\n"},
      {"frozen keeps",
       Set("a", Array({N("1"), N("2"), N("3")})) + Close("freeze", "a") + ByName("a", "length", N("1")) +
           ByKey("a", S("length"), N("5")) + PrintJoin("a"),
       "1,2,3\n3\n"},
  };
}

TEST(ClosedObjects, ALengthWriteKeepsElementsThatCannotBeDeleted) { RunCases(LengthCases()); }

// The mutating array methods on closed arrays: a write the array refuses is
// a TypeError and the array stays as it was.
Code Try(const std::string& label, const Code& value) { return TryPrintCatch(Print(value), label); }

std::vector<SCase> MethodCases() {
  const std::string readOnly0 = "TypeError: Cannot assign to read only property '0' of object\n";
  const std::string add3 = "TypeError: Cannot add property 3, object is not extensible\n";
  const Code frozen = Set("a", Array({N("1"), N("2"), N("3")})) + Close("freeze", "a");
  return {
      {"frozen reverse", frozen + Try("m1", Method(Method(G("a"), "reverse"), "join")) + PrintJoin("a"),
       readOnly0 + "1,2,3\n3\n"},
      {"frozen push two", frozen + Try("m2", Method(G("a"), "push", {N("4"), N("5")})) + PrintJoin("a"),
       add3 + "1,2,3\n3\n"},
      {"frozen splice insert", frozen + Try("m3", Method(G("a"), "splice", {N("1"), N("0"), N("9")})) + PrintJoin("a"),
       add3 + "1,2,3\n3\n"},
      {"frozen splice replace",
       frozen + Try("m4", Method(G("a"), "splice", {N("0"), N("1"), N("9")})) + PrintJoin("a"),
       readOnly0 + "1,2,3\n3\n"},
      {"frozen one reverse",
       Set("a", Array({N("1")})) + Close("freeze", "a") + Try("m5", Method(Method(G("a"), "reverse"), "join")),
       "1\n"},
      // An element that cannot be added where a hole was.
      {"closed hole reverse",
       Set("a", New("Array", {N("3")})) + ByKey("a", N("0"), N("1")) + Close("preventExtensions", "a") +
           Try("m6", Method(Method(G("a"), "reverse"), "join")) + PrintJoin("a"),
       "TypeError: Cannot add property 2, object is not extensible\n1,\n3\n"},
      // What frozen arrays refused before, and what sealed arrays take.
      {"frozen pop", frozen + Try("m7", Method(G("a"), "pop")) + PrintJoin("a"),
       "TypeError: Trying to delete a non-configurable variable in a strict mode script.\n1,2,3\n3\n"},
      {"frozen shift", frozen + Try("m8", Method(G("a"), "shift")) + PrintJoin("a"), readOnly0 + "1,2,3\n3\n"},
      {"sealed reverse",
       Set("a", Array({N("1"), N("2"), N("3")})) + Close("seal", "a") +
           Try("m9", Method(Method(G("a"), "reverse"), "join")) + Try("m10", Method(Method(G("a"), "sort"), "join")) +
           Try("m11", Method(Method(G("a"), "splice", {N("0"), N("1"), N("9")}), "join")) + PrintJoin("a"),
       "3,2,1\n1,2,3\n1\n9,2,3\n3\n"},
      {"open methods",
       Set("a", Array({N("1"), N("2"), N("3")})) + Print(Method(Method(G("a"), "reverse"), "join")) +
           Print(Method(G("a"), "push", {N("4"), N("5")})) + Drop(Method(G("a"), "splice", {N("1"), N("0"), N("9")})) +
           Drop(Method(G("a"), "shift")) + Drop(Method(G("a"), "pop")) + PrintJoin("a"),
       "3,2,1\n5\n9,2,1,4\n4\n"},
  };
}

TEST(ClosedObjects, MutatingArrayMethodsRefuseAClosedArray) { RunCases(MethodCases()); }

// The same games in the other compilers' code shapes.
TEST(ClosedObjects, OtherCodeShapesGiveTheSame) {
  std::vector<SCase> all = UndefinedPropertyCases();
  for (const auto& more : {OpenObjectCases(), WithBlockCases(), SetterCases(), LengthCases(), MethodCases()})
    all.insert(all.end(), more.begin(), more.end());
  RunCases(all, "shapes other\n");
}

}  }  // namespace
