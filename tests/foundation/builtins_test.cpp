#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/builtin_call.h"
#include "foundation/builtins.h"
#include "foundation/run_globals.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {
void HandlerA(SValue& r, CGameInstance*, CGameInstance*, int, SValue*) { r.val = 1; }
void HandlerB(SValue& r, CGameInstance*, CGameInstance*, int, SValue*) { r.val = 2; }

struct RegistryTest : ::testing::Test {
  void SetUp() override { Code_Function_Free(); }
  void TearDown() override { Code_Function_Free(); }
};
}  // namespace

TEST_F(RegistryTest, GrowsInStepsOf500) {
  char name[16];
  for (int i = 0; i < 501; ++i) {
    std::snprintf(name, sizeof(name), "f%d", i);
    Code_Function_Register(name, HandlerA, 1, 0);
  }
  EXPECT_EQ(Code_Function_Count, 501);
  EXPECT_EQ(Code_Function_Capacity, 1000);
  int32_t index = -1;
  ASSERT_TRUE(Code_Function_Find("f500", index));
  EXPECT_EQ(index, 500);
}

// Rows register in their order however each is taken in (as it lies, left
// out for this kind of run, or with its name copied), across the table's
// growth steps, for every kind of run.
TEST_F(RegistryTest, MixedRowsRegisterInOrderForEachKindOfRun) {
  const bool version2 = Run_Version2, steam = Run_CommandLineFlags.steam;
  constexpr EBuiltinRuns kRuns[] = {BUILTIN_ALL_RUNS, BUILTIN_ALL_RUNS,      BUILTIN_ALL_RUNS, BUILTIN_VERSION1_ONLY,
                                    BUILTIN_ALL_RUNS, BUILTIN_VERSION2_ONLY, BUILTIN_NOT_STEAM};
  std::vector<std::string> names;
  for (int i = 0; i < 1300; ++i) names.push_back(i % 97 == 5 ? std::string(70, char('a' + i % 26)) : "row" + std::to_string(i));
  std::vector<SBuiltinRow> rows;
  for (int i = 0; i < 1300; ++i)
    rows.emplace_back(names[size_t(i)].c_str(), i % 2 ? HandlerA : HandlerB, i % 5 - 1, uint8_t(i % 3), kRuns[i % 7]);
  for (const bool kindVersion2 : {false, true}) {
    for (const bool kindSteam : {false, true}) {
      Code_Function_Free();
      Run_Version2 = kindVersion2;
      Run_CommandLineFlags.steam = kindSteam;
      Code_Function_RegisterRows(rows.data(), rows.size());
      int32_t at = 0;
      for (const SBuiltinRow& row : rows) {
        if ((row.runs == BUILTIN_VERSION1_ONLY && kindVersion2) || (row.runs == BUILTIN_VERSION2_ONLY && !kindVersion2) ||
            (row.runs == BUILTIN_NOT_STEAM && kindSteam))
          continue;
        ASSERT_LT(at, Code_Function_Count);
        const SBuiltinEntry& entry = *Code_Function_Table[at++];
        if (row.nameFits) {
          EXPECT_EQ(&entry, &row);  // the row itself
          EXPECT_FALSE(entry.ownsName);
        } else {
          EXPECT_EQ(std::string(entry.name), std::string(row.name, BUILTIN_NAME_LIMIT));
          EXPECT_TRUE(entry.ownsName);
        }
        EXPECT_EQ(entry.handler, row.handler);
        EXPECT_EQ(entry.argumentCount, row.argumentCount);
        EXPECT_EQ(entry.flag, row.flag ? 1 : 0);
        EXPECT_EQ(entry.nameHash, Builtin_NameHash(entry.name));
      }
      EXPECT_EQ(Code_Function_Count, at);
      EXPECT_EQ(Code_Function_Capacity, (at + 499) / 500 * 500);
      int32_t index = -1;
      ASSERT_TRUE(Code_Function_Find("row1299", index));  // the last row, of every run
      EXPECT_EQ(index, at - 1);
    }
  }
  Run_Version2 = version2;
  Run_CommandLineFlags.steam = steam;
}

TEST_F(RegistryTest, FirstRegistrationWinsAndReplaceTouchesOnlyIt) {
  Code_Function_Register("dup", HandlerA, 2, 1);
  Code_Function_Register("dup", HandlerA, 3, 0);
  int32_t index = -1;
  ASSERT_TRUE(Code_Function_Find("dup", index));
  EXPECT_EQ(index, 0);
  Code_Function_ReplaceHandler("dup", HandlerB);
  EXPECT_EQ(Code_Function_Table[0]->handler, &HandlerB);
  EXPECT_EQ(Code_Function_Table[1]->handler, &HandlerA);
  EXPECT_EQ(Code_Function_Table[0]->argumentCount, 2);
  EXPECT_EQ(Code_Function_Table[1]->argumentCount, 3);
  // A row given another handler stays as the program holds it; the registry
  // answers with the new handler, the rest as the row says, for this run.
  static const SBuiltinRow kRows[] = {{"row_dup", HandlerA, 4, 1}, {"row_dup", HandlerA, 5}};
  Code_Function_RegisterRows(kRows);
  Code_Function_ReplaceHandler("row_dup", HandlerB);
  Code_Function_ReplaceHandler("row_dup", HandlerA);
  Code_Function_ReplaceHandler("row_dup", HandlerB);
  EXPECT_EQ(kRows[0].handler, &HandlerA);
  EXPECT_EQ(Code_Function_Table[2]->handler, &HandlerB);
  EXPECT_STREQ(Code_Function_Table[2]->name, "row_dup");
  EXPECT_EQ(Code_Function_Table[2]->argumentCount, 4);
  EXPECT_EQ(Code_Function_Table[2]->flag, 1);
  EXPECT_EQ(Code_Function_Table[3], &kRows[1]);
  Code_Function_Free();
  Code_Function_RegisterRows(kRows);
  EXPECT_EQ(Code_Function_Table[0], &kRows[0]);
}

TEST_F(RegistryTest, LookupsFollowRegistrationsAsTheTableGrows) {
  char name[16];
  for (int i = 0; i < 1200; ++i) {
    std::snprintf(name, sizeof(name), "g%d", i);
    Code_Function_Register(name, HandlerA, 0, 0);
    int32_t index = -1;
    if (i % 100 == 0) {
      ASSERT_TRUE(Code_Function_Find(name, index)) << name;  // looked up between registrations
      EXPECT_EQ(index, i);
    }
  }
  Code_Function_ReplaceHandler("g1199", HandlerB);
  EXPECT_EQ(Code_Function_Table[1199]->handler, &HandlerB);
  for (int i = 0; i < 1200; i += 37) {
    std::snprintf(name, sizeof(name), "g%d", i);
    int32_t index = -1;
    ASSERT_TRUE(Code_Function_Find(name, index)) << name;
    EXPECT_EQ(index, i);
  }
  const SBuiltinEntry** block = Code_Function_Table;
  Code_Function_Free();
  int32_t index = 3;
  EXPECT_FALSE(Code_Function_Find("g5", index));
  EXPECT_FALSE(Code_Function_Find("g1199", index));
  Code_Function_Register("g5", HandlerA, 0, 0);
  ASSERT_TRUE(Code_Function_Find("g5", index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(Code_Function_Count, 1);
  EXPECT_EQ(Code_Function_Table, block);  // the next run's entries fill the same block
  for (int i = 0; i < 1200; i += 37) {
    std::snprintf(name, sizeof(name), "g%d", i);
    EXPECT_EQ(Code_Function_Find(name, index), i == 5) << name;
  }
}

// Rows name their entries where the program keeps the texts; a name given
// to Code_Function_Register is copied (its first 63 bytes), so the caller's
// text may change or go.
TEST_F(RegistryTest, RowsKeepTheirTextsAndOtherNamesAreCopied) {
  static const SBuiltinRow kRows[] = {{"row_one", HandlerA, 1}, {"row_two", HandlerB, 2, 1}};
  Code_Function_RegisterRows(kRows);
  char given[80];
  std::snprintf(given, sizeof given, "given");
  Code_Function_Register(given, HandlerA, 0, 0);
  std::snprintf(given, sizeof given, "changed");
  const std::string longName(70, 'x');
  Code_Function_Register(longName.c_str(), HandlerB, 0, 0);
  Code_Function_Register(nullptr, HandlerB, 0, 0);
  ASSERT_EQ(Code_Function_Count, 5);
  EXPECT_EQ(Code_Function_Table[0]->name, kRows[0].name);
  EXPECT_EQ(Code_Function_Table[1]->name, kRows[1].name);
  EXPECT_EQ(Code_Function_Table[1]->flag, 1);
  EXPECT_STREQ(Code_Function_Table[2]->name, "given");
  EXPECT_EQ(std::string(Code_Function_Table[3]->name), std::string(63, 'x'));
  EXPECT_STREQ(Code_Function_Table[4]->name, "");
  int32_t index = -1;
  ASSERT_TRUE(Code_Function_Find("row_two", index));
  EXPECT_EQ(index, 1);
  ASSERT_TRUE(Code_Function_Find("given", index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(Code_Function_Find("changed", index));
  ASSERT_TRUE(Code_Function_Find(std::string(63, 'x').c_str(), index));
  EXPECT_EQ(index, 3);
}

// A row's name is judged when the program is compiled: named and at most 63
// bytes, the entry points at the row's text; longer, the entry holds a copy
// of its first 63 bytes; none, an empty name. Judged the same at run time for
// rows made then.
TEST_F(RegistryTest, RowsWhoseNamesDoNotFitAreCopied) {
  static constexpr char kFits[] = "fits_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";   // 63 bytes
  static constexpr char kLong[] = "long_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";  // 64 bytes
  static_assert(sizeof kFits - 1 == BUILTIN_NAME_LIMIT && sizeof kLong - 1 == BUILTIN_NAME_LIMIT + 1);
  // (Checked at run time: a sanitizer build cannot fold a static array's
  // address against null in a constant expression.)
  EXPECT_TRUE(Builtin_NameFits(kFits) && !Builtin_NameFits(kLong) && !Builtin_NameFits(nullptr) &&
              Builtin_NameFits(""));
  static const SBuiltinRow kRows[] = {{kFits, HandlerA, 1}, {kLong, HandlerB, 2}, {nullptr, HandlerA, 3}, {"", HandlerB, 4}};
  std::string made(BUILTIN_NAME_LIMIT + 1, 'm');
  const SBuiltinRow madeRows[] = {{made.c_str(), HandlerA, 5}};
  Code_Function_RegisterRows(kRows);
  Code_Function_RegisterRows(madeRows);
  ASSERT_EQ(Code_Function_Count, 5);
  EXPECT_EQ(Code_Function_Table[0]->name, kFits);
  EXPECT_FALSE(Code_Function_Table[0]->ownsName);
  EXPECT_EQ(std::string(Code_Function_Table[1]->name), std::string(kLong, BUILTIN_NAME_LIMIT));
  EXPECT_TRUE(Code_Function_Table[1]->ownsName);
  EXPECT_STREQ(Code_Function_Table[2]->name, "");
  EXPECT_EQ(Code_Function_Table[3]->name, kRows[3].name);
  EXPECT_EQ(std::string(Code_Function_Table[4]->name), std::string(BUILTIN_NAME_LIMIT, 'm'));
  made.assign(BUILTIN_NAME_LIMIT + 1, 'z');
  EXPECT_EQ(std::string(Code_Function_Table[4]->name), std::string(BUILTIN_NAME_LIMIT, 'm'));
  int32_t index = -1;
  ASSERT_TRUE(Code_Function_Find(kFits, index));
  EXPECT_EQ(index, 0);
  ASSERT_TRUE(Code_Function_Find(std::string(kLong, BUILTIN_NAME_LIMIT).c_str(), index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(Code_Function_Table[1]->argumentCount, 2);
}

// The first lookups walk the entries and later ones use the index, which a
// registration puts out of date: every lookup, early or late, before and
// after more names come, finds the first entry of a name, whether a row named
// it (its hash computed when the program was compiled) or a copy did.
TEST_F(RegistryTest, EarlyAndLateLookupsFindTheFirstOfAName) {
  static constexpr SBuiltinRow kRows[] = {{"alpha", HandlerA, 1}, {"beta", HandlerA, 2}, {"alpha", HandlerB, 3}};
  static constexpr SBuiltinRow kMore[] = {{"gamma", HandlerA, 6}, {"delta", HandlerA, 7}};
  Code_Function_RegisterRows(kRows);
  Code_Function_Register("beta", HandlerB, 4, 0);
  Code_Function_Register("gamma", HandlerB, 5, 0);
  const struct {
    const char* name;
    int32_t before, after;  // the index before and after kMore is registered
  } kCases[] = {{"alpha", 0, 0}, {"beta", 1, 1},   {"gamma", 4, 4},
                {"delta", -1, 6}, {"alph", -1, -1}, {"alphab", -1, -1}};
  for (int round = 0; round < 4; ++round) {
    if (round == 2) Code_Function_RegisterRows(kMore);
    for (const auto& c : kCases) {
      const int32_t expected = round < 2 ? c.before : c.after;
      int32_t index = 99;
      EXPECT_EQ(Code_Function_Find(c.name, index), expected >= 0) << c.name << " round " << round;
      EXPECT_EQ(index, expected) << c.name << " round " << round;
    }
  }
}

TEST_F(RegistryTest, SpecialNamesAndMisses) {
  Code_Function_Register("abs", HandlerA, 1, 0);
  int32_t index = 7;
  EXPECT_TRUE(Code_Function_Find("script_execute", index));
  EXPECT_EQ(index, FUNCTION_SCRIPT_EXECUTE);
  EXPECT_FALSE(Code_Function_Find("", index));
  EXPECT_EQ(index, -1);
  EXPECT_FALSE(Code_Function_Find(nullptr, index));
  EXPECT_FALSE(Code_Function_Find("nope", index));
  EXPECT_EQ(index, -1);
}

TEST_F(RegistryTest, GetInfoOutOfRangeLeavesOutputs) {
  Code_Function_Register("abs", HandlerA, 1, 1);
  const char* name = "keep";
  TBuiltinHandler handler = HandlerB;
  int32_t count = 42, flag = 9;
  Code_Function_GetInfo(1, name, handler, count, flag);
  Code_Function_GetInfo(-1, name, handler, count, flag);
  EXPECT_STREQ(name, "keep");
  EXPECT_EQ(count, 42);
  EXPECT_EQ(flag, 9);
  Code_Function_GetInfo(0, name, handler, count, flag);
  EXPECT_STREQ(name, "abs");
  EXPECT_EQ(handler, &HandlerA);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(flag, 1);
}

// Each kind of run (version-2 content or not, Steam mode or not) keeps its own
// table and name index: selecting a kind again finds what was registered for
// it, and nothing of the other kinds.
TEST_F(RegistryTest, EachKindOfRunKeepsItsOwnTable) {
  const bool version2 = Run_Version2, steam = Run_CommandLineFlags.steam;
  struct SKind {
    bool version2, steam;
    const char* name;
    int names;
  };
  const SKind kinds[] = {{false, false, "plain", 1}, {true, false, "layers", 2}, {false, true, "store", 3},
                         {true, true, "both", 4}};
  for (const SKind& k : kinds) {
    Run_Version2 = k.version2;
    Run_CommandLineFlags.steam = k.steam;
    EXPECT_FALSE(Code_Function_SelectForRun()) << k.name;
    EXPECT_EQ(Code_Function_Count, 0) << k.name;
    for (int i = 0; i < k.names; ++i) Code_Function_Register(k.name, HandlerA, i, 0);
    Code_Function_MarkFilled();
  }
  for (const SKind& k : kinds) {
    Run_Version2 = k.version2;
    Run_CommandLineFlags.steam = k.steam;
    EXPECT_TRUE(Code_Function_SelectForRun()) << k.name;
    EXPECT_EQ(Code_Function_Count, k.names) << k.name;
    int32_t index = -1;
    EXPECT_TRUE(Code_Function_Find(k.name, index)) << k.name;
    EXPECT_EQ(index, 0);
    for (const SKind& other : kinds)
      if (&other != &k) { EXPECT_FALSE(Code_Function_Find(other.name, index)) << k.name << " " << other.name; }
  }
  Code_Function_Free();
  for (const SKind& k : kinds) {
    Run_Version2 = k.version2;
    Run_CommandLineFlags.steam = k.steam;
    EXPECT_FALSE(Code_Function_SelectForRun()) << k.name;
    EXPECT_EQ(Code_Function_Count, 0) << k.name;
  }
  Run_Version2 = version2;
  Run_CommandLineFlags.steam = steam;
}

// What the host registered before a run filled the registry stays with the
// run's kind, as if the run's names had been added after it.
TEST_F(RegistryTest, NamesRegisteredBeforeAFillGoWithTheNextKind) {
  const bool version2 = Run_Version2, steam = Run_CommandLineFlags.steam;
  Run_Version2 = false;
  Run_CommandLineFlags.steam = false;
  EXPECT_FALSE(Code_Function_SelectForRun());
  Code_Function_Register("host", HandlerA, 0, 0);
  Run_Version2 = true;
  EXPECT_FALSE(Code_Function_SelectForRun());
  Code_Function_Register("run", HandlerB, 0, 0);
  Code_Function_MarkFilled();
  int32_t index = -1;
  EXPECT_TRUE(Code_Function_Find("host", index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(Code_Function_Find("run", index));
  EXPECT_EQ(index, 1);
  // The kind left behind starts empty; the filled one is kept as it is.
  Run_Version2 = false;
  EXPECT_FALSE(Code_Function_SelectForRun());
  EXPECT_EQ(Code_Function_Count, 0);
  Code_Function_Register("other", HandlerA, 0, 0);
  Run_Version2 = true;
  EXPECT_TRUE(Code_Function_SelectForRun());
  EXPECT_EQ(Code_Function_Count, 2);
  EXPECT_FALSE(Code_Function_Find("other", index));
  Run_Version2 = version2;
  Run_CommandLineFlags.steam = steam;
}

// A handler gets an array of at least its registered count: values past
// those passed are undefined, argc stays the number passed, and what the
// handler changes in the passed values stays with the caller.
TEST(CallPadded, TheArrayHoldsTheRegisteredCount) {
  static std::vector<std::string> seen;
  static int seenArgc = -1;
  const TBuiltinHandler record = [](SValue& r, CGameInstance*, CGameInstance*, int argc, SValue* args) {
    seenArgc = argc;
    seen.clear();
    for (int i = 0; i < 3; ++i) seen.push_back(SValue_KindName(args[i]));
    args[0].val = 9;
    r.val = 1;
  };
  const struct {
    int registered, argc;
    std::vector<std::string> kinds;
  } kCases[] = {
      {3, 1, {"number", "undefined", "undefined"}},
      {3, 0, {"undefined", "undefined", "undefined"}},
      {3, 3, {"number", "number", "number"}},
  };
  for (const auto& c : kCases) {
    SValue args[3];
    for (SValue& a : args) {
      a.kind = VALUE_REAL;
      a.flags = 0;
      a.val = 4;
    }
    SValue result{};
    Code_Function_CallPadded(record, c.registered, result, nullptr, nullptr, c.argc, args);
    EXPECT_EQ(seenArgc, c.argc);
    EXPECT_EQ(seen, c.kinds) << c.argc;
    EXPECT_EQ(result.val, 1);
    EXPECT_EQ(args[0].val, c.argc > 0 ? 9 : 4);
  }
}

}  }  // namespace
