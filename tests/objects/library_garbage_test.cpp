// Garbage into JSON.parse and into RegExp patterns, subjects and templates:
// every call ends (a value or a thrown error), nothing crashes or leaks.
#include <random>
#include <string>

#include "objects/js_regexp.h"
#include "script_calls.h"

namespace { namespace VANTOR_UNITY_ID {

using LibraryGarbage = RuntimeTest;

// Feeds random text to JSON.parse and to the RegExp functions and checks how each call ends.
// RandomText draws a length from 0 to maxLength and picks that many bytes from the alphabet, which
// must not be empty because the pick range ends at its size minus one. The generators have fixed
// seeds, so a failure can be repeated with the same standard library. Failures arrive through the
// global JS_ExceptionState, so each round resets it.
std::string RandomText(std::mt19937& random, const std::string& alphabet, int maxLength) {
  std::uniform_int_distribution<int> length(0, maxLength), pick(0, int(alphabet.size()) - 1);
  std::string out;
  for (int i = length(random); i > 0; --i) out += alphabet[size_t(pick(random))];
  return out;
}

TEST_F(LibraryGarbage, JsonParseOfGarbageEndsInAValueOrASyntaxError) {
  std::mt19937 random(7);
  SValue json = GlobalValue("JSON");
  // The two bytes of one UTF-8 letter are picked independently, so broken sequences occur as well.
  const std::string alphabet = "{}[]:,\" \\/u0123456789abcdeftrunlsE.-+\x01\xC3\xA9";
  for (int i = 0; i < 3000; ++i) {
    std::string text = RandomText(random, alphabet, 40);
    SValue v = CallMethod(json, "parse", {Str(text.c_str())});
    // With position 0, rfind matches the prefix only, so the rest of the message is left open.
    if (JS_ExceptionState.inFlight) EXPECT_EQ(ThrownText().rfind("SyntaxError: JSON.parse - ", 0), 0u) << text;
    else CallMethod(json, "stringify", {v});
    SValue_Free(v);
    JS_ResetExceptionState();
  }
}

TEST_F(LibraryGarbage, RegExpsOfGarbageCompileOrThrowAndAlwaysFinish) {
  std::mt19937 random(11);
  SConsoleCapture quiet;
  const std::string patternAlphabet = "ab()[]{}|*+?.^$\\dws1-,:=!<>";
  const std::string subjectAlphabet = "aab b-1\n\xC3\xA9";
  int compiled = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string pattern = RandomText(random, patternAlphabet, 12);
    std::string flags = RandomText(random, "gim", 2);
    SValue r = Construct("RegExp", {Str(pattern.c_str()), Str(flags.c_str())});
    bool failed = JS_ExceptionState.inFlight;
    JS_ResetExceptionState();
    // The failure was saved before the reset, so a refused pattern is skipped without leaving its
    // error to the next round.
    if (failed || !JS_IsRegExp(r)) continue;
    ++compiled;
    std::string subject = RandomText(random, subjectAlphabet, 30);
    std::string with = RandomText(random, "$&`'0123x", 6);
    CallMethod(r, "exec", {Str(subject.c_str())});
    CallMethod(r, "test", {Str(subject.c_str())});
    SValue out = SValue_MakeUndefined();
    JS_RegExpReplace(out, r.pObj, subject.c_str(), Str(with.c_str()));
    EXPECT_EQ(SValue_Kind(out), uint32_t(VALUE_STRING)) << pattern;
    SValue_Free(out);
    SValue array;
    JS_CreateArray(array, 0);
    // The limit is the largest 32-bit unsigned number, so it does not cut the list of parts.
    JS_RegExpSplit(array.pObj, r.pObj, subject.c_str(), 4294967295u);
    EXPECT_FALSE(JS_ExceptionState.inFlight) << pattern;
    JS_ResetExceptionState();
  }
  // Without this bound the test would pass even if every pattern were refused.
  EXPECT_GT(compiled, 300);
}

}  }  // namespace
