// Fixture for tests that make objects: every object made is freed, the
// pool emptied and the name lists reset afterwards.
#pragma once

#include <gtest/gtest.h>

#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"

struct ObjectTest : ::testing::Test {
  void SetUp() override {
    Game_FormatLevel = 17;
    Game_ObjectRuntime = false;
    GlobalObject = nullptr;
    Code_Variable_Init(0, 16);
  }
  void TearDown() override {
    ObjectBase_DisposeCalls = false;
    for (uint32_t i = 0; i < ObjectTable.capacity; ++i) {
      if (ObjectTable.entries[i]) CObjectBase::Free(ObjectTable.entries[i]);
    }
    ObjectBase_DisposeCalls = true;
    CObjectBase::FreePool();
    // The table goes back to none, so the next test grows it from its
    // first size whatever this one made.
    MemoryManager::Free(ObjectTable.entries);
    ObjectTable.entries = nullptr;
    ObjectTable.capacity = ObjectTable.count = 0;
    ObjectTable.hint = 0;
  }
  static std::vector<uint32_t> Bitmap() { return std::vector<uint32_t>((ObjectTable.capacity + 31) / 32, 0u); }
  static bool BitSet(const std::vector<uint32_t>& bitmap, int32_t index) {
    return (bitmap[size_t(index) / 32] >> (index & 31)) & 1u;
  }
};
