// The limits a test run sets (VANTOR_TEST_LIMITS): what the runner cannot
// use is said on standard error and the run goes on at the real sizes.
#include <gtest/gtest.h>

#include <string>

#include "code_builders.h"
#include "run_vantor.h"
#include "test_limits.h"

namespace { namespace VANTOR_UNITY_ID {

TEST(TestLimits, WhatIsNoLimitAndCountIsSaidAndIgnored) {
  const CTestLimits limits("recursion=abc,nothing=5,physics_pairs=0,,recursion=100");
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game("global_init\n" + Print({Str("ran")}) + "end\n"), {}, 1);
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 2000);
  EXPECT_EQ(run.out, "ran\n");
  for (const char* item : {"\"recursion=abc\"", "\"nothing=5\"", "\"physics_pairs=0\""})
    EXPECT_EQ(Occurrences(run.err, std::string("VANTOR_TEST_LIMITS: ") + item), 1u) << item << "\n" << run.err;
  EXPECT_EQ(run.err.find("recursion=100"), std::string::npos) << run.err;
}

}  }  // namespace
