// A throw-away bundle and save area for file tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/file_layer.h"
#include "foundation/run_globals.h"

// Gives each test its own temporary tree and points the process-wide directories and
// Run_WorkingDirectory at it, so the tests must not share a process concurrently.
struct FileAreas : ::testing::Test {
  std::filesystem::path root;
  std::string bundle;   // ends with '/'
  std::string working;  // bundle + "games/"
  std::string save;     // ends with '/'; created by the first write

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantor-files-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real path only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    bundle = (root / "bundle").string() + "/";
    working = bundle + "games/";
    save = (root / "save").string() + "/";
    std::filesystem::create_directories(working);
    Platform_SetBundleDirectory(bundle);
    Platform_SetSaveDirectory(save);
    SetWorking(working.c_str());
  }
  void TearDown() override {
    SetWorking(nullptr);
    // Run_PendingGamePath must hold null or a malloc-family pointer; clearing it keeps the next
    // TearDown from freeing it twice.
    std::free(Run_PendingGamePath);
    Run_PendingGamePath = nullptr;
    Platform_SetBundleDirectory("");
    Platform_SetSaveDirectory("");
    std::filesystem::remove_all(root);
  }
  // Run_WorkingDirectory owns a strdup copy. Never pass that same pointer in, as it is freed
  // before the copy is made.
  static void SetWorking(const char* directory) {
    std::free(Run_WorkingDirectory);
    Run_WorkingDirectory = directory != nullptr ? strdup(directory) : nullptr;
  }
  static void Put(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A file that can't be opened gives an empty string, just like an empty file.
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};
