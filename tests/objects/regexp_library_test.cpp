// RegExp objects over PCRE: exec, match, search, test, replace and split
// against Node.js on ASCII texts (where byte offsets are character
// positions), then the runtime's own rules where it departs from the
// standard, the flags, the errors and patterns that backtrack without end.
#include <cstring>
#include <string>

#include "library_node_tables.h"
#include "objects/js_regexp.h"
#include "script_calls.h"

namespace { namespace VANTOR_UNITY_ID {

struct RegExpTest : RuntimeTest {
  static SValue Make(const char* pattern, const char* flags) {
    return flags ? Construct("RegExp", {Str(pattern), Str(flags)}) : Construct("RegExp", {Str(pattern)});
  }
  static SValue StringObject(const char* text) { return Construct("String", {Str(text)}); }
  static double LastIndex(const SValue& r) {
    SValue v;
    JS_GetProperty(r.pObj, &v, "lastIndex");
    return Number(v);
  }
  static void SetLastIndex(const SValue& r, double d) { JS_PutProperty(r.pObj, Num(d), "lastIndex", false); }
  // "index:[elements]" or "null".
  static std::string ExecText(const SValue& r, const char* subject) {
    SValue m = CallMethod(r, "exec", {Str(subject)});
    if (SValue_Kind(m) == VALUE_NULL) return "null";
    SValue index;
    JS_GetProperty(m.pObj, &index, "index");
    return Text(index) + ":" + StringList(m);
  }
  static std::string Replace(const SValue& r, const char* subject, const SValue& with) {
    SValue out = SValue_MakeUndefined();
    JS_RegExpReplace(out, r.pObj, subject, with);
    std::string text = SValue_Kind(out) == VALUE_STRING ? JS_TextOf(out) : "<none>";
    SValue_Free(out);
    return text;
  }
  static std::string Split(const SValue& r, const char* subject, uint32_t limit) {
    SValue array;
    JS_CreateArray(array, 0);
    JS_RegExpSplit(array.pObj, r.pObj, subject, limit);
    return StringList(array);
  }
};

TEST_F(RegExpTest, ExecMatchesNode) {
  for (const auto& c : kNodeExecCases) {
    SValue r = Make(c.pattern, c.flags);
    ASSERT_FALSE(JS_ExceptionState.inFlight) << c.pattern << ": " << ThrownText();
    bool global = std::strchr(c.flags, 'g') != nullptr;
    std::string got;
    for (int i = 0; i < (global ? 4 : 1); ++i) {
      std::string one = ExecText(r, c.subject);
      if (!global) {
        // exec sets "lastIndex" to the match's end even when not global.
        got += one;
        break;
      }
      got += (i ? " " : "") + one + "@" + Text(Num(LastIndex(r)));
    }
    std::string expected = c.expected;
    if (!global) expected = expected.substr(0, expected.rfind('@'));
    EXPECT_EQ(got, expected) << "/" << c.pattern << "/" << c.flags << " on " << Quote(c.subject);
  }
}

TEST_F(RegExpTest, MatchSearchAndTestMatchNode) {
  for (const auto& c : kNodeMatchCases) {
    SValue m = CallMethod(StringObject(c.subject), "match", {Make(c.pattern, c.flags)});
    EXPECT_EQ(StringList(m), c.expected) << "/" << c.pattern << "/" << c.flags << " on " << Quote(c.subject);
  }
  for (const auto& c : kNodeSearchCases) {
    SValue found = CallMethod(StringObject(c.subject), "search", {Make(c.pattern, c.flags)});
    EXPECT_EQ(Text(found), c.expected) << "/" << c.pattern << "/" << c.flags << " on " << Quote(c.subject);
  }
  for (const auto& c : kNodeTestCases) {
    SValue r = Make(c.pattern, c.flags);
    EXPECT_EQ(Text(CallMethod(r, "test", {Str(c.subject)})), c.expected) << "/" << c.pattern << "/" << c.flags;
  }
  // A text argument is made into a RegExp.
  EXPECT_EQ(Text(CallMethod(StringObject("a.b"), "search", {Str("\\.")})), "1");
  EXPECT_EQ(StringList(CallMethod(StringObject("a1b2"), "match", {Str("\\d")})), "[\"1\"]");
}

TEST_F(RegExpTest, ReplaceAndSplitMatchNode) {
  for (const auto& c : kNodeReplaceCases) {
    if (std::strstr(c.with, "$0")) continue;  // $0 is the whole match here (below)
    EXPECT_EQ(Replace(Make(c.pattern, c.flags), c.subject, Str(c.with)), c.expected)
        << "/" << c.pattern << "/" << c.flags << " on " << Quote(c.subject) << " with " << c.with;
  }
  for (const auto& c : kNodeSplitCases) {
    EXPECT_EQ(Split(Make(c.pattern, nullptr), c.subject, c.limit), c.expected)
        << "/" << c.pattern << "/ on " << Quote(c.subject) << " limit " << c.limit;
  }
}

// The String methods hand a regular-expression argument to the pattern library.
TEST_F(RegExpTest, StringReplaceAndSplitTakeARegExp) {
  SValue text = StringObject("a1b22c333");
  SValue replaced = CallMethod(text, "replace", {Make("\\d+", "g"), Str("#")});
  EXPECT_EQ(Text(replaced), "a#b#c#");
  SValue pieces = CallMethod(text, "split", {Make("\\d+", nullptr)});
  EXPECT_EQ(StringList(pieces), Split(Make("\\d+", nullptr), "a1b22c333", 0xFFFFFFFFu));
  EXPECT_EQ(Elements(pieces).size(), 4u);  // a, b, c and the empty end
  SValue limited = CallMethod(text, "split", {Make("\\d", nullptr), Num(2)});
  EXPECT_EQ(StringList(limited), Split(Make("\\d", nullptr), "a1b22c333", 2));
  SValue_Free(replaced);
}

TEST_F(RegExpTest, FlagsPropertiesAndText) {
  SValue r = Make("a+", "mig");
  EXPECT_EQ(Text(CallMethod(r, "toString", {})), "/a+/gim");
  for (const char* name : {"source", "global", "ignoreCase", "multiline"}) {
    SValue v;
    JS_GetOwnProperty(r.pObj, &v, name);
    EXPECT_EQ(v.flags, 0u) << name;
  }
  SValue last;
  JS_GetOwnProperty(r.pObj, &last, "lastIndex");
  EXPECT_EQ(last.flags, uint32_t(JS_WRITABLE));
  EXPECT_EQ(Number(last), 0.0);
  SValue copy = Construct("RegExp", {Make("a", "gi")});
  EXPECT_EQ(Text(CallMethod(copy, "toString", {})), "/a/gi");
  EXPECT_EQ(Text(CallMethod(Make("x", nullptr), "toString", {})), "/x/");
  EXPECT_EQ(Text(CallMethod(Construct("RegExp", {}), "toString", {})), "//");
  // Called as a function it makes a new object too.
  SValue function = GlobalValue("RegExp");
  SValue made = SValue_MakeUndefined();
  SValue args[] = {Str("q"), Str("m")};
  JS_CallFunction(GlobalObject, &made, static_cast<CFunctionObject*>(function.pObj), 2, args);
  EXPECT_EQ(Text(CallMethod(made, "toString", {})), "/q/m");
}

TEST_F(RegExpTest, ConstructionErrors) {
  const struct {
    SValue pattern;
    SValue flags;
    const char* thrown;
  } cases[] = {
      {Str("a"), Str("gg"), "SyntaxError: malformed flags in RegExp"},
      {Str("a"), Str("x"), "SyntaxError: malformed flags in RegExp"},
      {Make("a", "i"), Str("g"), "TypeError: flags is not undefined at RegExp construction"},
      {Str("(a"), Kind(VALUE_UNDEFINED), "SyntaxError: missing )"},
      {Str("a{2,1}"), Kind(VALUE_UNDEFINED), "SyntaxError: numbers out of order in {} quantifier"},
  };
  for (const auto& c : cases) {
    JS_ResetExceptionState();
    Construct("RegExp", {c.pattern, c.flags});
    EXPECT_EQ(ThrownText(), c.thrown);
  }
  JS_ResetExceptionState();
  // exec, test and toString want a RegExp as this.
  SValue plain;
  JS_SetObject(plain, JS_NewPlainObject("Object", JS_Runtime.objectPrototype));
  SValue exec;
  JS_GetProperty(JS_Runtime.regexpPrototype, &exec, "exec");
  SValue result = SValue_MakeUndefined();
  SValue subject = Str("a");
  JS_CallFunction(plain.pObj, &result, static_cast<CFunctionObject*>(exec.pObj), 1, &subject);
  EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
}

TEST_F(RegExpTest, LastIndexRulesOfExecAndTest) {
  SValue r = Make("b", nullptr);
  EXPECT_EQ(ExecText(r, "abc"), "1:[\"b\"]");
  EXPECT_EQ(LastIndex(r), 2.0);  // set although the pattern is not global
  SetLastIndex(r, 1);
  EXPECT_EQ(Text(CallMethod(r, "test", {Str("abc")})), "true");
  EXPECT_EQ(LastIndex(r), 1.0);  // test leaves it
  // A global pattern starts at "lastIndex"; outside the text nothing matches.
  SValue g = Make("b", "g");
  SetLastIndex(g, 2);
  EXPECT_EQ(ExecText(g, "abcb"), "3:[\"b\"]");
  SetLastIndex(g, 9);
  EXPECT_EQ(Text(CallMethod(g, "test", {Str("abcb")})), "false");
  EXPECT_EQ(ExecText(g, "abcb"), "null");
  EXPECT_EQ(LastIndex(g), 0.0);
}

TEST_F(RegExpTest, GroupsFollowPcreEntries) {
  // Groups before the last one that took part are empty texts, later ones undefined.
  EXPECT_EQ(ExecText(Make("(a)|(b)", nullptr), "b"), "0:[\"b\",\"\",\"b\"]");
  EXPECT_EQ(ExecText(Make("(a)|(b)", nullptr), "a"), "0:[\"a\",\"a\",null]");
  // More groups than the standard vector held: every one is there.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "(.)";
  SValue m = CallMethod(Make(many.c_str(), nullptr), "exec", {Str("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN")});
  std::vector<SValue> elements = Elements(m);
  ASSERT_EQ(elements.size(), 41u);
  EXPECT_EQ(Text(elements[40]), "N");
  // Positions are byte offsets into the UTF-8 text.
  EXPECT_EQ(Text(CallMethod(StringObject("\xC3\xA9" "1"), "search", {Make("\\d", nullptr)})), "2");
  EXPECT_EQ(ExecText(Make("\\d", nullptr), "\xC3\xA9" "1"), "2:[\"1\"]");
}

// A native replacer that writes its arguments into the result.
void Replacer(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  std::string text = "<";
  for (int i = 0; i < argc; ++i) text += (i ? "|" : "") + RuntimeTest::Text(args[i]);
  SValue_Clear(result);
  SValue_InitString(result, (text + ">").c_str());
}

TEST_F(RegExpTest, ReplaceTemplatesAndFunctions) {
  SValue g = Make("(a)(b)?", "g");
  EXPECT_EQ(Replace(g, "ab a", Str("[$0]")), "[ab] [a]");  // $0 inserts the whole match
  // Two-digit references only with ten entries or more.
  EXPECT_EQ(Replace(Make("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", nullptr), "abcdefghijk", Str("$11-$10-$1")), "k-j-a");
  EXPECT_EQ(Replace(Make("(a)(b)", nullptr), "ab", Str("$11-$10-$3")), "a1-a0-");
  // A function gets the entries, the byte offset of the match and the text.
  SValue function;
  JS_SetObject(function, JS_NewFunctionObject(Replacer, 0));
  EXPECT_EQ(Replace(Make("(\\d)(x)?", "g"), "\xC3\xA9" "1x2", function), "\xC3\xA9<1x|1|x|2|\xC3\xA9" "1x2><2|2|4|\xC3\xA9" "1x2>");
  // Non-string templates are written by the engine's text form.
  EXPECT_EQ(Replace(Make("b", nullptr), "abc", Num(7)), "a7c");
}

TEST_F(RegExpTest, GlobalReplaceReachesEveryOccurrence) {
  std::string text, expected;
  for (int i = 0; i < 150; ++i) {
    text += "x-";
    expected += "y-";
  }
  EXPECT_EQ(Replace(Make("x", "g"), text.c_str(), Str("y")), expected);
  EXPECT_EQ(Replace(Make("x", nullptr), text.c_str(), Str("y")), "y" + text.substr(1));
}

TEST_F(RegExpTest, SplitEdges) {
  EXPECT_EQ(Split(Make("x*", nullptr), "", 4294967295u), "[]");
  EXPECT_EQ(Split(Make("x", nullptr), "", 4294967295u), "[\"\"]");
  EXPECT_EQ(Split(Make("\\d", nullptr), "a1b2c", 0), "[]");
  EXPECT_EQ(Split(Make("(x)|(y)", nullptr), "1y2", 4294967295u), "[\"1\",\"\",\"y\",\"2\"]");
}

TEST_F(RegExpTest, BacktrackingWithoutEndIsAFailedMatch) {
  SConsoleCapture capture;
  std::string subject(40, 'a');
  subject += "!";
  for (const char* pattern : {"^(a+)+$", "(a|aa)+$", "(a*)*$", "^(\\w+\\s?)*$"}) {
    capture.console.text.clear();
    SValue r = Make(pattern, "g");
    EXPECT_EQ(ExecText(r, subject.c_str()), "null") << pattern;
    EXPECT_EQ(LastIndex(r), 0.0);
    EXPECT_EQ(Text(CallMethod(r, "test", {Str(subject.c_str())})), "false") << pattern;
    EXPECT_EQ(Text(CallMethod(StringObject(subject.c_str()), "search", {r})), "-1") << pattern;
    EXPECT_EQ(Replace(r, subject.c_str(), Str("z")), subject) << pattern;
    EXPECT_EQ(capture.console.text, "unkown error\nunkown error\nunknown error\nunkown error\n") << pattern;
  }
  EXPECT_FALSE(JS_ExceptionState.inFlight);
}

}  }  // namespace
