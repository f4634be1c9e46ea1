// Loads written game files into the runner's memory for loader tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/builtins.h"
#include "foundation/memory.h"
#include "game_writer.h"
#include "runner/game_data.h"

// Builds a game from its text form; fails the test when the text does not parse.
inline std::vector<uint8_t> WriteGame(const std::string& text) {
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_TRUE(GameWriter_BuildFromText(text, file, error)) << error;
  return file;
}

// Puts the bytes in a memory-manager block as the loaded game file.
inline void UseGameFile(const std::vector<uint8_t>& bytes) {
  MemoryManager::Free(GameFile.data);
  auto* data = static_cast<uint8_t*>(MemoryManager::Alloc(bytes.size() + 1, __FILE__, __LINE__, true));
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  GameFile.data = GameFile.base = data;
  GameFile.size = int32_t(bytes.size());
  GameFile.end = data + bytes.size();
  GameFile_LoadFailed = false;
}

// Both passes over the loaded file; the result of the main pass.
inline bool LoadBothPasses() {
  PreScanGameData(GameFile.data, GameFile.size);
  return ProcessGameChunks(GameFile.data, GameFile.size);
}

// The bytes loaded as the game file through both passes; what the loader
// reported on standard error goes to report. The result of the main pass.
inline bool LoadWrittenGame(const std::vector<uint8_t>& bytes, std::string& report) {
  UseGameFile(bytes);
  ::testing::internal::CaptureStderr();
  bool loaded = LoadBothPasses();
  report = ::testing::internal::GetCapturedStderr();
  return loaded;
}

// For tests that load many files in a row, each into a registry that its
// pre-scan fills afresh (otherwise a kind of game fills it once a process).
inline bool LoadBothPassesAfresh() {
  Code_Function_Free();
  return LoadBothPasses();
}

inline void SetU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
inline uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, &bytes[at], 4);
  return value;
}
// Offset of the chunk header with that id, or npos.
inline size_t FindChunk(const std::vector<uint8_t>& bytes, const char* id) {
  for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + GetU32(bytes, at + 4)) {
    if (std::memcmp(&bytes[at], id, 4) == 0) return at;
  }
  return std::string::npos;
}
// Offset of record i of a chunk that lists its records (a count, then an
// offset for each).
inline uint32_t ChunkRecord(const std::vector<uint8_t>& bytes, const char* id, uint32_t i) {
  return GetU32(bytes, FindChunk(bytes, id) + 12 + 4 * i);
}
