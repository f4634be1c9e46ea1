// Runs a call with standard output and error captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

// Returns {stdout, stderr} of the call.
template <typename F>
std::pair<std::string, std::string> Captured(F&& call) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  call();
  std::string out = testing::internal::GetCapturedStdout();
  return {out, testing::internal::GetCapturedStderr()};
}
