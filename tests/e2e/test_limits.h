// Sets the runner's limits smaller for the vantor runs a test makes while
// it lives (VANTOR_TEST_LIMITS, foundation/test_settings.h; the children
// inherit it), so that the test meets a bound at a size it builds quickly.
#pragma once

#include <cstdlib>
#include <string>

class CTestLimits {
 public:
  explicit CTestLimits(const std::string& limits) { setenv("VANTOR_TEST_LIMITS", limits.c_str(), 1); }
  ~CTestLimits() { unsetenv("VANTOR_TEST_LIMITS"); }
  CTestLimits(const CTestLimits&) = delete;
  CTestLimits& operator=(const CTestLimits&) = delete;
};
