// Preparation's table of what a level holds where it may be given up
// (SLeftItems): items above a with-block's record are noted at their real
// cells, however deep the stack under a throwing instruction, and places
// whose stacks share the items beneath share their nodes.
#include <climits>
#include <string>
#include <vector>

#include "vm_fixture.h"

#include "interpreter/vm_handlers.h"
#include "interpreter/vm_instruction.h"
#include "interpreter/vm_stack_check.h"

namespace { namespace VANTOR_UNITY_ID {

using LeftItemsTest = VMTest;

// The items noted at offset, nearest the top first. The place's word holds
// its node (what an exception passing a level reads), and no other word's
// node stands for it.
std::vector<int32_t> ItemsAt(const VMBuffer& b, int32_t offset) {
  std::vector<int32_t> items;
  if (!b.leftItems) return items;
  const auto found = b.leftItems->at.find(offset);
  EXPECT_EQ(b.leftItems->NodeAt(offset), found == b.leftItems->at.end() ? 0 : found->second.node) << offset;
  if (found == b.leftItems->at.end()) return items;
  for (int32_t n = found->second.node; n != 0; n = b.leftItems->nodes[size_t(n)].below)
    items.push_back(b.leftItems->nodes[size_t(n)].item);
  return items;
}

// The form a buffer's end runs in follows its flag.
VMForm EndFormOf(const VMBuffer& b) { return b.forms[b.indexOf[b.size >> 2]]; }

// A text beneath a with-block and one above it, returned from inside the
// block: both are noted at the return (the upper one 40 bytes plus its own
// above the lower one), and a level leaving there is marked, its end too.
TEST_F(LeftItemsTest, ItemsAboveAWithBlockRecordAreNoted) {
  CCodeUnit* unit = Load(
      "push.s \"a\"\n"         // 0: cells 1..2
      "pushi 1\n"              // 8
      "pushenv e\n"            // 12: cells 3..12
      "b: push.s \"b\"\n"      // 16: cells 13..14
      "push.d 1\n"             // 24
      "conv.d.v\n"             // 36
      "ret.v\n"                // 40
      "e: popenv b\n"          // 44
      "popz.s\n");
  ASSERT_TRUE(unit);
  VMBuffer* b = unit->code;
  ASSERT_TRUE(b->Prepare()) << b->PrepareError();
  const int32_t upper = 2 + VM_WITH_RECORD_BYTES / 4 + 2;
  EXPECT_EQ(ItemsAt(*b, 40), (std::vector<int32_t>{-upper, -2}));
  // Offsets no place has, before the code, inside an instruction, past its
  // end, read no node.
  for (int32_t offset : {-4, -1, 0, 28, b->size + 4, 1 << 30, INT32_MIN}) {
    if (b->leftItems->at.count(offset)) continue;
    EXPECT_EQ(b->leftItems->NodeAt(offset), 0) << offset;
  }
  EXPECT_TRUE(b->leavesItems);
  EXPECT_EQ(EndFormOf(*b), VM_EndForm(true));
  SStackCheckFault fault;
  EXPECT_TRUE(VM_LeftItemsGoOnce(*b, fault)) << fault.detail;
}

// 100 values beneath a member read, each pushed by a read that may throw:
// every place notes all the values beneath it, and the table holds a node
// a value.
TEST_F(LeftItemsTest, EveryValueBeneathAThrowingInstructionIsNotedOnce) {
  std::string code;
  for (int k = 0; k < 100; ++k) code += "push.v global.g\n";
  code += "push.v global.g\npush.v objvalue.x\n";
  for (int k = 0; k < 101; ++k) code += "popz.v\n";
  CCodeUnit* unit = Load(code);
  ASSERT_TRUE(unit);
  VMBuffer* b = unit->code;
  ASSERT_TRUE(b->Prepare()) << b->PrepareError();
  std::vector<int32_t> all;
  for (int k = 100; k > 0; --k) all.push_back(4 * k);
  // The member read: its object taken, the 100 values beneath.
  EXPECT_EQ(ItemsAt(*b, 101 * 8), all);
  EXPECT_LE(b->leftItems->nodes.size(), size_t(102));
  EXPECT_FALSE(b->leavesItems);
  EXPECT_EQ(EndFormOf(*b), VM_EndForm(false));
  SStackCheckFault fault;
  EXPECT_TRUE(VM_LeftItemsGoOnce(*b, fault)) << fault.detail;
}

// Two chains' common items: those at the same cells with the same kind.
TEST(LeftItems, CommonKeepsTheItemsBothChainsHold) {
  SLeftItems t;
  auto chain = [&t](const std::vector<int32_t>& items) {
    int32_t n = 0;
    for (int32_t item : items) n = t.Node(n, item);
    return n;
  };
  auto items = [&t](int32_t n) {
    std::vector<int32_t> out;
    for (; n != 0; n = t.nodes[size_t(n)].below) out.push_back(t.nodes[size_t(n)].item);
    return out;
  };
  EXPECT_EQ(items(t.Common(chain({4, -6, 10}), chain({4, 8, -10}))), (std::vector<int32_t>{4}));
  EXPECT_EQ(items(t.Common(chain({-2, 6, 10, 14}), chain({-2, 6, 14}))), (std::vector<int32_t>{14, 6, -2}));
  EXPECT_EQ(t.Common(chain({4}), 0), 0);
  EXPECT_EQ(t.Node(0, 4), chain({4}));
}

}  }  // namespace
