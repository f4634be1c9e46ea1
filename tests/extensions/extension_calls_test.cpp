/*
 * Runs small generated games whose extension functions end in methods of host classes made up for
 * the tests, and checks what comes back and what is logged. The usual path is game text, load,
 * prepare, creation of the classes that g_settings names, then calls by id through CallId, which
 * reach a probe method over the bridge. Two globals tie it together: g_settings must be filled
 * before SetupExtensions reads it, and g_calls collects the probe methods that ran, so tests empty
 * it before the step they check. Other tests cover damaged files, initialisation and finalisation
 * functions, and the application's life-cycle messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "extensions/extension_bridge.h"
#include "extensions/extension_frame.h"
#include "extensions/extension_packages.h"
#include "extensions/extension_services.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/value.h"
#include "host/class_registry.h"
#include "interpreter/scripts.h"
#include "platform/app_delegate.h"
#include "platform/extension_links.h"
#include "world/world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

std::map<std::string, std::string> g_settings;
std::vector<std::string> g_calls;  // "Class.selector" of every probe method run

// Stands in for the game's option lookup. An absent key returns false and leaves value untouched,
// which is different from a key whose value is empty.
bool TestOption(const char* key, std::string& value) {
  auto found = g_settings.find(key);
  if (found == g_settings.end()) return false;
  value = found->second;
  return true;
}

// The code serves as both the return type and the single parameter type, so a value is converted
// on the way in and again on the way out. Echo methods add nothing to g_calls, so a test can make
// many such calls and still compare the whole list afterwards.
SHostMethod Echo(const char* selector, const char* code) {
  return {selector, code, {code}, [](CHostObject&, const SHostValue* a) { return a[0]; }};
}
// The returned type code and the answer are given separately, so a method can hand back a value
// that its declared type does not announce. The lambda outlives this call and therefore holds its
// own copies of the name and the answer.
SHostMethod Answer(const char* selector, const char* returnType, std::vector<std::string> parameters,
                   SHostValue answer) {
  const std::string name = selector;
  return {selector, returnType, std::move(parameters), [name, answer](CHostObject& self, const SHostValue*) {
            g_calls.push_back(self.hostClass->name + "." + name);
            return answer;
          }};
}

// A class with a method of every type code, methods that share a prefix, and
// the life-cycle messages.
void RegisterProbe(const char* name) {
  SHostClass cls;
  cls.name = name;
  for (const char* code : {"d", "f", "I", "i", "l", "L", "s", "S", "c", "C"})
    cls.methods.push_back(Echo(("echo_" + std::string(code) + ":").c_str(), code));
  cls.methods.push_back(Echo("echo_text:", "*"));
  cls.methods.push_back(Echo("echo_obj:", "@"));
  // The 5 under a void return type is deliberate: a caller that sees it has read a result it
  // should have ignored.
  cls.methods.push_back(Answer("nothing", "v", {}, SHostValue::Real(5)));
  cls.methods.push_back(Answer("flag", "B", {}, SHostValue::Real(1)));
  cls.methods.push_back(Answer("nil_obj", "@", {}, SHostValue::Text(nullptr, "@")));
  // The order of these three is part of the tests. All begin with getValue, and each gives a
  // different number, so the result tells which was picked: 3 for the text method, 2 for the first
  // that takes a real, 1 for the one whose name matches exactly.
  cls.methods.push_back(Answer("getValueText:", "d", {"@"}, SHostValue::Real(3)));
  cls.methods.push_back(Answer("getValueFor:", "d", {"d"}, SHostValue::Real(2)));
  cls.methods.push_back(Answer("getValue:", "d", {"d"}, SHostValue::Real(1)));
  cls.methods.push_back(Answer("only_real:", "d", {"d"}, SHostValue::Real(9)));
  cls.methods.push_back(Answer("record", "d", {}, SHostValue::Real(0)));
  for (const char* message : {"onPause", "onResume", "onStop", "Init"})
    cls.methods.push_back(Answer(message, "v", {}, SHostValue::Nothing()));
  cls.methods.push_back(Answer("onLaunch:", "v", {"@"}, SHostValue::Nothing()));
  cls.methods.push_back({"onOpenURL:sourceApplication:annotation:", "v", {"@", "@", "@"},
                         [](CHostObject& self, const SHostValue* a) {
                           g_calls.push_back(self.hostClass->name + ".open " + a[0].text + " " + a[1].text);
                           return SHostValue::Nothing();
                         }});
  cls.methods.push_back({"event:", "v", {"*"}, [](CHostObject& self, const SHostValue* a) {
                           g_calls.push_back(self.hostClass->name + ".event " + a[0].text);
                           return SHostValue::Nothing();
                         }});
  Host_RegisterClass(std::move(cls));
}

// In types the first word is the return type and the rest are the arguments, so "real string"
// takes one string and returns a real. The external name has no colons, unlike the selectors it is
// matched against.
std::string Function(const std::string& name, int id, const std::string& external, const std::string& types) {
  return "extension_function " + name + " " + std::to_string(id) + " " + external + " " + types + "\n";
}

// Fifteen reals, then five strings: the sixteenth kind is kept, the rest read as real.
std::string TwentyTypes() {
  // This first word is the return type, so the arguments start with the loop: numbers 0 to 14 are
  // real and 15 to 19 are string.
  std::string types = "real";
  for (int i = 0; i < 15; ++i) types += " real";
  for (int i = 0; i < 5; ++i) types += " string";
  return types;
}

// True when every line occurs in text, in that order.
bool HasLines(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    // The match is on the line's text up to its newline, so it may also be the tail of a longer
    // line. Trailing spaces in the expected text count. The position then moves to the newline
    // itself, which keeps later matches behind this one.
    at = text.find(line + "\n", at);
    if (at == std::string::npos) return false;
    at += line.size();
  }
  return true;
}

// Both packages use the class VtProbe. The ids carry the edge cases: 19 is left out, 20 is given
// twice across the packages, -5 and 2000000000 lie outside any sensible table, and 22 belongs to a
// function whose name is "-". Tests refer to these ids by number, so renumbering one means
// changing them too.
const std::string kProbeGame =
    "extension Probe VtProbe\nextension_file probe.ext - -\n" + Function("e_d", 1, "echo_d", "real real") +
    Function("e_f", 2, "echo_f", "real real") + Function("e_I", 3, "echo_I", "real real") +
    Function("e_i", 4, "echo_i", "real real") + Function("e_l", 5, "echo_l", "real real") +
    Function("e_L", 6, "echo_L", "real real") + Function("e_s", 7, "echo_s", "real real") +
    Function("e_S", 8, "echo_S", "real real") + Function("e_c", 9, "echo_c", "real real") +
    Function("e_C", 10, "echo_C", "real real") + Function("e_text", 11, "echo_text", "string string") +
    Function("e_obj", 12, "echo_obj", "real string") + Function("e_void", 13, "nothing", "real") +
    Function("e_bool", 14, "flag", "real") + Function("e_nil", 15, "nil_obj", "string") +
    Function("e_get", 16, "getValue", "real real") + Function("e_gets", 17, "getValue", "real string") +
    Function("e_strreal", 18, "only_real", "real string") + Function("e_dup", 20, "record", "real") +
    "extension Second VtProbe\nextension_file second.ext - -\n" + Function("e_dup2", 20, "getValue", "real real") +
    Function("e_neg", -5, "nothing", "real") + Function("e_huge", 2000000000, "nothing", "real") +
    Function("e_twenty", 21, "nothing", TwentyTypes()) +
    Function("-", 22, "nothing", "real");

class ExtensionCalls : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // One class is the default; tests that need others replace the whole map before they call
    // LoadGame.
    g_settings = {{"ZTNumExtensionClasses", "1"}, {"ZTExtensionClass0", "VtProbe"}};
    g_calls.clear();
    RegisterProbe("VtProbe");
    RegisterProbe("VtOther");
    Extension_SetSettingsHooks({TestOption, nullptr});
  }
  void TearDown() override {
    // Instances go before their classes are unregistered, because the probe methods reach their
    // class through the instance.
    Extension_ClearInstances();
    Extension_Clear();
    Host_UnregisterClass("VtProbe");
    Host_UnregisterClass("VtOther");
    // Puts the platform's own links back in place of the test's settings hook, so that later tests
    // in the process do not read g_settings.
    Platform_LinkExtensions();
    WorldTest::TearDown();
  }
  // Loads the game, prepares its extensions and creates the classes; what
  // the set-up logged goes to log.
  void LoadGame(const std::string& text, std::string* log = nullptr) {
    // A failed assertion here leaves only LoadGame; the failure is recorded, but the calling test
    // carries on with its next line.
    ASSERT_TRUE(Load(text));
    ASSERT_TRUE(Extension_Prepare());
    ::testing::internal::CaptureStdout();
    SetupExtensions();
    std::string out = ::testing::internal::GetCapturedStdout();
    // A caller that asks for the log also keeps the launch calls in g_calls, so it can check both.
    // For the others the list starts empty.
    if (log) *log = out;
    else g_calls.clear();  // the set-up's onLaunch: and Init
  }
};

SValue Real(double v) {
  SValue value{};
  SValue_SetReal(value, v);
  return value;
}
SValue Text(const char* text) {
  SValue value{};
  SValue_InitString(value, text);
  return value;
}

struct SCallResult {
  bool called = false;
  bool isString = false;
  double real = 0;
  std::string text;
  std::string log;
};

// Takes over the arguments and clears them after the call, so callers do not free the strings they
// made with Text. The result starts as the real 0, and its text is copied out before the value is
// cleared. When called is false, the id had no function to run; a refused call can still have
// called set to true with a result of 0.
SCallResult CallId(int32_t id, std::vector<SValue> args) {
  SCallResult r;
  SValue result = Real(0);
  ::testing::internal::CaptureStdout();
  r.called = Extension_Call(id, int32_t(args.size()), args.data(), &result);
  r.log = ::testing::internal::GetCapturedStdout();
  // Only the low 24 bits of kind are compared, so flags in the top byte do not hide a string.
  r.isString = (result.kind & 0xFFFFFF) == VALUE_STRING;
  if (r.isString) r.text = result.pRefString && result.pRefString->m_pString ? result.pRefString->m_pString : "";
  else r.real = result.val;
  SValue_Clear(result);
  for (SValue& v : args) SValue_Clear(v);
  return r;
}

// Every type code out and back, the conversions that saturate, the prefix
// rule in method order, and the kind check.
TEST_F(ExtensionCalls, EveryTypeCodeThroughTheBridge) {
  LoadGame(kProbeGame);
  struct SCase {
    const char* what;
    int32_t id;
    double argument;
    double expected;
  };
  const double nan = std::nan("");
  // The narrow types wrap while the wide ones clamp. For s, 40000 - 65536 = -25536; for S, 70000 -
  // 65536 = 4464; for c, 200 - 256 = -56. For I, 1e20 stops at 4294967295 and -5 at 0. The f case
  // expects the nearest float to 0.1 widened again, which is not equal to the double 0.1.
  const SCase cases[] = {
      {"d", 1, 2.75, 2.75},
      {"f", 2, 0.1, double(0.1f)},
      {"I truncates", 3, 3.9, 3},
      {"I saturates high", 3, 1e20, 4294967295.0},
      {"I saturates low", 3, -5, 0},
      {"I NaN", 3, nan, 0},
      {"i truncates toward zero", 4, -3.9, -3},
      {"i saturates", 4, 1e20, 2147483647.0},
      {"i NaN", 4, nan, 0},
      {"l saturates", 5, -1e20, -9223372036854775808.0},
      {"L saturates", 6, 1e20, 18446744073709551615.0},
      {"s low 16 bits, signed", 7, 40000, -25536},
      {"S low 16 bits", 8, 70000, 4464},
      {"S of -1", 8, -1, 65535},
      {"c low 8 bits, signed", 9, 200, -56},
      {"C of -1", 10, -1, 255},
  };
  for (const SCase& c : cases) {
    SCallResult r = CallId(c.id, {Real(c.argument)});
    EXPECT_TRUE(r.called) << c.what;
    EXPECT_FALSE(r.isString) << c.what;
    EXPECT_EQ(r.real, c.expected) << c.what;
  }
  SCallResult text = CallId(11, {Text("héllo")});
  EXPECT_TRUE(text.isString);
  EXPECT_EQ(text.text, "héllo");
  SCallResult object = CallId(12, {Text("obj")});
  EXPECT_TRUE(object.isString) << "the result follows the method, not the declared real";
  EXPECT_EQ(object.text, "obj");
  EXPECT_EQ(CallId(1, {Text("7")}).real, 0.0) << "a string where the method takes a real reaches it as 0";
  SCallResult nothing = CallId(13, {});
  EXPECT_EQ(nothing.real, 0.0);
  // The list holds one entry although many calls came before, since the echo methods do not record
  // themselves.
  EXPECT_EQ(g_calls, std::vector<std::string>{"VtProbe.nothing"});
  SCallResult flag = CallId(14, {});
  // The probe answers 1, but B is not a return type the bridge converts, so the result stays 0 and
  // the log says why.
  EXPECT_EQ(flag.real, 0.0);
  EXPECT_NE(flag.log.find("Extension function returning unknown type B"), std::string::npos) << flag.log;
  SCallResult nil = CallId(15, {});
  EXPECT_FALSE(nil.isString) << "a nil object gives the real 0";
  EXPECT_EQ(nil.real, 0.0);
  EXPECT_EQ(CallId(16, {Real(1)}).real, 2.0) << "the first matching method in table order: getValueFor:";
  EXPECT_EQ(CallId(17, {Text("x")}).real, 3.0) << "a string argument takes the text method";
  SCallResult refused = CallId(18, {Text("x")});
  EXPECT_EQ(refused.real, 0.0);
  EXPECT_NE(refused.log.find("Unable to find extension method only_real on class VtProbe"), std::string::npos)
      << refused.log;
}

TEST_F(ExtensionCalls, IdTablesAndArgumentLimits) {
  LoadGame(kProbeGame);
  EXPECT_EQ(Extension_HighestId(), 22) << "negative and huge ids do not size the tables";
  // Id 19 lies below the highest id yet has no function, so a gap in the table has to read as
  // none.
  EXPECT_EQ(Extension_DispatchKind(19), kExtensionDispatchNone);
  EXPECT_EQ(Extension_DispatchKind(1), kExtensionDispatchBridge);
  EXPECT_EQ(Extension_NativeIndex(1), -1);
  EXPECT_FALSE(CallId(19, {}).called);
  EXPECT_FALSE(CallId(-5, {}).called);
  EXPECT_FALSE(CallId(2000000000, {}).called);
  EXPECT_EQ(Extension_FindFunction("e_neg"), -1);
  // Two functions with id 20: the later one (getValue:) answers.
  EXPECT_EQ(CallId(20, {Real(1)}).real, 2.0);
  // 20 declared arguments keep their count and 16 kinds; kinds 16..19 read as real.
  CExtensionFunction* twenty = Extension_FunctionOfId(21);
  ASSERT_NE(twenty, nullptr);
  EXPECT_EQ(twenty->argumentCount, 20);
  EXPECT_EQ(twenty->GetArgumentType(15), kExtensionTypeString);
  for (int k = 16; k < 20; ++k) EXPECT_EQ(twenty->GetArgumentType(k), kExtensionTypeReal) << k;
  // A function without a name is kept by id but found by no name.
  EXPECT_NE(Extension_FunctionOfId(22), nullptr);
  EXPECT_EQ(Extension_FindFunction("-"), -1);
  // 18 arguments are refused with the real 0.
  std::vector<SValue> many;
  for (int i = 0; i < 18; ++i) many.push_back(Real(i));
  SCallResult r = CallId(1, many);
  // Refusal for too many arguments still counts as a call, unlike an unknown id, for which called
  // is false.
  EXPECT_TRUE(r.called);
  EXPECT_EQ(r.real, 0.0);
  EXPECT_NE(r.log.find("called with 18 arguments"), std::string::npos) << r.log;
}

TEST_F(ExtensionCalls, GameWithoutPackages) {
  LoadGame("omit_chunk EXTN\n");
  EXPECT_EQ(Extension_HighestId(), 0);
  EXPECT_EQ(Extension_DispatchKind(0), kExtensionDispatchNone);
  EXPECT_FALSE(CallId(0, {}).called);
}

TEST_F(ExtensionCalls, DroppedBuiltInPackageNamesResolveButCallNothing) {
  // Load and Extension_Prepare are called separately here instead of through LoadGame, because the
  // name has to be looked up between them.
  ASSERT_TRUE(Load("extension ZanthePlay Builtin\nextension_file z.ext - -\n" +
                   Function("zp_call", 4, "nothing", "real")));
  EXPECT_EQ(Extension_FindFunction("zp_call"), 4) << "names resolve while the file loads";
  ASSERT_TRUE(Extension_Prepare());
  EXPECT_EQ(Extension_FindFunction("zp_call"), -1);
  EXPECT_EQ(Extension_HighestId(), 0);
  EXPECT_FALSE(CallId(4, {}).called);
}

// Counts and offsets of the chunk are checked against the file: a damaged
// chunk is a load error, never a read outside the file.
TEST_F(ExtensionCalls, DamagedChunkIsALoadError) {
  const std::vector<uint8_t> good = WriteGame(kProbeGame);
  size_t chunk = 0;
  // Steps over the chunks from offset 8: a four-byte tag, a four-byte length, then that many bytes
  // of data. The variable chunk ends up at the data of EXTN, which begins with the package count
  // followed by the offset of the first package, counted from the start of the file.
  for (size_t i = 8; i + 8 < good.size(); i += 8 + GetU32(good, i + 4)) {
    if (std::memcmp(&good[i], "EXTN", 4) == 0) chunk = i + 8;
  }
  ASSERT_NE(chunk, 0u);
  const uint32_t package = GetU32(good, chunk + 4);
  struct SCase {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {{"package count", chunk, 0x40000000},
               {"package offset", chunk + 4, 0xFFFFFFF0},
               {"file count", package + 12, 0x3FFFFFFF},
               {"class name offset", package + 8, uint32_t(good.size() + 100)}};
  for (const SCase& c : cases) {
    // A fresh copy for each case keeps the damage to one word, so a failure points at that field
    // alone.
    std::vector<uint8_t> bad = good;
    SetU32(bad, c.at, c.value);
    std::string report;
    EXPECT_FALSE(LoadWrittenGame(bad, report)) << c.what;
    EXPECT_NE(report.find("extension"), std::string::npos) << c.what << ": " << report;
    // The next case loads into the same global tables, so whatever this failed load left there is
    // dropped first.
    Extension_Clear();
    FreeGameData();
    Code_Function_Free();
  }
}

TEST_F(ExtensionCalls, InitAndFinalFunctions) {
  const std::string game =
      "extension Probe VtProbe\nextension_file a.ext both record\n" + Function("both", 1, "nothing", "real") +
      Function("record", 2, "record", "real") + "script both\n    push.i 7\n    conv.i.v\n    call.i test_note 1\n"
      "    popz.v\nend\n";
  LoadGame(game);
  ASSERT_TRUE(Script_Prepare());
  g_calls.clear();
  EXPECT_TRUE(Extension_RunInitFunctions());
  ASSERT_EQ(WorldNotes.size(), 1u) << "the script of the init name ran";
  EXPECT_EQ(WorldNotes[0].n, 7);
  EXPECT_TRUE(g_calls.empty()) << "the extension function of the same name did not";
  EXPECT_TRUE(Extension_RunFinalFunctions());
  // No script is called record, so the final name falls through to the extension function.
  EXPECT_EQ(g_calls, std::vector<std::string>{"VtProbe.record"});
}

TEST_F(ExtensionCalls, MissingFinalFunctionStopsTheRest) {
  LoadGame("extension Probe VtProbe\nextension_file a.ext - missing\nextension_file b.ext - record\n" +
           Function("record", 2, "record", "real"));
  g_calls.clear();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(Extension_RunFinalFunctions());
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Could not locate finalization function missing"), std::string::npos) << err;
  // The second file's final function exists and would have recorded itself, so an empty list shows
  // that the run stopped at the first file.
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(ExtensionCalls, SetupCreatesTheNamedClassesInOrder) {
  // Instances are numbered by creation, not by setting: Missing gives none, so VtProbe, at setting
  // 2, becomes extension 1 in the log. Each instance gets onLaunch: and then Init before the next
  // one's turn.
  g_settings = {{"ZTNumExtensionClasses", "3"},
                {"ZTExtensionClass0", "VtOther"},
                {"ZTExtensionClass1", "Missing"},
                {"ZTExtensionClass2", "VtProbe"}};
  std::string log;
  LoadGame("", &log);
  EXPECT_TRUE(HasLines(log, {"Expecting 3 extensions", "Attempting to create extension class VtOther",
                             "Unable to create extension class Missing", "Attempting to create extension class VtProbe",
                             "Created 2 classes ", "Calling onLaunch for extension 0", "Calling Init for extension 0 ",
                             "Calling onLaunch for extension 1", "Calling Init for extension 1 ",
                             "End SetupExtensions "}))
      << log;
  EXPECT_EQ(g_calls, (std::vector<std::string>{"VtOther.onLaunch:", "VtOther.Init", "VtProbe.onLaunch:",
                                               "VtProbe.Init"}));
  // A second set-up with a count of 0 also has to leave none of the two earlier instances behind.
  g_settings = {{"ZTNumExtensionClasses", "0"}};
  ::testing::internal::CaptureStdout();
  SetupExtensions();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Expecting 0 extensions\n");
  EXPECT_EQ(Extension_Instances(), nullptr);
}

// The application's life-cycle messages reach every instance that answers them.
TEST_F(ExtensionCalls, LifeCycleMessagesReachTheInstances) {
  g_settings = {{"ZTNumExtensionClasses", "2"}, {"ZTExtensionClass0", "VtProbe"}, {"ZTExtensionClass1", "VtOther"}};
  LoadGame("");
  Platform_LinkExtensions();  // the platform's forwarding, as the runner has it
  // Set again after linking, so that options still come from g_settings.
  Extension_SetSettingsHooks({TestOption, nullptr});
  g_calls.clear();
  ::testing::internal::CaptureStdout();
  App_WillResignActive();
  App_DidBecomeActive();
  App_OpenURL("app://x", "source", "note");
  App_SendEvent("shown");
  App_WillTerminate();
  ::testing::internal::GetCapturedStdout();
  // Each message goes to both instances, in creation order, before the next message is sent. The
  // annotation "note" does not appear because the probe records only the address and the source.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"VtProbe.onPause", "VtOther.onPause", "VtProbe.onResume",
                                               "VtOther.onResume", "VtProbe.open app://x source",
                                               "VtOther.open app://x source", "VtProbe.event shown",
                                               "VtOther.event shown", "VtProbe.onStop", "VtOther.onStop"}));
}

}  }  // namespace
